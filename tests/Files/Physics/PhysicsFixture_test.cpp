// Fixture definitions: ids, shapes, points and the polygon check.
#include "PhysicsTestFixture.h"

namespace {

using FixtureDefinitions = PhysicsTest;

// Checks fixture definitions alone and then bound to bodies: how ids are handed out, which shapes
// take points, and what the polygon check and the binding refuse. Definition ties one definition
// to a scope, creating it where it is declared and deleting it by id at the end, even when an
// assertion leaves the test early. With g_ErrorSuppress set a failing call returns and leaves its
// report text to compare. Without it the reported errors tested here arrive as QBTSLException.
struct Definition {
  CPhysicsFixture* f = PhysicsFixture_Create();
  ~Definition() { PhysicsFixture_Delete(f->id); }
};

TEST_F(FixtureDefinitions, IdsCountUpAndAreNeverReused) {
  CPhysicsFixture* a = PhysicsFixture_Create();
  const int32_t first = a->id;
  // Only a lower bound, since earlier tests in the same process may have used up ids.
  EXPECT_GE(first, 1);
  EXPECT_EQ(PhysicsFixture_Find(first), a);
  EXPECT_TRUE(PhysicsFixture_Delete(first));
  EXPECT_FALSE(PhysicsFixture_Delete(first));
  EXPECT_EQ(PhysicsFixture_Find(first), nullptr);
  CPhysicsFixture* b = PhysicsFixture_Create();
  // The deleted id is not handed out again, so an id kept after its delete cannot come to mean a
  // newer definition.
  EXPECT_EQ(b->id, first + 1);
  EXPECT_FLOAT_EQ(b->friction, 0.2f);
  EXPECT_TRUE(b->awake);
  EXPECT_EQ(b->categoryBits, 1u);
  EXPECT_EQ(b->maskBits, 0xFFFFu);
  // Negative friction is clamped to 0, not stored or refused.
  b->SetFriction(-3);
  EXPECT_EQ(b->friction, 0.0f);
  PhysicsFixture_Delete(b->id);
}

// The sign of the turn at each corner decides. With y pointing down, the first triangle turns by
// 10 * 10 = 100, clockwise, and its reverse by -100. The concave case fails at (2, 2), where edges
// (-8, 2) and (-2, 8) give -64 + 4 = -60. A turn of 0, as at (5, 0), passes.
TEST_F(FixtureDefinitions, PolygonWindingAndConvexity) {
  struct Case {
    std::initializer_list<std::pair<float, float>> points;
    bool ok;
  } cases[] = {
      {{{0, 0}, {10, 0}, {10, 10}}, true},            // clockwise on screen
      {{{10, 10}, {10, 0}, {0, 0}}, false},           // the other way round
      {{{0, 0}, {5, 0}, {10, 0}, {10, 10}}, true},    // a point on an edge's line
      {{{0, 0}, {10, 0}, {2, 2}, {0, 10}}, false},    // concave
  };
  for (const Case& c : cases) {
    Definition d;
    d.f->SetPolygonShape();
    // Suppressed so that a flagged point returns false instead of throwing. The raised flag is
    // cleared for each case, or one failure would show in the next.
    g_ErrorSuppress = true;
    g_ErrorRaised = false;
    bool last = true;
    for (auto [x, y] : c.points) last = d.f->AddPoint(x, y);
    EXPECT_EQ(last, c.ok);
    EXPECT_EQ(g_ErrorRaised, !c.ok);
    if (!c.ok) {
      char expected[160];
      std::snprintf(expected, sizeof expected,
                    "ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", d.f->id);
      EXPECT_STREQ(Error_LastReportText(), expected);
    }
    EXPECT_EQ(d.f->pointCount, static_cast<int32_t>(c.points.size()));  // kept even when flagged
  }
}

TEST_F(FixtureDefinitions, PointLimitsPerShape) {
  Definition d;
  EXPECT_THROW(d.f->AddPoint(1, 1), QBTSLException);
  EXPECT_STREQ(Error_LastReportText(), "physics_fixture_add_point called without shape having been set");

  d.f->SetPolygonShape();
  // Steps of 45 degrees on a circle of 10. Rising angles run clockwise with y down, so the winding
  // check stays quiet.
  for (int i = 0; i < 8; i++) d.f->AddPoint(10 * std::cos(i * 0.7853982f), 10 * std::sin(i * 0.7853982f));
  EXPECT_EQ(d.f->pointCount, 8);
  EXPECT_FALSE(d.f->AddPoint(0, 0));  // a ninth is refused
  EXPECT_EQ(d.f->pointCount, 8);
  d.f->SetPolygonShape();  // again: empty
  EXPECT_EQ(d.f->pointCount, 0);
  EXPECT_EQ(d.f->pointCapacity, 8);

  d.f->SetChainShape(false);
  // A chain has no limit of 8 and grows by half when full: the 9th point takes the capacity from 8
  // to 12, the 13th from 12 to 18.
  int capacities[20];
  for (int i = 0; i < 20; i++) {
    EXPECT_TRUE(d.f->AddPoint(static_cast<float>(i), static_cast<float>(i % 2)));
    capacities[i] = d.f->pointCapacity;
  }
  EXPECT_EQ(capacities[7], 8);
  EXPECT_EQ(capacities[8], 12);
  EXPECT_EQ(capacities[12], 18);

  // Circles, edges and boxes take no points; their setters leave none behind.
  d.f->SetPolygonShape();
  d.f->AddPoint(0, 0);
  d.f->AddPoint(1, 0);
  d.f->SetCircleShape(2);
  EXPECT_EQ(d.f->pointCount, 0);
  EXPECT_EQ(d.f->points, nullptr);
  EXPECT_FALSE(d.f->AddPoint(0, 0));
  d.f->SetPolygonShape();
  d.f->AddPoint(0, 0);
  d.f->SetBoxShape(1, 1);
  EXPECT_EQ(d.f->pointCount, 0);
  EXPECT_FALSE(d.f->AddPoint(0, 0));
  d.f->SetEdgeShape(0, 0, 3, 4);
  // An edge keeps its two ends as points, yet takes no more.
  EXPECT_EQ(d.f->pointCount, 2);
  EXPECT_FALSE(d.f->AddPoint(0, 0));
}

TEST_F(FixtureDefinitions, BindingReportsMissingOrTooFewPoints) {
  MakeWorld();
  AddObject(0, "rock");
  Pairs();
  CInstance* a = m_room->CreateInstance(10, 10, 0);
  Definition d;
  EXPECT_THROW(World()->CreateBody(d.f, a, 0, 0), QBTSLException);
  EXPECT_STREQ(Error_LastReportText(), "No fixture shape data present for rock\n");
  d.f->SetPolygonShape();
  d.f->AddPoint(0, 0);
  d.f->AddPoint(1, 0);
  EXPECT_THROW(World()->CreateBody(d.f, a, 0, 0), QBTSLException);
  EXPECT_STREQ(Error_LastReportText(), "Too few vertices in polygon shape fixture for rock");
  // With errors suppressed the library's own refusal follows; no body is made.
  g_ErrorSuppress = true;
  EXPECT_EQ(World()->CreateBody(d.f, a, 0, 0), -1);
  EXPECT_STREQ(Error_LastReportText(), "m_count >= 3 ");
  EXPECT_EQ(a->m_physicsBody, nullptr);
  // Points the library cannot make a polygon of are refused before it sees them.
  d.f->SetPolygonShape();
  // Three points on one line enclose no area, though their count is enough.
  for (auto [x, y] : {std::pair{0.0f, 0.0f}, {1.0f, 0.0f}, {2.0f, 0.0f}}) d.f->AddPoint(x, y);
  EXPECT_EQ(World()->CreateBody(d.f, a, 0, 0), -1);
  EXPECT_EQ(a->m_physicsBody, nullptr);
  d.f->SetChainShape(true);
  // The repeated point would give the chain an edge of no length.
  d.f->AddPoint(0, 0);
  d.f->AddPoint(0, 0);
  d.f->AddPoint(5, 5);
  EXPECT_EQ(World()->CreateBody(d.f, a, 0, 0), -1);
  EXPECT_EQ(a->m_physicsBody, nullptr);
}

TEST_F(FixtureDefinitions, ChangingADefinitionLeavesBoundBodiesAlone) {
  MakeWorld();
  AddObject(0, "rock");
  Pairs();
  CInstance* a = m_room->CreateInstance(10, 10, 0);
  Definition d;
  d.f->SetChainShape(false);
  // Ten points, more than a polygon may hold, so the chain's own storage is used.
  for (int i = 0; i < 10; i++) d.f->AddPoint(static_cast<float>(i), static_cast<float>(i % 2));
  d.f->density = 2;
  ASSERT_EQ(World()->CreateBody(d.f, a, 0, 0), 0);
  // The same chain binds twice.
  ASSERT_EQ(World()->CreateBody(d.f, a, 0, 0), 1);
  // The definition now changes density and drops its points. The body must still show density 2
  // and a chain, so it cannot depend on the definition's data after binding.
  d.f->density = 7;
  d.f->SetCircleShape(1);
  EXPECT_FLOAT_EQ(a->m_physicsBody->GetDensity(0), 2.0f);
  EXPECT_EQ(a->m_physicsBody->FindFixture(1)->GetType(), b2Shape::e_chain);
}

}  // namespace
