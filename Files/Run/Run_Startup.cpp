// The start-up sequence between the command line and the first frame, each
// step announced on the loader-progress console; the preparation of the game
// and its start in the first room.
#include <cstdlib>
#include <ctime>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Code/Code.h"
#include "Files/Code/CompiledGame.h"
#include "Files/Code/Constants.h"
#include "Files/Code/Error.h"
#include "Files/Code/GC.h"
#include "Files/Debug/DebugOverlay.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Debug/Profiler.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_Display.h"
#include "Files/Room/ViewPorts.h"
#include "Files/IO/FileAccess.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_ScreenMapping.h"
#include "Files/Instance/Instance_Deferred.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Option/HighScore.h"
#include "Files/Option/Option_Main.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Path/Path_Main.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_DeviceServices.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_EventPhases.h"
#include "Files/Run/Run_GameLoader.h"
#include "Files/Run/Run_InputMapping.h"
#include "Files/Run/Run_Main.h"
#include "Platform/RunState.h"
#include "Platform/GameData.h"
#include "Files/Run/Run_MainWindow.h"
#include "Files/Run/Run_With.h"
#include "Files/Script/Script.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Sound_Main.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/TimeLine/Sequence_Main.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Files/Variable/Variable.h"
#include "Files/Variable/Variable_Globals.h"
#include "Linux/Folders.h"
#include "Linux/Window/PlatformWindow.h"
#include "Platform/Console.h"
#include "Platform/Crc32.h"
#include "Platform/EngineOptions.h"
#include "Platform/EngineSettings.h"
#include "Platform/MemoryManager.h"
#include "Platform/Timing.h"

namespace {
// The pass in use until Run_SetPass puts another in its place. s_pass is never null, so callers of
// Run_Pass need no check.
RunPass s_enginePass;
RunPass* s_pass = &s_enginePass;
}  // namespace

RunPass* Run_Pass() { return s_pass; }
// Null goes back to the engine's own pass. The pointer is kept but not owned, so a pass given here
// must outlive its use.
void Run_SetPass(RunPass* pass) { s_pass = pass ? pass : &s_enginePass; }

namespace {

thread_local bool t_mainThread = false;

// The text goes through "%s" so that a percent sign in it is not read as a format. A null text is
// reported as an empty one.
void MemoryFailure(const char* text, int) { Error_Report("%s", text ? text : ""); }

// What the error report asks of the run loop: a fatal error quits the game,
// and the report names the running room.
void ErrorEndsGame() { g_NewRoom = NEW_ROOM_QUIT; }
// Null between rooms, when g_RunRoom is not set and g_RoomIndex names nothing that is running.
const char* CurrentRoomName() { return g_RunRoom ? Room_Name(g_RoomIndex) : nullptr; }

// A PrepareGame step: logged, and on failure its message shown.
bool PrepareStep(const char* log, bool (*step)(), const char* failure) {
  // A null log runs the step without announcing it, as PrepareGame does for the sequences.
  if (log) g_LoaderConsole->Output("%s", log);
  if (step()) return true;
  ShowMessageUtf8(failure);
  return false;
}

// Gives Room_Prepare the signature PrepareStep takes. It returns true whatever happens inside, so
// this step does not stop PrepareGame.
bool RoomPrepareStep() {
  Room_Prepare();
  return true;
}

// The legacy sound hardware and the audio system start, then the legacy sounds.
bool SoundPrepareStep() {
  SoundSlot_Init();
  return Sound_Prepare();
}

}  // namespace

RunGameLoader g_RunGameLoader;

// The loader's request for the global object: made by the collector, with the
// object container that keeps the rooms' instances alive.
void GameData_CreateGlobalObject(int slotCount) { GC_CreateGlobalObject(slotCount); }

// Clearing g_Running here is what makes the next Run_Start go through Run_StartGame rather than
// just resume.
void Run_InitGlobals() {
  Run_InstallWithBlocks();
  Variable_ResetGameValues();  // score, lives, health, their captions, cursor, transition
  g_Running = 0;
  g_DebuggerPaused = 0;
  g_WindowClosed = 0;
  g_StepCounter = 0;
  g_DrawEventEnabled = true;
  g_ResizePending = false;
  g_NewRoom = NEW_ROOM_NONE;
  g_FrameCounter = 0;
}

bool Startup_InitEngine() { return s_pass->InitEngine(); }

// An exception from one step skips the steps after it in the block. It is reported, and the result
// is still true.
bool RunPass::InitEngine() {
  try {
    // The failure handler and the error services go in first, so that a step further down that
    // fails already has somewhere to report and a way to end the game.
    MemoryManager_SetFailureHandler(&MemoryFailure);
    g_ErrorServices.endGame = &ErrorEndsGame;
    g_ErrorServices.currentRoomName = &CurrentRoomName;
    DebugOverlay_Install();
    Room_InstallDeviceServices();
    BuiltinImages_Init(BuiltinImages_Blob());
    Timing_Init();
    Crc32_InitTable();
    Win32_InitCommonControls();
    File_InitTempDirectory();
    Draw_InitCirclePrecision();
    Code_Constant_Init();
    View_InitPorts();
    Particle_Init();
    // The run loop's globals are reset before the tables below are set up; this also installs the
    // with-block functions that the VM calls.
    Run_InitGlobals();
    SoundSlot_Startup();
    Variable_BuiltIn_Init();
    Path_Init();
    HighScore_Clear();
    g_ActivationChanges.Clear();
    g_ObjectChanges.Clear();
    g_DepthChanges.Clear();
    Camera_RegisterFunctions();
    g_CameraManager.Clear();
  } catch (const QBTSLException& e) {
    VM_ReportUnhandledException(e.m_value);
  }
  return true;
}

bool Graphics_InitDisplay() {
  g_LoaderConsole->Output("GR_D3D_Init()\n");
  int w = static_cast<int>(g_InitialWindowWidth), h = static_cast<int>(g_InitialWindowHeight);
  // A window that exists may have been created at another size than the header asked for, and the
  // back buffer follows the window. Without one, the header's size stands.
  if (MainWindow_Exists()) MainWindow_GetCreatedSize(&w, &h);
  // The device must exist before the two texture steps below, so a failure here returns before
  // either is tried.
  if (!GR_D3D_Init(PlatformWindow_Handle(), w, h, g_GameOptionFlags)) return false;
  g_LoaderConsole->Output("Background_InitTextures()\n");
  Background_InitTextures();
  g_LoaderConsole->Output("Sprite_InitTextures()\n");
  Sprite_InitTextures();
  return true;
}

// Tests only that there is a picture to try: the built-in one counts at once, a file counts when
// it can be opened. Whether it decodes shows later, in SplashTexture.
bool Splash_Check() {
  if (g_GameOptionFlags & OPTION_BUILTIN_SPLASH) return true;
  const std::string path = std::string(Folder_GetProgramFolder()) + "splash.png";
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
    return true;
  }
  return false;
}

// Each of the five frames is a complete scene of its own, cleared to opaque black so that the
// margins round the picture are black. Messages are handled after each one, which keeps the window
// responding while Splash_Draw sleeps between frames.
void Splash_Show() {
  if (g_HeadlessRun || g_EngineOptions.NoMainLoop || !g_GR.device || !Splash_Check()) return;
  for (int i = 0; i < 5; i++) {
    GR_BeginScene();
    GR_D3D_ClearTargets(0xFF000000u, 1.0f, 0);
    Splash_Draw(i);
    GR_EndFrame(true);
    Win32_ProcessMessages();
  }
  // Ends the splash: the file's texture and bytes are given back before the game loads.
  Splash_Draw(-1);
}

void Startup_Sequence() { s_pass->StartupSequence(); }

// Reads the game's data, checks it with a first pass, then opens the window, the graphics and the
// input before Startup_DoTheWork loads and starts the game. The order matters: the first pass
// comes before MainWindow_Create because the window is made from the size, options and title held
// in globals, and the device needs the window's handle.
void RunPass::StartupSequence() {
  try {
    g_LoaderConsole->Output("Create Error Form\n");
    g_LoaderConsole->Output(
        "\n***************************************\n*     Qubo Games Runner v%d.%d(%d)[r%d]    *\n"
        "***************************************\t \n",
        1, 0, 999, 32908);
    MemoryManager_InitLock();
    t_mainThread = true;

    if (g_RunGameLoader.readGame) g_RunGameLoader.readGame();
    // No data (a missing or empty file) was refused by the loader: nothing starts.
    if (!g_GameData.data) {
      Startup_LoadFailed();
      return;
    }
    g_LoaderConsole->Output("Get Resolution\n");
    // The tests run left to right, so g_GameData.failed is looked at after the prepass has run and
    // a failure recorded during it is caught too.
    if (!g_RunGameLoader.prepass || !g_RunGameLoader.prepass(g_GameData.data, g_GameData.size) || g_GameData.failed ||
        !GameData_IsContainer(g_GameData.data, g_GameData.size)) {
      // A file the first pass cannot read is refused before the window.
      g_ReleaseConsole->Output("Failed to load the game\n");
      Startup_LoadFailed();
      return;
    }
    // The header's project name names the save area; resolve it now, so that
    // files and a crash dump find it made and cached.
    Folder_SetProjectName(g_GameProjectName);
    Win32_GetSaveFolder();
    File_RemoveStaleTemporaries();

    g_LoaderConsole->Output("Create Window\n");
    // With NoMainLoop set, a window that cannot be made is no obstacle and the sequence goes on
    // without it.
    if (!MainWindow_Create(static_cast<int>(g_InitialWindowWidth), static_cast<int>(g_InitialWindowHeight),
                           g_GameOptionFlags, g_GameDisplayName) &&
        !g_EngineOptions.NoMainLoop) {
      // Nothing to play in: the game does not start.
      g_ReleaseConsole->Output(
          "Unable to create the game window: no display could be opened (run with -headless to start without "
          "one)\n");
      Startup_LoadFailed();
      return;
    }
    g_LoaderConsole->Output("Init Graphics\n");
    if (!Graphics_InitDisplay()) return;
    g_LoaderConsole->Output("IO Init\n");
    // The mapping from window to game coordinates is handed over before IO_Init, so that input has
    // it from the start.
    IO_SetScreenMapping(&Run_InputMapping());
    IO_Init();
    g_LoaderConsole->Output("Process Messages\n");
    Win32_ProcessMessages();
    g_LoaderConsole->Output("Splash!\n");
    Splash_Show();
    g_LoaderConsole->Output("Start Frame\n");
    // Opened after the splash, which begins and ends its own scenes; this one is still open while
    // the game loads and starts.
    GR_BeginScene();
    g_LoaderConsole->Output("Part Create Textures\n");
    Particle_InitShapes();
    g_LoaderConsole->Output("Debug Init Remote Interface\n");
    Debug_InitRemoteInterface();
    g_LoaderConsole->Output("VM Init\n");
    Debug_ClearWatchpoints();
    g_LoaderConsole->Output("Create Load Form\n");
    g_LoaderConsole->Output("Do The Work\n");
    // Cleared just before the load, so that the count tested below covers this start alone. The
    // test runs whether or not Startup_DoTheWork succeeded.
    SkeletonAnimation_ClearErrors();
    Startup_DoTheWork();
    if (SkeletonAnimation_ErrorCount() > 0)
      Error_Report(
          "Spine Errors Detected: %d errors found - last error:\n%s\n see console output for further errors",
          SkeletonAnimation_ErrorCount(), SkeletonAnimation_LastError());
  } catch (const QBTSLException& e) {
    VM_ReportUnhandledException(e.m_value);
  }
}

void Startup_LoadFailed() {
  // A launched game goes back to the game that launched it when its pass ends.
  if (!g_GameDataSwitches.launchedGame) g_ExitCode = 1;
}

// Loads the game, prepares it and starts its first room, each step only if the one before
// succeeded. True means the loop's timing has been started; the frames themselves are run
// elsewhere.
bool Startup_DoTheWork() {
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  Crc32_InitTable();
  if (!g_RunGameLoader.load || !g_RunGameLoader.load() || g_GameData.failed) {
    Startup_LoadFailed();
    return false;
  }
  g_LoaderConsole->Output("PrepareGame()\n");
  if (!PrepareGame()) {
    Startup_LoadFailed();
    return false;
  }
  g_LoaderConsole->Output("Run_Start\n");
  Run_Start();
  Audio_PostSystemStatusEvent();
  return true;
}

void Run_ResetGameState() {
  if (g_LayerMode) FrameTimer_SetFPS(FrameTimer_GetGameSpeed());
  g_Score = 0;
  g_Lives = -1;
  g_CursorSprite = -1;
  g_TransitionKind = 0;
  g_StepCounter = 0;
  Window_SetCursor(g_GameOptions.ShowCursor ? 0 : -1);
}

// The steps run in this order and the first failure ends the preparation, with its message shown
// and nothing undone.
bool PrepareGame() {
  Run_ResetGameState();
  if (!PrepareStep("Extension_Prepare() \n", &Extension_Prepare, "Failed to prepare extension packages.")) return false;
  // The lambda captures nothing, so it converts to the plain function pointer PrepareStep takes
  // while still passing the two arguments.
  if (!PrepareStep(
          "Code_Constant_Prepare() \n",
          [] { return Code_Constant_Prepare(g_GameOptions.ConstantCount, g_GameOptions.ConstantNames); },
          "Failed to define the constants."))
    return false;
  if (!PrepareStep("Script_Prepare() \n", &Script_Prepare, "Failed to compile the scripts.")) return false;
  if (!PrepareStep("TimeLine_Prepare() \n", &TimeLine_Prepare, "Failed to compile the actions in the time lines."))
    return false;
  if (!PrepareStep("Object_Prepare() \n", &Object_Prepare, "Failed to compile the actions in the objects."))
    return false;
  if (!PrepareStep("Room_Prepare() \n", &RoomPrepareStep, "Failed to compile the actions in the objects."))
    return false;
  if (!PrepareStep("Sound_Prepare() \n", &SoundPrepareStep, "Failed to prepare the sounds.")) return false;
  if (!PrepareStep(nullptr, &Sequence_BindEventScripts, "Failed to prepare Sequences")) return false;
  Audio_Prepare();
  g_LoaderConsole->Output("InitGraphics() \n");
  // Saves the GPU state as it stands before any game code runs. Run_StartGame pops this entry, so
  // the push has to come first.
  if (g_GR.device) GPUState_Push();
  g_LoaderConsole->Output("Finished PrepareGame() \n");
  return true;
}

// Pop brings back the state saved by PrepareGame, and Push at once saves it again, so the stack
// keeps its depth and another start finds the same state.
void Run_StartGame() {
  if (g_GR.device) {
    GPUState_Pop();
    GPUState_Push();
  }
  Object_RebuildEventLists();
  // When an extension's initialiser fails, no room is started and the old rooms are left as they
  // were.
  if (!Extension_RunInitialisers()) return;

  // The loop variable is a reference to the pointer, so each slot in the array itself is nulled
  // once its room is deleted.
  for (CRoom*& r : g_RunTimeRooms) {
    delete r;
    r = nullptr;
  }
  // It may still point at one of the rooms just deleted, so it is cleared before anything can
  // follow it.
  g_RunRoom = nullptr;
  // One empty slot for each room index. A negative count is taken as zero, since the cast to
  // size_t would turn it into a huge size.
  g_RunTimeRooms.assign(static_cast<size_t>(Room_Count() > 0 ? Room_Count() : 0), nullptr);
  Run_FreePersistentInstances();

  g_NewRoom = Room_First();
  Room_Start(Room_First(), true);
  // A room number here is a switch still to be made after the first start, for instance one asked
  // for by the room's own code. It is carried out now, before the main loop; one asked for by the
  // second start stays in g_NewRoom.
  if (g_NewRoom >= 0) {
    Run_TellDebuggerRoomSwitch(g_NewRoom);
    Debug_EventLog("SwitchRoom to %s", Room_Name(g_NewRoom));
    // A copy, so that the room started is the one announced even if g_NewRoom changes during
    // Room_End.
    const int32_t next = g_NewRoom;
    Room_End(false);
    Room_Start(next, false);
  }
  g_DebugConsole->Output("Memory in use: %lld bytes\n", static_cast<long long>(MemoryManager_TotalUsed()));
  // What loading freed goes back to the system rather than staying resident.
  MemoryManager_ReturnFreed();
}

void Run_EnterMainLoop() {
  Run_MainLoop_StartTiming(Timing_Now());
  g_FrameCounter = 0;
  g_DebugConsole->Output("**********************************.\n");
  g_DebugConsole->Output("Entering main loop.\n");
  g_DebugConsole->Output("**********************************.\n");
  // The start time is taken again, so that the time spent writing to the console is not counted
  // into the first frame.
  Run_MainLoop_StartTiming(Timing_Now());
}

// g_Running is set before Run_StartGame, so code run by the first room already sees the game as
// running. A call while the game runs skips the start: it lifts the debugger's pause and restarts
// the timing.
void Run_Start() {
  if (g_Running == 0) {
    g_Running = 1;
    Run_StartGame();
  }
  g_Running = 1;
  g_DebuggerPaused = 0;
  // The dump count is passed on only when there is a dump file; without one it is 0.
  if (!g_DebugMode) CProfiler::Init(g_EngineOptions.ProfileDumpFile, g_EngineOptions.ProfileDumpFile ? g_EngineOptions.ProfileDumpCount : 0);
  Run_EnterMainLoop();
}
