// The entry and the restart loop.
#include "Files/Runner/Entry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Files/Code/Error.h"
#include "Files/Code/VM.h"
#include "Files/Debug/Profiler.h"
#include "Files/Function/Qubo_Functions.h"
#include "Files/IO/IO_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/GameLoader.h"
#include "Files/Run/Run_MainWindow.h"
#include "Files/Sound/Sound_Main.h"
#include "Linux/CrashDump.h"
#include "Linux/Folders.h"
#include "Linux/Termination.h"
#include "Linux/UnpackAtPaths.h"
#include "Linux/Window/PlatformWindow.h"
#include "Platform/Console.h"
#include "Platform/GameData.h"
#include "Platform/Timing.h"

namespace {

// "data.win" beside the executable becomes the game file when it opens.
void TakeDataFileBesideExecutable() {
  std::string path = std::string(Folder_GetProgramFolder()) + "data.win";
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
    g_EngineOptions.GameFilePath = path;
  }
}

// The game file path in its absolute form ('.' and '..' folded).
void MakeGameFileAbsolute() {
  if (g_EngineOptions.GameFilePath.empty()) return;
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(g_EngineOptions.GameFilePath, ec);
  if (ec) return;
  g_EngineOptions.GameFilePath = p.lexically_normal().string();
}

void ParseEngineCommandLine() {
  std::vector<const char*> list;
  const int count = Entry_CommandLineCount();
  list.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) list.push_back(Entry_CommandLineWord(i));
  CommandLine_ParseWords(count, list.data());
}

// The process's end after an unhandled script exception or a load error.
// The services stop first, as at the end of a pass: the audio device's thread
// is joined before the sound context and its locks go with the process's
// statics, which it would otherwise still lock while the exit frees them.
class StoppingExit final : public GameDataExit {
 public:
  void Exit(int code) override {
    // An error while the services stop ends the process without stopping them again.
    if (!m_ending) {
      m_ending = true;
      Run_StopServices();
    }
    std::exit(code);
  }

 private:
  bool m_ending = false;
};
StoppingExit s_stoppingExit;

}  // namespace

GameDataExit* Entry_ProcessExit() { return &s_stoppingExit; }

int Entry_Run(int argc, const char* const* argv) {
  g_ExitCode = 0;
  Entry_RecordMainThread();
  Runner_InstallLoader();
  // Long sleeps of the frame wait keep the window answering.
  g_TimingMessagePump.store(&Win32_ProcessMessages);
  Entry_SetCommandLine(argc, argv);
  Win32_UnpackAtPaths();

  do {
    g_RestartFlag = 0;
    TakeDataFileBesideExecutable();
    ParseEngineCommandLine();
    CrashDump_SetOptions(g_EngineOptions.CrashDumps, g_EngineOptions.CrashDumpFull, g_EngineOptions.CrashDumpFolder);
    CrashDump_SetScriptStackWriter(VM_WriteCrashStack);
    CrashDump_Install();
    MakeGameFileAbsolute();

    if (!Startup_InitEngine()) return 0;
    Startup_Sequence();
    if (MainWindow_Exists()) PlatformWindow_Raise();

    Termination_EnterMainLoop();
    while (!g_EngineOptions.NoMainLoop && g_Running == 1) {
      // A signal to end: the game ends as when its window is closed.
      if (Termination_TakeRequest()) {
        g_Running = 0;
        g_WindowClosed = 1;
        break;
      }
      IO_SetPointerRecords(&g_PointerRecords[0][0]);
      Run_MainLoopIteration();
      Win32_ProcessMessages();
    }
    Termination_LeaveMainLoop();
    // The game ended or the window closed; a headless pass never ran the loop
    // and leaves the running flag as the start-up set it.
    if (g_Running == 0) Run_GameEnd();

    Run_StopServices();
    Win32_PostQuit();
    Engine_Shutdown();
    Run_Relaunch();
    Run_ResetGlobals();
    g_FirstPass = 0;
  } while (g_RestartFlag);

  return g_ExitCode;
}

void Run_StopServices() {
  try {
    IO_Shutdown();
    SoundSlot_Quit();
    CProfiler::Finish();
  } catch (const QBTSLException&) {
    g_ReleaseConsole->Output("Unhandled exception while stopping services: %s\n", Error_LastReportText());
    g_ExitCode = 1;
  }
}

void Run_Relaunch() {
  if (g_PlayerRun.gameFile) {
    // qbg_player_run asked for another game: run it, then this one again.
    std::vector<std::string> words{"-game", g_PlayerRun.gameFile};
    if (g_PlayerRun.exitFile) {
      words.push_back("-exit");
      words.push_back(g_PlayerRun.exitFile);
      std::printf("-game \"%s\" -exit \"%s\"\n", g_PlayerRun.gameFile, g_PlayerRun.exitFile);
    } else {
      std::printf("-game \"%s\"\n", g_PlayerRun.gameFile);
    }
    std::fflush(stdout);
    std::vector<const char*> list;
    for (const std::string& w : words) list.push_back(w.c_str());
    Entry_SetCommandLine(static_cast<int>(list.size()), list.data());
    g_LaunchedGame = 1;
    g_RestartFlag = 1;
    Folder_SetSaveFolder(g_PlayerRun.saveFolder);
    PlayerRun_FreeGameAndExit();
  } else if (g_EngineOptions.ExitFilePath) {
    // The launched game has ended: back to the game that launched it.
    const char* const back[] = {"-game", g_EngineOptions.ExitFilePath};
    Entry_SetCommandLine(2, back);
    g_LaunchedGame = 0;
    PlayerRun_FreeReturnSaveFolder();
    Error_ResetEndedFlag();
    g_RestartFlag = 1;
    CommandLine_SetText(&g_EngineOptions.ExitFilePath, nullptr);
    Folder_SetSaveFolder(nullptr);
    Folder_SetProjectName("");
  }
}

void Run_ResetGlobals() {
  g_EngineOptions.GameFilePath.clear();
  Folder_SetGameFile(nullptr);
  // The next pass starts with an empty queue (the quit posted above included).
  PlatformWindow_DiscardEvents();
  g_WindowClosed = 0;
}

void Entry_FreeAll() {
  Entry_FreeCommandLine();
  CommandLine_FreeAll();
  PlayerRun_Store(nullptr, nullptr, nullptr, nullptr);
}
