// Modal dialogs of the engine: the code-error dialog (Abort, Ignore, Copy,
// Clear), messages and yes/no questions over SDL message boxes, text entry in
// a small input box of our own drawn with SDL, the SDL clipboard; or another
// back end of the same interface.
#pragma once

#include <string>

// Button ids of the code-error dialog.
constexpr int DIALOG_BUTTON_ABORT = 3;
constexpr int DIALOG_BUTTON_IGNORE = 4;
constexpr int DIALOG_BUTTON_COPY = 1063;
constexpr int DIALOG_BUTTON_CLEAR = 1064;
constexpr int DIALOG_CLOSED = -1;

// One line of a text-entry dialog: its label, its text (the default going in,
// the answer coming out) and whether it is a password (shown as dots).
struct DialogField {
  const char* label;
  std::string text;
  bool hidden;
};

// What a dialog back end does: show a text with the buttons (Ignore only when
// allowed) and give the id of the button pressed, show a message until it is
// closed, ask a yes/no question, let the player type into one or more fields
// (true for OK, false for Cancel or closing), show a fatal notice above all
// other windows, and set the clipboard.
class DialogBackend {
 public:
  virtual ~DialogBackend() = default;
  virtual int ShowCodeError(const char* title, const char* text, bool ignoreAllowed) = 0;
  virtual void ShowMessage(const char* title, const char* text) = 0;
  virtual bool ShowQuestion(const char* title, const char* text) = 0;
  virtual bool EnterText(const char* title, const char* prompt, DialogField* fields, int count) = 0;
  virtual void ShowFatal(const char* title, const char* text) = 0;
  virtual void SetClipboard(const char* text) = 0;
};

// The back end in use: the SDL one unless a test (or a headless run) set another.
DialogBackend* Dialog_Backend();
void Dialog_SetBackend(DialogBackend* backend);  // null: back to the SDL one

// A modal message box with the title; without a display to show it on, the
// text goes to the main console.
void Dialog_ShowMessage(const char* title, const char* text);

// A yes/no question (true for Yes); without a display it answers No.
bool Dialog_Question(const char* title, const char* text);
// Text entry in fields under a prompt; true for OK. Without a display it
// answers Cancel and leaves the fields as they were.
bool Dialog_EnterText(const char* title, const char* prompt, DialogField* fields, int count);

// The "Code Error" dialog: shows the framed text until Abort or Ignore ends it.
// Copy puts the framed text on the clipboard and keeps the dialog open; Clear
// forgets the text (Copy then copies nothing) and shows " ". True when the
// dialog ended with Abort.
bool Dialog_ShowCodeError(const std::string& framedText, bool ignoreAllowed);
