/*
 * Replaces dialogs with queues that a test fills beforehand, so no call waits for a user. Each
 * call records its text, then takes the front entry of its queue, if it has one; questions and
 * text entries share the answers queue, so their answers must be queued in the order the dialogs
 * appear. Null texts are recorded as empty strings.
 */
#include "support/ScriptedDialog.h"

#include <cstdio>

#include "Platform/Console.h"

int ScriptedDialogBackend::ShowCodeError(const char* t, const char* text, bool ignoreAllowed) {
  title = t ? t : "";
  shown.emplace_back(text ? text : "");
  ignoreOffered.push_back(ignoreAllowed);
  g_DebugConsole->Output("[dialog] %s\n", text ? text : "");
  if (presses.empty()) return DIALOG_BUTTON_ABORT;
  int pressed = presses.front();
  presses.pop_front();
  return pressed;
}

void ScriptedDialogBackend::ShowMessage(const char*, const char* text) {
  messages.emplace_back(text ? text : "");
  g_DebugConsole->Output("[message] %s\n", text ? text : "");
}

bool ScriptedDialogBackend::ShowQuestion(const char* t, const char* text) {
  title = t ? t : "";
  asked.emplace_back(text ? text : "");
  if (answers.empty()) return false;
  const bool ok = answers.front().ok;
  answers.pop_front();
  return ok;
}

bool ScriptedDialogBackend::EnterText(const char* t, const char* prompt, DialogField* fields, int count) {
  title = t ? t : "";
  asked.emplace_back(prompt ? prompt : "");
  // Defaults are saved before the answer overwrites the fields, and even when no answer is left.
  for (int i = 0; i < count; ++i) defaults.push_back(fields[i].text);
  if (answers.empty()) return false;
  const ScriptedAnswer answer = answers.front();
  answers.pop_front();
  // Typed texts are written even when the answer is Cancel; the caller learns of that only from
  // the return value.
  for (int i = 0; i < count && i < int(answer.texts.size()); ++i) fields[i].text = answer.texts[i];
  return answer.ok;
}

// A fatal notice ends the process: it is also written to standard error, where
// a test of that process sees it.
void ScriptedDialogBackend::ShowFatal(const char*, const char* text) {
  fatal.emplace_back(text ? text : "");
  std::fprintf(stderr, "[fatal] %s\n", text ? text : "");
}
