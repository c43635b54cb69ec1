/*
 * Plays a capture device out of packets that a test queues. Open picks a scripted device and hands
 * out an endpoint that holds only a pointer to the backend, so the backend must outlive it. Push
 * appends to the packet queue and GetPacket takes from its front, while the backend's mutex guards
 * the queue and the started flag between the two sides.
 */
#include "support/ScriptedAudioCapture.h"

#include <cstring>

namespace {

class ScriptedCaptureEndpoint final : public AudioCaptureEndpoint {
 public:
  explicit ScriptedCaptureEndpoint(ScriptedAudioCaptureBackend* backend) : m_backend(backend) {}

  bool Start() override {
    std::lock_guard<std::mutex> lock(m_backend->mutex);
    m_backend->started = true;
    return true;
  }
  void Stop() override {
    std::lock_guard<std::mutex> lock(m_backend->mutex);
    m_backend->started = false;
  }

  int32_t NextPacketFrames() override {
    std::lock_guard<std::mutex> lock(m_backend->mutex);
    return m_backend->packets.empty() ? 0 : m_backend->packets.front().frames;
  }

  const void* GetPacket(int32_t* frames, bool* silent) override {
    std::lock_guard<std::mutex> lock(m_backend->mutex);
    if (m_backend->packets.empty()) return nullptr;
    // The packet is moved into m_current before the pop, so the returned bytes stay valid until
    // the next successful GetPacket. With frames 160 and shortBy 10, NextPacketFrames announces
    // 160 but this call delivers 150.
    m_current = std::move(m_backend->packets.front());
    m_backend->packets.pop_front();
    *frames = m_current.frames - m_current.shortBy;
    *silent = m_current.silent;
    return m_current.bytes.data();
  }

  // GetPacket has already taken the packet off the queue, so nothing is left to do.
  bool ReleasePacket(int32_t) override { return true; }

 private:
  ScriptedAudioCaptureBackend* m_backend;
  ScriptedAudioCaptureBackend::Packet m_current;
};

bool SameStream(const AudioStreamFormat& a, const AudioStreamFormat& b) {
  return a.frequency == b.frequency && a.channels == b.channels && a.bitsPerSample == b.bitsPerSample &&
         a.isFloat == b.isFloat;
}

}  // namespace

bool ScriptedAudioCaptureBackend::EnumerateDevices(std::vector<std::string>* names) {
  names->clear();
  for (const Device& d : devices) names->push_back(d.name);
  return true;
}

AudioCaptureEndpoint* ScriptedAudioCaptureBackend::Open(int32_t index, const AudioStreamFormat& want,
                                                        AudioStreamFormat* obtained, bool* closestMatch) {
  // Recorded before the index check, so failed opens appear in wanted as well.
  wanted.push_back(want);
  if (index < 0 || index >= static_cast<int32_t>(devices.size()) || devices[static_cast<size_t>(index)].failOpen) {
    return nullptr;
  }
  openedIndex = index;
  *obtained = devices[static_cast<size_t>(index)].stream;
  *closestMatch = !SameStream(*obtained, want);
  // The backend keeps no pointer to the endpoint, so freeing it falls to the caller.
  return new ScriptedCaptureEndpoint(this);
}

void ScriptedAudioCaptureBackend::Push(const void* bytes, size_t size, int32_t frames, bool silent, int32_t shortBy) {
  Packet packet;
  packet.bytes.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
  packet.frames = frames;
  packet.silent = silent;
  packet.shortBy = shortBy;
  std::lock_guard<std::mutex> lock(mutex);
  packets.push_back(std::move(packet));
}

size_t ScriptedAudioCaptureBackend::Pending() {
  std::lock_guard<std::mutex> lock(mutex);
  return packets.size();
}
