#include "Files/Base/Options.h"

#include <cstdlib>

#include "Files/Base/IniFile.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/Entry.h"
#include "Platform/Timing.h"

IniFile* g_OptionsIni = nullptr;

void Options_LoadIni(const char* path) {
  if (g_OptionsIni && g_LaunchedGame) return;
  Options_FreeIni();
  g_OptionsIni = new IniFile(path, true);
  Options_ReadWindowsIni(g_OptionsIni);
}

void Options_FreeIni() {
  delete g_OptionsIni;
  g_OptionsIni = nullptr;
}

void Options_ReadWindowsIni(const IniFile* ini) {
  if (!ini) return;
  if (!g_VertexBufferMethodGiven) {
    if (const char* v = ini->ReadString("Windows", "VertexBufferMethod", nullptr)) {
      int method = std::atoi(v);
      if (method >= 0 && method <= 2) g_VertexBufferMethod = method;
    }
  }
  if (!g_ManualVSyncGiven) {
    if (const char* v = ini->ReadString("Windows", "AlternateSyncMethod", nullptr)) {
      if (std::atoi(v) != 0) g_ManualVSync = true;
    }
  }
  if (!g_SleepMarginGiven) {
    if (const char* v = ini->ReadString("Windows", "SleepMargin", nullptr)) {
      int margin = std::atoi(v);
      g_SleepMargin = margin < 1 ? 0 : margin;
    }
  }
}
