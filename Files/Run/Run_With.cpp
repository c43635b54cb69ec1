// The with-list and the with-block iterator.
#include "Files/Run/Run_With.h"

#include "Files/Code/Error.h"
#include "Files/Instance/Instance.h"
#include "Files/Instance/Instance_Deferred.h"
#include "Files/Object/InstanceIterator.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Platform/MemoryManager.h"

namespace {

// The with-list: a ring through link 2 of each instance (links 0 and 1 belong
// to the collision queues).
constexpr int kWithLink = 2;
InstanceLink s_withRing = {&s_withRing, &s_withRing, nullptr};
int32_t s_withCount = 0;
ptrdiff_t s_linkOffset = -1;  // from an instance to its with link

InstanceLink* LinkOf(CInstance* instance) {
  InstanceLink* link = &instance->m_links[kWithLink];
  if (s_linkOffset < 0) s_linkOffset = reinterpret_cast<char*>(link) - reinterpret_cast<char*>(instance);
  return link;
}
CInstance* InstanceOf(InstanceLink* link) {
  return reinterpret_cast<CInstance*>(reinterpret_cast<char*>(link) - s_linkOffset);
}

void Unlink(InstanceLink* link) {
  link->prev->next = link->next;
  link->next->prev = link->prev;
  link->Reset();
  s_withCount--;
}

// The list of step 4: [end mark, e1, ..., e(n-1)], self = en, cursor after e(n-1).
int32_t StartList(WithIterator* it, CInstance** self, CInstance* const* items, int32_t n) {
  it->list = static_cast<CInstance**>(MEM_ALLOC(sizeof(CInstance*) * static_cast<size_t>(n)));
  it->list[0] = nullptr;
  for (int32_t i = 0; i + 1 < n; i++) it->list[i + 1] = items[i];
  it->cursor = it->list + n;
  *self = items[n - 1];
  return n;
}

// One iteration: the list is a lone end mark.
int32_t StartOne(WithIterator* it, CInstance** self, CInstance* instance) {
  return StartList(it, self, &instance, 1);
}

// The list of step 4 written while the instances are gathered: slot 0 the
// end mark, the instances in gathering order from slot 1 on, so that the last
// one gathered is self and the cursor points at it. Gathering in the order of
// the with-list's ring: an instance gathered a second time moves to the end
// (its earlier slot is emptied, and the empty slots closed at the end).
class Gathering {
 public:
  explicit Gathering(int32_t expected) : m_capacity(expected + 1) {
    m_list = static_cast<CInstance**>(MEM_ALLOC(sizeof(CInstance*) * static_cast<size_t>(m_capacity)));
    m_list[0] = nullptr;
  }
  ~Gathering() { MEM_FREE(m_list); }
  Gathering(const Gathering&) = delete;
  Gathering& operator=(const Gathering&) = delete;

  // For instances that may come more than once.
  void AddOnce(CInstance* instance, uint32_t mark) {
    if (instance->m_gatherMark == mark) {
      m_list[instance->m_gatherPosition] = nullptr;
      m_holes = true;
    }
    instance->m_gatherMark = mark;
    instance->m_gatherPosition = m_used + 1;
    Add(instance);
  }
  // The live ones of the packed places of one list (each comes once), with
  // no test that could be guessed wrong: every address is written, and the
  // end moves past it only when it is live.
  void AddLive(const uintptr_t* packed, int32_t n) {
    if (m_used + 1 + n > m_capacity) {
      m_capacity = m_used + 1 + n;
      m_list = static_cast<CInstance**>(MEM_REALLOC(m_list, sizeof(CInstance*) * static_cast<size_t>(m_capacity)));
    }
    CInstance** out = m_list + m_used + 1;
    for (int32_t i = 0; i < n; i++) {
      const uintptr_t word = packed[i];
      *out = reinterpret_cast<CInstance*>(word & ~OBJECT_LIST_LIVE);
      out += word & OBJECT_LIST_LIVE;
    }
    m_used = static_cast<int32_t>(out - m_list) - 1;
  }
  // For instances that come once (the links of one list).
  void Add(CInstance* instance) {
    if (m_used + 1 >= m_capacity) {
      m_capacity *= 2;
      m_list = static_cast<CInstance**>(MEM_REALLOC(m_list, sizeof(CInstance*) * static_cast<size_t>(m_capacity)));
    }
    m_list[++m_used] = instance;
  }

  // Hands the list to the iterator; the count (0: nothing to visit).
  int32_t Start(WithIterator* it, CInstance** self) {
    if (m_holes) {
      int32_t w = 0;
      for (int32_t r = 1; r <= m_used; r++)
        if (m_list[r]) m_list[++w] = m_list[r];
      m_used = w;
    }
    if (m_used == 0) return 0;
    it->list = m_list;
    it->cursor = m_list + m_used;
    *self = m_list[m_used];
    m_list = nullptr;
    return m_used;
  }

 private:
  CInstance** m_list;
  int32_t m_capacity;
  int32_t m_used = 0;
  bool m_holes = false;
};

// Gathers an object's instances (its own, its descendants', those changed
// into it and those activated this step), each once, into the iterator.
int32_t CollectObject(WithIterator* it, CInstance** self, int32_t objectIndex) {
  CObject* object = Object_Get(objectIndex);
  if (!object) return 0;
  const ObjectInstanceList& all = object->m_instancesAll;
  Gathering g(all.count + g_ObjectChanges.count + g_ActivationChanges.count);
  // Instances are marked as they are gathered only where one may come twice
  // (the pending changes, a list that holds one twice), so that the walk
  // over a large list writes nothing into the instances. The walk reads the
  // list's packed places (whether each is live beside its address), never
  // the instances.
  const bool once = g_ObjectChanges.count > 0 || g_ActivationChanges.count > 0 || all.repeats;
  const uint32_t mark = once ? Instance_NextGatherMark() : 0;
  const uintptr_t* const packed = all.packed;
  if (once) {
    for (int32_t i = 0; i < all.packedUsed; i++)
      if (packed[i] & OBJECT_LIST_LIVE) g.AddOnce(reinterpret_cast<CInstance*>(packed[i] & ~OBJECT_LIST_LIVE), mark);
  } else {
    g.AddLive(packed, all.packedUsed);
  }
  for (int32_t i = 0; i < g_ObjectChanges.count; i++) {
    CInstance* inst = g_ObjectChanges.items[i];
    if (inst->IsLive() && inst->m_objectIndex == object->m_index) g.AddOnce(inst, mark);
  }
  for (int32_t i = 0; i < g_ActivationChanges.count; i++) {
    CInstance* inst = g_ActivationChanges.items[i];
    if (inst->IsLive() && inst->m_objectIndex == object->m_index) g.AddOnce(inst, mark);
  }
  return g.Start(it, self);
}

// The room's live instances in the order of its active list.
int32_t CollectRoom(WithIterator* it, CInstance** self) {
  Gathering g(g_RunRoom->m_Active.count);
  for (CInstance* inst = g_RunRoom->m_Active.first; inst; inst = inst->m_pNext)
    if (inst->IsLive()) g.Add(inst);
  return g.Start(it, self);
}

}  // namespace

namespace {
// How many visits ahead an instance is asked for.
constexpr ptrdiff_t kVisitAhead = 64;
}

bool WithList_Add(CInstance* instance) {
  InstanceLink* link = LinkOf(instance);
  const bool was = link->owner == &s_withRing;
  if (was) Unlink(link);
  link->owner = &s_withRing;
  link->prev = s_withRing.prev;
  link->next = &s_withRing;
  s_withRing.prev->next = link;
  s_withRing.prev = link;
  s_withCount++;
  return was;
}

int32_t WithList_Count() { return s_withCount; }

int32_t WithList_TakeAll(CInstance** out) {
  int32_t n = 0;
  while (s_withRing.next != &s_withRing) {
    InstanceLink* link = s_withRing.next;
    out[n++] = InstanceOf(link);
    Unlink(link);
  }
  s_withCount = 0;
  return n;
}

int32_t WithIterator_Begin(WithIterator* it, CInstance** self, CInstance** other, const RValue* target) {
  it->savedSelf = *self;
  it->savedOther = *other;
  it->list = nullptr;
  it->cursor = nullptr;

  int32_t t;
  switch (target->Kind()) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
      t = RValue_ToInt32(target);
      break;
    case VALUE_OBJECT:
      t = -9;
      break;
    default:
      // While errors are suppressed the block runs zero times (there is no
      // object to take as self).
      Error_Report("invalid with reference");
      return 0;
  }

  switch (t) {
    case -9:
      if (!target->pObj) return 0;
      *other = it->savedSelf;
      return StartOne(it, self, reinterpret_cast<CInstance*>(target->pObj));
    case -1:
    case -6:
      *other = it->savedSelf;
      return StartOne(it, self, it->savedSelf);
    case -2:
      *other = it->savedSelf;
      return StartOne(it, self, it->savedOther);
    case -3: {
      if (!g_RunRoom) return 0;
      const int32_t n = CollectRoom(it, self);
      if (n > 0) *other = it->savedSelf;
      return n;
    }
    case -4:
    case -5:
    case -7:
      return -1;
    default:
      break;
  }
  if (t < 0) return 0;
  if (t >= INSTANCE_ID_FIRST) {
    CInstance* inst = Instance_Find(t);
    if (!inst || !inst->IsLive()) return 0;
    *other = it->savedSelf;
    return StartOne(it, self, inst);
  }
  const int32_t n = CollectObject(it, self, t);
  if (n > 0) *other = it->savedSelf;
  return n;
}

bool WithIterator_Next(WithIterator* it, CInstance** self) {
  if (!it->list) return false;
  if (it->cursor == it->list) return false;
  --it->cursor;
  CInstance* next = *it->cursor;
  if (!next) return false;
  *self = next;
  // The first three lines of the instance some visits ahead are asked for:
  // what a body reads of an instance's own variables (the header with the
  // slot map's pointer, the map with its own entry and cell, and the stamp
  // that says a remembered cell still holds). Instances have no fixed slots.
  if (it->cursor - it->list > kVisitAhead) {
    const char* ahead = reinterpret_cast<const char*>(it->cursor[-kVisitAhead]);
    __builtin_prefetch(ahead);
    __builtin_prefetch(ahead + 64);
    __builtin_prefetch(ahead + 128);
  }
  return true;
}

void WithIterator_End(WithIterator* it, CInstance** self, CInstance** other) {
  MEM_FREE(it->list);
  it->list = nullptr;
  it->cursor = nullptr;
  *self = it->savedSelf;
  *other = it->savedOther;
}

void Run_InstallWithBlocks() {
  g_VMWith = VMWithAccess{&WithIterator_Begin, &WithIterator_Next, &WithIterator_End};
}
