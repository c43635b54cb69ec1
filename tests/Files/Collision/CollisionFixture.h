// A running room whose objects have sprites with collision data, and the
// collision tree, queues and ds lists reset around each test.
#pragma once

#include <vector>

#include "Files/Collision/CollisionGeometry.h"
#include "Files/Collision/CollisionTree.h"
#include "Files/Object/Object.h"
#include "support/AssetFixture.h"
#include "Files/Support/Support_DsList.h"
#include "Files/Support/Support_DsPools.h"
#include "support/InstanceFixture.h"

class CollisionFixture : public InstanceFixture {
 protected:
  static constexpr int32_t kSquare = 0;    // 32x32 mask, origin in the middle
  static constexpr int32_t kPrecise2 = 1;  // the same, precise, two masks
  static constexpr int32_t kPrecise1 = 2;  // precise, one mask

  void SetUp() override {
    InstanceFixture::SetUp();
    ResetCollisionState();
    CollisionSprite s;
    s.bboxRight = s.bboxBottom = 31;
    s.originX = s.originY = 16;
    s.frameCount = 1;
    s.maskCount = 1;
    AddSprite(kSquare, s);
    s.collisionKind = COLLISION_KIND_PRECISE;
    s.frameCount = s.maskCount = 2;
    AddSprite(kPrecise2, s);
    s.frameCount = s.maskCount = 1;
    AddSprite(kPrecise1, s);
  }
  void TearDown() override {
    InstanceFixture::TearDown();
    ResetCollisionState();
  }
  static void ResetCollisionState() {
    CollisionTree_Free();
    g_AllInCollisionTree = false;
    g_CollisionPass = 0;
    SpriteFixture_Clear();
    DS_FreeAll();
  }
  static void AddSprite(int32_t index, const CollisionSprite& s) {
    SpriteFixture_SetCollision(index, s);
    SpriteFixture_Set(index, s.frameCount);
  }
  // An object with a sprite and extra object flags.
  CObject* Obj(int32_t index, const char* name, int32_t flags = 0, int32_t sprite = kSquare, int32_t parent = -1) {
    CObject* o = AddObject(index, name, parent);
    o->m_spriteIndex = sprite;
    o->m_flags |= flags;
    return o;
  }
  CInstance* Make(int32_t object, float x, float y) { return m_room->CreateInstance(x, y, object); }

  // Every tree entry overlapping r, in traversal order.
  static std::vector<CInstance*> InTree(int32_t l = -100000, int32_t t = -100000, int32_t r = 100000,
                                        int32_t b = 100000) {
    std::vector<CInstance*> v;
    if (!g_CollisionTree) return v;
    g_CollisionTree->Search(
        CCollisionTree::Rect{l, t, r, b},
        [](CInstance* inst, void* c) {
          static_cast<std::vector<CInstance*>*>(c)->push_back(inst);
          return true;
        },
        &v);
    return v;
  }
};
