// Reads arbitrary bytes as the "options.ini" beside a game file, as the
// start-up does: loaded from a file, its [Windows] keys applied (bit 0 of the
// last byte: as if the command line had given those settings), then freed.
// The settings must stay inside their ranges.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/IniFile.h"
#include "Files/Base/Options.h"
#include "Files/Runner/Entry.h"
#include "Linux/Folders.h"
#include "Platform/EngineOptions.h"
#include "Platform/Timing.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceConsoles();
  const std::string path = fuzz::WriteScratchFile("options.ini", std::vector<uint8_t>(data, data + size));
  // The game file beside it names the program folder the file is read from.
  static const std::string game = fuzz::PrivateFolder() + "game.win";
  Folder_SetGameFile(game.c_str());
  const bool given = size > 0 && (data[size - 1] & 1);
  g_EngineOptions.VertexBufferMethodGiven = g_EngineOptions.ManualVSyncGiven = g_EngineOptions.SleepMarginGiven = given;
  g_EngineOptions.VertexBufferMethod = 0;
  g_EngineOptions.ManualVSync = false;
  g_SleepMargin = 10;
  g_LaunchedGame = 0;

  Options_LoadIni(path.c_str());
  if (!g_OptionsIni) __builtin_trap();
  // The file was read: a header at its start gives a section (its text ends
  // at a NUL byte, so the header must close before any).
  const void* close = size > 0 ? std::memchr(data, ']', size) : nullptr;
  const void* nul = size > 0 ? std::memchr(data, 0, size) : nullptr;
  const bool closedHeader = close && (!nul || static_cast<const uint8_t*>(close) < static_cast<const uint8_t*>(nul));
  if (size > 0 && data[0] == '[' && closedHeader && !g_OptionsIni->Sections()) __builtin_trap();
  if (g_EngineOptions.VertexBufferMethod < 0 || g_EngineOptions.VertexBufferMethod > 2 || g_SleepMargin.load() < 0) __builtin_trap();
  if (given && (g_EngineOptions.VertexBufferMethod != 0 || g_EngineOptions.ManualVSync || g_SleepMargin.load() != 10)) __builtin_trap();
  for (IniSection* s = g_OptionsIni->Sections(); s; s = s->next)
    for (IniKey* k = s->keys; k; k = k->next) g_OptionsIni->ReadInt(s->name, k->key, 0);
  // A launched game keeps the options of its launcher.
  g_LaunchedGame = 1;
  IniFile* kept = g_OptionsIni;
  Options_LoadIni(path.c_str());
  if (g_OptionsIni != kept) __builtin_trap();
  g_LaunchedGame = 0;
  Options_FreeIni();
  g_EngineOptions.VertexBufferMethodGiven = g_EngineOptions.ManualVSyncGiven = g_EngineOptions.SleepMarginGiven = false;
  g_SleepMargin = 10;
  Folder_SetGameFile(nullptr);
  return 0;
}
