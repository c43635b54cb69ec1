// The audio system's per-frame voice work: one Audio_Tick over 1, 32 and 128
// looping voices (stop countdowns, gain fades and each voice's mixer gain),
// with and without a gain fade running on every voice; and starting a sound
// on a full voice table, which steals a voice each time.
#include <benchmark/benchmark.h>

#include <vector>

#include "Files/Code/CompiledCode.h"
#include "Files/Option/Option_Main.h"
#include "Files/Sound/Audio_State.h"
#include "Files/Sound/Audio_Wav.h"
#include "Files/Sound/DEVadaVE/ALu.h"
#include "Platform/EngineOptions.h"
#include "Platform/TextUtils.h"
#include "tools/datafile/SoundChunks.h"

namespace {

// A context without a device thread, the audio system started on it and one
// sound of a second of 16-bit mono.
class AudioBench {
 public:
  AudioBench() {
    device.format = AL_FORMAT_STEREO_FLOAT32;
    ALC_ConfigureDevice(&device);
    context = alcCreateContext(&device, nullptr);
    alcMakeContextCurrent(context);
    g_EngineOptions.AudioOn = true;
    Audio_StaticSetup();
    g_GameOptions.UseNewAudio = true;
    Audio_Init(nullptr);
    wav = datafile::MakeWav(std::vector<int16_t>(44100, 1000), 1, 44100);
    auto* sound = new CAudioSound();
    sound->mixerBuffer = WAV_LoadBuffer(wav.data() + 0, uint32_t(wav.size()));
    g_Audio.sounds.push_back(sound);
    g_Audio.soundNames.push_back(String_Duplicate("snd_bench"));
  }
  ~AudioBench() {
    Audio_Shutdown();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
  }
  ALCdevice_struct device;
  ALCcontext_struct* context = nullptr;
  std::vector<uint8_t> wav;
};

void BM_AudioTick(benchmark::State& state) {
  AudioBench bench;
  const int32_t voices = static_cast<int32_t>(state.range(0));
  const bool fading = state.range(1) != 0;
  for (int32_t i = 0; i < voices; ++i) {
    const int32_t id = Audio_PlaySound(0, 0.0, 1);
    // An hour-long fade keeps running for the whole benchmark.
    if (fading) Audio_SetSoundGain(id, 0.0f, 3600 * 1000);
  }
  for (auto _ : state) {
    Audio_Tick();
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_voice"] = benchmark::Counter(
      double(voices) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AudioTick)->ArgsProduct({{1, 32, 128}, {0, 1}})->ArgNames({"voices", "fading"});

void BM_PlaySoundStealing(benchmark::State& state) {
  AudioBench bench;
  for (int32_t i = 0; i < 128; ++i) Audio_PlaySound(0, 0.0, 1);
  double priority = 1.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Audio_PlaySound(0, priority, 1));
    priority += 1.0;  // each start outranks every voice before it
  }
}
BENCHMARK(BM_PlaySoundStealing);

}  // namespace
