// Fuzzes the reader of audio group files: the input is the image of
// "audiogroup1.dat" for a fixed game whose group 1 holds sounds of every kind.
// The group is loaded (its sounds prepared on the load thread), its sounds
// measured and the in-memory ones played for one mixed block, and the group
// is unloaded again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Files/Option/Option_Main.h"
#include "Platform/GameData.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Sound/DEVadaVE/ALu.h"
#include "Files/Support/Support_Async.h"
#include "Files/Support/Support_DsPools.h"
#include "Platform/EngineOptions.h"
#include "Platform/MemoryManager.h"
#include "fuzz/FuzzSupport.h"
#include "tools/datafile/FuzzSeeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceConsoles();
  static ALCdevice_struct* device = [] {
    auto* d = new ALCdevice_struct();
    d->format = AL_FORMAT_STEREO_FLOAT32;
    ALC_ConfigureDevice(d);
    alcMakeContextCurrent(alcCreateContext(d, nullptr));
    return d;
  }();
  static std::vector<uint8_t> game = datafile::AudioGroupGame();
  g_GameData = GameDataState{};
  g_GameData.data = game.data();
  g_GameData.size = game.size();
  g_EngineOptions.AudioOn = true;
  g_GameOptions.UseNewAudio = true;
  Audio_Init(nullptr);

  const fuzz::ChunkSpan groups = fuzz::FindChunkOrWhole(game, game.size(), "AGRP");
  const fuzz::ChunkSpan sounds = fuzz::FindChunkOrWhole(game, game.size(), "SOND");
  const fuzz::ChunkSpan waves = fuzz::FindChunkOrWhole(game, game.size(), "AUDO");
  uint8_t* base = game.data();
  if (AudioGroup_Load(base + groups.at, groups.length, base) && Audio_Load(base + sounds.at, sounds.length, base) &&
      Audio_WAVs(base + waves.at, waves.length, base, 0)) {
    Audio_Prepare();
    auto* image = static_cast<uint8_t*>(MemoryManager_Alloc(size ? size : 1, __FILE__, __LINE__, false));
    if (size) std::memcpy(image, data, size);
    if (AudioGroup_LoadImage(1, image, size, "audiogroup1.dat")) {
      while (!g_AudioGroups.IsLoaded(1)) AudioGroup_PostLoadedEvent();
      for (int32_t i = 0; i < Audio_GetSoundCount(); ++i) {
        Audio_SoundLength(i);
        const CAudioSound* sound = Audio_GetSound(i);
        if (sound && !sound->IsOgg()) Audio_PlaySound(i, 0.0, i & 1);
      }
      std::vector<float> out(2 * 512);
      ALu_MixData(device, out.data(), 512);
      ALu_AdvanceSources(device, 512);
      AudioGroup_Unload(1);
      Audio_StopAll(true);
      AudioGroup_PostLoadedEvent();
    }
  }
  Audio_Shutdown();
  Async_FreeAll();
  DS_FreeAll();
  g_GameData = GameDataState{};
  alGetError();
  return 0;
}
