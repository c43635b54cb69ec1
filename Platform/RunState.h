// The process's run state: what the entry, the run loop, the window and the
// built-ins all read (running, exit code, the pass, the main thread), the
// pointer-record block and the engine command line as a list of words.
// The entry owns the restart loop that changes it; every area may read it.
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
// Clears the pointer-record block (engine start).
void Win32_InitCommonControls();

// Records the calling thread as the main thread.
void Entry_RecordMainThread();
bool Entry_IsMainThread();

// The engine command line read at the start of every pass, as a list of words.
void Entry_SetCommandLine(int count, const char* const* words);
int Entry_CommandLineCount();
const char* Entry_CommandLineWord(int i);
// Frees the list (process end).
void Entry_FreeCommandLine();

// The frame and run-loop state (the room globals g_RunRoom, g_RoomIndex and
// g_NewRoom are Files/Room/Room.h's).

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
