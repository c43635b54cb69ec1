/*
 * Checks the built-in variables held by a single instance: motion, flags, path and timeline state,
 * drawing, alarms, depth, sprites, physics, bounding box and layers. Each test writes by name
 * through the fixture's helpers and reads back by name or from the instance's fields. Many writes
 * are not plain stores: they round, wrap or clamp, update related variables, or only mark work to
 * be done at a later read. The physics tests go through three stages in turn: no world, a world
 * without a body, and a body with known scale and speed.
 */
#include <gtest/gtest.h>

#include "Files/Instance/Instance_Deferred.h"
#include "Files/Physics/PhysicsFixture_Class.h"
#include "Files/Physics/PhysicsObject.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Room/Room.h"
#include "support/AssetFixture.h"
#include "tests/Files/Variable/VariableTestUtil.h"

namespace {

// The instance starts at (5, 6) with depth 0, and later checks rely on those numbers. The object's
// name "ship" appears in the physics reports.
class InstanceVars : public VariableFixture {
 protected:
  void SetUp() override {
    VariableFixture::SetUp();
    AddObject(0, "ship");
    Link();
    m_inst = m_room->CreateInstance(5, 6, 0);
  }
  CInstance* m_inst = nullptr;
};

// Directions are kept from 0 up to but not including 360, so -90 becomes 270 and 360 becomes 0.
// Speed with direction and hspeed with vspeed describe one motion, and writing either pair updates
// the other. Since y grows downwards, speed 4 at 90 degrees gives vspeed -4.
TEST_F(InstanceVars, DirectionWrapsAndSpeedsFollow) {
  struct Case {
    double written, stored;
  } cases[] = {{450, 90}, {-90, 270}, {360, 0}, {725.5, 5.5}};
  for (const Case& c : cases) {
    SetReal(m_inst, "direction", c.written);
    EXPECT_EQ(GetReal(m_inst, "direction"), c.stored) << c.written;
  }
  SetReal(m_inst, "direction", 90);
  SetReal(m_inst, "speed", 4);
  EXPECT_EQ(GetReal(m_inst, "hspeed"), 0.0);
  EXPECT_EQ(GetReal(m_inst, "vspeed"), -4.0);
  SetReal(m_inst, "hspeed", -3);
  SetReal(m_inst, "vspeed", 0);
  EXPECT_EQ(GetReal(m_inst, "direction"), 180.0);
  EXPECT_EQ(GetReal(m_inst, "speed"), 3.0);
  SetReal(m_inst, "x", 1.5);
  EXPECT_EQ(m_inst->m_x, 1.5f);
  EXPECT_EQ(m_inst->m_y, 6.0f);
}

// Two rules are at work. "visible" and "persistent" are set by numbers that round to something
// other than zero, so -0.6 and -2 count as true. The timeline flags need more than 0.5, so -1 is
// false.
TEST_F(InstanceVars, FlagRules) {
  struct Case {
    const char* name;
    double written, read;
  } cases[] = {
      {"visible", 0.4, 0},          {"visible", -0.6, 1},         {"visible", 0.6, 1},
      {"persistent", 0.4, 0},       {"persistent", -2, 1},        {"timeline_running", 0.5, 0},
      {"timeline_running", 1.5, 1}, {"timeline_running", -1, 0},  {"timeline_loop", 0.51, 1},
      {"solid", 1, 1},              {"solid", 0.2, 0},
  };
  for (const Case& c : cases) {
    SetReal(m_inst, c.name, c.written);
    EXPECT_EQ(GetReal(m_inst, c.name), c.read) << c.name << " = " << c.written;
  }
}

TEST_F(InstanceVars, PathAndTimelineStateIsMadeOnTheFirstWrite) {
  EXPECT_EQ(GetReal(m_inst, "timeline_speed"), -1.0);
  EXPECT_EQ(GetReal(m_inst, "timeline_position"), -1.0);
  EXPECT_EQ(GetReal(m_inst, "path_index"), -1.0);
  EXPECT_EQ(GetReal(m_inst, "path_scale"), 0.0);
  SetReal(m_inst, "path_speed", 0);
  EXPECT_EQ(GetReal(m_inst, "timeline_speed"), 1.0);
  EXPECT_EQ(GetReal(m_inst, "timeline_position"), 0.0);
  SetReal(m_inst, "path_position", 1.7);
  EXPECT_EQ(GetReal(m_inst, "path_position"), 1.0);
  SetReal(m_inst, "timeline_index", 2.6);
  EXPECT_EQ(GetReal(m_inst, "timeline_index"), 3.0);
}

// image_single is a view of image_speed and image_index: writing 3 stops the animation on frame 3,
// and writing -1 starts it again at speed 1. The plain-draw flag holds only while alpha is 1 and
// blend is 0xFFFFFF, so each setter has to work it out again.
TEST_F(InstanceVars, ImageSingleAlphaAndBlend) {
  EXPECT_EQ(GetReal(m_inst, "image_single"), -1.0);
  SetReal(m_inst, "image_single", 3);
  EXPECT_EQ(GetReal(m_inst, "image_speed"), 0.0);
  EXPECT_EQ(GetReal(m_inst, "image_index"), 3.0);
  EXPECT_EQ(GetReal(m_inst, "image_single"), 3.0);
  SetReal(m_inst, "image_single", -1);
  EXPECT_EQ(GetReal(m_inst, "image_speed"), 1.0);

  SetReal(m_inst, "image_alpha", 0.5);
  EXPECT_FALSE(m_inst->m_instFlags & INSTANCE_FLAG_PLAIN_DRAW);
  SetReal(m_inst, "image_alpha", 1);
  EXPECT_TRUE(m_inst->m_instFlags & INSTANCE_FLAG_PLAIN_DRAW);
  SetReal(m_inst, "image_blend", 0xFF);
  EXPECT_FALSE(m_inst->m_instFlags & INSTANCE_FLAG_PLAIN_DRAW);
  EXPECT_EQ(GetReal(m_inst, "image_blend"), 255.0);
  SetReal(m_inst, "image_blend", 0xFFFFFF);
  EXPECT_TRUE(m_inst->m_instFlags & INSTANCE_FLAG_PLAIN_DRAW);
}

// The floor matters below zero: -0.5 becomes -1, where cutting the fraction would give 0. Slots
// run from 0 to 11; index 12 or no index means slot 0, which therefore ends with 6, the value that
// index 99 reads.
TEST_F(InstanceVars, AlarmsTakeTheFloorAndClampTheirIndex) {
  struct Case {
    int32_t index;
    double written;
    int32_t slot, steps;
  } cases[] = {{0, 2.7, 0, 2}, {1, -0.5, 1, -1}, {11, 30, 11, 30}, {12, 4, 0, 4}, {VARIABLE_NO_INDEX, 6, 0, 6}};
  for (const Case& c : cases) {
    SetReal(m_inst, "alarm", c.written, c.index);
    EXPECT_EQ(m_inst->GetAlarm(c.slot), c.steps) << c.index << " " << c.written;
  }
  EXPECT_EQ(GetReal(m_inst, "alarm", 11), 30.0);
  EXPECT_EQ(GetReal(m_inst, "alarm", 99), 6.0);
}

// The instance is listed once however often its depth changes: -10, -10 and 5 leave one record,
// while the variable already reads the newest depth.
TEST_F(InstanceVars, DepthChangesAreRecordedOnce) {
  SetReal(m_inst, "depth", 0);  // unchanged: nothing recorded
  EXPECT_EQ(g_DepthChanges.count, 0);
  SetReal(m_inst, "depth", -10);
  SetReal(m_inst, "depth", -10);
  SetReal(m_inst, "depth", 5);
  EXPECT_EQ(g_DepthChanges.count, 1);
  EXPECT_EQ(GetReal(m_inst, "depth"), 5.0);
}

TEST_F(InstanceVars, ReadOnlyIdentityAndSprites) {
  EXPECT_EQ(GetReal(m_inst, "id"), m_inst->m_id);
  EXPECT_EQ(GetReal(m_inst, "object_index"), 0.0);
  EXPECT_EQ(ReportOf([&] { SetReal(m_inst, "object_index", 3); }), "unable to set built in variable object_index\n");
  EXPECT_EQ(GetReal(m_inst, "sprite_width"), 0.0);  // no sprite
  // Sprite 4 gets six frames, which image_number reports once the instance uses it.
  SpriteFixture_Set(4, 6);
  SetReal(m_inst, "sprite_index", 4);
  EXPECT_EQ(GetReal(m_inst, "sprite_index"), 4.0);
  EXPECT_EQ(GetReal(m_inst, "image_number"), 6.0);
  // A text that is no number is refused by the conversion.
  EXPECT_NE(ReportOf([&] { Set(m_inst, "sprite_index", Text("abc")); }), "");
  EXPECT_EQ(GetReal(m_inst, "webgl_enabled"), 1.0);
  EXPECT_EQ(GetReal(m_inst, "iap_data"), -1.0);
  RValue seq = Get(m_inst, "sequence_instance");
  EXPECT_EQ(seq.Kind(), VALUE_UNDEFINED);
}

TEST_F(InstanceVars, PhysicsWithoutABody) {
  RValue r = Get(m_inst, "phy_speed_x");
  EXPECT_EQ(r.Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(ReportOf([&] { EXPECT_FALSE(SetReal(m_inst, "phy_speed_x", 1)); }),
            "Can not set any physics properties as physics has not been in this room.");
  // Rotation is checked against the body alone, so it gives the object's message even in a room
  // with no world, while phy_speed_x stops earlier at the missing world.
  EXPECT_EQ(ReportOf([&] { EXPECT_FALSE(SetReal(m_inst, "phy_rotation", 1)); }),
            "Can not set the physics property for object \"ship\", as physics have not been enabled for this object.");
  // In a room with a world, the world-bound setters reach the body check.
  m_room->m_pPhysicsWorld = new CPhysicsWorld(0.1f, 30);
  EXPECT_EQ(ReportOf([&] { EXPECT_FALSE(SetReal(m_inst, "phy_speed_x", 1)); }),
            "Can not set the physics property for object \"ship\", as physics have not been enabled for this object.");
}

TEST_F(InstanceVars, PhysicsWithABody) {
  auto* world = new CPhysicsWorld(0.1f, 30);
  // The scale is 0.1 world units per pixel, so x = 40 puts the body at 4.0. A speed of 2 pixels
  // per step at 30 steps per second is 60 pixels per second, or 6 units in the world.
  m_room->m_pPhysicsWorld = world;
  m_room->m_speed = 30;
  CPhysicsFixture* f = PhysicsFixture_Create();
  f->SetBoxShape(1, 1);
  f->density = 1;
  ASSERT_EQ(world->CreateBody(f, m_inst, 0, 0), 0);
  // The body no longer needs the fixture it was made from; all the checks below run after its
  // deletion.
  PhysicsFixture_Delete(f->id);
  EXPECT_NEAR(GetReal(m_inst, "phy_position_x"), 5.0, 1e-5);
  SetReal(m_inst, "phy_position_x", 40);
  EXPECT_FLOAT_EQ(m_inst->m_physicsBody->m_body->GetPosition().x, 4.0f);
  EXPECT_NEAR(GetReal(m_inst, "phy_position_y"), 6.0, 1e-5);
  SetReal(m_inst, "phy_speed_x", 2);  // pixels per step at 30 steps per second
  EXPECT_FLOAT_EQ(m_inst->m_physicsBody->m_body->GetLinearVelocity().x, 6.0f);
  EXPECT_NEAR(GetReal(m_inst, "phy_linear_velocity_x"), 60.0, 1e-4);
  EXPECT_NEAR(GetReal(m_inst, "phy_speed"), 2.0, 1e-5);
  SetReal(m_inst, "phy_rotation", 90);
  EXPECT_NEAR(GetReal(m_inst, "phy_rotation"), 90.0, 1e-4);
  EXPECT_EQ(GetReal(m_inst, "phy_dynamic"), 1.0);
  EXPECT_EQ(GetReal(m_inst, "phy_sleeping"), 0.0);
  // The box arguments are half sizes: 1 and 1 make a box of 2 by 2, and area 4 times density 1
  // gives mass 4.
  EXPECT_FLOAT_EQ(static_cast<float>(GetReal(m_inst, "phy_mass")), 4.0f);
  SetReal(m_inst, "phy_fixed_rotation", 0.6);
  EXPECT_EQ(GetReal(m_inst, "phy_fixed_rotation"), 1.0);
  EXPECT_EQ(GetReal(m_inst, "phy_collision_points"), 0.0);  // no contact being dispatched
  RValue x = Get(m_inst, "phy_collision_x", 0);
  EXPECT_NE(x.Kind(), VALUE_REAL);
  RValue_Free(&x);
}

// Moving the instance only marks the box as out of date. The first read of an edge recomputes it
// and clears the mark, so code that reads the stored box directly must check the flag first.
TEST_F(InstanceVars, BoundingBoxIsBroughtUpToDateBeforeItIsRead) {
  SetReal(m_inst, "x", 100);
  SetReal(m_inst, "y", 50);
  EXPECT_TRUE(m_inst->m_instFlags & INSTANCE_FLAG_BBOX_DIRTY);
  EXPECT_EQ(GetReal(m_inst, "bbox_left"), 100.0);
  EXPECT_EQ(GetReal(m_inst, "bbox_top"), 50.0);
  EXPECT_FALSE(m_inst->m_instFlags & INSTANCE_FLAG_BBOX_DIRTY);
}

// The fraction of a layer id is cut, so 7.9 means layer 7. The variable reads -1 after a write
// naming a dynamic layer or an id that does not exist, and the latter leaves the instance on no
// layer.
TEST_F(InstanceVars, Layers) {
  CLayer* placed = m_room->AddLayer(7, 100, "Instances");
  CLayer* byDepth = m_room->AddLayer(8, 200, "");
  byDepth->m_dynamic = true;
  SetReal(m_inst, "layer", 7.9);
  EXPECT_EQ(GetReal(m_inst, "layer"), 7.0);
  SetReal(m_inst, "layer", 8);
  EXPECT_EQ(GetReal(m_inst, "layer"), -1.0);
  SetReal(m_inst, "layer", 55);
  EXPECT_EQ(GetReal(m_inst, "layer"), -1.0);
  EXPECT_FALSE(m_inst->m_instFlags & INSTANCE_FLAG_ON_LAYER);
  (void)placed;
}

}  // namespace
