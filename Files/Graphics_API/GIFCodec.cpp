// GIF decoding from memory over giflib. The file is walked record by record;
// the wanted image is decoded line by line straight onto the logical screen, so
// nothing is allocated from the sizes an image claims beyond one line.
#include <gif_lib.h>

#include <cstring>
#include <vector>

#include "Files/Graphics_API/ImageCodecs.h"
#include "Platform/MemoryManager.h"

namespace {

struct MemoryCursor {
  const uint8_t* data;
  size_t size;
  size_t at;
};

int ReadFromMemory(GifFileType* gif, GifByteType* out, int count) {
  auto* cursor = static_cast<MemoryCursor*>(gif->UserData);
  if (count <= 0) return 0;
  size_t n = static_cast<size_t>(count);
  if (n > cursor->size - cursor->at) n = cursor->size - cursor->at;
  std::memcpy(out, cursor->data + cursor->at, n);
  cursor->at += n;
  return static_cast<int>(n);
}

struct Walk {
  int wanted = 0;        // the image to decode (-1: only count)
  int images = 0;        // images read completely
  uint8_t* out = nullptr;  // the screen, w x h RGBA
  int width = 0, height = 0;
  int firstTransparent = -1;  // of the first image's graphic-control extension
};

// Draws one line of the wanted image onto the screen.
void PutLine(Walk& walk, const ColorMapObject* map, int transparent, const GifImageDesc& desc, int y,
             const GifByteType* line) {
  const int sy = desc.Top + y;
  if (sy < 0 || sy >= walk.height || !map || map->ColorCount <= 0 || !map->Colors) return;
  for (int x = 0; x < desc.Width; ++x) {
    const int sx = desc.Left + x;
    if (sx < 0 || sx >= walk.width) continue;
    int index = line[x];
    const bool clear = index == transparent;
    if (index >= map->ColorCount) index = map->ColorCount - 1;  // an index outside the map takes its last entry
    uint8_t* p = walk.out + (static_cast<size_t>(sy) * static_cast<size_t>(walk.width) + static_cast<size_t>(sx)) * 4;
    p[0] = map->Colors[index].Red;
    p[1] = map->Colors[index].Green;
    p[2] = map->Colors[index].Blue;
    p[3] = clear ? 0 : 255;
  }
}

// Reads the file up to its end (or, when decoding, up to the wanted image).
// False on any giflib failure.
bool WalkFile(GifFileType* gif, Walk& walk) {
  int transparent = -1;  // of the graphic-control extension before the next image
  std::vector<GifByteType> line;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) != GIF_OK) return false;
    if (type == TERMINATE_RECORD_TYPE) return true;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) != GIF_OK) return false;
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) transparent = (block[1] & 1) ? block[4] : -1;
      while (block) {
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) != GIF_OK) return false;
    const GifImageDesc desc = gif->Image;
    if (desc.Width <= 0 || desc.Height <= 0 || desc.Width > static_cast<int>(IMAGE_MAX_SIDE) ||
        desc.Height > static_cast<int>(IMAGE_MAX_SIDE))
      return false;
    if (walk.images == 0) walk.firstTransparent = transparent;
    const bool drawing = walk.images == walk.wanted;
    // The global colour map, else the image's own.
    const ColorMapObject* map = gif->SColorMap ? gif->SColorMap : desc.ColorMap;
    line.resize(static_cast<size_t>(desc.Width));
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      const int start = desc.Interlace ? kStart[pass] : 0, step = desc.Interlace ? kStep[pass] : 1;
      for (int y = start; y < desc.Height; y += step) {
        if (DGifGetLine(gif, line.data(), desc.Width) != GIF_OK) return false;
        if (drawing) PutLine(walk, map, walk.images == 0 ? walk.firstTransparent : transparent, desc, y, line.data());
      }
    }
    ++walk.images;
    transparent = -1;
    if (drawing) return true;
  }
}

// Opens the GIF and walks it; the screen buffer is made when an image is wanted.
bool Read(const uint8_t* data, size_t size, Walk& walk) {
  if (!data || size == 0) return false;
  MemoryCursor cursor{data, size, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&cursor, ReadFromMemory, &error);
  if (!gif) return false;
  const uint64_t w = gif->SWidth > 0 ? static_cast<uint64_t>(gif->SWidth) : 0;
  const uint64_t h = gif->SHeight > 0 ? static_cast<uint64_t>(gif->SHeight) : 0;
  bool ok = w > 0 && h > 0 && w <= IMAGE_MAX_SIDE && h <= IMAGE_MAX_SIDE && w * h <= IMAGE_MAX_PIXELS;
  if (ok && walk.wanted >= 0) {
    walk.width = static_cast<int>(w);
    walk.height = static_cast<int>(h);
    walk.out = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(w * h * 4));
  }
  if (ok) ok = WalkFile(gif, walk);
  if (ok && walk.wanted >= 0 && walk.images <= walk.wanted) ok = false;
  DGifCloseFile(gif, &error);
  if (!ok && walk.out) {
    MEM_FREE(walk.out);
    walk.out = nullptr;
  }
  return ok;
}

}  // namespace

uint8_t* ReadGIF_Frame(const uint8_t* data, size_t size, int frame, int* width, int* height) {
  if (frame < 0) return nullptr;
  Walk walk;
  walk.wanted = frame;
  if (!Read(data, size, walk)) return nullptr;
  *width = walk.width;
  *height = walk.height;
  return walk.out;
}

uint8_t* ReadGIF(const uint8_t* data, size_t size, int* width, int* height) {
  return ReadGIF_Frame(data, size, 0, width, height);
}

int ReadGIF_FrameCount(const uint8_t* data, size_t size) {
  Walk walk;
  walk.wanted = -1;
  return Read(data, size, walk) ? walk.images : 0;
}
