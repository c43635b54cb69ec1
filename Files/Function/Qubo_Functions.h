// The platform services: the platform family's registration, the per-frame
// platform step with its pause event, the script calls other threads queue
// for the main thread, the shutdown, and the game another game asked to
// launch (qbg_player_run).
#pragma once

#include <cstdint>

class Mutex;

// The per-frame step, called by the frame step right after the input update:
// the achievement requests, then the pause event (os_is_paused is 1 during
// the one frame after a pause was registered).
void Qubo_Tick();
// A pause: the game window lost activation to another application.
void Qubo_RegisterPauseEvent();
// Runs the queued script calls; called at the start of the asynchronous phase.
void Qubo_RunQueuedCalls();
// The per-frame hook of local push notifications (none on this platform).
void Push_Tick();
// Where the in-app purchase stubs send the reader.
constexpr const char* kIapHelpAddress = "https://help.tessaro.example/iap-deprecated";
// Writes the achievement cache (engine shutdown).
void Qubo_Shutdown();
// Whether the frame runs after a pause (what os_is_paused answers).
bool Qubo_IsPaused();
// Forgets the pause state (a new game; tests).
void Qubo_ResetPause();

// Queued script calls: the ds queue they wait in (-1: none; nothing in the
// engine creates it). Each call is the script id (a real, as Script_Perform
// takes it), the argument count n (a real) and then n values. A producer on
// another thread adds the entries of one call while it holds the lock.
extern int32_t g_QueuedCallsQueue;
Mutex& Qubo_QueuedCallsLock();

// What qbg_player_run stores for the relaunch (memory-manager texts, null when unset).
struct PlayerRunRequest {
  char* gameFile;          // the game to run next
  char* saveFolder;        // the save folder it uses
  char* returnSaveFolder;  // the save folder to return to
  char* exitFile;          // the game to run again when it ends
};
extern PlayerRunRequest g_PlayerRun;
// Stores a request (copies of the texts; null leaves a field empty).
void PlayerRun_Store(const char* gameFile, const char* saveFolder, const char* returnSaveFolder,
                     const char* exitFile);
// Frees the stored game and exit file (the relaunch has taken them).
void PlayerRun_FreeGameAndExit();
void PlayerRun_FreeReturnSaveFolder();
