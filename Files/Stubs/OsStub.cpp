// Stand-in for the operating-system facts and the URL, clipboard and
// main-window services: the facts read as unknown, and their built-ins are
// errors when called.
#include "Files/Function/Qubo_Functions.h"
#include "Files/Stubs/StandIn.h"

namespace {
constinit StandIn s_standIn("Operating-system services");
}  // namespace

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

void F_window_handle(RValue*, CInstance*, CInstance*, int, RValue*) { s_standIn.MissingBuiltin("window_handle"); }
void F_window_device(RValue*, CInstance*, CInstance*, int, RValue*) { s_standIn.MissingBuiltin("window_device"); }
void F_set_program_priority(RValue*, CInstance*, CInstance*, int, RValue*) {
  s_standIn.MissingBuiltin("set_program_priority");
}
void F_set_application_title(RValue*, CInstance*, CInstance*, int, RValue*) {
  s_standIn.MissingBuiltin("set_application_title");
}
void F_clipboard_has_text(RValue*, CInstance*, CInstance*, int, RValue*) {
  s_standIn.MissingBuiltin("clipboard_has_text");
}
void F_clipboard_set_text(RValue*, CInstance*, CInstance*, int, RValue*) {
  s_standIn.MissingBuiltin("clipboard_set_text");
}
void F_clipboard_get_text(RValue*, CInstance*, CInstance*, int, RValue*) {
  s_standIn.MissingBuiltin("clipboard_get_text");
}
