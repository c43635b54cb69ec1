// A joystick the tests plug in through SDL's virtual joysticks: the legacy
// joystick layer finds it like a real one.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>

#include "Linux/Input/LegacyJoystick.h"

class VirtualJoystick {
 public:
  explicit VirtualJoystick(int axes = 6, int buttons = 32, int hats = 1) {
    SDL_InitSubSystem(SDL_INIT_JOYSTICK);
    m_index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, axes, buttons, hats);
    if (m_index >= 0) m_joystick = SDL_JoystickOpen(m_index);
  }
  ~VirtualJoystick() {
    Detach();
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }
  VirtualJoystick(const VirtualJoystick&) = delete;
  VirtualJoystick& operator=(const VirtualJoystick&) = delete;

  bool Ok() const { return m_joystick != nullptr; }
  // The stick on the legacy scale (0..65535) and the buttons (bit n is button n + 1).
  void Set(uint32_t x, uint32_t y, uint32_t buttons) {
    if (!m_joystick) return;
    SDL_JoystickSetVirtualAxis(m_joystick, 0, int16_t(int32_t(x) - 32768));
    SDL_JoystickSetVirtualAxis(m_joystick, 1, int16_t(int32_t(y) - 32768));
    for (int b = 0; b < SDL_JoystickNumButtons(m_joystick) && b < 32; b++)
      SDL_JoystickSetVirtualButton(m_joystick, b, (buttons >> b) & 1u);
  }
  void SetAxis(int axis, int16_t value) {
    if (m_joystick) SDL_JoystickSetVirtualAxis(m_joystick, axis, value);
  }
  void SetHat(uint8_t value) {
    if (m_joystick) SDL_JoystickSetVirtualHat(m_joystick, 0, value);
  }
  void Detach() {
    if (!m_joystick) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(m_joystick);
    SDL_JoystickClose(m_joystick);
    m_joystick = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); i++)
      if (SDL_JoystickIsVirtual(i) && SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    SDL_JoystickUpdate();
  }

 private:
  int m_index = -1;
  SDL_Joystick* m_joystick = nullptr;
};
