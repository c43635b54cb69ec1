// CBackground: the "BGND" record with its tileset block, images made at run
// time, texture slot and own page entry, read-back, and the draw routines.
#include "Files/Background/Background_Class.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Graphics/Bitmap.h"
#include "Files/Graphics/ImageDecode.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GR_Surface.h"
#include "Files/Graphics_API/GR_TexturedQuads.h"
#include "Files/Graphics_API/GR_Textures.h"
#include "Files/IO/FileAccess.h"
#include "Platform/GameData.h"
#include "Platform/ByteRead.h"
#include "Platform/Console.h"
#include "Platform/EngineSettings.h"
#include "Platform/MemoryManager.h"

namespace {
constexpr float kDegToRad = 3.1415927f / 180.0f;
}  // namespace

CBackground::~CBackground() { Clear(); }

// A slot number means something only in the texture table it came from. If the table's generation
// has changed, the number may belong to another texture, so it is forgotten without being freed.
// Setting -1 makes a repeated call harmless.
void CBackground::FreeTexture() {
  if (m_textureSlot >= 0 && m_textureTable == GR_Texture_TableGeneration()) GR_Texture_Free(m_textureSlot);
  m_textureSlot = -1;
}

void CBackground::Clear() {
  delete m_bitmap;
  m_bitmap = nullptr;
  m_width = m_height = 0;
  m_transparent = m_smooth = m_preload = false;
  // An entry that is not owned lies in the game file's data or came from another background, so it
  // must not be deleted.
  if (m_ownsEntry) delete m_entry;
  m_entry = nullptr;
  m_ownsEntry = false;
  FreeTexture();
  m_tileWidth = m_tileHeight = 0;
  m_borderX = m_borderY = 0;
  m_tileColumns = 0;
  m_framesPerTile = 0;
  m_tileCount = 0;
  m_frameTime = 0;
  m_tileTable = nullptr;
}

// ---------------------------------------------------------------------------
// The "BGND" record.

bool CBackground::LoadFromChunk(uint32_t recordOffset, uint32_t index) {
  const uint8_t* file = g_GameData.data;
  const uint64_t size = g_GameData.size;
  // Compares against the bytes that remain instead of adding the two numbers, so a huge offset or
  // length cannot wrap round and pass.
  auto has = [&](uint64_t at, uint64_t bytes) { return at <= size && bytes <= size - at; };
  Clear();
  if (!file || !has(recordOffset, 20)) return GameData_Fail("background %u lies outside the file", index);
  const uint8_t* r = file + recordOffset;
  m_transparent = Bytes_U32(r + 4) != 0;
  m_smooth = Bytes_U32(r + 8) != 0;
  m_preload = Bytes_U32(r + 12) != 0;
  const uint32_t entryOffset = Bytes_U32(r + 16);
  // An offset of 0 means the background has no image; the entry stays null and the size stays 0.
  if (entryOffset != 0) {
    if (!has(entryOffset, sizeof(TPageEntry))) return GameData_Fail("background %u's image lies outside the file", index);
    // The entry is used in place inside the game data, which must therefore stay loaded.
    // m_ownsEntry is still false from Clear, so it will not be deleted.
    m_entry = reinterpret_cast<TPageEntry*>(const_cast<uint8_t*>(file) + entryOffset);
    m_width = m_entry->fullWidth;
    m_height = m_entry->fullHeight;
  }
  if (!g_LayerMode) return true;
  if (!has(recordOffset, 24)) return GameData_Fail("background %u's tileset block runs past the end of the file", index);
  // A value below 2 ends the record here with success, and the tile fields keep the zeros from
  // Clear.
  if (Bytes_I32(r + 20) < 2) return true;
  if (!has(recordOffset, 64)) return GameData_Fail("background %u's tileset block runs past the end of the file", index);
  // Both counts are checked before any tile field is stored, so a failure leaves no table behind.
  // The product is taken in 64 bits, which two non-negative 32-bit counts times 4 cannot overflow.
  // For 2 frames and 100 tiles, 800 bytes must follow the 64-byte header.
  const int32_t framesPerTile = Bytes_I32(r + 44), tileCount = Bytes_I32(r + 48);
  if (framesPerTile < 0 || tileCount < 0 ||
      !has(uint64_t{recordOffset} + 64, uint64_t{4} * static_cast<uint64_t>(framesPerTile) * static_cast<uint64_t>(tileCount)))
    return GameData_Fail("background %u's tile table does not fit the file", index);
  m_tileWidth = Bytes_I32(r + 24);
  m_tileHeight = Bytes_I32(r + 28);
  m_borderX = Bytes_I32(r + 32);
  m_borderY = Bytes_I32(r + 36);
  m_tileColumns = Bytes_I32(r + 40);
  m_framesPerTile = framesPerTile;
  m_tileCount = tileCount;
  // Joins two 32-bit halves, low half first, into the 64-bit time.
  m_frameTime = static_cast<int64_t>(uint64_t{Bytes_U32(r + 56)} | uint64_t{Bytes_U32(r + 60)} << 32);
  // The table is not copied; GetTileImage reads it straight from the game data.
  m_tileTable = r + 64;
  return true;
}

int32_t CBackground::GetTileImage(int32_t tile, int32_t frame) const {
  if (!m_tileTable || tile < 0 || tile >= m_tileCount || frame < 0 || frame >= m_framesPerTile) return -1;
  // The frames of one tile lie together. With 4 frames per tile, frame 2 of tile 3 is entry 2 + 4
  // * 3 = 14, at byte 56. A background without a table gives -1 above.
  return Bytes_I32(m_tileTable + 4 * (static_cast<size_t>(frame) + static_cast<size_t>(m_framesPerTile) * static_cast<size_t>(tile)));
}

// ---------------------------------------------------------------------------
// Texture slot and own entry.

void CBackground::CreateTexture() {
  // Replaces the texture with one made from the present bitmap, or leaves slot -1 when there is
  // none. The table's generation is stored with the slot because FreeTexture compares it later.
  FreeTexture();
  m_textureSlot = m_bitmap ? GR_Texture_CreateFromBitmap(m_bitmap) : -1;
  m_textureTable = GR_Texture_TableGeneration();
  if (m_preload && m_textureSlot >= 0) GR_Texture_Prepare(m_textureSlot);
}

void CBackground::BuildOwnPageEntry() {
  // A shared entry is left as it is. Otherwise a new entry covering the whole bitmap is made. It
  // copies m_textureSlot, so this must run after CreateTexture, and again whenever the slot
  // changes.
  if (m_entry && !m_ownsEntry) return;
  if (m_ownsEntry) delete m_entry;
  const int16_t w = static_cast<int16_t>(m_bitmap ? m_bitmap->GetWidth() : 0);
  const int16_t h = static_cast<int16_t>(m_bitmap ? m_bitmap->GetHeight() : 0);
  m_entry = new TPageEntry{0, 0, w, h, 0, 0, w, h, w, h, static_cast<int16_t>(m_textureSlot)};
  m_ownsEntry = true;
}

intptr_t CBackground::GetTexture() const {
  // The result is either the address of a page entry or a plain slot number; the entry wins when
  // there is one.
  return m_entry ? reinterpret_cast<intptr_t>(m_entry) : static_cast<intptr_t>(m_textureSlot);
}

// ---------------------------------------------------------------------------
// Images made at run time.

void CBackground::MakeFromBitmap(CBitmap32* bitmap) {
  // Takes ownership of the bitmap and deletes the one held before. The callers run Clear first, so
  // no shared entry stops an own one from being built.
  delete m_bitmap;
  m_bitmap = bitmap;
  CreateTexture();
  BuildOwnPageEntry();
}

void CBackground::CreateColour(int32_t width, int32_t height, uint32_t colour, bool preload) {
  // Clear resets the preload flag and the size, so they are set after it. The flag must be in
  // place before MakeFromBitmap, because CreateTexture reads it.
  Clear();
  m_preload = preload;
  m_width = width;
  m_height = height;
  MakeFromBitmap(new CBitmap32(width, height, colour));
}

void CBackground::CreateGradient(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind,
                                 bool preload) {
  Clear();
  m_preload = preload;
  m_width = width;
  m_height = height;
  MakeFromBitmap(CBitmap32::CreateGradient(width, height, colour1, colour2, kind));
}

void CBackground::CreateFromSurface(IBitmap* image, bool removeBackground, bool smooth, bool preload,
                                    bool keepAlpha) {
  Clear();
  m_transparent = removeBackground;
  m_smooth = smooth;
  m_preload = preload;
  // Without an image the background stays empty, with only its flags set.
  if (!image) return;
  m_width = image->GetWidth();
  m_height = image->GetHeight();
  const int limit = GR_GetMaxTextureSize();
  IBitmap* stand = nullptr;
  // An image that is too large is not scaled down. A plain filled picture takes its place, each
  // side cut to the limit: 5000 by 300 with a limit of 4096 becomes 4096 by 300.
  if (m_width > limit || m_height > limit) {
    g_ReleaseConsole->Output(
        "Error creating background: image width or height exceeds maximum texture size of %d\n", limit);
    m_width = std::min(m_width, limit);
    m_height = std::min(m_height, limit);
    const CBitmap32 fill(m_width, m_height, 0xFF0000FFu);
    stand = fill.ToTBitmap();
    image = stand;
  }
  // Smoothing is passed on only together with background removal.
  MakeFromBitmap(CBitmap32::CreateFromImage(image, removeBackground, removeBackground && smooth, keepAlpha));
  delete stand;
}

bool CBackground::LoadDecoded(Decoder decode, const uint8_t* data, size_t size, bool removeBackground, bool smooth,
                              bool preload, bool keepAlpha) {
  int w = 0, h = 0;
  uint8_t* pixels = decode(data, size, &w, &h);
  // Leaves before CreateFromSurface is reached, so a failed decode does not disturb the picture
  // already held.
  if (!pixels) return false;
  BitmapLoader loader(pixels, w, h);
  IBitmap* image = loader.CreateBitmap(0);
  CreateFromSurface(image, removeBackground, smooth, preload, keepAlpha);
  // The image was made by a loader working on these pixels, so it is deleted before they are
  // released.
  delete image;
  MEM_FREE(pixels);
  return true;
}

bool CBackground::LoadGIF(const uint8_t* data, size_t size, bool rb, bool smooth, bool preload, bool keepAlpha) {
  return LoadDecoded(Image_DecodeGIF, data, size, rb, smooth, preload, keepAlpha);
}
bool CBackground::LoadJPEG(const uint8_t* data, size_t size, bool rb, bool smooth, bool preload, bool keepAlpha) {
  return LoadDecoded(Image_DecodeJPEG, data, size, rb, smooth, preload, keepAlpha);
}
bool CBackground::LoadPNG(const uint8_t* data, size_t size, bool rb, bool smooth, bool preload, bool keepAlpha) {
  return LoadDecoded(Image_DecodePNG, data, size, rb, smooth, preload, keepAlpha);
}

bool CBackground::Decode(const char* name, const uint8_t* data, size_t size, bool rb, bool smooth, bool preload,
                         bool keepAlpha) {
  // Each format is tried only if the data looks like it. When a matching decoder fails, the
  // remaining checks still run before the failure is logged.
  if (Image_IsJPEG(data, size) && LoadJPEG(data, size, rb, smooth, preload, keepAlpha)) return true;
  if (Image_IsGIF(data, size) && LoadGIF(data, size, rb, smooth, preload, keepAlpha)) return true;
  if (Image_IsPNG(data, size) && LoadPNG(data, size, rb, smooth, preload, keepAlpha)) return true;
  g_ReleaseConsole->Output("Failed to decode background data in %s\n", name ? name : "");
  return false;
}

bool CBackground::LoadFromFile(const char* name, bool rb, bool smooth, bool preload, bool keepAlpha) {
  size_t size = 0;
  // The save area is tried first, then the bundle. A null name reads nothing.
  char* data = name ? File_ReadSaveFile(name, &size) : nullptr;
  if (!data && name) data = File_ReadBundleFile(name, &size);
  FreeTexture();
  if (data) {
    Decode(name, reinterpret_cast<const uint8_t*>(data), size, rb, smooth, preload, keepAlpha);
    MEM_FREE(data);
  }
  return true;
}

void CBackground::SetAlphaFromBackground(const CBackground* source) {
  // Works on bitmaps in memory. A background taken straight from the game file has only a page
  // entry until ReadBackImage gives it a bitmap.
  if (!source || !m_bitmap || !source->m_bitmap) {
    g_ReleaseConsole->Output("Both bitmaps need to be duplicated first\n");
    return;
  }
  m_bitmap->SetAlphaFromBitmap(source->m_bitmap);
  // The changed pixels need a new texture, and an own entry must then be rebuilt to carry the new
  // slot.
  CreateTexture();
  BuildOwnPageEntry();
}

void CBackground::Assign(const CBackground* source) {
  // Assigning a background to itself must stop here, because Clear would wipe the source before it
  // is copied.
  if (!source || source == this) return;
  Clear();
  m_width = source->m_width;
  m_height = source->m_height;
  m_transparent = source->m_transparent;
  m_smooth = source->m_smooth;
  m_preload = source->m_preload;
  // A shared entry can be used by both backgrounds. An owned one is deleted by its owner, so this
  // background builds its own from the copied bitmap, after the new slot is known.
  const bool shared = source->m_entry && !source->m_ownsEntry;
  if (shared) {
    m_entry = source->m_entry;
    m_ownsEntry = false;
  }
  if (source->m_bitmap) m_bitmap = CBitmap32::Copy(source->m_bitmap);
  CreateTexture();
  if (!shared) BuildOwnPageEntry();
}

bool CBackground::ReadBackImage() {
  if (m_bitmap || !m_entry) return false;
  // Copied by value because m_entry is dropped or replaced further down.
  const TPageEntry e = *m_entry;
  uint8_t* rows = GR_ReadTextureRect(GR_Texture_Get(e.tp), e.x, e.y, e.w, e.h);
  if (!rows) return false;
  // Finds how far the picture was shrunk on its page. A crop width of 200 stored 100 wide gives k
  // = 2, so a full width of 256 becomes a picture 128 wide. The offsets are divided by the same
  // factor.
  const int k = e.w > 0 ? std::max(1, e.cropWidth / e.w) : 1;
  const int w = std::max(1, e.fullWidth / k), h = std::max(1, e.fullHeight / k);
  // Starts as zeros, so margins cropped away on the page come back fully transparent.
  std::vector<uint32_t> picture(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  const int tx = e.xOffset / k, ty = e.yOffset / k;
  for (int row = 0; row < e.h; ++row)
    for (int col = 0; col < e.w; ++col) {
      const int x = tx + col, y = ty + row;
      // Pixels that would fall outside the picture are skipped, which keeps the copy inside the
      // vector.
      if (x >= 0 && x < w && y >= 0 && y < h)
        std::memcpy(&picture[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)],
            rows + (static_cast<size_t>(row) * static_cast<size_t>(e.w) + static_cast<size_t>(col)) * 4, 4);
    }
  MEM_FREE(rows);
  m_bitmap = CBitmap32::CreateFromPixels(reinterpret_cast<const uint8_t*>(picture.data()), w, h);
  // Without this, BuildOwnPageEntry would return at once and drawing would go on using the old
  // page.
  if (!m_ownsEntry) m_entry = nullptr;  // a shared entry is dropped
  CreateTexture();
  BuildOwnPageEntry();
  // The bitmap has the shrunk size, so the entry's crop and full sizes are scaled up again: 128
  // times 2 gives 256, and the background draws as large as before. The cap of 32767 keeps the
  // result within 16 bits.
  if (k > 1 && m_entry) {
    m_entry->cropWidth = static_cast<int16_t>(std::min(m_entry->cropWidth * k, 32767));
    m_entry->cropHeight = static_cast<int16_t>(std::min(m_entry->cropHeight * k, 32767));
    m_entry->fullWidth = m_entry->cropWidth;
    m_entry->fullHeight = m_entry->cropHeight;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Drawing.

void CBackground::DrawSimple(float x, float y) {
  // The page entry is used whenever there is one; the bare texture slot serves only without it.
  // The other draw methods choose the same way.
  if (m_entry) GR_TPE_DrawSimple(m_entry, x, y);
  else GR_Texture_DrawSimple(m_textureSlot, x, y);
}

void CBackground::DrawExt(float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha) {
  // Callers give the angle in degrees; the graphics calls take radians, so 90 becomes about
  // 1.5708.
  const float radians = angle * kDegToRad;
  if (m_entry) GR_TPE_Draw(m_entry, 0, 0, x, y, xscale, yscale, radians, colour, alpha);
  else GR_Texture_Draw(m_textureSlot, 0, 0, x, y, xscale, yscale, radians, colour, alpha);
}

void CBackground::DrawPart(float left, float top, float width, float height, float x, float y, float xscale,
                           float yscale, uint32_t colour, float alpha) {
  if (m_entry) GR_TPE_DrawPart(m_entry, left, top, width, height, x, y, xscale, yscale, 0, colour, alpha);
  else GR_Texture_DrawPart(m_textureSlot, left, top, width, height, x, y, xscale, yscale, 0, colour, alpha);
}

bool CBackground::DrawGeneral(float left, float top, float width, float height, float x, float y, float xscale,
                              float yscale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                              uint32_t colour4, float alpha) {
  const float radians = angle * kDegToRad;
  if (m_entry)
    return GR_TPE_DrawGeneral(m_entry, left, top, width, height, x, y, xscale, yscale, radians, colour1, colour2,
                              colour3, colour4, alpha);
  return GR_Texture_DrawGeneral(m_textureSlot, left, top, width, height, x, y, xscale, yscale, radians, colour1,
                                colour2, colour3, colour4, alpha);
}

void CBackground::DrawStretched(float x, float y, float width, float height, uint32_t colour, float alpha) {
  // Written as "not greater than" so that a NaN size is refused as well. The checks on m_width and
  // m_height prevent a division by zero.
  if (!(width > 0.0f) || !(height > 0.0f) || m_width < 1 || m_height < 1) return;
  // The scale is taken from the full size, so drawing a background 50 wide at width 200 gives a
  // scale of 4.
  const float xscale = width / static_cast<float>(m_width), yscale = height / static_cast<float>(m_height);
  if (m_entry) GR_TPE_Draw(m_entry, 0, 0, x, y, xscale, yscale, 0, colour, alpha);
  else GR_Texture_Draw(m_textureSlot, 0, 0, x, y, xscale, yscale, 0, colour, alpha);
}

bool CBackground::DrawTiled(float x, float y, float xscale, float yscale, bool tileAcross, bool tileDown,
                            float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                            float alpha) {
  // The two zeros put the origin at the top left corner. The result of the graphics call is passed
  // back unchanged.
  if (m_entry)
    return GR_TPE_DrawTiled(m_entry, 0, 0, x, y, xscale, yscale, tileAcross, tileDown, areaLeft, areaTop, areaWidth,
                            areaHeight, colour, alpha);
  return GR_Texture_DrawTiled(m_textureSlot, 0, 0, x, y, xscale, yscale, tileAcross, tileDown, areaLeft, areaTop,
                              areaWidth, areaHeight, colour, alpha);
}
