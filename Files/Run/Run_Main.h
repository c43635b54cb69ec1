// The run loop: the start-up sequence and the preparation of the game, the
// main loop with its frame timing, the frame step, rooms entered and left,
// the game's end and the engine's shutdown. The run-loop globals live here.
#pragma once

#include <cstdint>

#include "Files/Run/InstancePtrList.h"

class CInstance;

// ---------------------------------------------------------------------------
// Run state (the running flag itself is g_Running of Files/Runner/Entry.h;
// the room globals g_RunRoom, g_RoomIndex, g_NewRoom are in Files/Room/Room.h).

// New-room request codes besides a room index.
constexpr int32_t NEW_ROOM_NONE = -1;
constexpr int32_t NEW_ROOM_END_GAME = -100;
constexpr int32_t NEW_ROOM_RESTART = -200;
constexpr int32_t NEW_ROOM_QUIT = -400;

extern uint8_t g_DebuggerPaused;     // the debugger holds the game
extern int32_t g_StepCounter;        // frame steps since game start (room drawing reads it)
extern bool g_DrawEventEnabled;      // draw_enable_drawevent
extern bool g_ResizePending;         // a resize event is due in the next frame step
extern bool g_FreezeWhenInactive;    // game option: the game stands still while another window is active
extern int32_t g_Fps;                // frames counted in the previous second (`fps`)
extern float g_FpsReal;              // 1,000,000 / the microseconds of the last frame's own work (`fps_real`)
// The effective target rate of the iteration and the vertical syncs per
// present are the frame pacing's (g_Pacing.targetFrameRate, vsyncsPerFrame).
extern uint64_t g_FrameCounter;      // main-loop iterations
extern int64_t g_FrameDelta;         // microseconds between the last two frame steps (`delta_time`)
extern bool g_TimingByWait;          // off while a debugger is connected
// The ds map carried by the sequence, skeleton-animation or gesture event
// being performed, -1 otherwise (`event_data`).
extern int32_t g_EventDataMap;

// ---------------------------------------------------------------------------
// Frame timer: the game speed of layer mode and the measured frame time.
struct FrameTimer {
  int64_t accumulated = 0;  // sum of the frame deltas while not paused
  int64_t lastTime = 0;
  uint8_t paused = 0;
  double targetFps = 0;     // <= 0: the timer measures the real frame time
  int64_t lastDelta = 0;
};
extern FrameTimer g_FrameTimer;

void FrameTimer_SetFPS(double fps);
void FrameTimer_Reset();
void FrameTimer_Update();
double FrameTimer_GetFPS();
// The header's game speed (the loader's setter) and the target as set.
void FrameTimer_SetGameSpeed(double fps);
double FrameTimer_GetGameSpeed();
void Run_ResetFrameCounter();

// The number of vertical syncs that presents a frame every 1/R seconds on a
// display of `refresh` Hz without sleeping: n when refresh / R lies within 0.1
// of a whole n below 5 (half-way rounds down), else 0 (sleep as usual).
int32_t Run_SyncsForRate(int32_t refresh, int32_t rate);
// The wait of an iteration in microseconds: 1,000,000 / rate less the time
// already spent, clamped to 0..1,000,000.
int64_t Run_FrameWait(int32_t rate, int64_t elapsed);

// ---------------------------------------------------------------------------
// Start-up (Run_Startup.cpp).
bool Startup_InitEngine();
void Startup_Sequence();
bool Startup_DoTheWork();
// A game that failed to load (no data, a file the loader refuses, or a failed
// preparation) ends the program with exit code 1 when its pass ends.
void Startup_LoadFailed();
bool PrepareGame();
void Run_ResetGameState();
void Run_Start();
void Run_StartGame();
void Run_EnterMainLoop();
bool Graphics_InitDisplay();
void Run_InitGlobals();
bool Splash_Check();
void Splash_Show();
// Draws splash frame i, or releases the splash image (-1).
void Splash_Draw(int frame);
// Where the splash image lies in the window: its aspect kept, centred, the
// margins left and right (or above and below) equal.
struct SplashRect {
  float left, top, right, bottom;
};
SplashRect Splash_FitRect(int windowW, int windowH, int imageW, int imageH);

// ---------------------------------------------------------------------------
// Main loop (Run_MainLoop.cpp): returns the rate of this frame.
int Run_MainLoopIteration();
// The start of the frame-timing and fps measurements (Run_EnterMainLoop).
void Run_MainLoop_StartTiming(int64_t now);
// Ends the running game (the main loop stops after this iteration).
void Run_EndGame();

// ---------------------------------------------------------------------------
// Frame step (Run_FrameStep.cpp).
void Run_FrameStep();
bool Run_UpdateMotion(bool anyPaths);
void Instance_UpdateAnimation(CInstance* instance);
void Run_UpdateActiveLists();
void DeferredList_Remove(InstancePtrList* list, CInstance* instance);

// ---------------------------------------------------------------------------
// Rooms, game end, shutdown (Run_Room.cpp).
extern InstancePtrList g_CarriedPersistentInstances;  // filled by Room_End, emptied by Room_Start
extern char** g_CarriedLayerNames;                     // one copied name (or null) per carried instance
void Room_Start(int32_t index, bool firstRoom);
void Room_End(bool quitting);
void Room_Goto(int32_t index);
// "Room switch from %s to %s" (the running room, then the room at index) for
// an attached debugger, in layer mode when the game is not a debug build.
void Run_TellDebuggerRoomSwitch(int32_t index);
void Run_GameEnd();
void Engine_Shutdown();
void Run_FreePersistentInstances();

// ---------------------------------------------------------------------------
// The run pass: the steps the entry takes in each pass of the program. The
// engine's own pass is this class as it stands; another pass (the entry tests
// drive the restart loop without a game) derives from it and replaces steps.
// Startup_InitEngine, Startup_Sequence, Run_MainLoopIteration, Run_GameEnd and
// Engine_Shutdown call the pass in use.
class RunPass {
 public:
  virtual ~RunPass() = default;
  virtual bool InitEngine();
  virtual void StartupSequence();
  // Returns the rate of this frame.
  virtual int MainLoopIteration();
  virtual void GameEnd();
  virtual void EngineShutdown();
};
RunPass* Run_Pass();
void Run_SetPass(RunPass* pass);  // null: back to the engine's own
