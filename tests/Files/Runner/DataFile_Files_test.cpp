// Finding and reading the data file with its side files, the debug companion,
// the samples and the linking of the compiled game.
#include "Files/Base/Options.h"
#include "Linux/Folders.h"
#include "Platform/Timing.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

#include "Files/Code/Code.h"
#include "Files/Code/CodeChunks.h"
#include "Files/Code/DebugInfo.h"
#include "Files/Code/DebugInfo.h"
#include "Files/Object/Object.h"
#include "Files/Path/Path_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Runner/CompiledGame.h"
#include "Files/Script/Script.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "support/ScriptedDialog.h"
#include "tests/Files/Runner/DataFile_Support.h"
#include "tools/datafile/DebugCompanion.h"
#include "tools/datafile/FuzzSeeds.h"
#include "tools/datafile/Samples.h"

using namespace datafile;
using namespace datafile_test;

namespace {

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    path = std::filesystem::temp_directory_path() / ("tessaro_datafile_" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

// A companion with DBGI: 3 code entries -> slots {1, -1, 7}; 2 records at {40, 0}.
std::vector<uint8_t> Companion() {
  std::vector<uint8_t> b = {'F', 'O', 'R', 'M', 0, 0, 0, 0};
  auto u32 = [&b](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  b.insert(b.end(), {'D', 'B', 'G', 'I'});
  u32(28);
  u32(3);
  u32(1);
  u32(0xFFFFFFFFu);
  u32(7);
  u32(2);
  u32(44);
  u32(0);
  b.insert(b.end(), {'S', 'C', 'P', 'T'});
  u32(4);
  u32(0);
  b.insert(b.end(), {0xAB, 0xCD});
  WriteU32(b, 4, static_cast<uint32_t>(b.size() - 8));
  return b;
}

}  // namespace

TEST_F(GameDataTest, SamplesLoad) {
  for (const auto& [name, bytes] : SampleFiles()) {
    SCOPED_TRACE(name);
    SetUp();
    EXPECT_EQ(Load(bytes), name != "unknown_chunk") << release.text;
    EXPECT_TRUE(prepassOk);
    TearDown();
  }
}

// The fuzz seeds that hold every chunk load whole, and each reader gets its
// chunk: a seed that missed a reader would leave it unfuzzed.
TEST_F(GameDataTest, EveryChunkGamesReachEveryReader) {
  const struct {
    uint8_t version;
    uint32_t major;
  } kGames[] = {{17, 2}, {14, 2}, {14, 1}, {8, 1}, {5, 1}};
  for (const auto& g : kGames) {
    SCOPED_TRACE(int(g.version) * 10 + int(g.major));
    SetUp();
    ASSERT_TRUE(Load(EveryChunkGame(g.version, g.major))) << release.text;
    for (const char* tag : {"GEN8", "CODE", "FUNC", "VARI", "SCPT", "GLOB", "GMEN", "PATH", "TMLN", "OBJT", "ROOM",
                            "TPAG", "TGIN", "EMBI", "TXTR", "STRG", "STAT"})
      EXPECT_NE(loader.text.find(std::string("Process Chunk: ") + tag + "   "), std::string::npos) << tag;
    EXPECT_EQ(g_LayerMode, g.major > 1);
    EXPECT_EQ(g_GameData.globalInitCount, 1u);
    EXPECT_EQ(g_GameData.gameEndCount, 1u);
    EXPECT_EQ(Script_GetCount(), 2);
    EXPECT_EQ(Path_Count(), 2);
    EXPECT_EQ(TimeLine_Count(), 1);
    EXPECT_EQ(ObjectRegistry_Count(), 5);  // four slots and the internal object
    EXPECT_STREQ(Object_Name(2), "obj_child");
    ASSERT_EQ(Room_Count(), 3);
    EXPECT_EQ(Room_Find("rm_second"), 2);
    Room_Clear();
    Script_Free();
    ObjectRegistry_Free();
    Code_Free();
    TearDown();
  }
}

TEST_F(GameDataTest, RunnerLoadGameReadsTheFileAndItsSideFiles) {
  TempDir dir;
  DataFileWriter w;
  w.Header(HeaderInfo{});
  const auto bytes = w.Build();
  const std::string game = (dir.path / "data.win").string();
  ASSERT_TRUE(WriteFile(game, bytes));
  const std::string ini =
      "[Windows]\nSleepMargin=3\n[DEFAULT]\nOrientLandscape=True\nOrientPortrait=False\nDebug=1\nTrace=1\n";
  ASSERT_TRUE(WriteFile((dir.path / "options.ini").string(), std::vector<uint8_t>(ini.begin(), ini.end())));
  ASSERT_TRUE(WriteFile((dir.path / "data.qbdebug").string(), Companion()));
  g_EngineOptions.GameFilePath = game;
  const int margin = g_SleepMargin;
  const uint32_t overlay = g_EngineOptions.DebugOverlayFlags;
  const bool trace = g_EngineOptions.Trace;
  g_EngineOptions.DebugOverlayFlags = 0;
  g_EngineOptions.Trace = false;
  EXPECT_FALSE(RunnerLoadGame());
  // The options INI beside the game was read where it lies (the save area is
  // not known yet) and applied: its [Windows] keys, Debug and Trace.
  ASSERT_NE(g_OptionsIni, nullptr);
  EXPECT_EQ(g_SleepMargin, 3);
  EXPECT_EQ(g_EngineOptions.DebugOverlayFlags, 2u);
  EXPECT_TRUE(g_EngineOptions.Trace);
  EXPECT_EQ(release.text.find("not allowing"), std::string::npos) << release.text;
  g_SleepMargin = margin;
  g_EngineOptions.DebugOverlayFlags = overlay;
  g_EngineOptions.Trace = trace;
  Options_FreeIni();
  ASSERT_EQ(g_GameData.size, bytes.size());
  EXPECT_EQ(std::vector<uint8_t>(g_GameData.data, g_GameData.data + g_GameData.size), bytes);
  EXPECT_NE(loader.text.find("IFF wad found\n"), std::string::npos);
  EXPECT_NE(loader.text.find("Loaded File " + game + "(" + std::to_string(bytes.size()) + ")\n"), std::string::npos);
  uint32_t scripts = 0;
  EXPECT_NE(GameData_DebugScripts(&scripts), nullptr);  // the companion was read
  EXPECT_TRUE(ExitCodes.empty());
  EXPECT_TRUE(GameData_Prepass(g_GameData.data, g_GameData.size));
  EXPECT_TRUE(LoadGameData());
  g_EngineOptions.GameFilePath.clear();
}

TEST_F(GameDataTest, RunnerLoadGameWithoutAFileEndsWithExitCodeOne) {
  ScriptedDialogScope dialog;
  const std::vector<std::string>& Messages = dialog.backend.messages;
  g_EngineOptions.GameFilePath = "/nonexistent/folder/game.win";
  RunnerLoadGame();
  EXPECT_EQ(Messages, std::vector<std::string>{"Unable to find game!!: /nonexistent/folder/game.win"});
  EXPECT_EQ(ExitCodes, std::vector<int>{1});
  EXPECT_NE(debug.text.find("FAILED to load File /nonexistent/folder/game.win\n"), std::string::npos);
  // A launched game goes back to its launcher instead.
  ExitCodes.clear();
  g_GameDataSwitches.launchedGame = true;
  RunnerLoadGame();
  EXPECT_TRUE(ExitCodes.empty());
  g_EngineOptions.GameFilePath.clear();
}

TEST_F(GameDataTest, RunnerLoadGameRefusesWhatIsNotARegularFile) {
  TempDir dir;
  DataFileWriter w;
  w.Header(HeaderInfo{});
  const std::vector<uint8_t> bytes = w.Build();
  const std::string folder = (dir.path / "folder.win").string();
  std::filesystem::create_directory(folder);
  // A pipe that holds a whole data file and has a writer that stays: read to
  // its end, it would block until the writer goes.
  const std::string pipe = (dir.path / "pipe.win").string();
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const int writer = open(pipe.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  std::promise<void> loaded;
  std::thread closer([&writer, done = loaded.get_future()] {
    done.wait_for(std::chrono::seconds(2));
    close(writer);
  });

  ScriptedDialogScope dialog;
  std::vector<std::string>& Messages = dialog.backend.messages;
  for (const std::string& path : {folder, std::string("/dev/null"), pipe}) {
    SCOPED_TRACE(path);
    Messages.clear();
    ExitCodes.clear();
    g_EngineOptions.GameFilePath = path;
    RunnerLoadGame();
    EXPECT_EQ(Messages, std::vector<std::string>{"Unable to find game!!: " + path});
    EXPECT_EQ(ExitCodes, std::vector<int>{1});
    EXPECT_EQ(g_GameData.data, nullptr);
  }
  loaded.set_value();
  closer.join();
  g_EngineOptions.GameFilePath.clear();
}

TEST_F(GameDataTest, SideFilePaths) {
  EXPECT_EQ(GameData_OptionsIniPath("/games/clicker/data.win"), "/games/clicker/options.ini");
  EXPECT_EQ(GameData_OptionsIniPath("C:\\games\\data.win"), "C:\\games/options.ini");
  EXPECT_EQ(GameData_DebugCompanionPath("/games/clicker/data.win"), "/games/clicker/data.qbdebug");
  EXPECT_EQ(GameData_DebugCompanionPath("gamefile"), "");  // no '.': no companion
}

TEST_F(GameDataTest, DebugCompanionRecords) {
  const auto c = Companion();
  GameData_ReadDebugInfo(c.data(), c.size());
  const uint8_t* r = GameData_GetDebugInfo(0);  // slot 1 -> offset 0: none
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(GameData_GetDebugInfo(1), nullptr);  // slot -1
  EXPECT_EQ(GameData_GetDebugInfo(2), nullptr);  // slot 7 beyond the records
  EXPECT_EQ(GameData_GetDebugInfo(3), nullptr);
  EXPECT_EQ(GameData_GetDebugInfo(-1), nullptr);
  uint32_t length = 0;
  EXPECT_NE(GameData_DebugScripts(&length), nullptr);
  EXPECT_EQ(length, 4u);
  // Slot 0 -> offset 44 (inside the companion).
  auto d = c;
  WriteU32(d, 20, 0);
  GameData_ReadDebugInfo(d.data(), d.size());
  ASSERT_NE(GameData_GetDebugInfo(0), nullptr);
  EXPECT_EQ(GameData_GetDebugInfo(0)[0], 'S');  // offset 44 is the SCPT tag
  // A wrong container length reads nothing.
  d.push_back(0);
  GameData_ReadDebugInfo(d.data(), d.size());
  EXPECT_EQ(GameData_GetDebugInfo(0), nullptr);
  EXPECT_EQ(GameData_DebugScripts(&length), nullptr);
}

TEST_F(GameDataTest, DebugCompanionWriterRoundTrips) {
  DebugCompanionDef def;
  def.slots = {0, -1, 1};
  def.records = {{{{0, 0}, {12, 7}}, "a = 1;\nb();\n"}, {{{0, 0}}, "x"}};
  def.instances = {"inst_A", "", "inst_C"};
  def.scripts = {"scr_walk"};
  const std::vector<uint8_t> c = WriteDebugCompanion(def);
  GameData_ReadDebugInfo(c.data(), c.size());
  std::vector<int32_t> words;
  std::string text;
  ASSERT_TRUE(GameData_DebugRecord(0, &words, &text));
  EXPECT_EQ(words, (std::vector<int32_t>{0, 0, 12, 7}));
  EXPECT_EQ(text, "a = 1;\nb();\n");
  EXPECT_FALSE(GameData_DebugRecord(1, &words, &text));
  ASSERT_TRUE(GameData_DebugRecord(2, &words, &text));
  EXPECT_EQ(words, (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(text, "x");
  EXPECT_FALSE(GameData_DebugRecord(3, &words, &text));
  EXPECT_STREQ(GameData_DebugInstanceName(0), "inst_A");
  EXPECT_STREQ(GameData_DebugInstanceName(1), "");
  EXPECT_STREQ(GameData_DebugInstanceName(2), "inst_C");
  EXPECT_EQ(GameData_DebugInstanceName(3), nullptr);
  uint32_t length = 0;
  ASSERT_NE(GameData_DebugScripts(&length), nullptr);
  EXPECT_EQ(length % 4, 0u);

  // A record (code entry 0's) whose counts run past the companion gives nothing.
  struct Case {
    size_t at;  // the word changed, from the start of record 0
    uint32_t value;
  } cases[] = {{0, 0x40000000u}, {0, 0xFFFFFFFFu}, {20, 0x7FFFFFFFu}, {20, uint32_t(c.size())}};
  const uint32_t record = [&] {
    // DBGI data: n, the slots, m, then the offsets of the records.
    uint32_t v;
    std::memcpy(&v, c.data() + 16 + 4 + 4 * def.slots.size() + 4, 4);
    return v;
  }();
  for (const Case& k : cases) {
    auto bad = c;
    WriteU32(bad, record + k.at, k.value);
    GameData_ReadDebugInfo(bad.data(), bad.size());
    EXPECT_FALSE(GameData_DebugRecord(0, &words, &text)) << k.at << " " << k.value;
    EXPECT_TRUE(GameData_DebugRecord(2, &words, &text));
  }
  // An instance name that runs to the companion's end without its NUL.
  auto open = c;
  while (open.back() == 0) open.pop_back();
  const size_t inst = std::string(open.begin(), open.end()).rfind("INST");
  ASSERT_NE(inst, std::string::npos);
  WriteU32(open, inst + 4, uint32_t(open.size() - inst - 8));
  WriteU32(open, 4, uint32_t(open.size() - 8));
  GameData_ReadDebugInfo(open.data(), open.size());
  EXPECT_EQ(GameData_DebugInstanceName(2), nullptr);
  GameData_FreeDebugInfo();
}

TEST_F(GameDataTest, CompiledGameIsLinkedAfterTheWalk) {
  CompiledVarRef vars[] = {{"money", -1}, {"stage", -1}, {"score", -1}, {"x", -1}, {"money", 7}};
  CompiledVarRef* varList[] = {&vars[0], &vars[1], &vars[2], &vars[3], &vars[4], nullptr};
  CompiledBuiltinRef builtins[] = {{"draw_text", -1}, {"mouse_check_button", -1}};
  CompiledBuiltinRef* builtinList[] = {&builtins[0], &builtins[1], nullptr};
  CompiledCodeId record0{"tsl_Script_scr_a", 0}, record1{"tsl_Object_x_Step_0", 0};
  CompiledEventEntry events[] = {{"tsl_Script_scr_a", nullptr, &record0},
                                 {"tsl_Object_x_Step_0", nullptr, &record1},
                                 {"tsl_Script_scr_b", nullptr, nullptr}};
  CompiledGameDescriptor d{nullptr, 0, 2, 2, 3, varList, builtinList, events, nullptr};
  g_pCompiledGame = &d;
  DataFileWriter w;
  w.Header(HeaderInfo{});
  AddFixtureScripts(w);
  // The file the table was compiled for: its code entries carry the table's names.
  for (const CompiledEventEntry& e : events) w.Code().Add(e.name, {});
  EXPECT_TRUE(Load(w.Build()));
  EXPECT_EQ(g_pCompiledGame, &d);
  g_pCompiledGame = nullptr;
  // Own names 100000 and up in first-seen order; built-in names their index.
  EXPECT_EQ(vars[0].id, 100000);
  EXPECT_EQ(vars[1].id, 100001);
  EXPECT_EQ(vars[2].id, 4);
  EXPECT_EQ(vars[3].id, 0);
  EXPECT_EQ(vars[4].id, 100000);
  EXPECT_EQ(builtins[0].index, 17);
  EXPECT_EQ(builtins[1].index, 42);
  EXPECT_EQ(record0.id, 100000);
  EXPECT_EQ(record1.id, 0);  // no function of that name
  // The registry holds the instance names and the global-name list.
  EXPECT_EQ(Code_Variable_Find("money"), 100000);
  EXPECT_EQ(Code_Variable_GlobalNameCount(), 2);
  EXPECT_STREQ(Code_Variable_GlobalName(1), "stage");
}

// The compiled table stays attached only to the data file it was compiled
// for: as many code entries as the table, each named as the table's entry at
// its index. Any other file runs its code as bytecode, which is said once.
TEST_F(GameDataTest, TheCompiledTableIsAttachedOnlyToItsOwnDataFile) {
  CompiledEventEntry events[] = {{"tsl_Object_a_Create_0", nullptr, nullptr},
                                 {"tsl_Script_b", nullptr, nullptr},
                                 {nullptr, nullptr, nullptr}};
  StackTraceRecord* head = nullptr;
  CompiledGameDescriptor d{nullptr, 0, 0, 0, 2, nullptr, nullptr, events, &head};
  const char* kLine = "The data file is not the compiled game: all of its code runs as bytecode\n";
  const struct {
    const char* what;
    std::vector<std::string> names;
    bool codeChunk;
    bool attached;
  } kCases[] = {
      {"its own file", {"tsl_Object_a_Create_0", "tsl_Script_b"}, true, true},
      {"one entry more", {"tsl_Object_a_Create_0", "tsl_Script_b", "tsl_Script_c"}, true, false},
      {"one entry fewer", {"tsl_Object_a_Create_0"}, true, false},
      {"another name at one index", {"tsl_Object_a_Create_0", "tsl_Script_x"}, true, false},
      {"the names swapped", {"tsl_Script_b", "tsl_Object_a_Create_0"}, true, false},
      {"an empty code chunk", {}, true, false},
      {"no code chunk", {}, false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    SetUp();
    CompiledGame_Attach(&d);
    DataFileWriter w;
    w.Header(HeaderInfo{});
    if (c.codeChunk) w.Code();
    for (const std::string& name : c.names) w.Code().Add(name, {});
    EXPECT_TRUE(Load(w.Build())) << release.text;
    EXPECT_EQ(g_pCompiledGame != nullptr, c.attached);
    const size_t said = debug.text.find(kLine) == std::string::npos ? 0 : 1;
    EXPECT_EQ(said, c.attached ? 0u : 1u) << debug.text;
    EXPECT_EQ(debug.text.find(kLine), debug.text.rfind(kLine));  // said once at most
    // Without the table every entry of the code chunk is there to run as bytecode.
    if (!c.attached) EXPECT_EQ(g_CodeTableSource.count, uint32_t(c.names.size()));
    CompiledGame_Detach();
    TearDown();
  }
  SetUp();
}

// Code records whose offsets or names lie outside the file match nothing.
TEST_F(GameDataTest, ACodeChunkPointingOutsideTheFileMatchesNoTable) {
  CompiledEventEntry events[] = {{"tsl_a", nullptr, nullptr}, {nullptr, nullptr, nullptr}};
  CompiledGameDescriptor d{nullptr, 0, 0, 0, 1, nullptr, nullptr, events, nullptr};
  CompiledGame_Attach(&d);
  std::vector<uint8_t> data(64, 0);
  const char name[] = "tsl_a";
  std::memcpy(&data[40], name, sizeof name);
  WriteU32(data, 32, 40);  // a record at 32 whose name is at 40
  const struct {
    const char* what;
    uint32_t count, entry;
    uint32_t length;
    bool matches;
  } kCases[] = {
      {"a good record", 1, 32, 8, true},
      {"an entry past the end", 1, 62, 8, false},
      {"an entry far past the end", 1, 0xFFFFFFF0u, 8, false},
      {"a count larger than the chunk", 2, 32, 8, false},
      {"a chunk too short for its count", 1, 32, 3, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    WriteU32(data, 8, c.count);
    WriteU32(data, 12, c.entry);
    EXPECT_EQ(GameData_CompiledGameMatches(&data[8], c.length, data.data(), data.size()), c.matches);
  }
  // A name offset outside the file.
  WriteU32(data, 8, 1);
  WriteU32(data, 12, 32);
  WriteU32(data, 32, 100);
  EXPECT_FALSE(GameData_CompiledGameMatches(&data[8], 8, data.data(), data.size()));
  CompiledGame_Detach();
}

TEST_F(GameDataTest, UnresolvedBuiltinReferenceFailsTheLoad) {
  CompiledBuiltinRef builtins[] = {{"draw_text", -1}, {"no_such_builtin", -1}};
  CompiledBuiltinRef* builtinList[] = {&builtins[0], &builtins[1], nullptr};
  CompiledGameDescriptor d{nullptr, 0, 0, 0, 0, nullptr, builtinList, nullptr, nullptr};
  g_pCompiledGame = &d;
  DataFileWriter w;
  w.Header(HeaderInfo{});
  EXPECT_FALSE(Load(w.Build()));
  g_pCompiledGame = nullptr;
  EXPECT_NE(release.text.find("Unable to find function no_such_builtin\n"), std::string::npos);
  EXPECT_EQ(builtins[0].index, 17);
  EXPECT_EQ(builtins[1].index, -1);
}
