// Stand-in for the operating-system and display services: URL opening,
// system queries, the GUI layer, the application surface, device coordinates,
// the main window and the clipboard. The facts read as unknown,
// and their built-ins are errors when called.
#include "Files/Code/Function.h"
#include "Files/Function/Qubo_Routines.h"
#include "Files/Stubs/StandIn.h"

namespace {
// Shared by the whole file: the three queries report through Missing and the built-ins through
// MissingBuiltin. constinit makes the compiler reject an initialiser that needs code at start-up,
// so the object is ready even when another file's static initialiser calls in here.
constinit StandIn s_standIn("Operating-system services");
}  // namespace

// Answers -1 where the two browser sizes answer 0, so a caller can tell an unknown version from a
// version 0.
int32_t OS_GetVersion() {
  s_standIn.Missing();
  return -1;
}
int32_t OS_GetBrowserWidth() {
  s_standIn.Missing();
  return 0;
}
int32_t OS_GetBrowserHeight() {
  s_standIn.Missing();
  return 0;
}

// Expands to a whole function definition, so the uses below take no semicolon. STAND_IN(s_standIn,
// F_url_open) becomes TESSARO_BUILTIN(F_url_open) with a body that does nothing but report. The
// name in the report comes from Function_RunningName() at the time of the call, not from the fn
// token.
#define STAND_IN(standIn, fn) \
  TESSARO_BUILTIN(fn) { standIn.MissingBuiltin(Function_RunningName()); }

// One line defines one function, so a name may stand here only once, and its line has to go when a
// real definition of the same function is linked in.
STAND_IN(s_standIn, F_window_handle)
STAND_IN(s_standIn, F_window_device)
STAND_IN(s_standIn, F_set_program_priority)
STAND_IN(s_standIn, F_set_application_title)
STAND_IN(s_standIn, F_clipboard_has_text)
STAND_IN(s_standIn, F_clipboard_set_text)
STAND_IN(s_standIn, F_clipboard_get_text)
STAND_IN(s_standIn, F_url_open)
STAND_IN(s_standIn, F_url_open_ext)
STAND_IN(s_standIn, F_url_open_full)
STAND_IN(s_standIn, F_url_get_domain)
STAND_IN(s_standIn, F_get_timer)
STAND_IN(s_standIn, F_Qubo_GetPlatform)
STAND_IN(s_standIn, F_Qubo_GetDevice)
STAND_IN(s_standIn, F_Qubo_GetCPUDetails)
STAND_IN(s_standIn, F_os_get_config)
STAND_IN(s_standIn, F_Qubo_GetSessionKey)
STAND_IN(s_standIn, F_os_get_info)
STAND_IN(s_standIn, F_os_get_language)
STAND_IN(s_standIn, F_os_get_region)
STAND_IN(s_standIn, F_os_request_permission)
STAND_IN(s_standIn, F_os_check_permission)
STAND_IN(s_standIn, F_code_is_compiled)
STAND_IN(s_standIn, F_display_get_dpi_x)
STAND_IN(s_standIn, F_display_get_dpi_y)
STAND_IN(s_standIn, F_window_has_focus)
STAND_IN(s_standIn, F_os_is_network_connected)
STAND_IN(s_standIn, F_os_powersave_enable)
STAND_IN(s_standIn, F_os_lock_orientation)
STAND_IN(s_standIn, F_clickable_add)
STAND_IN(s_standIn, F_clickable_add_ext)
STAND_IN(s_standIn, F_clickable_change)
STAND_IN(s_standIn, F_clickable_change_ext)
STAND_IN(s_standIn, F_clickable_delete)
STAND_IN(s_standIn, F_clickable_exists)
STAND_IN(s_standIn, F_clickable_set_style)
STAND_IN(s_standIn, F_display_set_gui_size)
STAND_IN(s_standIn, F_display_get_gui_width)
STAND_IN(s_standIn, F_display_get_gui_height)
STAND_IN(s_standIn, F_display_set_gui_maximise)
STAND_IN(s_standIn, F_device_get_tilt_x)
STAND_IN(s_standIn, F_device_get_tilt_y)
STAND_IN(s_standIn, F_device_get_tilt_z)
STAND_IN(s_standIn, F_device_is_keypad_open)
STAND_IN(s_standIn, F_device_mouse_x_to_gui)
STAND_IN(s_standIn, F_device_mouse_y_to_gui)
STAND_IN(s_standIn, F_application_surface_draw_enable)
STAND_IN(s_standIn, F_application_get_position)
STAND_IN(s_standIn, F_application_surface_enable)
STAND_IN(s_standIn, F_application_surface_is_enabled)

#undef STAND_IN
