// Game requests, the game-end code run, screen saves and zip extraction. A
// game request only leaves a value in g_NewRoom; the main loop acts on it
// after the frame.
#pragma once

#include <cstddef>
#include <cstdint>

// The room requests, which the room built-ins here register.
#include "Files/Room/Room_Requests.h"

struct RValue;

// The legacy room transition kind (every room request sets 0) is
// g_TransitionKind of Files/Variable/Variable_Globals.h.
extern uint8_t g_GameEndRunning;   // the game-end code list is running

void Command_GameRestart();
// Runs the game-end code list once (on the global object) and asks the main
// loop to end the game.
void Command_GameEnd();
// game_end's form: an exit code when given, then the game end unless the
// game-end list is running.
void Run_EndGame(int32_t argc, RValue* args);

// Saves the frame as a PNG file under `name` in the save area.
void Command_ScreenSave(const char* name);

// Extracts the archive at `archivePath` (a resolved path) into the save-area
// folder `targetFolder`; gives the number of entries (0 when the archive does
// not open). The first `nameSlots` entry paths go into `names`, one slot of
// `slotSize` bytes each.
int32_t Command_ZipUnzip(const char* archivePath, const char* targetFolder, int32_t nameSlots, char* names,
                         size_t slotSize);

// room_*, game_* built-ins (the game family) and zip_unzip (the file family).
void Requests_RegisterFunctions();
void Zip_RegisterFunctions();
