// The platform services: the per-frame platform step with its pause event,
// the game another game asked to launch (qbg_player_run), operating-system
// facts, and the built-ins of the URL, clipboard and main-window services.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

class CInstance;

// The per-frame platform-service step with its pause event, the pause event
// of the window's deactivation, and the shutdown (the achievement cache).
void Qubo_Tick();
void Qubo_RegisterPauseEvent();
void Qubo_Shutdown();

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

// Operating-system facts behind os_version, browser_width and browser_height:
// major * 65536 + minor (-1 when unknown), and the game window's last size.
int32_t OS_GetVersion();
int32_t OS_GetBrowserWidth();
int32_t OS_GetBrowserHeight();

// The built-ins of the URL, clipboard and main-window services, which the
// miscellaneous family registers.
void F_window_handle(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_window_device(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_set_program_priority(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_set_application_title(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_clipboard_has_text(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_clipboard_set_text(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_clipboard_get_text(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
