// "options.ini" beside the game data file: read once at start-up and kept for
// the whole run (never written).
#pragma once

class IniFile;

extern IniFile* g_OptionsIni;

// Loads the options INI from `path` (the file beside the game data, read where
// it lies) and applies it. A launched game keeps the launcher's options INI.
void Options_LoadIni(const char* path);
// Applies the INI: its [Windows] keys, and in [DEFAULT] "Debug" (non-zero
// turns the debug overlay on, as "-debug" does) and "Trace" (script-call
// tracing on or off); nothing for a null INI.
void Options_Apply(const IniFile* ini);
// Reads the [Windows] keys into the engine settings; nothing for a null INI.
void Options_ReadWindowsIni(const IniFile* ini);
void Options_FreeIni();
