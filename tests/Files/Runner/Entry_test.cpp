// The entry's passes: main loop, headless runs and the relaunch.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Files/Code/Error.h"
#include "Files/Function/Qubo_Functions.h"
#include "Files/Run/Run_Main.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/Entry.h"
#include "Files/Run/Run_MainWindow.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Sound_Main.h"
#include "Linux/Folders.h"
#include "Platform/EngineSettings.h"
#include "Platform/GameData.h"
#include "support/ScriptedAudioOutput.h"

namespace {

struct PassRecord {
  std::string gameFile;
  uint8_t firstPass;
  uint8_t launchedGame;
  std::string saveFolder;
  std::vector<std::string> params;
};

std::vector<PassRecord> s_passes;
int s_iterations = 0;
int s_gameEnds = 0;
int s_shutdowns = 0;

// A pass whose steps are the engine's own unless a test gives its own.
struct ScriptedPass final : RunPass {
  bool (*initEngine)() = nullptr;
  void (*startupSequence)() = nullptr;
  void (*mainLoopIteration)() = nullptr;
  void (*gameEnd)() = nullptr;
  void (*engineShutdown)() = nullptr;

  bool InitEngine() override { return initEngine ? initEngine() : RunPass::InitEngine(); }
  void StartupSequence() override { startupSequence ? startupSequence() : RunPass::StartupSequence(); }
  int MainLoopIteration() override {
    if (!mainLoopIteration) return RunPass::MainLoopIteration();
    mainLoopIteration();
    return 60;
  }
  void GameEnd() override { gameEnd ? gameEnd() : RunPass::GameEnd(); }
  void EngineShutdown() override { engineShutdown ? engineShutdown() : RunPass::EngineShutdown(); }
};
ScriptedPass s_pass;

void RecordPass() {
  PassRecord r;
  r.gameFile = g_EngineOptions.GameFilePath.empty() ? "(none)" : g_EngineOptions.GameFilePath;
  r.firstPass = g_FirstPass;
  r.launchedGame = g_LaunchedGame;
  r.saveFolder = Win32_GetSaveFolder();
  for (int i = 0; i < Parameter_Count(); ++i) r.params.emplace_back(Parameter_String(i));
  s_passes.push_back(r);
}

class EntryTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override {
    Reset();
    Run_SetPass(nullptr);
    Entry_FreeAll();
  }
  static void Reset() {
    s_pass = ScriptedPass{};
    Run_SetPass(&s_pass);
    s_passes.clear();
    s_iterations = s_gameEnds = s_shutdowns = 0;
    g_FirstPass = 1;
    g_LaunchedGame = 0;
    g_Running = 0;
    g_WindowClosed = 0;
    g_ExitCode = 0;
    Folder_SetSaveFolder(nullptr);
    Folder_SetProjectName("");
  }
  static void CountEnds() {
    s_pass.gameEnd = [] { ++s_gameEnds; };
    s_pass.engineShutdown = [] { ++s_shutdowns; };
  }
};

TEST_F(EntryTest, MainLoopRunsUntilTheWindowQuits) {
  CountEnds();
  s_pass.startupSequence = [] {
    RecordPass();
    g_Running = 1;
  };
  s_pass.mainLoopIteration = [] {
    if (++s_iterations == 3) Win32_PostQuit();
  };
  const char* argv[] = {"prog", "-game", "rel/../games/x.win", "extra"};
  EXPECT_EQ(Entry_Run(4, argv), 0);
  EXPECT_EQ(s_iterations, 3);
  EXPECT_EQ(g_Running, 0);
  EXPECT_EQ(s_gameEnds, 1);
  EXPECT_EQ(s_shutdowns, 1);
  ASSERT_EQ(s_passes.size(), 1u);
  // The game file is made absolute.
  std::string expected = (std::filesystem::current_path() / "games/x.win").string();
  EXPECT_EQ(s_passes[0].gameFile, expected);
  EXPECT_EQ(s_passes[0].firstPass, 1);
  EXPECT_EQ(s_passes[0].params, (std::vector<std::string>{"prog", "-game", "rel/../games/x.win", "extra"}));
  EXPECT_EQ(g_FirstPass, 0);
  // The per-pass reset dropped the game file.
  EXPECT_TRUE(g_EngineOptions.GameFilePath.empty());
}

TEST_F(EntryTest, FailedEngineStartEndsAtOnce) {
  s_pass.initEngine = [] { return false; };
  s_pass.startupSequence = [] { RecordPass(); };
  g_ExitCode = 5;
  const char* argv[] = {"prog"};
  EXPECT_EQ(Entry_Run(1, argv), 0);
  EXPECT_TRUE(s_passes.empty());
}

TEST_F(EntryTest, FailedStartUpStillEndsTheGameAndReturnsTheExitCode) {
  CountEnds();
  s_pass.startupSequence = [] { g_ExitCode = 3; };  // running flag stays 0
  s_pass.mainLoopIteration = [] { ++s_iterations; };
  const char* argv[] = {"prog"};
  EXPECT_EQ(Entry_Run(1, argv), 3);
  EXPECT_EQ(s_iterations, 0);
  EXPECT_EQ(s_gameEnds, 1);
  EXPECT_EQ(s_shutdowns, 1);
}

TEST_F(EntryTest, RelaunchRunsTheGameThenTheLauncherAgain) {
  CountEnds();
  s_pass.startupSequence = [] {
    RecordPass();
    if (s_passes.size() == 1) {
      // The launcher asks for another game; its name must reach the next pass as it is.
      PlayerRun_Store("/g/my \"odd\" game -exit x.win", "/save/odd/", "/save/launcher/", "/g/launcher.win");
    }
    if (s_passes.size() == 3) g_ExitCode = 7;
  };
  const char* argv[] = {"prog", "-game", "/g/launcher.win"};
  testing::internal::CaptureStdout();
  int code = Entry_Run(3, argv);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 7);
  ASSERT_EQ(s_passes.size(), 3u);

  EXPECT_EQ(s_passes[0].gameFile, "/g/launcher.win");
  EXPECT_EQ(s_passes[0].firstPass, 1);
  EXPECT_EQ(s_passes[0].launchedGame, 0);

  EXPECT_EQ(s_passes[1].gameFile, "/g/my \"odd\" game -exit x.win");
  EXPECT_EQ(s_passes[1].firstPass, 0);
  EXPECT_EQ(s_passes[1].launchedGame, 1);
  EXPECT_EQ(s_passes[1].saveFolder, "/save/odd/");
  EXPECT_EQ(s_passes[1].params,
            (std::vector<std::string>{"-game", "/g/my \"odd\" game -exit x.win", "-exit", "/g/launcher.win"}));

  EXPECT_EQ(s_passes[2].gameFile, "/g/launcher.win");
  EXPECT_EQ(s_passes[2].launchedGame, 0);
  EXPECT_EQ(s_passes[2].saveFolder, "");
  EXPECT_EQ(s_passes[2].params, (std::vector<std::string>{"-game", "/g/launcher.win"}));
  EXPECT_EQ(g_EngineOptions.ExitFilePath, nullptr);
  EXPECT_EQ(s_gameEnds, 3);
  EXPECT_EQ(s_shutdowns, 3);
  EXPECT_NE(out.find("-game \"/g/my \"odd\" game -exit x.win\" -exit \"/g/launcher.win\""), std::string::npos)
      << out;
}

TEST_F(EntryTest, ALaunchedGameEndedByAnErrorDoesNotSilenceTheLauncher) {
  static std::vector<bool> s_endedAtStart;
  s_endedAtStart.clear();
  s_pass.startupSequence = [] {
    s_endedAtStart.push_back(g_ErrorEndedGame);
    if (s_endedAtStart.size() == 1) PlayerRun_Store("/g/game.win", "/save/game/", "/save/launcher/", "/g/launcher.win");
    if (s_endedAtStart.size() == 2) g_ErrorEndedGame = true;  // a fatal error ended the launched game
  };
  const char* argv[] = {"prog", "-game", "/g/launcher.win"};
  testing::internal::CaptureStdout();
  Entry_Run(3, argv);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(s_endedAtStart, (std::vector<bool>{false, false, false}));
  EXPECT_FALSE(g_ErrorEndedGame);
}

// "-headless" installs the crash handlers, so it runs in a child process.
void HeadlessRun() {
  s_pass = ScriptedPass{};
  Run_SetPass(&s_pass);
  s_pass.startupSequence = [] { g_Running = 1; };
  s_pass.mainLoopIteration = [] { ++s_iterations; };
  s_pass.gameEnd = [] { ++s_gameEnds; };
  s_pass.engineShutdown = [] { ++s_shutdowns; };
  const char* argv[] = {"prog", "-headless"};
  int code = Entry_Run(2, argv);
  bool ok = code == 0 && s_iterations == 0 && s_gameEnds == 0 && s_shutdowns == 1 && g_Running == 1;
  _exit(ok ? 0 : 2);
}

TEST_F(EntryTest, HeadlessNeverEntersTheMainLoopAndSkipsTheGameEnd) {
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(HeadlessRun(), testing::ExitedWithCode(0), "");
}

// An unhandled script error at start-up, with the audio device mixing into a
// scripted endpoint, ends the process through the exit the program installs.
// The exit handlers that run inside std::exit (and the statics the mixer locks,
// which they free) must find the device closed and its thread joined; a mixer
// still running there locks a freed mutex.
ScriptedAudioOutputState* s_audio = nullptr;

void FailUnlessAudioClosed() {
  std::lock_guard<std::mutex> lock(s_audio->mutex);
  if (!s_audio->closed) _exit(3);
}

void UnhandledErrorWithAudioMixing(bool programExit) {
  // Kept to the end: the process ends inside this call.
  s_audio = &(new ScriptedAudioOutputScope)->state;
  if (programExit) GameData_SetExit(Entry_ProcessExit());
  g_ErrorDialogsEnabled = false;
  Audio_StaticSetup();
  s_pass = ScriptedPass{};
  Run_SetPass(&s_pass);
  s_pass.startupSequence = [] {
    SoundSlot_Init();
    // The device's thread fills what the endpoint takes.
    s_audio->Consume(s_audio->bufferFrames);
    if (!s_audio->WaitQueued(1, 5000)) _exit(4);
    std::atexit(&FailUnlessAudioClosed);
    try {
      Error_Report("the game's script failed");
    } catch (const QBTSLException& e) {
      VM_ReportUnhandledException(e.m_value);
    }
  };
  const char* argv[] = {"prog"};
  Entry_Run(1, argv);
  _exit(5);  // the error did not end the process
}

TEST_F(EntryTest, AnUnhandledErrorJoinsTheAudioThreadBeforeTheProcessExits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit code is the error's; 3 would say the mixer outlived the exit's start.
  EXPECT_EXIT(UnhandledErrorWithAudioMixing(true), testing::ExitedWithCode(1), "");
  // Without the program's exit the process ends with the mixer running: the
  // check itself sees what it guards against.
  EXPECT_EXIT(UnhandledErrorWithAudioMixing(false), testing::ExitedWithCode(3), "");
}

}  // namespace
