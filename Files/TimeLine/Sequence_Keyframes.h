// Keyframes and keyframe stores: one template per key class. A keyframe
// covers a span of frames and maps channel numbers to keys; a store keeps
// the keyframes of one track (or one event list of a sequence) sorted by the
// frame where each starts, and finds the keyframes that a moving head crossed.
#pragma once

#include <cstdint>
#include <algorithm>
#include <type_traits>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Code/GC.h"
#include "Files/TimeLine/AnimCurve.h"
#include "Files/TimeLine/Sequence_Keys.h"
#include "Files/TimeLine/Sequence_Properties.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"

template <class K>
class Keyframe : public CSequenceBaseClass {
 public:
  using ChannelMap = CHashMap<int32_t, K*>;

  Keyframe() {
    m_kind = OBJECT_KIND_KEYFRAME;
    Sequence_MakeStruct(this, "SequenceKeyframe");
    channels = new ChannelMap(1);
    Sequence_AddAccessor(this, "frame", &GetField<&Keyframe::key>, &SetField<&Keyframe::key>);
    Sequence_AddAccessor(this, "length", &GetField<&Keyframe::length>, &SetField<&Keyframe::length>);
    Sequence_AddAccessor(this, "stretch", &GetField<&Keyframe::stretch>, &SetField<&Keyframe::stretch>);
    Sequence_AddAccessor(this, "disabled", &GetField<&Keyframe::disabled>, &SetField<&Keyframe::disabled>);
    Sequence_AddAccessor(this, "channels", &GetChannels, &SetChannels);
  }
  // The keys are not deleted: they belong to the collector (or to whoever
  // built the map).
  ~Keyframe() override { delete channels; }

  void Mark(uint32_t* markBits, int bitCount) override {
    if (!MarkBase(markBits, bitCount)) return;
    int i = 0;
    while (K** k = channels->GetNext(i))
      if (*k) GC_PushMark(*k, false);
  }

  void Refresh() override {
    const int32_t reference = changeStamp;
    auto raise = [&](CSequenceBaseClass* part) {
      if (part && part->IsChangedSince(reference) && part->changeStamp > changeStamp) changeStamp = part->changeStamp;
    };
    int i = 0;
    while (K** k = channels->GetNext(i)) {
      if (!*k) continue;
      raise(*k);
      // A key's curve is part of its value: a change of a curve point reaches
      // the keyframe through it.
      if constexpr (std::is_base_of_v<CCurveTrackKey, K>) raise((*k)->Curve());
    }
  }

  // The first occupied entry of the channel map, in slot order.
  K* GetFirstChannelKey() {
    int i = 0;
    K** k = channels->GetNext(i);
    return k ? *k : nullptr;
  }
  K* ChannelKey(int32_t channel) {
    K** k = channels->Find(channel);
    return k ? *k : nullptr;
  }
  void BarrierKeys() {
    int i = 0;
    while (K** k = channels->GetNext(i))
      if (*k) GC_WriteBarrier(this, *k);
  }

  float key = 0.0f;
  float length = 0.0f;
  bool stretch = false;
  bool disabled = false;
  ChannelMap* channels = nullptr;

 private:
  // Script properties: "frame", "length", "stretch" and "disabled" read and
  // write the fields (the store is not re-sorted); "channels" gives the keys
  // sorted by channel, or with an index the key at that map position.
  template <auto F>
  static RValue& GetField(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
    if (Sequence_RejectIndex(Sequence_AccessorIndex(args[0]))) return result;
    RValue_Free(&result);
    RValue_SetReal(&result, double(reinterpret_cast<Keyframe*>(self)->*F));
    return result;
  }
  template <auto F>
  static RValue& SetField(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
    if (Sequence_RejectIndex(Sequence_AccessorIndex(args[1]))) return result;
    Keyframe* k = reinterpret_cast<Keyframe*>(self);
    using T = std::remove_reference_t<decltype(k->*F)>;
    if constexpr (std::is_same_v<T, bool>) k->*F = RValue_ToBool(args[0]);
    else k->*F = T(RValue_ToReal(args[0]));
    k->MarkChanged();
    return result;
  }
  static RValue& GetChannels(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
    Keyframe* k = reinterpret_cast<Keyframe*>(self);
    const int32_t index = Sequence_AccessorIndex(args[0]);
    std::vector<QBObjectBase*> keys;
    int i = 0;
    while (K** key = k->channels->GetNext(i))
      if (*key) keys.push_back(*key);
    if (index != ARRAY_NO_INDEX) {
      if (index < 0 || index >= int32_t(keys.size()))
        Error_Report("trying to access index %d from an array with %d elements", index, int32_t(keys.size()));
      else
        Sequence_SetObject(&result, keys[size_t(index)]);
      return result;
    }
    std::stable_sort(keys.begin(), keys.end(), [](QBObjectBase* a, QBObjectBase* b) {
      return static_cast<K*>(a)->channel < static_cast<K*>(b)->channel;
    });
    Sequence_MakeObjectArray(&result, keys.data(), int32_t(keys.size()));
    return result;
  }
  // "channels" takes a whole array of keys of this keyframe's kind: the map
  // is emptied and each key goes in under its own channel.
  static bool IsOwnKey(QBObjectBase* o) { return dynamic_cast<K*>(o) != nullptr; }
  static RValue& SetChannels(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
    if (Sequence_AccessorIndex(args[1]) != ARRAY_NO_INDEX) {
      Error_Report("Can't currently set an individual element of the channels property");
      return result;
    }
    std::vector<QBObjectBase*> keys;
    if (!Sequence_CheckObjectList(args[0], OBJECT_KIND_TRACK_KEY, "Invalid array passed to channels property",
                                  "Entry %d in array passed to channels property is not an keyframe channel",
                                  &IsOwnKey, &keys))
      return result;
    Keyframe* k = reinterpret_cast<Keyframe*>(self);
    std::vector<QBObjectBase*> old;
    int i = 0;
    while (K** key = k->channels->GetNext(i))
      if (*key) old.push_back(*key);
    k->channels->Clear();
    for (QBObjectBase* o : keys) k->channels->Insert(static_cast<K*>(o)->channel, static_cast<K*>(o));
    Sequence_DropReplaced(old, keys);
    k->BarrierKeys();
    k->MarkChanged();
    return result;
  }
};

class IKeyframeStore : public CSequenceBaseClass {
 public:
  virtual int32_t GetKeyframeCount() = 0;
  // The keyframes as script objects, in store order.
  virtual void GetKeyframeObjects(std::vector<QBObjectBase*>* out) = 0;
  // Whether an object is a keyframe of this store's key kind.
  virtual bool AcceptsKeyframe(QBObjectBase* object) = 0;
  // Replaces the keyframes by accepted ones, kept in the given order.
  virtual void ReplaceKeyframes(const std::vector<QBObjectBase*>& items) = 0;
  // Up to two index ranges of the keyframes crossed by a move of the head
  // from `from` to `to` under a loop mode (0 once, 1 loop, 2 ping-pong); a
  // range that holds nothing is (-1, -1).
  virtual bool CollectKeyframesInRange(int32_t loopMode, float inverseStep, float length, float from, float to,
                                       float direction, int32_t first[2], int32_t last[2], bool inclusiveEnd) = 0;
};

template <class K>
class CKeyFrameStore : public IKeyframeStore {
 public:
  using KeyframeType = Keyframe<K>;
  using ChannelMap = typename KeyframeType::ChannelMap;

  CKeyFrameStore() {
    m_kind = OBJECT_KIND_KEYFRAME_STORE;
    Sequence_MakeStruct(this, "SequenceKeyframeStore");
    SequenceProps_KeyframeStore(this);
  }
  ~CKeyFrameStore() override {
    if (!g_GCEnabled)
      for (int32_t i = 0; i < count; ++i) delete keyframes[i];
    if (keyframes) MEM_FREE(keyframes);
  }

  void Mark(uint32_t* markBits, int bitCount) override {
    if (!MarkBase(markBits, bitCount)) return;
    for (int32_t i = 0; i < count; ++i)
      if (keyframes[i]) GC_PushMark(keyframes[i], false);
  }

  void Refresh() override {
    const int32_t reference = changeStamp;
    for (int32_t i = 0; i < count; ++i) {
      KeyframeType* k = keyframes[i];
      if (k && k->IsChangedSince(reference) && k->changeStamp > changeStamp) changeStamp = k->changeStamp;
    }
  }

  int32_t GetKeyframeCount() override { return count; }
  void GetKeyframeObjects(std::vector<QBObjectBase*>* out) override {
    for (int32_t i = 0; i < count; ++i) out->push_back(keyframes[i]);
  }
  bool AcceptsKeyframe(QBObjectBase* object) override { return dynamic_cast<KeyframeType*>(object) != nullptr; }
  void ReplaceKeyframes(const std::vector<QBObjectBase*>& items) override {
    std::vector<QBObjectBase*> old;
    GetKeyframeObjects(&old);
    const int32_t n = int32_t(items.size());
    if (n > capacity) {
      capacity = n;
      keyframes = static_cast<KeyframeType**>(MEM_REALLOC(keyframes, sizeof(KeyframeType*) * size_t(capacity)));
    }
    for (int32_t i = 0; i < n; ++i) keyframes[i] = static_cast<KeyframeType*>(items[size_t(i)]);
    count = n;
    Sequence_DropReplaced(old, items);
    for (int32_t i = 0; i < n; ++i) GC_WriteBarrier(this, keyframes[i]);
    MarkChanged();
  }

  // Inserts a keyframe that takes the map; false (map not taken) when one
  // starts at `key` already.
  bool AddKeyframe(float key, float length, bool stretch, bool disabled, ChannelMap* map) {
    for (int32_t i = 0; i < count; ++i)
      if (keyframes[i]->key == key) return false;
    if (count + 1 > capacity) {
      capacity = capacity == 0 ? 1 : capacity * 2;
      keyframes = static_cast<KeyframeType**>(MEM_REALLOC(keyframes, sizeof(KeyframeType*) * size_t(capacity)));
    }
    int32_t at = count;
    for (int32_t i = 0; i < count; ++i)
      if (keyframes[i]->key > key) {
        at = i;
        break;
      }
    KeyframeType* k = new KeyframeType();
    k->key = key;
    k->length = length;
    k->stretch = stretch;
    k->disabled = disabled;
    if (map) {
      delete k->channels;
      k->channels = map;
    }
    k->BarrierKeys();
    for (int32_t i = count; i > at; --i) keyframes[i] = keyframes[i - 1];
    keyframes[at] = k;
    ++count;
    GC_WriteBarrier(this, k);
    if constexpr (std::is_same_v<K, CRealTrackKey>) {
      // The curves the keys name stay reachable while the store is.
      int i = 0;
      while (K** key = k->channels->GetNext(i))
        if (*key)
          if (CAnimCurve* c = g_AnimCurveManager.GetCurve((*key)->curveIndex)) GC_WriteBarrier(this, c);
    }
    k->MarkChanged();
    MarkChanged();
    return true;
  }

  // Frames that keyframe i holds from its key: up to the next keyframe (2^31
  // for the last) when stretched, else its length.
  float Span(int32_t i) const {
    const KeyframeType* k = keyframes[i];
    if (!k->stretch) return k->length;
    if (i + 1 < count) return keyframes[i + 1]->key - k->key;
    return 2147483648.0f;
  }
  bool Holds(int32_t i, float head) const { return head >= keyframes[i]->key && head < keyframes[i]->key + Span(i); }

  // The keyframe that holds `head`, or -1; a head exactly on the sequence's
  // length still belongs to a last keyframe that ends there.
  int32_t FindKeyframeIndex(float head, float length) const {
    const int32_t mid = Search(head);
    if (mid < 0) return -1;
    if (Holds(mid, head)) return mid;
    if (mid == count - 1 && head == length && keyframes[mid]->key + Span(mid) == length) return mid;
    return -1;
  }

  // The keyframe that holds `head` and the one after it; outputs not found
  // are left as they were.
  void FindKeyframeAndNext(float head, KeyframeType** keyframe, KeyframeType** next) const {
    const int32_t mid = Search(head);
    if (mid < 0 || !Holds(mid, head)) return;
    *keyframe = keyframes[mid];
    if (mid < count - 1) *next = keyframes[mid + 1];
  }

  // The keyframes crossed when the head moves from a to b, in the order of the move.
  bool GetKeyframeIndexRange(float a, float b, int32_t* first, int32_t* last, float direction, bool inclusiveEnd,
                             float endValue) const {
    if (count <= 0) return false;
    const bool backwards = a > b;
    const float lo = backwards ? b : a;
    const float hi = backwards ? a : b;
    bool includeLow, includeHigh;
    if (direction > 0.0f) {
      includeLow = true;
      includeHigh = inclusiveEnd && hi == endValue;
    } else {
      includeHigh = true;
      includeLow = inclusiveEnd && lo == 0.0f;
    }
    if (direction > 0.0f && !includeHigh) {
      if (keyframes[0]->key >= hi) return false;
    } else if (keyframes[0]->key > hi) {
      return false;
    }
    const KeyframeType* tail = keyframes[count - 1];
    const float end = tail->key + tail->length;
    if (lo > end || (end == lo && !includeLow)) return false;

    int32_t f = LastStartingAtOrBefore(lo, true);
    const float fEnd = keyframes[f]->key + keyframes[f]->length;
    if (lo > fEnd || (lo == fEnd && !includeLow)) ++f;
    const int32_t l = LastStartingAtOrBefore(hi, includeHigh);
    if (l < f) return false;
    if (backwards) {
      *first = l;
      *last = f;
    } else {
      *first = f;
      *last = l;
    }
    return true;
  }

  bool CollectKeyframesInRange(int32_t loopMode, float inverseStep, float length, float from, float to, float direction,
                               int32_t first[2], int32_t last[2], bool inclusiveEnd) override {
    first[0] = first[1] = last[0] = last[1] = -1;
    bool any = false;
    auto range = [&](int r, float a, float b, float dir, bool incl, float endValue) {
      if (GetKeyframeIndexRange(a, b, &first[r], &last[r], dir, incl, endValue)) any = true;
      else first[r] = last[r] = -1;
    };
    switch (loopMode) {
      case 0:
        range(0, from, to, direction, inclusiveEnd, length);
        break;
      case 1:
        if (direction > 0.0f && from > to) {
          if (!(inclusiveEnd && from == length)) range(0, from, length, direction, inclusiveEnd, length);
          range(1, 0.0f, to, direction, inclusiveEnd, length);
        } else if (direction <= 0.0f && to > from) {
          if (!(inclusiveEnd && from == 0.0f)) range(0, from, 0.0f, direction, inclusiveEnd, length);
          range(1, length, to, direction, inclusiveEnd, length);
        } else {
          range(0, from, to, direction, inclusiveEnd, length);
        }
        break;
      case 2: {
        const float t = inverseStep > 0.0f ? 0.99f / inverseStep : 0.0f;
        if (direction > 0.0f) {
          if (from <= to && to - from >= t) {
            range(0, from, to, direction, false, -1.0f);
          } else {
            if (!(inclusiveEnd && from == 0.0f)) range(0, from, 0.0f, -direction, false, -1.0f);
            range(1, 0.0f, to, direction, inclusiveEnd, length);
          }
        } else {
          if (to <= from && from - to >= t) {
            range(0, from, to, direction, false, -1.0f);
          } else {
            if (!(inclusiveEnd && from == length)) range(0, from, length, -direction, false, -1.0f);
            range(1, length, to, direction, inclusiveEnd, length);
          }
        }
        break;
      }
      default:
        return false;
    }
    return any;
  }

  KeyframeType** keyframes = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;

 private:
  // The binary search of the lookups: the index where it settles (-1 for an
  // empty store), returning early on a keyframe that holds the head.
  int32_t Search(float head) const {
    if (count <= 0) return -1;
    int32_t lo = 0, hi = count, mid = count / 2;
    while (mid != 0) {
      if (Holds(mid, head)) return mid;
      if (keyframes[mid]->key > head) hi = mid;
      else lo = mid;
      mid = (lo + hi) / 2;
      if (mid == lo) break;
    }
    return mid;
  }
  // The last keyframe starting at or before x (inclusive) or strictly before
  // it; 0 when there is none.
  int32_t LastStartingAtOrBefore(float x, bool inclusive) const {
    int32_t lo = 0, hi = count, mid = count / 2;
    while (mid != 0) {
      const float k = keyframes[mid]->key;
      if (inclusive ? k > x : k >= x) hi = mid;
      else lo = mid;
      mid = (lo + hi) / 2;
      if (mid == lo) break;
    }
    return mid;
  }
};
