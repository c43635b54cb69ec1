/*
 * Records code errors and messages instead of showing them, echoes their text to the debug console
 * and takes the buttons from a queue of prepared presses.
 */
#include "Linux/Dialog/ScriptedDialog.h"

#include "Platform/Console.h"

int ScriptedDialogBackend::ShowCodeError(const char* t, const char* text, bool ignoreAllowed) {
  title = t ? t : "";
  shown.emplace_back(text ? text : "");
  ignoreOffered.push_back(ignoreAllowed);
  g_DebugConsole->Output("[dialog] %s\n", text ? text : "");
  // Abort once the presses run out, so the dialog still ends.
  if (presses.empty()) return DIALOG_BUTTON_ABORT;
  int pressed = presses.front();
  presses.pop_front();
  return pressed;
}

void ScriptedDialogBackend::ShowMessage(const char*, const char* text) {
  messages.emplace_back(text ? text : "");
  g_DebugConsole->Output("[message] %s\n", text ? text : "");
}
