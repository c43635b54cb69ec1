// The loopback device of OpenAL Soft for bench/OpenALReference.h.
#include "bench/OpenALReference.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cstring>

namespace openalref {

namespace {

// Mixes one mono 16-bit buffer through a looping source per voice and renders the result on
// request as interleaved stereo floats, without a sound card. Start builds the device, context,
// buffer and sources in that order, Render pulls frames from the device, and Stop tears everything
// down. All three share these statics, so one session exists at a time and Start ends the previous
// one first.
ALCdevice* s_device = nullptr;
ALCcontext* s_context = nullptr;
ALuint s_buffer = 0;
std::vector<ALuint> s_sources;
LPALCRENDERSAMPLESSOFT s_render = nullptr;

// The index of the linear resampler, or -1.
ALint LinearResampler() {
  // The al queries act on the current context, so Start calls this only after making its context
  // current.
  if (!alIsExtensionPresent("AL_SOFT_source_resampler")) return -1;
  auto getStringi = reinterpret_cast<const ALchar* (*)(ALenum, ALsizei)>(alGetProcAddress("alGetStringiSOFT"));
  if (!getStringi) return -1;
  ALint count = 0;
  alGetIntegerv(AL_NUM_RESAMPLERS_SOFT, &count);
  for (ALint i = 0; i < count; i++) {
    const ALchar* name = getStringi(AL_RESAMPLER_NAME_SOFT, i);
    if (name && std::strcmp(name, "Linear") == 0) return i;
  }
  return -1;
}

}  // namespace

bool Start(const std::vector<int16_t>& pcm, int32_t rate, const std::vector<Voice>& voices, int32_t deviceRate) {
  Stop();
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return false;
  auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  s_render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  if (!open || !s_render) return false;
  s_device = open(nullptr);
  if (!s_device) return false;
  // Key and value pairs closed by a single 0: the second-last 0 is the stereo source count, the
  // last one the terminator. HRTF and the limiter are off so that neither alters the mix.
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                               ALC_STEREO_SOFT,
                               ALC_FORMAT_TYPE_SOFT,
                               ALC_FLOAT_SOFT,
                               ALC_FREQUENCY,
                               deviceRate,
                               ALC_HRTF_SOFT,
                               ALC_FALSE,
                               ALC_OUTPUT_LIMITER_SOFT,
                               ALC_FALSE,
                               ALC_MONO_SOURCES,
                               ALCint(voices.size()),
                               ALC_STEREO_SOURCES,
                               0,
                               0};
  s_context = alcCreateContext(s_device, attributes);
  if (!s_context || !alcMakeContextCurrent(s_context)) {
    Stop();
    return false;
  }
  const ALint resampler = LinearResampler();
  if (resampler < 0) {
    Stop();
    return false;
  }
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  // Drops any earlier error, so the check below reports only on the buffer and the sources.
  alGetError();
  alGenBuffers(1, &s_buffer);
  alBufferData(s_buffer, AL_FORMAT_MONO16, pcm.data(), ALsizei(pcm.size() * sizeof(int16_t)), rate);
  s_sources.assign(voices.size(), 0);
  alGenSources(ALsizei(voices.size()), s_sources.data());
  if (alGetError() != AL_NO_ERROR) {
    // After a failure the names may still be the zeros from assign; an empty list makes Stop skip
    // deleting them.
    s_sources.clear();
    Stop();
    return false;
  }
  for (size_t i = 0; i < voices.size(); i++) {
    const ALuint s = s_sources[i];
    alSource3f(s, AL_POSITION, voices[i].x, voices[i].y, voices[i].z);
    alSourcef(s, AL_PITCH, voices[i].pitch);
    alSourcei(s, AL_LOOPING, AL_TRUE);
    alSourcei(s, AL_SOURCE_RESAMPLER_SOFT, resampler);
    alSourcei(s, AL_BUFFER, ALint(s_buffer));
    alSourcePlay(s);
  }
  // A loopback device advances only when rendered, so the states read here are those alSourcePlay
  // left. With 3 voices and 2 playing, Start fails.
  ALint playing = 0;
  for (ALuint s : s_sources) {
    ALint state = 0;
    alGetSourcei(s, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) playing++;
  }
  if (alGetError() != AL_NO_ERROR || playing != ALint(voices.size())) {
    Stop();
    return false;
  }
  return true;
}

void Render(float* out, int32_t frames) {
  // Writes two floats per frame: 512 frames need room for 1024.
  if (s_device) s_render(s_device, out, frames);
}

void Stop() {
  if (s_context) {
    // Deletion needs the context current, and sources go first because a buffer still attached to
    // one cannot be deleted.
    alcMakeContextCurrent(s_context);
    if (!s_sources.empty()) alDeleteSources(ALsizei(s_sources.size()), s_sources.data());
    if (s_buffer) alDeleteBuffers(1, &s_buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(s_context);
  }
  s_sources.clear();
  s_buffer = 0;
  s_context = nullptr;
  if (s_device) alcCloseDevice(s_device);
  s_device = nullptr;
}

}  // namespace openalref
