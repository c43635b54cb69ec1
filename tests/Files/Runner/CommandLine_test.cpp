/*
 * Feeds command lines to CommandLine_Parse and CommandLine_ParseWords and checks the two things
 * they leave behind: the list of words behind Parameter_Count and Parameter_String, and the
 * settings the switches change in g_EngineOptions and other globals. Some settings return to their
 * defaults at every parse while others last until something changes them, so a test that parses
 * twice depends on the order of its calls. The fixture calls CommandLine_FreeAll around each test,
 * and tests put several of the remaining globals back by hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Runner/CommandLine.h"
#include "Platform/EngineSettings.h"
#include "Platform/Timing.h"

namespace {

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override { CommandLine_FreeAll(); }
  void TearDown() override { CommandLine_FreeAll(); }

  static std::vector<std::string> Params() {
    std::vector<std::string> out;
    for (int i = 0; i < Parameter_Count(); ++i) out.emplace_back(Parameter_String(i));
    return out;
  }
};

TEST_F(CommandLineTest, QuotedWordIsOneWordWithoutQuotes) {
  CommandLine_Parse("prog -game \"/home/a b/my game.win\" -noaudio");
  EXPECT_EQ(g_EngineOptions.GameFilePath, "/home/a b/my game.win");
  EXPECT_FALSE(g_EngineOptions.AudioOn);
  EXPECT_EQ(Params(), (std::vector<std::string>{"prog", "-game", "/home/a b/my game.win", "-noaudio"}));
}

// The tab, the 0x01 byte and the line break separate words without becoming part of one. The two
// bytes of the accented letter are negative in a signed char, so a plain comparison with the space
// would wrongly treat them as separators too.
TEST_F(CommandLineTest, WordReaderSkipsControlBytesAndKeepsUtf8) {
  CommandLine_Parse("\t\x01 a\xC3\xA9z  \"\"  x\"y z\"w\n");
  // An empty quoted word is still a word; quotes can open mid-word.
  EXPECT_EQ(Params(), (std::vector<std::string>{"a\xC3\xA9z", "", "xy zw"}));
}

TEST_F(CommandLineTest, UnknownWordsStillCount) {
  CommandLine_Parse("prog -nosuchswitch hello -trace");
  // The four words have the indices 0 to 3, so 4 and -1 lie just outside the list and give null.
  EXPECT_EQ(Parameter_Count(), 4);
  EXPECT_TRUE(g_EngineOptions.Trace);
  EXPECT_EQ(Parameter_String(4), nullptr);
  EXPECT_EQ(Parameter_String(-1), nullptr);
}

// The order of the words matters: -debug sets the overlay flag only while no game file path is
// set, so a -game before it on the line suppresses the flag.
TEST_F(CommandLineTest, DebugOnlyBeforeAGameFileIsKnown) {
  CommandLine_Parse("prog -debug");
  EXPECT_EQ(g_EngineOptions.DebugOverlayFlags, 2u);

  CommandLine_FreeAll();
  CommandLine_Parse("prog -game x.win -debug");
  EXPECT_EQ(g_EngineOptions.DebugOverlayFlags, 0u);
  // A game file known before the parse ("data.win" beside the executable) counts too.
  CommandLine_FreeAll();
  g_EngineOptions.GameFilePath = "/x/data.win";
  CommandLine_Parse("prog -debug");
  EXPECT_EQ(g_EngineOptions.DebugOverlayFlags, 0u);
}

TEST_F(CommandLineTest, LaunchAddressKeepsItsText) {
  const struct {
    const char* line;
    const char* kept;
  } cases[] = {
      {"dozereda://abc/", "abc"},
      {"dozereda:abc", "abc"},
      {"dozereda://abc", "abc"},
      {"dozereda:abc//", "abc/"},
      {"dozereda:", ""},
      {"dozereda://one dozereda://two/", "two"},
  };
  // One "//" after the colon and one slash at the end are dropped, so "dozereda:abc//" keeps
  // "abc/". Nothing is freed between the cases, so each parse must replace the text of the one
  // before. With nothing after the colon the text is empty but not null.
  for (const auto& c : cases) {
    CommandLine_Parse(c.line);
    ASSERT_NE(g_EngineOptions.LaunchArguments, nullptr) << c.line;
    EXPECT_STREQ(g_EngineOptions.LaunchArguments, c.kept) << c.line;
  }
}

// Both switches write the same InputFilePath, so the later one decides the file, while both mode
// flags stay set.
TEST_F(CommandLineTest, RecordAndPlaybackKeepTheLastFile) {
  CommandLine_Parse("-record a.rec -playback b.rec");
  EXPECT_TRUE(g_EngineOptions.InputRecord);
  EXPECT_TRUE(g_EngineOptions.InputPlayback);
  EXPECT_STREQ(g_EngineOptions.InputFilePath, "b.rec");
  CommandLine_Parse("-playback b.rec -record a.rec");
  EXPECT_STREQ(g_EngineOptions.InputFilePath, "a.rec");
  // The modes are per parse.
  CommandLine_Parse("prog");
  EXPECT_FALSE(g_EngineOptions.InputRecord);
  EXPECT_FALSE(g_EngineOptions.InputPlayback);
}

TEST_F(CommandLineTest, SwitchesSetTheirSettings) {
  // The starting values are the opposite of what the switches produce, so a switch that did
  // nothing would be noticed.
  g_ErrorDialogsEnabled = true;
  g_EngineOptions.CrashDumps = g_EngineOptions.CrashDumpFull = false;
  g_HeadlessRun = g_EngineOptions.NoMainLoop = false;
  CommandLine_Parse(
      "-vmtrace -ext -noerrors -oldexec -inawindow -fullminidump -outputdebugstring "
      "-minidumpdir /tmp/d -exit launcher.win -dir dd -qbdebugpath qq -steam -software -intel "
      "-audiodebug -networkdebug -vanillaGFX -output dbg.txt -debugoutput main.txt "
      "-profiledump prof.txt 250 -sleepmargin 3 -novb -compresstextures -manualvsync "
      "-nodirectinput -runTest");
  EXPECT_TRUE(g_EngineOptions.VMTrace);
  EXPECT_TRUE(g_EngineOptions.ExternalCallsSuppressed);
  EXPECT_FALSE(g_ErrorDialogsEnabled);
  EXPECT_FALSE(g_CodeExecutionEnabled);
  EXPECT_TRUE(g_EngineOptions.InAWindow);
  EXPECT_TRUE(g_EngineOptions.CrashDumps);
  EXPECT_TRUE(g_EngineOptions.CrashDumpFull);
  EXPECT_TRUE(g_OutputDebugString);
  EXPECT_STREQ(g_EngineOptions.CrashDumpFolder, "/tmp/d");
  EXPECT_STREQ(g_EngineOptions.ExitFilePath, "launcher.win");
  EXPECT_STREQ(g_EngineOptions.DirSetting, "dd");
  EXPECT_STREQ(g_EngineOptions.QbDebugPath, "qq");
  EXPECT_TRUE(g_EngineOptions.ExternalCallsOff);
  EXPECT_EQ(g_EngineOptions.DebugOverlayFlags, 0x10u);
  EXPECT_TRUE(g_EngineOptions.NetworkDebug);
  EXPECT_TRUE(g_OutputToFile);
  EXPECT_STREQ(g_OutputFileName, "dbg.txt");
  EXPECT_TRUE(g_DebugOutputToFile);
  EXPECT_STREQ(g_DebugOutputFileName, "main.txt");
  // -profiledump takes two arguments here, the file and then the count.
  EXPECT_STREQ(g_EngineOptions.ProfileDumpFile, "prof.txt");
  EXPECT_EQ(g_EngineOptions.ProfileDumpCount, 250);
  EXPECT_EQ(g_SleepMargin.load(), 3);
  EXPECT_TRUE(g_EngineOptions.SleepMarginGiven);
  EXPECT_EQ(g_EngineOptions.VertexBufferMethod, 2);
  EXPECT_TRUE(g_EngineOptions.ManualVSync);
  EXPECT_TRUE(g_EngineOptions.NoDirectInput);
  EXPECT_FALSE(g_HeadlessRun);

  // The per-parse settings go back to their defaults; the others stay.
  CommandLine_Parse("-headless -multivb");
  EXPECT_FALSE(g_EngineOptions.ExternalCallsSuppressed);
  EXPECT_TRUE(g_CodeExecutionEnabled);
  EXPECT_FALSE(g_EngineOptions.InAWindow);
  EXPECT_EQ(g_EngineOptions.DebugOverlayFlags, 0u);
  EXPECT_TRUE(g_HeadlessRun);
  EXPECT_TRUE(g_EngineOptions.NoMainLoop);
  EXPECT_TRUE(g_EngineOptions.CrashDumps);
  EXPECT_FALSE(g_EngineOptions.CrashDumpFull);
  EXPECT_EQ(g_EngineOptions.VertexBufferMethod, 1);
  EXPECT_STREQ(g_EngineOptions.ExitFilePath, "launcher.win");
  // Globals outlive the test, so these are put back by hand to keep them from affecting tests that
  // run later in the same process.
  g_HeadlessRun = g_EngineOptions.NoMainLoop = false;
  g_ErrorDialogsEnabled = true;
  g_EngineOptions.ExternalCallsOff = false;
  g_OutputDebugString = false;
}

TEST_F(CommandLineTest, ArgumentAtTheEndIsEmptyAndNumbersFallBackToZero) {
  CommandLine_Parse("-sleepmargin abc -game");
  EXPECT_EQ(g_SleepMargin.load(), 0);
  EXPECT_EQ(g_EngineOptions.GameFilePath, "");
  // A number too large for an int becomes the largest int, 2147483647, instead of wrapping around.
  // The count missing after "f" reads as 0.
  CommandLine_Parse("-sleepmargin 99999999999 -profiledump f");
  EXPECT_EQ(g_EngineOptions.ProfileDumpCount, 0);
  EXPECT_EQ(g_SleepMargin.load(), 2147483647);
  g_SleepMargin.store(10);
  g_EngineOptions.SleepMarginGiven = false;
}

TEST_F(CommandLineTest, NullTextOnlyResets) {
  CommandLine_Parse("a b -oldexec");
  EXPECT_FALSE(g_CodeExecutionEnabled);
  // A null line still resets the per-parse settings, so code execution is on again, but it leaves
  // the word list of the previous parse alone: "a", "b" and "-oldexec" make 3.
  CommandLine_Parse(nullptr);
  EXPECT_TRUE(g_CodeExecutionEnabled);
  EXPECT_EQ(Parameter_Count(), 3);
}

TEST_F(CommandLineTest, LongWordsAreCutWithoutOverflow) {
  std::string big(10000, 'x');
  std::string line = "-game " + big + " -trace";
  // Trace is cleared first so that a true value below can only come from this line.
  g_EngineOptions.Trace = false;
  CommandLine_Parse(line.c_str());
  // One place of the word buffer is kept for the terminator, hence the size minus one.
  EXPECT_EQ(g_EngineOptions.GameFilePath, std::string(COMMANDLINE_WORD_SIZE - 1, 'x'));
  // The rest of the long word does not become a word of its own.
  EXPECT_TRUE(g_EngineOptions.Trace);
  EXPECT_EQ(Parameter_Count(), 3);

  const char* words[] = {"prog", "-game", big.c_str()};
  // Words that arrive already split are cut at the same length as words read from a line.
  CommandLine_ParseWords(3, words);
  EXPECT_EQ(g_EngineOptions.GameFilePath.size(), size_t(COMMANDLINE_WORD_SIZE - 1));
  g_EngineOptions.Trace = false;
}

TEST_F(CommandLineTest, MoreThanAHundredWordsKeepTheFirstHundred) {
  std::string line;
  for (int i = 0; i < 150; ++i) line += "w" + std::to_string(i) + " ";
  line += "-noaudio";
  // The line has 151 words, 150 numbered ones and the switch. Only the stored list is limited;
  // reading goes on to the end of the line.
  CommandLine_Parse(line.c_str());
  EXPECT_EQ(Parameter_Count(), COMMANDLINE_MAX_PARAMETERS);
  EXPECT_STREQ(Parameter_String(99), "w99");
  // Switches past the list's end still act.
  EXPECT_FALSE(g_EngineOptions.AudioOn);
}

TEST_F(CommandLineTest, WordListTakesWordsAsTheyAre) {
  const char* words[] = {"/opt/game/tessaro", "-game", "a \"quoted\" name.win", "-exit", "-noaudio"};
  // No splitting or quote handling happens here: the spaces and quotes inside the third word stay
  // part of the file name.
  CommandLine_ParseWords(5, words);
  EXPECT_EQ(g_EngineOptions.GameFilePath, "a \"quoted\" name.win");
  // "-noaudio" is the argument of "-exit" here, not a switch.
  EXPECT_STREQ(g_EngineOptions.ExitFilePath, "-noaudio");
  EXPECT_TRUE(g_EngineOptions.AudioOn);
  EXPECT_EQ(Parameter_Count(), 5);
  EXPECT_STREQ(Parameter_String(0), "/opt/game/tessaro");
}

}  // namespace
