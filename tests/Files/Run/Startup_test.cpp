// The start-up sequence: its steps in order on the loader-progress console,
// the preparation of the game, and errors that end it.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/Constants.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/GC.h"
#include "Files/Code/VariableNames.h"
#include "Files/IO/FileAccess.h"
#include "Files/Javascript/Javascript_Object.h"
#include "Files/Object/Object.h"
#include "Files/Path/Path_Main.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Runner/Entry.h"
#include "Files/Runner/GameLoader.h"
#include "Files/Script/Script.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Files/Variable/Variable.h"
#include "Linux/CrashDump.h"
#include "Linux/Folders.h"
#include "Platform/EngineOptions.h"
#include "Platform/GameData.h"
#include "support/BuiltinCall.h"
#include "support/TempFolder.h"
#include "tests/Files/Code/ValueTestUtil.h"
#include "tests/Files/Run/RunLoopGame.h"
#include "tools/datafile/DataFileWriter.h"

namespace {

// Every text found in `log` in the given order.
::testing::AssertionResult InOrder(const std::string& log, const std::vector<std::string>& texts) {
  // The search resumes behind each match, so the texts must follow one another without overlap,
  // while other output may stand between them. For "ab ab" and the texts "ab", "ab" the offset
  // goes 0, 2, 5 and the check passes; a third "ab" would fail.
  size_t at = 0;
  for (const std::string& t : texts) {
    const size_t found = log.find(t, at);
    if (found == std::string::npos)
      return ::testing::AssertionFailure() << "\"" << t << "\" not found after offset " << at << " in:\n" << log;
    at = found + t.size();
  }
  return ::testing::AssertionSuccess();
}

// The smallest game that shows it ran: one object with a create event and one room holding one
// instance of it. The instance id is fixed, so a successful start leaves exactly "A.create@100001"
// in the event log.
rungame::Game OneRoomGame() {
  rungame::Game game;
  game.objects.push_back(FixtureObject("A", {"create"}));
  datafile::RoomDef room;
  room.name = "room0";
  room.speed = 1000;
  room.instances.push_back({.x = 0, .y = 0, .objectIndex = 0, .id = 100001});
  game.rooms.push_back(room);
  return game;
}

using StartupTest = RunLoopGame;

// Only the relative order of the steps is checked: a new step between two listed ones passes,
// while a listed step that moves ahead of its predecessor fails.
TEST_F(StartupTest, StepsAreLoggedInOrderAndTheGameRuns) {
  Start(OneRoomGame());
  EXPECT_EQ(g_Running, 1);
  EXPECT_TRUE(InOrder(m_loader.text,
                      {"Create Error Form\n",
                       "\n***************************************\n*     Qubo Games Runner v1.0(999)[r32908]    *\n"
                       "***************************************\t \n",
                       "RunnerLoadGame", "Get Resolution\n", "InitTSLFunctions", "HighScore..", "Fini\n",
                       "Create Window\n", "Init Graphics\n", "GR_D3D_Init()\n", "Background_InitTextures()\n",
                       "Sprite_InitTextures()\n", "IO Init\n", "Process Messages\n", "Splash!\n", "Start Frame\n",
                       "Part Create Textures\n", "Debug Init Remote Interface\n", "VM Init\n", "Create Load Form\n",
                       "Do The Work\n", "LoadGameData()\n", "PrepareGame()\n", "Extension_Prepare() \n",
                       "Code_Constant_Prepare() \n", "Script_Prepare() \n", "TimeLine_Prepare() \n",
                       "Object_Prepare() \n", "Room_Prepare() \n", "Sound_Prepare() \n", "InitGraphics() \n",
                       "Finished PrepareGame() \n", "Run_Start\n"}));
  EXPECT_TRUE(InOrder(m_debug.text, {"Entering main loop.\n"}));
  // The first room was entered with its instance created.
  ASSERT_NE(g_RunRoom, nullptr);
  EXPECT_EQ(g_RoomIndex, 0);
  EXPECT_EQ(rungame::Joined(), "A.create@100001");
}

TEST_F(StartupTest, TheBuiltInConstantsAreFoundByNameAfterStartUp) {
  Start(OneRoomGame());
  struct Case {
    const char* name;
    double value;
  } cases[] = {{"ev_create", 0}, {"c_red", 255}, {"vk_left", 37}, {"buffer_u8", 1}, {"os_linux", 6}};
  for (const Case& c : cases) {
    const RValue* v = Code_Constant_Find(c.name);
    // Must be an ASSERT, as the next line reads through the pointer.
    ASSERT_NE(v, nullptr) << c.name;
    EXPECT_EQ(v->val, c.value) << c.name;
  }
}

// What the engine's tables hold.
struct TableCounts {
  int functions, constants, builtinVariables, globalNames, instanceNames, code, scripts, objects, rooms, paths,
      timelines, collected;
  // The defaulted comparison takes in each field, so a new count is compared as soon as it is
  // declared. It also has to be added to Counts() and to the printing operator.
  bool operator==(const TableCounts&) const = default;
};
// Lets a failed EXPECT_EQ name the table that differs; without it GoogleTest would print the
// struct as raw bytes.
std::ostream& operator<<(std::ostream& os, const TableCounts& c) {
  return os << "functions " << c.functions << ", constants " << c.constants << ", built-in variables "
            << c.builtinVariables << ", global names " << c.globalNames << ", instance names " << c.instanceNames
            << ", code " << c.code << ", scripts " << c.scripts << ", objects " << c.objects << ", rooms " << c.rooms
            << ", paths " << c.paths << ", timelines " << c.timelines << ", collected objects " << c.collected;
}
// The values are matched to the fields by position and all are ints, so two swapped entries would
// still compile and only mislabel the counts.
TableCounts Counts() {
  return {Function_GetCount(), Code_Constant_Count(),        g_BuiltinVariableCount,
          Code_Variable_GlobalNameCount(), Code_Variable_InstanceNameCount(), Code_GetCount(),
          Script_GetCount(), ObjectRegistry_Count(),         Room_Count(),
          Path_Count(),      TimeLine_Count(),               GC_ObjectCount()};
}

TEST_F(StartupTest, ARestartLeavesEveryTableAsAFirstStartDoes) {
  // Objects another test of this program left behind are not the game's.
  const int leftOver = GC_ObjectCount();
  Start(OneRoomGame());
  TableCounts first = Counts();
  // The first count includes objects of earlier tests, but Finish() frees those as well, so the
  // second start begins at zero. With 3 left over and 10 counted, the game's own share is 7, and 7
  // is what the restart must show.
  first.collected -= leftOver;
  EXPECT_GT(first.functions, 0);
  EXPECT_GT(first.constants, 0);
  Finish();
  EXPECT_EQ(GC_ObjectCount(), 0) << "the shutdown frees every collected object";
  // The event log is kept across starts; cleared here, it must hold just the one create event of
  // the second game.
  rungame::g_Log.clear();
  Start(OneRoomGame());
  EXPECT_EQ(Counts(), first);
  EXPECT_EQ(rungame::Joined(), "A.create@100001");
}

// Does nothing when called: the test needs only a function object to install as the handler.
void Unused(RValue*, CInstance*, CInstance*, int, RValue*) {}

// A game that builds the script library and sets a handler of unhandled
// exceptions, then one in the same process without the library: its plain
// objects find no prototype of the first game's and no handler is left, all
// of which the shutdown freed (under AddressSanitizer the freed records of
// the pools are marked).
TEST_F(StartupTest, AGameAfterOneWithTheScriptLibraryFindsNothingOfIt) {
  // Filled by the create events, which run inside Start(), so the values can be read once it
  // returns. The lambdas capture this array by reference.
  QBObjectBase* prototypes[2] = {};
  rungame::Game withLibrary = OneRoomGame();
  withLibrary.optionFlags = OPTION_SCRIPT_OBJECT_LIBRARY;
  withLibrary.objects[0] = FixtureObject("A", {"create"}, [&](CInstance*, CInstance*) {
    prototypes[0] = JS_NewPlainObjectRaw()->m_prototype;
    std::vector<RValue> handler = {ObjectValue(JS_NewCFunction(&Unused, 0, false))};
    CallBuiltinNamed("exception_unhandled_handler", handler);
  });
  Start(withLibrary);
  EXPECT_TRUE(g_ScriptObjectLibrary);
  EXPECT_NE(prototypes[0], nullptr);
  EXPECT_EQ(g_UnhandledExceptionHandler.Kind(), VALUE_OBJECT);
  Finish();

  rungame::Game without = OneRoomGame();
  without.objects[0] = FixtureObject("A", {"create"}, [&](CInstance*, CInstance*) {
    prototypes[1] = JS_NewPlainObjectRaw()->m_prototype;
  });
  Start(without);
  EXPECT_FALSE(g_ScriptObjectLibrary);
  // The log was not cleared between the games, so two entries prove that the second create event
  // ran too. Without this check a null prototypes[1] could also mean that its lambda was never
  // called.
  EXPECT_EQ(rungame::Joined(), "A.create@100001 A.create@100001");
  EXPECT_EQ(prototypes[1], nullptr);
  EXPECT_EQ(g_UnhandledExceptionHandler.Kind(), VALUE_UNDEFINED);
}

TEST_F(StartupTest, TheHeadersProjectNameNamesTheSaveAreaOfFilesAndCrashDumps) {
  TempFolder data;
  const std::string savedHome = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
  // The variable belongs to the whole process, so the old value is saved first. It is redirected
  // before Start() so that the game's files land in the temporary folder.
  setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
  Start(OneRoomGame());  // the fixture game's project name is "Game"
  EXPECT_EQ(std::string(Win32_GetSaveFolder()), data.Text() + "Game/");
  EXPECT_TRUE(File_WriteSaveFile("score.txt", "1", 1));
  EXPECT_TRUE(data.Exists("Game/score.txt"));
  // Without "-minidumpdir" a crash dump goes into the save area.
  char dump[1024] = {};
  // Keeps whatever the dump writes to standard output out of the test's own output.
  testing::internal::CaptureStdout();
  EXPECT_TRUE(CreateMiniDump(SIGSEGV, nullptr, dump, sizeof dump));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::filesystem::path(dump).parent_path(), data.Path() / "Game");
  // Shuts the game down while its save area still exists: the temporary folder is a local of this
  // body and goes away when the body returns.
  Finish();
  setenv("XDG_DATA_HOME", savedHome.c_str(), 1);
}

TEST_F(StartupTest, AScriptErrorDuringStartUpEndsThroughTheUnhandledExceptionReport) {
  rungame::Game game = OneRoomGame();
  game.objects[0] = FixtureObject("A", {"create"}, [](CInstance*, CInstance*) { Error_Report("broken create"); });
  // Stays -1 if Start() returns normally, so the check for 1 also proves that the process exit,
  // which arrives here as a ProcessExit exception, was raised.
  int code = -1;
  try {
    Start(game);
  } catch (const ProcessExit& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 1);
  // The sequence stopped inside Run_Start, before the running flag was ever kept.
  EXPECT_EQ(m_loader.text.find("Finished PrepareGame() \n") != std::string::npos, true);
  EXPECT_NE(std::string(Error_LastReportText()).find("broken create"), std::string::npos);
  EXPECT_NE((m_release.text + m_debug.text).find("broken create"), std::string::npos);
}

TEST_F(StartupTest, AMissingGameFileEndsStartUpBeforeTheWindow) {
  g_EngineOptions.GameFilePath = m_folder.Text() + "absent.win";
  m_finished = false;
  int code = -1;
  // The start-up is driven step by step here: the loader is installed, the engine is initialised,
  // and then the sequence runs into the absent file.
  Runner_InstallLoader();
  ASSERT_TRUE(Startup_InitEngine());
  try {
    Startup_Sequence();
  } catch (const ProcessExit& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 1);
  EXPECT_EQ(g_Running, 0);
  EXPECT_EQ(m_loader.text.find("Create Window\n"), std::string::npos);
}

// Every game that fails to load ends the program with exit code 1: a file
// without data before any start-up work, one the first pass cannot read
// before the window, one the full pass refuses after it.
TEST_F(StartupTest, EveryLoadFailureEndsWithExitCodeOne) {
  const std::vector<uint8_t> good = rungame::Build(OneRoomGame());
  std::vector<uint8_t> unknownChunk = good;
  // Appends a whole chunk of 12 bytes: a four-letter tag, the length 4 in little-endian order and
  // four bytes of content.
  unknownChunk.insert(unknownChunk.end(), {'Z', 'Z', 'Z', 'Z', 4, 0, 0, 0, 1, 2, 3, 4});
  // The outer size at offset 4 does not count its own 8-byte header and must grow with the file,
  // or the new chunk would lie outside the form. A file of 1000 bytes becomes 1012, so the field
  // gets 1004, stored as EC 03 00 00.
  const uint32_t form = uint32_t(unknownChunk.size() - 8);
  for (int i = 0; i < 4; ++i) unknownChunk[size_t(4 + i)] = uint8_t(form >> (8 * i));
  std::vector<uint8_t> badChunk = good;
  // Offset 12 is the first chunk's length, after the 8-byte outer header and the chunk's 4-byte
  // tag. Three 0xFF bytes make it at least 16777215.
  badChunk[12] = badChunk[13] = badChunk[14] = 0xFF;  // the first chunk runs past the end
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    // Null means that not even "Get Resolution" may be announced.
    const char* lastStep;  // the last start-up step announced
  } kCases[] = {
      {"no data", {}, nullptr},
      {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2)), "Get Resolution\n"},
      {"a chunk past the end", badChunk, "Get Resolution\n"},
      {"an unknown chunk", unknownChunk, "Do The Work\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    m_loader.text.clear();
    const std::string path = m_folder.Text() + "broken.win";
    ASSERT_TRUE(datafile::WriteFile(path, c.bytes));
    g_EngineOptions.GameFilePath = path;
    // Reset for each case, or the 1 left by the previous failure would satisfy the check below.
    g_ExitCode = 0;
    m_finished = false;
    int exited = -1;
    Runner_InstallLoader();
    ASSERT_TRUE(Startup_InitEngine());
    try {
      Startup_Sequence();
    } catch (const ProcessExit& e) {
      exited = e.code;  // the loader ends the process itself
    }
    // A failure can end in two ways: the loader raises ProcessExit, or the sequence returns and
    // leaves its result in g_ExitCode. An exited of -1 marks the second way, and either must yield
    // 1.
    EXPECT_EQ(exited == -1 ? g_ExitCode : exited, 1);
    EXPECT_EQ(g_Running, 0);
    if (!c.lastStep) {
      EXPECT_EQ(m_loader.text.find("Get Resolution\n"), std::string::npos) << m_loader.text;
    } else {
      EXPECT_NE(m_loader.text.find(c.lastStep), std::string::npos) << m_loader.text;
      // "Create Window" comes before "Do The Work" in the sequence, so of these cases only the
      // unknown chunk gets as far as having a window.
      const bool windowMade = std::string(c.lastStep) == "Do The Work\n";
      EXPECT_EQ(m_loader.text.find("Create Window\n") != std::string::npos, windowMade);
    }
    Finish();
    g_EngineOptions.GameFilePath = path;
  }
  g_ExitCode = 0;
}

}  // namespace

