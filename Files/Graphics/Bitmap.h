// Bitmaps: the engine's 32-bit image CBitmap32 with its generators and edits,
// and the device-independent-bitmap style image TBitmap (behind IBitmap) with
// the frame source BitmapLoader (behind IBitmapLoader).
#pragma once

#include <cstddef>
#include <cstdint>

class IBitmap;

// A rectangle of pixel coordinates, edges inclusive.
struct BitmapRect {
  int left, top, right, bottom;
};

// Pixels are 32-bit words; decoded images have the bytes red, green, blue,
// alpha in memory.
class CBitmap32 {
 public:
  CBitmap32() = default;
  // width x height (each at least 1) of one colour with alpha 255; the colour's
  // low byte (red of a script colour) goes to the first byte of each pixel.
  CBitmap32(int width, int height, uint32_t colour);
  virtual ~CBitmap32();
  CBitmap32(const CBitmap32&) = delete;
  CBitmap32& operator=(const CBitmap32&) = delete;

  // Gradient kinds: 0 horizontal, 1 vertical, 2 rectangle, 3 ellipse,
  // 4 double horizontal, 5 double vertical.
  static CBitmap32* CreateGradient(int width, int height, uint32_t colour1, uint32_t colour2, int kind);
  // From a 24- or 32-bit IBitmap: colour bytes copied, alpha 255 (other
  // formats through a TBitmap copy); then the optional background removal
  // and edge smoothing.
  static CBitmap32* CreateFromBitmap(IBitmap* bitmap, bool removeBackground, bool smooth);
  // From a 32-bit IBitmap, keeping its alpha; other formats give an invalid bitmap.
  static CBitmap32* CreateFromBitmapAlpha(IBitmap* bitmap, bool removeBackground, bool smooth);
  static CBitmap32* CreateFromImage(IBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha);
  static CBitmap32* Copy(const CBitmap32* other);
  // Valid only when the region lies inside a valid bitmap.
  static CBitmap32* CreateFromRegion(const CBitmap32* other, int x, int y, int width, int height);
  // width x height pixels (rows top first) copied.
  static CBitmap32* CreateFromPixels(const uint8_t* pixels, int width, int height);

  void ConvertFromBitmap(IBitmap* bitmap, bool removeBackground, bool smooth);
  void Assign(const CBitmap32* other);

  bool IsValid() const { return m_valid; }
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  int GetSize() const { return m_size; }
  uint32_t* GetPixels() { return m_pixels; }
  const uint32_t* GetPixels() const { return m_pixels; }

  // A new TBitmap of format 7 with the same pixels (null when not valid).
  IBitmap* ToTBitmap() const;
  // The pixels whose alpha is not 0, as a new rectangle the caller deletes:
  // all zero for an invalid or empty bitmap, {w-1, h-1, 0, 0} when none shows.
  BitmapRect* GetOpaqueBounds() const;
  // alpha = min(own alpha, (r + g + b of the other pixel) / 3) over the common area.
  void SetAlphaFromBitmap(const CBitmap32* other);
  // Nearest-pixel resampling.
  void Resize(int width, int height);
  void RemoveBackground();
  void BleedTransparentColours();
  void SmoothEdges();

 private:
  void Allocate(int width, int height);
  void Free();

  bool m_valid = false;
  int m_width = 0;
  int m_height = 0;
  int m_size = 0;  // width x height x 4
  uint32_t* m_pixels = nullptr;
};

// ---------------------------------------------------------------------------
// Pixel format codes of IBitmap.
enum BitmapPixelFormat : int {
  BPF_1BIT = 1, BPF_4BIT = 2, BPF_8BIT = 3, BPF_15BIT = 4, BPF_16BIT = 5, BPF_24BIT = 6, BPF_32BIT = 7,
};
int TBitmap_FormatFromBitCount(int bits);

class IBitmap {
 public:
  virtual ~IBitmap() = default;
  // Reads a BMP file from a stream of bytes; false when it is not one.
  virtual bool LoadFromStream(const uint8_t* data, size_t size) = 0;
  virtual void SetWidth(int width) = 0;
  virtual int GetWidth() = 0;
  virtual void SetHeight(int height) = 0;
  virtual int GetHeight() = 0;
  virtual void SetPixelFormat(int format) = 0;
  virtual int GetPixelFormat() = 0;
  // The address of a row and the pitch; the block is made on first use.
  virtual uint8_t* ScanLine(int row, uint8_t** rowPointer, int* pitch) = 0;
  virtual void ReleaseScanLine(void* token) = 0;
  virtual void Assign(IBitmap* other) = 0;
  virtual void FreeImage() = 0;
  virtual bool NeedsConversion() = 0;
  // Adopts a block laid out like a BMP file without its two signature bytes.
  virtual void SetFromDIB(uint8_t* block, size_t size) = 0;
};

// The block is a BMP file without its signature; pixels at its pixel offset.
constexpr int TBITMAP_HEADER_SIZE = 52;

class TBitmap final : public IBitmap {
 public:
  TBitmap() = default;
  ~TBitmap() override;
  bool LoadFromStream(const uint8_t* data, size_t size) override;
  void SetWidth(int width) override;
  int GetWidth() override { return m_width; }
  void SetHeight(int height) override;
  int GetHeight() override { return m_height; }
  void SetPixelFormat(int format) override;
  int GetPixelFormat() override { return m_format; }
  uint8_t* ScanLine(int row, uint8_t** rowPointer, int* pitch) override;
  void ReleaseScanLine(void*) override {}
  void Assign(IBitmap* other) override;
  void FreeImage() override;
  bool NeedsConversion() override { return false; }
  void SetFromDIB(uint8_t* block, size_t size) override;

  int Pitch() const { return m_pitch; }
  const uint8_t* Block() const { return m_block; }
  size_t BlockSize() const { return m_blockSize; }
  int ChangeCount() const { return m_changes; }

 private:
  bool ReadBMP(const uint8_t* data, size_t size);
  void RecomputePitch();
  void Changed() { ++m_changes; }

  uint8_t* m_block = nullptr;
  uint8_t m_reserved = 0;
  uint8_t* m_pixels = nullptr;
  size_t m_blockSize = 0;
  int m_format = BPF_32BIT;
  int m_width = 0;
  int m_height = 0;
  int m_pitch = 0;
  int m_changes = -1;
};
TBitmap* TBitmap_New();

class IBitmapLoader {
 public:
  virtual ~IBitmapLoader() = default;
  virtual bool LoadFromStream(const uint8_t* data, size_t size) = 0;
  virtual int GetFrameCount() = 0;
  // A new TBitmap of frame i (the caller deletes it), or null.
  virtual IBitmap* CreateBitmap(int index) = 0;
};

class BitmapLoader final : public IBitmapLoader {
 public:
  BitmapLoader(const uint8_t* pixels, int width, int height);
  ~BitmapLoader() override;
  bool LoadFromStream(const uint8_t*, size_t) override { return false; }
  int GetFrameCount() override { return m_frames; }
  IBitmap* CreateBitmap(int index) override;

 private:
  uint8_t* m_block = nullptr;
  size_t m_blockSize = 0;
  int m_frames = 0;
};
BitmapLoader* BitmapLoader_New(const uint8_t* pixels, int width, int height);
