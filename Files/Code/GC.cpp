// The generational collector: object table, generation records, write
// barrier, barrier-container stack, marking, sweeping, promotion with
// compaction, and the per-frame choice of the generation to collect.
#include "Files/Code/GC.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Files/Code/GCInternal.h"
#include "Files/Code/GCRememberedSet.h"
#include "Files/Code/QBObject.h"
#include "Platform/Assert.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/Timing.h"

bool g_GCEnabled = true;
bool g_GCAutoCollect = true;
bool g_GCCallDispose = true;
QBObjectBase* g_GCLayerScriptInstance = nullptr;
QBObjectBase* g_GCCameraScriptInstance = nullptr;
QBObjectBase* g_GCDebuggerInstance = nullptr;
bool g_GCRoomRunning = false;
QBObjectBase** g_GCRootStack = nullptr;
int g_GCRootStackCount = 0;

namespace {

int64_t NowMicros() { return Timing_Now(); }

// All collector state is plain data with static storage: nothing here has a
// destructor that could run while the collector thread is still alive.
struct ObjectTable {
  QBObjectBase** items;
  // The generation of each entry, beside the entry: the sweep and the
  // promotion walk the whole index range of a generation, and reading it here
  // spares them a load of every record they pass over but do not change.
  // Kept equal to the record's generation by GCGeneration_ExtendRange, which
  // every change of an entry's generation goes through; an empty entry holds
  // kNoGeneration, so that the sweeps pass over it with the older entries
  // instead of loading it as a candidate.
  uint8_t* gens;
  int capacity;
  int count;
  int nextSearch;
  int* freeStack;
  int freeCount;
};

// The generation beside an empty table entry: above every generation (and
// positive as a signed byte, for the sweep's compare).
constexpr uint8_t kNoGeneration = 0x7F;

struct Generation {
  GCRememberedSet* remembered;
  QBObjectBase** roots;
  int rootCount;
  int rootCapacity;
  int number;
  int lowest;
  int highest;
  int lastFrame;
  int64_t touched;
  int64_t collected;
  int64_t traversalTime;
};

// A work-list entry: the object's address with the root flag in its lowest
// bit (every record is aligned to 8 bytes at least), so that the long lists of
// a large heap cost 8 bytes per entry.
struct MarkEntry {
  uintptr_t bits;
  static MarkEntry Of(QBObjectBase* object, bool root) {
    return {reinterpret_cast<uintptr_t>(object) | static_cast<uintptr_t>(root)};
  }
  QBObjectBase* Object() const { return reinterpret_cast<QBObjectBase*>(bits & ~uintptr_t{1}); }
  bool Root() const { return (bits & 1) != 0; }
};
static_assert(alignof(QBObjectBase) >= 2);

bool s_initialised = false;
ObjectTable s_table;
Generation s_gens[GC_GENERATIONS];

int s_target = 0;
bool s_request = false;
int s_frame = 0;
int s_lastGeneration = 0;
bool s_collectedThisFrame = false;
uint32_t s_markPass = 0;
uint32_t* s_bitmap = nullptr;
int s_bitmapWords = 0;
int s_bitmapBits = 0;
MarkEntry* s_work = nullptr;
int s_workCount = 0;
int s_workCapacity = 0;
int64_t s_marked = 0;
bool s_rootMode = false;
int s_collecting = -1;  // generation being collected, -1 outside a collection
int s_rootStackCapacity = 0;

// Whether the walks of this collection prefetch: only a heap larger than the
// caches gains from it; a small one pays for the extra loads.
bool s_prefetch = false;

bool s_eager = false;
int s_eagerCount = 0;

GCDisposeCaller s_disposeCaller = nullptr;

RValue* FindDispose(QBObjectBase* object, int disposeId);

// Empties a remembered set (remade at its capacity), clearing the bit of each member.
void ClearRememberedSet(GCRememberedSet* set, int g) {
  int index = 0;
  while (QBObjectBase* o = set->GetNext(index)) o->m_remembered &= static_cast<uint8_t>(~(1u << g));
  set->Init(set->Capacity());
}

void ResetGeneration(Generation& g) {
  if (!g.remembered)
    g.remembered = new GCRememberedSet(16);
  else
    ClearRememberedSet(g.remembered, static_cast<int>(&g - s_gens));
  g.rootCount = 0;
  g.lowest = INT_MAX;
  g.highest = -1;
  g.lastFrame = -1;
  g.touched = 0;
  g.collected = 0;
  g.traversalTime = 0;
}

void EnsureInit() {
  if (s_initialised) return;
  s_initialised = true;
  s_table.capacity = 128;
  s_table.items = static_cast<QBObjectBase**>(MEM_ALLOC_CLEAR(sizeof(QBObjectBase*) * 128));
  s_table.gens = static_cast<uint8_t*>(MEM_ALLOC(128));
  std::memset(s_table.gens, kNoGeneration, 128);
  s_table.freeStack = static_cast<int*>(MEM_ALLOC(sizeof(int) * 128));
  for (int i = 0; i < 128; i++) s_table.freeStack[i] = 127 - i;
  s_table.freeCount = 128;
  s_table.count = 0;
  s_table.nextSearch = 0;
  for (int i = 0; i < GC_GENERATIONS; i++) {
    ResetGeneration(s_gens[i]);
    s_gens[i].number = i;
  }
  // TESSARO_GC_EAGER=1 runs a whole program or test binary in the eager mode.
  const char* eager = std::getenv("TESSARO_GC_EAGER");
  if (eager && eager[0] == '1') s_eager = true;
}

void TableRemove(QBObjectBase* o) {
  int i = o->m_slot;
  if (i < 0 || i >= s_table.capacity || s_table.items[i] != o) {
    o->m_slot = -1;
    return;
  }
  s_table.items[i] = nullptr;
  s_table.gens[i] = kNoGeneration;
  // Indices that do not fit are found again by the search from next-search.
  if (s_table.freeCount < s_table.capacity) s_table.freeStack[s_table.freeCount++] = i;
  s_table.count--;
  if (i < s_table.nextSearch) s_table.nextSearch = i;
  o->m_slot = -1;
}

// Every insertion into a remembered set goes through here. An object's bit g
// is set exactly while it is in generation g's set (every removal and every
// emptying of a set clears it), so a store that finds the bit set skips the
// hash insert.
inline void Remember(int g, QBObjectBase* o) {
  const uint8_t bit = static_cast<uint8_t>(1u << g);
  if (o->m_remembered & bit) return;
  o->m_remembered |= bit;
  s_gens[g].remembered->Insert(o);
}

void ForgetRemembered(int g) { ClearRememberedSet(s_gens[g].remembered, g); }

inline void Unremember(int g, QBObjectBase* o) {
  s_gens[g].remembered->Remove(o);
  o->m_remembered &= static_cast<uint8_t>(~(1u << g));
}

void SetBit(int index) {
  if (index >= 0 && index < s_bitmapBits) s_bitmap[index >> 5] |= 1u << (index & 31);
}

// Bit b set when table entry (word * 32 + b) is of generation g or younger
// (by the generation beside the table; an empty entry is of none). A young
// collection sweeps an index range that spans most of the table, since new
// objects take the slots freed anywhere in it: whole words of older entries
// are passed over at once.
uint32_t SweepCandidates(int word, int g) {
  const int first = word << 5;
  const uint8_t* gens = s_table.gens + first;
  if (first + 32 > s_table.capacity) {
    uint32_t mask = 0;
    for (int b = 0; first + b < s_table.capacity && b < 32; b++)
      if (gens[b] <= g) mask |= 1u << b;
    return mask;
  }
#if defined(__SSE2__)
  // Generations are 0..3, so the signed byte compare is exact.
  const __m128i limit = _mm_set1_epi8(static_cast<char>(g + 1));
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gens));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gens + 16));
  const uint32_t low = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmplt_epi8(a, limit)));
  const uint32_t high = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmplt_epi8(b, limit)));
  return low | (high << 16);
#else
  uint32_t mask = 0;
  for (int b = 0; b < 32; b++)
    if (gens[b] <= g) mask |= 1u << b;
  return mask;
#endif
}

// The unmarked entries of a word that the sweep looks at: of the collected
// generations (some may be empty).
uint32_t Unmarked(int word) { return ~s_bitmap[word] & SweepCandidates(word, s_collecting); }

// The sweep reads the record of every unmarked object of the collected
// generations in its range (`clear`: the word's unmarked entries).
void PrefetchUnmarked(int word, uint32_t clear) {
  while (clear) {
    const int i = (word << 5) | __builtin_ctz(clear);
    clear &= clear - 1;
    if (s_table.items[i]) GC_Prefetch(s_table.items[i]);
  }
}

// And it takes each of them out of the remembered sets of generations
// first..last that hold it: the entries of the unmarked objects of a word
// whose records were loaded already are loaded in those sets.
void PrefetchRememberedEntries(int word, uint32_t clear, int first, int last) {
  while (clear) {
    const int i = (word << 5) | __builtin_ctz(clear);
    clear &= clear - 1;
    const QBObjectBase* o = s_table.items[i];
    if (!o || !o->m_remembered) continue;
    for (int k = first; k <= last; k++)
      if (o->m_remembered & (1u << k)) GC_Prefetch(s_gens[k].remembered->HomeOf(o));
  }
}

void ProcessWorkList() {
  if (!s_prefetch) {
    for (int i = 0; i < s_workCount; i++) {
      MarkEntry e = s_work[i];
      s_rootMode = e.Root();
      e.Object()->Mark(s_bitmap, s_bitmapBits);
      s_rootMode = false;
    }
    s_workCount = 0;
    return;
  }
  // The work list says which objects come next: their loads start ahead.
  using namespace gc_prefetch;
  for (int i = 0; i < s_workCount; i++) {
    const int n = s_workCount;
    if (i + kRecordAhead < n) GC_PrefetchRecord(s_work[i + kRecordAhead].Object());
    if (i + kSlotsAhead < n) GC_PrefetchSlotStorage(s_work[i + kSlotsAhead].Object());
    if (i + kCellsAhead < n) GC_PrefetchCells(s_work[i + kCellsAhead].Object());
    MarkEntry e = s_work[i];
    s_rootMode = e.Root();
    e.Object()->Mark(s_bitmap, s_bitmapBits);
    s_rootMode = false;
  }
  s_workCount = 0;
}

// After the sweep of a collection of g >= 2: for h from g - 2 down to 0, the
// members of generation h's set move into h + 1's and h's set is emptied.
// Members freed by the sweep are still in these sets with their bit for the
// set cleared: they are dropped here instead of one removal each. The set is
// walked in storage order; over a large heap the records of the members ahead
// and their entries in the receiving set are loaded early.
void ShiftRememberedSets(int g) {
  // Members ahead (not entries: a set is mostly empty entries) whose loads are started.
  constexpr int kAhead = 16;
  for (int h = g - 2; h >= 0; h--) {
    GCRememberedSet* from = s_gens[h].remembered;
    GCRememberedSet* to = s_gens[h + 1].remembered;
    const uint8_t bit = static_cast<uint8_t>(1u << h);
    const int capacity = from->Capacity();
    int scout = 0;
    auto loadNextAhead = [&] {
      while (scout < capacity && !from->At(scout)) scout++;
      if (scout == capacity) return;
      QBObjectBase* ahead = from->At(scout++);
      GC_Prefetch(ahead);
      GC_Prefetch(to->HomeOf(ahead));
    };
    if (s_prefetch)
      for (int k = 0; k < kAhead; k++) loadNextAhead();
    if (to->Count() == 0) {
      // Into an empty set the members move with their storage: the two sets
      // trade storage, the members change bits, the freed ones are taken out.
      s_gens[h].remembered = to;
      s_gens[h + 1].remembered = from;
      const uint8_t up = static_cast<uint8_t>(bit << 1);
      for (int i = 0; i < capacity;) {
        QBObjectBase* o = from->At(i);
        if (!o || (o->m_remembered & up)) {  // empty, or moved already (came round the end)
          i++;
          continue;
        }
        if (s_prefetch) loadNextAhead();
        if (o->m_remembered & bit) {
          o->m_remembered = static_cast<uint8_t>((o->m_remembered & ~bit) | up);
          i++;
          continue;
        }
        from->Remove(o);  // freed by this collection; a follower may move into entry i
      }
      continue;
    }
    for (int i = 0; i < capacity; i++) {
      QBObjectBase* o = from->At(i);
      if (!o) continue;
      if (s_prefetch) loadNextAhead();
      if (!(o->m_remembered & bit)) continue;  // freed by this collection
      o->m_remembered &= static_cast<uint8_t>(~bit);
      Remember(h + 1, o);
    }
    // Emptied in place: the same storage at the same capacity, without
    // fresh (and first-touched) memory for a large set.
    from->Clear();
  }
}

void CallDispose(QBObjectBase* o, RValue* method) {
  if (s_disposeCaller) {
    s_disposeCaller(o, method);
    return;
  }
  // Native routines run directly; script methods need the interpreter's caller.
  if (method->Kind() != VALUE_OBJECT || !method->pObj || method->pObj->m_kind != OBJECT_KIND_SCRIPTREF) return;
  CScriptRef* ref = static_cast<CScriptRef*>(method->pObj);
  RValue result;
  RValue_Init(&result);
  CInstance* self = reinterpret_cast<CInstance*>(o);
  if (ref->m_callNative)
    ref->m_callNative(self, self, result, 0, nullptr);
  else if (ref->m_callBuiltin)
    ref->m_callBuiltin(&result, self, self, 0, nullptr);
  RValue_Free(&result);
}

}  // namespace

// ---------------------------------------------------------------------------
// Object table and generation records

int ObjectTable_Add(QBObjectBase* object) {
  EnsureInit();
  ObjectTable& t = s_table;
  if (t.count >= t.capacity) {
    int old = t.capacity;
    int cap = old * 3 / 2;
    t.items = static_cast<QBObjectBase**>(MEM_REALLOC(t.items, sizeof(QBObjectBase*) * cap));
    std::memset(static_cast<void*>(t.items + old), 0, sizeof(QBObjectBase*) * (cap - old));
    t.gens = static_cast<uint8_t*>(MEM_REALLOC(t.gens, cap));
    std::memset(t.gens + old, kNoGeneration, cap - old);
    t.freeStack = static_cast<int*>(MEM_REALLOC(t.freeStack, sizeof(int) * cap));
    t.capacity = cap;
    for (int i = old; i < cap && t.freeCount < cap; i++) t.freeStack[t.freeCount++] = i;
  }
  int index = -1;
  while (t.freeCount > 0) {
    int i = t.freeStack[--t.freeCount];
    if (i >= 0 && i < t.capacity && !t.items[i]) {
      index = i;
      break;
    }
  }
  // The indices freed by a sweep lie anywhere in a large table: the entries
  // that the next registrations take are loaded ahead.
  constexpr int kEntriesAhead = 4;
  if (t.freeCount >= kEntriesAhead) {
    const int next = t.freeStack[t.freeCount - kEntriesAhead];
    if (next >= 0 && next < t.capacity) {
      GC_Prefetch(&t.items[next]);
      GC_Prefetch(&t.gens[next]);
    }
  }
  if (index < 0) {
    int start = t.nextSearch < t.capacity ? t.nextSearch : 0;
    for (int n = 0; n < t.capacity; n++) {
      int i = (start + n) % t.capacity;
      if (!t.items[i]) {
        index = i;
        break;
      }
    }
  }
  t.items[index] = object;
  t.count++;
  t.nextSearch = index;
  object->m_slot = index;
  object->m_generation = 0;
  GCGeneration_ExtendRange(0, index);
  // An object made during a collection (by a "dispose" call) is not swept by it.
  if (s_collecting >= 0) SetBit(index);
  return index;
}

void GCGeneration_ExtendRange(int generation, int index) {
  Generation& g = s_gens[generation];
  if (index >= 0 && index < s_table.capacity) s_table.gens[index] = static_cast<uint8_t>(generation);
  if (index < g.lowest) g.lowest = index;
  if (index > g.highest) g.highest = index;
}

void GCGeneration_AddRemembered(int generation, QBObjectBase* object) {
  EnsureInit();
  Remember(generation, object);
}

void GCGeneration_Remove(int generation, QBObjectBase* object) {
  EnsureInit();
  Unremember(generation, object);
}

bool GCGeneration_IsRemembered(int generation, QBObjectBase* object) {
  EnsureInit();
  return s_gens[generation].remembered->FindIndex(object) >= 0;
}

void GC_ForgetObject(QBObjectBase* object) {
  EnsureInit();
  GC_RemoveFromRememberedSets(object);
  TableRemove(object);
}

void GC_RemoveFromRememberedSets(QBObjectBase* object) {
  EnsureInit();
  int top = object->m_generation;
  if (top < 0) top = 0;
  if (top >= GC_GENERATIONS) top = GC_GENERATIONS - 1;
  for (int g = 0; g <= top; g++) s_gens[g].remembered->Remove(object);
  for (int g = top + 1; g < GC_GENERATIONS; g++)
    if (object->m_remembered & (1u << g)) s_gens[g].remembered->Remove(object);
  object->m_remembered = 0;
}

void GCGeneration_CompactRememberedSet(int generation) {
  EnsureInit();
  s_gens[generation].remembered->Shrink(16);
}

void GCGeneration_AddRoot(int generation, QBObjectBase* object) {
  EnsureInit();
  Generation& g = s_gens[generation];
  if (g.rootCount == g.rootCapacity) {
    g.rootCapacity = g.rootCapacity ? g.rootCapacity * 2 : 1;
    g.roots = static_cast<QBObjectBase**>(MEM_REALLOC(g.roots, sizeof(QBObjectBase*) * g.rootCapacity));
  }
  g.roots[g.rootCount++] = object;
}

// ---------------------------------------------------------------------------
// Write barrier and barrier-container stack

void GC_WriteBarrier(QBObjectBase* container, QBObjectBase* stored) {
  if (!container || !stored) return;
  int s = stored->m_generation;
  int c = container->m_generation;
  if (s >= c) return;
  EnsureInit();
  Remember(s, stored);
  for (int h = s + 1; h < c; h++) Remember(h, container);
}

QBObjectBase* GC_PushRoot(QBObjectBase* object) {
  if (g_GCRootStackCount == s_rootStackCapacity) {
    s_rootStackCapacity = s_rootStackCapacity ? s_rootStackCapacity * 2 : 1;
    g_GCRootStack =
        static_cast<QBObjectBase**>(MEM_REALLOC(g_GCRootStack, sizeof(QBObjectBase*) * s_rootStackCapacity));
  }
  g_GCRootStack[g_GCRootStackCount++] = object;
  return object;
}

QBObjectBase* GC_PeekRoot() { return g_GCRootStackCount > 0 ? g_GCRootStack[g_GCRootStackCount - 1] : nullptr; }

void GC_PopRoot() {
  TESSARO_ASSERT(g_GCRootStackCount > 0);  // every pop has its push (GCRootScope)
  if (g_GCRootStackCount > 0) g_GCRootStackCount--;
}

// ---------------------------------------------------------------------------
// Marking

namespace {

void GrowWorkList() {
  s_workCapacity = s_workCapacity ? s_workCapacity * 2 : 1;
  s_work = static_cast<MarkEntry*>(MEM_REALLOC(s_work, sizeof(MarkEntry) * s_workCapacity));
}

inline void PushMark(QBObjectBase* object, bool root) {
  if (s_workCount == s_workCapacity) GrowWorkList();
  s_work[s_workCount++] = MarkEntry::Of(object, root);
}

inline void MarkValue(const RValue* value) {
  switch (value->Kind()) {
    case VALUE_ARRAY:
      // The array record derives from QBObjectBase alone, so the addresses agree.
      if (value->pArray) PushMark(reinterpret_cast<QBObjectBase*>(value->pArray), false);
      break;
    case VALUE_OBJECT:
    case VALUE_ACCESSOR:
      if (value->pObj) PushMark(value->pObj, false);
      break;
    default:
      break;
  }
}

}  // namespace

void GC_PushMark(QBObjectBase* object, bool root) {
  if (object) PushMark(object, root);
}

void GC_MarkValue(const RValue* value) { MarkValue(value); }

void GC_MarkValues(const RValue* values, int64_t count) {
  for (int64_t i = 0; i < count; i++) MarkValue(&values[i]);
}

// The first part of every Mark: root mode, the generation limit, then the
// mark itself (the body of QBObjectBase::MarkSelf, which nothing overrides).
bool GC_MarkBegin(QBObjectBase* object, uint32_t* markBits, int bitCount) {
  bool root = s_rootMode;
  s_rootMode = false;
  if (!root && s_collecting >= 0 && object->m_generation > s_collecting) return false;
  if (object->m_visitedPass == s_markPass) return false;
  object->m_visitedPass = s_markPass;
  object->m_flags &= ~QBOBJECT_FLAG_DISPOSED;
  s_marked++;
  const int slot = object->m_slot;
  if (markBits && slot >= 0 && slot < bitCount) markBits[slot >> 5] |= 1u << (slot & 31);
  return true;
}

void GC_NoteMarked() { s_marked++; }

void QBObjectBase::Mark(uint32_t* markBits, int bitCount) { MarkBase(markBits, bitCount); }

bool QBObjectBase::MarkBase(uint32_t* markBits, int bitCount) {
  if (!GC_MarkBegin(this, markBits, bitCount)) return false;
  MarkContents(this);
  return true;
}

// The children of the base record: prototype, slot map values, fixed slots,
// and for a function value its function value, bound self and static object.
void MarkContents(QBObjectBase* o) {
  if (o->m_kind == OBJECT_KIND_SCRIPTREF) {
    CScriptRef* ref = static_cast<CScriptRef*>(o);
    MarkValue(&ref->m_functionValue);
    MarkValue(&ref->m_boundSelf);
    if (ref->m_staticObject) PushMark(ref->m_staticObject, false);
  }
  if (o->m_prototype) PushMark(o->m_prototype, false);
  if (QBSlotMap* map = o->m_yyvarsMap) {
    const int capacity = map->Capacity();
    for (int i = 0, left = map->Count(); left > 0 && i < capacity; i++) {
      const QBSlotMap::Element& e = map->At(i);
      if (!e.InUse()) continue;
      left--;
      MarkValue(e.value);
    }
  }
  if (RValue* slots = o->m_yyvars)
    for (int i = 0, n = o->m_numVars; i < n; i++) MarkValue(&slots[i]);
}

uint32_t GC_MarkPass() { return s_markPass; }

// ---------------------------------------------------------------------------
// "dispose"

void GC_SetDisposeCaller(GCDisposeCaller caller) { s_disposeCaller = caller; }

RValue* GC_FindDispose(QBObjectBase* object) { return FindDispose(object, QBObject_FindSlotId("dispose")); }

namespace {

RValue* FindDispose(QBObjectBase* object, int id) {
  if (id < 0 || object->m_kind != OBJECT_KIND_PLAIN || object->m_yyvars) return nullptr;
  int depth = 0;
  for (QBObjectBase* o = object; o && depth < 1024; o = o->m_prototype, depth++) {
    RValue* v = o->FindSlotInMap(id);
    if (!v) continue;
    if (v->Kind() == VALUE_OBJECT && v->pObj && v->pObj->m_kind == OBJECT_KIND_SCRIPTREF) return v;
    return nullptr;
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Freeing one object

void GC_FreeObject(QBObjectBase* object, bool keepMap) {
  if (!object) return;
  EnsureInit();
  GC_RemoveFromRememberedSets(object);
  if (object->m_kind == OBJECT_KIND_SCRIPTREF) {
    if (object->m_slot >= 0) TableRemove(object);
    delete object;
    return;
  }
  TableRemove(object);
  object->m_generation = 0;
  if (g_GCCallDispose && !(object->m_flags & QBOBJECT_FLAG_DISPOSED)) {
    if (RValue* method = GC_FindDispose(object)) {
      object->m_flags |= QBOBJECT_FLAG_DISPOSED;
      RValue m = *method;
      CallDispose(object, &m);
    }
  }
  int kind = object->m_kind;
  object->m_class = nullptr;
  object->m_prototype = nullptr;
  object->m_flags = QBOBJECT_FLAG_EXTENSIBLE;
  object->Free(keepMap);
  if (kind == OBJECT_KIND_PLAIN || kind == OBJECT_KIND_ACCESSOR || kind == OBJECT_KIND_PROPERTY) {
    QBObjectBase*& head = QBObjectBase_FreeList(kind);
    object->m_pNextFree = head;
    head = object;
  }
}

// ---------------------------------------------------------------------------
// Collection

bool g_GCMultithreadRequested = true;
bool g_GCMultithreadActive = true;

int64_t GC_Collect(int g, int frame, bool withEngineRoots) {
  if (g < 0 || g > 3) return 0;
  EnsureInit();
  s_markPass++;

  GC_WaitForThread();
  GC_ProcessDeferred();
  g_GCMultithreadActive = g_GCMultithreadRequested;

  int64_t start = NowMicros();
  int words = (s_table.capacity + 31) / 32;
  if (words > s_bitmapWords) {
    s_bitmap = static_cast<uint32_t*>(MEM_REALLOC(s_bitmap, sizeof(uint32_t) * words));
    s_bitmapWords = words;
  }
  s_bitmapBits = s_table.capacity;
  std::memset(s_bitmap, 0, sizeof(uint32_t) * words);
  s_collecting = g;
  s_prefetch = s_table.count >= gc_prefetch::kFromObjects;
  // A script error thrown by a "dispose" call leaves the collector usable:
  // the calls run before anything is swept, so the collection simply ends.
  struct CollectingScope {
    ~CollectingScope() {
      s_collecting = -1;
      s_rootMode = false;
      s_workCount = 0;
    }
  } collectingScope;

  Generation& gen = s_gens[g];
  gen.rootCount = 0;
  if (withEngineRoots && g_GCRoomRunning) {
    if (g_GCLayerScriptInstance) GCGeneration_AddRoot(g, g_GCLayerScriptInstance);
    if (g_GCCameraScriptInstance) GCGeneration_AddRoot(g, g_GCCameraScriptInstance);
    if (g_GCDebuggerInstance) GCGeneration_AddRoot(g, g_GCDebuggerInstance);
  }

  s_marked = 0;
  s_workCount = 0;
  {
    // A set is mostly empty entries in no pattern: its members are taken
    // without a branch per entry, each written and counted when present.
    const GCRememberedSet* set = gen.remembered;
    while (s_workCapacity < set->Count() + 1) GrowWorkList();
    int n = 0;
    for (int i = 0, capacity = set->Capacity(); i < capacity; i++) {
      QBObjectBase* o = set->At(i);
      s_work[n] = MarkEntry::Of(o, true);
      n += o != nullptr;
    }
    s_workCount = n;
  }
  for (int i = 0; i < gen.rootCount; i++) GC_PushMark(gen.roots[i], true);
  ProcessWorkList();

  // Sweep the index range of generations 0..g.
  int lo = INT_MAX, hi = -1;
  // A sparse set is compacted before a collection that walks it whole: its
  // own generation's (walked for the roots) and the younger ones' (shifted
  // up by an older collection). A set that took over a large emptied storage
  // from an older generation would otherwise be walked at that size by every
  // young collection until it fills again.
  for (int k = 0; k <= g; k++) {
    if (s_gens[k].lowest < lo) lo = s_gens[k].lowest;
    if (s_gens[k].highest > hi) hi = s_gens[k].highest;
  }
  if (hi >= s_bitmapBits) hi = s_bitmapBits - 1;
  int64_t collected = 0;
  if (lo <= hi) {
    // "dispose" runs for every unreachable object before anything is freed,
    // so that it sees its members intact. With the thread, the object and
    // what it reaches stay for the next collection, which frees them unless
    // "dispose" made the object reachable again.
    int disposeId = QBObject_FindSlotId("dispose");
    bool disposing = disposeId >= 0 && g_GCCallDispose && (g_ScriptObjectLibrary || !g_GCMultithreadActive);
    for (int i = lo; disposing && i <= hi; i++) {
      if (s_bitmap[i >> 5] & (1u << (i & 31))) continue;
      if (s_table.gens[i] > g) continue;
      QBObjectBase* o = s_table.items[i];
      if (!o || o->m_generation > g || o->m_kind == OBJECT_KIND_SCRIPTREF) continue;
      if (o->m_flags & QBOBJECT_FLAG_DISPOSED) continue;
      RValue* method = FindDispose(o, disposeId);
      if (!method) continue;
      o->m_flags |= QBOBJECT_FLAG_DISPOSED;
      RValue m = *method;
      CallDispose(o, &m);
      if (g_GCMultithreadActive) {
        GC_PushMark(o, true);
        ProcessWorkList();
        o->m_flags |= QBOBJECT_FLAG_DISPOSED;
        collected++;
      }
    }
    const int keptSets = g >= 2 ? g - 1 : 0;
    const int lastWord = hi >> 5;
    // Over a large heap the unmarked entries of each word are found once, two
    // words ahead, and kept for the next two stages. The sweep takes them as
    // candidates only: an entry never becomes unmarked during the sweep (an
    // object made by a release is marked), and each one is checked again.
    uint32_t ahead[4] = {};
    for (int w = lo >> 5; s_prefetch && w <= lastWord && w < (lo >> 5) + 2; w++) {
      ahead[w & 3] = Unmarked(w);
      PrefetchUnmarked(w, ahead[w & 3]);
    }
    for (int w = lo >> 5; w <= lastWord; w++) {
      // The unmarked objects two words on are read after those of the next
      // word, whose entries in the remembered sets are removed after theirs.
      if (s_prefetch && w + 2 <= lastWord) {
        ahead[(w + 2) & 3] = Unmarked(w + 2);
        PrefetchUnmarked(w + 2, ahead[(w + 2) & 3]);
      }
      if (s_prefetch && w + 1 <= lastWord) PrefetchRememberedEntries(w + 1, ahead[(w + 1) & 3], keptSets, g);
      uint32_t candidates = s_prefetch ? ahead[w & 3] : Unmarked(w);
      if (w == lo >> 5) candidates &= ~0u << (lo & 31);
      if (w == lastWord) candidates &= ~0u >> (31 - (hi & 31));
      while (candidates) {
        const int b = __builtin_ctz(candidates);
        candidates &= candidates - 1;
        int i = (w << 5) | b;
        if (s_bitmap[w] & (1u << b)) continue;
        if (s_table.gens[i] > g) continue;
        QBObjectBase* o = s_table.items[i];
        if (!o || o->m_generation > g) continue;
        if (o->m_slot != i) g_ReleaseConsole->Output("Entry in wrong slot - entry = %d, actual = %d\n", i, o->m_slot);
        // The sets that shift up after this sweep drop their freed members
        // then (their bits are clear); the others lose them now.
        for (int k = keptSets; k <= g; k++)
          if (o->m_remembered & (1u << k)) s_gens[k].remembered->Remove(o);
        o->m_remembered &= static_cast<uint8_t>(~((2u << g) - 1));
        // Everything but function values goes into the freeing batch, also
        // without the thread: the batch is then freed below, after the sweep,
        // so that no release reaches an array that this sweep already deleted.
        if (o->m_kind != OBJECT_KIND_SCRIPTREF) {
          o->PreFree();
          s_table.items[i] = nullptr;
          s_table.gens[i] = kNoGeneration;
          if (s_table.freeCount < s_table.capacity) s_table.freeStack[s_table.freeCount++] = i;
          s_table.count--;
          if (i < s_table.nextSearch) s_table.nextSearch = i;
          o->m_slot = -1;
          GCThread_AddToBatch(o);
        } else {
          if (o->m_slot != i) o->m_slot = i;  // leaves the table from the entry that holds it
          GC_FreeObject(o, true);
        }
        collected++;
      }
    }
  }
  // Remembered sets shift up with the objects they hold, before the freed
  // objects are handed over: the sets still name them.
  if (g >= 2) ShiftRememberedSets(g);
  if (g_GCMultithreadActive)
    GCThread_HandOver();
  else
    GCThread_FreeBatchNow();

  // Promotion and compaction: survivors keep their order at the lowest indices.
  if (g >= 2) {
    int top = -1;
    for (int k = 0; k < GC_GENERATIONS; k++) {
      if (s_gens[k].highest > top) top = s_gens[k].highest;
      s_gens[k].lowest = INT_MAX;
      s_gens[k].highest = -1;
    }
    if (top >= s_table.capacity) top = s_table.capacity - 1;
    // Survivors are counted in order: the next one goes to index dst. A record
    // is only written when its object is promoted or moves, and only then
    // loaded (ahead, over a large heap).
    QBObjectBase** items = s_table.items;
    uint8_t* gens = s_table.gens;
    constexpr int kAhead = 24;
    int dst = 0;
    for (int i = 0; i <= top; i++) {
      if (s_prefetch && i + kAhead <= top) {
        QBObjectBase* next = items[i + kAhead];
        if (next && (dst < i || gens[i + kAhead] < g - 1)) GC_Prefetch(next);
      }
      QBObjectBase* o = items[i];
      if (!o) continue;
      int gen = gens[i];
      if (gen < g - 1) o->m_generation = ++gen;
      if (dst < i) {
        items[dst] = o;
        items[i] = nullptr;
        gens[i] = kNoGeneration;
        o->m_slot = dst;
      }
      GCGeneration_ExtendRange(gen, dst);
      dst++;
    }
    if (s_table.nextSearch > s_table.count) s_table.nextSearch = s_table.count;
  }

  int64_t elapsed = NowMicros() - start;
  s_collecting = -1;

  // Statistics of generation g.
  gen.lastFrame = frame;
  gen.touched = s_marked;
  gen.collected = collected;
  gen.traversalTime = elapsed;
  s_lastGeneration = g;
  s_collectedThisFrame = true;
  return elapsed;
}

namespace {

GCPacing s_pacing;

}  // namespace

int GC_ChooseTarget(const GCCollectionFigures& done, GCPacing* pacing) {
  if (done.generation >= 2) {
    pacing->youngTime = 0;
    pacing->olderTime = done.traversalTime;
    pacing->lastOlder = done.generation;
    pacing->objectsAfterOlder = done.objects;
    return 0;
  }
  pacing->youngTime += done.traversalTime;
  // The older generations take turns, so that objects keep ageing into 2.
  const int older = pacing->lastOlder == 2 ? 3 : 2;
  // Survivors more than doubled since the last older collection.
  const int64_t floor = pacing->objectsAfterOlder > 1024 ? pacing->objectsAfterOlder : 1024;
  if (done.objects > 2 * floor) return older;
  // A few objects, a quick traversal: stay young.
  if (done.touched <= 200 && done.traversalTime <= 500) return 0;
  // The young collections have cost what the last older one did.
  if (pacing->youngTime > pacing->olderTime) return older;
  return 0;
}

int GC_Frame(int request) {
  EnsureInit();
  s_collectedThisFrame = false;
  if (s_eager) {
    int g = (++s_eagerCount % 8) == 0 ? 2 : 0;
    s_request = false;
    GC_Collect(g, s_frame, true);
    s_target = 0;
    s_frame++;
    return 1;
  }
  if (!g_GCAutoCollect && !s_request) return 0;
  int g = request >= 0 ? request : s_target;
  if (s_request) {
    g = 3;
    s_request = false;
  }
  if (g > 3) g = 3;
  s_target = g;
  for (int k = 0; k <= g; k++) {
    GCRememberedSet* set = s_gens[k].remembered;
    if (set->Capacity() > 16 && set->Count() * 16 < set->Capacity()) GCGeneration_CompactRememberedSet(k);
  }
  GC_Collect(g, s_frame, true);
  const Generation& done = s_gens[g];
  s_target = GC_ChooseTarget({g, done.touched, done.traversalTime, s_table.count}, &s_pacing);
  s_frame++;
  return 1;
}

void GC_RequestCollect() { s_request = true; }

void GC_CollectAll() {
  EnsureInit();
  GC_Collect(3, s_frame, true);
  GC_WaitForThread();
  GC_ProcessDeferred();
}

void GC_SetEagerMode(bool on) {
  s_eager = on;
  s_eagerCount = 0;
}
void GC_SafePoint() {
  if (!s_eager) return;
  int g = (++s_eagerCount % 8) == 0 ? 2 : 0;
  GC_Collect(g, s_frame, true);
}

// ---------------------------------------------------------------------------
// Life cycle

void GC_Finalize() {}

void GC_StaticSetup() { EnsureInit(); }
void ObjectTable_StaticSetup() { EnsureInit(); }
void GC_StaticTearDown() { GC_StopThread(); }

void GC_Shutdown() {
  EnsureInit();
  GC_WaitForThread();
  GC_ProcessDeferred();
  GC_StopThread();
  if (g_GlobalObject)
    for (int g = 0; g < GC_GENERATIONS; g++) Unremember(g, g_GlobalObject);
  g_GlobalObject = nullptr;
  g_ObjectContainer = nullptr;
}

void GC_Reset() {
  EnsureInit();
  GC_WaitForThread();
  GC_ProcessDeferred();
  s_target = 0;
  s_frame = 0;
  s_request = false;
  s_pacing = GCPacing{};
  for (int i = 0; i < GC_GENERATIONS; i++) {
    int number = s_gens[i].number;
    ResetGeneration(s_gens[i]);
    s_gens[i].number = number;
  }
}

// ---------------------------------------------------------------------------
// Statistics and introspection

void GC_GetStats(GCStats* out) {
  EnsureInit();
  std::memset(out, 0, sizeof *out);
  if (s_collectedThisFrame) {
    const Generation& g = s_gens[s_lastGeneration];
    out->touched = g.touched;
    out->collected = g.collected;
    out->traversalTime = g.traversalTime;
  }
  out->collectionTime = GCThread_FreeingTime();
  out->frame = s_frame;
  out->generationCollected = s_lastGeneration;
  out->collectedThisFrame = s_collectedThisFrame;
  for (int i = 0; i < s_table.capacity; i++) {
    if (s_table.items[i] && s_table.gens[i] < GC_GENERATIONS) out->objectsInGeneration[s_table.gens[i]]++;
  }
}

int GC_ObjectCount() {
  EnsureInit();
  return s_table.count;
}
int GC_TableCapacity() {
  EnsureInit();
  return s_table.capacity;
}
QBObjectBase* GC_TableEntry(int index) {
  EnsureInit();
  return index >= 0 && index < s_table.capacity ? s_table.items[index] : nullptr;
}
int GC_NextTarget() { return s_target; }
bool GC_IsLive(const QBObjectBase* object) {
  EnsureInit();
  if (!object) return false;
  for (int i = 0; i < s_table.capacity; i++)
    if (s_table.items[i] == object) return true;
  return false;
}

// ---------------------------------------------------------------------------
// The global object and the end of a game pass

QBObjectBase* GC_CreateGlobalObject(int slotCount) {
  EnsureInit();
  for (int i = 0; i < GC_GENERATIONS; i++) s_gens[i].number = i;
  QBObjectBase* global = QBObjectBase_Alloc(slotCount, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  global->m_generation = 3;
  GCGeneration_ExtendRange(3, global->m_slot);
  g_GlobalObject = global;
  g_ObjectContainer = new GCObjectContainer();
  global->AddObject("ObjectContainer", g_ObjectContainer, 0);
  if (g_GCEnabled) {
    GCGeneration_AddRemembered(3, global);
    GC_StartThread();
  }
  return global;
}

void GC_EndGamePass() {
  GC_CollectAll();
  QBObjectBase* global = g_GlobalObject;
  QBObjectBase* container = g_ObjectContainer;
  g_GlobalObject = nullptr;
  g_ObjectContainer = nullptr;
  if (global) GC_FreeObject(global, false);
  if (container) GC_FreeObject(container, false);
  // What the game stored into the global object stays remembered as a root of
  // the young generations; with the global object gone those entries would
  // lead the next game's collections back to it.
  for (int g = 0; g < GC_GENERATIONS; g++) {
    ForgetRemembered(g);
    s_gens[g].rootCount = 0;
  }
  // The leftovers of this game (what only the global object or the container
  // held) are unreachable now: one more full collection frees them, so the
  // next pass starts with the object table a first start has.
  GC_CollectAll();
  QBObjectBase_FreeAllPooled();
}

void GC_FreeAllObjects() {
  EnsureInit();
  for (int round = 0; round < 3 && s_table.count > 0; round++) {
    GC_WaitForThread();
    GC_ProcessDeferred();
    for (int g = 0; g < GC_GENERATIONS; g++) {
      ForgetRemembered(g);
      s_gens[g].rootCount = 0;
    }
    s_gens[0].lowest = 0;
    s_gens[0].highest = s_table.capacity - 1;
    GC_Collect(3, s_frame, false);
    GC_WaitForThread();
    GC_ProcessDeferred();
  }
  GC_Reset();
}
