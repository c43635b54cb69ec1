// Stand-in for physics: a room's world keeps its settings but never steps,
// no body is ever made, and the phy_* variables read as they do for an
// instance without a body.
#include "Files/Code/Error.h"
#include "Files/Function/Function_Families.h"
#include "Files/Instance/Instance.h"
#include "Files/Object/Object.h"
#include "Files/Physics/PhysicsFixture_Class.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Room/Room.h"
#include "Files/Stubs/PhysicsStub.h"
#include "Files/Stubs/StandIn.h"
#include "Files/Variable/Variable.h"
#include "Files/Variable/Variable_OwnerServices.h"

namespace {

constinit StandIn s_standIn("Physics");
PhysicsStubBodyRequest s_lastRequest;
int32_t s_requests = 0;

}  // namespace

void CPhysicsFixture::SetCircleShape(float r) {
  shape = kCircle;
  radius = r;
  points.clear();
}
void CPhysicsFixture::SetPolygonShape() {
  shape = kPolygon;
  points.clear();
}
void CPhysicsFixture::AddPoint(float x, float y) { points.push_back({x, y}); }

CPhysicsFixture* PhysicsFixture_Create() { return new CPhysicsFixture(); }
void PhysicsFixture_Delete(CPhysicsFixture* fixture) { delete fixture; }

CPhysicsWorld::CPhysicsWorld(float pixelsToMetres, int32_t updateSpeed)
    : m_pixelsToMetres(pixelsToMetres), m_updateSpeed(updateSpeed) {}
CPhysicsWorld::~CPhysicsWorld() = default;
CPhysicsWorld* CPhysicsWorld::CopyConstruct(const CPhysicsWorld& source) { return new CPhysicsWorld(source); }
void CPhysicsWorld::SetGravity(float x, float y) {
  m_gravityX = x;
  m_gravityY = y;
}

void CPhysicsWorld::Update(int32_t, bool) { s_standIn.Missing(); }

CPhysicsObject* CPhysicsWorld::CreateBody(CPhysicsFixture* fixture, CInstance* instance, float offsetX,
                                          float offsetY) {
  s_standIn.Missing();
  s_lastRequest.instance = instance;
  s_lastRequest.fixture = *fixture;
  s_lastRequest.offsetX = offsetX;
  s_lastRequest.offsetY = offsetY;
  ++s_requests;
  return nullptr;
}

void CPhysicsWorld::DestroyBody(CPhysicsObject*) {}

void Physics_InstallErrorHook() { s_standIn.Missing(); }

const PhysicsStubBodyRequest& PhysicsStub_LastBodyRequest() { return s_lastRequest; }
int32_t PhysicsStub_BodyRequests() { return s_requests; }
void PhysicsStub_Clear() {
  s_lastRequest = PhysicsStubBodyRequest{};
  s_requests = 0;
}

// The phy_* variables. No instance has a body here: every getter reads
// undefined, and every setter reports the missing world or body (returning
// false when the report returns).
namespace {

bool PhysicsGet(CInstance*, int32_t, RValue* out) {
  RValue_SetUndefined(out);
  return true;
}
bool PhysicsSetNoBody(CInstance* self, int32_t, RValue*) {
  const char* name = self && self->m_pObject && self->m_pObject->m_pName ? self->m_pObject->m_pName : "";
  Error_Report("Can not set the physics property for object \"%s\", as physics have not been enabled for this object.",
               name);
  return false;
}
// The setters that need the room's world.
bool PhysicsSetWorld(CInstance* self, int32_t index, RValue* value) {
  if (!g_RunRoom) return true;
  if (!g_RunRoom->m_pPhysicsWorld) {
    Error_Report("Can not set any physics properties as physics has not been in this room.");
    return false;
  }
  return PhysicsSetNoBody(self, index, value);
}

}  // namespace

void VarPhysics_RegisterVariables() {
  struct Row {
    const char* name;
    BuiltinVarSetter setter;
  };
  static const Row kRows[] = {
      {"phy_rotation", PhysicsSetNoBody},        {"phy_position_x", PhysicsSetWorld},
      {"phy_position_y", PhysicsSetWorld},       {"phy_angular_velocity", PhysicsSetNoBody},
      {"phy_linear_velocity_x", PhysicsSetWorld}, {"phy_linear_velocity_y", PhysicsSetWorld},
      {"phy_speed_x", PhysicsSetWorld},          {"phy_speed_y", PhysicsSetWorld},
      {"phy_angular_damping", PhysicsSetNoBody}, {"phy_linear_damping", PhysicsSetNoBody},
      {"phy_bullet", PhysicsSetNoBody},          {"phy_fixed_rotation", PhysicsSetNoBody},
      {"phy_active", PhysicsSetNoBody},          {"phy_mass", nullptr},
      {"phy_inertia", nullptr},                  {"phy_com_x", nullptr},
      {"phy_com_y", nullptr},                    {"phy_speed", nullptr},
      {"phy_dynamic", nullptr},                  {"phy_kinematic", nullptr},
      {"phy_sleeping", nullptr},                 {"phy_position_xprevious", nullptr},
      {"phy_position_yprevious", nullptr},       {"phy_collision_points", nullptr},
      {"phy_collision_x", nullptr},              {"phy_collision_y", nullptr},
      {"phy_col_normal_x", nullptr},             {"phy_col_normal_y", nullptr},
  };
  for (const Row& r : kRows) Variable_BuiltIn_Add(r.name, PhysicsGet, r.setter);
}

void Physics_RegisterFunctions() { s_standIn.Missing(); }
