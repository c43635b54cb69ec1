// The Steam connection: start-up, the per-frame pump and shutdown.
#pragma once

#include <cstdint>

class SteamBackend;

// Starts Steam for the game header's app id (0: Steam is not used).
void Steam_Init();
// True while the connection is up; every steam_* built-in asks it first.
bool Steam_IsInitialised();
// The per-frame Steam callbacks.
void Steam_Update();
// Ends the connection (and pauses one second when it was up).
void Steam_Shutdown();

// Forgets a failed start so the next Steam_Init tries again (a new process
// starts this way).
void Steam_ForgetFailure();

// State the overlay and screenshot notifications keep.
bool Steam_IsOverlayActivated();
bool Steam_IsScreenshotRequested();

// Registers the store built-ins (called in order by the built-in table).
void InitSteamFunctions();
