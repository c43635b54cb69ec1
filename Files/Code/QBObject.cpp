// Script objects: slots, property defines, marking and freeing of contents,
// allocation through the per-kind free lists, and the slot value cells.
#include "Files/Code/QBObject.h"

#include "Files/Code/VariableNames.h"

#include <pcre.h>
#include <sys/mman.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "Files/Code/BuiltinVariables.h"
#include "Files/Code/GC.h"
#include "Files/Code/GCInternal.h"
#include "Files/Code/RefString.h"
#include "Platform/AsanMarks.h"
#include "Platform/MemoryManager.h"

QBObjectBase* g_GlobalObject = nullptr;
int g_PropertyRecords = 0;
GCObjectContainer* g_ObjectContainer = nullptr;

namespace {

QBObjectBase* s_freeLists[OBJECT_KIND_COUNT];
// Recycled 16-byte value cells, linked through their payload.
RValue* s_recycledCells = nullptr;

// Releases the fixed slots. An object that goes back to its free list (keep
// set) keeps the emptied array for its next use; otherwise the array is freed.
void ReleaseFixedSlots(QBObjectBase* o, GCDeferredLists* lists, bool keep) {
  if (!o->m_yyvars) return;
  for (int i = 0; i < o->m_numVars; i++) {
    RValue* v = &o->m_yyvars[i];
    uint32_t k = v->Kind();
    if (lists && (k == VALUE_STRING || k == VALUE_ARRAY)) {
      // The value moves to a cell of its own so that the main thread can
      // release it after the array has been reused or freed.
      RValue* cell = static_cast<RValue*>(MEM_ALLOC(sizeof(RValue)));
      *cell = *v;
      GCDeferred_AddDecRef(lists, cell, true);
    } else {
      QBObject_ReleaseValue(v);
    }
    RValue_SetUndefined(v);
  }
  o->m_numVars = 0;
  if (keep) return;
  MEM_FREE(o->m_yyvars);
  o->m_yyvars = nullptr;
  o->m_capacity = 0;
}

void FreeRegExp(QBObjectBase* o) {
  if (o->m_pcre) pcre_free(o->m_pcre);
  if (o->m_pcreExtra) pcre_free(o->m_pcreExtra);
  o->m_pcre = nullptr;
  o->m_pcreExtra = nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Value cells and value release

RValue* QBObject_AllocCell() {
  RValue* cell = s_recycledCells;
  if (cell)
    s_recycledCells = static_cast<RValue*>(cell->ptr);
  else
    cell = static_cast<RValue*>(MEM_ALLOC(sizeof(RValue)));
  cell->v64 = 0;
  cell->flags = 0;
  cell->kind = VALUE_UNSET;
  return cell;
}

namespace {
std::atomic<uint64_t> s_cellStamps{0};
}  // namespace

uint64_t QBObject_NewCellStamp() { return s_cellStamps.fetch_add(1, std::memory_order_relaxed) + 1; }

void QBObject_RecycleCell(RValue* cell) {
  cell->ptr = s_recycledCells;
  cell->flags = 0;
  cell->kind = VALUE_UNSET;
  s_recycledCells = cell;
}

void QBObject_RecycleCells(RValue* head, RValue* tail) {
  if (!head) return;
  tail->ptr = s_recycledCells;
  s_recycledCells = head;
}

void QBObject_ReleaseValue(RValue* value) { RValue_Free(value); }

// ---------------------------------------------------------------------------
// Name registry used by the by-name slot operations

namespace {

int FindBuiltin(const char* name) { return Variable_BuiltIn_Find(name); }

QBObjectNameRegistry s_registry = {Code_Variable_Find, Code_Variable_FindAlloc, FindBuiltin};

}  // namespace

namespace {

// Slot maps live in their object's record: made in place over the record's
// own entry, ended in place.
QBSlotMap* NewSlotMap(QBObjectBase* o) { return new (o->m_mapSpace) QBSlotMap(o->m_inlineEntry, 1); }

// Entries of a map that outgrows the record's own entry: room for a few
// members at once rather than a rebuild at every doubling.
constexpr int kFirstHeapEntries = 8;

// Makes room for one more key in o's map: a map still over the record's own
// entry moves to storage of its own before the insert would grow it.
void ReserveForInsert(QBObjectBase* o, QBSlotMap* map) {
  if (map->Count() <= map->Threshold() || &map->At(0) != o->m_inlineEntry) return;
  int index = 0;
  int32_t key = 0;
  RValue* cell = nullptr;
  const bool had = map->TakeNext(index, &key, &cell);
  map->Init(kFirstHeapEntries);
  if (had) map->Insert(key, cell);
}

void EndSlotMap(QBSlotMap*& map) {
  map->~QBSlotMap();
  map = nullptr;
}

bool IsInlineCell(const QBObjectBase* o, const RValue* cell) { return cell == &o->m_inlineCell; }

// A fresh (unset) cell for a new slot of o: the record's own cell while it is free.
RValue* AllocCellFor(QBObjectBase* o) {
  if (o->m_inlineCellInUse) return QBObject_AllocCell();
  o->m_inlineCellInUse = true;
  RValue* cell = &o->m_inlineCell;
  cell->v64 = 0;
  cell->flags = 0;
  cell->kind = VALUE_UNSET;
  return cell;
}

// A cell taken out of o's map, its value released: the record's own cell is
// free again, any other goes back to the shared cells.
void ReturnCell(QBObjectBase* o, RValue* cell) {
  if (!IsInlineCell(o, cell)) {
    QBObject_RecycleCell(cell);
    return;
  }
  cell->flags = 0;
  cell->kind = VALUE_UNSET;
  o->m_inlineCellInUse = false;
}

// Releases every value in the object's slot map, gives back its cells and
// ends the map.
void DropSlotMap(QBObjectBase* o) {
  QBSlotMap*& map = o->m_yyvarsMap;
  if (!map) return;
  o->m_cellStamp = QBObject_NewCellStamp();
  int index = 0;
  int32_t key;
  RValue* cell;
  while (map->TakeNext(index, &key, &cell)) {
    QBObject_ReleaseValue(cell);
    ReturnCell(o, cell);
  }
  EndSlotMap(map);
}

// Records of the objects that QBObjectBase_Alloc makes come from chunks of
// the record's size, carved in order: records made one after another lie next
// to one another (what a walk over them loads next is close by), and an
// allocation is a pop from a free list or the next record of the newest
// chunk. Chunks are kept for the life of the process; a freed record waits
// for the next object. Only the main thread
// makes and deletes these records (pooled kinds never die on the collector
// thread).
class RecordSlab {
 public:
  explicit RecordSlab(size_t recordSize) : m_size(recordSize) {}

  void* Take() {
    if (m_free) {
      FreeRecord* r = m_free;
      Unpoison(r);
      m_free = r->next;
      return r;
    }
    if (m_next == m_end) Refill();
    void* r = m_next;
    m_next += m_size;
    Asan_MarkInUse(r, m_size);
    return r;
  }

  void Give(void* p) {
    FreeRecord* r = static_cast<FreeRecord*>(p);
    r->next = m_free;
    m_free = r;
    Poison(r);
  }

 private:
  struct FreeRecord {
    FreeRecord* next;
  };
  static constexpr size_t kChunkBytes = 2 * 1024 * 1024;

  // A new chunk is carved as records are taken, so its pages are touched
  // only when used: a game of few objects keeps one chunk that is mostly
  // never faulted in.
  void Refill() {
    unsigned char* chunk = static_cast<unsigned char*>(std::aligned_alloc(kChunkBytes, kChunkBytes));
    if (!chunk) throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
    // A large heap of objects is walked in no particular order: on large
    // pages its records do not miss the address translation caches as well.
    // The first chunk stays on small pages (a large page would be resident
    // whole from the first record).
    if (!m_chunks.empty()) madvise(chunk, kChunkBytes, MADV_HUGEPAGE);
#endif
    m_chunks.push_back(chunk);
    m_next = chunk;
    m_end = chunk + (kChunkBytes / m_size) * m_size;
    Asan_MarkFree(chunk, kChunkBytes);
  }

  // A free record is marked free whole, its link included: the link is read
  // only by Take, after the mark is lifted, and a virtual call through a
  // pointer kept past the free reads the first word.
  void Poison(FreeRecord* r) const { Asan_MarkFree(r, m_size); }
  void Unpoison(FreeRecord* r) const { Asan_MarkInUse(r, m_size); }

  size_t m_size;
  FreeRecord* m_free = nullptr;
  // The part of the newest chunk not handed out yet.
  unsigned char* m_next = nullptr;
  unsigned char* m_end = nullptr;
  // The slab itself is never destroyed: leak checkers see the chunks as reachable.
  std::vector<unsigned char*> m_chunks;
};

// The record of the objects that QBObjectBase_Alloc makes, aligned so that
// its first two lines (what marking reads) are one aligned pair of lines.
class alignas(64) QBPlainObject final : public QBObjectBase {
 public:
  QBPlainObject(int slotCount, uint32_t defaultKind) : QBObjectBase(slotCount, defaultKind) {}
  ~QBPlainObject() override {
    if (m_kind == OBJECT_KIND_PROPERTY) g_PropertyRecords--;
  }

  static void* operator new(size_t size) { return Slab(size).Take(); }
  static void* operator new(size_t size, std::align_val_t) { return Slab(size).Take(); }
  static void operator delete(void* p, size_t size) { Slab(size).Give(p); }
  static void operator delete(void* p, size_t size, std::align_val_t) { Slab(size).Give(p); }

 private:
  static RecordSlab& Slab(size_t size) {
    static RecordSlab* slab = new RecordSlab(size);
    return *slab;
  }
};
// Three cache lines: the marking fields, the map with its entry and cell, the rest.
static_assert(sizeof(QBPlainObject) == 192);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(QBObjectBase, m_mapSpace) == 64);
static_assert(offsetof(QBObjectBase, m_pNextFree) == 128);
#pragma GCC diagnostic pop

}  // namespace

int QBObject_FindSlotId(const char* name) { return s_registry.find(name); }
int QBObject_FindAllocSlotId(const char* name) { return s_registry.findAlloc(name); }

// ---------------------------------------------------------------------------
// Construction and destruction

QBObjectBase::QBObjectBase(int slotCount, uint32_t defaultKind)
    : m_numVars(slotCount), m_defaultKind(defaultKind) {
  m_cellStamp = QBObject_NewCellStamp();
}

QBObjectBase::~QBObjectBase() {
  // An object deleted while still registered leaves the collector's table and
  // remembered sets, so that no later collection reaches it.
  if (m_slot >= 0) GC_ForgetObject(this);
  DropSlotMap(this);
  if (m_yyvars) {
    for (int i = 0; i < m_numVars; i++) QBObject_ReleaseValue(&m_yyvars[i]);
    MEM_FREE(m_yyvars);
    m_yyvars = nullptr;
  }
  FreeRegExp(this);
}

// ---------------------------------------------------------------------------
// Slots

RValue* QBObjectBase::FindSlotInMap(int slot) {
  if (!m_yyvarsMap) return nullptr;
  RValue** cell = m_yyvarsMap->Find(slot);
  return cell ? *cell : nullptr;
}

RValue* QBObjectBase::FindOrAllocSlot(int slot) {
  if (!m_yyvarsMap) {
    m_yyvarsMap = NewSlotMap(this);
  } else if (RValue** found = m_yyvarsMap->Find(slot)) {
    return *found;
  } else {
    ReserveForInsert(this, m_yyvarsMap);
  }
  RValue* cell = AllocCellFor(this);
  cell->kind = m_defaultKind;
  m_yyvarsMap->Insert(slot, cell);
  return cell;
}

// (An id outside the fixed slots never indexes beyond them.)
RValue* QBObjectBase::GetSlot(int slot) {
  if (RValue* fixed = FixedSlot(slot)) return fixed;
  return FindOrAllocSlot(slot);
}

RValue* QBObjectBase::FindSlot(int slot) {
  if (RValue* fixed = FixedSlot(slot)) return fixed;
  return FindSlotInMap(slot);
}

RValue* QBObjectBase::GetVarRef(int slot) {
  if (RValue* own = FindSlotInMap(slot)) return own;
  if (m_prototype && m_prototype->m_yyvarsMap) {
    if (RValue* inherited = m_prototype->FindSlotInMap(slot)) return inherited;
  }
  return FindOrAllocSlot(slot);
}

RValue* QBObjectBase::GetValueByName(const char* name) { return GetSlot(QBObject_FindAllocSlotId(name)); }

RValue* QBObjectBase::FindValue(const char* name) {
  int id = QBObject_FindSlotId(name);
  if (id < 0) return nullptr;
  return GetSlot(id);
}

bool QBObjectBase::HasValue(const char* name) {
  int id = QBObject_FindSlotId(name);
  if (id < 0) return false;
  RValue* v = FindSlotInMap(id);
  return v && v->Kind() != VALUE_UNSET;
}

// ---------------------------------------------------------------------------
// Property defines

namespace {

// The slot that a define writes: null when the object is not extensible;
// otherwise its old value is released and it is left undefined.
RValue* DefineSlot(QBObjectBase* o, int id) {
  if (!o->IsExtensible()) return nullptr;
  RValue* v = o->GetSlot(id);
  QBObject_ReleaseValue(v);
  RValue_SetUndefined(v);
  return v;
}

RValue* DefineSlot(QBObjectBase* o, const char* name) {
  if (!o->IsExtensible()) return nullptr;
  return DefineSlot(o, QBObject_FindAllocSlotId(name));
}

}  // namespace

void QBObjectBase::AddString(const char* name, const char* text, uint32_t attributes) {
  RValue* v = DefineSlot(this, name);
  if (!v) return;
  RValue_SetString(v, text);
  v->flags = attributes;
}

void QBObjectBase::AddRValue(const char* name, const RValue* value, uint32_t attributes) {
  RValue* v = DefineSlot(this, name);
  if (!v) return;
  GCRootScope root(this);
  RValue_Copy(v, value);
  v->flags = attributes;
}

void QBObjectBase::AddInt(const char* name, int64_t value, uint32_t attributes) {
  RValue* v = DefineSlot(this, name);
  if (!v) return;
  v->val = static_cast<double>(value);
  v->kind = VALUE_REAL;
  v->flags = attributes;
}

void QBObjectBase::AddReal(const char* name, double value, uint32_t attributes) {
  RValue* v = DefineSlot(this, name);
  if (!v) return;
  v->val = value;
  v->kind = VALUE_REAL;
  v->flags = attributes;
}

void QBObjectBase::AddObject(const char* name, QBObjectBase* object, uint32_t attributes) {
  RValue* v = DefineSlot(this, name);
  if (!v) return;
  v->pObj = object;
  v->kind = VALUE_OBJECT;
  v->flags = attributes;
  GC_WriteBarrier(this, object);
}

void QBObjectBase::AddPointer(const char* name, void* pointer, uint32_t attributes) {
  RValue* v = DefineSlot(this, name);
  if (!v) return;
  v->ptr = pointer;
  v->kind = VALUE_PTR;
  v->flags = attributes;
}

void QBObjectBase::AddBool(const char* name, bool value, uint32_t attributes) {
  RValue* v = DefineSlot(this, name);
  if (!v) return;
  v->val = value ? 1.0 : 0.0;
  v->kind = VALUE_BOOL;
  v->flags = attributes;
}

void QBObjectBase::AddProperty(const char* name, ScriptRoutine getter, ScriptRoutine setter, uint32_t attributes) {
  if (!IsExtensible()) return;
  int id = s_registry.findBuiltin(name);
  if (id < 0) id = QBObject_FindAllocSlotId(name);
  QBObjectBase* property = Property_Create(this, getter, setter);
  RValue* v = DefineSlot(this, id);
  v->pObj = property;
  v->kind = VALUE_OBJECT;
  v->flags = attributes;
  GC_WriteBarrier(this, property);
}

void QBObjectBase::CloneSlots(QBObjectBase* source) {
  if (!source || !source->m_yyvarsMap) return;
  DropSlotMap(this);
  m_yyvarsMap = NewSlotMap(this);
  GCRootScope root(this);
  int index = 0;
  int32_t key;
  while (RValue** from = source->m_yyvarsMap->GetNext(index, &key)) {
    ReserveForInsert(this, m_yyvarsMap);
    RValue* cell = AllocCellFor(this);
    RValue_Copy(cell, *from);
    m_yyvarsMap->Insert(key, cell);
  }
}

// ---------------------------------------------------------------------------
// Marking

bool QBObjectBase::MarkSelf(uint32_t* markBits, int bitCount) {
  if (m_visitedPass == GC_MarkPass()) return false;
  m_visitedPass = GC_MarkPass();
  m_flags &= ~QBOBJECT_FLAG_DISPOSED;
  GC_NoteMarked();
  if (markBits && m_slot >= 0 && m_slot < bitCount) markBits[m_slot >> 5] |= 1u << (m_slot & 31);
  return true;
}

void QBObjectBase::MarkChildren(uint32_t* markBits, int bitCount) {
  if (m_prototype) m_prototype->MarkSelf(markBits, bitCount);
  auto markOne = [&](const RValue* v) {
    uint32_t k = v->Kind();
    if ((k == VALUE_OBJECT || k == VALUE_ACCESSOR) && v->pObj) v->pObj->MarkSelf(markBits, bitCount);
  };
  if (m_yyvarsMap) {
    int index = 0;
    while (RValue** cell = m_yyvarsMap->GetNext(index)) markOne(*cell);
  }
  if (m_yyvars)
    for (int i = 0; i < m_numVars; i++) markOne(&m_yyvars[i]);
}

// ---------------------------------------------------------------------------
// Freeing

void QBObjectBase::Free(bool keepMap) { FreeContents(this, keepMap, nullptr); }

void QBObjectBase::FreeDeferred(bool keepMap, GCDeferredLists* lists) { FreeContents(this, keepMap, lists); }

void QBObjectBase::FreeContents(QBObjectBase* o, bool keepMap, GCDeferredLists* lists) {
  ReleaseFixedSlots(o, lists, keepMap);
  if (QBSlotMap* map = o->m_yyvarsMap) {
    o->m_cellStamp = QBObject_NewCellStamp();
    int index = 0;
    int32_t key;
    RValue* cell;
    while (map->TakeNext(index, &key, &cell)) {
      if (!lists) {
        QBObject_ReleaseValue(cell);
        ReturnCell(o, cell);
      } else if (!IsInlineCell(o, cell)) {
        GCDeferred_ReleaseValue(lists, cell, true);
      } else {
        // The record may be reused before the main thread releases a string or
        // an array: such a value moves to a carrier of its own, freed after it.
        const uint32_t k = cell->Kind();
        if (k == VALUE_STRING || k == VALUE_ARRAY) {
          RValue* carrier = static_cast<RValue*>(MEM_ALLOC(sizeof(RValue)));
          *carrier = *cell;
          GCDeferred_AddDecRefCarrier(lists, carrier);
        } else {
          QBObject_ReleaseValue(cell);
        }
        ReturnCell(o, cell);
      }
    }
    if (!(keepMap && map->Capacity() <= 8)) EndSlotMap(o->m_yyvarsMap);
  }
  FreeRegExp(o);
  o->m_prototype = nullptr;
}

// ---------------------------------------------------------------------------
// Allocation and free lists

QBObjectBase*& QBObjectBase_FreeList(int kind) { return s_freeLists[kind]; }

int QBObjectBase_PooledCount(int kind) {
  int n = 0;
  for (QBObjectBase* o = s_freeLists[kind]; o; o = o->m_pNextFree) n++;
  return n;
}

QBObjectBase* QBObjectBase_Alloc(int n, uint32_t k, int t, bool withFixedSlots) {
  if (n < 0) n = 0;
  QBObjectBase* o = (t >= 0 && t < OBJECT_KIND_COUNT) ? s_freeLists[t] : nullptr;
  if (o) {
    s_freeLists[t] = o->m_pNextFree;
    // The records of a free list lie anywhere (freed in the order a sweep
    // found them): the next one is loaded while this one is set up.
    if (QBObjectBase* next = o->m_pNextFree) {
      GC_PrefetchRecord(next);
      GC_Prefetch(&next->m_pNextFree);
    }
    if (o->m_yyvars && !withFixedSlots) {
      // An object that asked for no fixed slots reaches its slots through the map only.
      MEM_FREE(o->m_yyvars);
      o->m_yyvars = nullptr;
      o->m_capacity = 0;
    }
    if (o->m_capacity < n) {
      int old = o->m_capacity;
      o->m_capacity = n;
      if (o->m_yyvars) {
        o->m_yyvars = static_cast<RValue*>(MEM_REALLOC(o->m_yyvars, sizeof(RValue) * n));
        for (int i = old; i < n; i++) RValue_SetUndefined(&o->m_yyvars[i]);
      }
    }
    o->m_numVars = n;
    o->m_defaultKind = k;
    o->m_kind = t;
    o->m_cellStamp = QBObject_NewCellStamp();  // a new life, in the same record
    o->m_pEnclosingScope = nullptr;
    o->m_prototype = nullptr;
    if (k != VALUE_UNDEFINED && o->m_yyvars)
      for (int i = 0; i < n; i++) o->m_yyvars[i].kind = k;
  } else {
    o = new QBPlainObject(n, k);
    o->m_kind = t;
    if (t == OBJECT_KIND_PROPERTY) g_PropertyRecords++;
  }
  if (withFixedSlots && !o->m_yyvars && n > 0) {
    o->m_yyvars = static_cast<RValue*>(MEM_ALLOC_CLEAR(sizeof(RValue) * n));
    o->m_capacity = n;
    if (k != VALUE_UNDEFINED)
      for (int i = 0; i < n; i++) o->m_yyvars[i].kind = k;
    else
      for (int i = 0; i < n; i++) RValue_SetUndefined(&o->m_yyvars[i]);
  }
  ObjectTable_Add(o);
  o->m_generation = 0;
  o->m_creationPass = GC_MarkPass();
  o->m_flags = QBOBJECT_FLAG_EXTENSIBLE;
  return o;
}

void QBObjectBase_FreeAllPooled() {
  for (int kind = 0; kind < OBJECT_KIND_COUNT; kind++) {
    QBObjectBase* o = s_freeLists[kind];
    s_freeLists[kind] = nullptr;
    while (o) {
      QBObjectBase* next = o->m_pNextFree;
      delete o;
      o = next;
    }
  }
}
