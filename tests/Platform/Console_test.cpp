// Console routing: standard output, output files, debugger output and the
// in-memory error-report console.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Console.h"
#include "Platform/EngineSettings.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// Binary mode keeps "\r\n" as written. A file that cannot be opened gives "", so an empty result
// does not tell a missing file from an empty one.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The debugger sink is a plain function pointer with no room for context, so the recorded lines
// live in a global that SetUp clears before each test.
std::vector<std::string> s_debuggerLines;
void RecordDebuggerLine(const char* text) { s_debuggerLines.emplace_back(text); }

// Two fresh output files and the console settings reset; everything put back after.
class Consoles : public ::testing::Test {
 protected:
  void SetUp() override {
    Console_SetupLoader();
    Console_SetupMainAndDebug();
    outputFile_ = MakeTempFile();
    debugOutputFile_ = MakeTempFile();
    g_OutputToFile = g_DebugOutputToFile = false;
    // The globals point into the fixture's own strings, which must stay unchanged while a test
    // runs. TearDown sets the pointers to null before those strings are destroyed.
    g_OutputFileName = outputFile_.data();
    g_DebugOutputFileName = debugOutputFile_.data();
    g_OutputDebugString = g_DebuggerConnected = g_LayerMode = false;
    g_ConsoleDebuggerSink = nullptr;
    s_debuggerLines.clear();
  }
  void TearDown() override {
    g_OutputToFile = g_DebugOutputToFile = false;
    g_OutputFileName = g_DebugOutputFileName = nullptr;
    g_OutputDebugString = g_DebuggerConnected = g_LayerMode = false;
    g_ConsoleDebuggerSink = nullptr;
    Console_SetupLoader();
    Console_SetupMainAndDebug();
    std::remove(outputFile_.c_str());
    std::remove(debugOutputFile_.c_str());
  }
  // mkstemp replaces the X's in place, hence the writable array, and creates the file empty. The
  // descriptor is closed at once because the consoles are given only the name.
  static std::string MakeTempFile() {
    char name[] = "/tmp/tessaro_console_XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    return name;
  }

  std::string outputFile_;
  std::string debugOutputFile_;
};

TEST_F(Consoles, OutputFileGetsDebugConsoleLinesOnly) {
  g_OutputToFile = true;
  CaptureStdout();
  g_DebugConsole->Output("debug %d\n", 1);
  g_ReleaseConsole->Output("main %d\n", 2);
  g_LoaderConsole->Output("loader %d\n", 3);
  g_DebugConsole->Output("debug %s\n", "again");
  EXPECT_EQ(GetCapturedStdout(), "debug 1\nmain 2\ndebug again\n");  // the loader is silent
  EXPECT_EQ(ReadFile(outputFile_), "debug 1\ndebug again\n");
  EXPECT_EQ(ReadFile(debugOutputFile_), "");
}

TEST_F(Consoles, DebugOutputFileGetsMainAndLoaderLines) {
  g_DebugOutputToFile = true;
  // Set-up leaves the loader console silent. Once routed to main, its lines reach standard output
  // and the debug output file just as main's own lines do.
  Console_RouteLoaderToMain();
  CaptureStdout();
  g_LoaderConsole->Output("Code_Load()\n");
  g_ReleaseConsole->Output("main\n");
  g_DebugConsole->Output("debug\n");
  EXPECT_EQ(GetCapturedStdout(), "Code_Load()\nmain\ndebug\n");
  EXPECT_EQ(ReadFile(debugOutputFile_), "Code_Load()\nmain\n");
  EXPECT_EQ(ReadFile(outputFile_), "");
}

TEST_F(Consoles, FileIsWrittenOnlyWhenItsFlagIsSet) {
  // Names set, flags clear: no file output.
  CaptureStdout();
  g_DebugConsole->Output("a\n");
  g_ReleaseConsole->Output("b\n");
  GetCapturedStdout();
  EXPECT_EQ(ReadFile(outputFile_), "");
  EXPECT_EQ(ReadFile(debugOutputFile_), "");
}

// The folder does not exist, so the file cannot be created. The line must still reach standard
// error, through g_OutputDebugString, and standard output.
TEST_F(Consoles, UnopenableFileIsSkipped) {
  g_OutputToFile = true;
  g_OutputFileName = const_cast<char*>("/nonexistent-folder/out.log");
  g_OutputDebugString = true;
  CaptureStdout();
  CaptureStderr();
  g_DebugConsole->Output("still shown\n");
  EXPECT_EQ(GetCapturedStderr(), "still shown\n");
  EXPECT_EQ(GetCapturedStdout(), "still shown\n");
}

TEST_F(Consoles, LayerModeCollapsesLineBreakPairs) {
  struct Case {
    bool layerMode;
    const char* text;
    const char* shown;
  };
  // A pair is two different break characters in either order. In "a\r\n\rb" the first two become
  // "\n", and the leftover "\r" is followed by 'b', so it stays; "\r\r" and "\n\n" are never
  // pairs.
  const Case cases[] = {
      {true, "one\r\ntwo\n\rthree\n", "one\ntwo\nthree\n"},
      {true, "a\r\n\r\nb", "a\n\nb"},
      {true, "a\r\rb\n\nc\r", "a\r\rb\n\nc\r"},  // lone breaks stay
      {true, "a\r\n\rb", "a\n\rb"},               // pairs are taken left to right
      {false, "one\r\ntwo\n\r", "one\r\ntwo\n\r"},
  };
  g_DebugOutputToFile = true;
  for (const Case& c : cases) {
    // Output appends to the file, so it is removed first; otherwise the second case would also
    // read back the first case's text. The console creates it again.
    std::remove(debugOutputFile_.c_str());
    g_LayerMode = c.layerMode;
    CaptureStdout();
    g_ReleaseConsole->Output("%s", c.text);
    EXPECT_EQ(GetCapturedStdout(), c.shown) << c.text;
    EXPECT_EQ(ReadFile(debugOutputFile_), c.text);  // files keep the text as written
  }
}

// Of 5000 characters, standard error, the file and the debugger sink each get the first 4095.
// Standard output gets all 5000 with layer mode off, and 4095 with it on.
TEST_F(Consoles, LongLinesAreCutExceptOnLegacyStandardOutput) {
  const std::string longText(5000, 'x');
  const std::string cut(4095, 'x');
  g_DebugOutputToFile = true;
  g_OutputDebugString = true;
  g_DebuggerConnected = true;
  g_ConsoleDebuggerSink = &RecordDebuggerLine;

  CaptureStdout();
  CaptureStderr();
  g_ReleaseConsole->Output("%s", longText.c_str());
  EXPECT_EQ(GetCapturedStderr(), cut);
  EXPECT_EQ(GetCapturedStdout(), longText);
  EXPECT_EQ(ReadFile(debugOutputFile_), cut);
  ASSERT_EQ(s_debuggerLines.size(), 1u);
  EXPECT_EQ(s_debuggerLines[0], cut);

  g_LayerMode = true;
  // Standard error is no longer captured here, so leaving this on would print the long line into
  // the test run's own output.
  g_OutputDebugString = false;
  CaptureStdout();
  g_ReleaseConsole->Output("%s", longText.c_str());
  EXPECT_EQ(GetCapturedStdout(), cut);
}

// The sink stays set for the whole test; only g_DebuggerConnected decides whether a line is handed
// to it.
TEST_F(Consoles, DebuggerGetsLinesOnlyWhileConnected) {
  g_ConsoleDebuggerSink = &RecordDebuggerLine;
  CaptureStdout();
  g_DebugConsole->Output("before\n");
  g_DebuggerConnected = true;
  g_DebugConsole->Output("during %d\n", 7);
  g_DebuggerConnected = false;
  g_DebugConsole->Output("after\n");
  // The text is not needed, but the capture must be ended: gtest allows one standard output
  // capture at a time.
  GetCapturedStdout();
  EXPECT_EQ(s_debuggerLines, std::vector<std::string>{"during 7\n"});
}

// For a null format Console_Warning must not even write its "WARNING: " prefix, so both files stay
// empty although both flags are set.
TEST_F(Consoles, NullFormatOutputsNothing) {
  g_OutputToFile = g_DebugOutputToFile = true;
  const char* none = nullptr;
  CaptureStdout();
  g_ReleaseConsole->Output(none);
  g_DebugConsole->Output(none);
  Console_Warning(none);
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(ReadFile(outputFile_), "");
  EXPECT_EQ(ReadFile(debugOutputFile_), "");
}

// The debug output file takes main and loader lines but no debug console lines, so finding the
// warning there shows that it went through main.
TEST_F(Consoles, WarningsGoToTheMainConsole) {
  g_DebugOutputToFile = true;
  CaptureStdout();
  Console_Warning("No buffer available for %d\n", 12);
  EXPECT_EQ(GetCapturedStdout(), "WARNING: No buffer available for 12\n");
  EXPECT_EQ(ReadFile(debugOutputFile_), "WARNING: No buffer available for 12\n");
}

// After tear-down the console pointers still lead to usable objects that print nothing, so callers
// need no null check. Standard output works again only after both set-up calls.
TEST_F(Consoles, TearDownSilencesAndSetUpRestores) {
  Console_RouteLoaderToMain();
  Console_TearDownLoader();
  Console_TearDownMainAndDebug();
  ASSERT_NE(g_ReleaseConsole, nullptr);
  CaptureStdout();
  g_ReleaseConsole->Output("main\n");
  g_DebugConsole->Output("debug\n");
  g_LoaderConsole->Output("loader\n");
  EXPECT_EQ(GetCapturedStdout(), "");

  Console_SetupLoader();
  Console_SetupMainAndDebug();
  CaptureStdout();
  g_ReleaseConsole->Output("main\n");
  g_LoaderConsole->Output("loader\n");  // set-up makes the loader silent again
  EXPECT_EQ(GetCapturedStdout(), "main\n");
}

// Each piece is 3 digits plus 1000 letters, so 150 pieces make 150450 characters, past the initial
// 102400, and the buffer has to grow without losing earlier text.
TEST(ErrStreamConsole, CollectsTextAndGrowsPastItsCapacity) {
  TErrStreamConsole console;
  EXPECT_EQ(console.m_capacity, 102400);
  EXPECT_STREQ(console.GetText(), "");

  std::string expected;
  const std::string piece(1000, 'p');
  for (int i = 0; i < 150; ++i) {
    console.Output("%03d%s", i, piece.c_str());
    // Adding 1000 and dropping the first digit pads with zeros as "%03d" does: 7 gives "1007",
    // then "007".
    expected += std::to_string(1000 + i).substr(1) + piece;
  }
  EXPECT_EQ(console.GetLength(), 150 * 1003);
  EXPECT_GT(console.m_capacity, 150 * 1003);
  EXPECT_EQ(console.GetText(), expected);
}

// The limit holds for one Output call, not for the whole text: 20000 characters are cut to 16383,
// and the next call still appends its "!".
TEST(ErrStreamConsole, CutsOnePieceAt16K) {
  TErrStreamConsole console;
  const std::string big(20000, 'b');
  console.Output("%s", big.c_str());
  console.Output("!");
  EXPECT_EQ(console.GetLength(), 16383 + 1);
  EXPECT_EQ(std::string(console.GetText()), std::string(16383, 'b') + "!");
}

}  // namespace
