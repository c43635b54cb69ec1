// The reading of the game file itself: the input is written as "game.win",
// found and read by RunnerLoadGame as the start-up reads it (with its
// "options.ini" and ".qbdebug" companion when bits 1 and 2 of the last byte
// ask for them), then both passes run over what was read and the shutdown
// frees it. Unlike the data-file target the container length is left as it
// is in the input.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Files/Base/Options.h"
#include "Files/Code/VariableNames.h"
#include "Files/Runner/GameLoader.h"
#include "Linux/Folders.h"
#include "Platform/EngineOptions.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceConsoles();
  fuzz::UseNullDevices();
  fuzz::UsePrivateDataFolder();
  fuzz::KeepProcessAfterLoadError();
  g_GameDataSwitches = {};
  g_LayerMode = g_ScriptObjectLibrary = false;
  const uint8_t last = size > 0 ? data[size - 1] : 0;

  const std::vector<uint8_t> bytes(data, data + size);
  const std::string path = fuzz::WriteScratchFile("game.win", bytes);
  const std::string ini = fuzz::PrivateFolder() + "options.ini";
  const std::string companion = fuzz::PrivateFolder() + "game.qbdebug";
  if (last & 2) {
    const std::string text = "[Windows]\nSleepMargin=2\n";
    fuzz::WriteScratchFile("options.ini", std::vector<uint8_t>(text.begin(), text.end()));
  }
  if (last & 4) fuzz::WriteScratchFile("game.qbdebug", bytes);
  g_EngineOptions.GameFilePath = path;

  RunnerLoadGame();
  if (g_GameData.data) {
    if (g_GameData.size != size) __builtin_trap();
    if (GameData_Prepass(g_GameData.data, g_GameData.size)) LoadGameData();
  }

  fuzz::FreeGame();
  Options_FreeIni();
  Code_Variable_ResetForTests();
  std::remove(ini.c_str());
  std::remove(companion.c_str());
  g_EngineOptions.GameFilePath.clear();
  Folder_SetGameFile(nullptr);
  Folder_SetSaveFolder(nullptr);
  Folder_SetProjectName("");
  return 0;
}
