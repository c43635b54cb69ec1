// Fuzzes the audio system's readers of the data file: the input is a whole
// data file; its AGRP, SOND and AUDO chunks (the whole file for a chunk that
// is missing) are read, the sounds prepared, looked up, measured and played
// for one mixed block, and everything is shut down again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Files/Option/Option_Main.h"
#include "Platform/GameData.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Sound/DEVadaVE/ALu.h"
#include "Platform/EngineOptions.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceConsoles();
  static ALCdevice_struct* device = [] {
    auto* d = new ALCdevice_struct();
    d->format = AL_FORMAT_STEREO_FLOAT32;
    ALC_ConfigureDevice(d);
    alcMakeContextCurrent(alcCreateContext(d, nullptr));
    return d;
  }();
  std::vector<uint8_t> file(data, data + size);
  if (file.size() < 16) file.resize(16, 0);
  g_GameData = GameDataState{};
  g_GameData.data = file.data();
  g_GameData.size = file.size();
  g_EngineOptions.AudioOn = true;
  g_GameOptions.UseNewAudio = true;
  Audio_Init(nullptr);

  const fuzz::ChunkSpan groups = fuzz::FindChunkOrWhole(file, file.size(), "AGRP");
  const fuzz::ChunkSpan sounds = fuzz::FindChunkOrWhole(file, file.size(), "SOND");
  const fuzz::ChunkSpan waves = fuzz::FindChunkOrWhole(file, file.size(), "AUDO");
  uint8_t* base = file.data();
  if (AudioGroup_Load(base + groups.at, groups.length, base) && Audio_Load(base + sounds.at, sounds.length, base) &&
      Audio_WAVs(base + waves.at, waves.length, base, 0)) {
    Audio_Prepare();
    for (int32_t i = 0; i < Audio_GetSoundCount() && i < 64; ++i) {
      const char* name = Audio_GetSoundName(i);
      Audio_FindSoundByName(name ? name : "");
      Audio_SoundLength(i);
      Audio_PlaySound(i, 0.0, i & 1);
    }
    std::vector<float> out(2 * 512);
    ALu_MixData(device, out.data(), 512);
    ALu_AdvanceSources(device, 512);
  }
  Audio_Shutdown();
  g_GameData = GameDataState{};
  alGetError();
  return 0;
}
