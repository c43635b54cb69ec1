// The mixer: one block of 1024 frames per iteration (mix and advance) into a
// 48 kHz stereo float device, with 16, 64, 256 and 1000 looping voices that
// are resampled (16-bit mono at 44100 Hz, slightly detuned) and panned around
// the listener with distance attenuation. The peer is the same voices mixed by
// OpenAL Soft (bench/OpenALReference.h), in blocks of 8 mix blocks alternating
// with ours on the process CPU clock; medians of each side. Counters: ns per
// voice per output second of sound and per output frame (ours), the peer's ns
// per voice-second and ours / peer.
#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <vector>

#include "Files/Sound/DEVadaVE/AL.h"
#include "Files/Sound/DEVadaVE/ALu.h"
#include "bench/OpenALReference.h"
#include "bench/PeerReference.h"

namespace {

constexpr int32_t kFrames = 1024;
constexpr int32_t kRate = 48000;
constexpr int32_t kSourceRate = 44100;
constexpr int kBlocksPerRound = 8;

// Voice i: on a spiral around the listener, 1 to 7 units away, its pitch
// within 0.9 to 1.154.
openalref::Voice VoiceAt(int32_t i) {
  const float angle = float(i) * 2.399963f;
  const float distance = 1.0f + float(i % 7);
  return {distance * std::sin(angle), 0.0f, -distance * std::cos(angle), 0.9f + 0.002f * float(i % 128)};
}

void BM_MixVoices(benchmark::State& state) {
  const int32_t voices = static_cast<int32_t>(state.range(0));
  ALCdevice_struct device;
  device.format = AL_FORMAT_STEREO_FLOAT32;
  device.frequency = kRate;
  ALC_ConfigureDevice(&device);
  ALCcontext_struct* context = alcCreateContext(&device, nullptr);
  alcMakeContextCurrent(context);

  std::vector<int16_t> pcm(kSourceRate);
  for (size_t i = 0; i < pcm.size(); i++) pcm[i] = int16_t(12000.0 * std::sin(double(i) * 0.0627));
  int32_t buffer = 0;
  alGenBuffers(1, &buffer);
  alBufferData(buffer, AL_FORMAT_MONO16, pcm.data(), int32_t(pcm.size() * 2), kSourceRate);
  std::vector<int32_t> sources(static_cast<size_t>(voices));
  std::vector<openalref::Voice> list;
  alGenSources(voices, sources.data());
  for (int32_t i = 0; i < voices; i++) {
    const openalref::Voice v = VoiceAt(i);
    list.push_back(v);
    alSource3f(sources[size_t(i)], AL_POSITION, v.x, v.y, v.z);
    alSourcef(sources[size_t(i)], AL_PITCH, v.pitch);
    alSourcei(sources[size_t(i)], AL_LOOPING, 1);
    alSourcei(sources[size_t(i)], AL_BUFFER, buffer);
    alSourcePlay(sources[size_t(i)]);
  }

  // The peer's warm-up, and whether it renders sound at all.
  std::vector<float> peerOut(size_t(kFrames) * 2);
  bool withPeer = openalref::Start(pcm, kSourceRate, list, kRate);
  if (withPeer) {
    float peak = 0.0f;
    for (int b = 0; b < 2; b++) {
      openalref::Render(peerOut.data(), kFrames);
      for (float s : peerOut) peak = std::fmax(peak, std::fabs(s));
    }
    withPeer = peak > 0.0f;
  }

  std::vector<float> out(size_t(kFrames) * 2);
  ALu_MixData(&device, out.data(), kFrames);  // the scratch grows once
  ALu_AdvanceSources(&device, kFrames);
  std::function<void(int)> peerBlocks;
  if (withPeer) {
    peerBlocks = [&](int n) {
      for (int b = 0; b < n; b++) {
        openalref::Render(peerOut.data(), kFrames);
        benchmark::DoNotOptimize(peerOut.data());
        benchmark::ClobberMemory();
      }
    };
  }
  peer::Blocks blocks(kBlocksPerRound, nullptr, peerBlocks);
  blocks.Begin();
  for (auto _ : state) {
    ALu_MixData(&device, out.data(), kFrames);
    ALu_AdvanceSources(&device, kFrames);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    blocks.Frame(state);
  }
  blocks.End();

  // Milliseconds per block into ns per voice-second and per voice-frame.
  const double voiceSeconds = double(voices) * kFrames / kRate;
  const double ours = peer::Median(blocks.oursCpu) * 1e6 / voiceSeconds;
  state.counters["ns_per_voice_second"] = ours;
  state.counters["ns_per_voice_frame"] = ours / kRate;
  if (withPeer) {
    const double theirs = peer::Median(blocks.peerCpu) * 1e6 / voiceSeconds;
    state.counters["openal_ns_per_voice_second"] = theirs;
    if (theirs > 0) state.counters["x_openal"] = ours / theirs;
  } else {
    state.SetLabel("no OpenAL Soft reference");
  }
  openalref::Stop();

  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
}

}  // namespace

BENCHMARK(BM_MixVoices)->Arg(16)->Arg(64)->Arg(256)->Arg(1000)->Unit(benchmark::kMicrosecond);
