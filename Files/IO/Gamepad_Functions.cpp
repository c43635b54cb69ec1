// The gamepad built-ins: devices by index, the gp_* constants translated into
// element codes, thresholds, dead zones, vibration, mappings and options.
#include <string>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Code/Function_Rows.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/Gamepad_Mapping.h"
#include "Platform/Console.h"

namespace {

// Values from 32768 upwards are taken as gp constants and translated; anything below is used as a
// raw element index.
constexpr int32_t kFirstConstant = 0x8000;
// The button range spans sixteen values and the axis range four, which are the lengths of the two
// XInput tables, so an index inside a range always fits its table.
constexpr int32_t kFace1 = 32769, kPadR = 32784, kAxisLH = 32785, kAxisRV = 32788;
// gp_face1 .. gp_padr on XInput-class slots.
constexpr int32_t kXInputButtons[16] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3};
// Two entries are themselves at or above kFirstConstant, so an axis must be translated only once:
// 0x8001 is 32769, and sending it through AxisElement again on an XInput slot would give 0.
constexpr int32_t kXInputAxes[4] = {0, 0x8001, 2, 0x8003};

bool IsXInputSlot(int32_t index) { return index >= 0 && index < 4; }

// Turns a script's button into the element the device methods take. For 32769, slot 0 gives 12
// from the table and slot 4 gives 0 by subtraction. A constant outside the button range becomes
// element 0 on an XInput slot but passes unchanged on the others.
int32_t ButtonElement(int32_t index, int32_t button) {
  if (button < kFirstConstant) return button;
  if (IsXInputSlot(index)) return button >= kFace1 && button <= kPadR ? kXInputButtons[button - kFace1] : 0;
  return button >= kFace1 && button <= kPadR ? button - kFace1 : button;
}

// Works like ButtonElement for the stick axes: 32786 becomes 0x8001 on slot 1 and plain 1 on slot
// 5.
int32_t AxisElement(int32_t index, int32_t axis) {
  if (axis < kFirstConstant) return axis;
  if (IsXInputSlot(index)) return axis >= kAxisLH && axis <= kAxisRV ? kXInputAxes[axis - kAxisLH] : 0;
  return axis >= kAxisLH && axis <= kAxisRV ? axis - kAxisLH : axis;
}

void Real(RValue* result, double d) { RValue_SetReal(result, d); }

// The device of the first argument; null for an index outside the table.
CGamepad* Pad(const RValue* args) { return Gamepad_Get(Arg_GetInt32(args, 0)); }

// Functions that read devices first warn when XInput-class pads are missing.
CGamepad* PadW(const RValue* args) {
  // The check comes before the index is looked at, so the warning is also raised for a device that
  // does not exist.
  if (!Gamepad_XInputLoaded()) Gamepad_WarnNoXInput();
  return Pad(args);
}


// The answer rests on XInput being loaded and does not depend on how many devices there are.
TESSARO_BUILTIN(F_gamepad_is_supported) { Real(result, Gamepad_XInputLoaded() ? 1 : 0); }
TESSARO_BUILTIN(F_gamepad_get_device_count) { Real(result, Gamepad_Count()); }
TESSARO_BUILTIN(F_gamepad_is_connected) {
  CGamepad* pad = Pad(args);
  // The null test comes first, so an index outside the table answers 0 instead of reaching the
  // device.
  Real(result, pad && pad->Connected() ? 1 : 0);
}
TESSARO_BUILTIN(F_gamepad_get_description) {
  CGamepad* pad = Pad(args);
  RValue_SetString(result, pad ? pad->description.c_str() : "");
}
TESSARO_BUILTIN(F_gamepad_get_button_threshold) {
  CGamepad* pad = Pad(args);
  Real(result, pad ? pad->threshold : 0.0);
}
TESSARO_BUILTIN(F_gamepad_set_button_threshold) {
  // The result is set before anything else, so the early returns below leave a defined value.
  Real(result, 0);
  CGamepad* pad = Pad(args);
  // The argument is read before the device test, so it is converted even when the index has no
  // device.
  const float value = Arg_GetFloat(args, 1);
  if (!pad) return;
  // The negated form also rejects NaN, which fails both comparisons; "value < 0 || value > 1"
  // would let it through. Both 0 and 1 are accepted.
  if (!(value >= 0.0f && value <= 1.0f)) {
    Error_Report("Button threshold is outside the accepted range");
    return;
  }
  pad->threshold = value;
}
TESSARO_BUILTIN(F_gamepad_get_axis_deadzone) {
  CGamepad* pad = Pad(args);
  Real(result, pad ? pad->deadZone : 0.0);
}
TESSARO_BUILTIN(F_gamepad_set_axis_deadzone) {
  Real(result, 0);
  CGamepad* pad = Pad(args);
  const float value = Arg_GetFloat(args, 1);
  if (!pad) return;
  // A rejected value, NaN included, is reported and leaves the previous dead zone in force.
  if (!(value >= 0.0f && value <= 1.0f)) {
    Error_Report("Axis dead zone is outside the accepted range");
    return;
  }
  pad->deadZone = value;
}
TESSARO_BUILTIN(F_gamepad_button_count) {
  CGamepad* pad = Pad(args);
  Real(result, pad ? pad->ButtonCount() : 0);
}
TESSARO_BUILTIN(F_gamepad_axis_count) {
  CGamepad* pad = Pad(args);
  Real(result, pad ? pad->AxisCount() : 0);
}
TESSARO_BUILTIN(F_gamepad_hat_count) {
  CGamepad* pad = Pad(args);
  Real(result, pad ? pad->HatCount() : 0);
}
TESSARO_BUILTIN(F_gamepad_button_check) {
  CGamepad* pad = PadW(args);
  // The device index is passed along with the button because the slot decides which translation
  // applies. With no device, the && stops before the button argument is read.
  Real(result, pad && pad->ButtonHeld(ButtonElement(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1))) ? 1 : 0);
}
TESSARO_BUILTIN(F_gamepad_button_check_pressed) {
  CGamepad* pad = PadW(args);
  Real(result, pad && pad->ButtonPressed(ButtonElement(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1))) ? 1 : 0);
}
TESSARO_BUILTIN(F_gamepad_button_check_released) {
  CGamepad* pad = PadW(args);
  Real(result, pad && pad->ButtonReleased(ButtonElement(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1))) ? 1 : 0);
}
TESSARO_BUILTIN(F_gamepad_button_value) {
  CGamepad* pad = PadW(args);
  Real(result, pad ? pad->ButtonValue(ButtonElement(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1))) : 0.0f);
}
TESSARO_BUILTIN(F_gamepad_axis_value) {
  CGamepad* pad = PadW(args);
  // Axes have their own constants, so they go through AxisElement; a button constant such as 32769
  // is no axis and would give 0 on an XInput slot.
  Real(result, pad ? pad->AxisValue(AxisElement(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1))) : 0.0f);
}
TESSARO_BUILTIN(F_gamepad_hat_value) {
  CGamepad* pad = PadW(args);
  // Hats have no constants here, so the index reaches the device untranslated.
  Real(result, pad ? pad->HatValue(Arg_GetInt32(args, 1)) : 0);
}
TESSARO_BUILTIN(F_gamepad_set_vibration) {
  Real(result, 0);
  // Both strengths are handed on as given; no range is applied at this level.
  if (CGamepad* pad = PadW(args)) pad->SetVibration(Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}
TESSARO_BUILTIN(F_gamepad_set_color) {
  Real(result, 0);
  PadW(args);
}
TESSARO_BUILTIN(F_gamepad_remove_mapping) {
  if (CGamepad* pad = Pad(args)) pad->ClearMapping();
}
TESSARO_BUILTIN(F_gamepad_test_mapping) {
  CGamepad* pad = Pad(args);
  const char* line = Arg_GetString(args, 1);
  // The line goes to this one device, whereas gamepad_add_hardware_mapping_from_string gives its
  // text to the shared database.
  if (pad) pad->SetMappingFromString(line);
}
TESSARO_BUILTIN(F_gamepad_get_mapping) {
  CGamepad* pad = Pad(args);
  if (!pad) {
    // Failure is told as ordinary text in the result, so a script has to compare strings to notice
    // it.
    RValue_SetString(result, "device index out of range");
    return;
  }
  // The string made by ToString lives until the end of this statement, so its pointer may be used
  // inside the call but not kept in a variable for later.
  RValue_SetString(result, pad->Mapping() ? pad->Mapping()->ToString().c_str() : "no mapping");
}
TESSARO_BUILTIN(F_gamepad_get_guid) {
  CGamepad* pad = Pad(args);
  if (!pad) {
    RValue_SetString(result, "device index out of range");
    return;
  }
  RValue_SetString(result, pad->GUID() ? pad->GUID()->c_str() : "none");
}
TESSARO_BUILTIN(F_gamepad_add_hardware_mapping_from_file) {
  // The result is the number of lines added, so 0 covers a missing file as well as one without a
  // valid line.
  Real(result, Gamepad_AddMappingsFromFile(Arg_GetString(args, 0)));
}
TESSARO_BUILTIN(F_gamepad_add_hardware_mapping_from_string) {
  const char* line = Arg_GetString(args, 0);
  // This first parse is only a test, so that bad text can be reported and nothing is added for it.
  GamepadMapping* m = Gamepad_ParseMappingString(line);
  if (!m) {
    g_DebugConsole->Output("Unable to parse mapping string - %s\n", line ? line : "");
    return;
  }
  // The test object never enters the database; Gamepad_ParseMappings below parses the text again
  // and makes the entries that the list owns.
  delete m;
  Gamepad_EnsureMappings();
  // A valid line joins the database like a line of a mapping file.
  Gamepad_ParseMappings(line, std::char_traits<char>::length(line));
}
TESSARO_BUILTIN(F_gamepad_get_hardware_mappings) {
  std::string out;
  // The walk starts at the head, so the newest mappings come first, and lines for other platforms
  // are listed too.
  for (const GamepadMapping* m = Gamepad_MappingDatabase(); m; m = m->next) out += m->ToString() + "\n";
  RValue_SetString(result, out.c_str());
}
TESSARO_BUILTIN(F_gamepad_set_option) {
  CGamepad* pad = PadW(args);
  // A name that is not a string counts as missing, so the call fails with the message below and
  // the value is not converted.
  const char* name = args[1].Kind() == VALUE_STRING ? Arg_GetString(args, 1) : nullptr;
  // The order matters: SetOption is reached, and the third argument read, only when both device
  // and name are present.
  const bool ok = pad && name && pad->SetOption(name, Arg_GetReal(args, 2));
  if (!ok)
    g_DebugConsole->Output("Failed to set option '%s' for gamepad %d.\n", name ? name : "", Arg_GetInt32(args, 0));
  RValue_SetBool(result, ok);
}
TESSARO_BUILTIN(F_gamepad_get_option) {
  CGamepad* pad = PadW(args);
  const char* name = args[1].Kind() == VALUE_STRING ? Arg_GetString(args, 1) : nullptr;
  if (!pad || !name || !pad->FindOption(name)) {
    g_DebugConsole->Output("Could not get option '%s' for gamepad %d.\n", name ? name : "", Arg_GetInt32(args, 0));
    RValue_SetUndefined(result);
  }
}

// The handlers index args without looking at a count, so the number in a row must cover the
// highest argument its handler reads, as 3 does for args[2] in gamepad_set_option. Both spellings
// of the colour function share one handler.
constexpr BuiltinRow kRows[] = {
    {"gamepad_is_supported", F_gamepad_is_supported, 0},
    {"gamepad_get_device_count", F_gamepad_get_device_count, 0},
    {"gamepad_is_connected", F_gamepad_is_connected, 1},
    {"gamepad_get_description", F_gamepad_get_description, 1},
    {"gamepad_get_button_threshold", F_gamepad_get_button_threshold, 1},
    {"gamepad_set_button_threshold", F_gamepad_set_button_threshold, 2},
    {"gamepad_get_axis_deadzone", F_gamepad_get_axis_deadzone, 1},
    {"gamepad_set_axis_deadzone", F_gamepad_set_axis_deadzone, 2},
    {"gamepad_button_count", F_gamepad_button_count, 1},
    {"gamepad_axis_count", F_gamepad_axis_count, 1},
    {"gamepad_hat_count", F_gamepad_hat_count, 1},
    {"gamepad_button_check", F_gamepad_button_check, 2},
    {"gamepad_button_check_pressed", F_gamepad_button_check_pressed, 2},
    {"gamepad_button_check_released", F_gamepad_button_check_released, 2},
    {"gamepad_button_value", F_gamepad_button_value, 2},
    {"gamepad_axis_value", F_gamepad_axis_value, 2},
    {"gamepad_hat_value", F_gamepad_hat_value, 2},
    {"gamepad_set_vibration", F_gamepad_set_vibration, 3},
    {"gamepad_set_color", F_gamepad_set_color, 2},
    {"gamepad_set_colour", F_gamepad_set_color, 2},
    {"gamepad_remove_mapping", F_gamepad_remove_mapping, 1},
    {"gamepad_test_mapping", F_gamepad_test_mapping, 2},
    {"gamepad_get_mapping", F_gamepad_get_mapping, 1},
    {"gamepad_get_guid", F_gamepad_get_guid, 1},
    {"gamepad_add_hardware_mapping_from_file", F_gamepad_add_hardware_mapping_from_file, 1},
    {"gamepad_add_hardware_mapping_from_string", F_gamepad_add_hardware_mapping_from_string, 1},
    {"gamepad_get_hardware_mappings", F_gamepad_get_hardware_mappings, 0},
    {"gamepad_set_option", F_gamepad_set_option, 3},
    {"gamepad_get_option", F_gamepad_get_option, 2},
};

}  // namespace

// Only names are registered here; devices and mappings are reached when a handler runs.
void Gamepad_RegisterBuiltins() { Function_AddRows(kRows); }
