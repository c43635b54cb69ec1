// GIF writing: GIFs are built in memory as giflib file records whose output
// goes into a grow buffer, frames reduced to 256 colours by the 3-3-2 colour
// cube or the neural-net quantiser.
#include "Files/Code/Function.h"
#include "Files/Function/Function_GIF.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Error.h"
#include "Files/Function/NeuQuant.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GR_Surface.h"
#include "Platform/MemoryManager.h"

namespace {

std::vector<GifFileType*> s_gifs;

constexpr int32_t kBufferGrow = 1;

int Gif_WriteToBuffer(GifFileType* file, const GifByteType* bytes, int count) {
  const int32_t index = static_cast<int32_t>(reinterpret_cast<intptr_t>(file->UserData));
  IBuffer* buffer = Buffer_Get(index);
  if (!buffer || count < 0) return 0;
  Buffer_WriteBytes(index, bytes, count);
  return count;
}

int32_t Gif_FindFreeSlot() {
  for (size_t i = 0; i < s_gifs.size(); ++i)
    if (!s_gifs[i]) return static_cast<int32_t>(i);
  const size_t first = s_gifs.size();
  s_gifs.resize(s_gifs.empty() ? 1 : s_gifs.size() * 2, nullptr);
  return static_cast<int32_t>(first);
}

GifFileType* OpenGif(int32_t gif) {
  return gif >= 0 && static_cast<size_t>(gif) < s_gifs.size() ? s_gifs[static_cast<size_t>(gif)] : nullptr;
}

int32_t BufferOf(GifFileType* file) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(file->UserData)); }

int32_t CubeIndex(uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<int32_t>((r * 8 / 256) * 32 + (g * 8 / 256) * 4 + b * 4 / 256);
}

ColorMapObject* MakeCubeMap() {
  ColorMapObject* map = GifMakeMapObject(256, nullptr);
  if (!map) return nullptr;
  for (int32_t r = 0; r < 8; ++r)
    for (int32_t g = 0; g < 8; ++g)
      for (int32_t b = 0; b < 4; ++b) {
        GifColorType& c = map->Colors[r * 32 + g * 4 + b];
        c.Red = static_cast<GifByteType>((r * 2 + 1) * 255 / 16);
        c.Green = static_cast<GifByteType>((g * 2 + 1) * 255 / 16);
        c.Blue = static_cast<GifByteType>((b * 2 + 1) * 255 / 8);
      }
  return map;
}

// giflib's writer never frees the frames of a file record, nor the record's
// own extension blocks: EGifCloseFile releases only the colour maps and the
// record. What the record owns besides is freed here.
void FreeFrames(SavedImage* images, int imageCount, ExtensionBlock* blocks, int blockCount) {
  GifFileType holder{};
  holder.SavedImages = images;
  holder.ImageCount = imageCount;
  GifFreeSavedImages(&holder);
  GifFreeExtensions(&blockCount, &blocks);
}

// Closes a record that was never written: its frames, then the record.
void Abandon(GifFileType* file) {
  FreeFrames(file->SavedImages, file->ImageCount, file->ExtensionBlocks, file->ExtensionBlockCount);
  file->SavedImages = nullptr;
  file->ImageCount = 0;
  file->ExtensionBlocks = nullptr;
  file->ExtensionBlockCount = 0;
  EGifCloseFile(file, nullptr);
}

// Writes the file record into its buffer and empties the slot; the buffer
// index, or -1 (the GIF is closed then too). EGifSpew closes the record when it succeeds; its screen
// descriptor step replaces the record's colour map with a copy, so the map
// made at open time is ours to free whatever happens.
int32_t Spew(int32_t gif) {
  GifFileType* file = OpenGif(gif);
  if (!file) return -1;
  const int32_t buffer = BufferOf(file);
  s_gifs[static_cast<size_t>(gif)] = nullptr;
  SavedImage* images = file->SavedImages;
  const int imageCount = file->ImageCount;
  ExtensionBlock* blocks = file->ExtensionBlocks;
  const int blockCount = file->ExtensionBlockCount;
  ColorMapObject* screenMap = file->SColorMap;
  if (EGifSpew(file) == GIF_OK) {
    GifFreeMapObject(screenMap);
    FreeFrames(images, imageCount, blocks, blockCount);
    return buffer;
  }
  // A failed write leaves the record open; it still holds the frames, and
  // either the map made at open time or giflib's copy of it. The buffer is
  // deleted too unless it was its loss that made the write fail (its index
  // may name another buffer by now).
  const bool bufferLost = file->Error == E_GIF_ERR_WRITE_FAILED;
  if (file->SColorMap != screenMap) GifFreeMapObject(screenMap);
  Abandon(file);
  if (!bufferLost) Buffer_Free(buffer);
  return -1;
}

int32_t SamplingFactor(int32_t quality) {
  switch (quality) {
    case 1: return 30;
    case 2: return 10;
    case 3: return 1;
    default: return 10;
  }
}

}  // namespace

int32_t Gif_Open(int32_t width, int32_t height, int32_t backgroundColour) {
  // A GIF's screen sides are 16-bit fields.
  if (width < 1 || height < 1 || width > 65535 || height > 65535) return -1;
  const int32_t buffer = Buffer_Create(16384, kBufferGrow, 1);
  if (buffer < 0) return -1;
  int error = 0;
  GifFileType* file = EGifOpen(reinterpret_cast<void*>(static_cast<intptr_t>(buffer)), Gif_WriteToBuffer, &error);
  if (!file) {
    Buffer_Free(buffer);
    return -1;
  }
  file->SWidth = width;
  file->SHeight = height;
  file->SColorResolution = 8;
  file->ExtensionBlockCount = 0;
  file->ExtensionBlocks = nullptr;
  const uint32_t colour = static_cast<uint32_t>(backgroundColour);
  file->SBackGroundColor =
      backgroundColour < 0 ? 0 : CubeIndex(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
  file->SColorMap = MakeCubeMap();
  if (!file->SColorMap) {
    EGifCloseFile(file, nullptr);
    Buffer_Free(buffer);
    return -1;
  }
  const int32_t slot = Gif_FindFreeSlot();
  s_gifs[static_cast<size_t>(slot)] = file;
  return slot;
}

int32_t Gif_AddFrame(int32_t gif, const uint8_t* rgba, int32_t w, int32_t h, int32_t delay, int32_t xOffset,
                     int32_t yOffset, int32_t quality) {
  GifFileType* file = OpenGif(gif);
  if (!file) return -1;
  const int32_t width = file->SWidth, height = file->SHeight;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  auto source = [&](int32_t x, int32_t y) -> const uint8_t* {
    const int64_t sx = static_cast<int64_t>(x) + xOffset, sy = static_cast<int64_t>(y) + yOffset;
    if (!rgba || sx < 0 || sy < 0 || sx >= w || sy >= h) return nullptr;
    return rgba + (static_cast<size_t>(sy) * static_cast<size_t>(w) + static_cast<size_t>(sx)) * 4;
  };

  std::vector<GifByteType> indices(count, static_cast<GifByteType>(file->SBackGroundColor));
  ColorMapObject* map = nullptr;
  if (quality == 0) {
    map = GifMakeMapObject(256, file->SColorMap->Colors);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x)
        if (const uint8_t* p = source(x, y))
          indices[static_cast<size_t>(y) * width + x] = static_cast<GifByteType>(CubeIndex(p[0], p[1], p[2]));
  } else {
    std::vector<uint32_t> pixels(count, 0);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x)
        if (const uint8_t* p = source(x, y))
          pixels[static_cast<size_t>(y) * width + x] = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                                       static_cast<uint32_t>(p[2]) << 16 |
                                                       static_cast<uint32_t>(p[3]) << 24;
    NeuQuant quantiser(SamplingFactor(quality));
    quantiser.Init(pixels.data(), static_cast<int32_t>(std::min<size_t>(count, INT32_MAX)));
    quantiser.Process();
    map = GifMakeMapObject(256, nullptr);
    for (int32_t i = 0; i < NeuQuant::kNetSize && map; ++i) {
      const int32_t* e = quantiser.Entry(i);
      map->Colors[i].Red = static_cast<GifByteType>(e[2]);
      map->Colors[i].Green = static_cast<GifByteType>(e[1]);
      map->Colors[i].Blue = static_cast<GifByteType>(e[0]);
    }
    for (size_t i = 0; i < count; ++i) {
      const uint32_t p = pixels[i];
      const int32_t at = quantiser.Map(static_cast<int32_t>((p >> 16) & 0xFF), static_cast<int32_t>((p >> 8) & 0xFF),
                                       static_cast<int32_t>(p & 0xFF));
      indices[i] = static_cast<GifByteType>(std::max(at, 0));
    }
  }
  if (!map) return 0;

  int blockCount = 0;
  ExtensionBlock* blocks = nullptr;
  static const GifByteType kLoopName[11] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  static const GifByteType kLoopForever[3] = {1, 0, 0};
  bool blocksMade =
      GifAddExtensionBlock(&blockCount, &blocks, APPLICATION_EXT_FUNC_CODE, 11,
                           const_cast<GifByteType*>(kLoopName)) == GIF_OK &&
      GifAddExtensionBlock(&blockCount, &blocks, CONTINUE_EXT_FUNC_CODE, 3,
                           const_cast<GifByteType*>(kLoopForever)) == GIF_OK;
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSAL_UNSPECIFIED;
  control.UserInputFlag = false;
  control.DelayTime = delay & 0xFFFF;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType controlBytes[4];
  EGifGCBToExtension(&control, controlBytes);
  blocksMade = blocksMade && GifAddExtensionBlock(&blockCount, &blocks, GRAPHICS_EXT_FUNC_CODE, 4, controlBytes) == GIF_OK;

  // The frame is made empty in the record and then given the map, the
  // pixels and the blocks, which the record owns from then on (they are
  // freed with it). Handing them over as a copy source instead would let a
  // failed allocation inside giflib free our own storage.
  GifByteType* raster = static_cast<GifByteType*>(std::malloc(count ? count : 1));
  SavedImage* frame = raster && blocksMade ? GifMakeSavedImage(file, nullptr) : nullptr;
  if (!frame) {
    std::free(raster);
    GifFreeExtensions(&blockCount, &blocks);
    GifFreeMapObject(map);
    return 0;
  }
  std::memcpy(raster, indices.data(), count);
  frame->ImageDesc.Left = 0;
  frame->ImageDesc.Top = 0;
  frame->ImageDesc.Width = width;
  frame->ImageDesc.Height = height;
  frame->ImageDesc.Interlace = false;
  frame->ImageDesc.ColorMap = map;
  frame->RasterBits = raster;
  frame->ExtensionBlockCount = blockCount;
  frame->ExtensionBlocks = blocks;
  return 0;
}

int32_t Gif_Save(int32_t gif, const char* fileName) {
  const int32_t buffer = Spew(gif);
  if (buffer < 0) return -1;
  if (IBuffer* b = Buffer_Get(buffer)) b->Save(fileName, 0, -1);
  Buffer_Free(buffer);
  return 0;
}

int32_t Gif_SaveBuffer(int32_t gif) { return Spew(gif); }

void Gif_FreeAll() {
  for (GifFileType*& file : s_gifs) {
    if (!file) continue;
    const int32_t buffer = BufferOf(file);
    Abandon(file);
    Buffer_Free(buffer);
    file = nullptr;
  }
  s_gifs.clear();
  s_gifs.shrink_to_fit();
}

TESSARO_BUILTIN(F_gif_open) {
  RValue_SetReal(result, -1.0);
  if (argc < 2) {
    Error_Report("gif_open: must specify dimensions for gif");
    return;
  }
  const int32_t background = argc >= 3 ? Arg_GetInt32(args, 2) : -1;
  RValue_SetReal(result, Gif_Open(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), background));
}

TESSARO_BUILTIN(F_gif_add_surface) {
  RValue_SetReal(result, -1.0);
  const int32_t gif = Arg_GetInt32(args, 0), surface = Arg_GetInt32(args, 1);
  if (!OpenGif(gif) || !Surface_Exists(surface)) return;
  const int32_t delay = Arg_GetInt32(args, 2);
  const int32_t xOffset = argc >= 5 ? Arg_GetInt32(args, 3) : 0;
  const int32_t yOffset = argc >= 5 ? Arg_GetInt32(args, 4) : 0;
  const int32_t quality = argc >= 6 ? Arg_GetInt32(args, 5) : 2;
  const int32_t w = Surface_GetWidth(surface), h = Surface_GetHeight(surface);
  uint8_t* pixels = GR_ReadTextureRect(GR_Texture_Get(Surface_GetTexture(surface)), 0, 0, w, h);
  RValue_SetReal(result, 0.0);
  if (!pixels) return;
  try {
    Gif_AddFrame(gif, pixels, w, h, delay, xOffset, yOffset, quality);
  } catch (...) {
    MEM_FREE(pixels);
    throw;
  }
  MEM_FREE(pixels);
}

TESSARO_BUILTIN(F_gif_save) {
  RValue_SetReal(result, Gif_Save(Arg_GetInt32(args, 0), Arg_GetString(args, 1)));
}

TESSARO_BUILTIN(F_gif_save_buffer) {
  RValue_SetReal(result, Gif_SaveBuffer(Arg_GetInt32(args, 0)));
}
