// What every ds container shares: the kind numbers, the nesting marks of
// stored values, the comparison precision, the collector proxy that marks a
// container's values, the storing steps and the lock that guards maps.
//
// The containers themselves: Support_DsList.h, Support_DsMap.h,
// Support_DsGrid.h, Support_DsQueues.h (stacks, queues, priority queues); the
// pools that own them: Support_DsPools.h; their text form: Support_DsText.h.
#pragma once

#include <cstdint>

#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RValue.h"

// Kind numbers, shared by the pools, the proxies and the ds_type_* constants.
enum DsKind : int32_t {
  DS_KIND_DETACHED = -1,
  DS_KIND_MAP = 1,
  DS_KIND_LIST = 2,
  DS_KIND_STACK = 3,
  DS_KIND_QUEUE = 4,
  DS_KIND_GRID = 5,
  DS_KIND_PRIORITY = 6,
};

// Marks in the top bits of a stored value's kind word: the value is a number
// naming a nested map (bit 31) or list (bit 30) that its holder owns.
constexpr uint32_t DS_MARK_MAP = 0x80000000u;
constexpr uint32_t DS_MARK_LIST = 0x40000000u;
constexpr uint32_t DS_MARKS = DS_MARK_MAP | DS_MARK_LIST;

// The precision of every comparison of stored values (1e-08 at start).
extern double g_DsPrecision;
// The precision becomes |precision|.
void DS_SetPrecision(double precision);

// Values of these kinds keep collected objects alive: storing one makes the
// container's proxy.
inline bool DS_KindHoldsObject(uint32_t kind) {
  kind &= KIND_MASK;
  return kind == VALUE_ARRAY || kind == VALUE_OBJECT || kind == VALUE_ACCESSOR;
}

// Stored value against a given value, under the ds precision.
inline int DS_Compare(const RValue* stored, const RValue* value) {
  return RValue_Compare(stored, value, g_DsPrecision, false);
}
inline bool DS_Equal(const RValue* stored, const RValue* value) { return DS_Compare(stored, value) == 0; }

// The collector's view of one container: marks the container's values while
// attached; detached (kind -1) when the container is cleared or destroyed,
// after which the collector frees it like any unreachable object.
class DS_GCProxy final : public QBObjectBase {
 public:
  DS_GCProxy(int32_t kind, void* container);
  ~DS_GCProxy() override = default;

  void Mark(uint32_t* markBits, int bitCount) override;
  void Free(bool keepMap) override;
  void FreeDeferred(bool keepMap, GCDeferredLists* lists) override;

  int32_t m_dsKind;
  void* m_container;  // not owned
};

// Detaches the proxy (if any) and forgets it.
void DS_DetachProxy(DS_GCProxy** proxy);

// Makes the container's proxy when it has none and the value holds an object.
inline void DS_NoteStored(DS_GCProxy** proxy, int32_t kind, void* container, const RValue* value) {
  if (!*proxy && DS_KindHoldsObject(value->kind)) *proxy = new DS_GCProxy(kind, container);
}

// Puts the container's proxy on the collector's root stack for a scope, as
// the write barrier's container of the copies made in it. A container without
// a proxy holds no objects and pushes nothing, so maps built on worker threads
// never touch the collector's state.
class DsProxyRoot {
 public:
  explicit DsProxyRoot(DS_GCProxy* proxy) : m_pushed(proxy != nullptr) {
    if (proxy) GC_PushRoot(proxy);
  }
  ~DsProxyRoot() {
    if (m_pushed) GC_PopRoot();
  }
  DsProxyRoot(const DsProxyRoot&) = delete;
  DsProxyRoot& operator=(const DsProxyRoot&) = delete;

 private:
  bool m_pushed;
};

// A copy of a value made for storing in a container: the proxy is made when
// needed and is the write barrier's container while the copy is taken.
inline void DS_CopyForStore(RValue* out, const RValue* value, DS_GCProxy** proxy, int32_t kind, void* container) {
  DS_NoteStored(proxy, kind, container, value);
  DsProxyRoot root(*proxy);
  RValue_Copy(out, value);
}

// The storing steps: the slot's old content is released and a copy of the
// value goes in. The copy is taken first, so the value may be the slot itself.
inline void DS_Store(RValue* slot, const RValue* value, DS_GCProxy** proxy, int32_t kind, void* container) {
  RValue copy;
  DS_CopyForStore(&copy, value, proxy, kind, container);
  RValue_Free(slot);
  *slot = copy;
}

// Out-parameter copy for callers: releases out, then copies.
inline void DS_CopyOut(RValue* out, const RValue* value) {
  RValue copy;
  RValue_Copy(&copy, value);
  RValue_Free(out);
  *out = copy;
}

// The index a marked value names, read without reporting: -1 when the value
// gives no number.
int32_t DS_MarkedIndex(const RValue* value);
// Destroys the nested map or list a marked value names (map mark first). An
// index that names no container, or one that is being cleared, is skipped.
void DS_DestroyNested(const RValue* value);

// Storage of RValue slots: grows a block from `used` to `count` slots, the new
// ones real 0.
RValue* DS_GrowSlots(RValue* slots, int32_t used, int32_t count);

// The "DsMutex" lock: recursive, made once, never destroyed. It guards the map
// pool and every map; lists take it while clearing (nested maps may go).
void DsMutex_Lock();
void DsMutex_Unlock();

struct DsMutexScope {
  DsMutexScope() { DsMutex_Lock(); }
  ~DsMutexScope() { DsMutex_Unlock(); }
  DsMutexScope(const DsMutexScope&) = delete;
  DsMutexScope& operator=(const DsMutexScope&) = delete;
};
