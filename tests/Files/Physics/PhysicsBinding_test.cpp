// Binding definitions to instances, collision categories, and the
// operations on one body.
#include <limits>
#include <string>

#include "Files/Object/Event.h"
#include "PhysicsTestFixture.h"

namespace {

using PhysicsBinding = PhysicsTest;

// The tests ask the filter directly about two fixtures, so no world step is needed to see whether
// they would collide.
CRunnerContactFilter s_filter;

// Fixture ids count up from 0 on each body, so the default means the first one bound. The instance
// must already have a body, and that fixture must still be on it.
uint32_t CategoryOf(const CInstance* inst, int32_t fixture = 0) {
  return PhysicsFilter_Category(inst->m_physicsBody->FindFixture(fixture));
}
uint32_t MaskOf(const CInstance* inst, int32_t fixture = 0) {
  return PhysicsFilter_Mask(inst->m_physicsBody->FindFixture(fixture));
}

TEST_F(PhysicsBinding, CategoriesFollowCollisionEvents) {
  AddObject(0, "A");
  AddObject(1, "B");
  AddObject(2, "loner");
  On(0, EVENT_COLLISION, 1, "");
  // The pairs are worked out from the events added so far, so this comes after the last On and
  // before any body is made.
  Pairs();
  MakeWorld();
  CInstance* a = m_room->CreateInstance(0, 0, 0);
  EXPECT_EQ(BindBox(a, 5, 5, 1), 0);
  // Categories are given out as bodies are made: A takes slot 0 and bit 1, B takes slot 1 and bit
  // 2. A's mask is 0 at first because its partner has no bit yet.
  EXPECT_EQ(CategoryOf(a), 1u);
  EXPECT_EQ(MaskOf(a), 0u);
  CInstance* b = m_room->CreateInstance(100, 0, 1);
  BindBox(b, 5, 5, 1);
  EXPECT_EQ(CategoryOf(b), 2u);
  // Only A has the event, but B's mask still holds A's bit: a pair counts for both sides.
  EXPECT_EQ(MaskOf(b), 1u);
  EXPECT_EQ(MaskOf(a), 2u);  // refreshed when B's body was made
  EXPECT_EQ(World()->m_categories[0].objectIndex, 0);
  EXPECT_EQ(World()->m_categories[1].maskBits, 1u);
  CInstance* c = m_room->CreateInstance(200, 0, 2);
  BindBox(c, 5, 5, 1);
  // An object without collision events takes no slot, so its category and mask are 0 and the
  // filter turns it away from everything here.
  EXPECT_EQ(CategoryOf(c), 0u);
  EXPECT_EQ(MaskOf(c), 0u);
  EXPECT_EQ(c->m_physicsBody->m_categorySlot, -1);
  EXPECT_TRUE(s_filter.ShouldCollide(a->m_physicsBody->FindFixture(0), b->m_physicsBody->FindFixture(0)));
  EXPECT_FALSE(s_filter.ShouldCollide(a->m_physicsBody->FindFixture(0), c->m_physicsBody->FindFixture(0)));
}

TEST_F(PhysicsBinding, SelfCollisionChildrenAndGroups) {
  AddObject(0, "ball");
  AddObject(1, "wall");
  AddObject(2, "crate");
  AddObject(3, "red crate", 2);
  On(0, EVENT_COLLISION, 0, "");
  On(2, EVENT_COLLISION, 1, "");  // the child inherits it: one partner each
  Pairs();
  MakeWorld();
  CInstance* b1 = m_room->CreateInstance(0, 0, 0);
  CInstance* b2 = m_room->CreateInstance(0, 0, 0);
  BindBox(b1, 5, 5, 1);
  BindBox(b2, 5, 5, 1);
  // An event with its own object puts the object's own bit in its mask, so two balls collide.
  EXPECT_TRUE(s_filter.ShouldCollide(b1->m_physicsBody->FindFixture(0), b2->m_physicsBody->FindFixture(0)));
  CInstance* crate = m_room->CreateInstance(0, 0, 2);
  CInstance* red = m_room->CreateInstance(0, 0, 3);
  BindBox(crate, 5, 5, 1);
  BindBox(red, 5, 5, 1);
  // The child has the same single partner as its parent, so both share one slot, recorded under
  // the parent's index 2. Parenting thus saves category bits.
  EXPECT_EQ(red->m_physicsBody->m_categorySlot, crate->m_physicsBody->m_categorySlot);
  EXPECT_EQ(World()->m_categories[crate->m_physicsBody->m_categorySlot].objectIndex, 2);
  // A shared negative group keeps them apart whatever the masks say.
  for (CInstance* i : {b1, b2}) {
    // The filter data is copied, changed and set again; b2Fixture offers no direct write to it.
    // Equal negative groups decide before the masks are looked at, so the pair that collided above
    // no longer does.
    b2Filter f = i->m_physicsBody->FindFixture(0)->GetFilterData();
    f.groupIndex = -3;
    i->m_physicsBody->FindFixture(0)->SetFilterData(f);
  }
  EXPECT_FALSE(s_filter.ShouldCollide(b1->m_physicsBody->FindFixture(0), b2->m_physicsBody->FindFixture(0)));
}

TEST_F(PhysicsBinding, TheThirtyThirdObjectGetsNoCategory) {
  // Each object collides with itself and so needs a category of its own. The bits are 32 wide:
  // objects 0 to 31 take them all and object 32 finds none left.
  for (int32_t i = 0; i < 33; i++) {
    AddObject(i, ("o" + std::to_string(i)).c_str());
    On(i, EVENT_COLLISION, i, "");
  }
  Pairs();
  MakeWorld();
  for (int32_t i = 0; i < 32; i++) BindBox(m_room->CreateInstance(0, 0, i), 5, 5, 1);
  CInstance* last = m_room->CreateInstance(0, 0, 32);
  EXPECT_THROW(BindBox(last, 5, 5, 1), QBTSLException);
  EXPECT_STREQ(Error_LastReportText(),
               "Unable to assign a collision category for object o32.\nConsider using parenting to reduce collision "
               "overheads where possible.");
  g_ErrorSuppress = true;
  // With the error suppressed the binding goes through, but the fixture has no category and no
  // mask, so it collides with nothing. Id 0 shows that the attempt that threw used up no fixture
  // id.
  EXPECT_EQ(BindBox(last, 5, 5, 1), 0);
  EXPECT_EQ(CategoryOf(last), 0u);
  EXPECT_EQ(MaskOf(last), 0u);
}

TEST_F(PhysicsBinding, ASecondDefinitionJoinsTheBody) {
  AddObject(0, "A");
  AddObject(1, "B");
  Pairs();
  MakeWorld();
  CInstance* a = m_room->CreateInstance(0, 0, 0);
  CInstance* b = m_room->CreateInstance(50, 0, 1);
  // B is bound first so that A's first id, again 0, shows that the ids are not shared between
  // bodies.
  EXPECT_EQ(BindBox(b, 5, 5, 0), 0);
  EXPECT_EQ(BindBox(a, 5, 5, 0), 0);  // static
  b2Body* body = BodyOf(a);
  EXPECT_EQ(BindBox(a, 2, 2, 3), 1);   // ids count per body
  EXPECT_EQ(BodyOf(a), body);
  EXPECT_EQ(body->GetType(), b2_staticBody);  // it had a fixture already
  EXPECT_TRUE(a->m_physicsBody->RemoveFixture(0));
  EXPECT_TRUE(a->m_physicsBody->RemoveFixture(1));
  // Ids are not used again: 0 and 1 were removed and the next is 2. The body is empty by now, so
  // the density of 3 decides its type and it turns from static to dynamic.
  EXPECT_EQ(BindBox(a, 2, 2, 3), 2);
  EXPECT_EQ(body->GetType(), b2_dynamicBody);  // no fixture left: the type follows
  EXPECT_EQ(a->m_physicsBody->GetDensity(2), 3.0f);
  EXPECT_EQ(a->m_physicsBody->GetDensity(0), 0.0f);  // unknown id
}

TEST_F(PhysicsBinding, ForcesVelocitiesAndRotation) {
  AddObject(0, "A");
  Pairs();
  MakeWorld();
  CInstance* rock = m_room->CreateInstance(0, 0, 0);
  // Density 0 makes the rock static and density 1 makes the crate dynamic; the checks below
  // compare how the two respond.
  BindBox(rock, 5, 5, 0);
  CInstance* crate = m_room->CreateInstance(100, 0, 0);
  BindBox(crate, 5, 5, 1);
  CPhysicsObject* r = rock->m_physicsBody;
  CPhysicsObject* c = crate->m_physicsBody;

  r->ApplyForce(0, 0, 10, 0);
  r->ApplyImpulse(0, 0, 10, 0);
  EXPECT_EQ(BodyOf(rock)->GetLinearVelocity().x, 0.0f);
  // The crate is put to sleep first to show that an impulse wakes it.
  BodyOf(crate)->SetAwake(false);
  // Applied at the centre of mass, the impulse causes no spin, so the speed is simply 1 / mass.
  c->ApplyImpulse(BodyOf(crate)->GetWorldCenter().x, BodyOf(crate)->GetWorldCenter().y, 1, 0);
  EXPECT_TRUE(BodyOf(crate)->IsAwake());
  EXPECT_FLOAT_EQ(BodyOf(crate)->GetLinearVelocity().x, 1.0f / BodyOf(crate)->GetMass());
  c->ApplyAngularImpulse(0.5f);
  EXPECT_NE(BodyOf(crate)->GetAngularVelocity(), 0.0f);

  // A zero velocity leaves a static body static; the first non-zero one turns it kinematic, since
  // a static body cannot move.
  r->SetLinearVelocity(0, 0);
  EXPECT_EQ(BodyOf(rock)->GetType(), b2_staticBody);
  r->SetLinearVelocity(2, 0);
  EXPECT_EQ(BodyOf(rock)->GetType(), b2_kinematicBody);
  EXPECT_EQ(BodyOf(rock)->GetLinearVelocity().x, 2.0f);

  // Angles are passed in degrees and kept in radians, so 90 becomes pi / 2. Angular velocity is
  // converted the same way: 180 becomes pi.
  c->SetRotation(90);
  EXPECT_NEAR(BodyOf(crate)->GetAngle(), 3.1415927f / 2, 1e-6f);
  c->SetPosition(1, 2);
  EXPECT_EQ(BodyOf(crate)->GetPosition().y, 2.0f);
  c->SetAngularVelocity(180);
  EXPECT_NEAR(BodyOf(crate)->GetAngularVelocity(), 3.1415927f, 1e-5f);

  // Values the library would stop the program on are refused as errors.
  g_ErrorSuppress = true;
  // A refused value leaves the old one in place: x stays 1 from the SetPosition above, and the
  // density stays 1.
  c->SetPosition(std::numeric_limits<float>::infinity(), 0);
  EXPECT_EQ(BodyOf(crate)->GetPosition().x, 1.0f);
  c->SetDensity(0, -1);
  EXPECT_EQ(c->GetDensity(0), 1.0f);
  c->SetMassProperties(1, 0, 0, 0.5f);
  EXPECT_FLOAT_EQ(BodyOf(crate)->GetMass(), 1.0f);
  // The refusals above have already set this flag, so it is cleared to make the last check speak
  // for its own call.
  g_ErrorRaised = false;
  // With mass 1 and the centre 5 away, m·d² is 25, far above the inertia of 0.5. The call before
  // passes because its centre is at 0.
  c->SetMassProperties(1, 5, 0, 0.5f);  // inertia below m·d²
  EXPECT_TRUE(g_ErrorRaised);
}

TEST_F(PhysicsBinding, OverlapTest) {
  AddObject(0, "A");
  Pairs();
  // At scale 1 the pixel and world units are the same, so the distances below can be read
  // directly.
  MakeWorld(1.0f);
  CInstance* a = m_room->CreateInstance(0, 0, 0);
  CInstance* b = m_room->CreateInstance(10, 0, 0);
  CInstance* bare = m_room->CreateInstance(0, 0, 0);
  BindBox(a, 2, 2, 0);
  BindBox(b, 2, 2, 0);
  // The boxes reach 2 to each side, so a covers x from -2 to 2 and b from 8 to 12. Tested at 9, a
  // covers 7 to 11 and meets b.
  EXPECT_FALSE(World()->TestOverlap(a, b, 0, 0, 0));
  EXPECT_TRUE(World()->TestOverlap(a, b, 9, 0, 0));
  EXPECT_TRUE(World()->TestOverlap(a, a, 1, 1, 0.3f));
  // An instance without a body overlaps nothing, even at the same position.
  EXPECT_FALSE(World()->TestOverlap(a, bare, 0, 0, 0));
}

}  // namespace
