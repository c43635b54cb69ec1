/*
 * Owns the ds containers and gives each an integer index, one pool per kind. A container enters
 * through Create, is looked up by index, and is taken out of its slot before it is deleted, so
 * marks that lead back to it find nothing. Freed indices are handed out again, which is why maps
 * can also be checked by serial. Access to the map pool runs under DsMutex, and functions here
 * take that lock again while holding it, so it has to be recursive; lookup and creation in the
 * other pools take no lock.
 */
#include "Files/Support/Support_DsPools.h"

#include <cstdarg>
#include <cstring>

#include "Files/Code/Error.h"
#include "Files/Code/RefString.h"
#include "Files/Support/Support_Async.h"
#include "Files/Support/Support_DsGrid.h"
#include "Files/Support/Support_DsList.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsQueues.h"
#include "Platform/Assert.h"
#include "Platform/MemoryManager.h"

namespace {

// A growable table of owned containers; a null slot is free.
template <typename T>
struct DsPool {
  int32_t capacity = 0;
  // One past the highest index handed out so far, freed slots included; it does not go down when
  // containers are destroyed. Live gives the number that exist.
  int32_t count = 0;
  T** slots = nullptr;
  int32_t firstFree = 0;  // no free slot lies below it

  T* Get(int32_t index) const { return (index >= 0 && index < count) ? slots[index] : nullptr; }
  bool InRange(int32_t index) const { return index >= 0 && index < count; }

  // Picks an index but leaves its slot null. firstFree stays on that index, so a second Alloc
  // before the slot is filled returns the same one.
  int32_t Alloc() {
    TESSARO_ASSERT(firstFree >= 0 && firstFree <= count && count <= capacity);
    for (int32_t i = firstFree; i < count; i++) {
      if (!slots[i]) {
        firstFree = i;
        return i;
      }
    }
    if (count >= capacity) {
      // Geometric growth: making n containers copies the table O(n) times.
      const int32_t grown = capacity < 16 ? 16 : capacity * 2;
      slots = static_cast<T**>(MEM_REALLOC(slots, sizeof(T*) * static_cast<size_t>(grown)));
      // The new part must be null, because a slot counts as free only when it is null and Create
      // asserts this for the index it gets.
      std::memset(static_cast<void*>(slots + capacity), 0, sizeof(T*) * static_cast<size_t>(grown - capacity));
      capacity = grown;
    }
    firstFree = count;
    return count++;
  }

  // Empties the slot and hands back what it held.
  T* Take(int32_t index) {
    T* held = Get(index);
    if (held) {
      slots[index] = nullptr;
      if (index < firstFree) firstFree = index;
    }
    return held;
  }

  int32_t Live() const {
    int32_t n = 0;
    for (int32_t i = 0; i < count; i++) n += slots[i] != nullptr;
    return n;
  }
};

DsPool<CDS_List> s_lists;
DsPool<CDS_Map> s_maps;
DsPool<CDS_Grid> s_grids;
DsPool<CDS_Stack> s_stacks;
DsPool<CDS_Queue> s_queues;
DsPool<CDS_Priority> s_priorities;

template <typename T>
T* GetOrReport(const DsPool<T>& pool, int32_t index) {
  T* c = pool.Get(index);
  if (!c) Error_Report("%s", kDsMissingText);
  return c;
}

// The pool owns the container from here on.
template <typename T>
int32_t Create(DsPool<T>& pool, T* container) {
  const int32_t index = pool.Alloc();
  TESSARO_ASSERT(index >= 0 && index < pool.count && !pool.slots[index]);  // a free slot of the pool
  pool.slots[index] = container;
  return index;
}

// Destroy of the list and map built-ins: a freed slot is quiet.
template <typename T>
void DestroyQuietWhenFreed(DsPool<T>& pool, int32_t index) {
  // Only an index that was never handed out is reported. For a slot already freed, Take gives null
  // and the delete does nothing.
  if (!pool.InRange(index)) {
    Error_Report("%s", kDsMissingText);
    return;
  }
  // Out of the pool before it goes, so a mark inside it that names itself
  // finds an empty slot.
  delete pool.Take(index);
}

template <typename T>
void DestroyReportWhenFreed(DsPool<T>& pool, int32_t index) {
  // Here a slot already freed is reported just like an index out of range.
  if (!pool.Get(index)) {
    Error_Report("%s", kDsMissingText);
    return;
  }
  delete pool.Take(index);
}

}  // namespace

// ---------------------------------------------------------------------------
// Lookups

CDS_List* DS_List(int32_t index) { return s_lists.Get(index); }
// The lock covers the lookup alone. A caller that needs the map to stay alive while using the
// pointer must hold DsMutex around both.
CDS_Map* DS_Map(int32_t index) {
  DsMutexScope lock;
  return s_maps.Get(index);
}
CDS_Grid* DS_Grid(int32_t index) { return s_grids.Get(index); }
CDS_Stack* DS_Stack(int32_t index) { return s_stacks.Get(index); }
CDS_Queue* DS_Queue(int32_t index) { return s_queues.Get(index); }
CDS_Priority* DS_Priority(int32_t index) { return s_priorities.Get(index); }

CDS_List* DsList_Get(int32_t index) { return GetOrReport(s_lists, index); }
// Unlike the other getters of this group, this one gives null without reporting; DsMap_GetOrReport
// is the reporting form.
CDS_Map* DsMap_Get(int32_t index) { return DS_Map(index); }
CDS_Map* DsMap_GetOrReport(int32_t index) {
  DsMutexScope lock;
  return GetOrReport(s_maps, index);
}
CDS_Grid* DsGrid_Get(int32_t index) { return GetOrReport(s_grids, index); }
CDS_Stack* DsStack_Get(int32_t index) { return GetOrReport(s_stacks, index); }
CDS_Queue* DsQueue_Get(int32_t index) { return GetOrReport(s_queues, index); }
CDS_Priority* DsPriority_Get(int32_t index) { return GetOrReport(s_priorities, index); }

// ---------------------------------------------------------------------------
// Creation and destruction

int32_t DS_AllocListSlot() { return s_lists.Alloc(); }

// The lock ends on return, so a caller that must keep the index for itself has to hold DsMutex
// until the slot is filled.
int32_t DS_AllocMapSlot() {
  DsMutexScope lock;
  return s_maps.Alloc();
}

int32_t DsList_Create() { return Create(s_lists, new CDS_List()); }

int32_t DsMap_Create(int32_t bucketCount) {
  // The map is built outside the lock, as nothing else can reach it before it has an index.
  auto* map = new CDS_Map(bucketCount);
  DsMutexScope lock;
  return Create(s_maps, map);
}

int32_t DS_AddList(CDS_List* list) { return Create(s_lists, list); }

int32_t DS_AddMap(CDS_Map* map) {
  DsMutexScope lock;
  return Create(s_maps, map);
}

int32_t DS_CreateGrid(int32_t width, int32_t height) { return Create(s_grids, new CDS_Grid(width, height)); }
int32_t DS_CreateStack() { return Create(s_stacks, new CDS_Stack()); }
int32_t DS_CreateQueue() { return Create(s_queues, new CDS_Queue()); }
int32_t DS_CreatePriority() { return Create(s_priorities, new CDS_Priority()); }

void DsList_Destroy(int32_t index) { DestroyQuietWhenFreed(s_lists, index); }

void DsMap_Destroy(int32_t index) {
  DsMutexScope lock;
  DestroyQuietWhenFreed(s_maps, index);
}

void DsGrid_Destroy(int32_t index) { DestroyReportWhenFreed(s_grids, index); }
void DsStack_Destroy(int32_t index) { DestroyReportWhenFreed(s_stacks, index); }
void DsQueue_Destroy(int32_t index) { DestroyReportWhenFreed(s_queues, index); }
void DsPriority_Destroy(int32_t index) { DestroyReportWhenFreed(s_priorities, index); }

// For callers that accept a map already gone: a bad or freed index gives false and no error.
bool DS_DestroyMapIfLive(int32_t index) {
  DsMutexScope lock;
  CDS_Map* map = s_maps.Take(index);
  delete map;
  return map != nullptr;
}

// Destroys the map only if it is still the one the caller knew. If index 3 was freed and reused,
// the new map has another serial and is left alone. Check and removal share one lock, so the slot
// cannot change hands between them.
bool DS_DestroyMapIfHeld(int32_t index, uint64_t serial) {
  DsMutexScope lock;
  CDS_Map* map = s_maps.Get(index);
  if (!map || map->Serial() != serial) return false;
  delete s_maps.Take(index);
  return true;
}

uint64_t DS_MapSerial(int32_t index) {
  DsMutexScope lock;
  CDS_Map* map = s_maps.Get(index);
  // Serials start at 1, so 0 can stand for no map.
  return map ? map->Serial() : 0;
}

// Called while a container is being cleared, once for each marked value. A mark whose container is
// already gone is ignored without a report, and a value with both marks is treated as a map.
void DS_DestroyNested(const RValue* value) {
  const int32_t index = DS_MarkedIndex(value);
  if (value->kind & DS_MARK_MAP) {
    DsMutexScope lock;
    CDS_Map* map = s_maps.Get(index);
    // A map being cleared further up (a cycle of marks) is left to that clear.
    if (map && !map->m_busy) delete s_maps.Take(index);
  } else if (value->kind & DS_MARK_LIST) {
    CDS_List* list = s_lists.Get(index);
    if (list && !list->m_busy) delete s_lists.Take(index);
  }
}

// ---------------------------------------------------------------------------
// Engine helpers of lists

void DsList_AddInt64(int32_t list, int64_t value) {
  CDS_List* l = DsList_Get(list);
  if (!l) return;
  RValue v;
  RValue_SetInt64(&v, value);
  l->Add(&v);
}

void DsList_AddMap(int32_t list, int32_t map) {
  CDS_List* l = DsList_Get(list);
  if (!l) return;
  RValue v = RValue_MakeReal(map);
  l->Add(&v);
  // The mark is set on the stored element and hands the map over to the list: clearing or
  // destroying the list destroys the map as well. The map index is not checked here.
  l->GetItem(l->Size() - 1)->kind |= DS_MARK_MAP;
}

void DsList_Clear(int32_t list) {
  if (CDS_List* l = DsList_Get(list)) l->Clear();
}

// ---------------------------------------------------------------------------
// Engine helpers of maps

namespace {

// A string value of the text (null gives a string without text).
RValue StringValue(const char* text) {
  // The caller must release the result with RValue_Free, also after adding it to a map, since the
  // map stores its own copy.
  RValue v;
  RValue_SetUndefined(&v);
  RValue_SetString(&v, text);
  return v;
}

// False has two causes: a missing map, which is reported, and a key already present, which is not
// and leaves the old value in place.
bool AddToMap(int32_t map, const char* key, const RValue* value) {
  DsMutexScope lock;
  CDS_Map* m = GetOrReport(s_maps, map);
  if (!m) return false;
  RValue k = StringValue(key);
  const bool added = m->Add(&k, value);
  RValue_Free(&k);
  return added;
}

}  // namespace

bool DsMap_AddDouble(int32_t map, const char* key, double value) {
  const RValue v = RValue_MakeReal(value);
  return AddToMap(map, key, &v);
}

// Stored as a real, which holds every int32 exactly. DsMap_AddInt64 keeps its own kind because a
// real cannot hold all int64 values, 9007199254740993 for one.
bool DsMap_AddInt(int32_t map, const char* key, int32_t value) { return DsMap_AddDouble(map, key, value); }

bool DsMap_AddInt64(int32_t map, const char* key, int64_t value) {
  RValue v;
  RValue_SetInt64(&v, value);
  return AddToMap(map, key, &v);
}

bool DsMap_AddString(int32_t map, const char* key, const char* value) {
  RValue v = StringValue(value);
  const bool added = AddToMap(map, key, &v);
  RValue_Free(&v);
  return added;
}

bool DsMap_AddList(int32_t map, const char* key, int32_t list) {
  DsMutexScope lock;
  // Checked before the list so that a missing map is reported once and AddToMap is not reached.
  // The lock is held from here through the insertion, so the map found is the map used.
  if (!GetOrReport(s_maps, map)) return false;
  if (!s_lists.Get(list)) {
    Error_Report("Invalid list index for value");
    return false;
  }
  RValue v = RValue_MakeReal(list);
  // The mark makes clearing the map destroy the list. If the key is already present nothing is
  // stored, and the list stays with the caller.
  v.kind = DS_MARK_LIST;
  return AddToMap(map, key, &v);
}

void DsMap_Clear(int32_t map) {
  DsMutexScope lock;
  if (CDS_Map* m = GetOrReport(s_maps, map)) m->Clear();
}

bool DsMap_AddRealByIndex(int32_t map, const char* key, double value) {
  if (!key) return false;
  DsMutexScope lock;
  CDS_Map* m = s_maps.Get(map);
  if (!m) return false;
  // The result is dropped on purpose of the return value: true says that the map exists, even when
  // the key was present and its old value stayed.
  m->AddStringOrReal(key, value, nullptr);
  return true;
}

int32_t DsMap_CreateWithPairs(int32_t n, ...) {
  // Built before the lock: no other thread can see the map yet.
  auto* map = new CDS_Map(CDS_Map::kDefaultBuckets);
  va_list args;
  va_start(args, n);
  // Each of the n entries is three arguments, and all three are read even when one goes unused: a
  // text that is not null is stored, otherwise the real. Variadic arguments are not converted, so
  // the real must be passed as a double, 0.0 and not 0. Of equal keys the first one stays.
  for (int32_t i = 0; i < n; i++) {
    const char* key = va_arg(args, const char*);
    const double real = va_arg(args, double);
    const char* text = va_arg(args, const char*);
    map->AddStringOrReal(key, real, text);
  }
  va_end(args);
  DsMutexScope lock;
  return Create(s_maps, map);
}

bool Extension_DsMapAddString(int32_t map, const char* key, const char* value) {
  DsMutexScope lock;
  CDS_Map* m = s_maps.Get(map);
  // A null text would make AddStringOrReal store the real instead, so it is replaced to keep the
  // entry a string.
  return m && m->AddStringOrReal(key, 0.0, value ? value : "");
}

bool Extension_DsMapAddDouble(int32_t map, const char* key, double value) {
  DsMutexScope lock;
  CDS_Map* m = s_maps.Get(map);
  return m && m->AddStringOrReal(key, value, nullptr);
}

const char* Value_StringOrEmpty(const RValue* value) {
  const char* s = RValue_GetString(value);
  return s ? s : "";
}

// ---------------------------------------------------------------------------
// Queue helpers

void DsQueue_Dequeue(int32_t queue, RValue* out) {
  // A negative index is ignored quietly, while a missing queue is reported. Both leave out as it
  // was; only an empty queue sets it to undefined.
  if (queue < 0) return;
  CDS_Queue* q = DsQueue_Get(queue);
  if (!q) return;
  RValue* v = q->Dequeue();
  if (!v) {
    // The old content of out is released first, so out must hold a valid value when it is passed
    // in.
    RValue_Free(out);
    RValue_SetUndefined(out);
    return;
  }
  DS_CopyOut(out, v);
  // The receiver gets the plain index without the mark, so releasing its copy does not destroy the
  // container it names.
  out->kind &= ~DS_MARKS;
}

int32_t DsQueue_Size(int32_t queue) {
  if (queue < 0) return 0;
  CDS_Queue* q = DsQueue_Get(queue);
  return q ? q->Size() : 0;
}

// ---------------------------------------------------------------------------
// Counts and pools

int32_t DS_CountLists() { return s_lists.Live(); }
int32_t DS_CountMaps() {
  DsMutexScope lock;
  return s_maps.Live();
}
int32_t DS_CountGrids() { return s_grids.Live(); }
int32_t DS_CountStacks() { return s_stacks.Live(); }
int32_t DS_CountQueues() { return s_queues.Live(); }
int32_t DS_CountPriorities() { return s_priorities.Live(); }

// The table may contain null slots, which callers must skip, and creating another stack can move
// it, so the pointer should not be kept.
CDS_Stack** DS_GetStackPool(int32_t* count) {
  *count = s_stacks.count;
  return s_stacks.slots;
}
CDS_Queue** DS_GetQueuePool(int32_t* count) {
  *count = s_queues.count;
  return s_queues.slots;
}
CDS_Priority** DS_GetPriorityPool(int32_t* count) {
  *count = s_priorities.count;
  return s_priorities.slots;
}
CDS_Grid** DS_GetGridPool(int32_t* count) {
  *count = s_grids.count;
  return s_grids.slots;
}

void DS_FreeAll() {
  DsMutexScope lock;
  // Deleting a map can also destroy maps and lists it marks. Their slots are then null, and the
  // later rounds pass over them. The tables themselves stay allocated, and numbering starts again
  // from index 0.
  for (int32_t i = 0; i < s_maps.count; i++) delete s_maps.Take(i);
  for (int32_t i = 0; i < s_lists.count; i++) delete s_lists.Take(i);
  for (int32_t i = 0; i < s_stacks.count; i++) delete s_stacks.Take(i);
  for (int32_t i = 0; i < s_queues.count; i++) delete s_queues.Take(i);
  for (int32_t i = 0; i < s_grids.count; i++) delete s_grids.Take(i);
  for (int32_t i = 0; i < s_priorities.count; i++) delete s_priorities.Take(i);
  g_AsyncLoad = -1;
}
