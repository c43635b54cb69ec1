// The collision phase: every queued instance is searched against the tree,
// pairs whose objects have a collision event with each other are recorded
// once per pass, then each pair is tested exactly and its events run.
#include "Files/Collision/CollisionGeometry.h"
#include "Files/Collision/CollisionTree.h"
#include "Files/Object/Event.h"
#include "Files/Object/EventDispatch.h"
#include "Files/Object/Object.h"
#include "Files/Run/Run_Motion.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

#include <vector>

namespace {

void AddPair(CInstance* a, CInstance* b) {
  CollisionPairList& list = g_CollisionPairs;
  if (list.count >= list.capacity) {
    const int32_t base = list.capacity > 32 ? list.capacity : 32;
    const int32_t capacity = base * 2;
    list.items = static_cast<CollisionPair*>(MEM_REALLOC(list.items, sizeof(CollisionPair) * static_cast<size_t>(capacity)));
    list.capacity = capacity;
  }
  list.items[list.count++] = CollisionPair{a, b};
}

bool HasCollisionEvent(const CInstance* self, const CInstance* with) {
  return self->m_pObject && self->m_pObject->GetEvent(EVENT_COLLISION, with->m_objectIndex) != nullptr;
}

bool RecordPair(CInstance* found, void* context) {
  CInstance* queued = static_cast<CInstance*>(context);
  if (found == queued || found->m_lastCollisionPass == g_CollisionPass) return true;
  if (HasCollisionEvent(queued, found) || HasCollisionEvent(found, queued)) AddPair(queued, found);
  return true;
}

bool IsLive(const CInstance* inst) {
  return (inst->m_instFlags & (INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DEACTIVATED)) == 0;
}

void MoveBack(CInstance* inst) {
  inst->SetPosition(inst->m_xprevious, inst->m_yprevious);
  if (inst->m_pathState) inst->m_pathState->pathPosition = inst->m_pathState->pathPositionPrevious;
}

bool Solid(const CInstance* inst) { return (inst->m_instFlags & INSTANCE_FLAG_SOLID) != 0; }

}  // namespace

void Collision_ProcessEvents() {
  g_CollisionPairs.count = 0;
  if (!g_CollisionTree) return;
  CollisionTree_Flush();

  std::vector<CInstance*> recheck;
  while (CInstance* inst = InstanceQueue_Head(g_CollisionQueue)) {
    if (IsLive(inst)) {
      CCollisionTree::Rect r;
      r.minX = inst->m_bboxLeft < inst->m_bboxRight ? inst->m_bboxLeft : inst->m_bboxRight;
      r.maxX = inst->m_bboxLeft < inst->m_bboxRight ? inst->m_bboxRight : inst->m_bboxLeft;
      r.minY = inst->m_bboxTop < inst->m_bboxBottom ? inst->m_bboxTop : inst->m_bboxBottom;
      r.maxY = inst->m_bboxTop < inst->m_bboxBottom ? inst->m_bboxBottom : inst->m_bboxTop;
      g_CollisionTree->Search(r, RecordPair, inst);
    }
    InstanceQueue_Unlink(g_CollisionQueue, inst);
    if (IsLive(inst)) {
      if (inst->m_instFlags & INSTANCE_FLAG_PRECISE_BBOX) {
        const CollisionSprite* sprite = Sprite_CollisionData(inst->CollisionSpriteIndex());
        if (sprite && sprite->maskCount > 1) recheck.push_back(inst);
      }
      inst->m_lastCollisionPass = g_CollisionPass;
    }
  }
  g_CollisionPass++;
  for (CInstance* inst : recheck) InstanceQueue_PushHead(g_CollisionQueue, inst);

  // Events may move, create or destroy instances; pairs recorded stay.
  for (int32_t i = 0; i < g_CollisionPairs.count; i++) {
    CInstance* a = g_CollisionPairs.items[i].first;
    CInstance* b = g_CollisionPairs.items[i].second;
    if (!a->CollisionInstance(b, true, false)) continue;
    if ((a->m_instFlags | b->m_instFlags) & INSTANCE_FLAG_DEACTIVATED) continue;
    Collision_QueueInstance(b);
    if (Solid(a) || Solid(b)) {
      MoveBack(a);
      MoveBack(b);
    }
    Perform_Event(a, b, EVENT_COLLISION, b->m_objectIndex);
    Perform_Event(b, a, EVENT_COLLISION, a->m_objectIndex);
    if (Solid(a) || Solid(b)) {
      Motion_AdvancePath(a);
      Motion_AdvancePath(b);
      a->SetPosition(a->m_x + a->m_hspeed, a->m_y + a->m_vspeed);
      b->SetPosition(b->m_x + b->m_hspeed, b->m_y + b->m_vspeed);
      if (a->CollisionInstance(b, true, true)) {
        MoveBack(a);
        MoveBack(b);
      }
    }
  }
}
