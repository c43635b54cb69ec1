// The collision tree's engine state: membership of instances, the lazy
// update queue, making query targets searchable, rebuilds.
#include "Files/Collision/CollisionTree.h"

#include <cstddef>
#include <vector>

#include "Files/Collision/CollisionGeometry.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

CCollisionTree* g_CollisionTree = nullptr;
bool g_AllInCollisionTree = false;
int32_t g_CollisionPass = 0;
CollisionPairList g_CollisionPairs;

namespace {

// The instance that holds a link of a queue.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr size_t kLinksOffset = offsetof(CInstance, m_links);
#pragma GCC diagnostic pop

CInstance* InstanceOf(const InstanceLink* link, int32_t which) {
  const char* base = reinterpret_cast<const char*>(link - which) - kLinksOffset;
  return const_cast<CInstance*>(reinterpret_cast<const CInstance*>(base));
}

}  // namespace

// Constant-initialised; the sentinels point at themselves from first use.
InstanceQueue g_TreeUpdateQueue = {{nullptr, nullptr, nullptr}, 0};
InstanceQueue g_CollisionQueue = {{nullptr, nullptr, nullptr}, 1};

namespace {

// The sentinel is fixed up on first use (a static copy cannot point at itself).
InstanceLink* Head(InstanceQueue& q) {
  if (q.head.next == nullptr || q.head.prev == nullptr) q.head.Reset();
  return &q.head;
}

void Unlink(InstanceLink* l) {
  if (l->owner == nullptr) return;
  l->prev->next = l->next;
  l->next->prev = l->prev;
  l->Reset();
}

void PushHead(InstanceQueue& q, CInstance* instance) {
  InstanceLink* l = &instance->m_links[q.link];
  Unlink(l);
  InstanceLink* h = Head(q);
  l->next = h->next;
  l->prev = h;
  h->next->prev = l;
  h->next = l;
  l->owner = &q;
}

CInstance* PopHead(InstanceQueue& q) {
  InstanceLink* h = Head(q);
  if (h->next == h) return nullptr;
  InstanceLink* l = h->next;
  Unlink(l);
  return InstanceOf(l, q.link);
}

void EmptyQueue(InstanceQueue& q) {
  while (PopHead(q)) {
  }
}

CCollisionTree::Rect Normalised(int32_t l, int32_t t, int32_t r, int32_t b) {
  CCollisionTree::Rect rect;
  rect.minX = l < r ? l : r;
  rect.maxX = l < r ? r : l;
  rect.minY = t < b ? t : b;
  rect.maxY = t < b ? b : t;
  return rect;
}

CCollisionTree::Rect CurrentRect(const CInstance* inst) {
  return Normalised(inst->m_bboxLeft, inst->m_bboxTop, inst->m_bboxRight, inst->m_bboxBottom);
}

CCollisionTree::Rect TreeRect(const CInstance* inst) {
  return CCollisionTree::Rect{inst->m_treeLeft, inst->m_treeTop, inst->m_treeRight, inst->m_treeBottom};
}

// The slack, in pixels, around each leaf's rectangle: instances moving a few
// pixels a frame near the edge of their leaf stay where they are in the tree
// for a few frames instead of being taken out and inserted again. Searches
// still test each entry's own box.
constexpr int kLeafMargin = 4;

CCollisionTree* NewTree() {
  auto* tree = new CCollisionTree();
  tree->SetLeafMargin(kLeafMargin);
  return tree;
}

CCollisionTree* Tree() {
  if (!g_CollisionTree) g_CollisionTree = NewTree();
  return g_CollisionTree;
}

void InsertRect(CInstance* inst, const CCollisionTree::Rect& r) {
  inst->m_treeEntry = Tree()->Insert(r, inst);
  inst->m_treeLeft = r.minX;
  inst->m_treeTop = r.minY;
  inst->m_treeRight = r.maxX;
  inst->m_treeBottom = r.maxY;
  inst->m_instFlags |= INSTANCE_FLAG_IN_COLLISION_TREE;
}

// Takes the instance's entry out. A removal with the stored rectangle, and
// with the cover of the root when that no longer steers to the entry, ends
// with the tree that RemoveEntry leaves, which goes straight to the leaf
// through the entry's handle.
void RemoveEntry(CInstance* inst) {
  if (g_CollisionTree) g_CollisionTree->RemoveEntry(inst->m_treeEntry, inst);
  inst->m_treeEntry = CCollisionTree::NO_ENTRY;
}

bool IsLive(const CInstance* inst) { return (inst->m_instFlags & (INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DEACTIVATED)) == 0; }

// Inserts an instance a query made relevant: the box computed first when
// out of date (without telling the tree).
void InsertForQuery(CInstance* inst) {
  if (inst->m_instFlags & INSTANCE_FLAG_BBOX_DIRTY) inst->ComputeBoundingBox(false);
  InsertRect(inst, CurrentRect(inst));
}

}  // namespace

int32_t InstanceQueue_Count(const InstanceQueue& queue) {
  int32_t n = 0;
  const InstanceLink* h = &queue.head;
  if (!h->next) return 0;
  for (const InstanceLink* l = h->next; l != h; l = l->next) n++;
  return n;
}

bool InstanceQueue_Contains(const InstanceQueue& queue, const CInstance* instance) {
  return instance->m_links[queue.link].owner == &queue;
}

void InstanceQueue_PushHead(InstanceQueue& queue, CInstance* instance) { PushHead(queue, instance); }
void InstanceQueue_Unlink(InstanceQueue& queue, CInstance* instance) { Unlink(&instance->m_links[queue.link]); }

CInstance* InstanceQueue_Head(const InstanceQueue& queue) {
  const InstanceLink* h = &queue.head;
  if (!h->next || h->next == h) return nullptr;
  return InstanceOf(h->next, queue.link);
}

CInstance* InstanceQueue_Next(const InstanceQueue& queue, const CInstance* instance) {
  const InstanceLink* l = &instance->m_links[queue.link];
  if (l->owner != &queue || l->next == &queue.head) return nullptr;
  return InstanceOf(l->next, queue.link);
}

bool Object_TakesPart(const CObject* object) {
  return object && (object->m_flags & (OBJECT_FLAG_COLLISIONS | OBJECT_FLAG_KEEP_IN_TREE)) != 0;
}

bool CollisionTree_Belongs(const CInstance* instance) {
  const CObject* o = instance->m_pObject;
  if (!o || !(o->m_flags & OBJECT_FLAG_COLLISIONS_ENABLED)) return false;
  return g_AllInCollisionTree || Object_TakesPart(o) || (instance->m_instFlags & INSTANCE_FLAG_SOLID);
}

void CollisionTree_AddInstance(CInstance* instance) {
  Tree();
  instance->ComputeBoundingBox(true);
  Collision_QueueInstance(instance);
}

void CollisionTree_UpdateInstance(CInstance* instance) {
  const bool inTree = (instance->m_instFlags & INSTANCE_FLAG_IN_COLLISION_TREE) != 0;
  if (!inTree && !IsLive(instance)) return;
  if (!CollisionTree_Belongs(instance)) return;
  Tree();
  const CCollisionTree::Rect now = CurrentRect(instance);
  if (inTree) {
    if (now == TreeRect(instance)) return;
    // A small move stays inside the leaf's rectangle: no removal and insertion.
    if (g_CollisionTree->UpdateInPlace(instance->m_treeEntry, instance, now)) {
      instance->m_treeLeft = now.minX;
      instance->m_treeTop = now.minY;
      instance->m_treeRight = now.maxX;
      instance->m_treeBottom = now.maxY;
      return;
    }
    RemoveEntry(instance);
  }
  InsertRect(instance, now);
}

void CollisionTree_MarkDirty(CInstance* instance) {
  if (!Object_TakesPart(instance->m_pObject) && !(instance->m_instFlags & INSTANCE_FLAG_SOLID)) return;
  PushHead(g_TreeUpdateQueue, instance);
  Collision_QueueInstance(instance);
}

void Collision_QueueInstance(CInstance* instance) {
  if (instance->m_pObject && (instance->m_pObject->m_flags & OBJECT_FLAG_COLLISIONS))
    PushHead(g_CollisionQueue, instance);
}

void CollisionTree_RemoveInstance(CInstance* instance) {
  if (instance->m_instFlags & INSTANCE_FLAG_IN_COLLISION_TREE) {
    RemoveEntry(instance);
    instance->m_instFlags &= ~INSTANCE_FLAG_IN_COLLISION_TREE;
  }
  Unlink(&instance->m_links[g_TreeUpdateQueue.link]);
  Unlink(&instance->m_links[g_CollisionQueue.link]);
}

namespace {

std::vector<CInstance*> s_fromBack;

// Lists the members of a queue head first into out, walking from both of its
// ends at once: the records a walk reads are seldom in the cache, and the
// two walks' reads do not wait for one another, so a walk of n members
// costs about n / 2 fetch delays instead of n.
void ListQueue(InstanceQueue& queue, std::vector<CInstance*>& out) {
  out.clear();
  s_fromBack.clear();
  const InstanceLink* h = Head(queue);
  if (h->next == h) return;
  const InstanceLink* front = h->next;  // next member to take from the front
  const InstanceLink* back = h->prev;   // next member to take from the back
  for (;;) {
    out.push_back(InstanceOf(front, queue.link));
    if (front == back) break;
    s_fromBack.push_back(InstanceOf(back, queue.link));
    if (front->next == back) break;
    front = front->next;
    back = back->prev;
  }
  out.insert(out.end(), s_fromBack.rbegin(), s_fromBack.rend());
}

std::vector<CInstance*> s_updates;  // the tree-update queue, head first

// Brings in what the updates of count (at most kBatch) listed members read:
// their records; then, with the live members' boxes computed (the tree is
// told at their turn, see FlushListed), what the tree reads to update their
// entries. Computing a box early changes nothing: the flush changes no
// instance but through the tree, and a box depends on the instance alone.
constexpr size_t kBatch = 16;
void BringInUpdates(CInstance* const* members, size_t count) {
  Collision_BringInInstances(members, count);
  for (size_t k = 0; k < count; k++)
    if (IsLive(members[k])) members[k]->ComputeBoundingBox(false);
  if (!g_CollisionTree) return;
  int32_t entries[kBatch];
  CCollisionTree::Rect rects[kBatch];
  for (size_t k = 0; k < count; k++) {
    const bool inTree = (members[k]->m_instFlags & INSTANCE_FLAG_IN_COLLISION_TREE) != 0;
    entries[k] = inTree ? members[k]->m_treeEntry : CCollisionTree::NO_ENTRY;
    rects[k] = CurrentRect(members[k]);
  }
  g_CollisionTree->BringInEntries(entries, rects, static_cast<int>(count));
}

// The flush over the listed tree-update queue, a batch at a time: before a
// batch is updated, what its updates read is brought in (their records,
// then what the tree reads of their entries, each round for the whole batch
// at once), so that the fetches overlap instead of each update waiting for
// its own in turn. The updates still take the queue from its head; should
// the head not be the member listed next, the rest is taken from the queue
// alone.
void FlushListed(void (*updated)(CInstance*)) {
  const size_t n = s_updates.size();
  size_t i = 0, ready = 0;  // [i, ready) brought in, their boxes computed
  while (CInstance* inst = PopHead(g_TreeUpdateQueue)) {
    bool boxed = false;
    if (i < n && s_updates[i] == inst) {
      if (i == ready) {
        ready = i + kBatch < n ? i + kBatch : n;
        BringInUpdates(&s_updates[i], ready - i);
      }
      i++;
      boxed = true;
    } else {
      i = ready = n;
    }
    if (!IsLive(inst)) continue;
    // Skeleton sprites take their box from the pose.
    if (boxed)
      CollisionTree_UpdateInstance(inst);
    else
      inst->ComputeBoundingBox(true);
    if (updated) updated(inst);
  }
}
}  // namespace

bool Collision_BringInPays() {
  constexpr int32_t kBringInMin = 4096;
  return g_CollisionTree && g_CollisionTree->Size() >= kBringInMin;
}

void Collision_BringInInstances(CInstance* const* instances, size_t count) {
  uintptr_t sink = 0;
  for (size_t k = 0; k < count; k++) {
    const char* from = reinterpret_cast<const char*>(&instances[k]->m_pObject);
    CCollisionTree::ReadLines(from, size_t(reinterpret_cast<const char*>(&instances[k]->m_links[2]) - from), sink);
  }
  __asm__ volatile("" : : "r"(sink));
}

void CollisionTree_Flush(void (*updated)(CInstance*)) {
  // In a small tree the queue is taken from its head as it stands.
  s_updates.clear();
  if (Collision_BringInPays()) ListQueue(g_TreeUpdateQueue, s_updates);
  FlushListed(updated);
}

int32_t CollisionTree_EnsureTarget(int32_t target, CObject** objectOut) {
  if (objectOut) *objectOut = nullptr;
  if (target >= OBJECT_INDEX_LIMIT) return 2;
  if (target == -3) {
    Tree();
    g_AllInCollisionTree = true;
    CHash<CObject>::Iterator it(*ObjectRegistry_Table());
    CObject* o = nullptr;
    while (it.Next(nullptr, &o)) {
      if (Object_TakesPart(o)) continue;
      o->m_flags |= OBJECT_FLAG_KEEP_IN_TREE;
      for (ObjectInstanceNode* n = o->m_instances.head; n; n = n->next) {
        CInstance* inst = n->instance;
        if (inst->m_instFlags & (INSTANCE_FLAG_IN_COLLISION_TREE | INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DEACTIVATED))
          continue;
        if (!Sprite_CollisionData(inst->CollisionSpriteIndex())) continue;
        InsertForQuery(inst);
      }
    }
    return 1;
  }
  if (target < 0) return -1;
  CObject* o = Object_Get(target);
  if (objectOut) *objectOut = o;
  if (!o || o->m_instancesAll.count == 0) return -1;
  const int32_t rootLevel = g_CollisionTree ? g_CollisionTree->RootLevel() : 0;
  if (o->m_instancesAll.count < rootLevel) return 2;
  if (Object_TakesPart(o) || g_AllInCollisionTree) return 1;
  Tree();
  o->MarkQueried();
  for (ObjectInstanceNode* n = o->m_instancesAll.head; n; n = n->next) {
    CInstance* inst = n->instance;
    if (inst->m_instFlags & (INSTANCE_FLAG_IN_COLLISION_TREE | INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DEACTIVATED))
      continue;
    InsertForQuery(inst);
  }
  return 1;
}

namespace {
int32_t s_rebuilds = 0;
}

int32_t CollisionTree_RebuildCount() { return s_rebuilds; }

void CollisionTree_Rebuild(bool clearQueryMarks) {
  ++s_rebuilds;
  delete g_CollisionTree;
  g_CollisionTree = NewTree();
  if (clearQueryMarks) {
    CHash<CObject>::Iterator it(*ObjectRegistry_Table());
    CObject* o = nullptr;
    while (it.Next(nullptr, &o)) o->m_flags &= ~OBJECT_FLAG_KEEP_IN_TREE;
  }
  if (!g_RunRoom) return;
  for (CInstance* inst = g_RunRoom->m_Active.first; inst; inst = inst->m_pNext) {
    inst->m_instFlags &= ~INSTANCE_FLAG_IN_COLLISION_TREE;
    inst->m_instFlags |= INSTANCE_FLAG_BBOX_DIRTY;
    CollisionTree_MarkDirty(inst);
    if (IsLive(inst) && inst->m_pObject && (inst->m_pObject->m_flags & OBJECT_FLAG_COLLISIONS_ENABLED) &&
        (inst->m_instFlags & INSTANCE_FLAG_BBOX_DIRTY))
      inst->ComputeBoundingBox(true);
  }
  for (CInstance* inst = g_RunRoom->m_Deactive.first; inst; inst = inst->m_pNext)
    inst->m_instFlags &= ~INSTANCE_FLAG_IN_COLLISION_TREE;
}

void CollisionTree_Destroy() {
  delete g_CollisionTree;
  g_CollisionTree = NewTree();
  EmptyQueue(g_TreeUpdateQueue);
  EmptyQueue(g_CollisionQueue);
}

void CollisionTree_Free() {
  EmptyQueue(g_TreeUpdateQueue);
  EmptyQueue(g_CollisionQueue);
  delete g_CollisionTree;
  g_CollisionTree = nullptr;
  MEM_FREE(g_CollisionPairs.items);
  g_CollisionPairs = CollisionPairList();
}

void Instance_SetSolid(CInstance* instance, bool solid) {
  const bool was = (instance->m_instFlags & INSTANCE_FLAG_SOLID) != 0;
  if (solid == was) return;
  if (solid) {
    instance->m_instFlags |= INSTANCE_FLAG_SOLID;
    instance->MarkBoundingBoxDirty();
    return;
  }
  instance->m_instFlags &= ~INSTANCE_FLAG_SOLID;
  if (!Object_TakesPart(instance->m_pObject) && !g_AllInCollisionTree) CollisionTree_RemoveInstance(instance);
}
