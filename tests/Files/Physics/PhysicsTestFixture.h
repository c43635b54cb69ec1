// A running room with a physics world, object types linked by collision
// events, and fixture definitions bound to instances in code.
#pragma once

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "Files/Code/Error.h"
#include "Files/Instance/Instance.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Physics/PhysicsFixture_Class.h"
#include "Files/Physics/PhysicsObject.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Room/Room.h"
#include "Platform/GameData.h"
#include "support/InstanceFixture.h"

class PhysicsTest : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    m_savedFlags2 = g_GameOptionFlags2;
    g_GameOptionFlags2 = OPTION2_LIST_COLLISION_PAIRS;
  }
  void TearDown() override {
    InstanceFixture::TearDown();
    Object_FreeEventLists();
    g_GameOptionFlags2 = m_savedFlags2;
  }

  CPhysicsWorld* MakeWorld(float scale = 0.1f, int32_t speed = 60) {
    delete m_room->m_pPhysicsWorld;
    m_room->m_pPhysicsWorld = new CPhysicsWorld(scale, speed);
    return m_room->m_pPhysicsWorld;
  }
  CPhysicsWorld* World() const { return m_room->m_pPhysicsWorld; }
  // Flattens events and builds the collision pairs (after On/AddObject).
  void Pairs() {
    Link();
    Object_RebuildEventLists();
  }

  // Binds a fresh definition set up by `setup` (pixels scaled by the world)
  // and deletes the definition again; the per-body fixture id.
  template <typename F>
  int32_t Bind(CInstance* inst, F setup, float ox = 0, float oy = 0) {
    CPhysicsFixture* f = PhysicsFixture_Create();
    setup(f, World()->m_pixelsToMetres);
    const int32_t id = World()->CreateBody(f, inst, ox, oy);
    PhysicsFixture_Delete(f->id);
    return id;
  }
  int32_t BindBox(CInstance* inst, float halfW, float halfH, float density, bool sensor = false) {
    return Bind(inst, [&](CPhysicsFixture* f, float s) {
      f->SetBoxShape(halfW * s, halfH * s);
      f->density = density;
      f->sensor = sensor;
    });
  }
  static b2Body* BodyOf(const CInstance* inst) {
    return inst && inst->m_physicsBody ? inst->m_physicsBody->m_body : nullptr;
  }

  int64_t m_savedFlags2 = 0;
};
