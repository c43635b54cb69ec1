// A reference for the mixer's benchmark: the same voices mixed by OpenAL Soft
// through its loopback device (ALC_SOFT_loopback), which renders blocks on
// the caller's thread without an audio device, so that it is a CPU
// measurement like ours. Its settings match the engine's mixer: a 48 kHz
// stereo float device without HRTF or output limiter, mono 16-bit looping
// sources on one buffer, the linear resampler, positional sources with the
// inverse-distance-clamped model (reference distance 1, rolloff 1).
//
// Built when pkg-config finds openal (the libopenal-dev package), which only
// the benchmarks use; without it Start answers false and the benchmark
// leaves the ratio out. Its own translation unit (bench/peer/) holds the
// library's headers, whose names would clash with the engine's AL.h.
#pragma once

#include <cstdint>
#include <vector>

namespace openalref {

// One voice: its position (listener at the origin facing -z) and pitch.
struct Voice {
  float x, y, z;
  float pitch;
};

#ifdef TESSARO_BENCH_OPENAL
// Opens the loopback device and starts the voices over pcm (mono 16-bit at
// rate). False (with everything closed) when the library lacks an extension
// or refuses a voice.
bool Start(const std::vector<int16_t>& pcm, int32_t rate, const std::vector<Voice>& voices, int32_t deviceRate);
// Renders frames interleaved stereo float frames into out.
void Render(float* out, int32_t frames);
// Closes the device (and its voices).
void Stop();
#else
inline bool Start(const std::vector<int16_t>&, int32_t, const std::vector<Voice>&, int32_t) { return false; }
inline void Render(float*, int32_t) {}
inline void Stop() {}
#endif

}  // namespace openalref
