/*
 * Reads up to two joysticks on demand and converts their values to the old scales. Both queries go
 * through Joystick, which starts SDL's joystick subsystem if needed, updates it and opens or
 * reopens the slot's device. The handles and the started flag are shared by all calls;
 * LegacyJoystick_Shutdown closes the handles first, then releases the subsystem, and a later query
 * starts it again.
 */
#include "Linux/Input/LegacyJoystick.h"

#include <SDL2/SDL.h>

#include <cstring>

namespace {

bool s_started = false;
SDL_Joystick* s_open[2] = {nullptr, nullptr};

// The joystick of the slot, opened on first use; a joystick that went away is
// closed and the slot looked up again.
SDL_Joystick* Joystick(int slot) {
  if (slot < 0 || slot > 1) return nullptr;
  if (!s_started) {
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return nullptr;
    s_started = true;
  }
  SDL_JoystickUpdate();
  if (s_open[slot] && !SDL_JoystickGetAttached(s_open[slot])) {
    SDL_JoystickClose(s_open[slot]);
    s_open[slot] = nullptr;
  }
  // The slot number serves directly as SDL's device index.
  if (!s_open[slot] && slot < SDL_NumJoysticks()) s_open[slot] = SDL_JoystickOpen(slot);
  return s_open[slot];
}

// Shifts the signed range up: -32768 gives 0 and 32767 gives 65535. An axis the device lacks reads
// as the middle.
uint32_t AxisValue(SDL_Joystick* j, int axis) {
  if (axis >= SDL_JoystickNumAxes(j)) return 32767;
  return uint32_t(int32_t(SDL_JoystickGetAxis(j, axis)) + 32768);
}

uint32_t HatValue(uint8_t hat) {
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return LEGACY_JOYSTICK_POV_CENTRED;
  }
}

}  // namespace

bool LegacyJoystick_GetInfo(int slot, LegacyJoystickInfo* out) {
  SDL_Joystick* j = Joystick(slot);
  if (!j || !out) return false;
  std::memset(out, 0, sizeof *out);
  const char* name = SDL_JoystickName(j);
  // strncpy adds no terminator to a name that fills its limit; the cleared last byte supplies it.
  if (name) std::strncpy(out->name, name, sizeof out->name - 1);
  out->axes = SDL_JoystickNumAxes(j);
  out->buttons = SDL_JoystickNumButtons(j);
  if (out->axes > 2) out->caps |= LEGACY_JOYSTICK_HAS_Z;
  if (out->axes > 3) out->caps |= LEGACY_JOYSTICK_HAS_R;
  if (out->axes > 4) out->caps |= LEGACY_JOYSTICK_HAS_U;
  if (out->axes > 5) out->caps |= LEGACY_JOYSTICK_HAS_V;
  if (SDL_JoystickNumHats(j) > 0) out->caps |= LEGACY_JOYSTICK_HAS_POV;
  return true;
}

bool LegacyJoystick_GetState(int slot, LegacyJoystickState* out) {
  SDL_Joystick* j = Joystick(slot);
  if (!j || !out) return false;
  for (int a = 0; a < 6; a++) out->axes[a] = AxisValue(j, a);
  out->buttons = 0;
  const int buttons = SDL_JoystickNumButtons(j);
  // Buttons past the 32nd are left out, since the mask has no bit for them.
  for (int b = 0; b < buttons && b < 32; b++)
    if (SDL_JoystickGetButton(j, b)) out->buttons |= 1u << b;
  out->pov = SDL_JoystickNumHats(j) > 0 ? HatValue(SDL_JoystickGetHat(j, 0)) : LEGACY_JOYSTICK_POV_CENTRED;
  return true;
}

void LegacyJoystick_Shutdown() {
  for (SDL_Joystick*& j : s_open) {
    if (j) SDL_JoystickClose(j);
    j = nullptr;
  }
  if (s_started) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  s_started = false;
}
