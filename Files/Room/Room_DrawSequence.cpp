// Drawing of sequence elements: the evaluated node tree of the element's
// sequence instance, walked in step with the tracks: graphic tracks draw a
// sprite frame, sequence tracks their nested sequence, clip masks draw their
// subject through the stencil buffer, instance tracks their instances.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Files/Instance/Instance.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Draw.h"
#include "Files/Room/Room_Layers.h"
#include "Platform/FrameTimer.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/TimeLine/Sequence_Main.h"

namespace {

constexpr uint32_t kUnset = 0xCAFEBABEu;
constexpr int kBlockStates[9] = {GPURS_STENCILREF,        GPURS_STENCILENABLE, GPURS_STENCILFUNC,
                                 GPURS_STENCILPASS,       GPURS_COLORWRITEENABLE, GPURS_ZWRITEENABLE,
                                 GPURS_ALPHATESTENABLE,   GPURS_ALPHAREF,      GPURS_ALPHAFUNC};
enum BlockWord { kRef, kEnable, kFunc, kPass, kColourWrite, kDepthWrite, kAlphaTest, kAlphaRef, kAlphaFunc };

struct StateBlock {
  uint32_t words[9];
  StateBlock() { std::fill(std::begin(words), std::end(words), kUnset); }
};

void SaveBlock(StateBlock* b) {
  for (int i = 0; i < 9; ++i) b->words[i] = GPUState_GetRenderState(kBlockStates[i]);
}
void ApplyBlock(const StateBlock& b) {
  for (int i = 0; i < 9; ++i)
    if (b.words[i] != kUnset) GPUState_SetRenderState(kBlockStates[i], b.words[i]);
}

// The clip-mask levels: the saved states of the outermost mask and the
// records of the levels now open.
StateBlock s_saved;
std::vector<StateBlock> s_levels;

Matrix World() {
  Matrix m;
  GR_GetMatrix(GR_MATRIX_WORLD, &m);
  return m;
}
void SetWorld(const Matrix& m) { GR_SetMatrix(GR_MATRIX_WORLD, m); }

struct DrawContext {
  const VisibleArea* area;
  CLayer* layer;
  CLayerSequenceElement* element;
  CSequenceInstance* instance;
};

void DrawTracks(const DrawContext& c, TrackEvalNode* node, float head, float previous, float direction,
                CSequenceBaseTrack* first, CSequence* sequence);
void DrawWithOrigin(const DrawContext& c, TrackEvalNode* node, float head, float previous, float direction,
                    CSequence* sequence, bool nested);

// Frames a key holds: up to the next key (or the sequence's end) minus 1 when
// stretched, else its length.
template <class K>
float KeyLength(CKeyFrameStore<K>* store, int32_t i, float sequenceLength, bool minusOne) {
  Keyframe<K>* k = store->keyframes[i];
  if (!k->stretch) return k->length;
  const float end = i + 1 < store->count ? store->keyframes[i + 1]->key : sequenceLength;
  return end - k->key - (minusOne ? 1.0f : 0.0f);
}

void DrawGraphic(const DrawContext& c, TrackEvalNode* node, float head, float previous, CSequenceBaseTrack* track,
                 CSequence* sequence) {
  if (track->LastLinkedTrack()->type != TRACK_GRAPHIC) return;
  auto* store = static_cast<CKeyFrameStore<CGraphicTrackKey>*>(track->GetLinkedKeyframeStore());
  if (!store) return;
  const int32_t i = store->FindKeyframeIndex(head, sequence->length);
  if (i < 0) return;
  CGraphicTrackKey* key = store->keyframes[i]->GetFirstChannelKey();
  CSprite* sprite = key ? Sprite_Data(key->spriteIndex) : nullptr;
  if (!sprite) return;
  float f = 0.0f;
  const int32_t frames = sprite->m_frameCount;
  if (frames > 1) {
    const float start = store->keyframes[i]->key;
    const float length = KeyLength(store, i, sequence->length, true);
    const float elapsed = std::min(std::max(head, start), start + length) - start;
    float speed;
    const CSequence* own = sprite->m_sequence;
    if (own) {
      speed = sequence->playbackSpeedType == 0
                  ? own->playbackSpeed / sequence->playbackSpeed
                  : own->playbackSpeed * float(FrameTimer_GetFPS() / sequence->playbackSpeed);
    } else {
      speed = sprite->m_playbackSpeed == 0.0f ? 1.0f : sprite->m_playbackSpeed;
      if (sprite->m_playbackSpeedType == 0) speed /= sequence->playbackSpeed;
    }
    if (node->setFlags & 0x04) speed *= node->imageSpeed;
    float position = speed * elapsed;
    if (node->setFlags & 0x08) {
      f = std::clamp(std::trunc(node->imageIndex), 0.0f, float(frames - 1));
    } else if (own) {
      float dir = previous > head ? -1.0f : 1.0f;
      Sequence_ApplyLoopMode(own, &position, &dir);
      f = 0.0f;
      CSequenceBaseTrack* t = own->trackListHead;
      if (t && t->type == TRACK_SPRITEFRAMES) {
        auto* frameStore = static_cast<CSequenceSpriteFramesTrack*>(t)->keyframeStore;
        if (frameStore && frameStore->count > 0) {
          const int32_t k = frameStore->FindKeyframeIndex(position, own->length);
          CSpriteFramesTrackKey* fk = k >= 0 ? frameStore->keyframes[k]->GetFirstChannelKey() : nullptr;
          f = fk ? float(fk->imageIndex) : -1.0f;
        }
      }
    } else {
      int64_t whole = static_cast<int64_t>(position);
      if (whole < 0) {
        const int64_t r = (-whole) % frames;
        whole = r != 0 ? frames - r : 0;
      } else if (whole >= frames) {
        whole %= frames;
      }
      f = float(whole);
    }
  }
  const uint32_t blend = c.element->m_blend;
  uint32_t colour = 0;
  for (int ch = 0; ch < 3; ++ch) {
    const float v = (node->colorMultiply[ch] + node->colorAdd[ch]) * float((blend >> (8 * ch)) & 0xFF);
    colour |= uint32_t(std::min(255.0f, std::max(0.0f, v))) << (8 * ch);
  }
  const float alpha =
      std::min(1.0f, std::max(0.0f, (node->colorMultiply[3] + node->colorAdd[3]) * c.element->m_alpha));
  float xs = 1.0f, ys = 1.0f;
  if (node->setFlags & 0x10) xs = sprite->m_width > 0 ? node->width / float(sprite->m_width) : 1.0f;
  if (node->setFlags & 0x20) ys = sprite->m_height > 0 ? node->height / float(sprite->m_height) : 1.0f;
  sprite->DrawExt(f, c.layer->m_xOffset + float(sprite->m_xOrigin) * xs, c.layer->m_yOffset + float(sprite->m_yOrigin) * ys,
                  xs, ys, 0.0f, colour, alpha);
}

void DrawNested(const DrawContext& c, TrackEvalNode* node, float head, float previous, float direction,
                CSequenceBaseTrack* track, CSequence* parent) {
  if (track->LastLinkedTrack()->type != TRACK_SEQUENCE) return;
  auto* store = static_cast<CKeyFrameStore<CSequenceTrackKey>*>(track->GetLinkedKeyframeStore());
  int32_t first[2], last[2];
  if (!store || !Sequence_CollectCrossedKeyframes(head, previous, direction, 1.0f, track, parent, first, last)) return;
  for (int r = 0; r < 2; ++r) {
    if (first[r] < 0 || last[r] < 0) continue;
    const int32_t step = first[r] <= last[r] ? 1 : -1;
    for (int32_t i = first[r];; i += step) {
      if (i >= 0 && i < store->count) {
        auto* kf = store->keyframes[i];
        CSequenceTrackKey* key = kf->GetFirstChannelKey();
        CSequence* sub = key ? g_SequenceManager.GetSequence(key->sequenceIndex) : nullptr;
        if (sub && SequenceNesting_Enter(sub)) {
          SequenceEvalStack_Push(kf);
          SequenceEvalStack_Push(key);
          SequenceEvalStack_Push(sub);
          const float length = KeyLength(store, i, parent->length, false);
          const float h = std::trunc(head);
          if (h >= kf->key && h < kf->key + length) {
            const float a = kf->key, z = a + length - 1.0f;
            float e = 1.0f;
            if (parent->playbackSpeed != 0.0f)
              e = parent->playbackSpeedType == 0 ? sub->playbackSpeed / parent->playbackSpeed : sub->playbackSpeed;
            if (node->setFlags & 0x04) e *= node->imageSpeed;
            float nh = e * (std::min(std::max(head, a), z) - a);
            const float np = e * (std::min(std::max(previous, a), z) - a);
            float dir = head < previous ? -1.0f : 1.0f;
            Sequence_ApplyLoopMode(sub, &nh, &dir);
            g_GRView.localCullInvalid = true;
            DrawWithOrigin(c, node->firstChildNode, nh, np, dir, sub, true);
          }
          SequenceEvalStack_Pop();
          SequenceEvalStack_Pop();
          SequenceEvalStack_Pop();
          SequenceNesting_Leave();
        }
      }
      if (i == last[r]) break;
    }
  }
}

void DrawClipMask(const DrawContext& c, TrackEvalNode* node, float head, float previous, float direction,
                  CSequenceBaseTrack* track, CSequence* sequence) {
  CSequenceBaseTrack *mask = nullptr, *subject = nullptr;
  TrackEvalNode *maskNode = nullptr, *subjectNode = nullptr;
  TrackEvalNode* n = node->firstChildNode;
  for (CSequenceBaseTrack* t = track->subTrackListHead; t && !(mask && subject); t = t->nextInList) {
    if (t->type >= TRACK_REAL && t->type <= TRACK_STRING) continue;
    if (!t->IsEnabled()) continue;
    if (t->type == TRACK_CLIPMASK_MASK && !mask) {
      mask = t;
      maskNode = n;
    } else if (t->type == TRACK_CLIPMASK_SUBJECT && !subject) {
      subject = t;
      subjectNode = n;
    }
    if (n) n = n->nextNode;
  }
  if (s_levels.empty()) {
    SaveBlock(&s_saved);
    GPUState_SetRenderState(GPURS_STENCILENABLE, 1);
  }
  const bool savedAlphaTest = s_saved.words[kAlphaTest] != 0;
  StateBlock level;
  level.words[kRef] = uint32_t(s_levels.size() + 1);
  level.words[kFunc] = 5;
  level.words[kPass] = 3;
  level.words[kColourWrite] = 0;
  level.words[kDepthWrite] = 0;
  s_levels.push_back(level);
  const bool outermost = s_levels.size() == 1;
  ApplyBlock(level);
  auto alphaTestOn = [&] {
    if (savedAlphaTest) return;
    GPUState_SetRenderState(GPURS_ALPHATESTENABLE, 1);
    GPUState_SetRenderState(GPURS_ALPHAREF, 0);
    GPUState_SetRenderState(GPURS_ALPHAFUNC, 5);
  };
  auto drawPart = [&](CSequenceBaseTrack* part, TrackEvalNode* partNode) {
    if (!part || !partNode) return;
    SequenceEvalStack_Push(part);
    DrawTracks(c, partNode->firstChildNode, head, previous, direction, part->subTrackListHead, sequence);
    SequenceEvalStack_Pop();
  };
  alphaTestOn();
  drawPart(mask, maskNode);

  GPUState_SetRenderState(GPURS_STENCILPASS, 7);
  GPUState_SetRenderState(GPURS_STENCILFUNC, outermost ? 4 : 3);
  GPUState_SetRenderState(GPURS_COLORWRITEENABLE, outermost ? s_saved.words[kColourWrite] : 0);
  GPUState_SetRenderState(GPURS_ZWRITEENABLE, outermost ? s_saved.words[kDepthWrite] : 0);
  if (!savedAlphaTest) {
    GPUState_SetRenderState(GPURS_ALPHATESTENABLE, 0);
    GPUState_SetRenderState(GPURS_ALPHAREF, s_saved.words[kAlphaRef]);
    GPUState_SetRenderState(GPURS_ALPHAFUNC, s_saved.words[kAlphaFunc]);
  }
  drawPart(subject, subjectNode);

  alphaTestOn();
  GPUState_SetRenderState(GPURS_STENCILPASS, 2);
  GPUState_SetRenderState(GPURS_STENCILFUNC, 3);
  GPUState_SetRenderState(GPURS_COLORWRITEENABLE, 0);
  GPUState_SetRenderState(GPURS_ZWRITEENABLE, 0);
  drawPart(mask, maskNode);

  const StateBlock removed = s_levels.front();
  s_levels.erase(s_levels.begin());
  ApplyBlock(removed);
  if (s_levels.empty()) ApplyBlock(s_saved);
}

void DrawInstances(const DrawContext& c, float head, CSequenceBaseTrack* track, CSequence* sequence) {
  if (track->LastLinkedTrack()->type != TRACK_INSTANCE) return;
  auto* store = static_cast<CKeyFrameStore<CInstanceTrackKey>*>(track->GetLinkedKeyframeStore());
  if (!store) return;
  const int32_t i = store->FindKeyframeIndex(head, sequence->length);
  if (i < 0) return;
  auto* kf = store->keyframes[i];
  SequenceEvalStack_Push(kf);
  if (c.instance) {
    const Matrix kept = World();
    SetWorld(MATRIX_IDENTITY);
    int slot = 0;
    while (CInstanceTrackKey** pk = kf->channels->GetNext(slot)) {
      if (!*pk) continue;
      SequenceEvalStack_Push(*pk);
      SequencePath path = SequenceEvalStack_CopyPath();
      TrackInstanceEntry* e = c.instance->trackInstances->Find(path);
      SequencePath_Free(path);
      CInstance* n = e && e->instanceId >= 0 ? Instance_Find(e->instanceId) : nullptr;
      if (n && (n->m_instFlags & INSTANCE_FLAG_VISIBLE) && n->IsLive()) Room_DrawInstance(n);
      SequenceEvalStack_Pop();
    }
    SetWorld(kept);
  }
  SequenceEvalStack_Pop();
}

void DrawTracks(const DrawContext& c, TrackEvalNode* node, float head, float previous, float direction,
                CSequenceBaseTrack* first, CSequence* sequence) {
  for (CSequenceBaseTrack* t = first; t; t = t->nextInList) {
    if (t->type >= TRACK_REAL && t->type <= TRACK_STRING) continue;
    if (!t->IsEnabled() || !t->IsVisible()) {
      if (t->IsEnabled() && node) node = node->nextNode;
      continue;
    }
    SequenceEvalStack_Push(t);
    if (t->type != TRACK_CLIPMASK_MASK && t->type != TRACK_CLIPMASK_SUBJECT && node) {
      const Matrix kept = World();
      Matrix nodeMatrix, world;
      std::memcpy(nodeMatrix.m, node->matrix, sizeof nodeMatrix.m);
      Matrix_Multiply(&world, nodeMatrix, kept);
      SetWorld(world);
      switch (t->type) {
        case TRACK_GRAPHIC: DrawGraphic(c, node, head, previous, t, sequence); break;
        case TRACK_SEQUENCE: DrawNested(c, node, head, previous, direction, t, sequence); break;
        case TRACK_CLIPMASK: DrawClipMask(c, node, head, previous, direction, t, sequence); break;
        case TRACK_INSTANCE: DrawInstances(c, head, t, sequence); break;
        default: break;
      }
      if (t->subTrackListHead && t->type != TRACK_CLIPMASK)
        DrawTracks(c, node->firstChildNode, head, previous, direction, t->subTrackListHead, sequence);
      SetWorld(kept);
    }
    SequenceEvalStack_Pop();
    if (node) node = node->nextNode;
  }
}

void DrawWithOrigin(const DrawContext& c, TrackEvalNode* node, float head, float previous, float direction,
                    CSequence* sequence, bool nested) {
  const bool shift = !nested && (sequence->xOrigin != 0.0f || sequence->yOrigin != 0.0f);
  const Matrix kept = World();
  if (shift) {
    Matrix t, world;
    Matrix_Build(&t, -sequence->xOrigin, -sequence->yOrigin, 0, 0, 0, 0, 1, 1, 1);
    Matrix_Multiply(&world, t, kept);
    SetWorld(world);
  }
  DrawTracks(c, node, head, previous, direction, sequence->trackListHead, sequence);
  if (shift) SetWorld(kept);
}

}  // namespace

void LayerElement_DrawSequence(const VisibleArea& area, CLayer* layer, CLayerSequenceElement* element) {
  CSequenceInstance* inst = g_SequenceManager.GetInstance(element->m_instanceId);
  if (!inst || !inst->firstEvalNode) return;
  CSequence* sequence = g_SequenceManager.GetSequence(inst->sequenceIndex);
  if (!sequence || !SequenceNesting_Enter(sequence)) return;
  const bool placed = element->m_x != 0.0f || element->m_y != 0.0f || element->m_angle != 0.0f ||
                      element->m_xscale != 1.0f || element->m_yscale != 1.0f;
  const Matrix kept = World();
  if (placed) {
    Matrix s, r, t, l, world;
    Matrix_BuildScaling(&s, element->m_xscale, element->m_yscale, 1.0f);
    Matrix_BuildRotationZ(&r, element->m_angle);
    Matrix_BuildTranslation(&t, element->m_x, element->m_y, 0.0f);
    Matrix_Multiply(&l, s, r);
    Matrix_Multiply(&l, l, t);
    Matrix_Multiply(&world, l, kept);
    SetWorld(world);
  }
  SequenceEvalStack_Push(sequence);
  DrawContext c{&area, layer, element, inst};
  DrawWithOrigin(c, inst->firstEvalNode, inst->headPosition, inst->previousHeadPosition, inst->headDirection,
                 sequence, false);
  if (placed) SetWorld(kept);
  SequenceEvalStack_Pop();
  SequenceNesting_Leave();
}
