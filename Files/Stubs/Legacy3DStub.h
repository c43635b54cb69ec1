// Test set-up of the legacy 3D stand-in (Legacy3DStub.cpp): lights a test
// defines itself.
#pragma once

struct GR_LightState;

// The state GR_GetLightState gives (null: none).
void Legacy3DStub_SetLights(const GR_LightState* lights);
