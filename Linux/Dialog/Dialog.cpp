// The engine's modal dialogs over SDL message boxes, our input box and the
// SDL clipboard.
#include "Linux/Dialog/Dialog.h"

#include <SDL.h>

#include <cstring>

#include "Linux/Dialog/InputBox.h"
#include "Platform/Console.h"

namespace {

// A display that can show a window: not the offscreen or dummy drivers of
// headless runs and tests.
bool HaveDisplay() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

class SdlDialogBackend final : public DialogBackend {
 public:
  int ShowCodeError(const char* title, const char* text, bool ignoreAllowed) override {
    SDL_MessageBoxButtonData buttons[4];
    int n = 0;
    buttons[n++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, DIALOG_BUTTON_ABORT, "Abort"};
    if (ignoreAllowed) buttons[n++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, DIALOG_BUTTON_IGNORE, "Ignore"};
    buttons[n++] = {0, DIALOG_BUTTON_COPY, "Copy"};
    buttons[n++] = {0, DIALOG_BUTTON_CLEAR, "Clear"};
    SDL_MessageBoxData data{};
    data.flags = SDL_MESSAGEBOX_ERROR;
    data.window = nullptr;
    data.title = title;
    data.message = text;
    data.numbuttons = n;
    data.buttons = buttons;
    int pressed = DIALOG_CLOSED;
    if (SDL_ShowMessageBox(&data, &pressed) < 0) {
      // No way to show it (no display): the error stays in the log and ends the game.
      g_ReleaseConsole->Output("Unable to show the error dialog: %s\n", SDL_GetError());
      return DIALOG_BUTTON_ABORT;
    }
    return pressed;
  }
  void ShowMessage(const char* title, const char* text) override {
    if (!HaveDisplay() || SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title, text, nullptr) < 0)
      g_ReleaseConsole->Output("%s\n", text);
  }
  bool ShowQuestion(const char* title, const char* text) override {
    if (!HaveDisplay()) {
      g_ReleaseConsole->Output("%s\n", text);
      return false;
    }
    SDL_MessageBoxButtonData buttons[2] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
                                           {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"}};
    SDL_MessageBoxData data{};
    data.flags = SDL_MESSAGEBOX_INFORMATION;
    data.title = title;
    data.message = text;
    data.numbuttons = 2;
    data.buttons = buttons;
    int pressed = 0;
    if (SDL_ShowMessageBox(&data, &pressed) < 0) return false;
    return pressed == 1;
  }
  bool EnterText(const char* title, const char* prompt, DialogField* fields, int count) override {
    if (!HaveDisplay()) {
      if (*prompt) g_ReleaseConsole->Output("%s\n", prompt);
      return false;
    }
    return InputBox_Run(title, prompt, fields, count);
  }
  void ShowFatal(const char* title, const char* text) override {
    // Also before the video system is up (no driver chosen yet).
    if (!SDL_GetCurrentVideoDriver() || HaveDisplay())
      SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr);
  }
  void SetClipboard(const char* text) override { SDL_SetClipboardText(text); }
};

SdlDialogBackend s_sdlBackend;
DialogBackend* s_backend = nullptr;

}  // namespace

DialogBackend* Dialog_Backend() { return s_backend ? s_backend : &s_sdlBackend; }

void Dialog_SetBackend(DialogBackend* backend) { s_backend = backend; }

void Dialog_ShowMessage(const char* title, const char* text) {
  Dialog_Backend()->ShowMessage(title ? title : "", text ? text : "");
}

bool Dialog_Question(const char* title, const char* text) {
  return Dialog_Backend()->ShowQuestion(title ? title : "", text ? text : "");
}

bool Dialog_EnterText(const char* title, const char* prompt, DialogField* fields, int count) {
  return Dialog_Backend()->EnterText(title ? title : "", prompt ? prompt : "", fields, count);
}

bool Dialog_ShowCodeError(const std::string& framedText, bool ignoreAllowed) {
  std::string text = framedText;
  bool cleared = false;
  DialogBackend* backend = Dialog_Backend();
  for (;;) {
    int pressed = backend->ShowCodeError("Code Error", cleared ? " " : text.c_str(), ignoreAllowed);
    switch (pressed) {
      case DIALOG_BUTTON_ABORT: return true;
      case DIALOG_BUTTON_IGNORE:
        if (ignoreAllowed) return false;
        break;
      case DIALOG_BUTTON_COPY:
        // After Clear there is no text: the clipboard is left as it was.
        if (!cleared) backend->SetClipboard(text.c_str());
        break;
      case DIALOG_BUTTON_CLEAR:
        text.clear();
        cleared = true;
        break;
      default:
        // Closed without a choice: ignored only where Ignore was offered.
        return !ignoreAllowed;
    }
  }
}
