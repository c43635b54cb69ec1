/*
 * Stands in for a sound device whose buffer is drained by the test instead of by hardware. The
 * engine side fills a scratch buffer and ReleaseBuffer appends it to queued; Consume then moves
 * bytes from queued to played and fires the buffer event. One mutex and one condition variable
 * serve both directions, so every waiter rechecks its own condition after a wake. The endpoint
 * reaches the shared state through s_state, which is set only while a scope object lives.
 */
#include "support/ScriptedAudioOutput.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

ScriptedAudioOutputState* s_state = nullptr;

class ScriptedOutputEndpoint final : public AudioOutputEndpoint {
 public:
  explicit ScriptedOutputEndpoint(ScriptedAudioOutputState* state) : m_state(state) {}

  bool Open(const AudioStreamFormat& wanted, bool ownShape, AudioStreamFormat* obtained) override {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->openWanted.push_back(wanted);
    m_state->openOwnShape.push_back(ownShape);
    if (m_state->failOpen) return false;
    *obtained = ownShape ? m_state->endpointFormat : wanted;
    m_state->stream = *obtained;
    // Bytes per frame: 32 bits and 2 channels give 32 / 8 * 2 = 8.
    m_state->frameSize = obtained->bitsPerSample / 8 * obtained->channels;
    // A new open drops bytes left over from the last stream, but played keeps its history.
    m_state->queued.clear();
    m_state->closed = false;
    m_open = true;
    return true;
  }

  void Close() override {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (m_open) m_state->closed = true;
    m_open = false;
  }

  int32_t BufferFrames() override { return m_state->bufferFrames; }

  bool Start() override {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->started = true;
    return m_open;
  }

  void Stop() override {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->started = false;
    // Setting the event lets a thread blocked in WaitForBufferEvent return at once instead of
    // sitting out its timeout.
    m_state->event = true;
    m_state->changed.notify_all();
  }

  bool WaitForBufferEvent(int32_t milliseconds) override {
    std::unique_lock<std::mutex> lock(m_state->mutex);
    bool set = m_state->changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                         [this] { return m_state->event; });
    // The event resets once seen. One fired before the wait began is still noticed, and several
    // fired in between count as one.
    m_state->event = false;
    return set;
  }

  int32_t Padding() override {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (!m_open) return -1;
    return static_cast<int32_t>(m_state->queued.size() / static_cast<size_t>(m_state->frameSize));
  }

  uint8_t* GetBuffer(int32_t frames) override {
    if (!m_open || frames < 0) return nullptr;
    // Sized and zeroed anew on each call; this size is also the upper limit that ReleaseBuffer
    // accepts.
    m_scratch.assign(static_cast<size_t>(frames) * m_state->frameSize, 0);
    return m_scratch.data();
  }

  bool ReleaseBuffer(int32_t frames, bool silent) override {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    size_t bytes = static_cast<size_t>(frames) * m_state->frameSize;
    if (!m_open || bytes > m_scratch.size()) return false;
    if (silent) std::fill(m_scratch.begin(), m_scratch.begin() + static_cast<std::ptrdiff_t>(bytes), 0);
    m_state->queued.insert(m_state->queued.end(), m_scratch.begin(), m_scratch.begin() + static_cast<std::ptrdiff_t>(bytes));
    m_state->changed.notify_all();
    return true;
  }

 private:
  ScriptedAudioOutputState* m_state;
  std::vector<uint8_t> m_scratch;
  bool m_open = false;
};

AudioOutputEndpoint* CreateScripted() { return new ScriptedOutputEndpoint(s_state); }

}  // namespace

int32_t ScriptedAudioOutputState::Consume(int32_t frames) {
  std::lock_guard<std::mutex> lock(mutex);
  if (frameSize <= 0) return 0;
  // Takes no more than is queued: at 8 bytes a frame, asking for 100 frames with 480 bytes queued
  // takes 480 bytes and answers 60.
  size_t bytes = std::min(queued.size(), static_cast<size_t>(frames) * frameSize);
  played.insert(played.end(), queued.begin(), queued.begin() + static_cast<std::ptrdiff_t>(bytes));
  queued.erase(queued.begin(), queued.begin() + static_cast<std::ptrdiff_t>(bytes));
  event = true;
  changed.notify_all();
  return static_cast<int32_t>(bytes / static_cast<size_t>(frameSize));
}

bool ScriptedAudioOutputState::WaitQueued(int32_t frames, int32_t milliseconds) {
  std::unique_lock<std::mutex> lock(mutex);
  return changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] {
    return frameSize > 0 && queued.size() >= static_cast<size_t>(frames) * frameSize;
  });
}

ScriptedAudioOutputScope::ScriptedAudioOutputScope() {
  // The state pointer must be in place before the factory is installed, because CreateScripted
  // passes it to each endpoint. The destructor undoes the two in reverse order.
  s_state = &state;
  AudioOutput_SetFactory(&CreateScripted);
}

ScriptedAudioOutputScope::~ScriptedAudioOutputScope() {
  AudioOutput_SetFactory(nullptr);
  s_state = nullptr;
}
