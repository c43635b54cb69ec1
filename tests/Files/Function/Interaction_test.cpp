// The interaction family's dialog, message, splash and high-score built-ins
// through the scripted dialog twin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/ValueTestUtil.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_Interaction.h"
#include "Files/Graphics_API/GR_Display.h"
#include "Files/Option/HighScore.h"
#include "Files/Support/Support_Async.h"
#include "Platform/Console.h"
#include "support/BuiltinCall.h"
#include "support/CaptureConsole.h"
#include "support/ScriptedDialog.h"

namespace {

// Gives each test a freshly registered function table, a reset high-score table and scripted
// dialogs in place of real ones. Tests call built-ins by name and pass results through Keep, so
// that values can be checked inline and freed later.
class InteractionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The table is emptied before the family registers, so its rows start at index 0, which the
    // row test depends on.
    Function_Free();
    HighScore_Free();
    HighScore_Clear();
    InitInteractionFunctions();
  }
  void TearDown() override {
    for (RValue& r : Kept()) RValue_Free(&r);
    Kept().clear();
    Async_FreeAll();
    Function_Free();
    HighScore_Free();
    // The show_error test leaves both flags set, and they would change how errors behave in the
    // tests that follow.
    g_ErrorSuppress = false;
    g_ErrorRaised = false;
  }
  // The result, kept to be freed after the test.
  static RValue Keep(RValue result) {
    // The caller must not free the returned value, because TearDown frees the copy stored here.
    Kept().push_back(result);
    return result;
  }
  static std::vector<RValue>& Kept() {
    // The list lives across tests, so TearDown must clear it after freeing; otherwise the next
    // test would free the same values again.
    static std::vector<RValue> kept;
    return kept;
  }
  static RValue R(double d) { return RValue_MakeReal(d); }

  ScriptedDialogScope dialog;
};

TEST_F(InteractionTest, TheFamilyRegistersItsDialogRowsInOrder) {
  // An assert, since the checks below read rows up to index 64, the last of 65.
  ASSERT_EQ(Function_GetCount(), 65);
  EXPECT_STREQ(Function_GetRow(0)->name, "splash_set_caption");
  EXPECT_STREQ(Function_GetRow(19)->name, "show_message");
  EXPECT_STREQ(Function_GetRow(64)->name, "get_directory_alt");
  EXPECT_EQ(Function_GetRow(19)->argCount, 1);
  EXPECT_STREQ(Window_GetCaption(), "Made with Tessaro: Engine");
}

TEST_F(InteractionTest, DialogsShowTheCaptionAndTheValueAsText) {
  // One scripted answer for two questions: the first call uses it up and returns 1, the second
  // finds none.
  dialog.backend.answers = {{true, {}}};
  RValue r = Keep(CallBuiltinReleasing("show_question", {R(3)}));
  EXPECT_EQ(r.val, 1.0);
  EXPECT_EQ(dialog.backend.title, "Made with Tessaro: Engine");
  EXPECT_EQ(dialog.backend.asked, std::vector<std::string>{"3"});
  r = Keep(CallBuiltinReleasing("show_question", {Str("again?")}));
  EXPECT_EQ(r.val, 0.0);  // no answer left: No
  Keep(CallBuiltinReleasing("show_message", {R(2.5)}));
  // A fractional number is shown with two decimals, so 2.5 becomes "2.50", while the whole number
  // 3 above was shown as "3".
  EXPECT_EQ(dialog.backend.messages, std::vector<std::string>{"2.50"});
}

TEST_F(InteractionTest, GetIntegerAndGetString) {
  // Answers are used in order, one per dialog: three for get_integer, then two for get_string.
  // Leading digits count, so "12abc" gives 12, and text with no digits gives 0. Adding a call in
  // the middle shifts every later answer.
  dialog.backend.answers = {{true, {"12abc"}}, {true, {"abc"}}, {false, {}}, {true, {"typed"}}, {false, {}}};
  EXPECT_EQ(Keep(CallBuiltinReleasing("get_integer", {Str("How many?"), R(5)})).val, 12.0);
  EXPECT_EQ(Keep(CallBuiltinReleasing("get_integer", {Str("How many?"), R(5)})).val, 0.0);
  EXPECT_EQ(Keep(CallBuiltinReleasing("get_integer", {Str("How many?"), R(5)})).Kind(), VALUE_UNDEFINED);  // cancelled
  EXPECT_EQ(TextOf(Keep(CallBuiltinReleasing("get_string", {Str("Name?"), Str("x")}))), "typed");
  const RValue cancelled = Keep(CallBuiltinReleasing("get_string", {Str("Name?"), Str("x")}));
  // Cancelling differs between the two built-ins: get_integer gives undefined, whereas get_string
  // still gives a string, and not the default "x".
  EXPECT_EQ(cancelled.Kind(), VALUE_STRING);
  EXPECT_EQ(TextOf(cancelled), "");
  // The numeric default 5 reaches the dialog as text.
  EXPECT_EQ(dialog.backend.defaults[0], "5");
}

TEST_F(InteractionTest, AsyncBuiltinsReturnTheRequestIds) {
  // The first id is taken as the base instead of a fixed number; the test only requires that the
  // ids of different request kinds come from one sequence, each one higher than the last.
  const double first = Keep(CallBuiltinReleasing("show_message_async", {Str("hello")})).val;
  EXPECT_EQ(Keep(CallBuiltinReleasing("get_string_async", {Str("p"), Str("d")})).val, first + 1);
  EXPECT_EQ(Keep(CallBuiltinReleasing("get_login_async", {Str("u"), Str("p")})).val, first + 2);
  EXPECT_EQ(Keep(CallBuiltinReleasing("show_question_async", {Str("q")})).val, first + 3);
  // All four requests are still held at this point, and Async_FreeAll in TearDown releases them.
  EXPECT_EQ(Async_RequestCount(), 4);
}

TEST_F(InteractionTest, UnimplementedBuiltinsWriteTheirLineAndAnswer) {
  struct Case {
    const char* name;
    int args;
    const char* line;
    int resultKind;  // -1: left as it was
    double value;
  } cases[] = {
      {"show_message_ext", 4, "show_message_ext(str,but1,but2,but3) not impleneted\n", VALUE_REAL, 1},
      {"get_color", 1, "get_color(def) is not implemented\n", VALUE_REAL, 0},
      {"show_menu_pos", 4, "show_menu_pos(X,Y,str,default) not implemented.\n", VALUE_REAL, 0},
      {"get_directory", 1, "get_directory(dname) not implemented.\n", VALUE_STRING, 0},
      {"load_info", 1, "load_info(str) not supported\n", VALUE_REAL, 0},
      {"message_size", 2, "message_size(w,h)not impleneted\n", -1, 0},
      {"message_caption", 2, "message_caption(show,str) not impleneted\n", -1, 0},
  };
  for (const Case& c : cases) {
    // Made anew on each pass, so the text compared below comes from one call only.
    CaptureConsole release(&g_ReleaseConsole);
    std::vector<RValue> args;
    // The arguments are filler: the expected lines contain fixed parameter names such as "str",
    // not the "x" passed in.
    for (int i = 0; i < c.args; ++i) args.push_back(Str("x"));
    const RValue r = Keep(CallBuiltinReleasing(c.name, std::move(args)));
    EXPECT_EQ(release.text, c.line) << c.name;
    if (c.resultKind < 0) {
      EXPECT_EQ(r.Kind(), VALUE_UNDEFINED) << c.name;
    } else {
      EXPECT_EQ(int(r.Kind()), c.resultKind) << c.name;
      // The table's value is compared only for real results, so the 0 in the get_directory row is
      // not checked.
      if (c.resultKind == VALUE_REAL) {
        EXPECT_EQ(r.val, c.value) << c.name;
      }
    }
  }
  EXPECT_TRUE(dialog.backend.asked.empty());
}

TEST_F(InteractionTest, ShowErrorReportsTheTextUnformatted) {
  // With errors suppressed the call returns instead of throwing, and the test can then look at the
  // raised flag and the text.
  g_ErrorSuppress = true;
  Keep(CallBuiltinReleasing("show_error", {Str("100% wrong %s"), R(1)}));
  EXPECT_TRUE(g_ErrorRaised);
  // The percent signs must survive: used as a format string, "%s" would be replaced or read a
  // missing argument.
  EXPECT_STREQ(Error_LastReportText(), "100% wrong %s");
}

TEST_F(InteractionTest, SplashSettingsAreStoredAndTheServiceShowsNothing) {
  Keep(CallBuiltinReleasing("splash_set_size", {R(320), R(200)}));
  Keep(CallBuiltinReleasing("show_text", {Str("readme.txt"), R(1), R(255), R(10)}));
  // Two calls fill the same settings: the size from splash_set_size is still there after
  // show_text, whose 1 and 255 arrive as fullScreen and colour.
  const SplashSettings& s = Splash_Settings();
  EXPECT_EQ(s.width, 320);
  EXPECT_EQ(s.height, 200);
  EXPECT_TRUE(s.fullScreen);
  EXPECT_FALSE(s.main);
  EXPECT_EQ(s.colour, 255);
}

TEST_F(InteractionTest, HighScoreBuiltins) {
  Keep(CallBuiltinReleasing("highscore_add", {Str("ann"), R(50)}));
  Keep(CallBuiltinReleasing("highscore_add", {Str("bob"), R(70)}));
  // Places count from 1 and are ordered by score, so bob's 70, added second, takes place 1 and
  // moves ann's 50 to place 2. Place 3 is unfilled and shows the placeholder name, while 11 lies
  // past the ten places and gets no placeholder.
  EXPECT_EQ(Keep(CallBuiltinReleasing("highscore_value", {R(1)})).val, 70.0);
  EXPECT_EQ(TextOf(Keep(CallBuiltinReleasing("highscore_name", {R(2)}))), "ann");
  EXPECT_EQ(TextOf(Keep(CallBuiltinReleasing("highscore_name", {R(3)}))), "<nobody>");
  EXPECT_EQ(TextOf(Keep(CallBuiltinReleasing("highscore_name", {R(11)}))), "");
  Keep(CallBuiltinReleasing("highscore_set_strings", {Str("caption"), Str("---"), Str("hint")}));
  Keep(CallBuiltinReleasing("highscore_clear", {}));
  // The second string set above is the placeholder, so after the clear all ten places read "---"
  // with a score of 0. The strings are set before the clear, which then fills the table with them.
  for (int p = 1; p <= 10; ++p) {
    EXPECT_EQ(TextOf(Keep(CallBuiltinReleasing("highscore_name", {R(p)}))), "---");
    EXPECT_EQ(Keep(CallBuiltinReleasing("highscore_value", {R(p)})).val, 0.0);
  }
  Keep(CallBuiltinReleasing("highscore_set_font", {Str(""), R(30), R(0)}));
  EXPECT_EQ(HighScore_Display().fontName, "Times New Roman");
  Keep(CallBuiltinReleasing("highscore_set_font", {Str("Serif"), R(30), R(0)}));
  EXPECT_EQ(HighScore_Display().fontName, "Serif");
  EXPECT_EQ(HighScore_Display().fontSize, 30.0);
}

}  // namespace
