// Texture slots, texture pages and texture groups: the one table of GR_Texture
// records that everything drawn names by slot, the data file's pages ("TXTR"),
// page entries ("TPAG"), groups ("TGIN") and embedded images ("EMBI"), and the
// program's built-in image blob. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/ByteRead.h"

struct GR_D3DTexture;
class CBitmap32;

struct GR_Texture {
  GR_D3DTexture* texture;  // null when none
  int16_t width, height;   // of the image the slot was made for
  float texelWidth;        // 1 / width of the device texture
  float texelHeight;
  uint8_t inUse;
};

// One texture-page entry, 22 bytes inside the loaded data file (eleven signed
// 16-bit fields); the last field is rewritten from page number to slot.
struct __attribute__((packed)) TPageEntry {
  int16_t x, y, w, h;            // the stored image on the page
  int16_t xOffset, yOffset;      // where it begins inside the full image
  int16_t cropWidth, cropHeight; // what it covers of the full image
  int16_t fullWidth, fullHeight; // the full image before trimming
  int16_t tp;                    // page number in the file; slot after loading
};
static_assert(sizeof(TPageEntry) == 22);

struct EmbeddedImage {
  const char* name;
  TPageEntry* entry;
};

struct TextureGroup {
  const char* name;
  int32_t textureCount;  // pages of the chunk's list plus the skeleton atlas pages
  int32_t spriteCount, skeletonSpriteCount, fontCount, tilesetCount;
  int32_t* textures;     // owned: slots
  int32_t pageCount;     // length of the chunk's page list (the part the remap turns into slots)
  // The asset lists inside the data file: 32-bit indices (TextureGroup_ListAt).
  const uint8_t* sprites;
  const uint8_t* skeletonSprites;
  const uint8_t* fonts;
  const uint8_t* tilesets;
};
inline int32_t TextureGroup_ListAt(const uint8_t* list, int32_t i) { return Bytes_I32(list + 4 * static_cast<size_t>(i)); }

// ---------------------------------------------------------------------------
// Slots.
int GR_Texture_AllocSlot();
int GR_Texture_CreateFromImage(const uint8_t* data, uint32_t size, bool scaleAllowed);
int GR_Texture_CreateFromImageData(const uint8_t* data, uint32_t size);
// size == width x height x 4: raw RGBA pixels; any other size: an encoded image.
int GR_Texture_CreateFromPixels(int width, int height, const uint8_t* pixels, uint32_t size);
int GR_Texture_CreateFromBitmap(const CBitmap32* bitmap);
int GR_Texture_CreateFromAlpha(int width, int height, const uint8_t* alpha);
// Format kinds: 1 and 2 are the special target formats, anything else 8-bit RGBA.
int GR_Texture_CreateRenderTarget(int width, int height, bool isTarget, int formatKind);
int GR_Texture_AddDevice(GR_D3DTexture* texture, int width, int height);

bool GR_Texture_Exists(int slot);
GR_Texture* GR_Texture_GetEntry(int slot);
GR_Texture* GR_Texture_Prepare(int slot);
GR_D3DTexture* GR_Texture_Get(int slot);
double GR_Texture_GetTexWidth(int slot);
double GR_Texture_GetTexHeight(int slot);
void GR_Texture_SetPriority(int slot, double priority);
void GR_Texture_Free(int slot);
void GR_Texture_FlushAll(bool all);
void GR_Texture_FreeAll();
void GR_Texture_ResetTable();
int GR_Texture_Count();
// Rises whenever the whole table is emptied (its slot numbers then name nothing).
uint32_t GR_Texture_TableGeneration();

// Surfaces' depth buffers (`surface_depth_disable`): on by default.
extern bool g_SurfaceDepthBuffers;

// ---------------------------------------------------------------------------
// Chunks and lookups.
bool Texture_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* data);        // "TXTR"
bool TexturePage_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* data);    // "TPAG" (remembered for "TXTR")
bool TextureGroup_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* data);   // "TGIN"
bool EmbeddedImage_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* data);  // "EMBI"
void TextureGroup_RemapTextures();
TextureGroup* TextureGroup_FindByName(const char* name);
TextureGroup* TextureGroup_FindByTexture(int slot);
EmbeddedImage* EmbeddedImage_Find(const char* name, bool substring);
// Texture handles (one value naming a slot or a page entry): the page entry a
// handle designates when it is the address of one of the loaded file's
// entries ("TPAG" and "EMBI"), else null. Any other value is compared, never
// read through.
TPageEntry* TexturePage_EntryFromHandle(intptr_t handle);
int TextureGroup_Count();
TextureGroup* TextureGroup_At(int index);
int EmbeddedImage_Count();
// The page slots made by the last "TXTR" (for the loader's tests and the groups).
int Texture_PageCount();
int Texture_PageSlot(int page);
// Forgets the chunks' tables (the texture slots stay): before a new file.
void Texture_ResetChunks();

// ---------------------------------------------------------------------------
// The program's built-in images: a blob of a 32-bit count, count pairs {size,
// offset from the blob's start}, then the images ('RAW ' blocks or PNGs).
void BuiltinImages_Init(const uint8_t* blob);
// A device texture (not a slot) of image `index`, or null.
GR_D3DTexture* BuiltinImage_Texture(int index);
bool BuiltinImage_Contains(const void* pointer);
// The blob this program carries (drawn by its own code on first use).
const uint8_t* BuiltinImages_Blob();
constexpr int BUILTIN_IMAGE_COUNT = 18;
