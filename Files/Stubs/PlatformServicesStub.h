// Stand-in for the platform services the entry and the window need, until the
// platform-services subsystem lands: the game options read by the window, the
// pause event, and the game stored by qbg_player_run for the relaunch.
#pragma once

extern bool g_OptionShowCursor;          // the game option that shows the mouse cursor
extern bool g_OptionAllowFullscreenKey;  // the game option that lets Alt+Enter toggle full screen

void Qubo_RegisterPauseEvent();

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
