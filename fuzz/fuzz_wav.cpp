// Fuzzes the WAV reader: the input is a WAV image. A buffer made over it is
// played for one mixed block, so the mixer reads every sample it was given.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Files/Sound/Audio_Wav.h"
#include "Files/Sound/DEVadaVE/ALu.h"
#include "fuzz/FuzzSupport.h"

namespace {

// A current context on a device without a thread: blocks are mixed here.
ALCdevice_struct* Device() {
  static ALCdevice_struct* device = [] {
    auto* d = new ALCdevice_struct();
    d->format = AL_FORMAT_STEREO_FLOAT32;
    ALC_ConfigureDevice(d);
    alcMakeContextCurrent(alcCreateContext(d, nullptr));
    return d;
  }();
  return device;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceConsoles();
  ALCdevice_struct* device = Device();
  std::vector<uint8_t> image(data, data + size);
  const int32_t buffer = WAV_LoadBuffer(image.data(), static_cast<uint32_t>(image.size()));
  if (buffer != 0) {
    int32_t source = 0;
    alGenSources(1, &source);
    alSourcei(source, AL_SOURCE_DIRECT, 1);
    alSourcei(source, AL_BUFFER, buffer);
    alSourcePlay(source);
    std::vector<float> out(2 * 1024);
    ALu_MixData(device, out.data(), 1024);
    ALu_AdvanceSources(device, 1024);
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    alDeleteSources(1, &source);
    alDeleteBuffers(1, &buffer);
  }
  alGetError();
  return 0;
}
