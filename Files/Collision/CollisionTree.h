// The engine's collision tree of instance bounding boxes, the queues that
// keep it up to date lazily, and the collision phase of the frame step.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Files/Collision/RTree.h"
#include "Files/Instance/Instance.h"

class CInstance;
class CObject;

struct CollisionPair {
  CInstance* first;
  CInstance* second;
};
struct CollisionPairList {
  CollisionPair* items = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};

// The tree (null until first needed), the "every object was queried" switch,
// the pass counter and the pair list of the last collision phase.
extern CCollisionTree* g_CollisionTree;
extern bool g_AllInCollisionTree;
extern int32_t g_CollisionPass;
extern CollisionPairList g_CollisionPairs;

// The two instance queues: new members go to the head; a member queued again
// is unlinked first. The tree-update queue uses link 0 of the instance, the
// collision queue link 1.
struct InstanceQueue {
  InstanceLink head;  // sentinel: next is the head member
  int32_t link;       // which of the instance's links it uses
};
extern InstanceQueue g_TreeUpdateQueue;
extern InstanceQueue g_CollisionQueue;
int32_t InstanceQueue_Count(const InstanceQueue& queue);
bool InstanceQueue_Contains(const InstanceQueue& queue, const CInstance* instance);
// The head member, or null; the member after instance, or null.
CInstance* InstanceQueue_Head(const InstanceQueue& queue);
CInstance* InstanceQueue_Next(const InstanceQueue& queue, const CInstance* instance);
// To the head (unlinked from where it was first); out of the queue.
void InstanceQueue_PushHead(InstanceQueue& queue, CInstance* instance);
void InstanceQueue_Unlink(InstanceQueue& queue, CInstance* instance);

// The object has, or is the subject of, a collision event (0x08) or a query
// named it (0x20).
bool Object_TakesPart(const CObject* object);
// Collisions enabled on its object, and every object queried, or its object
// takes part, or the instance is solid.
bool CollisionTree_Belongs(const CInstance* instance);

// A room made the instance: box computed with tree update, then queued for
// the next collision phase.
void CollisionTree_AddInstance(CInstance* instance);
// The instance's box was recomputed: the tree entry follows it (inserted
// when the instance belongs in the tree and is not there yet).
void CollisionTree_UpdateInstance(CInstance* instance);
// Something changed the instance's box: queued for the tree update and the
// collision phase when its object takes part or it is solid.
void CollisionTree_MarkDirty(CInstance* instance);
void Collision_QueueInstance(CInstance* instance);
// Leaves the tree (when in it) and both queues.
void CollisionTree_RemoveInstance(CInstance* instance);
// Recomputes and re-inserts every instance of the tree-update queue; each
// live one, right after its update, is handed to updated when given (the
// collision phase takes the members of its own queue there, while their
// records are at hand).
void CollisionTree_Flush(void (*updated)(CInstance*) = nullptr);
// Before a query: -1 nothing to test, 1 search the tree, 2 walk the
// instances. *object receives the object of an object target (or null).
int32_t CollisionTree_EnsureTarget(int32_t target, CObject** object);
// A new empty tree; every instance of the room queued again (and inserted
// when it belongs); with clearQueryMarks the 0x20 object marks are dropped.
void CollisionTree_Rebuild(bool clearQueryMarks);
// How many times the tree was rebuilt (diagnostics).
int32_t CollisionTree_RebuildCount();
// Room end and game end: an empty tree, both queues emptied.
void CollisionTree_Destroy();
// Frees the tree and the pair list (shutdown).
void CollisionTree_Free();

// The solid flag of an instance, with the tree told.
void Instance_SetSolid(CInstance* instance, bool solid);

// Reads the fields the collision phase reads of each of count instances
// (object, flags, box, position, tree entry, queue links), all of them at
// once, just before the work on them: the fetches of different instances
// overlap instead of each waiting its turn. (Fetch hints served worse: with
// a hundred thousand instances the processor waited on them as on reads.)
void Collision_BringInInstances(CInstance* const* instances, size_t count);
// Whether bringing records in pays: below a few thousand entries in the tree
// the records the phase reads stay in the cache from one frame to the next,
// and the reads ahead would only add work.
bool Collision_BringInPays();

// The collision phase of a frame.
void Collision_ProcessEvents();

