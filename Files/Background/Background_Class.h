// CBackground: one image asset and, in layer mode, a tileset (the image of a
// tilemap with its tile size, borders, columns and animated-tile table). The
// image is a page entry of the data file's texture pages (not owned), or a
// 32-bit bitmap with a texture slot and a whole-image page entry of its own.
// No draw routine culls. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

class CBitmap32;
class IBitmap;
struct TPageEntry;

class CBackground {
 public:
  CBackground() = default;
  ~CBackground();
  CBackground(const CBackground&) = delete;
  CBackground& operator=(const CBackground&) = delete;

  // Reads the BGND record at `recordOffset` of the loaded file (g_GameData),
  // background `index` of its chunk. False (after GameData_Fail) when the
  // record does not fit the file.
  bool LoadFromChunk(uint32_t recordOffset, uint32_t index);

  void Clear();
  void Assign(const CBackground* source);
  // The image read back from its texture page (Background_Duplicate).
  bool ReadBackImage();

  void CreateColour(int32_t width, int32_t height, uint32_t colour, bool preload);
  void CreateGradient(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind, bool preload);
  // Any image: a screen or surface grab or a decoded file.
  void CreateFromSurface(IBitmap* image, bool removeBackground, bool smooth, bool preload, bool keepAlpha);
  // True whenever the file was looked for (also when it does not decode).
  bool LoadFromFile(const char* name, bool removeBackground, bool smooth, bool preload, bool keepAlpha);
  bool Decode(const char* name, const uint8_t* data, size_t size, bool removeBackground, bool smooth, bool preload,
              bool keepAlpha);
  bool LoadGIF(const uint8_t* data, size_t size, bool removeBackground, bool smooth, bool preload, bool keepAlpha);
  bool LoadJPEG(const uint8_t* data, size_t size, bool removeBackground, bool smooth, bool preload, bool keepAlpha);
  bool LoadPNG(const uint8_t* data, size_t size, bool removeBackground, bool smooth, bool preload, bool keepAlpha);
  void SetAlphaFromBackground(const CBackground* source);

  void CreateTexture();
  void FreeTexture();
  void BuildOwnPageEntry();

  int32_t GetWidth() const { return m_width; }
  int32_t GetHeight() const { return m_height; }
  bool GetTransparent() const { return m_transparent; }
  bool GetSmooth() const { return m_smooth; }
  bool GetPreload() const { return m_preload; }
  // The page entry's address when there is one, else the texture slot.
  intptr_t GetTexture() const;
  // The image tile shown for tile `tile` at animation frame `frame`; -1 when
  // either lies outside the tile table.
  int32_t GetTileImage(int32_t tile, int32_t frame) const;

  // Drawing: room pixels, angles in degrees, colours as the draw state keeps
  // them, alpha 0..1.
  void DrawSimple(float x, float y);
  void DrawExt(float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
  void DrawPart(float left, float top, float width, float height, float x, float y, float xscale, float yscale,
                uint32_t colour, float alpha);
  bool DrawGeneral(float left, float top, float width, float height, float x, float y, float xscale, float yscale,
                   float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3, uint32_t colour4, float alpha);
  void DrawStretched(float x, float y, float width, float height, uint32_t colour, float alpha);
  bool DrawTiled(float x, float y, float xscale, float yscale, bool tileAcross, bool tileDown, float areaLeft,
                 float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha);

  int32_t m_width = 0, m_height = 0;
  bool m_transparent = false, m_smooth = false, m_preload = false;
  int32_t m_textureSlot = -1;
  uint32_t m_textureTable = 0;  // the slot table's generation the slot was made in
  CBitmap32* m_bitmap = nullptr;
  TPageEntry* m_entry = nullptr;
  bool m_ownsEntry = false;
  // Tileset.
  int32_t m_tileWidth = 0, m_tileHeight = 0;
  int32_t m_borderX = 0, m_borderY = 0;
  int32_t m_tileColumns = 0;
  int32_t m_framesPerTile = 0;
  int32_t m_tileCount = 0;
  int64_t m_frameTime = 0;
  const uint8_t* m_tileTable = nullptr;  // inside the data file: tile count x frames per tile words

 private:
  void MakeFromBitmap(CBitmap32* bitmap);
  using Decoder = uint8_t* (*)(const uint8_t*, size_t, int*, int*);
  bool LoadDecoded(Decoder decode, const uint8_t* data, size_t size, bool removeBackground, bool smooth,
                   bool preload, bool keepAlpha);
};
