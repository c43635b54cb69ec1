// Engine-wide settings read by the runtime core and set elsewhere: the output
// switches of the command line, the remote debugger link's connected flag and
// the data file's version facts (set by the data-file loader).
#pragma once

// "-output" <file>: the debug console's lines are also appended to this file.
// The name is a memory-manager copy owned by the command-line code (null when unset).
extern bool g_OutputToFile;
extern char* g_OutputFileName;

// "-debugoutput" <file>: the main console's lines (and, through
// Console_RouteLoaderToMain, the loader's) are also appended to this file.
extern bool g_DebugOutputToFile;
extern char* g_DebugOutputFileName;

// "-outputdebugstring" and the debug_event switches "OutputDebugOn"/"OutputDebugOff":
// every main and debug console line also goes to the debugger output (stderr here).
extern bool g_OutputDebugString;

// True while a remote debugger is connected (the debugger link sets it); console
// lines are then handed to it.
extern bool g_DebuggerConnected;

// The game data file's major version (0 until a data file is read) and layer
// mode, which a major version above 1 turns on.
extern int g_DataFileMajorVersion;
extern bool g_LayerMode;

// "-headless": start-up without the main loop; no error or memory dialogs.
extern bool g_HeadlessRun;
// Error dialogs enabled (on by default; "-noerrors" turns them off).
extern bool g_ErrorDialogsEnabled;
// Code execution switch (on by default; "-oldexec" turns it off, and then no
// event, script or creation code runs).
extern bool g_CodeExecutionEnabled;
// The game option that makes every shown error end the game.
extern bool g_AbortOnAllErrors;
