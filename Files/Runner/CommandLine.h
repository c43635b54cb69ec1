// The engine's command line: the settings its switches give, and the
// script-visible parameter list (parameter_count, parameter_string).
//
// The command line is read at the start of every pass of the restart loop.
// It comes either as one text (read word by word, quotes grouping words) or as
// a list of words that are taken as they are (the process argv and the
// relaunch's own list): a word list is never pasted into a text and read again.
//
// Settings that the runtime core reads are declared with it
// (Platform/EngineSettings.h: "-headless", "-noerrors", "-oldexec", "-output",
// "-debugoutput", "-outputdebugstring"; Platform/Timing.h: "-sleepmargin");
// the rest are declared here.
#pragma once

#include <cstdint>
#include <string>

// Size of the word buffer: a word keeps at most COMMANDLINE_WORD_SIZE - 1 bytes;
// the rest of a longer word is read and dropped.
constexpr int COMMANDLINE_WORD_SIZE = 4096;
// The parameter list keeps the first COMMANDLINE_MAX_PARAMETERS words.
constexpr int COMMANDLINE_MAX_PARAMETERS = 100;

// ---- Settings reset at the start of every parse ----
extern bool g_ExternalCallsSuppressed;  // "-ext": external DLL calls do nothing and return 0
extern bool g_InputRecord;              // "-record"
extern bool g_InputPlayback;            // "-playback"
extern bool g_AudioOn;                  // on; "-noaudio" turns it off
extern bool g_InAWindow;                // "-inawindow": full screen is never used
extern uint32_t g_DebugOverlayFlags;    // "-debug" sets 2, "-audiodebug" ors 0x10

// ---- Settings kept from an earlier pass unless given again ----
extern bool g_Trace;                    // "-trace": script-call tracing
extern bool g_VMTrace;                  // "-vmtrace"
extern bool g_CrashDumps;               // "-minidump", "-fullminidump", "-headless"
extern bool g_CrashDumpFull;            // "-fullminidump"
extern bool g_ExternalCallsOff;         // "-steam" (also the header and a launched game)
extern bool g_NetworkDebug;             // "-networkdebug"
extern bool g_NoMainLoop;               // "-headless": the pass does not enter the main loop
extern bool g_NoDirectInput;            // "-nodirectinput"
extern bool g_ManualVSync;              // "-manualvsync" (recorded only)
extern int g_VertexBufferMethod;        // 0; "-multivb" 1, "-novb" 2 (recorded only)
extern bool g_VertexBufferMethodGiven;  // options.ini "VertexBufferMethod" is then not read
extern bool g_ManualVSyncGiven;         // options.ini "AlternateSyncMethod" is then not read
extern bool g_SleepMarginGiven;         // "-sleepmargin" given: options.ini "SleepMargin" is then not read
extern int g_ProfileDumpCount;          // "-profiledump" count

// The game data file: "-game", or "data.win" beside the executable; empty when
// none is known. The entry makes it absolute and clears it after every pass.
extern std::string g_GameFilePath;

// Texts: memory-manager copies of the argument word (null when not given).
extern char* g_ExitFilePath;            // "-exit": the game to run again when this one ends
extern char* g_CrashDumpFolder;         // "-minidumpdir"
extern char* g_InputFilePath;           // "-record" / "-playback": the last file named
extern char* g_ProfileDumpFile;         // "-profiledump" file
extern char* g_LaunchArguments;         // the text of a "dozereda:" launch address
extern char* g_DirSetting;              // "-dir" (kept, no effect)
extern char* g_QbDebugPath;             // "-qbdebugpath" (kept, no effect)

// Reads the text word by word. With a null text only the per-parse resets run
// and the parameter list keeps its entries.
void CommandLine_Parse(const char* text);
// Reads the given words, each one as it is (no quote handling).
void CommandLine_ParseWords(int count, const char* const* words);

// Reads the next word of text from pos into the word buffer, appends it to the
// parameter list and returns the position after it. At the end of the text the
// word is empty and nothing is appended.
const char* CommandLine_NextWord(const char* pos, const char* text);
// The word just read.
const char* CommandLine_Word();

// The parameter list.
int Parameter_Count();
// Entry i, or null when i is outside the list.
const char* Parameter_String(int i);

// Replaces a text setting (one of the g_* texts above) by a copy of text, or null.
void CommandLine_SetText(char** setting, const char* text);

// Frees every text setting and the parameter list (process end).
void CommandLine_FreeAll();
