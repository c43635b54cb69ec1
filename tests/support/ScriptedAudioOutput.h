// A scripted output endpoint for tests: it opens with the shape the test
// gives it, and the test takes the queued frames itself with Consume, which
// fires the buffer event like a real endpoint draining its buffer.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "Linux/Audio/AudioOutput.h"

struct ScriptedAudioOutputState {
  // Set by the test before the device opens.
  bool failOpen = false;
  AudioStreamFormat endpointFormat{48000, 2, 32, true};  // the endpoint's own shape
  int32_t bufferFrames = 480;

  // What the engine asked for: the wanted shape and the ownShape flag of each open.
  std::vector<AudioStreamFormat> openWanted;
  std::vector<bool> openOwnShape;
  AudioStreamFormat stream;  // the stream of the last open
  bool started = false;
  bool closed = false;
  std::vector<uint8_t> played;  // every byte the endpoint took, in order

  // Takes up to frames queued frames into played and fires the buffer event;
  // answers the frames taken.
  int32_t Consume(int32_t frames);
  // Waits (up to milliseconds) until at least frames frames are queued.
  bool WaitQueued(int32_t frames, int32_t milliseconds);

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<uint8_t> queued;  // released, not yet taken
  bool event = false;
  int32_t frameSize = 0;
};

// Installs the scripted endpoint for a scope and puts the previous maker back.
class ScriptedAudioOutputScope {
 public:
  ScriptedAudioOutputScope();
  ~ScriptedAudioOutputScope();
  ScriptedAudioOutputScope(const ScriptedAudioOutputScope&) = delete;
  ScriptedAudioOutputScope& operator=(const ScriptedAudioOutputScope&) = delete;

  ScriptedAudioOutputState state;
};
