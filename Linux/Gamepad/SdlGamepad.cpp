// The SDL back end of the gamepad devices: controllers SDL knows as Xbox
// controllers take the XInput-class slots and are read through the game
// controller interface in the XInput layout; every other joystick is listed
// with its raw axes, hats and buttons.
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "Linux/Gamepad/GamepadDevices.h"

namespace {

// Other controller types that SDL knows answer false here and so appear only in the raw list. The
// argument is SDL's device index, which can shift as devices come and go, not an instance id.
bool IsXInputClass(int deviceIndex) {
  if (!SDL_IsGameController(deviceIndex)) return false;
  const SDL_GameControllerType type = SDL_GameControllerTypeForIndex(deviceIndex);
  return type == SDL_CONTROLLER_TYPE_XBOX360 || type == SDL_CONTROLLER_TYPE_XBOXONE;
}

// The product is formed in 32 bits because v * 1000 does not fit in 16. Division truncates toward
// zero: 16384 gives 500 and -32768 gives -1000.
int16_t AxisRange(int16_t v) {
  // -32768..32767 onto -1000..1000
  const int32_t scaled = int32_t(v) * 1000 / 32767;
  return int16_t(scaled < -1000 ? -1000 : scaled > 1000 ? 1000 : scaled);
}

// SDL gives a hat as direction bits, and the diagonals are two bits together. The centred value
// and contradictory pairs such as up with down reach the default.
uint32_t Pov(uint8_t hat) {
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return PAD_POV_CENTRED;
  }
}

// Keeps two sets of open devices: m_slots for the XInput-class view and m_raw for the raw view.
// One Xbox controller can be in both, opened once for each, and each open is matched by its own
// close in Refresh or Shutdown.
class SdlGamepadBackend final : public GamepadBackend {
 public:
  bool XInputAvailable() override { return Start(); }

  bool XInputGetState(int slot, PadXState* out) override {
    if (!Start() || slot < 0 || slot > 3) return false;
    // Brings SDL's state up to date for the reads below, and gives a controller plugged in since
    // the last call its slot.
    Refresh();
    SDL_GameController* c = m_slots[slot];
    if (!c) return false;
    auto button = [c](SDL_GameControllerButton b, uint16_t bit) {
      return SDL_GameControllerGetButton(c, b) ? bit : uint16_t(0);
    };
    PadXState s;
    s.buttons = uint16_t(button(SDL_CONTROLLER_BUTTON_DPAD_UP, PAD_X_DPAD_UP) |
                         button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, PAD_X_DPAD_DOWN) |
                         button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, PAD_X_DPAD_LEFT) |
                         button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PAD_X_DPAD_RIGHT) |
                         button(SDL_CONTROLLER_BUTTON_START, PAD_X_START) |
                         button(SDL_CONTROLLER_BUTTON_BACK, PAD_X_BACK) |
                         button(SDL_CONTROLLER_BUTTON_LEFTSTICK, PAD_X_LEFT_THUMB) |
                         button(SDL_CONTROLLER_BUTTON_RIGHTSTICK, PAD_X_RIGHT_THUMB) |
                         button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, PAD_X_LEFT_SHOULDER) |
                         button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PAD_X_RIGHT_SHOULDER) |
                         button(SDL_CONTROLLER_BUTTON_A, PAD_X_A) | button(SDL_CONTROLLER_BUTTON_B, PAD_X_B) |
                         button(SDL_CONTROLLER_BUTTON_X, PAD_X_X) | button(SDL_CONTROLLER_BUTTON_Y, PAD_X_Y));
    // Triggers are 0..32767 in SDL; 0..255 here.
    s.leftTrigger = uint8_t(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT) >> 7);
    // The shift divides by 128: 32767 gives 255, 16384 gives 128, and a pull below 128 gives 0.
    s.rightTrigger = uint8_t(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) >> 7);
    // SDL's y axes grow downward; XInput's upward.
    auto flip = [](int16_t v) { return int16_t(v == -32768 ? 32767 : -v); };
    s.thumbLX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    // Negating -32768 would give 32768, which does not fit in int16_t, so flip answers 32767 for
    // it.
    s.thumbLY = flip(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    s.thumbRX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
    s.thumbRY = flip(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    *out = s;
    return true;
  }

  int XInputSubtype(int slot) override {
    // Neither starts SDL nor refreshes: the answer is -1 until XInputGetState or RawList has
    // filled the slot.
    if (slot < 0 || slot > 3 || !m_slots[slot]) return -1;
    return 1;  // a standard gamepad
  }

  void XInputSetVibration(int slot, uint16_t left, uint16_t right) override {
    if (slot < 0 || slot > 3 || !m_slots[slot]) return;
    // Equal speeds return without a call to SDL, so setting them every frame costs nothing.
    if (left == m_rumble[slot][0] && right == m_rumble[slot][1]) return;
    m_rumble[slot][0] = left;
    m_rumble[slot][1] = right;
    // The last argument is a duration in milliseconds: the largest value while either motor runs,
    // 0 when both are off.
    SDL_GameControllerRumble(m_slots[slot], left, right, left || right ? 0xFFFFFFFFu : 0);
  }

  bool RawAvailable() override { return Start(); }

  int RawList(PadRawInfo* out, int max) override {
    if (!Start()) return -1;
    Refresh();
    int n = 0;
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count && n < max; i++) {
      PadRawInfo info;
      info.instanceId = SDL_JoystickGetDeviceInstanceID(i);
      // A negative id means that the index is no longer valid.
      if (info.instanceId < 0) continue;
      Gamepad_MakeProductGuid(SDL_JoystickGetDeviceVendor(i), SDL_JoystickGetDeviceProduct(i), info.productGuid);
      info.xinputInterface = IsXInputClass(i);
      // The counts below need an open device, and this also puts it in m_raw, the only place where
      // RawPoll looks.
      SDL_Joystick* j = Open(i, info.instanceId);
      if (!j) continue;
      info.axes = SDL_JoystickNumAxes(j);
      info.hats = SDL_JoystickNumHats(j);
      info.buttons = SDL_JoystickNumButtons(j);
      // The limits match the arrays of PadRawState, so a caller can index those with the reported
      // counts.
      if (info.axes > PAD_RAW_AXES) info.axes = PAD_RAW_AXES;
      if (info.hats > PAD_RAW_HATS) info.hats = PAD_RAW_HATS;
      if (info.buttons > PAD_RAW_BUTTONS) info.buttons = PAD_RAW_BUTTONS;
      const char* name = SDL_JoystickName(j);
      std::snprintf(info.name, sizeof info.name, "%s", name ? name : "");
      out[n++] = info;
    }
    return n;
  }

  bool RawPoll(int32_t instanceId, PadRawState* out) override {
    // Polls only devices that RawList has opened. One found detached is reported as false here and
    // stays in m_raw until the next Refresh closes it.
    if (!m_started) return false;
    SDL_JoystickUpdate();
    auto it = m_raw.find(instanceId);
    if (it == m_raw.end() || !SDL_JoystickGetAttached(it->second)) return false;
    SDL_Joystick* j = it->second;
    // Axes and buttons the device lacks keep 0, and missing hats stay centred.
    PadRawState s;
    const int axes = SDL_JoystickNumAxes(j), hats = SDL_JoystickNumHats(j), buttons = SDL_JoystickNumButtons(j);
    for (int a = 0; a < axes && a < PAD_RAW_AXES; a++) s.axes[a] = AxisRange(SDL_JoystickGetAxis(j, a));
    for (int h = 0; h < hats && h < PAD_RAW_HATS; h++) s.pov[h] = Pov(SDL_JoystickGetHat(j, h));
    for (int b = 0; b < buttons && b < PAD_RAW_BUTTONS; b++) s.buttons[b] = SDL_JoystickGetButton(j, b) ? 0x80 : 0;
    *out = s;
    return true;
  }

  // Devices are closed before the subsystem is released, while their handles are still valid.
  // Clearing m_failed lets the next call try to start SDL again.
  void Shutdown() override {
    for (SDL_GameController*& c : m_slots) {
      if (c) SDL_GameControllerClose(c);
      c = nullptr;
    }
    for (auto& [id, j] : m_raw) SDL_JoystickClose(j);
    m_raw.clear();
    if (m_started) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    m_started = false;
    m_failed = false;
  }

 private:
  // Starts SDL on first use. A failure is remembered until Shutdown, so polling does not repeat a
  // failing start.
  bool Start() {
    if (m_started) return true;
    if (m_failed) return false;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
      m_failed = true;
      return false;
    }
    m_started = true;
    return true;
  }

  // Keyed by instance id because the index can shift. Repeated listings reuse the open handle, so
  // one close per entry is enough.
  SDL_Joystick* Open(int index, int32_t id) {
    auto it = m_raw.find(id);
    if (it != m_raw.end()) return it->second;
    SDL_Joystick* j = SDL_JoystickOpen(index);
    if (j) m_raw[id] = j;
    return j;
  }

  // Closes what went away and gives new XInput-class controllers a free slot.
  void Refresh() {
    SDL_GameControllerUpdate();
    for (SDL_GameController*& c : m_slots) {
      if (c && !SDL_GameControllerGetAttached(c)) {
        SDL_GameControllerClose(c);
        c = nullptr;
      }
    }
    for (auto it = m_raw.begin(); it != m_raw.end();) {
      if (!SDL_JoystickGetAttached(it->second)) {
        SDL_JoystickClose(it->second);
        // erase returns the following entry; advancing an iterator to the erased one would be
        // undefined.
        it = m_raw.erase(it);
      } else {
        ++it;
      }
    }
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; i++) {
      if (!IsXInputClass(i)) continue;
      const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
      bool held = false;
      // Without this comparison by instance id, each refresh would open the same controller again
      // in the next free slot.
      for (SDL_GameController* c : m_slots)
        if (c && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == id) held = true;
      if (held) continue;
      // Takes the lowest free slot and moves nobody: if slot 0 empties while slot 1 is held, the
      // next new controller gets 0. With four slots held, a fifth controller is left without one.
      for (int s = 0; s < 4; s++) {
        if (m_slots[s]) continue;
        m_slots[s] = SDL_GameControllerOpen(i);
        // Forgets the former controller's speeds; otherwise XInputSetVibration could skip the
        // first request to the new one as unchanged.
        m_rumble[s][0] = m_rumble[s][1] = 0;
        break;
      }
    }
  }

  bool m_started = false;
  bool m_failed = false;
  SDL_GameController* m_slots[4] = {};
  uint16_t m_rumble[4][2] = {};
  std::map<int32_t, SDL_Joystick*> m_raw;
};

SdlGamepadBackend s_sdl;
GamepadBackend* s_backend = nullptr;

}  // namespace

GamepadBackend* Gamepad_Backend() { return s_backend ? s_backend : &s_sdl; }
// Only the pointer is kept: the back end must outlive its use here, and the one it replaces is not
// shut down.
void Gamepad_SetBackend(GamepadBackend* backend) { s_backend = backend; }

// Vendor 0x1234 and product 0x5678 give 34 12 78 56, six zero bytes, then the six letters in bytes
// 10 to 15.
void Gamepad_MakeProductGuid(uint16_t vendor, uint16_t product, uint8_t out[16]) {
  static const uint8_t kTail[8] = {'P', 'I', 'D', 'V', 'I', 'D', 0, 0};
  std::memset(out, 0, 16);
  out[0] = uint8_t(vendor), out[1] = uint8_t(vendor >> 8);
  out[2] = uint8_t(product), out[3] = uint8_t(product >> 8);
  std::memcpy(out + 10, kTail, 6);
}
