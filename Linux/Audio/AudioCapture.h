// The audio capture layer: the list of capture endpoints and a stream of
// packets from one of them. The real back end is SDL2's capture devices;
// another back end is chosen with AudioCapture_SetBackend.
#pragma once

#include <string>
#include <vector>

#include "Linux/Audio/AudioOutput.h"

class AudioCaptureEndpoint {
 public:
  virtual ~AudioCaptureEndpoint() = default;
  virtual bool Start() = 0;
  virtual void Stop() = 0;
  // Frames in the next packet: 0 when none is ready, -1 when the stream failed.
  virtual int32_t NextPacketFrames() = 0;
  // The next packet's samples in the stream's format, valid until
  // ReleasePacket. frames holds the packet size on entry and the frames given
  // on return; silent tells that the packet is silence. Null when the read failed.
  virtual const void* GetPacket(int32_t* frames, bool* silent) = 0;
  virtual bool ReleasePacket(int32_t frames) = 0;
};

class AudioCaptureBackend {
 public:
  virtual ~AudioCaptureBackend() = default;
  // The names of the active capture endpoints, in endpoint order.
  virtual bool EnumerateDevices(std::vector<std::string>* names) = 0;
  // Opens endpoint index asking for the wanted stream. obtained receives the
  // stream it gives; closestMatch tells that it differs from the wanted one.
  // Null when it does not open.
  virtual AudioCaptureEndpoint* Open(int32_t index, const AudioStreamFormat& wanted, AudioStreamFormat* obtained,
                                     bool* closestMatch) = 0;
};

AudioCaptureBackend* AudioCapture_Backend();
void AudioCapture_SetBackend(AudioCaptureBackend* backend);  // null: back to SDL
