// Stand-in for the legacy 3D built-ins and their lights: the family
// registers no built-ins, so no light is ever defined.
#include "Files/Function/Function_GPU.h"
#include "Files/Graphics_API/GR_Lights.h"
#include "Files/Stubs/Legacy3DStub.h"
#include "Files/Stubs/StandIn.h"

namespace {
constinit StandIn s_standIn("Legacy 3D drawing");
const GR_LightState* s_lights = nullptr;
}  // namespace

const GR_LightState* GR_GetLightState() { return s_lights; }
void Legacy3D_RegisterFunctions() { s_standIn.Missing(); }
void Legacy3D_RegisterLightFunctions() { s_standIn.Missing(); }

void Legacy3DStub_SetLights(const GR_LightState* lights) { s_lights = lights; }
