// Track evaluation: once per frame the tracks of a playing instance become
// a tree of evaluation nodes (transform, colours, audio parameters per
// track), graphic tracks pick their sprite, audio tracks start and stop their
// voices, sequence tracks play their nested sequence and instance tracks
// drive their object instances.
#include <cmath>
#include <cstring>

#include "Files/Code/GC.h"
#include "Files/Graphics_API/Matrix.h"
#include "Files/Instance/Instance.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Sound/Audio_Emitter.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/TimeLine/Sequence_Main.h"

namespace {

// Bit n stands for parameter subtype n, and subtypes that feed the same field share a mask:
// rotation is bits 8 and 19 (0x100 | 0x80000), multiply is bits 10 and 20.
constexpr uint32_t kMaskRotation = 0x80100, kMaskAdd = 0x200, kMaskMultiply = 0x100400, kMaskPosition = 0x4000,
                   kMaskScale = 0x8000, kMaskOrigin = 0x10000, kMaskImageSpeed = 0x20000,
                   kMaskImageIndex = 0x40000;

struct Walk {
  CLayerSequenceElement* element;
  CSequenceInstance* instance;
};

void Unpack(uint32_t c, float out[4]) {
  out[0] = float(c & 0xFF) / 255.0f;
  out[1] = float((c >> 8) & 0xFF) / 255.0f;
  out[2] = float((c >> 16) & 0xFF) / 255.0f;
  out[3] = float((c >> 24) & 0xFF) / 255.0f;
}

// A track's value as a packed colour: a colour track yields the colour's
// bits, a real track a number.
bool ReadColour(CSequenceBaseTrack* t, float head, float length, uint32_t* out) {
  float v = 0.0f;
  if (!t->EvaluateAtLinked(0, head, length, &v)) return false;
  // A colour track's float carries packed bits, so they are copied, not converted. A real track's
  // number goes through int64_t because converting a negative float straight to unsigned is
  // undefined; -1 gives 0xFFFFFFFF.
  if (t->type == TRACK_COLOR) std::memcpy(out, &v, 4);
  else *out = static_cast<uint32_t>(static_cast<int64_t>(v));
  return true;
}

// Reads the parameter subtracks into the node's fields and records in appliedMask which groups
// were set this time. Once a once-only track has been read, its bit in stickyMask makes later
// calls skip it and the field keeps its value. The incoming mask holds the bits that may stay
// sticky, so a bit cleared there forces a new read. Tracks run in list order, so a later ordinary
// track overwrites an earlier one of the same group.
void ApplyParameterTracks(CSequenceBaseTrack* track, float head, float length, TrackEvalNode* node,
                          uint32_t incoming) {
  // The origin is zeroed on each call, so it can't be sticky: a skipped once-only origin track
  // would leave it at 0.
  const uint32_t m = incoming & ~kMaskOrigin;
  uint32_t sticky = node->stickyMask & m;
  node->xorigin = node->yorigin = 0.0f;
  node->appliedMask = 0;
  node->setFlags = 0;
  for (CSequenceBaseTrack* c = track->subTrackListHead; c; c = c->nextInList) {
    if ((c->type != TRACK_REAL && c->type != TRACK_COLOR) || !c->IsEnabled()) continue;
    const int32_t s = c->subType;
    const uint32_t bit = 1u << (uint32_t(s) % 32u);
    if (c->onceOnly) {
      if (sticky & bit) continue;
      if (!(node->appliedMask & bit)) sticky |= bit;
    } else {
      sticky &= ~bit;
    }
    uint32_t group = 0;
    uint8_t flag = 0;
    bool realOnly = false;
    switch (s) {
      case 5: group = 0x20; realOnly = true; break;
      case 6: group = 0x40; realOnly = true; break;
      case 7: group = 0x80; realOnly = true; break;
      case 8: case 19: group = kMaskRotation; break;
      case 9: group = kMaskAdd; break;
      case 10: case 20: group = kMaskMultiply; break;
      case 14: group = kMaskPosition; break;
      case 15: group = kMaskScale; break;
      case 16: group = kMaskOrigin; break;
      case 17: group = kMaskImageSpeed; flag = 0x04; realOnly = true; break;
      case 18: group = kMaskImageIndex; flag = 0x08; realOnly = true; break;
      case 22: group = 0x400000; flag = 0x10; break;
      case 23: group = 0x800000; flag = 0x20; break;
      default: continue;
    }
    // A once-only track gives way to an earlier sibling that already set its group, for example
    // subtype 19 after subtype 8.
    if ((c->onceOnly && (node->appliedMask & group)) || (realOnly && c->type != TRACK_REAL)) continue;
    auto read = [&](int32_t channel, float* field) {
      float v;
      if (c->EvaluateAtLinked(channel, head, length, &v)) *field = v;
    };
    switch (s) {
      case 5: read(0, &node->gain); break;
      case 6: read(0, &node->pitch); break;
      case 7: read(0, &node->falloff); break;
      case 8: case 19: read(0, &node->rotation); break;
      case 9: {
        uint32_t colour = 0;
        ReadColour(c, head, length, &colour);
        Unpack(colour, node->colorAdd);
        break;
      }
      case 10: case 20: {
        // Opaque white multiplies by 1, so a failed read has no effect; the additive case starts
        // from 0 for the same reason.
        uint32_t colour = 0xFFFFFFFFu;
        ReadColour(c, head, length, &colour);
        Unpack(colour, node->colorMultiply);
        break;
      }
      case 14: read(0, &node->posx); read(1, &node->posy); break;
      case 15: read(0, &node->scalex); read(1, &node->scaley); break;
      case 16: read(0, &node->xorigin); read(1, &node->yorigin); flag = 0x03; break;
      case 17: read(0, &node->imageSpeed); break;
      case 18: read(0, &node->imageIndex); break;
      case 22: read(0, &node->width); break;
      case 23: read(0, &node->height); break;
      default: break;
    }
    node->appliedMask |= group;
    node->setFlags |= flag;
  }
  node->stickyMask = m & sticky;
}

// Walks the owner's node list in step with the tracks and appends a node only when the list runs
// out, so nodes and their cached values survive from frame to frame. The cursor points at the link
// to follow or fill, then moves on to the link after the returned node.
TrackEvalNode* NodeNext(QBObjectBase* owner, TrackEvalNode**& cursor) {
  TrackEvalNode* node = *cursor;
  if (!node) {
    node = new TrackEvalNode();
    if (owner->m_kind == OBJECT_KIND_EVAL_NODE) node->parentNode = static_cast<TrackEvalNode*>(owner);
    GC_WriteBarrier(owner, node);
    *cursor = node;
  }
  cursor = &node->nextNode;
  return node;
}

void EvaluateGraphic(TrackEvalNode* node, CSequenceBaseTrack* track, float head, float length) {
  node->primaryRef = -1;
  auto* store = static_cast<CKeyFrameStore<CGraphicTrackKey>*>(track->GetLinkedKeyframeStore());
  if (!store || track->LastLinkedTrack()->type != TRACK_GRAPHIC) return;
  const int32_t i = store->FindKeyframeIndex(head, length);
  if (i < 0 || !store->keyframes[i]) return;
  CGraphicTrackKey* key = store->keyframes[i]->GetFirstChannelKey();
  if (!key || !Sprite_Exists(key->spriteIndex)) return;
  node->primaryRef = key->spriteIndex;
  const CSprite* sprite = Sprite_Data(key->spriteIndex);
  // The origin is 0 here unless an origin track set it, so this takes the sprite's own. It has to
  // happen before the node's matrix is built.
  if (!(node->setFlags & 0x01)) node->xorigin += float(sprite->m_xOrigin);
  if (!(node->setFlags & 0x02)) node->yorigin += float(sprite->m_yOrigin);
}

// The element-space position of a node's world transform.
void Position(const Walk& w, const CSequence* sequence, const Matrix& world, float* x, float* y, Matrix* P) {
  Matrix t;
  // With the element at x = 100, a sequence origin of 20 and a world x of 5, the result is 85; the
  // layer's offset is then added to x and y but not to P.
  Matrix_BuildTranslation(&t, w.element ? w.element->m_x - sequence->xOrigin : -sequence->xOrigin,
                          w.element ? w.element->m_y - sequence->yOrigin : -sequence->yOrigin, 0.0f);
  Matrix_Multiply(P, world, t);
  const CLayer* layer = w.element ? w.element->m_layer : nullptr;
  *x = (layer ? layer->m_xOffset : 0.0f) + (*P)(3, 0);
  *y = (layer ? layer->m_yOffset : 0.0f) + (*P)(3, 1);
}

// Goes through all keyframes, not just the active one, because voices of keyframes the head has
// left are stopped here. Voices are looked up by path, so only keys that already have an entry in
// audioVoices can sound.
void EvaluateAudio(const Walk& w, CSequence* sequence, TrackEvalNode* node, const Matrix& world,
                   CSequenceBaseTrack* track, float head, float previous, float direction) {
  node->primaryRef = node->secondaryRef = -1;
  if (track->LastLinkedTrack()->type != TRACK_AUDIO) return;
  auto* store = static_cast<CKeyFrameStore<CAudioTrackKey>*>(track->GetLinkedKeyframeStore());
  if (!store) return;
  CSequenceInstance* inst = w.instance;
  float x, y;
  Matrix P;
  Position(w, sequence, world, &x, &y, &P);
  const float gain = node->gain * inst->volume * sequence->volume;
  // -1 matches no keyframe index, so a finished or paused instance, or an invisible track, has its
  // voices stopped in the loop below.
  const int32_t active =
      (inst->finished || inst->paused || !track->IsVisible()) ? -1 : store->FindKeyframeIndex(head, sequence->length);
  for (int32_t i = 0; i < store->count; ++i) {
    auto* kf = store->keyframes[i];
    if (!kf) continue;
    // The path needs the keyframe and then the key for the lookup to match. Null entries are
    // skipped before their push, which keeps pushes and pops paired.
    SequenceEvalStack_Push(kf);
    int slot = 0;
    while (CAudioTrackKey** pk = kf->channels->GetNext(slot)) {
      if (!*pk) continue;
      SequenceEvalStack_Push(*pk);
      SequencePath path = SequenceEvalStack_CopyPath();
      AudioVoiceEntry* e = inst->audioVoices->Find(path);
      SequencePath_Free(path);
      if (e && i == active) {
        if (e->voice != -1) {
          // Negative when the head moved against the voice's direction, as on a loop: direction 1,
          // previous 58 and head 2 give -56. The voice is then stopped and started again below in
          // the same call.
          const float moved = (head - previous) * float(e->direction);
          if (float(e->direction) * direction <= 0.0f || moved < 0.0f) {
            Audio_StopSound(e->voice);
            e->voice = -1;
          }
        }
        if (e->voice == -1) {
          e->direction = static_cast<int32_t>(direction);
          e->voice = Audio_PlaySoundOn(e->emitter, (*pk)->soundIndex, (*pk)->playbackMode == 0 ? 1 : 0, 1.0);
          if (e->voice <= 0) {
            e->voice = -1;
          } else {
            // Frames already played: with key 10, length 30 and head 25 that is 15 forwards, or 10
            // + 30 - 1 - 25 = 14 backwards, counted from the last frame. Dividing by the speed
            // gives the track position, so 15 at a rate of 30 becomes 0.5.
            float offset = e->direction > 0 ? head - kf->key : std::max(0.0f, kf->key + kf->length - 1.0f - head);
            const float r = inst->speedScale * sequence->playbackSpeed;
            if (r > 0.0f) offset /= r;
            Audio_SetTrackPosition(e->voice, offset);
          }
        }
        if (e->voice != -1) {
          Audio_EmitterGain(e->emitter, gain);
          Audio_EmitterPitch(e->emitter, node->pitch);
          Audio_EmitterPosition(e->emitter, x, y, 0.0f);
        }
        node->primaryRef = e->emitter;
        node->secondaryRef = e->voice;
      } else if (e && e->voice != -1) {
        Audio_StopSound(e->voice);
        e->voice = -1;
      }
      SequenceEvalStack_Pop();
    }
    SequenceEvalStack_Pop();
  }
}

void EvaluateTracks(const Walk& w, CSequence* sequence, TrackEvalNode** cursor, QBObjectBase* owner, Matrix& world,
                    CSequenceBaseTrack* parentTrack, CSequenceBaseTrack* first, float head, float previous,
                    float direction, bool force);

// Runs twice for a recomputed node. With evaluating false it only adds the nested sequence's
// origin, which the node's matrix needs; with evaluating true, once world includes that matrix, it
// publishes the nested sequence and walks its tracks under this node.
void EvaluateSequence(const Walk& w, CSequence* parent, TrackEvalNode* node, Matrix& world, CSequenceBaseTrack* track,
                      float head, float previous, float direction, bool evaluating, bool force) {
  node->secondaryRef = -1;
  if (evaluating) {
    node->primaryRef = -1;
    node->primaryObject = nullptr;
  }
  if (track->LastLinkedTrack()->type != TRACK_SEQUENCE) return;
  auto* store = static_cast<CKeyFrameStore<CSequenceTrackKey>*>(track->GetLinkedKeyframeStore());
  if (!store) return;
  int32_t first[2], last[2];
  if (!Sequence_CollectCrossedKeyframes(head, previous, direction, 1.0f, track, parent, first, last)) return;
  for (int r = 0; r < 2; ++r) {
    // The crossed keyframes come as up to two index ranges; a negative or reversed one is empty.
    if (first[r] < 0 || first[r] > last[r]) continue;
    for (int32_t i = first[r]; i <= last[r] && i < store->count; ++i) {
      auto* kf = store->keyframes[i];
      CSequenceTrackKey* key = kf->GetFirstChannelKey();
      if (!key) continue;
      CSequence* sub = g_SequenceManager.GetSequence(key->sequenceIndex);
      if (!sub) continue;
      // A sequence that contains itself is played once along the path.
      if (!SequenceNesting_Enter(sub)) continue;
      // Keyframe, key and nested sequence all join the path, so one sequence placed twice has
      // separate paths for its inner keys.
      SequenceEvalStack_Push(kf);
      SequenceEvalStack_Push(key);
      SequenceEvalStack_Push(sub);
      // A stretched keyframe lasts until the next one or the parent's end: keys at 10 and 40 in a
      // sequence of length 100 span 30 and 60.
      const float span = kf->stretch ? (i + 1 < store->count ? store->keyframes[i + 1]->key : parent->length) - kf->key
                                     : kf->length;
      // Whole frames decide: for key 10 and span 30, head 39.6 counts as 39 and is inside, while
      // 40 is outside. Keyframes that were crossed but already left do nothing.
      const float h = std::trunc(head);
      if (kf->key <= h && h < kf->key + span) {
        if (!evaluating) {
          if (!(node->setFlags & 0x01)) node->xorigin += sub->xOrigin;
          if (!(node->setFlags & 0x02)) node->yorigin += sub->yOrigin;
        } else {
          node->secondaryRef = sub->index;
          node->primaryRef = sub->index;
          node->primaryObject = sub;
          GC_WriteBarrier(node, sub);
          // Both heads are held within the keyframe, then made relative to it: key 10, span 30,
          // head 12 and previous 8 give local 2 and localPrevious 0. With speed type 0, a nested
          // speed of 60 under a parent's 30 gives ratio 2, and local becomes 4.
          const float lastFrame = kf->key + span - 1.0f;
          float local = std::min(std::max(head, kf->key), lastFrame) - kf->key;
          float localPrevious = std::min(std::max(previous, kf->key), lastFrame) - kf->key;
          float ratio = 1.0f;
          if (parent->playbackSpeed != 0.0f)
            ratio = parent->playbackSpeedType == 0 ? sub->playbackSpeed / parent->playbackSpeed : sub->playbackSpeed;
          local *= ratio;
          localPrevious *= ratio;
          float localDirection = previous > head ? -1.0f : 1.0f;
          Sequence_ApplyLoopMode(sub, &local, &localDirection);
          EvaluateTracks(w, sub, &node->firstChildNode, node, world, track, sub->trackListHead, local, localPrevious,
                         localDirection, force);
        }
      }
      SequenceEvalStack_Pop();
      SequenceEvalStack_Pop();
      SequenceEvalStack_Pop();
      SequenceNesting_Leave();
    }
  }
}

// Drives the instances registered for this track's keys: those of the active keyframe are shown
// and get the node's values, the others are hidden. Groups missing from appliedMask are mostly not
// written, so an instance keeps its own values there; a layer offset or an element tint still
// forces a write.
void EvaluateInstances(const Walk& w, CSequence* sequence, TrackEvalNode* node, const Matrix& world,
                       CSequenceBaseTrack* track, float head) {
  node->primaryRef = -4;
  if (track->LastLinkedTrack()->type != TRACK_INSTANCE) return;
  auto* store = static_cast<CKeyFrameStore<CInstanceTrackKey>*>(track->GetLinkedKeyframeStore());
  if (!store) return;
  float x, y;
  Matrix P;
  Position(w, sequence, world, &x, &y, &P);
  float angle = -57.2957763671875f * std::atan2(P(0, 1), P(0, 0));
  float xscale = std::sqrt(P(0, 0) * P(0, 0) + P(0, 1) * P(0, 1));
  float yscale = std::sqrt(P(1, 0) * P(1, 0) + P(1, 1) * P(1, 1));
  // Row lengths lose the sign, so a negative determinant is what reveals a mirror. If the angle
  // differs from the node's rotation, x takes the flip: scalex -1 without rotation reads as a half
  // turn, and taking off 180 leaves a whole turn or none. With scaley -1 the angle already
  // matches, so y takes it.
  if (P(0, 0) * P(1, 1) - P(1, 0) * P(0, 1) < 0.0f) {
    if (std::fabs(angle - node->rotation) > 0.0001f) {
      xscale = -xscale;
      angle -= 180.0f;
    } else {
      yscale = -yscale;
    }
  }
  const int32_t active = store->FindKeyframeIndex(head, sequence->length);
  const CLayer* layer = w.element ? w.element->m_layer : nullptr;
  const bool offset = layer && (layer->m_xOffset != 0.0f || layer->m_yOffset != 0.0f);
  const uint32_t elementColour = w.element ? (w.element->m_blend & 0xFFFFFF) : 0xFFFFFF;
  const float elementAlpha = w.element ? w.element->m_alpha : 1.0f;
  for (int32_t i = 0; i < store->count; ++i) {
    auto* kf = store->keyframes[i];
    if (!kf) continue;
    SequenceEvalStack_Push(kf);
    int slot = 0;
    while (CInstanceTrackKey** pk = kf->channels->GetNext(slot)) {
      if (!*pk) continue;
      SequenceEvalStack_Push(*pk);
      SequencePath path = SequenceEvalStack_CopyPath();
      TrackInstanceEntry* e = w.instance->trackInstances->Find(path);
      SequencePath_Free(path);
      CInstance* n = e && e->instanceId >= 0 ? Instance_Find(e->instanceId) : nullptr;
      if (n) {
        n->m_instFlags |= INSTANCE_FLAG_IN_SEQUENCE;
        n->m_sequenceInstance = w.instance;
        GC_WriteBarrier(n, w.instance);
        if (i != active) {
          n->m_instFlags &= ~INSTANCE_FLAG_VISIBLE;
        } else {
          node->primaryRef = n->m_id;
          n->m_instFlags |= INSTANCE_FLAG_VISIBLE;
          if ((node->appliedMask & kMaskPosition) || offset) n->SetPosition(x, y);
          if (node->appliedMask & kMaskRotation) n->SetImageAngle(angle);
          if (node->appliedMask & kMaskScale) {
            n->SetImageXScale(xscale);
            n->SetImageYScale(yscale);
          }
          if ((node->appliedMask & kMaskMultiply) || elementColour != 0xFFFFFF || elementAlpha != 1.0f) {
            uint32_t blend = 0;
            for (int c = 0; c < 3; ++c) {
              float v = node->colorMultiply[c];
              if (elementColour != 0xFFFFFF) v *= float((elementColour >> (8 * c)) & 0xFF) / 255.0f;
              // Truncates: 0.5 * 255 = 127.5 is stored as 127. Alpha isn't packed here; it goes to
              // m_imageAlpha.
              blend |= (static_cast<uint32_t>(static_cast<int64_t>(v * 255.0f)) & 0xFF) << (8 * c);
            }
            n->m_imageBlend = blend;
            n->m_imageAlpha = node->colorMultiply[3] * elementAlpha;
            // Reads the scale and angle, so it must come after the setters above.
            const bool plain = n->m_imageXScale == 1.0f && n->m_imageYScale == 1.0f && n->m_imageAngle == 0.0f &&
                               n->m_imageBlend == 0xFFFFFF && n->m_imageAlpha == 1.0f;
            if (plain) n->m_instFlags |= INSTANCE_FLAG_PLAIN_DRAW;
            else n->m_instFlags &= ~INSTANCE_FLAG_PLAIN_DRAW;
          }
          if (node->appliedMask & kMaskImageSpeed) n->m_imageSpeed = node->imageSpeed;
          if (node->appliedMask & kMaskImageIndex) n->m_imageIndex = node->imageIndex;
        }
      }
      SequenceEvalStack_Pop();
    }
    SequenceEvalStack_Pop();
  }
}

// Visits tracks depth first: parameters, the node's matrix, the merge with the parent node, the
// track's own action, then its subtracks. The cursor is a local copy, so advancing it doesn't move
// the caller's pointer. The world matrix is shared by reference and must be put back after each
// track.
void EvaluateTracks(const Walk& w, CSequence* sequence, TrackEvalNode** cursor, QBObjectBase* owner, Matrix& world,
                    CSequenceBaseTrack* parentTrack, CSequenceBaseTrack* first, float head, float previous,
                    float direction, bool force) {
  TrackEvalNode* parentNode =
      owner->m_kind == OBJECT_KIND_EVAL_NODE ? static_cast<TrackEvalNode*>(owner) : nullptr;
  for (CSequenceBaseTrack* q = first; q; q = q->nextInList) {
    // Skipped tracks get no node, so when one is enabled or disabled, a node can pass to a
    // different track; the rebinding below handles that.
    if ((q->type >= TRACK_REAL && q->type <= TRACK_STRING) || !q->IsEnabled()) continue;
    SequenceEvalStack_Push(q);
    TrackEvalNode* node = NodeNext(owner, cursor);
    if (node->track != q) {
      node->track = q;
      GC_WriteBarrier(node, q);
    }
    // An unmoved head keeps the node's cached values, but audio, nested sequences and instances
    // still run. Children receive recompute as force, because their values contain this node's.
    const bool recompute = force || head != node->lastHead;
    if (recompute) {
      // Bits the parent applies afresh are excluded, so a once-only child track is read again.
      // Otherwise it would be skipped, the group would count as the parent's alone, and the
      // child's own value would be lost.
      const uint32_t incoming = parentNode ? (parentNode->stickyMask | ~parentNode->appliedMask) : 0xFFFFFFFFu;
      ApplyParameterTracks(q, head, sequence->length, node, incoming);
      node->lastHead = head;
      if (q->type == TRACK_GRAPHIC) EvaluateGraphic(node, q, head, sequence->length);
      else if (q->type == TRACK_SEQUENCE)
        EvaluateSequence(w, sequence, node, world, q, head, previous, direction, false, force);
      // TrackEvalNode_BuildMatrix multiplies onto what it is given, so the previous matrix must be
      // cleared.
      for (int k = 0; k < 16; ++k) node->matrix[k] = MATRIX_IDENTITY.m[k];
      TrackEvalNode_BuildMatrix(node->matrix, node->posx, node->posy, node->scalex, node->scaley, node->rotation,
                                node->xorigin, node->yorigin);
      if (parentNode) {
        // The parent's matrix begins by moving its origin to zero; shifting the child by +origin
        // cancels that, so child positions count from the parent's origin. The lowest traits bit
        // of the parent track turns this off.
        if (!(parentTrack && (parentTrack->traits & 1))) {
          Matrix m, t;
          std::memcpy(m.m, node->matrix, sizeof m.m);
          Matrix_BuildTranslation(&t, parentNode->xorigin, parentNode->yorigin, 0.0f);
          Matrix_Multiply(&m, m, t);
          std::memcpy(node->matrix, m.m, sizeof m.m);
        }
        const uint32_t own = node->appliedMask;
        const uint32_t parentOnly = parentNode->appliedMask & ~own;
        node->appliedMask = own | parentNode->appliedMask;
        // A group only the parent has is copied, since the field still holds an earlier result:
        // multiplying by a parent gain of 0.8 would give 0.8, 0.64 and so on. A group the node set
        // itself is combined, so 0.5 under 0.8 gives 0.4. Position, scale and rotation are left
        // out because the matrices carry them.
        auto combine = [&](uint32_t group, bool add, float* mine, const float* theirs, int count) {
          if (!(node->appliedMask & group)) return;
          for (int c = 0; c < count; ++c) {
            if (parentOnly & group) mine[c] = theirs[c];
            else if (add) mine[c] += theirs[c];
            else mine[c] *= theirs[c];
          }
        };
        combine(kMaskMultiply, false, node->colorMultiply, parentNode->colorMultiply, 4);
        combine(kMaskAdd, true, node->colorAdd, parentNode->colorAdd, 4);
        combine(0x20, false, &node->gain, &parentNode->gain, 1);
        combine(0x40, false, &node->pitch, &parentNode->pitch, 1);
        combine(0x80, false, &node->falloff, &parentNode->falloff, 1);
        combine(kMaskImageSpeed, false, &node->imageSpeed, &parentNode->imageSpeed, 1);
        combine(kMaskImageIndex, true, &node->imageIndex, &parentNode->imageIndex, 1);
      }
    }
    const Matrix saved = world;
    Matrix nodeMatrix;
    std::memcpy(nodeMatrix.m, node->matrix, sizeof nodeMatrix.m);
    Matrix_Multiply(&world, nodeMatrix, saved);
    if (q->type == TRACK_AUDIO) EvaluateAudio(w, sequence, node, world, q, head, previous, direction);
    else if (q->type == TRACK_SEQUENCE)
      EvaluateSequence(w, sequence, node, world, q, head, previous, direction, true, recompute);
    else if (q->type == TRACK_INSTANCE) EvaluateInstances(w, sequence, node, world, q, head);
    if (q->subTrackListHead)
      EvaluateTracks(w, sequence, &node->firstChildNode, node, world, q, q->subTrackListHead, head, previous,
                     direction, recompute);
    world = saved;
    SequenceEvalStack_Pop();
  }
}

}  // namespace

// Maps a point by removing the origin, then scaling, rotating and moving it: origin 10, scale 2,
// no rotation and posx 100 take x = 15 to 5, 10 and 110. The result is multiplied onto the given
// matrix, which must hold 16 initialised floats.
void TrackEvalNode_BuildMatrix(float* matrix, float posx, float posy, float scalex, float scaley, float rotation,
                               float xorigin, float yorigin) {
  Matrix local, step;
  Matrix_SetIdentity(&local);
  if (xorigin != 0.0f || yorigin != 0.0f) Matrix_BuildTranslation(&local, -xorigin, -yorigin, 0.0f);
  Matrix_BuildScaling(&step, scalex, scaley, 1.0f);
  Matrix_Multiply(&local, local, step);
  Matrix_BuildRotationZ(&step, rotation);
  Matrix_Multiply(&local, local, step);
  Matrix_BuildTranslation(&step, posx, posy, 0.0f);
  Matrix_Multiply(&local, local, step);
  Matrix m;
  std::memcpy(m.m, matrix, sizeof m.m);
  Matrix_Multiply(&m, m, local);
  std::memcpy(matrix, m.m, sizeof m.m);
}

// Evaluates one frame of an instance, reusing the node tree kept in firstEvalNode. Passing false
// for force lets each node compare the head with its own lastHead. The sequence is entered here so
// that a track containing it again is skipped; if entry is refused, evaluation still runs, but
// there is nothing to leave.
void Sequence_EvaluateInstance(CLayerSequenceElement* element, CSequence* sequence, CSequenceInstance* instance) {
  if (!sequence || !instance) return;
  const bool entered = SequenceNesting_Enter(sequence);
  Matrix world = MATRIX_IDENTITY;
  Walk w{element, instance};
  EvaluateTracks(w, sequence, &instance->firstEvalNode, instance, world, nullptr, sequence->trackListHead,
                 instance->headPosition, instance->previousHeadPosition, instance->headDirection, false);
  if (entered) SequenceNesting_Leave();
}
