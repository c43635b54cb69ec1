// Shared between the script-object code and the collector; not for engine code.
#pragma once

#include <cstdint>

#include "Files/Code/QBObject.h"

// Starts the marking of one object for the current pass: handles root mode
// and the generation limit, then sets the mark. True when the object's
// children are to be traversed.
bool GC_MarkBegin(QBObjectBase* object, uint32_t* markBits, int bitCount);
// Counts one newly marked object in the current collection.
void GC_NoteMarked();
// Pushes the children of the base record: prototype, slot map and fixed slots.
void MarkContents(QBObjectBase* object);

int QBObject_FindSlotId(const char* name);
int QBObject_FindAllocSlotId(const char* name);

// The main thread's free list heads, for splicing the thread-side lists.
void GCThread_SpliceFreeLists();

// What paces the collections of the older generations (2 and 3) against the
// young ones (0 and 1). A collection of generation 2 or 3 traverses nearly the
// whole heap, and only it promotes, so it pays for itself once the young
// collections since the last one have cost as much time as it did: the time
// spent on older collections then never exceeds the time spent on young ones,
// and young collections stay short because survivors are promoted regularly.
struct GCPacing {
  int64_t youngTime = 0;           // microseconds of young collections since the last older one
  int64_t olderTime = 0;           // traversal time of the last older collection
  int lastOlder = 0;               // generation of the last older collection (0: none yet)
  int64_t objectsAfterOlder = 0;   // objects in the table after the last older collection
};
// The figures of the collection just made.
struct GCCollectionFigures {
  int generation;
  int64_t touched;
  int64_t traversalTime;
  int64_t objects;  // objects in the table after it
};
// The next target after a collection (updates the pacing record).
int GC_ChooseTarget(const GCCollectionFigures& done, GCPacing* pacing);

// Takes a registered object out of the object table and the remembered sets.
void GC_ForgetObject(QBObjectBase* object);

// ---------------------------------------------------------------------------
// Prefetching for the walks over many objects (marking, sweeping, freeing).
// The objects of a large heap lie far apart and each one costs a miss on its
// record, its slot map, the map's entries and the value cells; a walk that
// knows which objects come next starts those loads ahead, one level per
// stage, so that the misses of many objects overlap.

namespace gc_prefetch {
// How many entries ahead each level is started.
constexpr int kRecordAhead = 24, kSlotsAhead = 14, kCellsAhead = 6;
// Objects in the table from which a collection prefetches (a smaller heap
// stays in the caches, where the extra loads only cost time).
constexpr int kFromObjects = 32768;
}  // namespace gc_prefetch

// Addresses are computed as integers: the lines after an object are not part
// of it, and a prefetch never faults. (The compiler drops a prefetch builtin
// whose only use is behind a branch, so on x86 it is spelt out.)
inline void GC_PrefetchAt(uintptr_t a) {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("prefetcht0 (%0)" : : "r"(a));
#else
  __builtin_prefetch(reinterpret_cast<const void*>(a), 1, 3);
#endif
}
inline void GC_Prefetch(const void* p) { GC_PrefetchAt(reinterpret_cast<uintptr_t>(p)); }

inline void GC_PrefetchRecord(const QBObjectBase* o) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(o);
  // The marking fields end before byte 64; the slot map with the record's own
  // entry and cell fills the next line.
  GC_PrefetchAt(a);
  GC_PrefetchAt(a + 64);
}

// The slot storage outside the record: a fixed slot array, and a map's
// entries once they have outgrown the record's own.
inline void GC_PrefetchSlotStorage(const QBObjectBase* o) {
  if (o->m_yyvars) GC_Prefetch(o->m_yyvars);
  const QBSlotMap* map = o->m_yyvarsMap;
  if (!map || map->Capacity() <= 1) return;
  const uintptr_t entries = reinterpret_cast<uintptr_t>(&map->At(0));
  GC_PrefetchAt(entries);
  if (map->Capacity() > 4) GC_PrefetchAt(entries + 64);
}

inline void GC_PrefetchCells(const QBObjectBase* o) {
  const QBSlotMap* map = o->m_yyvarsMap;
  if (!map) return;
  const int n = map->Capacity() < 16 ? map->Capacity() : 16;
  for (int i = 0, left = map->Count(); left > 0 && i < n; i++) {
    const QBSlotMap::Element& e = map->At(i);
    if (!e.InUse()) continue;
    left--;
    if (e.value != &o->m_inlineCell) GC_Prefetch(e.value);
  }
}

// Starts the loads of the object `ahead` entries past i in a list of n, level
// by level, for freeing: that also reads and writes the record's third line
// (the free-list link, the regular-expression data, the class name).
inline void GC_PrefetchAhead(QBObjectBase* const* list, int i, int n) {
  using namespace gc_prefetch;
  if (i + kRecordAhead < n) {
    GC_PrefetchRecord(list[i + kRecordAhead]);
    GC_PrefetchAt(reinterpret_cast<uintptr_t>(list[i + kRecordAhead]) + 128);
  }
  if (i + kSlotsAhead < n) GC_PrefetchSlotStorage(list[i + kSlotsAhead]);
  if (i + kCellsAhead < n) GC_PrefetchCells(list[i + kCellsAhead]);
}
