// The RIFF/WAVE reader: chunks are walked until "data", after a "fmt " of
// plain PCM; the buffer is made over the image's own sample bytes.
#include "Files/Sound/Audio_Wav.h"

#include <cstring>

#include "Files/Sound/DEVadaVE/AL.h"

namespace {

// Reads all n bytes or none: a short image leaves the cursor where it was. Together with Skip this
// keeps the cursor from passing the end of the image.
bool Read(WavCursor* c, void* out, uint32_t n) {
  if (c->remaining < n) return false;
  std::memcpy(out, c->position, n);
  c->position += n;
  c->remaining -= n;
  return true;
}

// The bytes are put together lowest first, whatever the machine's own order: 44 AC 00 00 in
// hexadecimal gives 44100.
bool ReadU32(WavCursor* c, uint32_t* out) {
  uint8_t b[4];
  if (!Read(c, b, 4)) return false;
  *out = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return true;
}

bool ReadU16(WavCursor* c, uint16_t* out) {
  uint8_t b[2];
  if (!Read(c, b, 2)) return false;
  *out = static_cast<uint16_t>(b[0] | b[1] << 8);
  return true;
}

bool Skip(WavCursor* c, uint32_t n) {
  if (c->remaining < n) return false;
  c->position += n;
  c->remaining -= n;
  return true;
}

bool ReadTag(WavCursor* c, const char* tag) {
  char t[4];
  return Read(c, t, 4) && std::memcmp(t, tag, 4) == 0;
}

}  // namespace

int32_t WAV_CreateBuffer(const void* data, uint32_t size, int32_t channels, int32_t bits, uint32_t frequency) {
  int32_t format = 0;
  if (channels == 1 && bits == 8) format = AL_FORMAT_MONO8;
  else if (channels == 1 && bits == 16) format = AL_FORMAT_MONO16;
  else if (channels == 2 && bits == 8) format = AL_FORMAT_STEREO8;
  else if (channels == 2 && bits == 16) format = AL_FORMAT_STEREO16;
  // A rate of 0 would leave the source standing on its first frame for ever;
  // the mixer takes sizes and rates as 32-bit signed numbers.
  if (format == 0 || frequency < 1 || frequency > 0x7FFFFFFFu || size > 0x7FFFFFFFu) return 0;
  int32_t buffer = 0;
  alGenBuffers(1, &buffer);
  if (alGetError() != AL_NO_ERROR || buffer == 0) return 0;
  alBufferData(buffer, format, data, static_cast<int32_t>(size), static_cast<int32_t>(frequency));
  if (alGetError() != AL_NO_ERROR) {
    // The caller only sees 0 and could not free the buffer, so it is deleted here.
    alDeleteBuffers(1, &buffer);
    return 0;
  }
  return buffer;
}

int32_t WAV_Parse(WavCursor* c) {
  if (c->remaining < 4) return 0;
  uint32_t riffSize = 0;
  // The declared RIFF size is only stepped over; the walk is bounded by the bytes really present.
  if (!ReadTag(c, "RIFF") || !ReadU32(c, &riffSize) || !ReadTag(c, "WAVE")) return 0;
  bool known = false;
  uint16_t channels = 0, bits = 0;
  uint32_t rate = 0;
  while (c->remaining >= 4) {
    char id[4];
    uint32_t size = 0;
    // A chunk claiming more than what is left ends the parse, so the sample bytes passed on below
    // lie wholly inside the image.
    if (!Read(c, id, 4) || !ReadU32(c, &size) || size > c->remaining) return 0;
    if (std::memcmp(id, "fmt ", 4) == 0) {
      uint16_t tag = 0, align = 0;
      uint32_t average = 0;
      // The fields read below take 16 bytes. A smaller chunk would make size - 16 wrap around; a
      // longer one has its extra bytes skipped.
      if (size < 16) return 0;
      if (!ReadU16(c, &tag) || !ReadU16(c, &channels) || !ReadU32(c, &rate) || !ReadU32(c, &average) ||
          !ReadU16(c, &align) || !ReadU16(c, &bits) || !Skip(c, size - 16))
        return 0;
      if (tag != 1) return 0;
      known = true;
    } else if (std::memcmp(id, "data", 4) == 0) {
      // The sample layout must be known before the data can be used, so a "data" chunk ahead of
      // "fmt " is refused.
      if (!known) return 0;
      return WAV_CreateBuffer(c->position, size, channels, bits, rate);
    } else if (!Skip(c, size)) {
      return 0;
    }
    // Chunks are padded to an even length that their size does not include: one of 25 bytes takes
    // up 26. The pad may be absent at the very end.
    if ((size & 1) != 0 && c->remaining >= 1) Skip(c, 1);
  }
  return 0;
}

int32_t WAV_LoadBuffer(const void* image, uint32_t size) {
  if (!image) return 0;
  WavCursor cursor{static_cast<const uint8_t*>(image), size};
  return WAV_Parse(&cursor);
}
