// The mixer's devices: where the mix goes (output) or where recorded sound
// comes from (capture). ALCdevice_wasapi renders through the output layer of
// Linux/Audio, driven by the endpoint's buffer event; ALCdevice_null discards
// the mix but keeps real time with its own clock (the fallback when no output
// endpoint opens); ALCdevice_capture_wasapi records from a named capture
// endpoint into a ring of 16-bit mono samples at 16000 Hz.
#pragma once

#include <atomic>
#include <cstdint>

#include "Files/Sound/DEVadaVE/ALContext.h"
#include "Linux/Audio/AudioOutput.h"
#include "Platform/Thread.h"

class RingBuffer;
class AudioCaptureEndpoint;

constexpr int PANNING_ROWS = 512;

class ALCdevice_struct {
 public:
  ALCdevice_struct();
  virtual ~ALCdevice_struct();
  ALCdevice_struct(const ALCdevice_struct&) = delete;
  ALCdevice_struct& operator=(const ALCdevice_struct&) = delete;

  virtual void OpenPlayback(const char* name) {}
  virtual void ClosePlayback() {}
  virtual void ResetPlayback() {}
  virtual void StartPlayback() {}
  virtual void StopPlayback() {}
  virtual void OpenCapture(int32_t frequency, int32_t bufferSamples) {}
  virtual void CloseCapture() {}
  virtual void StartCapture() {}
  virtual void StopCapture() {}
  // Copies up to count samples out; answers the bytes copied.
  virtual int32_t CaptureSamples(void* buffer, int32_t count) { return 0; }
  virtual int32_t AvailableSamples() { return 0; }

  int32_t format = AL_FORMAT_STEREO16;
  int32_t frequency = 48000;
  int32_t updateSize = 1600;  // frames per block of the null device
  uint32_t mask = 1;          // compared with the sources' listener masks

  // Panning data, filled by ALC_ConfigureDevice.
  int32_t numChannels = 0;                  // output slots that receive gains
  int32_t slotChannel[OUTPUT_CHANNELS] = {};  // the output channel of each slot
  float panningTable[PANNING_ROWS][OUTPUT_CHANNELS] = {};

  Thread* thread;             // the device's mixing or recording thread
  void* mixBuffer = nullptr;  // the null device's block

 protected:
  // Sets the stop flag under the thread's own lock.
  void SignalStop();
};

class ALCdevice_null final : public ALCdevice_struct {
 public:
  void StartPlayback() override;
  void StopPlayback() override { SignalStop(); }

 private:
  static int MixThread(Thread* thread);
};

// Output through the platform's output endpoint.
class ALCdevice_wasapi final : public ALCdevice_struct {
 public:
  ~ALCdevice_wasapi() override;
  void OpenPlayback(const char* name) override;
  void ClosePlayback() override;
  void ResetPlayback() override;
  void StartPlayback() override;
  void StopPlayback() override { SignalStop(); }

 private:
  static int PlaybackThread(Thread* thread);
  AudioOutputEndpoint* m_endpoint = nullptr;
  int32_t m_bufferFrames = 0;
};

class ALCdevice_capture_wasapi final : public ALCdevice_struct {
 public:
  ALCdevice_capture_wasapi();
  ~ALCdevice_capture_wasapi() override;
  void OpenCapture(int32_t rate, int32_t bufferSamples) override;
  void CloseCapture() override;
  void StartCapture() override { capturing = true; }
  void StopCapture() override { capturing = false; }
  int32_t CaptureSamples(void* buffer, int32_t count) override;
  int32_t AvailableSamples() override;

  // Whether the endpoint, its stream and the ring all exist (the open worked).
  bool IsOpen() const { return m_endpoint != nullptr && ring != nullptr; }

  int32_t endpointIndex = -1;  // position of the endpoint in the device list
  RingBuffer* ring = nullptr;
  int32_t captureRate = 16000;
  int32_t captureChannels = 0;
  int32_t captureBits = 0;
  bool captureFloat = false;
  std::atomic<bool> capturing{false};

 private:
  static int CaptureThread(Thread* thread);
  void ConvertPacket(const void* data, int32_t frames, bool silent);
  AudioCaptureEndpoint* m_endpoint = nullptr;
  float m_input[2048];    // one packet as it came
  int16_t m_output[2048];  // the packet as 16-bit mono at 16000 Hz
};

// The AL format of an endpoint stream the mixer can write into, or 0 when the
// mixer writes no such frames (the device then asks for stereo float).
int32_t ALC_FormatFromStreamFormat(const AudioStreamFormat& stream);
