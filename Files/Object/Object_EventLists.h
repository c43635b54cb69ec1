// Per-event object lists: for every event type and subtype, the indices of
// the object types that have the event (inherited ones included), in
// ascending object index order; and the list of object pairs with collision
// events. Rebuilt at game start and whenever parents change.
#pragma once

#include <cstdint>

class CObject;

constexpr int32_t EVENT_LIST_TYPES = 15;
constexpr int32_t EVENT_LIST_SUBTYPES = 256;

struct EventObjectList {
  int32_t capacity;
  int32_t* objects;  // memory-manager block, grows by 5
};

// Counts and lists per (type, subtype).
extern int32_t g_EventListCount[EVENT_LIST_TYPES][EVENT_LIST_SUBTYPES];
extern EventObjectList g_EventLists[EVENT_LIST_TYPES][EVENT_LIST_SUBTYPES];

struct ObjectCollisionPair {
  int32_t objectA;
  int32_t objectB;
  CObject* pObjectA;
  CObject* pObjectB;
  uint8_t active;  // always 1
};
struct ObjectCollisionPairList {
  int32_t count;
  int32_t capacity;
  ObjectCollisionPair* pairs;  // memory-manager block, grows by 5
};
extern ObjectCollisionPairList g_ObjectCollisionPairs;

// Bit 57 of the header's second option flags: list every collision pair.
constexpr int64_t OPTION2_LIST_COLLISION_PAIRS = int64_t(1) << 57;

void Object_RebuildEventLists();
// Rebuilds the lists of one type for subtypes 0 to `lastSubtype` inclusive.
void EventList_Build(int32_t type, int32_t lastSubtype);
void Object_BuildCollisionPairs();
void Object_FreeEventLists();

// The count and objects of (type, subtype); 0 / null outside the table.
int32_t EventList_Count(int32_t type, int32_t subtype);
const int32_t* EventList_Objects(int32_t type, int32_t subtype);
