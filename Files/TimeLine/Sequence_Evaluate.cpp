// Evaluation of real and colour tracks at a head position through per-channel
// point lists rebuilt from the keyframes and their curves; the image index of
// a sprite-frames track.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/TimeLine/Sequence_Classes.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

// ---------------------------------------------------------------------------
// Channel points

bool CSequenceParameterTrack::KeysChangedSince(int32_t stamp) {
  IKeyframeStore* store = GetKeyframeStore();
  return store ? store->IsChangedSince(stamp) : false;
}

int32_t CSequenceParameterTrack::GetKeysStamp() {
  IKeyframeStore* store = GetKeyframeStore();
  // Without a store the result is -1, and LookupChannel combines it through std::max, which can
  // only raise the track's stamp.
  return store ? store->changeStamp : -1;
}

void CSequenceParameterTrack::GrowChannels(int32_t count) {
  if (count <= channelCount) return;
  channelPointCounts = static_cast<int32_t*>(MEM_REALLOC(channelPointCounts, sizeof(int32_t) * size_t(count)));
  channelPointCapacities = static_cast<int32_t*>(MEM_REALLOC(channelPointCapacities, sizeof(int32_t) * size_t(count)));
  channelPoints = static_cast<CCurvePoint***>(MEM_REALLOC(channelPoints, sizeof(CCurvePoint**) * size_t(count)));
  // A count of -1 tells a channel that was not built from one built without points (0); the
  // rebuild loop in LookupChannel passes over the former.
  for (int32_t i = channelCount; i < count; ++i) {
    channelPointCounts[i] = -1;
    channelPointCapacities[i] = 0;
    channelPoints[i] = nullptr;
  }
  channelCount = count;
}

CCurvePoint* CSequenceParameterTrack::AddChannelPoint(int32_t channel) {
  // Growing comes before the references below are taken, because it may move the arrays they point
  // into.
  if (channel >= channelCount) GrowChannels(channel + 1);
  int32_t& count = channelPointCounts[channel];
  if (count < 0) count = 0;
  int32_t& capacity = channelPointCapacities[channel];
  if (count == capacity) {
    const int32_t old = capacity;
    capacity = capacity == 0 ? 1 : capacity * 2;
    channelPoints[channel] =
        static_cast<CCurvePoint**>(MEM_REALLOC(channelPoints[channel], sizeof(CCurvePoint*) * size_t(capacity)));
    // The slot test below reads these entries, so the uninitialised tail of the enlarged list has
    // to be null.
    for (int32_t i = old; i < capacity; ++i) channelPoints[channel][i] = nullptr;
  }
  // Points a rebuild dropped are used again (the track keeps marking them).
  CCurvePoint*& slot = channelPoints[channel][count];
  // A reused point still holds its previous values, so the caller has to set both posx and value.
  if (!slot) slot = new CCurvePoint();
  ++count;
  GC_WriteBarrier(this, slot);
  return slot;
}

bool CSequenceParameterTrack::LookupChannel(int32_t ch, float x, float length, float* out) {
  if (ch < 0) return false;
  bool rebuild = ch >= channelCount || channelPointCounts[ch] <= 0;
  // The store is asked about changes only when the global counter has moved past refreshStamp,
  // which keeps repeated lookups cheap.
  if (!rebuild && refreshStamp < g_SequenceChangeCounter) {
    rebuild = KeysChangedSince(changeStamp);
    refreshStamp = g_SequenceChangeCounter;
  }
  if (rebuild) {
    const int32_t top = std::max(channelCount, ch + 1);
    // Both stamps belong to the track, not to a channel, so one detected change has to refresh all
    // built channels here; the others would keep old points once the stamps move on.
    for (int32_t i = 0; i < top; ++i)
      if (i >= channelCount || channelPointCounts[i] != -1) EvaluateLinkedCurve(i, length);
    changeStamp = std::max(changeStamp, GetKeysStamp());
  }
  const int32_t n = channelPointCounts[ch];
  if (n <= 0) return false;
  CCurvePoint* const* p = channelPoints[ch];
  float result;
  // Outside the points the nearest end value holds. The search below relies on points in ascending
  // posx and on x not lying before the first.
  if (x < p[0]->posx) {
    result = p[0]->value;
  } else if (x > p[n - 1]->posx) {
    result = p[n - 1]->value;
  } else {
    int32_t lo = 0, hi = n;
    // Keeps p[lo] at or before x, and p[hi] after it when hi is below n. Points at 0, 10 and 20
    // with x = 12 settle at lo = 1. Of several points at one position the last is chosen, which
    // makes a step there.
    while (hi - lo > 1) {
      const int32_t mid = (lo + hi) / 2;
      if (p[mid]->posx <= x) lo = mid;
      else hi = mid;
    }
    const int32_t k = lo;
    if (interpolation != 0 && k != n - 1) {
      const float d = p[k + 1]->posx - p[k]->posx;
      // With value 5 at 10 and value 10 at 20, x = 12 gives f = 0.2 and a result of 6.
      const float f = d > 0.0f ? (x - p[k]->posx) / d : 0.0f;
      result = (1.0f - f) * p[k]->value + f * p[k + 1]->value;
    } else {
      result = p[k]->value;
    }
  }
  *out = result;
  return true;
}

namespace {

float ConstantValue(const CRealTrackKey* key, int32_t) { return key->value; }
float ConstantValue(const CColorTrackKey* key, int32_t channel) { return Color_GetChannel(key->value, channel); }

// Rebuilds channel `ch` of a real (colour false) or colour track from the
// keyframes of its own store.
template <class K>
void RebuildChannel(CSequenceParameterTrack* track, CKeyFrameStore<K>* store, int32_t ch, float length, bool colour) {
  if (ch >= track->channelCount) track->GrowChannels(ch + 1);
  // Zero marks the channel as built even when the store is missing. The old point objects stay in
  // their slots for AddChannelPoint.
  track->channelPointCounts[ch] = 0;
  if (!store) return;
  // A stretched last keyframe runs one frame past the sequence length: with length 60 it ends at
  // 61.
  const float end = length + 1.0f;
  const int32_t n = store->count;
  for (int32_t i = 0; i < n; ++i) {
    Keyframe<K>* kf = store->keyframes[i];
    K* key = kf->ChannelKey(ch);
    if (!key) {
      // A key with a curve serves every channel through the curve's channels;
      // a constant colour holds all four channels of a colour track.
      K* first = kf->GetFirstChannelKey();
      if (!first || !(first->HasCurve() || colour)) continue;
      key = first;
    }
    const bool lastKeyframe = i == n - 1;
    const float at = kf->key;
    if (key->HasCurve()) {
      float span = std::trunc(kf->length);
      if (kf->stretch) {
        if (lastKeyframe) {
          if (end <= 0.0f) continue;
          span = std::trunc(end - at);
        } else {
          const float next = store->keyframes[i + 1]->key;
          // The next keyframe may not start later, since ReplaceKeyframes and the script's frame
          // property do not sort; the keyframe's own length then serves.
          span = next > at ? std::trunc(next - at) : std::trunc(kf->length);
        }
      }
      CAnimCurve* curve = key->hasEmbeddedCurve ? key->embeddedCurve : g_AnimCurveManager.GetCurve(key->curveIndex);
      if (!curve) {
        g_ReleaseConsole->Output("Could not find anim curve.\n");
        continue;
      }
      if (curve->channelCount <= 0) continue;
      // A curve with too few channels answers with its last one: channel 3 of a one-channel curve
      // reads channel 0.
      const int32_t curveChannel = ch < curve->channelCount ? ch : curve->channelCount - 1;
      curve->AddChannelPointsToTrack(track, curveChannel, ch, at, span, colour ? 0.003921569f : 1.0f);
      continue;
    }
    const float v = ConstantValue(key, ch);
    CCurvePoint* p = track->AddChannelPoint(ch);
    p->posx = at;
    p->value = v;
    // A second point with the same value holds a constant key; otherwise interpolation would drift
    // towards the next key from the first frame. At 10 with length 5, a real key holds to 15 and a
    // colour key to 14.
    float second = 0.0f;
    bool hasSecond = false;
    if (!kf->stretch) {
      if (kf->length > 1.0f) {
        second = colour ? at + kf->length - 1.0f : at + kf->length;
        hasSecond = true;
      }
    } else if (lastKeyframe) {
      if (end - at > 1.0f) {
        second = end;
        hasSecond = true;
      }
    } else {
      const float next = store->keyframes[i + 1]->key;
      if (next > at + 1.0f) {
        // With the next key at 20, a real track gets two points at 20 and steps there, while an
        // interpolated colour holds to 19 and blends over the last frame.
        second = colour ? next - 1.0f : next;
        hasSecond = true;
      }
    }
    if (hasSecond) {
      CCurvePoint* q = track->AddChannelPoint(ch);
      q->posx = second;
      q->value = v;
    }
  }
}

// A channel value of 0..1 as a byte: truncated, at most 255, and 0 for the
// values below 0 that a curve's overshoot can give.
uint32_t ChannelByte(float v) {
  const float scaled = v * 255.0f;
  // The negated test also sends NaN to 0, which the integer conversion below could not take.
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 255.0f) return 255;
  return uint32_t(int32_t(scaled));
}

}  // namespace

void CSequenceRealTrack::EvaluateLinkedCurve(int32_t channel, float length) {
  RebuildChannel(this, keyframeStore, channel, length, false);
}

void CSequenceColorTrack::EvaluateLinkedCurve(int32_t channel, float length) {
  RebuildChannel(this, keyframeStore, channel, length, true);
}

bool CSequenceRealTrack::EvaluateAt(int32_t channel, float position, float length, float* out) {
  if (!IsEnabled() || !keyframeStore || keyframeStore->count <= 0) return false;
  return LookupChannel(channel, position, length, out);
}

bool CSequenceColorTrack::EvaluateColour(float position, float length, uint32_t* colour) {
  if (!IsEnabled() || !keyframeStore || keyframeStore->count <= 0) return false;
  float v[4];
  // All four channels must give a value before the colour is written. Channel 0 fills the top byte
  // and 1 the lowest, so 1, 0.5, 0, 0 packs to 0xFF00007F.
  for (int32_t c = 0; c < 4; ++c)
    if (!LookupChannel(c, position, length, &v[c])) return false;
  *colour = ChannelByte(v[0]) << 24 | ChannelByte(v[1]) | ChannelByte(v[2]) << 8 | ChannelByte(v[3]) << 16;
  return true;
}

bool CSequenceColorTrack::EvaluateAt(int32_t, float position, float length, float* out) {
  uint32_t colour = 0;
  if (!EvaluateColour(position, length, &colour)) return false;
  std::memcpy(out, &colour, sizeof colour);
  return true;
}

// ---------------------------------------------------------------------------
// Sprite frames

float CSequenceSpriteFramesTrack::GetFrameAt(float x) {
  if (!keyframeStore) return -1.0f;
  Keyframe<CSpriteFramesTrackKey>* kf = nullptr;
  Keyframe<CSpriteFramesTrackKey>* next = nullptr;
  // Both pointers stay null when no keyframe holds x, and the result is then -1.
  keyframeStore->FindKeyframeAndNext(x, &kf, &next);
  const CSpriteFramesTrackKey* key = kf ? kf->GetFirstChannelKey() : nullptr;
  const CSpriteFramesTrackKey* nextKey = next ? next->GetFirstChannelKey() : nullptr;
  if (!key) return nextKey ? float(nextKey->imageIndex) : -1.0f;
  const float image = float(key->imageIndex);
  // From image 2 at 10 to image 6 at 20, x = 15 gives 4.
  if (nextKey) return image + (x - kf->key) / (next->key - kf->key) * (float(nextKey->imageIndex) - image);
  float end = kf->key + kf->length;
  // A stretched keyframe can hold x with a length of 0, which would make the divisor below zero.
  // Otherwise the image advances by one over the length: image 3 at 10 with length 4 gives 3.5 at
  // 12.
  if (kf->length == 0.0f) end = kf->key + 1.0f;
  return image + ((image + 1.0f) - image) * (x - kf->key) / (end - kf->key);
}
