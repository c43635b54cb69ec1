// The scripted twin of the dialog back end: presses the queued buttons in
// order (Abort when the queue is empty), gives the queued answers to questions
// and text entries in order (No or Cancel when none is left) and records what
// was shown.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "Linux/Dialog/Dialog.h"

// One answer: OK/Yes or Cancel/No, and the texts typed into the fields (a
// field without a text here keeps its default).
struct ScriptedAnswer {
  bool ok;
  std::vector<std::string> texts;
};

class ScriptedDialogBackend final : public DialogBackend {
 public:
  int ShowCodeError(const char* title, const char* text, bool ignoreAllowed) override;
  void ShowMessage(const char* title, const char* text) override;
  bool ShowQuestion(const char* title, const char* text) override;
  bool EnterText(const char* title, const char* prompt, DialogField* fields, int count) override;
  void ShowFatal(const char* title, const char* text) override;
  void SetClipboard(const char* text) override { clipboard = text ? text : ""; }

  std::deque<ScriptedAnswer> answers;  // answers to questions and text entries, in order
  std::vector<std::string> asked;      // every question's and text entry's prompt, in order
  std::vector<std::string> defaults;   // the default texts of every field shown, in order
  std::vector<std::string> fatal;      // every fatal notice

  std::deque<int> presses;          // button ids to press, in order
  std::vector<std::string> shown;   // every text shown
  std::vector<bool> ignoreOffered;  // whether Ignore was offered, per showing
  std::vector<std::string> messages;  // every message box's text
  std::string title;
  std::string clipboard;
};

// Installs a scripted back end for a scope and puts the previous one back.
class ScriptedDialogScope {
 public:
  ScriptedDialogScope() : m_saved(Dialog_Backend()) { Dialog_SetBackend(&backend); }
  ~ScriptedDialogScope() { Dialog_SetBackend(m_saved); }
  ScriptedDialogScope(const ScriptedDialogScope&) = delete;
  ScriptedDialogScope& operator=(const ScriptedDialogScope&) = delete;

  ScriptedDialogBackend backend;

 private:
  DialogBackend* m_saved;
};
