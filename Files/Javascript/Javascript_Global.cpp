// The global object's standard values and functions (undefined, NaN,
// Infinity, isNaN, isFinite, parseInt, parseFloat and the URI functions),
// the `tq` object that exposes the built-in library to object code, and the
// names of the built-in variables that belong to the global object.
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Files/Code/BuiltinVariables.h"
#include "Files/Code/Constants.h"
#include "Files/Code/Function.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RefString.h"
#include "Files/Javascript/Javascript.h"
#include "Files/Javascript/Javascript_Convert.h"
#include "Files/Javascript/Javascript_Exception.h"
#include "Files/Javascript/Javascript_Library.h"
#include "Files/Javascript/Javascript_Object.h"

// Sets up what script code finds at global level. JS_InitGlobal fills the shared undefined, NaN
// and Infinity values, puts them and the number functions on the global object, then has BuildTq
// gather functions, constants and listed variables into a second object. That object becomes both
// the `tq` member and the enclosing scope of the global object. The tables are read during that
// call, so an entry registered later does not reach `tq`. JS_ParseInt and JS_ParseFloat both start
// from a NaN result and replace it only once a number has been read.
QBObjectBase* g_JSTqObject = nullptr;
RValue g_JSUndefinedValue = {{0}, 0, VALUE_UNDEFINED};
// Holds the real 0 until JS_InitGlobal stores the infinity bits, so it must not be read as
// infinity before that call.
RValue g_JSInfinityValue = {{0}, 0, VALUE_REAL};

namespace {

// An IEEE 754 double with all exponent bits set and a zero fraction, which is positive infinity.
constexpr uint64_t kInfinityBits = 0x7FF0000000000000ull;

// The bit cast keeps the pattern exactly, so a failed parse and the global NaN value carry the
// same bits.
double NaN() { return std::bit_cast<double>(JS_TONUMBER_FAIL_BITS); }

// Decides which built-in variables BuildTq exposes: a variable whose name is not listed here gets
// no accessor in `tq`. The names are not in strict order (`tessaro_version` stands before
// `health`), so the lookup has to be a linear scan.
constexpr const char* kGlobalVariableNames[] = {
    "application_surface", "argument", "argument0", "argument1", "argument10", "argument11", "argument12",
    "argument13", "argument14", "argument15", "argument2", "argument3", "argument4", "argument5", "argument6",
    "argument7", "argument8", "argument9", "argument_count", "argument_relative", "async_load", "background_alpha",
    "background_blend", "background_color", "background_colour", "background_foreground", "background_height",
    "background_hspeed", "background_htiled", "background_index", "background_showcolor", "background_showcolour",
    "background_visible", "background_vspeed", "background_vtiled", "background_width", "background_x",
    "background_xscale", "background_y", "background_yscale", "browser_height", "browser_width", "caption_health",
    "caption_lives", "caption_score", "current_day", "current_hour", "current_minute", "current_month",
    "current_second", "current_time", "current_weekday", "current_year", "cursor_sprite", "debug_mode",
    "delta_time", "display_aa", "error_last", "error_occurred", "event_action", "event_number", "event_object",
    "event_type", "fps", "fps_real", "game_display_name", "game_id", "game_project_name", "game_save_id",
    "tessaro_version", "health", "iap_data", "instance_count", "instance_id", "keyboard_key", "keyboard_lastchar",
    "keyboard_lastkey", "keyboard_string", "lives", "mouse_button", "mouse_lastbutton", "mouse_x", "mouse_y",
    "os_browser", "os_device", "os_type", "os_version", "pointer_invalid", "pointer_null", "program_directory",
    "room", "room_caption", "room_first", "room_height", "room_last", "room_persistent", "room_speed",
    "room_width", "score", "secure_mode", "show_health", "show_lives", "show_score", "temp_directory",
    "transition_color", "transition_kind", "transition_steps", "undefined", "view_angle", "view_current",
    "view_enabled", "view_hborder", "view_hport", "view_hspeed", "view_hview", "view_object", "view_surface_id",
    "view_camera", "view_vborder", "view_visible", "view_vspeed", "view_wport", "view_wview", "view_xport",
    "view_xview", "view_yport", "view_yview",
};

// The terminating zero is not a space, so the skipping loops stop at the end of an all-blank
// string.
bool IsParseSpace(char c) { return c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

// The text of argument 0, or false after raising the TypeError.
bool TextArgument(int argc, RValue* args, RValue* text, const char* message) {
  RValue_Init(text);
  // On success the caller owns the converted text and must free it, but only after its last use of
  // a pointer into the string.
  const int code = F_JS_ToString(text, &args[0]);
  if (code == 0 && RValue_GetString(text)) return true;
  (void)argc;
  // Code 2 returns false without raising a TypeError here; any other failure, including a
  // conversion that yields no string, raises one with the caller's message.
  if (code != 2) JS_ThrowTypeError(message);
  return false;
}

void BuildTq() {
  QBObjectBase* tq = JS_NewPlainObjectRaw();
  // Keeps the new object rooted while the loops below allocate function and accessor objects for
  // it.
  GCRootScope root(tq);
  g_JSTqObject = tq;
  GC_WriteBarrier(GC_PeekRoot(), tq);
  const int32_t functions = Function_GetCount();
  for (int32_t i = 0; i < functions; ++i) {
    const char* name = nullptr;
    BuiltinRoutine routine = nullptr;
    int32_t count = 0;
    Function_GetInfo(i, &name, &routine, &count);
    // Table entries with a null or empty name cannot become members and are passed over.
    if (!name || !*name) continue;
    tq->AddObject(name, JS_NewCFunction(routine, count, false), PROPERTY_ENUMERABLE);
  }
  const int constants = Code_Constant_Count();
  for (int i = 0; i < constants; ++i) {
    const char* name = nullptr;
    const RValue* value = nullptr;
    // The constant called `global` is left out; JS_InitGlobal puts a member of that name on the
    // global object itself.
    if (!Code_Constant_GetEntry(i, &name, &value) || !name || std::strcmp(name, "global") == 0) continue;
    tq->AddRValue(name, value, PROPERTY_ENUMERABLE);
  }
  for (int32_t i = 0; i < g_BuiltinVariableCount; ++i) {
    const BuiltinVariable& v = g_BuiltinVariables[i];
    if (!v.name || !JS_IsBuiltinVariableName(v.name)) continue;
    // A variable goes in as an accessor over its getter and setter rather than as a value read
    // now, since a copy would go stale as soon as the variable changed.
    QBObjectBase* accessor = JS_NewAccessorProperty(v.getter, v.setter);
    RValue value;
    JS_SetObject(&value, accessor);
    tq->AddRValue(v.name, &value, PROPERTY_ENUMERABLE);
  }
}

}  // namespace

// Exact, case-sensitive match; null is simply not a name.
bool JS_IsBuiltinVariableName(const char* name) {
  if (!name) return false;
  for (const char* n : kGlobalVariableNames)
    if (std::strcmp(n, name) == 0) return true;
  return false;
}

void JS_InitGlobal() {
  // The shared values are filled before the check for a global object, so they are valid even when
  // there is none and the rest is skipped.
  RValue_SetUndefined(&g_JSUndefinedValue);
  RValue_SetReal(&g_JSGlobalNaN, NaN());
  RValue_SetReal(&g_JSInfinityValue, std::bit_cast<double>(kInfinityBits));
  QBObjectBase* global = g_GlobalObject;
  if (!global) return;
  GCRootScope root(global);
  global->AddRValue("undefined", &g_JSUndefinedValue, 0);
  global->AddRValue("NaN", &g_JSGlobalNaN, 0);
  global->AddRValue("Infinity", &g_JSInfinityValue, 0);
  JS_AddMethod(global, "isNaN", &JS_Global_IsNaN, 0, PROPERTY_HIDDEN);
  JS_AddMethod(global, "isFinite", &JS_Global_IsFinite, 0, PROPERTY_HIDDEN);
  JS_AddMethod(global, "parseInt", &JS_ParseInt, 0, PROPERTY_HIDDEN);
  JS_AddMethod(global, "parseFloat", &JS_ParseFloat, 0, PROPERTY_HIDDEN);
  JS_AddMethod(global, "decodeURI", &JS_Unimplemented, 0, PROPERTY_HIDDEN);
  JS_AddMethod(global, "decodeURIComponent", &JS_Unimplemented, 0, PROPERTY_HIDDEN);
  JS_AddMethod(global, "encodeURI", &JS_Unimplemented, 0, PROPERTY_HIDDEN);
  JS_AddMethod(global, "encodeURIComponent", &JS_Unimplemented, 0, PROPERTY_HIDDEN);

  global->m_class = "Object";
  global->m_flags |= QBOBJECT_FLAG_EXTENSIBLE;
  global->m_getOwnProperty = reinterpret_cast<void*>(&JS_DefaultGetOwnProperty);
  global->m_deleteProperty = reinterpret_cast<void*>(&JS_DefaultDeleteProperty);
  global->m_defineOwnProperty = reinterpret_cast<void*>(&JS_DefaultDefineOwnProperty);
  global->m_prototype = g_JSObjectPrototype;  // linked by the Object builder when not made yet
  if (g_JSObjectPrototype) GC_WriteBarrier(global, g_JSObjectPrototype);

  // Has to come before the lines below, which use g_JSTqObject as a member and as a scope.
  BuildTq();
  global->AddObject("tq", g_JSTqObject, PROPERTY_ENUMERABLE);
  global->AddObject("global", global, PROPERTY_ENUMERABLE);
  // The scope chain runs from the global object to `tq` and ends there, because the scope of `tq`
  // is set to null.
  global->m_pEnclosingScope = g_JSTqObject;
  GC_WriteBarrier(global, g_JSTqObject);
  g_JSTqObject->m_pEnclosingScope = nullptr;
}

TESSARO_BUILTIN(JS_ParseInt) {
  RValue_Free(result);
  // Set first so that each early return below leaves NaN as the answer.
  RValue_SetReal(result, NaN());
  if (argc < 1) return;
  RValue textValue;
  if (!TextArgument(argc, args, &textValue, "parseInt expects a string as the first argument")) return;
  const char* p = RValue_GetString(&textValue);
  while (IsParseSpace(*p)) ++p;
  double sign = 1.0;
  // At most one sign is consumed: in "+-5" the minus is then no digit and the result stays NaN.
  if (*p == '-') sign = -1.0;
  if (*p == '-' || *p == '+') ++p;
  // 0 stands for no radix given, so passing 0 explicitly also selects 16 or 10 from the text.
  int32_t radix = 0;
  if (argc > 1) {
    RValue r;
    RValue_Init(&r);
    F_JS_ToInt32(&r, &args[1]);
    radix = RValue_ToInt32(&r);
    RValue_Free(&r);
  }
  // Reading p[1] stays within the string, as it happens only when p[0] is '0' and not the
  // terminator.
  const bool hexPrefix = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
  if (radix != 0) {
    if (radix < 2 || radix > 36) {
      RValue_Free(&textValue);
      return;
    }
    // The prefix is skipped only for radix 16. With radix 10, "0x1F" reads the 0, stops at the x
    // and gives 0.
    if (radix == 16 && hexPrefix) p += 2;
  } else if (hexPrefix) {
    radix = 16;
    p += 2;
  } else {
    radix = 10;
  }
  // Needs at least one digit after sign and prefix, so "0x" alone gives NaN rather than 0.
  if (!Radix_IsDigit(static_cast<unsigned char>(*p), radix)) {
    RValue_Free(&textValue);
    return;
  }
  // The accumulator wraps around as a 32-bit integer.
  uint32_t n = 0;
  // Stops at the first character that is no digit of the radix, so trailing text is ignored:
  // "12px" gives 12, and "-0x1F" without a radix gives 1 * 16 + 15 = 31, then -31.
  for (int d; (d = Radix_DigitValue(static_cast<unsigned char>(*p), radix)) >= 0; ++p)
    n = n * static_cast<uint32_t>(radix) + static_cast<uint32_t>(d);
  // The sign is applied as a double, so "-0" gives negative zero.
  RValue_SetReal(result, sign * static_cast<double>(static_cast<int32_t>(n)));
  RValue_Free(&textValue);
}

TESSARO_BUILTIN(JS_ParseFloat) {
  RValue_Free(result);
  RValue_SetReal(result, NaN());
  if (argc < 1) return;
  RValue textValue;
  if (!TextArgument(argc, args, &textValue, "parseFloat expects a string as the first argument")) return;
  const char* p = RValue_GetString(&textValue);
  while (IsParseSpace(*p)) ++p;
  char* end = nullptr;
  // strtod leaves errno alone on success, so an old ERANGE would make a plainly written infinity
  // look like an overflow.
  errno = 0;
  const double d = std::strtod(p, &end);
  // ERANGE can also report underflow; testing for infinity as well keeps tiny results and rejects
  // only overflow, so "1e999" stays NaN.
  const bool overflowed = errno == ERANGE && std::isinf(d);
  // An end equal to p means that nothing was converted. Otherwise the leading number counts, and
  // "3.5abc" gives 3.5.
  if (end != p && !overflowed) RValue_SetReal(result, d);
  RValue_Free(&textValue);
}
