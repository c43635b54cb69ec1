#include "Files/Base/Options.h"

#include <cstdlib>

#include "Files/Base/IniFile.h"
#include "Files/IO/FileAccess.h"
#include "Platform/RunState.h"
#include "Platform/EngineOptions.h"
#include "Platform/MemoryManager.h"
#include "Platform/Timing.h"

IniFile* g_OptionsIni = nullptr;

void Options_LoadIni(const char* path) {
  if (!(g_OptionsIni && g_LaunchedGame)) {
    Options_FreeIni();
    // The file the loader found beside the game data, read where it lies: at
    // start-up the save area is not known yet. The INI is never written back.
    g_OptionsIni = new IniFile();
    size_t size = 0;
    if (char* text = path ? File_ReadWholeUtf8(path, &size) : nullptr) {
      g_OptionsIni->LoadFromString(text);
      MemoryManager_Free(text);
    }
  }
  Options_Apply(g_OptionsIni);
}

void Options_FreeIni() {
  delete g_OptionsIni;
  g_OptionsIni = nullptr;
}

void Options_Apply(const IniFile* ini) {
  if (!ini) return;
  Options_ReadWindowsIni(ini);
  // The orientation keys (OrientLandscape, OrientLandscapeFlipped,
  // OrientPortrait, OrientPortraitFlipped) have no effect on this platform.
  if (const char* v = ini->ReadString("DEFAULT", "Debug", nullptr)) {
    if (std::atoi(v) != 0) g_EngineOptions.DebugOverlayFlags = 2;
  }
  if (const char* v = ini->ReadString("DEFAULT", "Trace", nullptr)) g_EngineOptions.Trace = std::atoi(v) != 0;
}

void Options_ReadWindowsIni(const IniFile* ini) {
  if (!ini) return;
  if (!g_EngineOptions.VertexBufferMethodGiven) {
    if (const char* v = ini->ReadString("Windows", "VertexBufferMethod", nullptr)) {
      int method = std::atoi(v);
      if (method >= 0 && method <= 2) g_EngineOptions.VertexBufferMethod = method;
    }
  }
  if (!g_EngineOptions.ManualVSyncGiven) {
    if (const char* v = ini->ReadString("Windows", "AlternateSyncMethod", nullptr)) {
      if (std::atoi(v) != 0) g_EngineOptions.ManualVSync = true;
    }
  }
  if (!g_EngineOptions.SleepMarginGiven) {
    if (const char* v = ini->ReadString("Windows", "SleepMargin", nullptr)) {
      int margin = std::atoi(v);
      g_SleepMargin = margin < 1 ? 0 : margin;
    }
  }
}
