// Gamepad devices: the value rules of a device, the device table, the
// XInput-class slots and the per-frame update.
#include "Files/IO/Gamepad_Class.h"

#include <strings.h>

#include <algorithm>
#include <cmath>

#include "Files/IO/Gamepad_Mapping.h"
#include "Files/Support/Support_Async.h"
#include "Files/Support/Support_DsPools.h"
#include "Linux/Gamepad/GamepadDevices.h"
#include "Platform/Console.h"
#include "Platform/EngineOptions.h"

namespace {

// Keeps the pads in a table addressed by index, turns controller state into button, axis and hat
// values, and posts an asynchronous event when a device comes or goes. SetState moves the current
// values into the previous ones, and the pressed and released tests compare the two sets.
// Gamepad_Update polls the other controllers first and then the connected XInput-class entries,
// while Gamepad_PollXInputConnections notices newly attached ones. The table must be sized before
// slots are created or placed in it, and it owns the pads it holds.
constexpr int32_t kAsyncSystemEvent = 75;
constexpr int kXInputSlots = 4;

std::vector<CGamepad*> s_table;
// Devices still in the table when the process ends are freed with it.
struct TableOwner {
  // Declared after s_table, so it is destroyed first and the vector is still alive here. Entries
  // may be null, which delete accepts.
  ~TableOwner() {
    for (CGamepad* pad : s_table) delete pad;
    s_table.clear();
  }
} s_tableOwner;
bool s_xinputLoaded = false;
bool s_warned = false;

const char* XInputDescription(int subtype) {
  switch (subtype) {
    case 1: return "XInput STANDARD GAMEPAD";
    case 2: return "XInput WHEEL";
    case 3: return "XInput ARCADE STICK";
    case 4: return "XInput FLIGHT STICK";
    case 5: return "XInput DANCE PAD";
    case 6:
    case 7:
    case 11: return "XInput GUITAR";
    case 8: return "XInput DRUM KIT";
    case 19: return "XInput ARCADE PAD";
    default: return "XInput device";
  }
}

void Describe(int slot, CGamepad* pad) {
  const int subtype = Gamepad_Backend()->XInputSubtype(slot);
  if (subtype >= 0) pad->description = XInputDescription(subtype);
}

// The arrays must match the 16 buttons and 4 axes that Gamepad_CreateXInputSlots gives these pads,
// because SetState copies as many values as the pad has.
void ApplyXInputState(int slot, CGamepad* pad, const PadXState& s) {
  float buttons[16];
  for (int i = 0; i < 16; i++) buttons[i] = (s.buttons >> i) & 1 ? 1.0f : 0.0f;
  // The analogue triggers replace bits 10 and 11 of the button word. A trigger of 128 gives 0.5,
  // which just reaches the default threshold.
  buttons[10] = float(s.leftTrigger) / 256.0f;
  buttons[11] = float(s.rightTrigger) / 256.0f;
  const float axes[4] = {float(s.thumbLX) / 32768.0f, float(s.thumbLY) / 32768.0f, float(s.thumbRX) / 32768.0f,
                         float(s.thumbRY) / 32768.0f};
  pad->SetState(buttons, axes, nullptr);
  // Vibration is sent with each state update, so a value stored by SetVibration reaches the device
  // at the next one; 1.0 becomes 65535.
  Gamepad_Backend()->XInputSetVibration(slot, uint16_t(pad->VibrationLeft() * 65535.0f),
                                        uint16_t(pad->VibrationRight() * 65535.0f));
}

bool XInputPolled() {
  // Every data file this engine reads enables XInput-class polling.
  return s_xinputLoaded;
}

}  // namespace

// ---- CGamepad ----

CGamepad::CGamepad(int32_t buttons, int32_t axes) : m_buttonCount(0), m_axisCount(0) { Resize(buttons, axes, 0); }

CGamepad::~CGamepad() { ClearMapping(); }

void CGamepad::SetConnected(bool connected) {
  if (connected == m_connected) return;
  m_connected = connected;
  const int32_t map = DsMap_CreateWithPairs(2, "event_type", 0.0, connected ? "gamepad discovered" : "gamepad lost",
                                            "pad_index", double(Gamepad_IndexOf(this)), nullptr);
  Async_PostEvent(map, kAsyncSystemEvent);
  if (!connected) {
    std::fill(m_buttons.begin(), m_buttons.end(), 0.0f);
    // The previous values are cleared too, so a button held when the device goes away does not
    // count as released afterwards.
    std::fill(m_prevButtons.begin(), m_prevButtons.end(), 0.0f);
    std::fill(m_axes.begin(), m_axes.end(), 0.0f);
    std::fill(m_prevAxes.begin(), m_prevAxes.end(), 0.0f);
    std::fill(m_hats.begin(), m_hats.end(), 0);
    std::fill(m_prevHats.begin(), m_prevHats.end(), 0);
  }
}

float CGamepad::AxisAsButton(const std::vector<float>& axes, int32_t code) const {
  const int32_t index = code & ~(GAMEPAD_CODE_AXIS_AS_BUTTON | GAMEPAD_CODE_NEGATIVE_HALF | GAMEPAD_CODE_HALF_FLAG);
  if (index < 0 || index >= m_axisCount) return 0.0f;
  const float v = axes[size_t(index)], d = deadZone;
  if (code & GAMEPAD_CODE_NEGATIVE_HALF) return v < -d ? std::fabs(v) : 0.0f;
  return v > -d ? v - d : 0.0f;
}

// Judges a code against whichever value set is passed, so the current and previous sets follow the
// same rules. Reaching the threshold exactly counts as held.
bool CGamepad::HeldIn(const std::vector<float>& buttons, const std::vector<float>& axes, int32_t code) const {
  if (code < 0) return false;
  if (code & GAMEPAD_CODE_AXIS_AS_BUTTON) return AxisAsButton(axes, code) >= threshold;
  return code < m_buttonCount && buttons[size_t(code)] >= threshold;
}

bool CGamepad::ButtonHeld(int32_t code) const { return HeldIn(m_buttons, m_axes, code); }
// The edge lasts until the next SetState call, however often it is read.
bool CGamepad::ButtonPressed(int32_t code) const {
  return HeldIn(m_buttons, m_axes, code) && !HeldIn(m_prevButtons, m_prevAxes, code);
}
bool CGamepad::ButtonReleased(int32_t code) const {
  return !HeldIn(m_buttons, m_axes, code) && HeldIn(m_prevButtons, m_prevAxes, code);
}

float CGamepad::ButtonValue(int32_t code) const {
  if (code < 0) return 0.0f;
  if (code & GAMEPAD_CODE_AXIS_AS_BUTTON) return AxisAsButton(m_axes, code);
  return code < m_buttonCount ? m_buttons[size_t(code)] : 0.0f;
}

float CGamepad::AxisValue(int32_t code) const {
  if (code < 0) return 0.0f;
  if (code & GAMEPAD_CODE_AXIS_AS_BUTTON) {
    // Here the flag means the opposite of what it means to the button operations: the rest of the
    // code is a button number, and inversion is dropped.
    const int32_t index = code & ~(GAMEPAD_CODE_AXIS_AS_BUTTON | GAMEPAD_CODE_INVERTED);
    return index < m_buttonCount ? m_buttons[size_t(index)] : 0.0f;
  }
  float s = 1.0f;
  if (code & GAMEPAD_CODE_INVERTED) {
    s = -1.0f;
    code &= ~GAMEPAD_CODE_INVERTED;
  }
  if (code >= m_axisCount) return 0.0f;
  const float v = m_axes[size_t(code)], d = deadZone;
  const float sign = v > 0 ? 1.0f : v < 0 ? -1.0f : 0.0f;
  if (d <= 0) return s * v;
  if (std::fabs(v) < d) return 0.0f;
  if (d >= 1) return s * sign;
  // Rescales what lies beyond the dead zone to start at 0 and still reach 1: with d = 0.2, v = 0.6
  // gives 0.4 / 0.8 = 0.5. The test for d >= 1 above keeps the divisor from being zero.
  return s * sign * (std::fabs(v) - d) / (1 - d);
}

int32_t CGamepad::HatValue(int32_t hat) const {
  return hat >= 0 && hat < m_hatCount ? m_hats[size_t(hat)] : 0;
}

// Current and previous arrays change size together, since HeldIn checks an index against one count
// for both.
void CGamepad::Resize(int32_t buttons, int32_t axes, int32_t hats) {
  m_buttonCount = std::max(buttons, 0);
  m_axisCount = std::max(axes, 0);
  m_hatCount = std::max(hats, 0);
  m_buttons.resize(size_t(m_buttonCount), 0.0f);
  m_prevButtons.resize(size_t(m_buttonCount), 0.0f);
  m_axes.resize(size_t(m_axisCount), 0.0f);
  m_prevAxes.resize(size_t(m_axisCount), 0.0f);
  m_hats.resize(size_t(m_hatCount), 0);
  m_prevHats.resize(size_t(m_hatCount), 0);
}

// Each array must hold at least as many values as the pad's count for it, so call Resize first
// when the layout changes. A null array keeps the current values, which then equal the previous
// ones and show no edge.
void CGamepad::SetState(const float* buttons, const float* axes, const int32_t* hats) {
  m_prevButtons = m_buttons;
  m_prevAxes = m_axes;
  m_prevHats = m_hats;
  if (buttons) std::copy(buttons, buttons + m_buttonCount, m_buttons.begin());
  if (axes) std::copy(axes, axes + m_axisCount, m_axes.begin());
  if (hats) std::copy(hats, hats + m_hatCount, m_hats.begin());
}

void CGamepad::SetVibration(float left, float right) {
  m_vibration[0] = std::clamp(left, 0.0f, 1.0f);
  m_vibration[1] = std::clamp(right, 0.0f, 1.0f);
}

void CGamepad::SetGUID(const uint8_t guid[16]) {
  m_hasGuid = true;
  m_guid = Gamepad_GuidText(guid);
  // Must run before the pointer is replaced, or a private mapping would leak.
  ClearMapping();
  m_mapping = Gamepad_FindMapping(guid);
}

void CGamepad::SetMappingFromString(const char* line) {
  ClearMapping();
  m_mapping = Gamepad_ParseMappingString(line);
}

void CGamepad::ClearMapping() {
  // Deleting a database entry would leave the database, and other pads using that entry, with a
  // dangling pointer.
  if (m_mapping && !m_mapping->inDatabase) delete m_mapping;
  m_mapping = nullptr;
}

bool CGamepad::FindOption(const char*) const { return false; }
bool CGamepad::SetOption(const char*, double) { return false; }

// ---- the table ----

int32_t Gamepad_Count() { return int32_t(s_table.size()); }

CGamepad* Gamepad_Get(int32_t index) {
  return index >= 0 && index < int32_t(s_table.size()) ? s_table[size_t(index)] : nullptr;
}

int32_t Gamepad_IndexOf(const CGamepad* pad) {
  for (size_t i = 0; i < s_table.size(); i++)
    if (s_table[i] == pad) return int32_t(i);
  return -1;
}

void Gamepad_SetCount(int32_t count) {
  g_DebugConsole->Output("Attempting to set gamepadcount to %d\n", count);
  s_table.resize(size_t(std::max(count, 0)), nullptr);
}

bool Gamepad_XInputLoaded() { return s_xinputLoaded; }

void Gamepad_WarnNoXInput() {
  if (s_warned) return;
  s_warned = true;
  g_ReleaseConsole->Output("!!!!! %s not found. Gamepad support disabled", "xinput1_3.dll");
}

void Gamepad_LoadXInput() { s_xinputLoaded = Gamepad_Backend()->XInputAvailable(); }

void Gamepad_Init() {
  Gamepad_RegisterBuiltins();
  Gamepad_ClearMappings();  // read again on first use
  Gamepad_LoadXInput();
}

// The XInput-class slots are made here; the other slots were made with the
// window (Gamepad_CreateDirectInputSlots) and are placed by the caller.
void Gamepad_CreateXInputSlots() {
  // Deletes what the entry held, so pointers to the earlier pads become invalid. A table shorter
  // than four entries gets as many pads as fit.
  for (int i = 0; i < kXInputSlots && i < Gamepad_Count(); i++) {
    delete s_table[size_t(i)];
    s_table[size_t(i)] = new CGamepad(16, 4);
  }
}

void Gamepad_PlaceSlot(int32_t index, CGamepad* pad) {
  if (index >= 0 && index < Gamepad_Count()) s_table[size_t(index)] = pad;
}

// Handles connection changes only; button and axis values wait for the next Gamepad_Update.
void Gamepad_PollXInputConnections() {
  if (!XInputPolled()) return;
  for (int i = 0; i < kXInputSlots && i < Gamepad_Count(); i++) {
    CGamepad* pad = s_table[size_t(i)];
    if (!pad) continue;
    PadXState state;
    if (!Gamepad_Backend()->XInputGetState(i, &state)) {
      if (pad->Connected()) {
        pad->description.clear();
        pad->SetConnected(false);
      }
    } else if (!pad->Connected()) {
      pad->SetConnected(true);
      Describe(i, pad);
    }
  }
}

void Gamepad_Update() {
  if (!g_EngineOptions.NoDirectInput) Gamepad_PollDirectInput();
  if (!XInputPolled()) return;
  for (int i = 0; i < kXInputSlots && i < Gamepad_Count(); i++) {
    CGamepad* pad = s_table[size_t(i)];
    // A pad not yet connected is skipped even when a controller is attached;
    // Gamepad_PollXInputConnections must mark it first.
    if (!pad || !pad->Connected()) continue;
    PadXState state;
    if (!Gamepad_Backend()->XInputGetState(i, &state)) {
      pad->description.clear();
      pad->SetConnected(false);
    } else {
      ApplyXInputState(i, pad, state);
    }
  }
}

// Posts the events directly, because SetConnected does nothing when the flag does not change.
void Gamepad_PostDiscovered() {
  for (size_t i = 0; i < s_table.size(); i++) {
    if (!s_table[i] || !s_table[i]->Connected()) continue;
    const int32_t map =
        DsMap_CreateWithPairs(2, "event_type", 0.0, "gamepad discovered", "pad_index", double(i), nullptr);
    Async_PostEvent(map, kAsyncSystemEvent);
  }
}

void Gamepad_Shutdown() {
  Gamepad_FreeDirectInput();  // first: it frees the slots the table never took
  for (CGamepad*& pad : s_table) {
    delete pad;
    pad = nullptr;
  }
  // Leaves nothing for s_tableOwner to delete a second time.
  s_table.clear();
}
