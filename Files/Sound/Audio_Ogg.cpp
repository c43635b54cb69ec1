// Whole-sound Ogg Vorbis decoding from memory (Tremor over libogg) and the
// in-memory reading callbacks shared with the stream player.
#include "Files/Sound/Audio_Ogg.h"

#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <cstring>

#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/DEVadaVE/AL.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

// Decodes a whole Ogg Vorbis sound from memory into a mixer buffer. DecompressOgg puts an
// OggMemSource over the compressed bytes, and the callbacks let the decoder read, seek and tell in
// it while keeping the position between 0 and size. The samples gather in a growing block that the
// mixer buffer takes over on success and that is freed here on failure. The read callback answers
// a number of bytes, cut to what is left: 0 at the end.
size_t OggMem_Read(void* destination, size_t size, size_t count, void* channel) {
  OggMemSource* source = static_cast<OggMemSource*>(channel);
  if (!source || !destination || source->position >= source->size) return 0;
  const uint64_t wanted = uint64_t(size) * uint64_t(count);
  const size_t n = static_cast<size_t>(std::min<uint64_t>(source->size - source->position, wanted));
  std::memcpy(destination, source->data + source->position, n);
  source->position += static_cast<uint32_t>(n);
  return n;
}

int OggMem_Seek(void* channel, int64_t offset, int whence) {
  OggMemSource* source = static_cast<OggMemSource*>(channel);
  if (!source) return -1;
  // Worked out in 64 bits, so a target past the 32-bit range is still seen as out of range.
  // Example: size 1000, whence 2 and offset -100 give 900.
  int64_t position;
  switch (whence) {
    case 0: position = offset; break;
    case 1: position = int64_t(source->position) + offset; break;
    case 2: position = int64_t(source->size) + offset; break;
    default: return -1;
  }
  if (position < 0) return -1;
  if (position > int64_t(source->size)) {
    source->position = source->size;
    return -1;
  }
  source->position = static_cast<uint32_t>(position);
  return 0;
}

int OggMem_Close(void*) { return 0; }  // the memory belongs to the sound

long OggMem_Tell(void* channel) {
  const OggMemSource* source = static_cast<const OggMemSource*>(channel);
  return source ? static_cast<long>(source->position) : -1;
}

int32_t DecompressOgg(const CAudioSound* sound, const char* name) {
  if (!sound || !sound->compressedData || sound->compressedSize == 0) return 0;
  if (!name) name = "";
  g_ReleaseConsole->Output("Decoding ogg %s ...\n", name);

  OggMemSource source{sound->compressedData, sound->compressedSize, 0};
  OggVorbis_File file;
  std::memset(&file, 0, sizeof file);
  const ov_callbacks callbacks{&OggMem_Read, &OggMem_Seek, &OggMem_Close, &OggMem_Tell};
  const int opened = ov_open_callbacks(&source, &file, nullptr, 0, callbacks);
  // A failed open leaves nothing to clear; each exit after a successful one has to call ov_clear.
  if (opened < 0) {
    g_ReleaseConsole->Output("Error %d opening ogg stream for %s\n", opened, name);
    return 0;
  }
  const vorbis_info* info = ov_info(&file, -1);
  // Missing stream information becomes 0 channels and rate 0, which the range check below turns
  // away.
  const int channels = info ? info->channels : 0;
  const long rate = info ? info->rate : 0;
  // The mixer plays mono and stereo 16-bit buffers; a rate below 1 Hz would
  // never advance.
  if (channels < 1 || channels > 2 || rate < 1 || rate > 0x7FFFFFFFL) {
    g_ReleaseConsole->Output("Ogg sound %s has %d channels at %ld Hz: not played\n", name, channels, rate);
    ov_clear(&file);
    return 0;
  }
  const int32_t format = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
  const int64_t frameBytes = channels == 1 ? 2 : 4;
  const int64_t total = ov_pcm_total(&file, -1);
  // Example: 10 seconds of stereo at 44100 Hz are 441000 frames of 4 bytes, 1764000 bytes.
  const int64_t expected = total * frameBytes;
  // A buffer holds at most 2^31 - 1 bytes.
  if (total < 0 || expected > 0x7FFFFFFF) {
    g_ReleaseConsole->Output("ERROR: failed to allocate buffer of %lld bytes for sound %s\n",
                             static_cast<long long>(expected), name);
    ov_clear(&file);
    return 0;
  }

  // The block grows with what the decoder really gives, up to the size the
  // stream announces, so a stream that announces more than it holds costs no
  // more memory than its samples.
  int64_t capacity = std::min<int64_t>(expected, int64_t(1) << 20);
  // A sound of no frames has capacity 0; at least one byte is asked for, so that null means only a
  // failed allocation.
  uint8_t* block = static_cast<uint8_t*>(
      MemoryManager_Alloc(static_cast<size_t>(std::max<int64_t>(capacity, 1)), "Files\\Sound\\Audio_Ogg", 667, false));
  if (!block) {
    g_ReleaseConsole->Output("ERROR: failed to allocate buffer of %lld bytes for sound %s\n",
                             static_cast<long long>(expected), name);
    ov_clear(&file);
    return 0;
  }
  int64_t filled = 0;
  int bitstream = 0;
  while (filled < expected) {
    if (filled == capacity) {
      // Doubles, but not past the announced size: for 1764000 bytes the block starts at 1048576
      // and grows once, to 1764000.
      const int64_t grown = std::min<int64_t>(expected, capacity * 2);
      uint8_t* bigger = static_cast<uint8_t*>(
          MemoryManager_Realloc(block, static_cast<size_t>(grown), "Files\\Sound\\Audio_Ogg", 667));
      // block is replaced only after the growth succeeded, so a failure ends the loop with the
      // samples decoded so far.
      if (!bigger) break;
      block = bigger;
      capacity = grown;
    }
    // One call may give fewer bytes than asked for, hence the loop. The request is the room left
    // in the block, and since capacity stays at or below 0x7FFFFFFF it fits an int.
    const long got = ov_read(&file, reinterpret_cast<char*>(block + filled), static_cast<int>(capacity - filled),
                             &bitstream);
    if (got == 0) break;
    // An error ends the decoding but not the sound: what was decoded before it still goes to the
    // mixer.
    if (got < 0) {
      g_ReleaseConsole->Output("ov_read error: %d\n", static_cast<int>(got));
      break;
    }
    filled += got;
  }
  if (filled != expected)
    g_ReleaseConsole->Output("Ogg unexpected decompressed size: %d (expected: %d)\n", static_cast<int>(filled),
                             static_cast<int>(expected));
  // Example: 4098 bytes of stereo become 4096, as 2 bytes are half a frame.
  filled -= filled % frameBytes;  // whole frames only

  int32_t buffer = 0;
  alGenBuffers(1, &buffer);
  alBufferData(buffer, format, block, static_cast<int32_t>(filled), static_cast<int32_t>(rate));
  const bool failed = Audio_CheckError("DecompressOgg: alBufferData") != 0 || buffer == 0;
  // The decoder still refers to the source on this function's stack, so it is closed before either
  // return below.
  ov_clear(&file);
  if (failed) {
    // A buffer without samples would play nothing and keep the block alive.
    if (buffer != 0) alDeleteBuffers(1, &buffer);
    // The buffer has not taken the block over yet, so it is freed here, after the buffer that
    // refers to it is deleted.
    MemoryManager_Free(block);
    return 0;
  }
  // From here the block belongs to the buffer and must not be freed separately.
  alBufferOwnData(buffer);
  return buffer;
}
