/*
 * Drives the ini_ built-ins by name and checks both what they return and what ends up on disk. The
 * built-ins share one open INI file, held in the global g_IniFile, so a call acts on whatever an
 * earlier call opened. Changes gather in memory, and ini_close hands back the whole file as text.
 * A file opened by name is written to the save folder at that point, or when another one is
 * opened.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Files/Base/IniFile.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_Families.h"
#include "Files/IO/FileAccess.h"
#include "support/TempFolder.h"
#include "tests/Files/Function/FileBuiltinTest.h"

namespace {

class IniBuiltins : public FileBuiltinTest {
 protected:
  // The open file outlives the test object, so one left open, such as two.ini, would leak into the
  // next test. The close runs before the base TearDown because it can still write into the save
  // folder.
  void TearDown() override {
    RValue r = CallBuiltinReleasing("ini_close");
    RValue_Free(&r);
    FileBuiltinTest::TearDown();
  }
};

TEST_F(IniBuiltins, ClosingAFileOutsideTheSaveAreaCreatesNoFolderThere) {
  TempFolder outside;
  // Two missing folder levels, so that a write here would first have to create "made".
  const std::string name = outside.Text() + "made/deeper/game.ini";
  CallBuiltinReleasing("ini_open", {Str(name.c_str())});
  CallBuiltinReleasing("ini_write_string", {Str("s"), Str("k"), Str("v")});
  // Capturing starts just before the close, so the log holds only what closing prints.
  testing::internal::CaptureStdout();
  const std::string text = Text(CallBuiltinReleasing("ini_close", {}));
  const std::string log = testing::internal::GetCapturedStdout();
  // The refused write does not affect the result: the close still returns the full text, and the
  // refusal shows only in the log.
  EXPECT_EQ(text, "[s]\r\nk=\"v\"\r\n");
  EXPECT_NE(log.find("Error! not allowing file operation with filename '" + name + "'."), std::string::npos) << log;
  EXPECT_FALSE(outside.Exists("made"));
}

TEST_F(IniBuiltins, WriteReadAndCloseWritesTheSaveArea) {
  CallBuiltinReleasing("ini_open", {Str("game.ini")});
  CallBuiltinReleasing("ini_write_string", {Str("s"), Str("k1"), Str("a")});
  CallBuiltinReleasing("ini_write_real", {Str("s"), Str("k2"), RValue_MakeReal(1)});
  // A real is stored as text with six decimals, so 1 reads back as "1.000000" here and as the
  // number 1 through ini_read_real.
  EXPECT_EQ(Text(CallBuiltinReleasing("ini_read_string", {Str("s"), Str("k2"), Str("")})), "1.000000");
  EXPECT_EQ(Real(CallBuiltinReleasing("ini_read_real", {Str("s"), Str("k2"), RValue_MakeReal(0)})), 1.0);
  // A numeric default is turned into text too, but without padding: 5 gives "5".
  EXPECT_EQ(Text(CallBuiltinReleasing("ini_read_string", {Str("s"), Str("missing"), RValue_MakeReal(5)})), "5");
  EXPECT_EQ(Real(CallBuiltinReleasing("ini_read_real", {Str("s"), Str("missing"), RValue_MakeReal(2.5)})), 2.5);
  EXPECT_EQ(Real(CallBuiltinReleasing("ini_key_exists", {Str("s"), Str("k1")})), 1.0);
  EXPECT_EQ(Real(CallBuiltinReleasing("ini_section_exists", {Str("t")})), 0.0);
  std::string text = Text(CallBuiltinReleasing("ini_close", {}));
  // k2 was written after k1 yet comes out first, so the order of calls matters to this expected
  // text.
  EXPECT_EQ(text, "[s]\r\nk2=\"1.000000\"\r\nk1=\"a\"\r\n");
  EXPECT_EQ(save.ReadFile("game.ini"), text);
  EXPECT_FALSE(program.Exists("game.ini"));
}

TEST_F(IniBuiltins, OpenFromStringIsNeverWritten) {
  CallBuiltinReleasing("ini_open_from_string", {Str("[a]\nx=1\n")});
  CallBuiltinReleasing("ini_write_string", {Str("a"), Str("y"), Str("2")});
  EXPECT_EQ(Real(CallBuiltinReleasing("ini_key_delete", {Str("a"), Str("x")})), 1.0);
  EXPECT_EQ(Real(CallBuiltinReleasing("ini_section_delete", {Str("zz")})), 0.0);
  // The input had bare newlines and an unquoted value; the output has CRLF line ends and quotes.
  EXPECT_EQ(Text(CallBuiltinReleasing("ini_close", {})), "[a]\r\ny=\"2\"\r\n");
  EXPECT_TRUE(std::filesystem::is_empty(save.Path()));
}

TEST_F(IniBuiltins, OpeningAnotherClosesAndWritesTheFirst) {
  CallBuiltinReleasing("ini_open", {Str("one.ini")});
  CallBuiltinReleasing("ini_write_string", {Str("s"), Str("k"), Str("v")});
  CallBuiltinReleasing("ini_open", {Str("two.ini")});
  EXPECT_EQ(save.ReadFile("one.ini"), "[s]\r\nk=\"v\"\r\n");
  // An empty name changes nothing: two.ini stays open.
  CallBuiltinReleasing("ini_open", {Str("")});
  // An assert, because the next line dereferences the pointer.
  ASSERT_NE(g_IniFile, nullptr);
  EXPECT_STREQ(g_IniFile->FileName(), "two.ini");
}

TEST_F(IniBuiltins, CloseWithNothingOpenGivesEmptyText) { EXPECT_EQ(Text(CallBuiltinReleasing("ini_close", {})), ""); }

TEST_F(IniBuiltins, UndefinedIniFileErrors) {
  struct Case { const char* name; int argc; const char* text; };
  const Case cases[] = {
      {"ini_read_string", 3, "Trying to read from undefined INI file"},
      {"ini_read_real", 3, "Trying to read from undefined INI file"},
      {"ini_key_exists", 2, "Trying to read from undefined INI file"},
      {"ini_section_exists", 1, "Trying to read from undefined INI file"},
      {"ini_write_string", 3, "Trying to write to undefined INI file"},
      {"ini_write_real", 3, "Trying to write to undefined INI file"},
      {"ini_key_delete", 2, "Trying to change undefined INI file"},
      {"ini_section_delete", 1, "Trying to change undefined INI file"},
  };
  for (const auto& c : cases) {
    std::vector<RValue> args;
    // Only the number of arguments matters, as the calls fail for want of an open file.
    for (int i = 0; i < c.argc; ++i) args.push_back(RValue_MakeReal(4));
    EXPECT_THROW(CallBuiltinReleasing(c.name, args), QBTSLException) << c.name;
    EXPECT_STREQ(Error_LastReportText(), c.text) << c.name;
  }
  // Suppressed: ini_read_real still gives its default.
  g_ErrorSuppress = true;
  EXPECT_EQ(Real(CallBuiltinReleasing("ini_read_real", {Str("s"), Str("k"), RValue_MakeReal(9)})), 9.0);
  // Both flags are global, so they are put back by hand for later tests.
  g_ErrorSuppress = false;
  g_ErrorRaised = false;
}

}  // namespace
