#include "Files/Support/Support_Data_Structures.h"

#include <cmath>
#include <cstring>

#include "Files/Support/Support_DsGrid.h"
#include "Files/Support/Support_DsList.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsQueues.h"
#include "Platform/Bucket.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"

double g_DsPrecision = 1e-08;

void DS_SetPrecision(double precision) { g_DsPrecision = std::fabs(precision); }

// ---------------------------------------------------------------------------
// Collector proxy

DS_GCProxy::DS_GCProxy(int32_t kind, void* container)
    : QBObjectBase(0, VALUE_UNSET), m_dsKind(kind), m_container(container) {
  m_kind = OBJECT_KIND_CONTAINER;
  const int slot = ObjectTable_Add(this);
  if (slot >= 0) m_slot = slot;
  GCObjectContainer_Add(this);
}

void DS_GCProxy::Mark(uint32_t* markBits, int bitCount) {
  if (!MarkBase(markBits, bitCount) || !m_container) return;
  switch (m_dsKind) {
    case DS_KIND_MAP: static_cast<CDS_Map*>(m_container)->MarkValues(); break;
    case DS_KIND_LIST: static_cast<CDS_List*>(m_container)->MarkValues(); break;
    case DS_KIND_STACK: static_cast<CDS_Stack*>(m_container)->MarkValues(); break;
    case DS_KIND_QUEUE: static_cast<CDS_Queue*>(m_container)->MarkValues(); break;
    case DS_KIND_GRID: static_cast<CDS_Grid*>(m_container)->MarkValues(); break;
    case DS_KIND_PRIORITY: static_cast<CDS_Priority*>(m_container)->MarkValues(); break;
    default: break;
  }
}

void DS_GCProxy::Free(bool keepMap) {
  FreeContents(this, keepMap, nullptr);
  delete this;
}

void DS_GCProxy::FreeDeferred(bool keepMap, GCDeferredLists* lists) {
  FreeContents(this, keepMap, lists);
  delete this;
}

void DS_DetachProxy(DS_GCProxy** proxy) {
  DS_GCProxy* p = *proxy;
  if (!p) return;
  *proxy = nullptr;
  p->m_dsKind = DS_KIND_DETACHED;
  p->m_container = nullptr;
  if (!g_ObjectContainer) {
    // No collector container (outside a game): nothing else knows the proxy.
    delete p;
    return;
  }
  GCObjectContainer_Remove(p);
}

// ---------------------------------------------------------------------------
// Stored values

int32_t DS_MarkedIndex(const RValue* value) {
  switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return Real_TruncInt32(value->val);
    case VALUE_INT32:
      return value->v32;
    case VALUE_INT64:
      return static_cast<int32_t>(value->v64);
    case VALUE_STRING: {
      // A string that carries a mark: its number, without any error report,
      // since clearing must not stop half way.
      int64_t i;
      const char* s = RValue_GetString(value);
      return (s && Text_Int64Prefix(s, &i)) ? static_cast<int32_t>(i) : -1;
    }
    default:
      return -1;
  }
}

RValue* DS_GrowSlots(RValue* slots, int32_t used, int32_t count) {
  if (count <= used) return slots;
  if (used < 0) used = 0;
  auto* grown = static_cast<RValue*>(MEM_REALLOC(slots, sizeof(RValue) * static_cast<size_t>(count)));
  // The memory manager reports a failure as a script error; should that
  // return (errors suppressed), nothing may be written to storage not had.
  if (!grown) MemoryManager_Fatal("Unable to grow a ds container to %d slots\n", count);
  // The block may be reused as it stands: the new slots are cleared here.
  std::memset(static_cast<void*>(grown + used), 0, sizeof(RValue) * static_cast<size_t>(count - used));
  return grown;
}

// ---------------------------------------------------------------------------
// DsMutex

namespace {
Mutex& DsMutex() {
  // Made once (thread-safe static initialisation) and never destroyed, so
  // worker threads may use it up to the end of the process.
  static Mutex* mutex = new Mutex("DsMutex");
  return *mutex;
}
}  // namespace

void DsMutex_Lock() { DsMutex().Lock(); }
void DsMutex_Unlock() { DsMutex().Unlock(); }
