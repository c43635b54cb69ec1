// The program's entry and its restart loop: the passes of the engine and the
// relaunch that makes one process run a launcher game, the game it launches
// and the launcher again. The process-wide run state they change is
// Platform/RunState.h.
#pragma once

#include <cstdint>

#include "Platform/RunState.h"

class GameDataExit;

// The program's entry: prepares the process and runs passes until one ends
// without a restart request; returns the exit code. argv is the first engine
// command line (argv[0] the program path).
int Entry_Run(int argc, const char* const* argv);

// After the main loop: input, legacy sound and profiler shut down.
void Run_StopServices();
// The program's end on the error path (GameData_SetExit): stops the services
// as Run_StopServices does at the end of a pass, then exits with the code.
GameDataExit* Entry_ProcessExit();
// At the end of a pass: prepares a restart when one was asked for.
void Run_Relaunch();
// At the end of a pass: frees and resets the per-pass state.
void Run_ResetGlobals();
// Frees what the entry keeps for the process (at exit).
void Entry_FreeAll();
