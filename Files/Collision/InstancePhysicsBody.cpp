// An instance's physics body, built from its object's physics shape.
#include <cmath>
#include <memory>

#include "Files/Code/Error.h"
#include "Files/Instance/Instance.h"
#include "Files/Object/Object.h"
#include "Files/Physics/PhysicsFixture_Class.h"
#include "Files/Physics/PhysicsObject.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Room/Room.h"
#include "Files/Sprite/Sprite_Main.h"

namespace {

// Any other shape kind is built as a polygon from the object's points.
constexpr int32_t kShapeCircle = 0;

// Lets unique_ptr release the fixture by its id through PhysicsFixture_Delete instead of a plain
// delete.
struct FixtureDeleter {
  void operator()(CPhysicsFixture* f) const { PhysicsFixture_Delete(f->id); }
};

const char* NameOf(const CObject* o) { return o->m_pName ? o->m_pName : ""; }

}  // namespace

// Fills a temporary fixture from the object's settings and hands it to the world. Returns quietly
// without a physics object, an existing sprite or a room with a physics world. The fixture is
// deleted on return, so CreateBody must take what it needs during the call.
void CInstance::CreatePhysicsBody(CRoom* room) {
  CObject* object = m_pObject;
  if (!object || !object->m_usesPhysics || !Sprite_Exists(m_spriteIndex)) return;
  CPhysicsWorld* world = room ? room->m_pPhysicsWorld : nullptr;
  if (!world) return;
  const float p = world->m_pixelsToMetres;
  // Deleted on every way out, a reported error included.
  std::unique_ptr<CPhysicsFixture, FixtureDeleter> fixture(PhysicsFixture_Create());
  const PhysicsPoint* points = object->m_physicsPoints;
  const int32_t count = points ? object->m_pointCount : 0;
  float offsetX = 0, offsetY = 0;
  if (object->m_shapeKind == kShapeCircle) {
    // Point 0 holds the centre and the x of point 1 the radius, so fewer than two points cannot
    // describe a circle.
    if (count < 2) {
      Error_Report("Corrupt shape data for %s\n", NameOf(object));
      return;
    }
    float scale = m_imageXScale;
    if (std::fabs(m_imageXScale - m_imageYScale) >= 0.0001f) {
      Error_Report("Image scale for physics object using circle collision should not vary across axes: %s\n",
                   NameOf(object));
      scale = 1.0f;
    }
    // The radius is in metres, but the offsets stay in pixels and are negated. With p 0.1, scale
    // 2, centre x 16 and radius 16, the radius becomes 3.2 and offsetX -32.
    fixture->SetCircleShape(points[1].x * p * scale);
    offsetX = -(points[0].x * scale);
    offsetY = -(points[0].y * scale);
  } else {
    fixture->SetPolygonShape();
    // Mirroring one axis reverses the winding of the points, so they are added last to first to
    // keep it. Negative scales on both axes amount to a half turn and need no reversal.
    const bool mirrored = m_imageXScale * m_imageYScale < 0;
    for (int32_t i = 0; i < count; i++) {
      const PhysicsPoint& pt = points[mirrored ? count - 1 - i : i];
      fixture->AddPoint(pt.x * p * m_imageXScale, pt.y * p * m_imageYScale);
    }
  }
  fixture->density = object->m_density;
  fixture->restitution = object->m_restitution;
  fixture->collisionGroup = object->m_collisionGroup;
  fixture->linearDamping = object->m_linearDamping;
  fixture->angularDamping = object->m_angularDamping;
  fixture->friction = object->m_friction;
  fixture->sensor = object->m_sensor;
  fixture->awake = object->m_awake;
  fixture->kinematic = object->m_kinematic;
  world->CreateBody(fixture.get(), this, offsetX, offsetY);
}

// The old body goes first, even if no new one follows because the object no longer uses physics or
// CreatePhysicsBody returns early.
void CInstance::ResetPhysicsBody(CRoom* room) {
  PhysicsObject_Release(this);  // through the world that owns the body
  if (m_pObject && m_pObject->m_usesPhysics) CreatePhysicsBody(room);
}
