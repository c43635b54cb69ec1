// Capture: the list of capture endpoints, opening one by its name, and the
// recording thread that turns its packets into 16-bit mono samples at
// 16000 Hz in a ring that the main thread reads.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Sound/DEVadaVE/ALCdevice.h"
#include "Files/Sound/DEVadaVE/RingBuffer.h"
#include "Linux/Audio/AudioCapture.h"
#include "Platform/Console.h"

namespace {

constexpr int32_t kCaptureRate = 16000;
constexpr int32_t kCaptureSamples = 32000;
constexpr int32_t kListBytes = 1024;
constexpr int32_t kMaxOutputPerPacket = 2047;

// The names of the active capture endpoints, each NUL-terminated, the list
// ended by an empty name. Rebuilt by every enumeration; a name's position is
// the endpoint index used to open it.
char s_deviceList[kListBytes];

// A scaled sample as a 16-bit value, truncated; out-of-range input is held
// at the ends of the range and NaN is silence.
int16_t Clamp16(float scaled) {
  if (scaled >= 32767.0f) return 32767;
  if (scaled > -32768.0f) return static_cast<int16_t>(scaled);
  if (scaled <= -32768.0f) return -32768;
  return 0;
}

}  // namespace

const char* ALC_EnumerateCaptureDevices() {
  std::memset(s_deviceList, 0, sizeof s_deviceList);
  std::vector<std::string> names;
  AudioCapture_Backend()->EnumerateDevices(&names);
  int32_t used = 0;
  for (size_t i = 0; i < names.size(); i++) {
    const std::string& name = names[i];
    // The name, its NUL, and the empty name that ends the list must fit.
    if (used + int32_t(name.size()) + 2 > kListBytes) {
      g_ReleaseConsole->Output("out of space for device string %d\n", int32_t(i));
      break;
    }
    std::memcpy(s_deviceList + used, name.c_str(), name.size() + 1);
    used += int32_t(name.size()) + 1;
  }
  return s_deviceList;
}

ALCdevice_capture_wasapi::ALCdevice_capture_wasapi() {
  std::memset(m_input, 0, sizeof m_input);
  std::memset(m_output, 0, sizeof m_output);
}

ALCdevice_capture_wasapi::~ALCdevice_capture_wasapi() {
  thread->WaitForExit();
  delete m_endpoint;
  delete ring;
}

void ALCdevice_capture_wasapi::OpenCapture(int32_t rate, int32_t bufferSamples) {
  AudioStreamFormat wanted{rate, 1, 32, true};
  AudioStreamFormat stream;
  bool closest = false;
  captureRate = rate;
  captureChannels = 1;
  captureBits = 32;
  captureFloat = true;
  m_endpoint = AudioCapture_Backend()->Open(endpointIndex, wanted, &stream, &closest);
  if (!m_endpoint) {
    g_ReleaseConsole->Output("m_pDevice->Activate failed with return 0x%08x\n", 0x80004005u);
    return;
  }
  if (closest) g_ReleaseConsole->Output("m_pAudioClient->GetMixFormat failed, using closest match\n");
  captureRate = stream.frequency;
  captureChannels = stream.channels;
  captureBits = stream.bitsPerSample;
  captureFloat = stream.isFloat;
  m_endpoint->Start();
  ring = new RingBuffer(static_cast<uint32_t>(bufferSamples) * 2u);
  thread->Start(&CaptureThread, this, "ALCdevice_capture_wasapi recording", kThreadPriorityNormal);
}

void ALCdevice_capture_wasapi::CloseCapture() {
  if (m_endpoint) m_endpoint->Stop();
  SignalStop();
  thread->WaitForExit();
}

int32_t ALCdevice_capture_wasapi::CaptureSamples(void* buffer, int32_t count) {
  if (!ring || !buffer || count <= 0) return 0;
  return static_cast<int32_t>(ring->Read(buffer, static_cast<uint32_t>(count) * 2u));
}

int32_t ALCdevice_capture_wasapi::AvailableSamples() {
  return ring ? static_cast<int32_t>(ring->Available() / 2u) : 0;
}

void ALCdevice_capture_wasapi::ConvertPacket(const void* data, int32_t frames, bool silent) {
  // The packet into the input scratch (silence while stopped), at most its 8192 bytes.
  const int32_t frameBytes = captureBits / 8 * captureChannels;
  if (frameBytes <= 0) return;
  const int32_t fitting = int32_t(sizeof m_input) / frameBytes;
  if (frames > fitting) frames = fitting;
  if (frames <= 0) return;
  const size_t bytes = size_t(frames) * size_t(frameBytes);
  if (silent || !capturing.load() || !data) std::memset(m_input, 0, bytes);
  else std::memcpy(m_input, data, bytes);

  int32_t produced = 0;
  if (captureBits == 16 && captureChannels == 1 && !captureFloat) {
    produced = frames < kMaxOutputPerPacket ? frames : kMaxOutputPerPacket;
    std::memcpy(m_output, m_input, size_t(produced) * 2);
  } else if (captureBits == 32 && captureFloat && (captureChannels == 1 || captureChannels == 2)) {
    // Nearest-sample resampling to 16000 Hz in 1/16384-sample steps.
    const uint32_t step = static_cast<uint32_t>(float(captureRate) / 16000.0f * 16384.0f);
    if (step == 0) return;
    uint64_t position = 0;
    while (produced < kMaxOutputPerPacket && (position >> 14) < uint64_t(frames)) {
      const size_t at = size_t(position >> 14);
      if (captureChannels == 1) {
        m_output[produced] = Clamp16(m_input[at] * 32767.0f);
      } else {
        const float left = m_input[at * 2];
        const float right = m_input[at * 2 + 1];
        m_output[produced] = Clamp16((left * 32767.0f + right * 32767.0f) * 0.5f);
      }
      produced++;
      position += step;
    }
  } else {
    g_ReleaseConsole->Output("Unhandled input format : %d channels, %d bits per sample\n", captureChannels,
                             captureBits);
    return;
  }
  // Whole samples only, so the ring never holds half of one.
  const uint32_t room = ring->Size() - 1u - ring->Available();
  uint32_t write = uint32_t(produced) * 2u;
  if (write > room) write = room & ~1u;
  if (write > 0) ring->Write(m_output, write);
}

int ALCdevice_capture_wasapi::CaptureThread(Thread* thread) {
  auto* device = static_cast<ALCdevice_capture_wasapi*>(thread->argument);
  AudioCaptureEndpoint* endpoint = device->m_endpoint;
  while (!thread->stop.load()) {
    int32_t packet = endpoint->NextPacketFrames();
    if (packet < 0) {
      g_ReleaseConsole->Output("m_captureClient->GetNextPacketSize failed : 0x%08x\n", 0x80004005u);
      return 1;
    }
    if (packet == 0) {
      // Nothing recorded yet: give the endpoint a moment instead of spinning a core.
      Thread_Sleep(1);
      continue;
    }
    while (packet > 0 && !thread->stop.load()) {
      int32_t frames = packet;
      bool silent = false;
      const void* data = endpoint->GetPacket(&frames, &silent);
      if (!data) {
        g_ReleaseConsole->Output("m_captureClient->GetBuffer failed to read data : 0x%08x\n", 0x80004005u);
        return 1;
      }
      if (frames != packet) {
        g_ReleaseConsole->Output(
            "m_captureClient->GetBuffer returning pNumFramesToRead not as expected (%d != %d)\n", frames, packet);
      }
      // Only the frames the packet really holds are read.
      device->ConvertPacket(data, frames < packet ? frames : packet, silent);
      if (!endpoint->ReleasePacket(frames)) {
        g_ReleaseConsole->Output("m_captureClient->ReleaseBuffer failed to release data : 0x%08x\n", 0x80004005u);
        return 1;
      }
      packet = endpoint->NextPacketFrames();
      if (packet < 0) {
        g_ReleaseConsole->Output("m_captureClient->GetNextPacketSize failed : 0x%08x\n", 0x80004005u);
        return 1;
      }
    }
  }
  return 0;
}

ALCdevice_struct* alcCaptureOpenDevice(const char* name, uint32_t, int32_t, int32_t) {
  int32_t index = -1;
  int32_t position = 0;
  if (name) {
    for (const char* entry = s_deviceList; *entry; entry += std::strlen(entry) + 1, position++) {
      if (std::strcmp(entry, name) == 0) {
        index = position;
        break;
      }
    }
  }
  if (index < 0) {
    g_ReleaseConsole->Output("could not find device %s\n", name ? name : "(null)");
    return nullptr;
  }
  auto* device = new ALCdevice_capture_wasapi();
  device->endpointIndex = index;
  device->OpenCapture(kCaptureRate, kCaptureSamples);
  if (!device->IsOpen()) {
    delete device;
    return nullptr;
  }
  return device;
}

bool alcCaptureCloseDevice(ALCdevice_struct* device) {
  if (!device) return false;
  device->StopCapture();
  device->CloseCapture();
  delete device;
  return true;
}

void alcCaptureStart(ALCdevice_struct* device) {
  if (device) device->StartCapture();
}

void alcCaptureStop(ALCdevice_struct* device) {
  if (device) device->StopCapture();
}

void alcCaptureSamples(ALCdevice_struct* device, void* buffer, int32_t count) {
  if (device) device->CaptureSamples(buffer, count);
}
