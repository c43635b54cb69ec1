// The output endpoint over an SDL2 audio device. SDL's callback takes frames
// from a ring that the engine's mixing thread fills, pads an underrun with
// silence and signals the buffer event after every take.
#include "Linux/Audio/AudioOutput.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Frames per SDL callback; the ring holds two of them.
constexpr int kCallbackFrames = 512;

// One thread writes and SDL's callback reads, without a lock on the ring. ReleaseBuffer alone
// advances m_written and Callback alone advances m_read; Open resets both while no device is open.
// The counts are not wrapped: their difference is the queued frames, and each one modulo
// m_ringFrames is a ring position.
class SdlOutputEndpoint final : public AudioOutputEndpoint {
 public:
  ~SdlOutputEndpoint() override {
    // Callback holds a bare pointer to this object, so the device must be closed before the
    // members go away.
    Close();
    if (m_sdlStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  bool Open(const AudioStreamFormat& wanted, bool ownShape, AudioStreamFormat* obtained) override {
    // Lets an endpoint be opened again, and makes sure no callback runs while the ring is resized
    // below.
    Close();
    // The flag keeps a single count on the subsystem however often Open is called, matching the
    // one quit in the destructor.
    if (!m_sdlStarted) {
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
      m_sdlStarted = true;
    }
    SDL_AudioSpec want{};
    want.freq = wanted.frequency;
    // Every width other than 16 bits asks for float samples.
    want.format = wanted.bitsPerSample == 16 ? AUDIO_S16SYS : AUDIO_F32SYS;
    want.channels = static_cast<Uint8>(wanted.channels);
    want.samples = kCallbackFrames;
    want.callback = &Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // With 0 SDL must deliver the wanted shape and converts by itself.
    int allowed = ownShape ? (SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE) : 0;
    m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, allowed);
    if (m_device == 0) return false;
    // These values become divisors: Callback divides by the frame size and takes positions modulo
    // the ring length.
    if (have.channels < 1 || have.freq < 1 || have.samples < 1) {
      Close();
      return false;
    }
    obtained->frequency = have.freq;
    obtained->channels = have.channels;
    obtained->bitsPerSample = SDL_AUDIO_BITSIZE(have.format);
    obtained->isFloat = SDL_AUDIO_ISFLOAT(have.format);
    // Stereo 32-bit float gives 8 bytes a frame; with 512 samples granted, the ring holds 1024
    // frames or 8192 bytes.
    m_frameSize = (obtained->bitsPerSample / 8) * have.channels;
    m_ringFrames = 2 * static_cast<int32_t>(have.samples);
    m_ring.assign(static_cast<size_t>(m_ringFrames) * m_frameSize, 0);
    m_scratch.assign(m_ring.size(), 0);
    // A newly opened SDL device is paused, so no callback reads the counts before Start.
    m_written.store(0);
    m_read.store(0);
    return true;
  }

  void Close() override {
    if (m_device != 0) {
      SDL_CloseAudioDevice(m_device);  // waits for a callback in progress
      m_device = 0;
    }
  }

  int32_t BufferFrames() override { return m_ringFrames; }

  bool Start() override {
    if (m_device == 0) return false;
    SDL_PauseAudioDevice(m_device, 0);
    return true;
  }

  void Stop() override {
    if (m_device != 0) SDL_PauseAudioDevice(m_device, 1);
    Signal();
  }

  bool WaitForBufferEvent(int32_t milliseconds) override {
    std::unique_lock<std::mutex> lock(m_eventMutex);
    // The predicate catches a signal that came before the wait began, and spurious wake-ups are
    // ignored.
    bool set = m_eventCond.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_event; });
    // Cleared on return, so several signals between two waits count as one; the caller should ask
    // Padding for the real room.
    m_event = false;
    return set;
  }

  int32_t Padding() override {
    if (m_device == 0) return -1;
    // The acquire pairs with the release in Callback: frames counted as free here have already
    // been copied out.
    return static_cast<int32_t>(m_written.load(std::memory_order_relaxed) - m_read.load(std::memory_order_acquire));
  }

  uint8_t* GetBuffer(int32_t frames) override {
    if (m_device == 0 || frames < 0 || frames > m_ringFrames - Padding()) return nullptr;
    // The caller fills one flat block and need not know where the ring wraps. Scratch is as large
    // as the ring, so any count accepted above fits.
    std::memset(m_scratch.data(), 0, static_cast<size_t>(frames) * m_frameSize);
    return m_scratch.data();
  }

  bool ReleaseBuffer(int32_t frames, bool silent) override {
    if (m_device == 0 || frames < 0 || frames > m_ringFrames - Padding()) return false;
    uint64_t written = m_written.load(std::memory_order_relaxed);
    int32_t at = static_cast<int32_t>(written % static_cast<uint64_t>(m_ringFrames));
    // The part before the ring's end goes first and the remainder to its start: with 1024 frames,
    // at = 900 and frames = 200, 124 go to 900 and 76 to 0.
    int32_t first = std::min(frames, m_ringFrames - at);
    CopyIn(at, silent ? nullptr : m_scratch.data(), first);
    CopyIn(0, silent ? nullptr : m_scratch.data() + static_cast<size_t>(first) * m_frameSize, frames - first);
    // Published after the copies, so a callback that sees the new count also sees the samples.
    m_written.store(written + static_cast<uint64_t>(frames), std::memory_order_release);
    return true;
  }

 private:
  void CopyIn(int32_t at, const uint8_t* from, int32_t frames) {
    if (frames <= 0) return;
    uint8_t* to = m_ring.data() + static_cast<size_t>(at) * m_frameSize;
    size_t bytes = static_cast<size_t>(frames) * m_frameSize;
    if (from) std::memcpy(to, from, bytes);
    else std::memset(to, 0, bytes);
  }

  void Signal() {
    {
      // Setting the flag under the mutex keeps a waiter from missing it between its test and its
      // sleep.
      std::lock_guard<std::mutex> lock(m_eventMutex);
      m_event = true;
    }
    m_eventCond.notify_one();
  }

  // Runs on SDL's audio thread and must fill all of stream, whatever is queued.
  static void SDLCALL Callback(void* user, Uint8* stream, int length) {
    auto* self = static_cast<SdlOutputEndpoint*>(user);
    const int32_t frameSize = self->m_frameSize;
    const int32_t wantedFrames = length / frameSize;
    uint64_t read = self->m_read.load(std::memory_order_relaxed);
    uint64_t written = self->m_written.load(std::memory_order_acquire);
    // Takes no more than is queued: with 512 wanted and 300 queued, 300 are copied and the last
    // 212 become silence.
    int32_t frames = static_cast<int32_t>(std::min<uint64_t>(written - read, static_cast<uint64_t>(wantedFrames)));
    int32_t at = static_cast<int32_t>(read % static_cast<uint64_t>(self->m_ringFrames));
    int32_t first = std::min(frames, self->m_ringFrames - at);
    std::memcpy(stream, self->m_ring.data() + static_cast<size_t>(at) * frameSize, static_cast<size_t>(first) * frameSize);
    std::memcpy(stream + static_cast<size_t>(first) * frameSize, self->m_ring.data(),
                static_cast<size_t>(frames - first) * frameSize);
    // An underrun plays silence (both sample types the layer opens are signed).
    std::memset(stream + static_cast<size_t>(frames) * frameSize, 0, static_cast<size_t>(length) - static_cast<size_t>(frames) * frameSize);
    // Advanced only after both copies; earlier, the writer could overwrite frames still being
    // read.
    self->m_read.store(read + static_cast<uint64_t>(frames), std::memory_order_release);
    // Signals even when nothing was queued, so that the waiting thread wakes and refills the ring.
    self->Signal();
  }

  SDL_AudioDeviceID m_device = 0;
  bool m_sdlStarted = false;
  int32_t m_frameSize = 0;
  int32_t m_ringFrames = 0;
  std::vector<uint8_t> m_ring;
  std::vector<uint8_t> m_scratch;
  std::atomic<uint64_t> m_written{0};  // frames ever written
  std::atomic<uint64_t> m_read{0};     // frames ever taken by the callback
  std::mutex m_eventMutex;
  std::condition_variable m_eventCond;
  bool m_event = false;
};

AudioOutputEndpoint* CreateSdlEndpoint() { return new SdlOutputEndpoint(); }

std::atomic<AudioOutputFactory> s_factory{nullptr};

}  // namespace

AudioOutputEndpoint* AudioOutput_CreateEndpoint() {
  AudioOutputFactory factory = s_factory.load();
  // Either way the caller receives a new object to delete.
  return factory ? factory() : CreateSdlEndpoint();
}

void AudioOutput_SetFactory(AudioOutputFactory factory) { s_factory.store(factory); }
