// WAV images to mixer buffers: a RIFF/WAVE file image in memory becomes a
// buffer that points at the image's PCM data. Nothing is copied, so the image
// must live as long as the buffer.
#pragma once

#include <cstdint>

// The reading position inside a WAV image: every read checks `remaining`
// first and decreases it.
struct WavCursor {
  const uint8_t* position;
  uint32_t remaining;
};

// The buffer over the PCM data of the image, or 0 when the image is not a
// WAV of 8- or 16-bit PCM in one or two channels.
int32_t WAV_LoadBuffer(const void* image, uint32_t size);
int32_t WAV_Parse(WavCursor* cursor);
// A buffer over size bytes of samples; 0 for any other shape than 1 or 2
// channels of 8 or 16 bits, for a rate below 1 Hz, or on a mixer error.
int32_t WAV_CreateBuffer(const void* data, uint32_t size, int32_t channels, int32_t bits, uint32_t frequency);
