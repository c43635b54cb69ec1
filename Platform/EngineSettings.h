// Engine-wide run settings that the command line (and the game's options)
// set and the rest of the engine reads.
#pragma once

// "-headless": start-up without the main loop; no error or memory dialogs.
extern bool g_HeadlessRun;
// Error dialogs enabled (on by default; "-noerrors" turns them off).
extern bool g_ErrorDialogsEnabled;
// Code execution switch (on by default; "-oldexec" turns it off, and then no
// event, script or creation code runs).
extern bool g_CodeExecutionEnabled;
// The game option that makes every shown error end the game.
extern bool g_AbortOnAllErrors;
