// Per-event object lists and the collision pair list.
#include "Files/Object/Object_EventLists.h"

#include "Files/Object/Event.h"
#include "Files/Object/Object.h"
#include "Platform/GameData.h"
#include "Platform/MemoryManager.h"

// The count is the valid length of the matching list; slots past it may hold indices from an
// earlier build.
int32_t g_EventListCount[EVENT_LIST_TYPES][EVENT_LIST_SUBTYPES] = {};
EventObjectList g_EventLists[EVENT_LIST_TYPES][EVENT_LIST_SUBTYPES] = {};
ObjectCollisionPairList g_ObjectCollisionPairs = {};

namespace {

constexpr int32_t kGrowBy = 5;

void Append(EventObjectList* list, int32_t* count, int32_t objectIndex) {
  // Grows in steps of five: the entry that finds 5 of 5 slots used raises the capacity to 10. A
  // rebuild resets only the count, so the block is reused.
  if (*count >= list->capacity) {
    list->capacity = *count + kGrowBy;
    list->objects = static_cast<int32_t*>(MemoryManager_Realloc(
        list->objects, sizeof(int32_t) * size_t(list->capacity), "Files\\Object\\Object_Lists", 163));
  }
  list->objects[(*count)++] = objectIndex;
}

// Order does not matter: once (3, 7) is listed, (7, 3) counts as listed too.
bool PairListed(int32_t a, int32_t b) {
  for (int32_t i = 0; i < g_ObjectCollisionPairs.count; i++) {
    const ObjectCollisionPair& p = g_ObjectCollisionPairs.pairs[i];
    if ((p.objectA == a && p.objectB == b) || (p.objectA == b && p.objectB == a)) return true;
  }
  return false;
}

void AddPair(int32_t a, int32_t b, CObject* objectA, CObject* objectB) {
  ObjectCollisionPairList& l = g_ObjectCollisionPairs;
  if (l.count >= l.capacity) {
    l.capacity = l.count + kGrowBy;
    l.pairs = static_cast<ObjectCollisionPair*>(
        MemoryManager_Realloc(l.pairs, sizeof(ObjectCollisionPair) * size_t(l.capacity), "Files\\Object\\Object_Lists", 163));
  }
  l.pairs[l.count++] = ObjectCollisionPair{a, b, objectA, objectB, 1};
}

}  // namespace

void EventList_Build(int32_t type, int32_t lastSubtype) {
  if (type < 0 || type >= EVENT_LIST_TYPES) return;
  // A larger value is cut to the last column, so 300 builds subtypes 0 to 255.
  if (lastSubtype >= EVENT_LIST_SUBTYPES) lastSubtype = EVENT_LIST_SUBTYPES - 1;
  const int32_t objects = ObjectRegistry_Count();
  for (int32_t s = 0; s <= lastSubtype; s++) {
    int32_t& count = g_EventListCount[type][s];
    count = 0;
    // Visiting indices upwards is what keeps each list in ascending order. Unused indices give
    // null and are passed over.
    for (int32_t i = 0; i < objects; i++) {
      CObject* object = Object_Get(i);
      if (object && object->HasEvent(type, s)) Append(&g_EventLists[type][s], &count, i);
    }
  }
}

void Object_BuildCollisionPairs() {
  g_ObjectCollisionPairs.count = 0;
  const int32_t objects = ObjectRegistry_Count();
  // Pairs are listed when the option bit is set or at least one object uses physics. The collision
  // flags below are set in either case.
  bool listPairs = (g_GameOptionFlags2 & OPTION2_LIST_COLLISION_PAIRS) != 0;
  for (int32_t i = 0; i < objects && !listPairs; i++) {
    CObject* object = Object_Get(i);
    if (object && object->m_usesPhysics) listPairs = true;
  }
  for (int32_t a = 0; a < objects; a++) {
    CObject* objectA = Object_Get(a);
    if (!objectA || !objectA->m_events) continue;
    // The subtype of a collision event is the other object's index, so b serves as both. An event
    // on one side is enough to flag both objects.
    for (int32_t b = 0; b < objects; b++) {
      CObject* objectB = Object_Get(b);
      if (!objectB || !objectA->HasEvent(EVENT_COLLISION, b)) continue;
      if (listPairs && !PairListed(a, b)) AddPair(a, b, objectA, objectB);
      objectA->m_flags |= OBJECT_FLAG_COLLISIONS;
      objectB->m_flags |= OBJECT_FLAG_COLLISIONS;
    }
  }
}

void Object_RebuildEventLists() {
  EventList_Build(EVENT_CREATE, 0);
  EventList_Build(EVENT_DESTROY, 0);
  EventList_Build(EVENT_ALARM, 12);
  EventList_Build(EVENT_STEP, 16);
  // No per-subtype lists are built for collisions; their counts are zeroed and the pair list is
  // built at the end instead. HasEvent sees inherited events only once parents are linked, so
  // linking has to come first.
  for (int32_t s = 0; s < EVENT_LIST_SUBTYPES; s++) g_EventListCount[EVENT_COLLISION][s] = 0;
  EventList_Build(EVENT_KEYBOARD, 128);
  EventList_Build(EVENT_MOUSE, 128);
  EventList_Build(EVENT_OTHER, 128);
  EventList_Build(EVENT_DRAW, 77);
  EventList_Build(EVENT_KEYPRESS, 128);
  EventList_Build(EVENT_KEYRELEASE, 128);
  EventList_Build(EVENT_GESTURE, 128);
  EventList_Build(EVENT_PRE_CREATE, 0);
  Object_BuildCollisionPairs();
}

void Object_FreeEventLists() {
  for (int32_t t = 0; t < EVENT_LIST_TYPES; t++) {
    for (int32_t s = 0; s < EVENT_LIST_SUBTYPES; s++) {
      MemoryManager_Free(g_EventLists[t][s].objects);
      // Capacity and pointer are reset together, so a later build allocates afresh instead of
      // writing to the freed block.
      g_EventLists[t][s] = EventObjectList{0, nullptr};
      g_EventListCount[t][s] = 0;
    }
  }
  MemoryManager_Free(g_ObjectCollisionPairs.pairs);
  g_ObjectCollisionPairs = ObjectCollisionPairList{0, 0, nullptr};
}

int32_t EventList_Count(int32_t type, int32_t subtype) {
  if (type < 0 || type >= EVENT_LIST_TYPES || subtype < 0 || subtype >= EVENT_LIST_SUBTYPES) return 0;
  return g_EventListCount[type][subtype];
}

// The pointer may change on the next rebuild and is void after Object_FreeEventLists. Read only
// EventList_Count entries from it.
const int32_t* EventList_Objects(int32_t type, int32_t subtype) {
  if (type < 0 || type >= EVENT_LIST_TYPES || subtype < 0 || subtype >= EVENT_LIST_SUBTYPES) return nullptr;
  return g_EventLists[type][subtype].objects;
}
