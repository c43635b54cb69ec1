// The engine's options: the settings that the command line's switches give
// (and that options.ini may give when no switch did). One record, filled by
// the command-line parser at the start of every pass of the restart loop and
// read by every area.
//
// Settings that the runtime core reads itself are kept with it
// (Platform/EngineSettings.h: "-headless", "-noerrors", "-oldexec", "-output",
// "-debugoutput", "-outputdebugstring"; Platform/Timing.h: "-sleepmargin").
#pragma once

#include <cstdint>
#include <string>

struct EngineOptions {
  // ---- Settings reset at the start of every parse ----
  bool ExternalCallsSuppressed = false;  // "-ext": external DLL calls do nothing and return 0
  bool InputRecord = false;              // "-record"
  bool InputPlayback = false;            // "-playback"
  bool AudioOn = true;                   // on; "-noaudio" turns it off
  bool InAWindow = false;                // "-inawindow": full screen is never used
  uint32_t DebugOverlayFlags = 0;        // "-debug" sets 2, "-audiodebug" ors 0x10

  // ---- Settings kept from an earlier pass unless given again ----
  bool Trace = false;                    // "-trace": script-call tracing
  bool VMTrace = false;                  // "-vmtrace"
  bool CrashDumps = false;               // "-minidump", "-fullminidump", "-headless"
  bool CrashDumpFull = false;            // "-fullminidump"
  bool ExternalCallsOff = false;         // "-steam" (also the header and a launched game)
  bool NetworkDebug = false;             // "-networkdebug"
  bool NoMainLoop = false;               // "-headless": the pass does not enter the main loop
  bool NoDirectInput = false;            // "-nodirectinput"
  bool ManualVSync = false;              // "-manualvsync" (recorded only)
  int VertexBufferMethod = 0;            // 0; "-multivb" 1, "-novb" 2 (recorded only)
  bool VertexBufferMethodGiven = false;  // options.ini "VertexBufferMethod" is then not read
  bool ManualVSyncGiven = false;         // options.ini "AlternateSyncMethod" is then not read
  bool SleepMarginGiven = false;         // "-sleepmargin" given: options.ini "SleepMargin" is then not read
  int ProfileDumpCount = 0;              // "-profiledump" count

  // The game data file: "-game", or "data.win" beside the executable; empty when
  // none is known. The entry makes it absolute and clears it after every pass.
  std::string GameFilePath;

  // Texts: memory-manager copies of the argument word (null when not given),
  // owned by the command-line code (CommandLine_SetText, CommandLine_FreeAll).
  char* ExitFilePath = nullptr;          // "-exit": the game to run again when this one ends
  char* CrashDumpFolder = nullptr;       // "-minidumpdir"
  char* InputFilePath = nullptr;         // "-record" / "-playback": the last file named
  char* ProfileDumpFile = nullptr;       // "-profiledump" file
  char* LaunchArguments = nullptr;       // the text of a "dozereda:" launch address
  char* DirSetting = nullptr;            // "-dir" (kept, no effect)
  char* QbDebugPath = nullptr;           // "-qbdebugpath" (kept, no effect)
};

// The one record of the process.
extern EngineOptions g_EngineOptions;

// The parameter list of the command line (parameter_count, parameter_string):
// the words the reader appends, the first COMMANDLINE_MAX_PARAMETERS of them.
constexpr int COMMANDLINE_MAX_PARAMETERS = 100;
// Words past the list's capacity are not kept.
void Parameter_Append(const char* word);
void Parameter_Clear();
int Parameter_Count();
// Entry i, or null when i is outside the list.
const char* Parameter_String(int i);
