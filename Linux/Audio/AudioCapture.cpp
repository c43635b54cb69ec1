// Capture endpoints over SDL2 capture devices in queue mode: SDL records into
// its own queue, and each packet is dequeued into the endpoint's packet area.
#include "Linux/Audio/AudioCapture.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

// Frames per packet at most (the engine converts packets of up to 8192 bytes).
constexpr int32_t kPacketFrames = 1024;

// Owns the open device and one count on SDL's audio subsystem, which SdlCaptureBackend::Open took.
// A reader calls NextPacketFrames, then GetPacket; the next GetPacket overwrites the same packet
// memory.
class SdlCaptureEndpoint final : public AudioCaptureEndpoint {
 public:
  // The packet area holds a full packet: 1024 frames of 16-bit stereo, at 4 bytes each, need 4096
  // bytes.
  SdlCaptureEndpoint(SDL_AudioDeviceID device, int32_t frameSize)
      : m_device(device), m_frameSize(frameSize), m_packet(static_cast<size_t>(kPacketFrames) * frameSize) {}
  ~SdlCaptureEndpoint() override {
    // The device is closed before the subsystem is let go, which may shut audio down if this was
    // its last user.
    SDL_CloseAudioDevice(m_device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  bool Start() override {
    SDL_PauseAudioDevice(m_device, 0);
    return true;
  }
  void Stop() override { SDL_PauseAudioDevice(m_device, 1); }

  int32_t NextPacketFrames() override {
    // Only whole frames count: 4103 queued bytes at 4 bytes a frame give 1025, capped to 1024
    // below. The rest stays queued for the next packet.
    uint32_t queued = SDL_GetQueuedAudioSize(m_device) / static_cast<uint32_t>(m_frameSize);
    return static_cast<int32_t>(std::min<uint32_t>(queued, kPacketFrames));
  }

  const void* GetPacket(int32_t* frames, bool* silent) override {
    // A count of 0 or less asks for a full packet; the upper cap keeps the dequeue inside
    // m_packet.
    int32_t want = std::min(*frames > 0 ? *frames : kPacketFrames, kPacketFrames);
    uint32_t got = SDL_DequeueAudio(m_device, m_packet.data(), static_cast<uint32_t>(want * m_frameSize));
    *frames = static_cast<int32_t>(got / static_cast<uint32_t>(m_frameSize));
    *silent = false;
    return m_packet.data();
  }

  // GetPacket has already taken the samples off SDL's queue, so nothing is left to give back.
  bool ReleasePacket(int32_t) override { return true; }

 private:
  SDL_AudioDeviceID m_device;
  int32_t m_frameSize;
  std::vector<uint8_t> m_packet;
};

class SdlCaptureBackend final : public AudioCaptureBackend {
 public:
  bool EnumerateDevices(std::vector<std::string>* names) override {
    names->clear();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    int count = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < count; i++) {
      const char* name = SDL_GetAudioDeviceName(i, 1);
      // A missing name still gets an empty entry, so that a position in the list stays equal to
      // the device index that Open takes.
      names->emplace_back(name ? name : "");
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // A negative count skips the loop and is reported as failure; 0 is a success with an empty
    // list.
    return count >= 0;
  }

  AudioCaptureEndpoint* Open(int32_t index, const AudioStreamFormat& wanted, AudioStreamFormat* obtained,
                             bool* closestMatch) override {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    // SDL opens devices by name, so the index is translated first. A null name leaves device at 0
    // and takes the failure path below.
    const char* name = SDL_GetAudioDeviceName(index, 1);
    SDL_AudioSpec want{};
    want.freq = wanted.frequency;
    want.format = wanted.isFloat ? AUDIO_F32SYS : AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(wanted.channels);
    want.samples = kPacketFrames;
    want.callback = nullptr;  // queue mode
    SDL_AudioSpec have{};
    // SDL converts channels and sample type; the rate stays the device's own.
    SDL_AudioDeviceID device = name ? SDL_OpenAudioDevice(name, 1, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE) : 0;
    if (device == 0) {
      // Balances the init above, as no endpoint exists to do it later.
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return nullptr;
    }
    obtained->frequency = have.freq;
    obtained->channels = have.channels;
    obtained->bitsPerSample = SDL_AUDIO_BITSIZE(have.format);
    obtained->isFloat = SDL_AUDIO_ISFLOAT(have.format);
    *closestMatch = have.freq != want.freq;
    // From here the endpoint's destructor closes the device and drops the subsystem count; the
    // caller owns the endpoint.
    return new SdlCaptureEndpoint(device, (obtained->bitsPerSample / 8) * obtained->channels);
  }
};

SdlCaptureBackend s_sdlBackend;
std::atomic<AudioCaptureBackend*> s_backend{nullptr};

}  // namespace

AudioCaptureBackend* AudioCapture_Backend() {
  AudioCaptureBackend* backend = s_backend.load();
  return backend ? backend : &s_sdlBackend;
}

void AudioCapture_SetBackend(AudioCaptureBackend* backend) { s_backend.store(backend); }
