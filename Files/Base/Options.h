// "options.ini" beside the game data file: read once at start-up and kept for
// the whole run (never written).
#pragma once

class IniFile;

extern IniFile* g_OptionsIni;

// Loads the options INI from `path` (a copy in the save area wins) and applies
// its [Windows] keys. A launched game keeps the launcher's options INI.
void Options_LoadIni(const char* path);
// Reads the [Windows] keys into the engine settings; nothing for a null INI.
void Options_ReadWindowsIni(const IniFile* ini);
void Options_FreeIni();
