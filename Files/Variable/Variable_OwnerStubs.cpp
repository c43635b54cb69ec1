// STAND-IN rows for the subsystems the built-in variables reach that are not
// built yet (the view being drawn; sprite assets; graphics; input; the run
// loop and frame timer; asynchronous events; platform facts; layers;
// physics). Each owner deletes its rows here when it lands and defines them
// beside its own code. The stand-ins keep plain values so that
// the variables read back what was written.
#include <cstring>
#include <string>

#include "Files/Code/Error.h"
#include "Files/Instance/Instance.h"
#include "Files/Instance/InstanceServicesStub.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Variable/Variable.h"
#include "Files/Variable/Variable_OwnerServices.h"

namespace {

struct StubInput {
  int32_t mouseButton = 0, lastButton = 0, currentKey = 0, lastKey = 0, lastChar = 0;
  std::string keyboardString;
};
StubInput s_input;

int64_t s_fontTexturePageSize = 1024;

}  // namespace

// Rooms ------------------------------------------------------------------------
int32_t VarRoom_ViewCurrent() { return 0; }

// Drawing assets and graphics ---------------------------------------------------
bool VarAsset_SpriteSize(int32_t index, int32_t* width, int32_t* height, int32_t* xorigin, int32_t* yorigin) {
  if (!Sprite_Exists(index)) return false;
  *width = *height = *xorigin = *yorigin = 0;
  return true;
}
void VarGraphics_InvalidateCullRect() {}
int32_t VarGraphics_ApplicationSurface() { return static_cast<int32_t>(0xFEEEDEADu); }
int32_t VarGraphics_DisplayAA() { return 0; }
int64_t VarDraw_GetFontTexturePageSize() { return s_fontTexturePageSize; }
void VarDraw_SetFontTexturePageSize(int32_t size) { s_fontTexturePageSize = size; }

// Input ---------------------------------------------------------------------------
double VarInput_MouseX() { return 0; }
double VarInput_MouseY() { return 0; }
int32_t VarInput_GetMouseButton() { return s_input.mouseButton; }
void VarInput_SetMouseButton(int32_t b) {
  if (b >= 1 && b <= 3) s_input.mouseButton = b;
}
int32_t VarInput_GetLastButton() { return s_input.lastButton; }
void VarInput_SetLastButton(int32_t b) {
  if (b >= 1 && b <= 3) s_input.lastButton = b;
}
int32_t VarInput_GetCurrentKey() { return s_input.currentKey; }
void VarInput_SetCurrentKey(int32_t k) {
  if (k >= 0 && k <= 255) s_input.currentKey = k;
}
int32_t VarInput_GetLastKey() { return s_input.lastKey; }
void VarInput_SetLastKey(int32_t k) { s_input.lastKey = k; }
int32_t VarInput_GetLastChar() { return s_input.lastChar; }
void VarInput_SetLastChar(int32_t c) { s_input.lastChar = c; }
const char* VarInput_GetKeyboardString() { return s_input.keyboardString.c_str(); }
void VarInput_SetKeyboardString(const char* text) {
  // Keep at most 1024 characters (UTF-8 code points).
  std::string kept;
  int32_t n = 0;
  for (const char* p = text ? text : ""; *p; ++p) {
    if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80 && ++n > 1024) break;
    kept.push_back(*p);
  }
  s_input.keyboardString = kept;
}

// Run loop and timing: the run loop's own (Files/Run/Run_Variables.cpp).
bool VarDate_UseUTC() { return false; }

// Event data and platform facts ----------------------------------------------------
int32_t VarAsync_EventData() { return -1; }
int32_t VarOS_Version() { return -1; }
int32_t VarOS_BrowserWidth() { return 0; }
int32_t VarOS_BrowserHeight() { return 0; }

// Physics ------------------------------------------------------------------------------
// No instance has a body yet: every getter reads undefined, and every setter
// reports the missing world or body (returning false when the report returns).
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
// The setters that need the room's world (no world in any room yet).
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
