// Image codecs over the system libraries: PNG decoding (with halving by the
// global texture scale) and writing through libpng, JPEG decoding through
// libjpeg from memory, GIF decoding through giflib from memory.
//
// Decoded pixels are 32-bit with the bytes red, green, blue, alpha in memory.
// Main thread only: the PNG decoder keeps one decoder state and is not
// re-entrant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The global texture scale (`texture_global_scale`): 1 keeps pages as stored,
// 2 halves them once, 4 twice, and so on.
extern int g_TextureGlobalScale;

// The largest image the decoders accept, in pixels and per side; larger images
// are refused as malformed before any pixel buffer is made.
constexpr uint32_t IMAGE_MAX_SIDE = 32768;
constexpr uint64_t IMAGE_MAX_PIXELS = uint64_t{16384} * 16384;

// Decodes the PNG unless the decoder state already holds pixels, halves it as
// the global texture scale asks when scaleAllowed is set, and returns the
// pixels (owned by the decoder state until ReadPNG_Cleanup). On failure the
// sizes are -1 and the result null.
uint8_t* ReadPNG_Decode(const uint8_t* data, size_t size, int* width, int* height, bool scaleAllowed);
// Frees the decoder state and its pixels.
void ReadPNG_Cleanup();
// Reads only the header's width and height (-1 and -1 on failure) and frees
// the decoder state.
void ReadPNG_ReadSize(const uint8_t* data, size_t size, int* width, int* height);
// Replaces every 2 x 2 block by its per-channel average (sum >> 2), in place;
// the new size is width / 2 x height / 2.
void ReadPNG_Halve(uint8_t* pixels, int width, int height);

// Writes an 8-bit RGBA PNG of width x height pixels (rows top first) into the
// save area under `name`, creating its folders. False when the name is refused,
// the file cannot be opened or libpng fails (each failure logged).
bool write_png_file(const char* name, const uint8_t* pixels, int width, int height);

// Encodes width x height RGBA pixels as an 8-bit RGBA PNG into `out` (the
// program's built-in images are made this way). False when libpng fails.
bool PNG_EncodeToMemory(const uint8_t* pixels, int width, int height, std::vector<uint8_t>* out);

// RGBA pixels of the decoded JPEG (a memory-manager block the caller frees with
// MEM_FREE), or null when the data is not a JPEG libjpeg can decode.
uint8_t* ReadJPEG(const uint8_t* data, size_t size, int* width, int* height);

// RGBA pixels of the first image of the GIF on its logical screen (a
// memory-manager block the caller frees), or null. Pixels outside the image's
// frame are transparent; the transparent index of the image's graphic-control
// extension gets alpha 0.
uint8_t* ReadGIF(const uint8_t* data, size_t size, int* width, int* height);
// The number of images in the GIF (0 when it does not decode), and image
// `frame` laid on the logical screen the same way.
int ReadGIF_FrameCount(const uint8_t* data, size_t size);
uint8_t* ReadGIF_Frame(const uint8_t* data, size_t size, int frame, int* width, int* height);
