// Contacts recorded during the step and dispatched as collision events.
#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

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

// A hundred pairs in one frame, more than the pair index first has room
// for: each sub-step's push still finds its pair's record, so every crate
// has one record holding both sub-steps (and, while the crates land, the
// library's extra report of a time-of-impact step).
TEST_F(PhysicsContacts, ManyRestingPairsMergeTheirSubSteps) {
  Build(60, 0);
  for (int i = 0; i < 100; i++) {
    CInstance* c = m_room->CreateInstance(2.0f + 3.9f * i, 88.5f, kCrate);
    BindBox(c, 1.5f, 1.5f, 1);
    m_crates.push_back(c);
  }
  for (int frame = 0; frame < 3; frame++) {
    ClearLog();
    m_points.clear();
    World()->Update(30, false);  // two sub-steps
    EXPECT_EQ(Count("g"), 100) << frame;
    EXPECT_EQ(Count("c"), 100) << frame;
    for (int32_t points : m_points) {
      if (frame == 0) EXPECT_TRUE(points == 4 || points == 6) << points;
      else EXPECT_EQ(points, 4) << frame;
    }
  }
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

// A record holds one manifold per sub-step, in the order of the sub-steps:
// a tilted crate landing and rocking, stepped twice a frame, reports the
// very points and normals the same crate stepped once a frame reports over
// two frames.
TEST_F(PhysicsContacts, SubStepManifoldsKeepTheirOrder) {
  std::vector<float> seen;
  Build(60, 0, false, [&](CInstance* self, CInstance*) {
    const int32_t n = World()->GetCollisionPointCount(self);
    for (int32_t i = 0; i < n; i++) {
      float p[4];
      ASSERT_TRUE(World()->GetCollisionPoint(self, i, &p[0], &p[1]));
      ASSERT_TRUE(World()->GetCollisionNormal(self, i, &p[2], &p[3]));
      seen.insert(seen.end(), p, p + 4);
    }
    float x = 0, y = 0;
    EXPECT_FALSE(World()->GetCollisionPoint(self, n, &x, &y));
  });
  CInstance* crate = m_room->CreateInstance(100, 60, kCrate);
  const auto run = [&](int32_t stepsPerSecond, int frames) {
    seen.clear();
    MakeWorld(0.1f, 60);
    for (CInstance* inst : {m_ground, crate}) inst->SetImageAngle(inst == crate ? 25.0f : 0.0f);
    m_ground->m_x = 200, m_ground->m_y = 100, crate->m_x = 100, crate->m_y = 60;
    BindBox(m_ground, 200, 10, 0);
    BindBox(crate, 10, 10, 1);
    for (int frame = 0; frame < frames; frame++) World()->Update(stepsPerSecond, false);
    return seen;
  };
  const std::vector<float> once = run(60, 80), twice = run(30, 40);
  EXPECT_GT(once.size(), 4u * 40);
  EXPECT_EQ(once, twice);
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

// The points stay where they were when the other body goes during the
// event: they are worked out with its shape as it was.
TEST_F(PhysicsContacts, PointsOutliveTheOtherBodyDuringTheEvent) {
  std::vector<float> before, after;
  const auto points = [this](CInstance* self) {
    std::vector<float> p;
    for (int32_t i = 0; i < World()->GetCollisionPointCount(self); i++) {
      float v[4];
      EXPECT_TRUE(World()->GetCollisionPoint(self, i, &v[0], &v[1]));
      EXPECT_TRUE(World()->GetCollisionNormal(self, i, &v[2], &v[3]));
      p.insert(p.end(), v, v + 4);
    }
    return p;
  };
  Build(60, 1, false, [&](CInstance* self, CInstance* other) {
    before = points(self);
    PhysicsObject_Release(other);
    after = points(self);
  });
  World()->Update(30, false);  // two sub-steps
  EXPECT_EQ(before.size(), 16u);
  EXPECT_EQ(after, before);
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

// The library gives new fixtures the places of freed ones: a fixture made
// where a forgotten one was, touching the same ground, is a new pair and gets
// a record of its own, not the waiting one that lost its fixture.
TEST_F(PhysicsContacts, AFixtureMadeInAForgottenOnesPlaceGetsItsOwnRecord) {
  bool stop = true;
  Build(60, 2, false, [&stop](CInstance*, CInstance*) {
    if (stop) Error_Report("stop");
  });
  EXPECT_THROW(World()->Update(60, false), QBTSLException);
  ASSERT_EQ(World()->m_contacts.count, 1);
  std::vector<b2Fixture*> before, after;
  for (CInstance* c : m_crates) {
    before.push_back(c->m_physicsBody->FindFixture(0));
    EXPECT_TRUE(c->m_physicsBody->RemoveFixture(0));
  }
  for (CInstance* c : m_crates) after.push_back(c->m_physicsBody->FindFixture(BindBox(c, 10, 10, 1)));
  ASSERT_TRUE(std::is_permutation(before.begin(), before.end(), after.begin())) << "no place was taken again";
  stop = false;
  ClearLog();
  World()->Update(60, false);
  EXPECT_EQ(Count("c"), 2);
  EXPECT_EQ(Count("g"), 2);
  EXPECT_EQ(World()->m_contacts.count, 0);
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

// The order in which a frame's records raise their events: the record made
// last first, each pair once. Four sub-steps a frame over a chain floor:
// crates resting (one across two edges, so two library contacts share a
// record), a stack of three, balls bouncing (touches that begin and end
// inside one frame) and a sensor falling through a crate. Instances are
// numbered in the order they were made: 0 the floor, 1-6 crates (3, 4, 5 the
// stack), 7-12 balls, 13 the sensor.
class PhysicsContactOrder : public PhysicsTest {
 protected:
  static constexpr int32_t kFloor = 0, kCrate = 1, kBall = 2, kGhost = 3;

  void Build() {
    AddObject(kFloor, "floor");
    AddObject(kCrate, "crate");
    AddObject(kBall, "ball");
    AddObject(kGhost, "ghost");
    const int32_t pairs[][2] = {{kCrate, kFloor}, {kCrate, kCrate}, {kBall, kFloor},
                                {kBall, kCrate},  {kBall, kBall},   {kGhost, kCrate}};
    const Body note = [this](CInstance* self, CInstance* other) { m_events.emplace_back(self, other); };
    for (const auto& p : pairs) {
      On(p[0], EVENT_COLLISION, p[1], "", note);
      if (p[0] != p[1]) On(p[1], EVENT_COLLISION, p[0], "", note);
    }
    Pairs();
    MakeWorld(0.1f, 120);
    World()->SetGravity(0, 40);
    Bind(Make(0, 400, kFloor), [](CPhysicsFixture* f, float s) {
      f->SetChainShape(false);
      for (int x = 0; x <= 640; x += 40) f->AddPoint(x * s, 0);
    });
    const float crates[][2] = {{60, 389}, {120, 389}, {320, 389}, {320, 368}, {320, 347}, {500, 389}};
    for (const auto& c : crates) BindBox(Make(c[0], c[1], kCrate), 10, 10, 1);
    const float balls[][3] = {{150, 330, 0.9f}, {175, 300, 0.7f}, {430, 350, 0.95f},
                              {445, 320, 0.8f}, {325, 280, 0.85f}, {590, 360, 0.9f}};
    for (const auto& b : balls)
      Bind(Make(b[0], b[1], kBall), [&](CPhysicsFixture* f, float s) {
        f->SetCircleShape(6 * s);
        f->density = 1;
        f->restitution = b[2];
      });
    BindBox(Make(500, 300, kGhost), 4, 4, 1, true);
  }
  CInstance* Make(float x, float y, int32_t object) {
    m_made.push_back(m_room->CreateInstance(x, y, object));
    return m_made.back();
  }
  int NumberOf(const CInstance* inst) const {
    for (size_t i = 0; i < m_made.size(); i++)
      if (m_made[i] == inst) return static_cast<int>(i);
    return -1;
  }
  static bool Touching(const CInstance* a, const CInstance* b) {
    for (const b2ContactEdge* e = BodyOf(a)->GetContactList(); e; e = e->next)
      if (e->other == BodyOf(b) && e->contact->IsTouching()) return true;
    return false;
  }

  std::vector<CInstance*> m_made;
  std::vector<std::pair<CInstance*, CInstance*>> m_events;
};

TEST_F(PhysicsContactOrder, RecordsRaiseTheirEventsLastMadeFirst) {
  // "self>other" per event, frame by frame.
  const char* const expected[] = {
      "",
      "0>1 1>0 0>2 2>0 0>3 3>0 0>6 6>0",
      "3>4 4>3 0>1 1>0 0>2 2>0 0>3 3>0 0>6 6>0",
      "4>5 5>4 0>1 1>0 0>2 2>0 0>3 3>0 3>4 4>3 0>6 6>0",
      "0>1 1>0 0>2 2>0 0>3 3>0 3>4 4>3 4>5 5>4 0>6 6>0",
      "0>1 1>0 0>2 2>0 0>3 3>0 3>4 4>3 4>5 5>4 0>6 6>0",
      "0>1 1>0 0>2 2>0 0>3 3>0 3>4 4>3 4>5 5>4 0>6 6>0",
      "0>1 1>0 0>2 2>0 0>3 3>0 3>4 4>3 4>5 5>4 0>6 6>0",
      "0>1 1>0 0>2 2>0 0>3 3>0 3>4 4>3 4>5 5>4 0>6 6>0",
      "0>1 1>0 0>2 2>0 0>3 3>0 3>4 4>3 4>5 5>4 0>6 6>0",
      "0>1 1>0 0>2 2>0 0>3 3>0 3>4 4>3 4>5 5>4 0>6 6>0",
      "0>1 1>0 0>2 2>0 0>3 3>0 3>4 4>3 4>5 5>4 0>6 6>0",
      "0>12 12>0 0>1 1>0 0>2 2>0 0>3 3>0 3>4 4>3 4>5 5>4 0>6 6>0",
      "0>9 9>0 0>1 1>0 0>2 2>0 0>3 3>0 3>4 4>3 4>5 5>4 0>6 6>0",
      "0>1 1>0 0>2 2>0 0>3 3>0 3>4 4>3 4>5 5>4 0>6 6>0",
      "5>11 11>5 0>1 1>0 0>2 2>0 0>3 3>0 3>4 4>3 4>5 5>4 0>6 6>0",
      "0>7 7>0 0>1 1>0 0>2 2>0 0>3 3>0 3>4 4>3 4>5 5>4 0>6 6>0",
      "0>1 1>0 0>2 2>0 0>3 3>0 3>4 4>3 4>5 5>4 0>6 6>0",
      // Crates 1, 2 and 6 went to sleep: asleep, they are solved no more.
      "6>13 13>6 0>10 10>0 0>3 3>0 3>4 4>3 4>5 5>4",
      "0>3 3>0 3>4 4>3 4>5 5>4",
      "0>8 8>0 0>3 3>0 3>4 4>3 4>5 5>4",
  };
  Build();
  int begunAndEnded = 0;
  for (size_t frame = 0; frame < std::size(expected); frame++) {
    std::vector<std::pair<CInstance*, CInstance*>> touching;
    for (CInstance* a : m_made)
      for (CInstance* b : m_made)
        if (a != b && Touching(a, b)) touching.emplace_back(a, b);
    m_events.clear();
    World()->Update(30, false);
    std::string log;
    for (const auto& [self, other] : m_events) {
      log += (log.empty() ? "" : " ") + std::to_string(NumberOf(self)) + ">" + std::to_string(NumberOf(other));
      const bool before = std::find(touching.begin(), touching.end(), std::make_pair(self, other)) != touching.end();
      begunAndEnded += !before && !Touching(self, other);
    }
    EXPECT_EQ(log, expected[frame]) << "frame " << frame;
  }
  // Four of those touches began and ended inside their frame, two events each.
  EXPECT_EQ(begunAndEnded, 8);
}

}  // namespace
