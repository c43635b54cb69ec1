// Fuzzes whole-sound Ogg Vorbis decoding from memory: the input is the
// sound's compressed bytes. The seek callback is driven by the first bytes too.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/DEVadaVE/ALu.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceConsoles();
  static ALCdevice_struct* device = [] {
    auto* d = new ALCdevice_struct();
    d->format = AL_FORMAT_STEREO_FLOAT32;
    ALC_ConfigureDevice(d);
    alcMakeContextCurrent(alcCreateContext(d, nullptr));
    return d;
  }();
  (void)device;
  std::vector<uint8_t> bytes(data, data + size);

  if (size >= 9) {
    OggMemSource source{bytes.data(), static_cast<uint32_t>(size), 0};
    int64_t offset;
    std::memcpy(&offset, data, 8);
    OggMem_Seek(&source, offset, data[8] % 4);
    uint8_t out[64];
    OggMem_Read(out, 1, sizeof out, &source);
    OggMem_Tell(&source);
  }

  CAudioSound sound;
  sound.compressedData = bytes.empty() ? nullptr : bytes.data();
  sound.compressedSize = static_cast<uint32_t>(bytes.size());
  int32_t buffer = DecompressOgg(&sound, "fuzz");
  if (buffer != 0) alDeleteBuffers(1, &buffer);
  alGetError();
  return 0;
}
