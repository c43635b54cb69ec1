// Contacts recorded during the step and dispatched as collision events.
#include <string>

#include "Files/Object/Event.h"
#include "Platform/Console.h"
#include "PhysicsTestFixture.h"
#include "support/CaptureConsole.h"

namespace {

constexpr int32_t kGround = 0, kCrate = 1;

class PhysicsContacts : public PhysicsTest {
 protected:
  // A wide static ground at y 100 and crates resting on it (scale 0.1).
  void Build(int32_t updateSpeed, int32_t crates, bool sensor = false, Body crateEvent = nullptr,
             Body groundEvent = nullptr) {
    AddObject(kGround, "ground");
    AddObject(kCrate, "crate");
    On(kGround, EVENT_COLLISION, kCrate, "g", [this, groundEvent](CInstance* self, CInstance* other) {
      m_points.push_back(World()->GetCollisionPointCount(self));
      if (groundEvent) groundEvent(self, other);
    });
    On(kCrate, EVENT_COLLISION, kGround, "c", [this, crateEvent](CInstance* self, CInstance* other) {
      m_points.push_back(World()->GetCollisionPointCount(self));
      if (crateEvent) crateEvent(self, other);
    });
    Pairs();
    MakeWorld(0.1f, updateSpeed);
    m_ground = m_room->CreateInstance(200, 100, kGround);
    BindBox(m_ground, 200, 10, 0);
    for (int i = 0; i < crates; i++) {
      CInstance* c = m_room->CreateInstance(100.0f + 40 * i, sensor ? 85.0f : 80.0f, kCrate);
      BindBox(c, 10, 10, 1, sensor);
      m_crates.push_back(c);
    }
  }
  int Count(const char* tag) const {
    int n = 0;
    for (const std::string& t : m_log) n += t == tag;
    return n;
  }

  CInstance* m_ground = nullptr;
  std::vector<CInstance*> m_crates;
  std::vector<int32_t> m_points;
};

TEST_F(PhysicsContacts, RestingSolidsRaiseOneEventEachPerFrame) {
  Build(60, 1);
  for (int frame = 0; frame < 5; frame++) {
    ClearLog();
    m_points.clear();
    World()->Update(30, false);  // two sub-steps
    EXPECT_EQ(Count("g"), 1) << frame;
    EXPECT_EQ(Count("c"), 1) << frame;
    // The points of both sub-steps: two per box-on-box manifold.
    ASSERT_EQ(m_points.size(), 2u);
    EXPECT_EQ(m_points[0], 4);
    EXPECT_EQ(m_points[1], 4);
  }
  EXPECT_EQ(World()->m_contacts.count, 0);
  EXPECT_EQ(World()->m_currentContact, nullptr);
  EXPECT_EQ(World()->GetCollisionPointCount(m_ground), 0);  // outside an event
}

TEST_F(PhysicsContacts, PointsAndNormalsDuringTheEvent) {
  float x = -1, y = -1, nx = 0, ny = 0;
  bool past = true, stranger = true;
  CInstance* other = nullptr;
  Build(60, 1, false, [&](CInstance* self, CInstance*) {
    const int32_t n = World()->GetCollisionPointCount(self);
    EXPECT_TRUE(World()->GetCollisionPoint(self, 0, &x, &y));
    EXPECT_TRUE(World()->GetCollisionNormal(self, n - 1, &nx, &ny));
    float ux = 7, uy = 7;
    past = World()->GetCollisionPoint(self, n, &ux, &uy);
    stranger = World()->GetCollisionPoint(other, 0, &ux, &uy);
    EXPECT_EQ(ux, 7.0f);
  });
  other = m_room->CreateInstance(0, 0, kCrate);  // no body, not in the contact
  World()->Update(60, false);
  EXPECT_FALSE(past);
  EXPECT_FALSE(stranger);
  EXPECT_NEAR(y, 90.0f, 1.0f);  // on the ground's top face, in pixels
  EXPECT_NEAR(x, 100.0f, 11.0f);
  EXPECT_NEAR(nx * nx + ny * ny, 1.0f, 1e-5f);
  EXPECT_NEAR(std::abs(ny), 1.0f, 1e-5f);
}

TEST_F(PhysicsContacts, ASensorRaisesOnceWithNoPoints) {
  Build(60, 1, true);
  for (int frame = 0; frame < 6; frame++) World()->Update(60, false);
  EXPECT_EQ(Count("g"), 1);
  EXPECT_EQ(Count("c"), 1);
  ASSERT_EQ(m_points.size(), 2u);
  EXPECT_EQ(m_points[0], 0);
}

TEST_F(PhysicsContacts, NineManifoldsInAFrameWarnAndDropTheNinth) {
  Build(270, 1);
  CaptureConsole capture(&g_ReleaseConsole);
  World()->Update(30, false);  // nine sub-steps
  EXPECT_EQ(capture.text, "WARNING: Too many manifolds in collision\n");
  EXPECT_EQ(Count("c"), 1);
  ASSERT_FALSE(m_points.empty());
  EXPECT_EQ(m_points[0], 16);
}

// Events that take the bodies away mid-dispatch: the second event of the
// record reads no freed fixture and the waiting record of the ground is skipped.
TEST_F(PhysicsContacts, ABodyDestroyedDuringDispatchIsForgotten) {
  const Body release = [](CInstance* self, CInstance* other) {
    PhysicsObject_Release(self);
    PhysicsObject_Release(other);
  };
  Build(60, 2, false, release, release);
  World()->Update(60, false);
  EXPECT_EQ(Count("c"), 1);
  EXPECT_EQ(Count("g"), 1);
  ASSERT_EQ(m_points.size(), 2u);
  EXPECT_EQ(m_points[0], 2);
  EXPECT_EQ(m_points[1], 0);  // both fixtures are gone from the record
  EXPECT_EQ(m_ground->m_physicsBody, nullptr);
}

// An event that throws ends the dispatch; the waiting records outlive the
// body destroyed afterwards and are skipped by the next dispatch.
TEST_F(PhysicsContacts, AThrowLeavesTheRestForTheNextDispatch) {
  Build(60, 2, false, [](CInstance*, CInstance*) { Error_Report("stop"); });
  EXPECT_THROW(World()->Update(60, false), QBTSLException);
  EXPECT_EQ(World()->m_currentContact, nullptr);
  EXPECT_EQ(World()->m_contacts.count, 1);
  PhysicsObject_Release(m_ground);
  ClearLog();
  World()->Update(60, false);
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(World()->m_contacts.count, 0);
}

TEST_F(PhysicsContacts, RemovingAFixtureDropsItsWaitingContact) {
  Build(60, 1, false, [](CInstance*, CInstance*) { Error_Report("stop"); });
  CInstance* extra = m_room->CreateInstance(400, 80, kCrate);
  BindBox(extra, 10, 10, 1);
  EXPECT_THROW(World()->Update(60, false), QBTSLException);
  ASSERT_EQ(World()->m_contacts.count, 1);
  // Whichever crate's record waits, both lose their fixture 0.
  EXPECT_TRUE(m_crates[0]->m_physicsBody->RemoveFixture(0));
  EXPECT_TRUE(extra->m_physicsBody->RemoveFixture(0));
  EXPECT_FALSE(extra->m_physicsBody->RemoveFixture(0));
  ClearLog();
  World()->DispatchCollisions();
  EXPECT_EQ(Log(), "");
}

TEST_F(PhysicsContacts, AnInstanceMarkedForDeletionGetsNoEvents) {
  Build(60, 2, false, [this](CInstance* self, CInstance*) {
    for (CInstance* c : m_crates)
      if (c != self) c->m_instFlags |= INSTANCE_FLAG_DELETED;
  });
  World()->Update(60, false);
  EXPECT_EQ(Count("c"), 1);
  EXPECT_EQ(Count("g"), 1);
  for (CInstance* c : m_crates) c->m_instFlags &= ~INSTANCE_FLAG_DELETED;
}

}  // namespace
