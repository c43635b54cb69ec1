// The program's entry and its restart loop: process-wide run state, the passes
// of the engine, and the relaunch that makes one process run a launcher game,
// the game it launches and the launcher again.
#pragma once

#include <cstdint>

extern int g_ExitCode;            // returned by the entry; game_end and the error report store into it
extern uint32_t g_MainThreadId;   // thread id of the entry; 0 before it is recorded
extern uint8_t g_Running;         // 1 while the game runs; the main loop runs while it is 1
extern uint8_t g_WindowClosed;    // set when the pump meets the quit event
extern uint8_t g_RestartFlag;     // set by Run_Relaunch: the pass loop repeats
extern uint8_t g_FirstPass;       // 1 until the end of the first pass (qbg_player_restarted)
extern uint8_t g_LaunchedGame;    // 1 while the running game was started by qbg_player_run

// The pointer-record block: 128 records of five 32-bit words, written by the
// window's mouse handlers and handed to the input system before every main-loop turn.
constexpr int POINTER_RECORD_COUNT = 128;
extern int32_t g_PointerRecords[POINTER_RECORD_COUNT][5];

// The program's entry: prepares the process and runs passes until one ends
// without a restart request; returns the exit code. argv is the first engine
// command line (argv[0] the program path).
int Entry_Run(int argc, const char* const* argv);

// Records the calling thread as the main thread.
void Entry_RecordMainThread();
bool Entry_IsMainThread();

// The engine command line read at the start of every pass, as a list of words.
void Entry_SetCommandLine(int count, const char* const* words);
int Entry_CommandLineCount();
const char* Entry_CommandLineWord(int i);

// Clears the pointer-record block (engine start).
void Win32_InitCommonControls();

// After the main loop: input, legacy sound and profiler shut down.
void Run_StopServices();
// At the end of a pass: prepares a restart when one was asked for.
void Run_Relaunch();
// At the end of a pass: frees and resets the per-pass state.
void Run_ResetGlobals();
// Frees what the entry keeps for the process (at exit).
void Entry_FreeAll();
