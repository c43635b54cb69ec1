/*
 * Holds the one light block that the state manager reads through GR_GetLightState. The setters
 * write into it in place and raise SMF_LIGHTS through Changed, which also makes the block visible
 * to readers.
 */
#include "Files/Graphics_API/GR_Lights.h"

namespace {

GR_LightState s_lights;
bool s_defined = false;

void Changed() {
  s_defined = true;
  g_StateManager.flags |= SMF_LIGHTS;
}

void SetColour(float out[4], uint32_t colour) {
  // Red sits in the low byte, so 0x0000FF becomes 1, 0, 0 with alpha fixed at 1.
  out[0] = static_cast<float>(colour & 0xFF) / 255.0f;
  out[1] = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
  out[2] = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
  out[3] = 1.0f;
}

bool InRange(int index) { return index >= 0 && index < 8; }

}  // namespace

const GR_LightState* GR_GetLightState() { return s_defined ? &s_lights : nullptr; }

void Light_DefineDirection(int index, const float direction[3], uint32_t colour) {
  if (!InRange(index)) return;
  GR_LightState::Light& l = s_lights.lights[index];
  SetColour(l.colour, colour);
  l.kind = 0;
  for (int k = 0; k < 3; ++k) l.xyz[k] = direction[k];
  Changed();
}

// The enabled flag is left as it was, so defining a light does not switch it on.
void Light_DefinePoint(int index, float x, float y, float z, float range, uint32_t colour) {
  if (!InRange(index)) return;
  GR_LightState::Light& l = s_lights.lights[index];
  SetColour(l.colour, colour);
  l.kind = 1;
  l.xyz[0] = x;
  l.xyz[1] = y;
  l.xyz[2] = z;
  l.range = range;
  Changed();
}

void Light_Enable(int index, bool on) {
  if (!InRange(index)) return;
  s_lights.lights[index].enabled = on ? 1 : 0;
  Changed();
}

void Light_DefineAmbient(uint32_t colour) {
  SetColour(s_lights.ambient, colour);
  Changed();
}

void Light_Reset() {
  s_lights = GR_LightState{};
  s_defined = false;
  // Set directly, because Changed would mark the lights as defined again.
  g_StateManager.flags |= SMF_LIGHTS;
}
