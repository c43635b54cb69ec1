// The gamepad mapping database: binding values, mapping lines, the line form
// of a mapping, the built-in text, lookups and the user's mappings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "Files/IO/FileAccess.h"
#include "Files/IO/Gamepad_Mapping.h"
#include "Platform/Console.h"
#include "support/CaptureConsole.h"
#include "support/TempFolder.h"

namespace {

// The mapping database is shared by the whole process, so it is emptied before and after each
// test. Otherwise a count or a lookup could be answered by mappings that an earlier test added.
class GamepadMappingTest : public ::testing::Test {
 protected:
  void SetUp() override { Gamepad_ClearMappings(); }
  void TearDown() override {
    // The environment variable and the folders also outlive a test. They are reset here rather
    // than in the one test that sets them, so a failed ASSERT, which leaves the test body early,
    // still gets them undone.
    unsetenv("SDL_GAMECONTROLLERCONFIG");
    File_SetFolders("", "", "");
    Gamepad_ClearMappings();
  }
};

// Returns the binding even when parsing fails, so the caller can check what a refused value leaves
// in it.
GamepadBinding Parse(const char* value, bool* ok) {
  GamepadBinding b;
  *ok = Gamepad_ParseMappingValue(value, std::strlen(value), &b);
  return b;
}

// Every row states the result and all four fields, for refused values too. A refused value keeps
// kind none and -1 for index and mask, but a sign read before the failure stays in the marks, as
// the row "-" shows.
TEST_F(GamepadMappingTest, BindingValuesParseWithinTheirText) {
  struct Case {
    const char* value;
    bool ok;
    int32_t kind, index, mask, marks;
  } cases[] = {
      {"b3", true, BINDING_BUTTON, 3, -1, 0},
      {"b12", true, BINDING_BUTTON, 12, -1, 0},
      {"a2~", true, BINDING_AXIS, 2, -1, BINDING_MARK_INVERT},
      {"a12~", true, BINDING_AXIS, 12, -1, 0},  // the mark only counts after one digit
      {"-a3", true, BINDING_AXIS, 3, -1, BINDING_MARK_MINUS},
      {"+a0", true, BINDING_AXIS, 0, -1, BINDING_MARK_PLUS},
      {"h0.4", true, BINDING_HAT, 0, 4, 0},
      {"h12.8", true, BINDING_HAT, 12, 8, 0},  // multi-digit hat index
      {"h", false, BINDING_NONE, -1, -1, 0},
      {"a", false, BINDING_NONE, -1, -1, 0},
      {"b", false, BINDING_NONE, -1, -1, 0},
      {"h1", false, BINDING_NONE, -1, -1, 0},
      {"h1.", false, BINDING_NONE, -1, -1, 0},
      {"x5", false, BINDING_NONE, -1, -1, 0},
      {"-", false, BINDING_NONE, -1, -1, BINDING_MARK_MINUS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // A new capture for each row, so that the text compared below comes from this value alone.
    CaptureConsole debug(&g_DebugConsole);
    bool ok = false;
    const GamepadBinding b = Parse(c.value, &ok);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(b.kind, c.kind);
    EXPECT_EQ(b.index, c.index);
    EXPECT_EQ(b.hatMask, c.mask);
    EXPECT_EQ(b.marks, c.marks);
    // Holds in both directions: a good value must print nothing and a bad one must print
    // something.
    EXPECT_EQ(debug.text.empty(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(debug.text, std::string("Unable to parse gamepad mapping value - ") + c.value);
    }
  }
  // A value cut out of a longer text is read only up to its length.
  GamepadBinding b;
  // Length 4 cuts "h3.25" to "h3.2", so the mask is 2. Reading on to the end of the string would
  // give 25.
  EXPECT_TRUE(Gamepad_ParseMappingValue("h3.25", 4, &b));
  EXPECT_EQ(b.hatMask, 2);
}

TEST_F(GamepadMappingTest, LinesAreParsedReportedOrSkipped) {
  CaptureConsole release(&g_ReleaseConsole);
  const std::string text =
      "# a comment\r\n"
      "0123,OnlyOneComma\n\n\r"
      "00000000000000000000000000000001,Pad One,a:b0,b:,bogus:b7,leftx:a1,platform:Linux,\n"
      "00000000000000000000000000000002,Pad Two,a:b1,stop,b:b2,\n";
  // The result counts the mappings made: the comment, the blank lines and the line with one comma
  // add nothing to it.
  EXPECT_EQ(Gamepad_ParseMappings(text.data(), text.size()), 2);
  // The comparison is exact, so it also proves that comments, blank lines, the empty "b:", the
  // unknown "bogus" and the early "stop" are passed over without a message.
  EXPECT_EQ(release.text, "Unable to parse mapping string - 0123,OnlyOneComma\n");
  // Later lines are at the head.
  const GamepadMapping* two = Gamepad_MappingDatabase();
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->name, "Pad Two");
  // Bindings are indexed by role, not by their place in the line: 0 is a, 1 is b and 16 is leftx.
  EXPECT_EQ(two->bindings[0].kind, BINDING_BUTTON);
  EXPECT_EQ(two->bindings[1].kind, BINDING_NONE);  // after "stop" the list ended
  // Pad Two names no platform and so gets the running one.
  EXPECT_EQ(two->platform, GAMEPAD_RUNNING_PLATFORM);
  const GamepadMapping* one = two->next;
  ASSERT_NE(one, nullptr);
  // Pad One stays in the list with its own platform, which is why the lookup by its GUID below
  // finds nothing.
  EXPECT_EQ(one->platform, GAMEPAD_PLATFORM_LINUX);
  EXPECT_EQ(one->bindings[1].kind, BINDING_NONE);  // empty value
  // leftx comes after the empty "b:" and the unknown "bogus:b7", so neither ends the list. Only an
  // entry without a colon, such as "stop" in Pad Two, does that.
  EXPECT_EQ(one->bindings[16].kind, BINDING_AXIS);
  // Lookups are for the running platform, without regard to case.
  EXPECT_EQ(Gamepad_FindMappingText("00000000000000000000000000000001"), nullptr);
  EXPECT_EQ(Gamepad_FindMappingText("00000000000000000000000000000002"), two);
  EXPECT_EQ(Gamepad_ParseMappingString("no commas"), nullptr);
}

TEST_F(GamepadMappingTest, TheLineFormEndsWithACommaAndKeepsRoleOrder) {
  const char* acme =
      "8f0e1200000000000000504944564944,Acme,platform:Windows,x:b2,a:b0,b:b1,y:b3,back:b8,start:b9,dpleft:h0.8,"
      "dpdown:h0.4,dpright:h0.2,dpup:h0.1,leftshoulder:b4,lefttrigger:b5,rightshoulder:b6,righttrigger:b7,"
      "leftstick:b10,rightstick:b11,leftx:a0,lefty:a1,rightx:a3,righty:a2,";
  // The caller owns the mapping returned here and must delete it.
  GamepadMapping* m = Gamepad_ParseMappingString(acme);
  ASSERT_NE(m, nullptr);
  // Roles come out in a fixed order whatever the order of the input: back is the fifth binding of
  // the line above but the last one written, and dpleft moves behind dpup and dpdown.
  EXPECT_EQ(m->ToString(),
            "8f0e1200000000000000504944564944,Acme,platform:Windows,a:b0,b:b1,x:b2,y:b3,leftshoulder:b4,"
            "rightshoulder:b6,lefttrigger:b5,righttrigger:b7,start:b9,leftstick:b10,rightstick:b11,dpup:h0.1,"
            "dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a3,righty:a2,back:b8,");
  delete m;
  // A line already in role order comes back as itself plus the trailing comma.
  const std::string line = "00000000000000000000000000000009,Round Trip,platform:Windows,a:b0,dpup:h1.2,leftx:a5";
  m = Gamepad_ParseMappingString(line.c_str());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->ToString(), line + ",");
  delete m;
}

TEST_F(GamepadMappingTest, TheBuiltInTextHoldsItsControllersAndTheLaterDuplicateWins) {
  const std::string& text = Gamepad_BuiltinMappingText();
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix check.
  EXPECT_EQ(text.rfind("# Windows - DINPUT\n", 0), 0u);
  int lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 47);
  EXPECT_EQ(text.find("Windows,\n") != std::string::npos, true);
  // The heading takes one of the 47 newlines, so reaching 47 mappings also needs the last line to
  // count without a newline after it.
  int added = Gamepad_ParseMappings(text.data(), text.size());
  EXPECT_EQ(added, 47);
  auto name = [](const char* guid) {
    const GamepadMapping* m = Gamepad_FindMappingText(guid);
    return m ? m->name : std::string("<none>");
  };
  EXPECT_EQ(name("ff113133000000000000504944564944"), "Gembird JPD-DualForce");
  EXPECT_EQ(name("79000600000000000000504944564944"), "NGS Phantom");
  // The GUID is given in upper case here to show that lookups in the built-in text ignore case as
  // well.
  EXPECT_EQ(name("8F0E1200000000000000504944564944"), "Acme");
  const GamepadMapping* gameStop = Gamepad_FindMappingText("ffff0000000000000000504944564944");
  ASSERT_NE(gameStop, nullptr);
  EXPECT_EQ(gameStop->bindings[8].kind, BINDING_NONE);  // "guide:" leaves it unbound
  // The same kind of GUID as raw bytes, one byte for each pair of hex digits: the text form would
  // be 100801e5, twelve zeros and 504944564944, which is "PIDVID" in ASCII.
  const uint8_t guid[16] = {0x10, 0x08, 0x01, 0xe5, 0, 0, 0, 0, 0, 0, 'P', 'I', 'D', 'V', 'I', 'D'};
  ASSERT_NE(Gamepad_FindMapping(guid), nullptr);
  EXPECT_EQ(Gamepad_FindMapping(guid)->name, "NEXT Classic USB Game Controller");
}

TEST_F(GamepadMappingTest, TheFileAndTheEnvironmentJoinTheDatabaseAheadOfTheBuiltIns) {
  TempFolder program, save;
  File_SetFolders(program.Text(), save.Text(), program.Text());
  program.WriteFile("gamecontrollerdb.txt",
                    "8f0e1200000000000000504944564944,From The File,a:b5,\r\n"
                    "00000000000000000000000000000042,File Only,b:b1,\n");
  // GUID ...42 is in the file as well, so the name found for it shows that the environment wins
  // over the file. GUID 8f0e... is in the file and the built-in text, which settles the order of
  // those two.
  setenv("SDL_GAMECONTROLLERCONFIG", "00000000000000000000000000000042,From The Environment,a:b2,", 1);
  // Reads the file, the environment and the built-in text, so the folders and the variable must be
  // set before this call.
  Gamepad_EnsureMappings();
  ASSERT_NE(Gamepad_FindMappingText("8f0e1200000000000000504944564944"), nullptr);
  EXPECT_EQ(Gamepad_FindMappingText("8f0e1200000000000000504944564944")->name, "From The File");
  EXPECT_EQ(Gamepad_FindMappingText("00000000000000000000000000000042")->name, "From The Environment");
  // A file in the save area is read before the program folder's.
  save.WriteFile("extra.txt", "00000000000000000000000000000043,Extra,a:b0,\n# note\nbroken\n");
  // Starts only now, so that the text holds nothing from loading the database above.
  CaptureConsole release(&g_ReleaseConsole);
  EXPECT_EQ(Gamepad_AddMappingsFromFile("extra.txt"), 1);
  // A missing file adds nothing and prints nothing: the exact comparison below has room only for
  // the "broken" line.
  EXPECT_EQ(Gamepad_AddMappingsFromFile("missing.txt"), 0);
  EXPECT_EQ(release.text, "Unable to parse mapping string - broken\n");
}

}  // namespace

// ---- the seed inputs of fuzz/fuzz_gamepad_mapping.cpp ----

#include "support/SeedCorpus.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

TEST(GamepadMappingCorpus, SeedsAreMappingTexts) {
  // The first seed is cut at 4000 characters, wherever that falls in a line. Several of the others
  // end in the middle of a value or hold nothing but separators.
  CheckSeedCorpus("fuzz_gamepad_mapping",
                  {
                      {"builtin_start", Bytes(Gamepad_BuiltinMappingText().substr(0, 4000))},
                      {"one_line", Bytes("8f0e1200000000000000504944564944,Acme,platform:Windows,a:b0,dpup:h0.1,"
                                         "leftx:-a0~,righty:+a12~,")},
                      // Short values once read past their text.
                      {"short_values", Bytes("00000000000000000000000000000001,Short,a:h,b:a,x:b,y:h12,dpup:h3.")},
                      {"value_only", Bytes("h12.8")},
                      {"separators", Bytes("#\r\n,\n,,\r\r\n:::,:,\n")},
                  });
}

}  // namespace
