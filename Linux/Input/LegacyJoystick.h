// The legacy joysticks: the first two joysticks the system knows, read over
// SDL with the old joystick scales (axes 0..65535, the point-of-view hat in
// hundredths of degrees, 65535 when centred).
#pragma once

#include <cstdint>

// Capability bits of LegacyJoystickInfo::caps.
constexpr uint32_t LEGACY_JOYSTICK_HAS_Z = 1u << 0;
constexpr uint32_t LEGACY_JOYSTICK_HAS_R = 1u << 1;
constexpr uint32_t LEGACY_JOYSTICK_HAS_U = 1u << 2;
constexpr uint32_t LEGACY_JOYSTICK_HAS_V = 1u << 3;
constexpr uint32_t LEGACY_JOYSTICK_HAS_POV = 1u << 4;

struct LegacyJoystickInfo {
  char name[32];  // the product name, cut to 31 bytes
  int axes;
  int buttons;
  uint32_t caps;
};

constexpr uint32_t LEGACY_JOYSTICK_POV_CENTRED = 65535;

struct LegacyJoystickState {
  uint32_t axes[6];  // x, y, z, r, u, v: 0..65535, 32767 at rest
  uint32_t buttons;  // bit n is button n + 1
  uint32_t pov;      // hundredths of degrees clockwise from up
};

// Slot 0 is the first joystick, 1 the second; false when there is none.
bool LegacyJoystick_GetInfo(int slot, LegacyJoystickInfo* out);
bool LegacyJoystick_GetState(int slot, LegacyJoystickState* out);
// Closes the joysticks this layer opened.
void LegacyJoystick_Shutdown();
