// The clipboard and main-window built-ins of the miscellaneous family: the
// clipboard's text, the window's caption, the program's priority and the
// native handles of the window and the graphics device.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Qubo_Routines.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Linux/Process/Process.h"
#include "Linux/Window/PlatformWindow.h"

namespace {

void Pointer(RValue* result, void* pointer) {
  result->ptr = pointer;
  result->flags = 0;
  result->kind = VALUE_PTR;
}

}  // namespace

TESSARO_BUILTIN(F_clipboard_has_text) { RValue_SetReal(result, PlatformWindow_HasClipboardText() ? 1 : 0); }

TESSARO_BUILTIN(F_clipboard_get_text) { RValue_SetString(result, PlatformWindow_GetClipboardText().c_str()); }

TESSARO_BUILTIN(F_clipboard_set_text) {
  const char* text = argc > 0 ? Arg_GetString(args, 0) : nullptr;
  if (!text) return RValue_SetReal(result, 0);
  // An empty text leaves the clipboard empty.
  PlatformWindow_SetClipboardText(text);
}

TESSARO_BUILTIN(F_set_application_title) { PlatformWindow_SetCaption(Arg_GetString(args, 0)); }

TESSARO_BUILTIN(F_set_program_priority) { Process_SetPriority(Arg_GetInt32(args, 0)); }

TESSARO_BUILTIN(F_window_handle) { Pointer(result, PlatformWindow_Handle()); }

TESSARO_BUILTIN(F_window_device) { Pointer(result, g_GR.device); }
