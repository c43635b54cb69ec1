// The run loop: the start-up sequence and the preparation of the game, the
// main loop with its frame timing, the frame step, rooms entered and left,
// the game's end and the engine's shutdown. The run-loop globals live here.
#pragma once

#include <cstdint>

#include "Files/Instance/InstancePtrList.h"
#include "Platform/FrameTimer.h"
#include "Platform/RunState.h"

class CInstance;
struct DeferredInstanceList;

// The frame and run state every area reads (frame counters, the new-room
// codes, the event data) is Platform/RunState.h; the frame timer is
// Platform/FrameTimer.h.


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
void DeferredList_Remove(DeferredInstanceList* list, CInstance* instance);

// ---------------------------------------------------------------------------
// Rooms, game end, shutdown (Run_Room.cpp); the persistent instances carried
// between rooms are Files/Room/Room.h's.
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

// The global object with the loaded game's slot count (the data-file loader's call).
void GameData_CreateGlobalObject(int slotCount);
