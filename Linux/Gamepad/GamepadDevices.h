// Gamepad devices as the engine reads them: four XInput-class controller
// slots with their packed state, and a list of the other game controllers
// with raw buttons, axes and point-of-view hats. The real back end reads SDL
// joysticks and game controllers; another back end may stand in its place.
#pragma once

#include <cstdint>

// XInput button bits of PadXState::buttons.
constexpr uint16_t PAD_X_DPAD_UP = 0x0001, PAD_X_DPAD_DOWN = 0x0002, PAD_X_DPAD_LEFT = 0x0004,
                   PAD_X_DPAD_RIGHT = 0x0008, PAD_X_START = 0x0010, PAD_X_BACK = 0x0020, PAD_X_LEFT_THUMB = 0x0040,
                   PAD_X_RIGHT_THUMB = 0x0080, PAD_X_LEFT_SHOULDER = 0x0100, PAD_X_RIGHT_SHOULDER = 0x0200,
                   PAD_X_A = 0x1000, PAD_X_B = 0x2000, PAD_X_X = 0x4000, PAD_X_Y = 0x8000;

struct PadXState {
  uint16_t buttons = 0;
  uint8_t leftTrigger = 0, rightTrigger = 0;                  // 0..255
  int16_t thumbLX = 0, thumbLY = 0, thumbRX = 0, thumbRY = 0;  // up is positive
};

// The raw layout of a non-XInput controller, as the device reports it: axes
// X, Y, Z, Rx, Ry, Rz and two sliders in -1000..1000, hats as point-of-view
// angles in hundredths of degrees clockwise from up (PAD_POV_CENTRED when
// centred), buttons 0 or 0x80.
constexpr int PAD_RAW_AXES = 8;
constexpr int PAD_RAW_HATS = 4;
constexpr int PAD_RAW_BUTTONS = 128;
constexpr uint32_t PAD_POV_CENTRED = 0xFFFFFFFFu;

struct PadRawInfo {
  int32_t instanceId = -1;    // stays the same while the device is attached
  uint8_t productGuid[16]{};  // vendor and product ids little-endian, then "\0\0\0\0\0\0PIDVID"
  bool xinputInterface = false;  // the device also has an XInput-class interface
  int axes = 0, hats = 0, buttons = 0;  // at most the PAD_RAW_* counts
  char name[260]{};
};

struct PadRawState {
  int32_t axes[PAD_RAW_AXES]{};
  uint32_t pov[PAD_RAW_HATS]{PAD_POV_CENTRED, PAD_POV_CENTRED, PAD_POV_CENTRED, PAD_POV_CENTRED};
  uint8_t buttons[PAD_RAW_BUTTONS]{};
};

class GamepadBackend {
 public:
  virtual ~GamepadBackend() = default;
  // XInput class: whether the service exists at all; a slot's state (false
  // when nothing is connected there); its subtype (-1 when unknown); motor
  // speeds 0..65535.
  virtual bool XInputAvailable() = 0;
  virtual bool XInputGetState(int slot, PadXState* out) = 0;
  virtual int XInputSubtype(int slot) = 0;
  virtual void XInputSetVibration(int slot, uint16_t left, uint16_t right) = 0;
  // Other controllers: whether the service exists; the attached devices
  // (at most max; -1 when the enumeration fails); a device's state (false
  // when it can no longer be read).
  virtual bool RawAvailable() = 0;
  virtual int RawList(PadRawInfo* out, int max) = 0;
  virtual bool RawPoll(int32_t instanceId, PadRawState* out) = 0;
  // Releases what the back end opened.
  virtual void Shutdown() = 0;
};

// The back end in use: the SDL one unless a test set another.
GamepadBackend* Gamepad_Backend();
void Gamepad_SetBackend(GamepadBackend* backend);  // null: back to the SDL one

// The product GUID of a device with these USB ids.
void Gamepad_MakeProductGuid(uint16_t vendor, uint16_t product, uint8_t out[16]);
