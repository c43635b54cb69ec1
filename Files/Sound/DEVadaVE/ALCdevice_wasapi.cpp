// The output device over the platform's output endpoint: its thread waits for
// the endpoint's buffer event and fills exactly the free part of the buffer.
#include "Files/Sound/DEVadaVE/ALu.h"

namespace {

// What the mixer asks the endpoint for first.
constexpr AudioStreamFormat kWanted{48000, 2, 32, true};

}  // namespace

ALCdevice_wasapi::~ALCdevice_wasapi() {
  thread->WaitForExit();
  if (m_endpoint) {
    m_endpoint->Close();
    delete m_endpoint;
  }
}

void ALCdevice_wasapi::OpenPlayback(const char*) {
  AudioOutputEndpoint* endpoint = AudioOutput_CreateEndpoint();
  AudioStreamFormat stream;
  bool opened = endpoint && endpoint->Open(kWanted, true, &stream);
  int32_t alFormat = opened ? ALC_FormatFromStreamFormat(stream) : 0;
  if (opened && alFormat == 0) {
    // The endpoint's own shape is not one the mixer writes (a channel count
    // without a speaker layout, another sample size): take stereo float at
    // its rate and let the endpoint convert.
    AudioStreamFormat wanted = kWanted;
    wanted.frequency = stream.frequency;
    endpoint->Close();
    opened = endpoint->Open(wanted, false, &stream);
    alFormat = opened ? ALC_FormatFromStreamFormat(stream) : 0;
  }
  if (!opened || alFormat == 0 || endpoint->BufferFrames() < 1) {
    if (endpoint) {
      endpoint->Close();
      delete endpoint;
    }
    AL_SetError(nullptr, AL_INVALID_VALUE);
    return;
  }
  m_endpoint = endpoint;
  m_bufferFrames = endpoint->BufferFrames();
  // The endpoint starts on silence.
  int32_t padding = endpoint->Padding();
  int32_t free = m_bufferFrames - padding;
  if (padding >= 0 && free > 0 && endpoint->GetBuffer(free)) endpoint->ReleaseBuffer(free, true);
  frequency = stream.frequency;
  numChannels = stream.channels;
  format = alFormat;
}

void ALCdevice_wasapi::ClosePlayback() {
  if (m_endpoint) m_endpoint->Stop();
}

void ALCdevice_wasapi::ResetPlayback() {
  if (m_endpoint && !m_endpoint->Start()) AL_SetError(nullptr, AL_INVALID_VALUE);
}

void ALCdevice_wasapi::StartPlayback() {
  if (m_endpoint) thread->Start(&PlaybackThread, this, "ALCdevice_wasapi playback", kThreadPriorityTimeCritical);
}

int ALCdevice_wasapi::PlaybackThread(Thread* thread) {
  auto* device = static_cast<ALCdevice_wasapi*>(thread->argument);
  AudioOutputEndpoint* endpoint = device->m_endpoint;
  while (!thread->stop.load()) {
    endpoint->WaitForBufferEvent(2000);
    if (thread->stop.load()) break;
    int32_t padding = endpoint->Padding();
    if (padding < 0) return 1;
    int32_t frames = device->m_bufferFrames - padding;
    if (frames <= 0) continue;
    uint8_t* memory = endpoint->GetBuffer(frames);
    if (!memory) return 1;
    ALu_MixData(device, memory, frames);
    ALu_AdvanceSources(device, frames);
    if (!endpoint->ReleaseBuffer(frames, false)) return 1;
  }
  return 0;
}
