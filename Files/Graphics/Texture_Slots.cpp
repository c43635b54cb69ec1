// The texture slot table: GR_Texture records addressed by small integers, the
// lowest free record reused first.
#include <cstring>

#include "Files/Graphics/Bitmap.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GR_Textures.h"
#include "Platform/MemoryManager.h"

// Read when a render target is created; changing it later does not affect existing targets.
bool g_SurfaceDepthBuffers = true;

namespace {

// Holds pointers to records, so growing the table moves the pointers and not the records: a
// GR_Texture* handed out earlier stays good until the table is emptied.
GR_Texture** s_table = nullptr;
int s_count = 0;  // also the capacity
// Goes up each time the table is emptied, which lets holders of slot numbers see that theirs are
// out of date.
uint32_t s_generation = 0;

bool Valid(int slot) { return slot >= 0 && slot < s_count && s_table[slot] && s_table[slot]->inUse; }

// Fills a freshly allocated slot for a device texture; texel sizes from the
// device texture's size.
int Fill(int slot, GR_D3DTexture* texture, int width, int height) {
  GR_Texture* r = s_table[slot];
  r->texture = texture;
  r->width = static_cast<int16_t>(width);
  r->height = static_cast<int16_t>(height);
  // The device texture may be larger than the image. In a 128-wide texture one texel is 1/128,
  // even if the image is 100 wide. The fallback of 1 avoids dividing by zero.
  r->texelWidth = texture && texture->width > 0 ? 1.0f / static_cast<float>(texture->width) : 1.0f;
  r->texelHeight = texture && texture->height > 0 ? 1.0f / static_cast<float>(texture->height) : 1.0f;
  r->inUse = 1;
  if (texture) texture->id = slot;
  return slot;
}

}  // namespace

// Does not mark the slot as used; Fill does that. Until then a second call would return the same
// slot.
int GR_Texture_AllocSlot() {
  for (int i = 0; i < s_count; ++i)
    if (!s_table[i]->inUse) return i;
  // Grows by a single record, so existing slot numbers stay as they are. The new record is cleared
  // and therefore counts as free.
  s_table = static_cast<GR_Texture**>(MEM_REALLOC(s_table, sizeof(GR_Texture*) * static_cast<size_t>(s_count + 1)));
  s_table[s_count] = static_cast<GR_Texture*>(MEM_ALLOC_CLEAR(sizeof(GR_Texture)));
  return s_count++;
}

int GR_Texture_CreateFromImage(const uint8_t* data, uint32_t size, bool scaleAllowed) {
  GR_ImageDesc desc;
  GR_D3DTexture* texture = GR_D3DTexture_CreateFromImage(data, size, &desc, scaleAllowed);
  // Checked before a slot is taken, so a failed image uses none.
  if (!texture) return -1;
  return Fill(GR_Texture_AllocSlot(), texture, desc.width, desc.height);
}

int GR_Texture_CreateFromImageData(const uint8_t* data, uint32_t size) {
  return GR_Texture_CreateFromImage(data, size, false);
}

int GR_Texture_CreateFromPixels(int width, int height, const uint8_t* pixels, uint32_t size) {
  if (!pixels || width <= 0 || height <= 0) return -1;
  GR_D3DTexture* texture = nullptr;
  // A size of exactly width * height * 4 means plain RGBA pixels, 1024 bytes for 16 x 16; any
  // other size is treated as an encoded image. The product is taken in 64 bits so it cannot wrap
  // to a match.
  if (uint64_t{size} == uint64_t(width) * uint64_t(height) * 4) {
    GR_ImageDesc desc;
    texture = GR_D3DTexture_CreateFromPixels(pixels, width, height, &desc);
  } else {
    // An encoded image: the texture keeps its own copy of the bytes.
    auto* copy = static_cast<uint8_t*>(MEM_ALLOC(size ? size : 1));
    std::memcpy(copy, pixels, size);
    texture = GR_D3DTexture_CreateFromImage(copy, size, nullptr, false, true);
    // On failure no texture has taken over the copy, so it is freed here.
    if (!texture) MEM_FREE(copy);
  }
  if (!texture) return -1;
  return Fill(GR_Texture_AllocSlot(), texture, width, height);
}

int GR_Texture_CreateFromBitmap(const CBitmap32* bitmap) {
  if (!bitmap || !bitmap->IsValid()) return -1;
  const int w = bitmap->GetWidth(), h = bitmap->GetHeight();
  return GR_Texture_CreateFromPixels(w, h, reinterpret_cast<const uint8_t*>(bitmap->GetPixels()),
                                     static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * 4);
}

// Builds white pixels that carry the given alpha: 0x80 becomes FF FF FF 80.
int GR_Texture_CreateFromAlpha(int width, int height, const uint8_t* alpha) {
  if (!alpha || width <= 0 || height <= 0) return -1;
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  auto* rgba = static_cast<uint8_t*>(MEM_ALLOC(n * 4));
  for (size_t i = 0; i < n; ++i) {
    rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = 0xFF;
    rgba[4 * i + 3] = alpha[i];
  }
  const int slot = GR_Texture_AllocSlot();
  GR_D3DTexture* texture = GR_D3DTexture_Create(width, height, 0, 0, GR_TF_RGBA8);
  Fill(slot, texture, width, height);
  // The slot is already filled at this point, so GR_Texture_Free gives back both the texture and
  // the slot. The temporary pixels are freed on either path.
  if (!GR_D3DTexture_SetPixels(texture, width, height, rgba)) {
    GR_Texture_Free(slot);
    MEM_FREE(rgba);
    return -1;
  }
  MEM_FREE(rgba);
  return slot;
}

int GR_Texture_CreateRenderTarget(int width, int height, bool isTarget, int formatKind) {
  int flags = 0;
  if (isTarget) flags = GR_TEXC_TARGET | (g_SurfaceDepthBuffers ? GR_TEXC_DEPTH : 0);
  const int format = formatKind == 1 ? 12 : formatKind == 2 ? 13 : GR_TF_RGBA8;
  const int slot = GR_Texture_AllocSlot();
  return Fill(slot, GR_D3DTexture_Create(width, height, 0, flags, format), width, height);
}

// Texel sizes are taken from the size passed in, replacing those Fill derived from the device
// texture.
int GR_Texture_AddDevice(GR_D3DTexture* texture, int width, int height) {
  const int slot = GR_Texture_AllocSlot();
  Fill(slot, texture, width, height);
  GR_Texture* r = s_table[slot];
  r->texelWidth = width > 0 ? 1.0f / static_cast<float>(width) : 1.0f;
  r->texelHeight = height > 0 ? 1.0f / static_cast<float>(height) : 1.0f;
  return slot;
}

bool GR_Texture_Exists(int slot) { return Valid(slot); }

GR_Texture* GR_Texture_GetEntry(int slot) { return Valid(slot) ? s_table[slot] : nullptr; }

// Unlike GR_Texture_GetEntry, this also returns records that are not in use; it gives null for a
// slot outside the table.
GR_Texture* GR_Texture_Prepare(int slot) { return slot >= 0 && slot < s_count ? s_table[slot] : nullptr; }

GR_D3DTexture* GR_Texture_Get(int slot) { return Valid(slot) ? s_table[slot]->texture : nullptr; }

// The share of the device texture that the image covers: 100 pixels in a 128-wide texture give
// 0.78125. An unused slot gives 1.
double GR_Texture_GetTexWidth(int slot) {
  if (!Valid(slot)) return 1.0;
  return static_cast<double>(s_table[slot]->width) * static_cast<double>(s_table[slot]->texelWidth);
}

double GR_Texture_GetTexHeight(int slot) {
  if (!Valid(slot)) return 1.0;
  return static_cast<double>(s_table[slot]->height) * static_cast<double>(s_table[slot]->texelHeight);
}

void GR_Texture_SetPriority(int, double) {}

// The record itself stays in the table for the next allocation. A slot that is already free, or
// -1, is ignored.
void GR_Texture_Free(int slot) {
  if (!Valid(slot)) return;
  GR_D3DTexture_Free(s_table[slot]->texture);
  s_table[slot]->texture = nullptr;
  s_table[slot]->inUse = 0;
}

void GR_Texture_FlushAll(bool all) { GR_D3DTexture_FlushAll(all); }

// Frees the device textures, the records and the table, so slot numbers start again at 0.
void GR_Texture_FreeAll() {
  for (int i = 0; i < s_count; ++i) {
    if (s_table[i]->inUse && s_table[i]->texture) GR_D3DTexture_Free(s_table[i]->texture);
    MEM_FREE(s_table[i]);
  }
  if (s_table) MEM_FREE(s_table);
  s_table = nullptr;
  s_count = 0;
  ++s_generation;
}

// Empties the table as GR_Texture_FreeAll does, but makes no call to free the device textures.
void GR_Texture_ResetTable() {
  for (int i = 0; i < s_count; ++i) MEM_FREE(s_table[i]);
  if (s_table) MEM_FREE(s_table);
  s_table = nullptr;
  s_count = 0;
  ++s_generation;
}

// Counts free records as well, so this is the upper bound for slot numbers and not the number of
// textures.
int GR_Texture_Count() { return s_count; }

uint32_t GR_Texture_TableGeneration() { return s_generation; }
