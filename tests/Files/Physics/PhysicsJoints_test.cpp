// Joints through the physics built-ins: creators, value codes, motors, gear
// joints, and records released with bodies and worlds; the messages of the
// joint, fixture and world rows.
#include <cmath>
#include <cstdlib>

#include "Files/Physics/PhysicsJoint.h"
#include "PhysicsBuiltinTest.h"

namespace {

// Calls the joint, fixture and world built-ins by name and checks their results and exact
// messages. A creator returns a joint id, or -1 on failure; later calls pass that id, and
// PhysicsJoint_Find turns it into the record that holds the library's joint. A record lasts until
// its joint is deleted or a body or world it depends on goes, after which the id finds nothing.
// Scripts work in pixels while the library works in metres, so many expected values are
// conversions at 0.1 metres a pixel.
constexpr double kPi = 3.14159265358979323846;

// Two boxes, a and b, stand 100 pixels (10 metres) apart. Object 1 starts without instances, so
// tests can use it for a failed lookup or for an instance without a body.
class PhysicsJoints : public PhysicsBuiltinTest {
 protected:
  void SetUp() override {
    PhysicsBuiltinTest::SetUp();
    AddObject(0, "wheel");
    AddObject(1, "lonely");
    Pairs();
    // The world must exist before the boxes are bound, because binding without one is an error.
    MakeWorld(0.1f, 60);
    a = m_room->CreateInstance(100, 100, 0);
    b = m_room->CreateInstance(200, 100, 0);
    BindBox(a, 10, 10, 1);
    BindBox(b, 10, 10, 1);
  }
  // Joins a and b halfway between them. After the anchor come the two limits in degrees, limits
  // on, maximum torque 10, motor speed 2 and the motor off. RevoluteLimitsReadAndWriteInDegrees
  // reads most of these back.
  double Revolute(double lower = -45, double upper = 45) {
    return CallBuiltinReal("physics_joint_revolute_create", {double(a->m_id), double(b->m_id), 150, 100, lower, upper, 1, 10, 2,
                                                  0, 0});
  }
  // A code that does not belong to the joint's kind reads 0 without a message, so 0 alone does not
  // prove that the joint has the value.
  double Get(double joint, int code) { return CallBuiltinReal("physics_joint_get_value", {joint, double(code)}); }
  void Set(double joint, int code, double value) { CallBuiltinReal("physics_joint_set_value", {joint, double(code), value}); }

  CInstance* a = nullptr;
  CInstance* b = nullptr;
};

TEST_F(PhysicsJoints, TheFirstJointOfARunIsOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: no joint made yet
  // The threadsafe style runs the test binary again for this test alone, SetUp included, so ids
  // spent by earlier tests do not count. The child reports through its exit code, and its joint
  // does not advance the parent's count.
  EXPECT_EXIT(std::exit(Revolute() == 1.0 ? 0 : 1), ::testing::ExitedWithCode(0), "");
  // In this process other tests may have made joints, so only the order of ids is checked: the
  // next creator, though of another kind, takes the next number.
  const double first = Revolute();
  EXPECT_GE(first, 1.0);
  EXPECT_EQ(CallBuiltinReal("physics_joint_distance_create", {double(a->m_id), double(b->m_id), 100, 100, 200, 100, 0}),
            first + 1);
}

TEST_F(PhysicsJoints, RevoluteLimitsReadAndWriteInDegrees) {
  const double j = Revolute();
  // The library keeps these angles as radians in floats: -45 becomes about -0.7854 and is
  // converted back, hence the tolerance.
  EXPECT_NEAR(Get(j, 19), -45, 1e-4);
  EXPECT_NEAR(Get(j, 20), 45, 1e-4);
  EXPECT_EQ(Get(j, 21), 1);
  // Each write is checked against the other limit as it stands: -30 is below 45, then 60 is above
  // -30. Moving both limits past the old range would need the right order.
  Set(j, 19, -30);
  Set(j, 20, 60);
  EXPECT_NEAR(Get(j, 19), -30, 1e-4);
  EXPECT_NEAR(Get(j, 20), 60, 1e-4);
  // The switch is not a plain test for nonzero: 0.4 counts as off.
  Set(j, 21, 0.4);
  EXPECT_EQ(Get(j, 21), 0);
  // A lower limit above the upper one is the library's refusal, not a crash.
  EXPECT_EQ(Report("physics_joint_set_value", {j, 19, 90}), "lower <= upper ");
  // The refused write of 90, above the upper limit of 60, leaves the old limit in place.
  EXPECT_NEAR(Get(j, 19), -30, 1e-4);
  EXPECT_NEAR(Get(j, 0), 150, 1e-3);  // anchor in pixels
  EXPECT_NEAR(Get(j, 1), 100, 1e-3);
  EXPECT_EQ(Get(j, 10), 10);  // max motor torque
  EXPECT_EQ(Get(j, 7), 2);    // motor speed
  EXPECT_EQ(Get(j, 14), 0);   // a prismatic code reads 0
  EXPECT_EQ(Get(j, 99), 0);
}

TEST_F(PhysicsJoints, EachKindWithItsCodes) {
  const double ia = a->m_id, ib = b->m_id;
  // One row is one creator, one value code and the numbers expected around a write. Lengths are
  // read in pixels but written in metres, so the rope's 5 reads back as 5 / 0.1 = 50. Friction has
  // two rows because its force 4 and torque 5 have separate codes; the different numbers would
  // show a swap.
  struct Case {
    const char* creator;
    std::vector<double> args;  // after the two instances
    int code;
    double read;            // read right after creation
    double write, reread;   // write and read back (NAN: no write)
  } kCases[] = {
      {"physics_joint_distance_create", {100, 100, 200, 100, 0}, 15, 100, 100, 1000},  // written in metres
      {"physics_joint_rope_create", {100, 100, 200, 100, 150, 0}, 22, 150, 5, 50},
      {"physics_joint_prismatic_create", {150, 100, 1, 0, -10, 10, 1, 7, 3, 1, 0}, 14, 7, 9, 9},
      {"physics_joint_pulley_create", {100, 0, 200, 0, 0, 0, 0, 0, 1, 0}, 16, 100, 5, 100},  // no write
      {"physics_joint_wheel_create", {150, 100, 0, 1, 1, 4, 2, 3, 0.5, 0}, 18, 3, 6, 6},
      {"physics_joint_weld_create", {150, 100, 0, 2, 0.25, 0}, 17, 0.25, 0.75, 0.75},
      {"physics_joint_friction_create", {150, 100, 4, 5, 0}, 23, 5, 8, 8},
      {"physics_joint_friction_create", {150, 100, 4, 5, 0}, 24, 4, 1, 1},
  };
  for (const Case& c : kCases) {
    std::vector<double> args = {ia, ib};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const double j = CallBuiltinReal(c.creator, args);
    ASSERT_GT(j, 0) << c.creator;
    EXPECT_NEAR(Get(j, c.code), c.read, 1e-3) << c.creator;
    Set(j, c.code, c.write);
    EXPECT_NEAR(Get(j, c.code), c.reread, 1e-3) << c.creator;
    EXPECT_EQ(Get(j, 19), 0) << c.creator;  // revolute only
    // Deleting the joint here means each row starts without the previous row's joint between the
    // same two bodies, and shows that the record goes too.
    CallBuiltinReal("physics_joint_delete", {j});
    EXPECT_EQ(PhysicsJoint_Find(static_cast<int32_t>(j)), nullptr);
  }
  // The world still steps with springs and limits in place.
  CallBuiltinReal("physics_joint_wheel_create", {ia, ib, 150, 100, 0, 1, 1, 4, 2, 3, 0.5, 0});
  CallBuiltinReal("physics_joint_rope_create", {ia, ib, 100, 100, 200, 100, 150, 0});
  // Half a second of steps. A NaN or infinity from the solver would reach the instances when their
  // places are copied back.
  for (int i = 0; i < 30; i++) World()->Update(60, false);
  EXPECT_TRUE(std::isfinite(a->m_x) && std::isfinite(b->m_y));
}

TEST_F(PhysicsJoints, MotorsWeldAngleAndGears) {
  const double rev = Revolute();
  // The cast holds only because the id came from the revolute creator; the record itself stores a
  // general joint pointer.
  auto* joint = static_cast<b2RevoluteJoint*>(PhysicsJoint_Find(static_cast<int32_t>(rev))->joint);
  EXPECT_FALSE(joint->IsMotorEnabled());
  CallBuiltinReal("physics_joint_enable_motor", {rev, 1});
  EXPECT_TRUE(joint->IsMotorEnabled());
  const double dist = CallBuiltinReal("physics_joint_distance_create", {double(a->m_id), double(b->m_id), 100, 100, 200, 100, 0});
  // A distance joint has no motor, so the call must pass quietly and leave the length as it was.
  CallBuiltinReal("physics_joint_enable_motor", {dist, 1});  // nothing to enable
  EXPECT_NEAR(Get(dist, 15), 100, 1e-3);

  const double weld = CallBuiltinReal("physics_joint_weld_create", {double(a->m_id), double(b->m_id), 150, 100, 90, 0, 0, 0});
  // The weld angle goes in as 90 degrees but reads back in radians with its sign turned, about
  // -1.5708, unlike the revolute limits, which read in degrees.
  EXPECT_NEAR(Get(weld, 8), -kPi / 2, 1e-5);

  // A revolute and a distance joint pass the engine's test; the library refuses.
  double gear = 0;
  // One revolute joint is enough for the engine's test, so the library's own condition on the
  // second joint is what gets reported.
  EXPECT_EQ(Report("physics_joint_gear_create", {double(a->m_id), double(b->m_id), rev, dist, 1}, nullptr, &gear),
            "m_typeB == e_revoluteJoint || m_typeB == e_prismaticJoint ");
  EXPECT_EQ(gear, -1);
  // With no revolute or prismatic joint at all, the engine's test fails first and returns -1
  // without a message.
  EXPECT_EQ(Report("physics_joint_gear_create", {double(a->m_id), double(b->m_id), dist, dist, 1}, nullptr, &gear),
            "");
  EXPECT_EQ(gear, -1);
  EXPECT_EQ(Report("physics_joint_gear_create", {double(a->m_id), double(b->m_id), rev, 9999, 1}),
            "A joint does not exist");
}

TEST_F(PhysicsJoints, RecordsGoWithBodiesGearsAndWorlds) {
  CInstance* c = m_room->CreateInstance(300, 100, 0);
  BindBox(c, 10, 10, 1);
  const double r1 = Revolute();
  // This joint shares b with the first one, so the gear ties a to c through a body that is neither
  // of its own two arguments.
  const double r2 = CallBuiltinReal("physics_joint_revolute_create", {double(b->m_id), double(c->m_id), 250, 100, 0, 0, 0, 0, 0, 0, 0});
  const double gear = CallBuiltinReal("physics_joint_gear_create", {double(a->m_id), double(c->m_id), r1, r2, 2});
  ASSERT_GT(gear, 0);
  // The gear couples through b: b's body going takes both joints and the gear.
  PhysicsObject_Release(b);
  EXPECT_EQ(PhysicsJoint_Find(static_cast<int32_t>(r1)), nullptr);
  EXPECT_EQ(PhysicsJoint_Find(static_cast<int32_t>(r2)), nullptr);
  EXPECT_EQ(PhysicsJoint_Find(static_cast<int32_t>(gear)), nullptr);
  // The library's count must agree with the records; a joint left on either side would be stale.
  EXPECT_EQ(World()->m_world->GetJointCount(), 0);
  // Stepping now would run into any pointer still held to the released body or its joints.
  World()->Update(60, false);

  // Joins a and c, which both outlived b, to have a live record when the world is replaced.
  const double kept = CallBuiltinReal("physics_joint_distance_create", {double(a->m_id), double(c->m_id), 100, 100, 300, 100, 0});
  ASSERT_NE(PhysicsJoint_Find(static_cast<int32_t>(kept)), nullptr);
  CallBuiltinReal("physics_joint_delete", {12345});  // unknown: silent
  MakeWorld();  // the old world goes with its joints' records
  EXPECT_EQ(PhysicsJoint_Find(static_cast<int32_t>(kept)), nullptr);
  EXPECT_EQ(Report("physics_joint_get_value", {kept, 0}), "A joint does not exist");
}

TEST_F(PhysicsJoints, CreatorMessages) {
  CInstance* bare = m_room->CreateInstance(0, 0, 1);
  const double ia = a->m_id;
  double value = 0;
  // The result starts at 0 so that the -1 written on failure can be told from a value never set.
  EXPECT_EQ(Report("physics_joint_revolute_create", {123456, ia, 0, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr, &value),
            "Unable to find instance: 123456");
  EXPECT_EQ(value, -1);
  EXPECT_EQ(Report("physics_joint_revolute_create", {ia, 77, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
            "Unable to find instance: 77");
  // The instance exists but has no fixture bound, which is a different error from an unknown id.
  EXPECT_EQ(Report("physics_joint_revolute_create", {ia, double(bare->m_id), 0, 0, 0, 0, 0, 0, 0, 0, 0}),
            "physics_joint_revolute_create: An instance does not have an associated physics representation");
  // The prefix in this message is not the name of the built-in, so match the whole text when
  // changing either.
  EXPECT_EQ(Report("physics_joint_rope_create", {ia, double(bare->m_id), 0, 0, 0, 0, 10, 0}),
            "physics_rope_distance_create: An instance does not have an associated physics representation");
  // -1 is self; an object index names its first instance.
  EXPECT_GT(CallBuiltinReal("physics_joint_distance_create", {-1, 0, 100, 100, 200, 100, 0}, b, b), 0);
  // A joint of a body with itself is the library's refusal.
  EXPECT_EQ(Report("physics_joint_weld_create", {-1, ia, 0, 0, 0, 0, 0, 0}, a), "def->bodyA != def->bodyB ");
  // The -1 is the maximum force, which the library requires to be zero or more.
  EXPECT_EQ(Report("physics_joint_friction_create", {ia, double(b->m_id), 0, 0, -1, 0, 0}),
            "b2IsValid(force) && force >= 0.0f ");
  // A NaN anchor or value never reaches the library.
  EXPECT_EQ(Report("physics_joint_distance_create", {ia, double(b->m_id), NAN, 0, 0, 0, 0}, nullptr, &value),
            "b2IsValid(value) ");
  EXPECT_EQ(value, -1);
  const double dist = CallBuiltinReal("physics_joint_distance_create", {ia, double(b->m_id), 100, 100, 200, 100, 0});
  EXPECT_EQ(Report("physics_joint_set_value", {dist, 15, NAN}), "b2IsValid(value) ");

  // Deleting the world also clears the body pointers of its instances. The room's own pointer is
  // reset by hand, or later calls would use freed memory.
  delete m_room->m_pPhysicsWorld;
  m_room->m_pPhysicsWorld = nullptr;
  EXPECT_EQ(a->m_physicsBody, nullptr);
  // Neither instance has a body by now, yet the message names the world: that check comes first.
  EXPECT_EQ(Report("physics_joint_revolute_create", {ia, double(bare->m_id), 0, 0, 0, 0, 0, 0, 0, 0, 0}),
            "The current room does not have a physics world representation");
}

TEST_F(PhysicsJoints, FixtureBodyAndWorldMessages) {
  const double f = CallBuiltinReal("physics_fixture_create", {});
  EXPECT_EQ(Report("physics_fixture_set_density", {9999, 1}), "The physics fixture does not exist");
  CallBuiltinReal("physics_fixture_set_circle_shape", {f, 5});
  CallBuiltinReal("physics_fixture_set_density", {f, 1});
  double value = 0;
  // A target that matches no instance is not an error here: there is no message, only the result
  // -1.
  EXPECT_EQ(Report("physics_fixture_bind", {f, 1}, a, &value), "");  // object 1 has no instance
  EXPECT_EQ(value, -1);
  EXPECT_EQ(Report("physics_fixture_bind", {f, 555555}, a, &value), "");
  EXPECT_EQ(value, -1);
  CInstance* bare = m_room->CreateInstance(0, 0, 1);
  // The result is the index of the new fixture on the body: 0 for the first, then 1 for the next
  // bind, which physics_get_density takes as its argument.
  EXPECT_EQ(CallBuiltinReal("physics_fixture_bind", {f, -2}, bare, bare), 0);  // -2 is self here
  ASSERT_NE(bare->m_physicsBody, nullptr);
  EXPECT_EQ(CallBuiltinReal("physics_fixture_bind_ext", {f, -1, 4, 0}, bare, bare), 1);
  EXPECT_EQ(CallBuiltinReal("physics_get_density", {1}, bare, bare), 1);

  // The definition changes shape after being bound, and the polygon starts without points.
  CallBuiltinReal("physics_fixture_set_polygon_shape", {f});
  EXPECT_EQ(Report("physics_fixture_add_point", {f, 0, 0}), "");
  EXPECT_EQ(Report("physics_fixture_add_point", {f, 10, 0}), "");
  // Going from (10, 0) to (10, -10) turns by 10 * -10 = -100, which is anti-clockwise. The
  // built-in reports its own general text, not the one naming the fixture's id.
  EXPECT_EQ(Report("physics_fixture_add_point", {f, 10, -10}),
            "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");

  CInstance* plain = m_room->CreateInstance(0, 0, 1);
  EXPECT_EQ(Report("physics_get_density", {0}, plain, &value),
            "The instance does not have an associated physics representation");
  EXPECT_EQ(value, -1);
  EXPECT_EQ(Report("physics_pause_enable", {1}), "");
  EXPECT_TRUE(World()->m_paused);
  CallBuiltinReal("physics_world_update_speed", {30});
  EXPECT_EQ(World()->m_updateSpeed, 30);

  // From here the same calls run without a world. The wording differs between built-ins, so each
  // is compared in full.
  delete m_room->m_pPhysicsWorld;
  m_room->m_pPhysicsWorld = nullptr;
  EXPECT_EQ(Report("physics_world_update_speed", {30}), "The current room does not have a physics world representation");
  EXPECT_EQ(Report("physics_fixture_bind", {f, -1}, a), "Cannot bind a fixture if no physics world exists for the current room");
  EXPECT_EQ(Report("physics_pause_enable", {1}),
            "physics_pause_enable() The current room does not have a physics world representation");
  EXPECT_EQ(Report("physics_particle_get_radius", {}),
            "physics_particle_radius() The current room does not have a physics world representation");
  CallBuiltinReal("physics_world_create", {0.5});
  // Stops the test if no world was made, since the next line reads through the pointer.
  ASSERT_NE(World(), nullptr);
  EXPECT_EQ(World()->m_pixelsToMetres, 0.5f);
  // Without a current room the message differs from that of a room without a world. The room must
  // be put back before anything else needs it; EXPECT carries on after a mismatch, so the restore
  // is still reached.
  CRoom* saved = g_RunRoom;
  g_RunRoom = nullptr;
  EXPECT_EQ(Report("physics_world_update_speed", {30}), "No room is available to create a physics world for");
  g_RunRoom = saved;
  CallBuiltinReal("physics_fixture_delete", {f});
  CallBuiltinReal("physics_fixture_delete", {f});  // unknown now: silent
}

}  // namespace
