// Gamepads: the device table the gamepad built-ins address by index (slots
// 0-3 XInput-class controllers, 4-11 the other game controllers), the
// per-frame polling, and the gestures' entry points the main loop calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GamepadMapping;

// Element codes of the button and axis operations.
constexpr int32_t GAMEPAD_CODE_AXIS_AS_BUTTON = 0x1000;  // button ops: an axis; axis ops: a button
constexpr int32_t GAMEPAD_CODE_NEGATIVE_HALF = 0x2000;
constexpr int32_t GAMEPAD_CODE_HALF_FLAG = 0x4000;
constexpr int32_t GAMEPAD_CODE_INVERTED = 0x8000;

class CGamepad {
 public:
  CGamepad(int32_t buttons, int32_t axes);
  ~CGamepad();
  CGamepad(const CGamepad&) = delete;
  CGamepad& operator=(const CGamepad&) = delete;

  // Posts "gamepad discovered" or "gamepad lost" when the flag changes; a
  // device that goes away has its values zeroed.
  void SetConnected(bool connected);
  bool Connected() const { return m_connected; }

  bool ButtonHeld(int32_t code) const;
  bool ButtonPressed(int32_t code) const;
  bool ButtonReleased(int32_t code) const;
  float ButtonValue(int32_t code) const;
  float AxisValue(int32_t code) const;
  int32_t HatValue(int32_t hat) const;
  // 0 while disconnected.
  int32_t ButtonCount() const { return m_connected ? m_buttonCount : 0; }
  int32_t AxisCount() const { return m_connected ? m_axisCount : 0; }
  int32_t HatCount() const { return m_connected ? m_hatCount : 0; }

  // New counts (values kept where they fit, the rest zero), and a new state:
  // the current values become the previous ones.
  void Resize(int32_t buttons, int32_t axes, int32_t hats);
  void SetState(const float* buttons, const float* axes, const int32_t* hats);

  void SetVibration(float left, float right);
  float VibrationLeft() const { return m_vibration[0]; }
  float VibrationRight() const { return m_vibration[1]; }

  // The product GUID and the database mapping for it.
  void SetGUID(const uint8_t guid[16]);
  const std::string* GUID() const { return m_hasGuid ? &m_guid : nullptr; }
  // A private mapping from a line (none when the line is not valid).
  void SetMappingFromString(const char* line);
  void ClearMapping();
  const GamepadMapping* Mapping() const { return m_mapping; }

  // Options: nothing adds any, so every lookup fails.
  bool FindOption(const char* name) const;
  bool SetOption(const char* name, double value);

  float threshold = 0.5f;
  float deadZone = 0.0f;
  std::string description;  // at most 511 bytes

 private:
  bool HeldIn(const std::vector<float>& buttons, const std::vector<float>& axes, int32_t code) const;
  float AxisAsButton(const std::vector<float>& axes, int32_t code) const;

  bool m_connected = false;
  int32_t m_buttonCount, m_axisCount, m_hatCount = 0;
  std::vector<float> m_prevButtons, m_buttons, m_axes, m_prevAxes;
  std::vector<int32_t> m_hats, m_prevHats;
  GamepadMapping* m_mapping = nullptr;  // a database entry, or private (owned)
  bool m_hasGuid = false;
  std::string m_guid;
  float m_vibration[2] = {0, 0};
};

// The device table.
int32_t Gamepad_Count();
CGamepad* Gamepad_Get(int32_t index);  // null outside the table
int32_t Gamepad_IndexOf(const CGamepad* pad);  // -1 when not in the table
// Resizes the table (new entries empty).
void Gamepad_SetCount(int32_t count);
// True when the XInput-class service was found at start-up.
bool Gamepad_XInputLoaded();
// Logs once that XInput-class gamepads are not available.
void Gamepad_WarnNoXInput();

// Start-up: the family's registrar and database load; the slots made when the
// window is made and the devices found once it exists; the device checks of
// the device-change message.
void Gamepad_Init();
void Gamepad_LoadXInput();
void Gamepad_CreateDirectInputSlots();
void Gamepad_InitDirectInput();
void Gamepad_CreateDevices(int32_t directInputSlots);
void Gamepad_PollXInputConnections();
void Gamepad_EnumerateDevices();
void Gamepad_PollDirectInput();
// Each frame, from IO_Update.
void Gamepad_Update();
// Posts "gamepad discovered" again for every connected device (a restart).
void Gamepad_PostDiscovered();
void Gamepad_Shutdown();
void Gamepad_RegisterBuiltins();
// Between the table and the slot owners: the XInput-class slots made into the
// table, a slot put at an entry, and the release of the other devices.
void Gamepad_CreateXInputSlots();
void Gamepad_PlaceSlot(int32_t index, CGamepad* pad);
void Gamepad_FreeDirectInput();

