// The audio output layer: the default output endpoint as a buffer of frames
// that the endpoint drains at its own pace. The engine waits for the buffer
// event, asks how much is still queued, fills the free part and releases it.
// The real back end is an SDL2 audio device; another back end of the same
// interface can be chosen at start-up.
#pragma once

#include <cstdint>

// The shape of a stream of interleaved samples.
struct AudioStreamFormat {
  int32_t frequency = 0;
  int32_t channels = 0;
  int32_t bitsPerSample = 0;
  bool isFloat = false;
};

class AudioOutputEndpoint {
 public:
  virtual ~AudioOutputEndpoint() = default;
  // Opens the default endpoint, paused. With ownShape the endpoint keeps its
  // own rate and channel count (reported in obtained); without, it takes the
  // wanted shape and converts itself. False when no endpoint opens.
  virtual bool Open(const AudioStreamFormat& wanted, bool ownShape, AudioStreamFormat* obtained) = 0;
  virtual void Close() = 0;
  // Frames the endpoint buffer holds.
  virtual int32_t BufferFrames() = 0;
  virtual bool Start() = 0;
  // Pauses the endpoint and wakes a waiter of the buffer event.
  virtual void Stop() = 0;
  // Waits until the endpoint took frames (or Stop), at most milliseconds.
  // False on time-out.
  virtual bool WaitForBufferEvent(int32_t milliseconds) = 0;
  // Frames written and not yet taken by the endpoint; -1 when it failed.
  virtual int32_t Padding() = 0;
  // Zero-filled memory for frames frames (at most the free part), or null.
  virtual uint8_t* GetBuffer(int32_t frames) = 0;
  // Queues the frames written into the last GetBuffer (silence when silent).
  virtual bool ReleaseBuffer(int32_t frames, bool silent) = 0;
};

// A new endpoint object of the back end in use (not yet open).
AudioOutputEndpoint* AudioOutput_CreateEndpoint();
// Replaces the back end's endpoint maker (null: back to SDL).
using AudioOutputFactory = AudioOutputEndpoint* (*)();
void AudioOutput_SetFactory(AudioOutputFactory factory);
