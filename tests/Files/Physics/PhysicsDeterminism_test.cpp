// A golden run: a stack of boxes stepped frame by frame lands in the same
// state every time.
#include <cstring>

#include "Files/Object/Event.h"
#include "PhysicsTestFixture.h"

namespace {

using PhysicsDeterminism = PhysicsTest;

uint64_t Mix(uint64_t h, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  for (int i = 0; i < 4; i++) {
    h ^= (bits >> (8 * i)) & 0xFFu;
    h *= 1099511628211ull;
  }
  return h;
}

// 50 boxes stacked on a static ground, 600 frames; the hash of every body's
// position, angle and velocities and of the instances' copied-back places.
uint64_t RunStack(CRoom* room, float* topY) {
  CPhysicsWorld* world = room->m_pPhysicsWorld;
  std::vector<CInstance*> boxes;
  CInstance* ground = room->CreateInstance(320, 1000, 0);
  CPhysicsFixture* f = PhysicsFixture_Create();
  f->SetBoxShape(300 * 0.1f, 10 * 0.1f);
  world->CreateBody(f, ground, 0, 0);
  f->SetBoxShape(8 * 0.1f, 8 * 0.1f);
  f->density = 1;
  f->friction = 0.6f;
  for (int i = 0; i < 50; i++) {
    CInstance* box = room->CreateInstance(320.0f + (i % 3) * 0.5f, 980.0f - 17.0f * i, 0);
    world->CreateBody(f, box, 0, 0);
    boxes.push_back(box);
  }
  PhysicsFixture_Delete(f->id);
  for (int frame = 0; frame < 600; frame++) world->Update(60, false);
  *topY = boxes.back()->m_y;
  uint64_t h = 14695981039346656037ull;
  for (CInstance* box : boxes) {
    const b2Body* b = box->m_physicsBody->m_body;
    h = Mix(h, b->GetPosition().x);
    h = Mix(h, b->GetPosition().y);
    h = Mix(h, b->GetAngle());
    h = Mix(h, b->GetLinearVelocity().x);
    h = Mix(h, b->GetLinearVelocity().y);
    h = Mix(h, b->GetAngularVelocity());
    h = Mix(h, box->m_x);
    h = Mix(h, box->m_y);
    h = Mix(h, box->m_imageAngle);
  }
  return h;
}

TEST_F(PhysicsDeterminism, AStackOfFiftyBoxesGivesTheSameHashEveryRun) {
  AddObject(0, "box");
  On(0, EVENT_COLLISION, 0, "");
  Pairs();
  MakeWorld(0.1f, 60);
  float top1 = 0, top2 = 0;
  const uint64_t first = RunStack(m_room, &top1);
  MakeWorld(0.1f, 60);
  const uint64_t second = RunStack(m_room, &top2);
  EXPECT_EQ(first, second);
  EXPECT_EQ(top1, top2);
  // The golden state of this library build.
  EXPECT_EQ(first, 0x83653b6ab8713119u) << std::hex << first;
  // The stack stands: its top box stays about 50 boxes above the ground.
  EXPECT_LT(top1, 260.0f);
}

}  // namespace
