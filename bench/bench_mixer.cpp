// The mixer: one block of 1024 frames per iteration (mix and advance) into a
// 48 kHz stereo float device, with 1, 32 and 128 looping voices that are
// resampled (16-bit mono at 44100 Hz, slightly detuned) and panned around the
// listener with distance attenuation. Counters: ns per voice per output
// second of sound, and ns per voice per output frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Files/Sound/DEVadaVE/AL.h"
#include "Files/Sound/DEVadaVE/ALu.h"

namespace {

constexpr int32_t kFrames = 1024;
constexpr int32_t kRate = 48000;

void BM_MixVoices(benchmark::State& state) {
  const int32_t voices = static_cast<int32_t>(state.range(0));
  ALCdevice_struct device;
  device.format = AL_FORMAT_STEREO_FLOAT32;
  device.frequency = kRate;
  ALC_ConfigureDevice(&device);
  ALCcontext_struct* context = alcCreateContext(&device, nullptr);
  alcMakeContextCurrent(context);

  std::vector<int16_t> pcm(44100);
  for (size_t i = 0; i < pcm.size(); i++) pcm[i] = int16_t(12000.0 * std::sin(double(i) * 0.0627));
  int32_t buffer = 0;
  alGenBuffers(1, &buffer);
  alBufferData(buffer, AL_FORMAT_MONO16, pcm.data(), int32_t(pcm.size() * 2), 44100);
  std::vector<int32_t> sources(static_cast<size_t>(voices));
  alGenSources(voices, sources.data());
  for (int32_t i = 0; i < voices; i++) {
    const float angle = float(i) * 2.399963f;
    const float distance = 1.0f + float(i % 7);
    alSource3f(sources[size_t(i)], AL_POSITION, distance * std::sin(angle), 0.0f, -distance * std::cos(angle));
    alSourcef(sources[size_t(i)], AL_PITCH, 0.9f + 0.002f * float(i));
    alSourcei(sources[size_t(i)], AL_LOOPING, 1);
    alSourcei(sources[size_t(i)], AL_BUFFER, buffer);
    alSourcePlay(sources[size_t(i)]);
  }

  std::vector<float> out(size_t(kFrames) * 2);
  ALu_MixData(&device, out.data(), kFrames);  // the scratch grows once
  ALu_AdvanceSources(&device, kFrames);
  for (auto _ : state) {
    ALu_MixData(&device, out.data(), kFrames);
    ALu_AdvanceSources(&device, kFrames);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }

  // Inverted rates: seconds of mixing per voice-second and per voice-frame.
  const double voiceSeconds = double(voices) * kFrames / kRate;
  state.counters["ns_per_voice_second"] =
      benchmark::Counter(voiceSeconds * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["ns_per_voice_frame"] = benchmark::Counter(
      double(voices) * kFrames * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);

  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
}

}  // namespace

BENCHMARK(BM_MixVoices)->Arg(1)->Arg(32)->Arg(128)->Unit(benchmark::kMicrosecond);
