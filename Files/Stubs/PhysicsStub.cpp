// STAND-IN physics world (see PhysicsStub.h).
#include "Files/Stubs/PhysicsStub.h"

#include <algorithm>
#include <map>

namespace {
std::map<CRoom*, CPhysicsWorld*>& Worlds() {
  static std::map<CRoom*, CPhysicsWorld*> worlds;
  return worlds;
}
}  // namespace

CPhysicsFixture* PhysicsFixture_Create() { return new CPhysicsFixture(); }
void PhysicsFixture_Delete(CPhysicsFixture* fixture) { delete fixture; }

CPhysicsWorld::~CPhysicsWorld() {
  for (CPhysicsObject* b : m_bodies) delete b;
}

CPhysicsObject* CPhysicsWorld::CreateBody(CPhysicsFixture* fixture, CInstance* instance, float offsetX,
                                          float offsetY) {
  auto* body = new CPhysicsObject();
  body->instance = instance;
  body->fixture = *fixture;
  body->offsetX = offsetX;
  body->offsetY = offsetY;
  m_bodies.push_back(body);
  return body;
}

void CPhysicsWorld::DestroyBody(CPhysicsObject* body) {
  auto it = std::find(m_bodies.begin(), m_bodies.end(), body);
  if (it == m_bodies.end()) return;
  m_bodies.erase(it);
  delete body;
}

CPhysicsWorld* Room_PhysicsWorld(CRoom* room) {
  auto it = Worlds().find(room);
  return it == Worlds().end() ? nullptr : it->second;
}

void PhysicsStub_SetWorld(CRoom* room, CPhysicsWorld* world) {
  if (world)
    Worlds()[room] = world;
  else
    Worlds().erase(room);
}
