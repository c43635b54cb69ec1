// Encoded images handed to sprite and background loads (files and addresses):
// the signature tests and decoding to RGBA pixels.
#pragma once

#include <cstddef>
#include <cstdint>

// FF D8 FF, "GIF8", and the byte 89 followed by "PNG".
bool Image_IsJPEG(const uint8_t* data, size_t size);
bool Image_IsGIF(const uint8_t* data, size_t size);
bool Image_IsPNG(const uint8_t* data, size_t size);

// The pixels of the decoded image (red, green, blue, alpha bytes; a
// memory-manager block the caller frees with MEM_FREE) and its size, or null
// when the data does not decode. GIF gives its first image.
uint8_t* Image_DecodeJPEG(const uint8_t* data, size_t size, int* width, int* height);
uint8_t* Image_DecodeGIF(const uint8_t* data, size_t size, int* width, int* height);
uint8_t* Image_DecodePNG(const uint8_t* data, size_t size, int* width, int* height);
