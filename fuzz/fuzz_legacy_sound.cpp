// Fuzzes the legacy sound system's readers of the data file and the media
// control layer's command parser: the input is a whole data file whose SOND
// and AUDO chunks (the whole file for a chunk that is missing) fill the legacy
// table, which is then prepared, looked up and freed; the same bytes, cut at
// their first NUL, are also sent as a command text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Option/Option_Main.h"
#include "Platform/GameData.h"
#include "Files/Sound/Sound_Main.h"
#include "Linux/Media/Mci.h"
#include "Platform/EngineOptions.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceConsoles();
  std::vector<uint8_t> file(data, data + size);
  if (file.size() < 16) file.resize(16, 0);
  g_GameData = GameDataState{};
  g_GameData.data = file.data();
  g_GameData.size = file.size();
  g_EngineOptions.AudioOn = true;
  g_GameOptions.UseNewAudio = false;

  const fuzz::ChunkSpan sounds = fuzz::FindChunkOrWhole(file, file.size(), "SOND");
  const fuzz::ChunkSpan waves = fuzz::FindChunkOrWhole(file, file.size(), "AUDO");
  uint8_t* base = file.data();
  Sound_Clear();
  if (Sound_Init(base + sounds.at, sounds.length, base) && Wave_Init(base + waves.at, waves.length, base)) {
    Sound_Prepare();
    for (int32_t i = 0; i < Sound_GetCount() && i < 64; ++i) {
      Sound_FindByName(Sound_GetName(i));
      if (CSound* sound = Sound_Data(i)) sound->GetHardwareSound();
    }
  }
  Sound_FreeAll();
  g_GameData = GameDataState{};

  const std::string command(reinterpret_cast<const char*>(data), size);
  char answer[256];
  MCI_SendString(command.c_str(), answer, sizeof answer);
  return 0;
}
