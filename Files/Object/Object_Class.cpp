// CObject: fields, events, ancestry and instance lists.
#include <cstring>
#include <vector>

#include "Files/Instance/Instance.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object.h"
#include "Platform/MemoryManager.h"

// ---------------------------------------------------------------------------
// Instance lists

ObjectInstanceList::~ObjectInstanceList() {
  // Clear keeps the packed block for reuse, so the block is freed separately here.
  Clear();
  MEM_FREE(packed);
}

// Each append leaves three traces that must agree: the linked node, the packed word, and a record
// {list, node, place} in the instance. Remove and ClosePackedHoles work from that record.
void ObjectInstanceList::Append(CInstance* instance, ObjectInstanceNode* inRecord) {
  ObjectListEntries& places = instance->m_objectNodes;
  // This has to run before the new record is pushed below, or the list would find that record and
  // count every append as a repeat.
  for (uint32_t i = 0; i < places.size() && !repeats; i++) repeats = places[i].list == this;
  auto* n = inRecord ? inRecord : static_cast<ObjectInstanceNode*>(MEM_ALLOC(sizeof(ObjectInstanceNode)));
  n->instance = instance;
  n->next = nullptr;
  n->prev = tail;
  if (tail)
    tail->next = n;
  else
    head = n;
  tail = n;
  count++;
  if (packedUsed == packedCapacity) {
    packedCapacity = packedCapacity ? packedCapacity * 2 : 16;
    packed = static_cast<uintptr_t*>(MEM_REALLOC(packed, sizeof(uintptr_t) * static_cast<size_t>(packedCapacity)));
  }
  const int32_t at = packedUsed++;
  // The lowest bit of the address is free to hold the live flag because instances are aligned to
  // more than one byte.
  packed[at] = reinterpret_cast<uintptr_t>(instance) | (instance->IsLive() ? OBJECT_LIST_LIVE : 0);
  instance->m_objectNodes.push_back({this, n, at});
}

namespace {
// A node that is part of the instance record goes back to it (free); any
// other node to the memory manager.
void ReleaseNode(ObjectInstanceNode* n) {
  CInstance* instance = n->instance;
  // A null instance pointer is what marks a node in the record as free; AddInstance tests it
  // before using the node again.
  if (n == &instance->m_allNode || n == &instance->m_ownNode) *n = ObjectInstanceNode{nullptr, nullptr, nullptr};
  else MEM_FREE(n);
}

// Takes the first record of `list` out of the instance into `taken`; false
// when it has none.
bool TakeRecord(CInstance* instance, const ObjectInstanceList* list, ObjectListEntry* taken) {
  ObjectListEntries& nodes = instance->m_objectNodes;
  for (uint32_t i = 0; i < nodes.size(); i++) {
    if (nodes[i].list != list) continue;
    *taken = nodes[i];
    nodes.erase(i);
    return true;
  }
  return false;
}
}  // namespace

// Finds the node through the instance's own records, so the cost does not grow with the length of
// the list. Returns false when the instance is not on it. An instance that was appended twice
// loses one entry per call.
bool ObjectInstanceList::Remove(CInstance* instance) {
  ObjectListEntry taken;
  if (!TakeRecord(instance, this, &taken)) return false;
  ObjectInstanceNode* n = taken.node;
  if (n->prev) n->prev->next = n->next; else head = n->next;
  if (n->next) n->next->prev = n->prev; else tail = n->prev;
  ReleaseNode(n);
  // The word is zeroed rather than closed up at once, because moving later words would change the
  // places stored in their instances.
  packed[taken.packedAt] = 0;
  packedHoles++;
  if (--count == 0) {
    repeats = false;
    packedUsed = packedHoles = 0;
  } else {
    // Trailing holes are dropped straight away. With words A, 0, B, removing B leaves A, 0, 0 and
    // packedUsed goes from 3 to 1. The loop needs no lower bound: count is above zero, so a
    // nonzero word remains.
    while (packed[packedUsed - 1] == 0) {
      packedUsed--;
      packedHoles--;
    }
    // With 40 words, 20 holes are left alone (40 is not above 40) and 21 are closed up. The floor
    // of 16 spares short lists the work.
    if (packedHoles > 16 && packedHoles * 2 > packedUsed) ClosePackedHoles();
  }
  return true;
}

// Moves the words after the holes up; each instance moved learns its new
// place (its record of this list that held the old one).
void ObjectInstanceList::ClosePackedHoles() {
  int32_t w = 0;
  for (int32_t r = 0; r < packedUsed; r++) {
    const uintptr_t word = packed[r];
    if (!word) continue;
    if (w != r) {
      ObjectListEntries& places = reinterpret_cast<CInstance*>(word & ~OBJECT_LIST_LIVE)->m_objectNodes;
      // Both list and place are compared, since an instance that stands on this list twice has two
      // records and only the one for the moved word may change.
      for (uint32_t i = 0; i < places.size(); i++)
        if (places[i].list == this && places[i].packedAt == r) places[i].packedAt = w;
      packed[w] = word;
    }
    w++;
  }
  packedUsed = w;
  packedHoles = 0;
}

// Reads and edits each listed instance, so the instances must still exist when a list is cleared
// or destroyed.
void ObjectInstanceList::Clear() {
  ObjectInstanceNode* n = head;
  while (n) {
    ObjectInstanceNode* next = n->next;
    ObjectListEntry taken;
    TakeRecord(n->instance, this, &taken);
    ReleaseNode(n);
    n = next;
  }
  head = tail = nullptr;
  count = 0;
  repeats = false;
  packedUsed = packedHoles = 0;
}

// ---------------------------------------------------------------------------

CObject::CObject(int32_t index) : m_index(index) {
  // Both maps must exist before Clear runs, as it empties them; the destructor keeps the reverse
  // order for the same reason.
  m_children = new CHashMap<int32_t, CObject*>(4);
  m_events = new CEventMap(8);
  Clear();
}

CObject::~CObject() {
  Clear();
  delete m_children;
  delete m_events;
}

void CObject::FreeEvents() {
  // The map holds inherited events (owned by an ancestor) and collision events
  // entered under several keys; each event this object owns is deleted once.
  std::vector<CEvent*> owned;
  int i = 0;
  while (CEvent** e = m_events->GetNext(i)) {
    // Reads the owner of inherited events too, so the ancestors' events must still be alive at
    // this point.
    if (*e && (*e)->m_owner == m_index) {
      bool seen = false;
      for (CEvent* o : owned) seen |= (o == *e);
      if (!seen) owned.push_back(*e);
    }
  }
  for (CEvent* e : owned) delete e;
  m_events->Clear();
}

// Resets everything but m_index and the two map objects, so an object can be loaded again under
// the same index.
void CObject::Clear() {
  MEM_FREE(m_pName);
  m_pName = nullptr;
  m_spriteIndex = -1;
  m_flags = OBJECT_FLAG_VISIBLE | OBJECT_FLAG_COLLISIONS_ENABLED;
  m_depth = 0;
  m_parentIndex = -1;
  m_maskIndex = -1;
  m_pParent = nullptr;
  m_usesPhysics = m_sensor = m_awake = m_kinematic = false;
  m_shapeKind = m_collisionGroup = 0;
  m_density = m_restitution = m_linearDamping = m_angularDamping = m_friction = 0;
  delete[] m_physicsPoints;
  m_physicsPoints = nullptr;
  m_pointCount = 0;
  ClearInstanceLists();
  FreeEvents();
  m_children->Clear();
}

void CObject::SetName(const char* name) {
  char* copy = nullptr;
  if (name) {
    size_t n = std::strlen(name);
    // Allocated from the memory manager because SetNameOwned later releases the name with
    // MEM_FREE.
    copy = static_cast<char*>(MEM_ALLOC(n + 1));
    std::memcpy(copy, name, n + 1);
  }
  SetNameOwned(copy);
}

void CObject::SetNameOwned(char* name) {
  MEM_FREE(m_pName);
  m_pName = name;
}

// Also finds inherited events, since linking copies them into this map; no parent is visited here.
// GetOwnEvent tells the two apart by owner.
CEvent* CObject::GetEvent(int32_t type, int32_t subtype) const {
  CEvent* const* e = static_cast<const CEventMap*>(m_events)->Find(EventMap_Key(type, subtype));
  return e ? *e : nullptr;
}

CEvent* CObject::GetOwnEvent(int32_t type, int32_t subtype) const {
  CEvent* e = GetEvent(type, subtype);
  return (e && e->m_owner == m_index) ? e : nullptr;
}

void CObject::AddEvent(int32_t type, int32_t subtype, CEvent* event) {
  event->m_owner = m_index;
  const int64_t key = EventMap_Key(type, subtype);
  CEvent** old = m_events->Find(key);
  // Only an event this object owns is replaced everywhere and deleted. An inherited one belongs to
  // an ancestor, so just this object's entry changes.
  if (old && *old && *old != event && (*old)->m_owner == m_index) {
    // Every map that shares the replaced event (inherited entries, collision
    // entries under other keys) takes the new one.
    CEvent* previous = *old;
    CHash<CObject>::Iterator it(*ObjectRegistry_Table());
    CObject* o;
    bool registered = false;
    while (it.Next(nullptr, &o)) {
      registered |= (o == this);
      int i = 0;
      while (CEvent** e = o->m_events->GetNext(i))
        if (*e == previous) *e = event;
    }
    // During loading the object is not in the registry yet, so the walk above misses its map.
    if (!registered) {
      int i = 0;
      while (CEvent** e = m_events->GetNext(i))
        if (*e == previous) *e = event;
    }
    delete previous;
    return;
  }
  m_events->Insert(key, event);
}

// Follows parent indices rather than m_pParent. The object's own index is not tested first, so an
// object does not count as its own ancestor.
bool CObject::HasAncestor(int32_t objectIndex) const {
  int32_t p = m_parentIndex;
  // A parent cycle cannot be made by linking, but the walk is bounded anyway.
  for (int guard = 0; guard <= ObjectRegistry_Count() && p >= 0; guard++) {
    if (p == objectIndex) return true;
    CObject* parent = Object_Get(p);
    if (!parent) return false;
    p = parent->m_parentIndex;
  }
  return false;
}

void CObject::AddInstance(CInstance* instance) {
  // The two nodes inside the instance serve this object's own lists, if they are free. For an
  // object with one parent, the instance goes on three lists: m_instances, m_instancesAll, and the
  // parent's m_instancesAll in an allocated node.
  m_instances.Append(instance, instance->m_ownNode.instance ? nullptr : &instance->m_ownNode);
  int guard = 0;
  for (CObject* o = this; o && guard <= ObjectRegistry_Count(); o = o->m_pParent, guard++)
    o->m_instancesAll.Append(instance, o == this && !instance->m_allNode.instance ? &instance->m_allNode : nullptr);
}

// Walks the parent chain as it is now, so it must run before m_pParent changes, or the former
// ancestors would keep the instance.
void CObject::RemoveInstance(CInstance* instance) {
  m_instances.Remove(instance);
  int guard = 0;
  for (CObject* o = this; o && guard <= ObjectRegistry_Count(); o = o->m_pParent, guard++)
    o->m_instancesAll.Remove(instance);
}

void CObject::ClearInstanceLists() {
  m_instances.Clear();
  m_instancesAll.Clear();
}

void CObject::InheritEvents() {
  int guard = 0;
  // Walking upwards and filling only absent keys lets the nearest ancestor win. The result is the
  // same whether or not the parent has been flattened already. The event pointer is shared and its
  // owner stays the ancestor.
  for (CObject* a = m_pParent; a && a != this && guard <= ObjectRegistry_Count(); a = a->m_pParent, guard++) {
    int i = 0;
    int64_t key;
    while (CEvent** e = a->m_events->GetNext(i, &key)) {
      if (!m_events->Find(key)) m_events->Insert(key, *e);
    }
  }
}

// Gives the collision event with `other` to every descendant of `other` that
// this object has no event with; a descendant that has one is skipped with
// its own descendants.
void CObject::InheritCollisionsFromChildren(CEvent* event, CObject* other) {
  std::vector<CObject*> pending{other};
  std::vector<CObject*> visited;
  while (!pending.empty()) {
    CObject* o = pending.back();
    pending.pop_back();
    bool seen = false;
    for (CObject* v : visited) seen |= (v == o);
    if (seen) continue;
    visited.push_back(o);
    int i = 0;
    while (CObject** c = o->m_children->GetNext(i)) {
      const int64_t key = EventMap_Key(EVENT_COLLISION, (*c)->m_index);
      if (m_events->Find(key)) continue;
      m_events->Insert(key, event);
      pending.push_back(*c);
    }
  }
}

void CObject::InheritCollisionEvents() {
  if (m_flags & OBJECT_FLAG_COLLISIONS_INHERITED) return;
  // The parent goes first so that its map already holds its expanded collision entries when they
  // are copied below.
  if (m_pParent && m_pParent != this) m_pParent->InheritCollisionEvents();

  struct Own {
    CEvent* event;
    CObject* other;
  };
  // Entries are collected before any are expanded, because the expansion inserts into the map
  // being walked. Despite the name, this includes entries that InheritEvents brought in.
  std::vector<Own> own;
  int i = 0;
  int64_t key;
  while (CEvent** e = m_events->GetNext(i, &key)) {
    // The key holds the event type in its upper 32 bits and the subtype, here the other object's
    // index, in its lower 32.
    if ((key >> 32) != EVENT_COLLISION) continue;
    CObject* other = Object_Get(static_cast<int32_t>(key));
    if (other && other->m_children->Count() > 0) own.push_back({*e, other});
  }
  for (const Own& o : own) InheritCollisionsFromChildren(o.event, o.other);

  if (m_pParent && m_pParent != this) {
    i = 0;
    while (CEvent** e = m_pParent->m_events->GetNext(i, &key)) {
      if ((key >> 32) != EVENT_COLLISION) continue;
      if (!Object_Exists(static_cast<int32_t>(key))) continue;
      if (!m_events->Find(key)) m_events->Insert(key, *e);
    }
  }
  m_flags |= OBJECT_FLAG_COLLISIONS_INHERITED;
}

void CObject::ClearInheritedEvents() {
  // Keys are gathered first and removed afterwards, so the map does not change under the walk. The
  // events themselves are not deleted.
  std::vector<int64_t> inherited;
  int i = 0;
  int64_t key;
  while (CEvent** e = m_events->GetNext(i, &key))
    if (!*e || (*e)->m_owner != m_index) inherited.push_back(key);
  for (int64_t k : inherited) m_events->Remove(k);
}

void CObject::MarkQueried() {
  // Stops at an object that has either flag, without going on to its children.
  if (m_flags & (OBJECT_FLAG_COLLISIONS | OBJECT_FLAG_KEEP_IN_TREE)) return;
  m_flags |= OBJECT_FLAG_KEEP_IN_TREE;
  int i = 0;
  while (CObject** c = m_children->GetNext(i)) (*c)->MarkQueried();
}
