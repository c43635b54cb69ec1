// A scripted capture back end for tests: a list of named endpoints, each with
// the stream it gives, and packets the test pushes for the engine to read.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "Linux/Audio/AudioCapture.h"

class ScriptedAudioCaptureBackend final : public AudioCaptureBackend {
 public:
  struct Device {
    std::string name;
    AudioStreamFormat stream{16000, 1, 32, true};  // what Open gives
    bool failOpen = false;
  };
  struct Packet {
    std::vector<uint8_t> bytes;
    int32_t frames = 0;
    bool silent = false;
    int32_t shortBy = 0;  // GetPacket gives this many frames fewer than announced
  };

  bool EnumerateDevices(std::vector<std::string>* names) override;
  AudioCaptureEndpoint* Open(int32_t index, const AudioStreamFormat& wanted, AudioStreamFormat* obtained,
                             bool* closestMatch) override;

  // Queues a packet of frames frames (bytes in the device's stream format).
  void Push(const void* bytes, size_t size, int32_t frames, bool silent = false, int32_t shortBy = 0);
  // Packets not yet read by the engine.
  size_t Pending();

  std::vector<Device> devices;
  std::vector<AudioStreamFormat> wanted;  // what each open asked for
  int32_t openedIndex = -1;
  bool started = false;

  std::mutex mutex;
  std::deque<Packet> packets;
};

// Installs a scripted capture back end for a scope and puts SDL's back.
class ScriptedAudioCaptureScope {
 public:
  ScriptedAudioCaptureScope() { AudioCapture_SetBackend(&backend); }
  ~ScriptedAudioCaptureScope() { AudioCapture_SetBackend(nullptr); }
  ScriptedAudioCaptureScope(const ScriptedAudioCaptureScope&) = delete;
  ScriptedAudioCaptureScope& operator=(const ScriptedAudioCaptureScope&) = delete;

  ScriptedAudioCaptureBackend backend;
};
