// The mixer: each block, every playing source is spatialised once, resampled
// from its buffers with a 14-bit fixed-point step and linear interpolation,
// and added to a float mix with its gain ramped from the previous block; the
// mix is then converted to the device's sample type. Runs on the output
// device's thread under the context lock; no allocation once the scratch
// areas have grown to the block size.
#include "Files/Sound/DEVadaVE/ALu.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Platform/ByteRead.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/Timing.h"

namespace {

// Mixer-wide scratch areas, used only under the context lock.
float* s_mixScratch = nullptr;
size_t s_mixFloats = 0;
float* s_sourceScratch = nullptr;
size_t s_sourceFloats = 0;

void EnsureScratch(float** area, size_t* have, size_t floats, int line) {
  if (*have >= floats) return;
  if (*area) MemoryManager_Free(*area);
  *area = static_cast<float*>(MemoryManager_Alloc(floats * sizeof(float), "Files\\Sound\\DEVadaVE\\ALu", line, false));
  *have = floats;
}

inline float SampleToFloat(uint8_t s) { return float(int32_t(s) - 128) / 128.0f; }
inline float SampleToFloat(int16_t s) { return float(s) / 32768.0f; }
inline float SampleToFloat(float s) { return s; }

// Sample c of the frame at frame (Channels samples per frame) in data, which
// need not be aligned for Sample: sample data is pointed at where it lies,
// and a sound inside the game's data file may start at any byte.
template <typename Sample, int Channels>
inline float SampleAt(const uint8_t* data, size_t frame, int c) {
  return SampleToFloat(Bytes_Load<Sample>(data + (frame * Channels + size_t(c)) * sizeof(Sample)));
}

#if defined(__SSE2__)
inline int32_t Load16(const uint8_t* p) { return Bytes_Load<uint16_t>(p); }
inline int32_t Load32(const uint8_t* p) { return Bytes_Load<int32_t>(p); }

// Four values as the lanes of a vector, put together lane by lane: built as
// one vector literal, the compiler may compute the reads' addresses in vector
// registers and move each back out, which costs more than the reads.
inline __m128i Lanes(int32_t a, int32_t b, int32_t c, int32_t d) {
  const __m128i ab = _mm_unpacklo_epi32(_mm_cvtsi32_si128(a), _mm_cvtsi32_si128(b));
  const __m128i cd = _mm_unpacklo_epi32(_mm_cvtsi32_si128(c), _mm_cvtsi32_si128(d));
  return _mm_unpacklo_epi64(ab, cd);
}

// The samples of each channel at the frames c0..c3 (a) and at the frames
// that follow them (b), as floats; the caller knows that every one of these
// frames lies in the buffer. 16-bit and 8-bit samples are read in pieces of
// both frames (mono) or both channels (stereo) at once, the first sample in
// the low bits (these machines are little-endian), and converted together;
// the scaling by a power of two gives exactly what SampleToFloat's division
// gives.
template <typename Sample, int Channels>
inline void Gather4(const uint8_t* data, size_t c0, size_t c1, size_t c2, size_t c3, __m128* a, __m128* b) {
  const size_t cur[4] = {c0, c1, c2, c3};
  if constexpr (std::is_same_v<Sample, int16_t>) {
    const __m128 scale = _mm_set1_ps(1.0f / 32768.0f);
    auto low = [&](__m128i v) { return _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(v, 16), 16)), scale); };
    auto high = [&](__m128i v) { return _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(v, 16)), scale); };
    if constexpr (Channels == 1) {
      const __m128i v = Lanes(Load32(data + cur[0] * 2), Load32(data + cur[1] * 2), Load32(data + cur[2] * 2),
                              Load32(data + cur[3] * 2));
      a[0] = low(v);
      b[0] = high(v);
    } else {
      const __m128i p = Lanes(Load32(data + cur[0] * 4), Load32(data + cur[1] * 4), Load32(data + cur[2] * 4),
                              Load32(data + cur[3] * 4));
      const __m128i q = Lanes(Load32(data + cur[0] * 4 + 4), Load32(data + cur[1] * 4 + 4),
                              Load32(data + cur[2] * 4 + 4), Load32(data + cur[3] * 4 + 4));
      a[0] = low(p);
      a[1] = high(p);
      b[0] = low(q);
      b[1] = high(q);
    }
  } else if constexpr (std::is_same_v<Sample, uint8_t>) {
    const __m128 scale = _mm_set1_ps(1.0f / 128.0f);
    const __m128i bias = _mm_set1_epi32(128), byte = _mm_set1_epi32(0xFF);
    auto at = [&](__m128i v, int shift) {
      const __m128i s = _mm_and_si128(_mm_srli_epi32(v, shift), byte);
      return _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(s, bias)), scale);
    };
    if constexpr (Channels == 1) {
      const __m128i v =
          Lanes(Load16(data + cur[0]), Load16(data + cur[1]), Load16(data + cur[2]), Load16(data + cur[3]));
      a[0] = at(v, 0);
      b[0] = at(v, 8);
    } else {
      const __m128i v = Lanes(Load32(data + cur[0] * 2), Load32(data + cur[1] * 2), Load32(data + cur[2] * 2),
                              Load32(data + cur[3] * 2));
      a[0] = at(v, 0);
      a[1] = at(v, 8);
      b[0] = at(v, 16);
      b[1] = at(v, 24);
    }
  } else {
    for (int c = 0; c < Channels; c++) {
      a[c] = _mm_setr_ps(SampleAt<Sample, Channels>(data, cur[0], c), SampleAt<Sample, Channels>(data, cur[1], c),
                         SampleAt<Sample, Channels>(data, cur[2], c), SampleAt<Sample, Channels>(data, cur[3], c));
      b[c] =
          _mm_setr_ps(SampleAt<Sample, Channels>(data, cur[0] + 1, c), SampleAt<Sample, Channels>(data, cur[1] + 1, c),
                      SampleAt<Sample, Channels>(data, cur[2] + 1, c), SampleAt<Sample, Channels>(data, cur[3] + 1, c));
    }
  }
}

// The rounds of a run four at a time, computed as the one-round loop computes
// them (the same operations on each lane); answers the rounds made, a
// multiple of four, and moves position and out past them.
template <typename Sample, int Channels>
int64_t InterpolateBy4(const uint8_t* data, uint64_t* position, uint32_t step, float** out, int64_t run) {
  const __m128 toFraction = _mm_set1_ps(1.0f / 16384.0f);
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128i mask = _mm_set1_epi32(0x3FFF);
  uint64_t p = *position;
  // The low 32 bits of each round's position: enough for its fraction.
  __m128i low = _mm_setr_epi32(int32_t(uint32_t(p)), int32_t(uint32_t(p + step)),
                               int32_t(uint32_t(p + 2 * uint64_t(step))), int32_t(uint32_t(p + 3 * uint64_t(step))));
  const __m128i advance = _mm_set1_epi32(int32_t(uint32_t(4 * uint64_t(step))));
  float* o = *out;
  int64_t k = 0;
  for (; k + 4 <= run; k += 4) {
    // The rounds' frames one after the other, in scalar registers.
    const size_t c0 = size_t(p >> 14);
    p += step;
    const size_t c1 = size_t(p >> 14);
    p += step;
    const size_t c2 = size_t(p >> 14);
    p += step;
    const size_t c3 = size_t(p >> 14);
    p += step;
    const __m128 t = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(low, mask)), toFraction);
    const __m128 u = _mm_sub_ps(one, t);
    low = _mm_add_epi32(low, advance);
    __m128 a[Channels], b[Channels];
    Gather4<Sample, Channels>(data, c0, c1, c2, c3, a, b);
    if constexpr (Channels == 1) {
      _mm_storeu_ps(o, _mm_add_ps(_mm_mul_ps(u, a[0]), _mm_mul_ps(t, b[0])));
    } else {
      const __m128 left = _mm_add_ps(_mm_mul_ps(u, a[0]), _mm_mul_ps(t, b[0]));
      const __m128 right = _mm_add_ps(_mm_mul_ps(u, a[1]), _mm_mul_ps(t, b[1]));
      _mm_storeu_ps(o, _mm_unpacklo_ps(left, right));
      _mm_storeu_ps(o + 4, _mm_unpackhi_ps(left, right));
    }
    o += 4 * Channels;
  }
  *position = p;
  *out = o;
  return k;
}
#endif

// (source channels, sample type) of a buffer format, as the routines read it.
bool SameShape(const ALbuffer* a, const ALbuffer* b) {
  ALFormatShape sa = AL_FormatShape(a->format);
  ALFormatShape sb = AL_FormatShape(b->format);
  return sa.bytes == sb.bytes && sa.channels == sb.channels;
}

// Resamples frames output frames of the source's current buffer into out
// (channels floats per frame) from its stored position, following the queue.
// Answers the frames produced; the frame written in the round that ran out
// of data is not counted.
template <typename Sample, int Channels>
int32_t Resample(const ALsource* source, uint32_t step, float* out, int32_t frames) {
  const ALbuffer* buffer = source->currentBuffer;
  uint32_t offset = source->offset;
  uint32_t fraction = source->fraction;
  uint32_t count = static_cast<uint32_t>(buffer->frameCount);
  if (offset >= count) return 0;
  const uint8_t* data = buffer->data;
  const bool looping = source->looping;
  int32_t i = 0;
  while (i < frames) {
    // Positions in 1/16384 frames; below limit the following frame is the next one.
    uint64_t position = (uint64_t(offset) << 14) | fraction;
    const uint64_t limit = uint64_t(count - 1) << 14;
    if (position < limit) {
      // The run of rounds that all read inside the buffer: no end checks.
      int64_t run = frames - i;
      if (step > 0) {
        const uint64_t fit = (limit - position + step - 1) / step;
        if (fit < uint64_t(run)) run = int64_t(fit);
      }
      float* o = out + size_t(i) * Channels;
      int64_t k = 0;
#if defined(__SSE2__)
      k = InterpolateBy4<Sample, Channels>(data, &position, step, &o, run);
#endif
      for (; k < run; k++) {
        const size_t current = size_t(position >> 14);
        const float t = float(uint32_t(position) & 0x3FFFu) * (1.0f / 16384.0f);
        for (int c = 0; c < Channels; c++) {
          o[c] = (1.0f - t) * SampleAt<Sample, Channels>(data, current, c) +
                 t * SampleAt<Sample, Channels>(data, current + 1, c);
        }
        o += Channels;
        position += step;
      }
      i += int32_t(run);
      offset = uint32_t(position >> 14);
      fraction = uint32_t(position) & 0x3FFFu;
    } else {
      // The last frame: its follower wraps for a loop, else it is the frame itself.
      const size_t current = offset;
      size_t following;
      if (offset + 1 < count) following = current + 1;
      else if (looping) following = size_t(offset + 1 - count);
      else following = current;
      const float t = float(fraction) * (1.0f / 16384.0f);
      for (int c = 0; c < Channels; c++) {
        out[size_t(i) * Channels + c] = (1.0f - t) * SampleAt<Sample, Channels>(data, current, c) +
                                        t * SampleAt<Sample, Channels>(data, following, c);
      }
      i++;
      fraction += step;
      offset += fraction >> 14;
      fraction &= 0x3FFF;
    }
    if (offset >= count) {
      if (looping) {
        offset %= count;
      } else {
        // On into the queue; a following buffer of another sample shape is
        // not read with this routine (the next block picks its own).
        while (offset >= count) {
          const ALbuffer* next = buffer->queueNext;
          if (!next || !SameShape(next, buffer)) return i - 1;
          offset -= count;
          buffer = next;
          data = buffer->data;
          count = static_cast<uint32_t>(buffer->frameCount);
        }
      }
    }
  }
  return frames;
}

using ResampleRoutine = int32_t (*)(const ALsource*, uint32_t, float*, int32_t);

// Rows: source channels 0-2; columns: bytes per sample 0-4.
constexpr ResampleRoutine kRoutines[3][5] = {
    {nullptr, nullptr, nullptr, nullptr, nullptr},
    {nullptr, &Resample<uint8_t, 1>, &Resample<int16_t, 1>, nullptr, &Resample<float, 1>},
    {nullptr, &Resample<uint8_t, 2>, &Resample<int16_t, 2>, nullptr, &Resample<float, 2>},
};

ResampleRoutine FindRoutine(ALFormatShape shape) {
  if (shape.channels < 0 || shape.channels > 2 || shape.bytes < 0 || shape.bytes > 4) return nullptr;
  return kRoutines[shape.channels][shape.bytes];
}

// (a - b) * frequency / 1,000,000 without overflow.
int64_t FramesBetween(int64_t later, int64_t earlier, int32_t frequency) {
  __int128 product = static_cast<__int128>(later - earlier) * frequency;
  return static_cast<int64_t>(product / 1000000);
}

inline int16_t ToInt16(float s) {
  float v = s * 32768.0f;
  if (v >= 32767.0f) return 32767;
  if (v > -32768.0f) return static_cast<int16_t>(v);
  if (v <= -32768.0f) return -32768;
  return 0;  // NaN
}

inline uint8_t ToUint8(float s) {
  float v = s * 128.0f;
  if (v >= 127.0f) return 255;
  if (v > -128.0f) return static_cast<uint8_t>(static_cast<int32_t>(v) + 128);
  if (v <= -128.0f) return 0;
  return 128;  // NaN
}

}  // namespace

uint32_t ALu_SourceStep(const ALsource* source, const ALbuffer* buffer, int32_t deviceFrequency) {
  float step = source->pitchRatio * source->pitch * float(buffer->frequency) / float(deviceFrequency) * 16384.0f;
  if (!(step > 0.0f)) return 0;
  if (step >= float(ALU_MAX_STEP)) return ALU_MAX_STEP;
  return static_cast<uint32_t>(step);
}

float ALu_StereoWeight(int32_t outChannels, int32_t sourceChannel, int32_t slot) {
  const bool left = sourceChannel == 0;
  switch (outChannels) {
    case 1: return slot == 0 ? 0.5f : 0.0f;
    case 2: return slot == (left ? 0 : 1) ? 1.0f : 0.0f;
    case 4: return (left ? (slot == 0 || slot == 2) : (slot == 1 || slot == 3)) ? 1.0f : 0.0f;
    case 6:
    case 8:
      if (slot == 2 || slot == 3) return 0.5f;
      if (left ? (slot == 0 || slot == 4 || (outChannels == 8 && slot == 6))
               : (slot == 1 || slot == 5 || (outChannels == 8 && slot == 7))) {
        return 1.0f;
      }
      return 0.0f;
    default: return 0.0f;
  }
}

void ALu_MixWithRamp(int32_t sourceChannels, const float* sourceSamples, int32_t outChannels, float* out,
                     const float* lastGains, const float* gains, int32_t rampFrames, int32_t outOffset,
                     int32_t frames) {
  const int32_t slots = outChannels < OUTPUT_CHANNELS ? outChannels : OUTPUT_CHANNELS;
  float* __restrict mix = out + size_t(outOffset) * outChannels;
  for (int32_t i = 0; i < sourceChannels; i++) {
    const float* __restrict in = sourceSamples + i;
    // Per slot: the gain at the block's start, its step per frame while it
    // ramps (steps of at most 1.1920929e-7 are no ramp) and its target.
    float g[OUTPUT_CHANNELS];
    float step[OUTPUT_CHANNELS];
    float target[OUTPUT_CHANNELS];
    bool ramping[OUTPUT_CHANNELS];
    bool anyRamp = false;
    for (int32_t j = 0; j < slots; j++) {
      const float w = sourceChannels == 1 ? 1.0f : ALu_StereoWeight(outChannels, i, j);
      g[j] = lastGains[j] * w;
      target[j] = gains[j] * w;
      step[j] = rampFrames < 1 ? 0.0f : (target[j] - g[j]) / float(rampFrames);
      ramping[j] = std::fabs(step[j]) > 1.1920929e-7f;
      anyRamp = anyRamp || ramping[j];
    }
    const int32_t ramped = anyRamp ? (frames < rampFrames ? frames : rampFrames) : 0;

    // The ramp: ramping slots move their gain frame by frame; the others add
    // at their constant gain when it is audible. Each slot's gain is a chain
    // of additions, so two slots are taken in each pass over the frames for
    // their chains to run side by side.
    int32_t part[OUTPUT_CHANNELS];
    float partGain[OUTPUT_CHANNELS];
    float partStep[OUTPUT_CHANNELS];
    int32_t parts = 0;
    for (int32_t j = 0; j < slots && ramped > 0; j++) {
      if (!ramping[j] && !(std::fabs(g[j]) > 0.001f)) continue;
      part[parts] = j;
      partGain[parts] = g[j];
      partStep[parts++] = ramping[j] ? step[j] : 0.0f;
    }
    for (int32_t p = 0; p < parts; p += 2) {
      float* __restrict o0 = mix + part[p];
      float g0 = partGain[p];
      const float s0 = partStep[p];
      if (p + 1 < parts) {
        float* __restrict o1 = mix + part[p + 1];
        float g1 = partGain[p + 1];
        const float s1 = partStep[p + 1];
        for (int32_t k = 0; k < ramped; k++) {
          const float sample = in[size_t(k) * sourceChannels];
          o0[size_t(k) * outChannels] += g0 * sample;
          g0 += s0;
          o1[size_t(k) * outChannels] += g1 * sample;
          g1 += s1;
        }
        partGain[p + 1] = g1;
      } else {
        for (int32_t k = 0; k < ramped; k++) {
          o0[size_t(k) * outChannels] += g0 * in[size_t(k) * sourceChannels];
          g0 += s0;
        }
      }
      partGain[p] = g0;
    }
    for (int32_t p = 0; p < parts; p++) {
      const int32_t j = part[p];
      if (ramping[j]) g[j] = ramped == rampFrames ? target[j] : partGain[p];
    }

    // The rest of the block at the reached gains, in one pass over the
    // frames; a slot at or below 0.001 adds nothing.
    int32_t active[OUTPUT_CHANNELS];
    float activeGain[OUTPUT_CHANNELS];
    int32_t count = 0;
    for (int32_t j = 0; j < slots; j++) {
      if (std::fabs(g[j]) > 0.001f) {
        active[count] = j;
        activeGain[count++] = g[j];
      }
    }
    if (count == 0 || ramped >= frames) continue;
    if (outChannels == 2 && count == 2 && sourceChannels == 1) {
      const float g0 = activeGain[0];
      const float g1 = activeGain[1];
      int32_t k = ramped;
#if defined(__SSE2__)
      // Four frames at a time: each sample twice, once per slot.
      const __m128 gain = _mm_setr_ps(g0, g1, g0, g1);
      for (; k + 4 <= frames; k += 4) {
        const __m128 sample = _mm_loadu_ps(in + k);
        float* o = mix + 2 * size_t(k);
        _mm_storeu_ps(o, _mm_add_ps(_mm_loadu_ps(o), _mm_mul_ps(gain, _mm_unpacklo_ps(sample, sample))));
        _mm_storeu_ps(o + 4, _mm_add_ps(_mm_loadu_ps(o + 4), _mm_mul_ps(gain, _mm_unpackhi_ps(sample, sample))));
      }
#endif
      for (; k < frames; k++) {
        const float sample = in[k];
        mix[2 * k] += g0 * sample;
        mix[2 * k + 1] += g1 * sample;
      }
    } else if (outChannels == 2 && sourceChannels == 2 && count == 1 && active[0] == i) {
      // A stereo voice's channel into its own side of a stereo mix.
      const float g0 = activeGain[0];
      int32_t k = ramped;
#if defined(__SSE2__)
      // Two frames at a time, both sides read and written: the other side's
      // lanes add -0, which leaves every value as it is.
      const __m128 gain = _mm_set1_ps(g0);
      const __m128 own = _mm_castsi128_ps(i == 0 ? _mm_setr_epi32(-1, 0, -1, 0) : _mm_setr_epi32(0, -1, 0, -1));
      const __m128 otherZero = _mm_andnot_ps(own, _mm_set1_ps(-0.0f));
      for (; k + 2 <= frames; k += 2) {
        float* o = mix + 2 * size_t(k);
        const __m128 product = _mm_mul_ps(gain, _mm_loadu_ps(sourceSamples + 2 * size_t(k)));
        _mm_storeu_ps(o, _mm_add_ps(_mm_loadu_ps(o), _mm_or_ps(_mm_and_ps(product, own), otherZero)));
      }
#endif
      for (; k < frames; k++) mix[2 * size_t(k) + i] += g0 * in[2 * size_t(k)];
    } else {
      for (int32_t k = ramped; k < frames; k++) {
        const float sample = in[size_t(k) * sourceChannels];
        float* __restrict o = mix + size_t(k) * outChannels;
        for (int32_t a = 0; a < count; a++) o[active[a]] += activeGain[a] * sample;
      }
    }
  }
}

void ALu_MixData(ALCdevice_struct* device, void* out, int32_t frames) {
  if (frames <= 0) return;
  ALCcontext_struct* context = AL_AcquireMixContext();
  if (!context) return;

  const ALFormatShape outShape = AL_FormatShape(device->format);
  const int32_t outChannels = outShape.channels;
  if (outChannels <= 0) {
    AL_ReleaseMixContext(context);
    return;
  }

  auto audible = [device](const ALsource* s) {
    return s->state == AL_PLAYING && s->currentBuffer && (s->listenerMask & device->mask) != 0;
  };
  int32_t maxChannels = 1;
  for (const ALsource* s = context->sourceHead; s; s = s->next) {
    if (!audible(s)) continue;
    int32_t channels = AL_FormatShape(s->currentBuffer->format).channels;
    if (channels > maxChannels) maxChannels = channels;
  }
  EnsureScratch(&s_mixScratch, &s_mixFloats, size_t(frames) * outChannels, 401);
  EnsureScratch(&s_sourceScratch, &s_sourceFloats, size_t(frames) * maxChannels, 407);
  std::memset(s_mixScratch, 0, size_t(frames) * outChannels * sizeof(float));

  const int64_t lastMixTime = g_LastMixTime.load(std::memory_order_relaxed);
  float params[OUTPUT_CHANNELS + 1];
  for (ALsource* s = context->sourceHead; s; s = s->next) {
    if (!audible(s)) continue;
    const ALbuffer* buffer = s->currentBuffer;
    if (buffer->frameCount <= 0) continue;  // never given data: stopped by the advance

    // a. Where the source starts inside the block.
    int32_t outOffset = 0;
    int32_t toMix = frames;
    s->startFramesInBlock = 0;
    if (s->offset == 0 && lastMixTime != 0) {
      int64_t delay = FramesBetween(s->playTime, lastMixTime, buffer->frequency);
      if (delay > 0 && delay < frames) {
        outOffset = static_cast<int32_t>(delay);
        toMix = frames - outOffset;
        s->startFramesInBlock = toMix;
      }
    }

    // b. A new start takes this block's parameters without a ramp.
    const bool justStarted = s->justStarted;
    if (justStarted) {
      s->CalcParams(context, device, s->gain, s->lastGains);
      s->appliedGain = s->gain;
      s->justStarted = false;
    }

    // c. This block's parameters.
    s->CalcParams(context, device, s->gain, params);

    // d. The routine for the buffer's shape.
    const ALFormatShape shape = AL_FormatShape(buffer->format);
    ResampleRoutine routine = FindRoutine(shape);
    if (!routine) {
      g_ReleaseConsole->Output("no mixing function for %d source channels %d source bytes\n", shape.channels,
                               shape.bytes);
      continue;
    }

    // e. Resample.
    s->pitchRatio = params[OUTPUT_CHANNELS];
    const uint32_t step = ALu_SourceStep(s, buffer, device->frequency);
    int32_t produced = routine(s, step, s_sourceScratch, toMix);

    // f. Add into the mix.
    ALu_MixWithRamp(shape.channels, s_sourceScratch, outChannels, s_mixScratch, s->lastGains, params,
                    justStarted ? 0 : toMix, outOffset, produced < toMix ? produced : toMix);

    // g. Remember what was applied.
    std::memcpy(s->lastGains, params, sizeof(params));
    s->appliedGain = s->gain;
  }

  // Conversion to the device's sample type.
  const size_t samples = size_t(frames) * outChannels;
  if (outShape.bytes == 2) {
    uint8_t* o = static_cast<uint8_t*>(out);
    for (size_t i = 0; i < samples; i++) Bytes_Store<int16_t>(o + 2 * i, ToInt16(s_mixScratch[i]));
  } else if (outShape.bytes == 4) {
    std::memcpy(out, s_mixScratch, samples * sizeof(float));
  } else if (outShape.bytes == 1) {
    uint8_t* o = static_cast<uint8_t*>(out);
    for (size_t i = 0; i < samples; i++) o[i] = ToUint8(s_mixScratch[i]);
  }

  g_LastMixTime.store(Timing_Now(), std::memory_order_relaxed);
  AL_ReleaseMixContext(context);
}

void ALu_AdvanceSources(ALCdevice_struct* device, int32_t frames) {
  ALCcontext_struct* context = AL_AcquireMixContext();
  if (!context) return;
  for (ALsource* s = context->sourceHead; s; s = s->next) {
    if (s->state != AL_PLAYING || !s->currentBuffer) continue;
    const int64_t n = s->startFramesInBlock >= 1 ? s->startFramesInBlock : frames;
    // 64-bit position arithmetic: a large pitch times a block would wrap 32 bits.
    const uint64_t step = ALu_SourceStep(s, s->currentBuffer, device->frequency);
    uint64_t fraction = uint64_t(s->fraction) + uint64_t(n > 0 ? n : 0) * step;
    uint64_t offset = uint64_t(s->offset) + (fraction >> 14);
    s->fraction = static_cast<uint32_t>(fraction & 0x3FFF);
    for (;;) {
      const ALbuffer* buffer = s->currentBuffer;
      const uint64_t count = buffer->frameCount > 0 ? uint64_t(buffer->frameCount) : 0;
      if (count == 0 && !s->queueHead) {
        offset = 0;
        s->state = AL_STOPPED;
        break;
      }
      if (offset < count) break;
      if (s->looping && count > 0) {
        offset %= count;
        break;
      }
      if (s->queueHead) {
        s->processedCount++;
        offset -= count;
        s->currentBuffer = buffer->queueNext;
        if (!s->currentBuffer) {
          offset = 0;
          s->state = AL_STOPPED;
          break;
        }
      } else {
        offset = 0;
        s->state = AL_STOPPED;
        break;
      }
    }
    s->offset = static_cast<uint32_t>(offset);
  }
  AL_ReleaseMixContext(context);
}
