/*
 * Drives a whole fixture game inside the test process: Start writes the game to a temporary folder
 * and boots it, Frames steps the loop, and Finish shuts it down. SetUp comes first, as it puts the
 * engine's globals in a known state and swaps the process exit for an exception. TearDown runs
 * Finish if the test did not, then resets settings that the loaded game may have left for later
 * tests.
 */
#include "tests/Files/Run/RunLoopGame.h"

#include <map>
#include <utility>

#include "Files/Code/Error.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run_Main.h"
#include "Files/Runner/Entry.h"
#include "Files/Runner/GameLoader.h"
#include "Platform/GameData.h"
#include "Linux/Folders.h"
#include "Platform/EngineOptions.h"
#include "Platform/EngineSettings.h"
#include "tools/datafile/DataFileWriter.h"

namespace {
// Throws in place of the process exit after a load error.
struct ThrowingExit final : GameDataExit {
  void Exit(int code) override { throw ProcessExit{code}; }
};
// Static, because GameData_SetExit is given its address and TearDown does not take it back.
ThrowingExit s_throwingExit;
}  // namespace

void RunLoopGame::SetUp() {
  rungame::Attach();
  GameData_SetExit(&s_throwingExit);
  g_ErrorServices = ErrorServices{};
  g_ErrorDialogsEnabled = false;
  Error_ResetEndedFlag();
  g_ErrorSuppress = false;
  g_ErrorRaised = false;
  g_EngineOptions.NoMainLoop = false;
  g_Running = 0;
  g_ExitCode = 0;
  Run_SetPass(nullptr);
}

void RunLoopGame::TearDown() {
  // m_finished starts true, so a test that never called Start skips the shutdown.
  if (!m_finished) Finish();
  rungame::Detach();
  g_EngineOptions.GameFilePath.clear();
  // The save area the header named stays with this test.
  Folder_SetSaveFolder(nullptr);
  Folder_SetProjectName("");
  // What the loaded header switched on stays with this test.
  g_LayerMode = false;
  FrameTimer_SetFPS(0);
}

void RunLoopGame::Start(const rungame::Game& game) {
  const std::vector<uint8_t> bytes = rungame::Build(game);
  const std::string path = m_folder.Text() + "game.win";
  ASSERT_TRUE(datafile::WriteFile(path, bytes));
  g_EngineOptions.GameFilePath = path;
  // Cleared before start-up, so that TearDown still shuts down a start-up that failed halfway.
  m_finished = false;
  Runner_InstallLoader();
  ASSERT_TRUE(Startup_InitEngine());
  Startup_Sequence();
}

// g_Running is checked before each iteration, so the one that stops the game is counted: if the
// third of five clears it, the result is 3.
int RunLoopGame::Frames(int n) {
  int ran = 0;
  for (; ran < n && g_Running == 1; ran++) Run_MainLoopIteration();
  return ran;
}

void RunLoopGame::Finish() {
  // Set first, so that TearDown does not repeat the shutdown if a step below throws.
  m_finished = true;
  g_Running = 0;
  Run_GameEnd();
  Run_StopServices();
  Engine_Shutdown();
  Run_ResetGlobals();
}

datafile::ObjectDef FixtureObject(const std::string& name, const std::vector<std::string>& events,
                                  rungame::Body createBody) {
  static const std::map<std::string, std::pair<int, int>> kEvents = {
      {"precreate", {14, 0}}, {"create", {0, 0}},     {"destroy", {1, 0}},    {"gamestart", {7, 2}},
      {"gameend", {7, 3}},    {"roomstart", {7, 4}},  {"roomend", {7, 5}},    {"beginstep", {3, 1}},
      {"step", {3, 0}},       {"endstep", {3, 2}},    {"alarm0", {2, 0}},     {"animend", {7, 7}},
      {"draw", {8, 0}},       {"drawbegin", {8, 72}}, {"drawend", {8, 73}},   {"predraw", {8, 76}},
      {"postdraw", {8, 77}},  {"drawgui", {8, 64}},
  };
  datafile::ObjectDef o;
  o.name = name;
  for (const std::string& e : events) {
    // An event name not in the table makes at() throw std::out_of_range, so a misspelt one is not
    // silently dropped.
    const auto& te = kEvents.at(e);
    // A copy for each event, so the move below leaves createBody whole.
    rungame::Body body = (e == "create") ? createBody : nullptr;
    o.events.push_back({te.first, te.second, rungame::Code(name + "." + e, std::move(body))});
  }
  return o;
}
