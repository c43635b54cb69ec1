// The "Code Error" dialog's logic through the scripted twin: which button
// ends it with which answer, Ignore only where offered, Copy and Clear.
#include <gtest/gtest.h>

#include <string>

#include "Linux/Dialog/Dialog.h"
#include "support/ScriptedDialog.h"

namespace {

TEST(CodeErrorDialog, ButtonsEndItWithTheirAnswer) {
  const struct {
    std::deque<int> presses;
    bool ignoreAllowed;
    bool aborted;
    size_t showings;
  } cases[] = {
      {{DIALOG_BUTTON_ABORT}, true, true, 1},
      {{DIALOG_BUTTON_IGNORE}, true, false, 1},
      // Without Ignore on offer a stray Ignore keeps the dialog open.
      {{DIALOG_BUTTON_IGNORE, DIALOG_BUTTON_ABORT}, false, true, 2},
      // Closing it ignores only an error that may be ignored.
      {{DIALOG_CLOSED}, true, false, 1},
      {{DIALOG_CLOSED}, false, true, 1},
  };
  for (const auto& c : cases) {
    ScriptedDialogScope dialog;
    dialog.backend.presses = c.presses;
    EXPECT_EQ(Dialog_ShowCodeError("Error in action\n", c.ignoreAllowed), c.aborted);
    EXPECT_EQ(dialog.backend.shown.size(), c.showings);
    EXPECT_EQ(dialog.backend.ignoreOffered[0], c.ignoreAllowed);
    EXPECT_EQ(dialog.backend.title, "Code Error");
  }
}

TEST(CodeErrorDialog, CopyAfterClearCopiesNothing) {
  ScriptedDialogScope dialog;
  dialog.backend.clipboard = "before";
  dialog.backend.presses = {DIALOG_BUTTON_CLEAR, DIALOG_BUTTON_COPY, DIALOG_BUTTON_ABORT};
  EXPECT_TRUE(Dialog_ShowCodeError("gone \xC3\xA9", true));
  EXPECT_EQ(dialog.backend.clipboard, "before");
  ASSERT_EQ(dialog.backend.shown.size(), 3u);
  EXPECT_EQ(dialog.backend.shown[1], " ");

  // Copy takes the UTF-8 bytes as they are.
  ScriptedDialogScope again;
  again.backend.presses = {DIALOG_BUTTON_COPY, DIALOG_BUTTON_IGNORE};
  EXPECT_FALSE(Dialog_ShowCodeError("caf\xC3\xA9", true));
  EXPECT_EQ(again.backend.clipboard, "caf\xC3\xA9");
}

}  // namespace
