// TBitmap, the device-independent-bitmap style image, and BitmapLoader, the
// frame source that hands decoded pixels out as TBitmaps.
//
// The block is a BMP file without its two signature bytes: a 52-byte header
// (file size, reserved, pixel offset, the 40-byte information header) and the
// pixels, rows top first, tightly packed, bytes in the image's own colour order
// (red first). The pixel offset field counts from the start of the file, so
// the pixels lie at block + offset - 2.
#include <algorithm>
#include <cstring>

#include "Files/Graphics/Bitmap.h"
#include "Platform/ByteRead.h"
#include "Platform/MemoryManager.h"

namespace {

// 54: the field counts from the start of a file, so the two signature bytes that the block lacks
// are added to the header size.
constexpr uint32_t kPixelOffsetField = TBITMAP_HEADER_SIZE + 2;

// Writes the low byte first whatever the machine's own byte order: 54 becomes 36 00 00 00.
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

int BitsOfFormat(int format) {
  switch (format) {
    case BPF_1BIT: return 1;
    case BPF_4BIT: return 4;
    case BPF_8BIT: return 8;
    case BPF_15BIT: return 15;
    case BPF_16BIT: return 16;
    case BPF_24BIT: return 24;
    default: return 32;
  }
}

// Bytes in one row without padding. Formats below 8 bits round up to a whole byte: 9 pixels at 1
// bit take 2 bytes, 5 pixels at 4 bits take 3. A width of zero or less gives 0, so NewBlock then
// makes a header with no pixels.
int PitchOf(int format, int width) {
  if (width <= 0) return 0;
  switch (format) {
    case BPF_1BIT: return (width + 7) / 8;
    case BPF_4BIT: return (width + 1) / 2;
    case BPF_8BIT: return width;
    case BPF_15BIT:
    case BPF_16BIT: return width * 2;
    case BPF_24BIT: return width * 3;
    default: return width * 4;
  }
}

// A zero-filled block with its header for width x height pixels of `format`.
uint8_t* NewBlock(int format, int width, int height, size_t* size) {
  // A negative height counts as zero here; cast directly to size_t it would become a huge number.
  const size_t pixels = static_cast<size_t>(PitchOf(format, width)) * static_cast<size_t>(std::max(height, 0));
  *size = TBITMAP_HEADER_SIZE + pixels;
  // The clearing allocation matters: header fields not written below, such as the reserved one,
  // have to read as zero, and a new image starts with zero pixels.
  auto* block = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(*size));
  // The file size includes the missing signature. A 2 x 3 image at 32 bits has 24 pixel bytes, a
  // 76-byte block and 78 in this field.
  PutU32(block, static_cast<uint32_t>(*size + 2));
  PutU32(block + 8, kPixelOffsetField);
  // The information header starts here: its own length, the width and height, one plane, the bits
  // per pixel and no compression. ReadBMP looks for the same fields at the same distances.
  PutU32(block + 12, 40);
  PutU32(block + 16, static_cast<uint32_t>(width));
  PutU32(block + 20, static_cast<uint32_t>(height));
  PutU16(block + 24, 1);
  PutU16(block + 26, static_cast<uint16_t>(BitsOfFormat(format)));
  PutU32(block + 28, 0);
  return block;
}

}  // namespace

// The reverse of BitsOfFormat. A bit count outside the list is treated as 32 bits.
int TBitmap_FormatFromBitCount(int bits) {
  switch (bits) {
    case 1: return BPF_1BIT;
    case 4: return BPF_4BIT;
    case 8: return BPF_8BIT;
    case 15: return BPF_15BIT;
    case 16: return BPF_16BIT;
    case 24: return BPF_24BIT;
    default: return BPF_32BIT;
  }
}

TBitmap* TBitmap_New() { return new TBitmap; }

TBitmap::~TBitmap() {
  FreeImage();
}

// Width, height, format and pitch survive this call, so a later ScanLine on a bitmap with positive
// sizes allocates a new, zeroed block.
void TBitmap::FreeImage() {
  if (m_block) MEM_FREE(m_block);
  m_block = nullptr;
  m_pixels = nullptr;
  m_blockSize = 0;
  Changed();
}

void TBitmap::RecomputePitch() { m_pitch = PitchOf(m_format, m_width); }

// The setters record the shape and allocate nothing; the pixels are made by the first ScanLine,
// from the width, height and format set by then.
void TBitmap::SetWidth(int width) {
  m_width = width;
  Changed();
  RecomputePitch();
}

void TBitmap::SetHeight(int height) {
  m_height = height;
  Changed();
  RecomputePitch();
}

void TBitmap::SetPixelFormat(int format) {
  m_format = format;
  Changed();
  RecomputePitch();
}

// Allocates the pixels on first use, then returns the start of the first row. The row pointer is
// null for a row outside the image or when there are no pixels, as when a size is still zero. Both
// out parameters may be null.
uint8_t* TBitmap::ScanLine(int row, uint8_t** rowPointer, int* pitch) {
  if (!m_block && m_width > 0 && m_height > 0) {
    m_block = NewBlock(m_format, m_width, m_height, &m_blockSize);
    m_pixels = m_block + TBITMAP_HEADER_SIZE;
  }
  if (pitch) *pitch = m_pitch;
  if (rowPointer)
    *rowPointer = (m_pixels && row >= 0 && row < m_height)
                      ? m_pixels + static_cast<size_t>(row) * static_cast<size_t>(m_pitch)
                      : nullptr;
  return m_pixels;
}

// Takes ownership of the block, which must come from the memory manager: it is kept on success and
// freed here on rejection, so the caller must not use or free it afterwards. The pixels are taken
// as 32-bit, whatever bit count the header gives.
void TBitmap::SetFromDIB(uint8_t* block, size_t size) {
  FreeImage();
  if (!block || size < TBITMAP_HEADER_SIZE) {
    if (block) MEM_FREE(block);
    return;
  }
  const int32_t width = Bytes_I32(block + 16), height = Bytes_I32(block + 20);
  const uint32_t offset = Bytes_U32(block + 8);
  // Computed in 64 bits, where the largest positive 32-bit sizes still fit. Negative sizes become
  // zero and are refused by the next test.
  const uint64_t need = uint64_t{static_cast<uint32_t>(std::max(width, 0))} * 4 * static_cast<uint32_t>(std::max(height, 0));
  // The order of the tests matters: offset - 2 would wrap for an offset below 2, and size -
  // (offset - 2) would wrap for one past the end.
  if (width <= 0 || height <= 0 || offset < 2 || offset - 2 > size || need > size - (offset - 2)) {
    MEM_FREE(block);
    return;
  }
  m_block = block;
  m_blockSize = size;
  m_pixels = block + (offset - 2);
  m_width = width;
  m_height = height;
  m_format = BPF_32BIT;
  m_pitch = width * 4;
  Changed();
}

// Copies the size and format from another bitmap, and the pixels too when that is a TBitmap
// holding a block. From another kind of bitmap no pixels are taken, and ScanLine later makes
// zeroed ones.
void TBitmap::Assign(IBitmap* other) {
  FreeImage();
  if (!other || other == this) return;
  m_width = other->GetWidth();
  m_height = other->GetHeight();
  m_format = other->GetPixelFormat();
  RecomputePitch();
  auto* t = dynamic_cast<TBitmap*>(other);
  if (t && t->m_block) {
    m_block = static_cast<uint8_t*>(MEM_ALLOC(t->m_blockSize));
    std::memcpy(m_block, t->m_block, t->m_blockSize);
    m_blockSize = t->m_blockSize;
    // The distance between block and pixels is carried over from the source, because SetFromDIB
    // accepts pixel offsets other than the standard header size.
    m_pixels = m_block + (t->m_pixels - t->m_block);
    m_pitch = t->m_pitch;
  }
  Changed();
}

// The old image is freed before the data is examined, so a false result leaves the bitmap without
// pixels.
bool TBitmap::LoadFromStream(const uint8_t* data, size_t size) {
  FreeImage();
  if (!data || size < 2 || data[0] != 'B' || data[1] != 'M') return false;
  return ReadBMP(data, size);
}

// Reads a BMP file (uncompressed, 1, 4, 8, 24 or 32 bits per pixel): rows are
// turned top first, the padding of each row dropped, blue-green-red turned to
// red-green-blue, and palette images converted to 32 bits.
bool TBitmap::ReadBMP(const uint8_t* data, size_t size) {
  if (size < 2 + TBITMAP_HEADER_SIZE) return false;
  // Skipping the signature makes the offsets below match those of the block that NewBlock writes.
  const uint8_t* h = data + 2;
  const uint32_t offset = Bytes_U32(h + 8);
  const uint32_t infoSize = Bytes_U32(h + 12);
  const int32_t width = Bytes_I32(h + 16);
  const int32_t rawHeight = Bytes_I32(h + 20);
  const int bits = GetU16(h + 26);
  const uint32_t compression = Bytes_U32(h + 28);
  // A negative height marks rows stored top first. INT32_MIN is refused because its negation does
  // not fit in 32 bits.
  if (infoSize < 40 || width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN || compression != 0) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
  const bool topDown = rawHeight < 0;
  const int32_t height = topDown ? -rawHeight : rawHeight;
  if (width > 32768 || height > 32768) return false;
  // File rows are padded to a multiple of four bytes. Five pixels at 24 bits are 120 bits, giving
  // (120 + 31) / 32 * 4 = 16 bytes: 15 of pixels and 1 of padding.
  const uint64_t stride = (uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(bits) + 31) / 32 * 4;
  // Testing the offset first keeps size - offset from wrapping. Once this passes, the row reads
  // below stay inside the data.
  if (offset > size || stride * static_cast<uint32_t>(height) > size - offset) return false;

  const bool palette = bits <= 8;
  // Zero-filled at full size, so a pixel whose index lies beyond a short palette reads as
  // transparent black and stays within the table.
  uint32_t colours[256] = {};
  if (palette) {
    // The palette follows the information header, whose length may exceed 40; 14 is the file
    // header in front of it, signature included.
    const uint64_t paletteAt = 14 + uint64_t{infoSize};
    uint32_t count = Bytes_U32(h + 44);  // colours used
    // Zero means a full palette, and a larger number is cut to what the bits can index: 16 colours
    // at 4 bits.
    if (count == 0 || count > (1u << bits)) count = 1u << bits;
    // The palette has to end at or before the pixels. The offset is already known to lie in the
    // file, so this bounds the palette reads too.
    if (paletteAt > offset || uint64_t{count} * 4 > offset - paletteAt) return false;
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* e = data + paletteAt + 4 * i;
      // Entries are stored blue, green, red. An entry 10 20 30 becomes 0xFF102030, which PutU32
      // writes as 30 20 10 FF: red first and fully opaque.
      colours[i] = uint32_t{e[2]} | uint32_t{e[1]} << 8 | uint32_t{e[0]} << 16 | 0xFF000000u;
    }
  }
  m_format = palette ? BPF_32BIT : TBitmap_FormatFromBitCount(bits);
  m_width = width;
  m_height = height;
  RecomputePitch();
  m_block = NewBlock(m_format, width, height, &m_blockSize);
  m_pixels = m_block + TBITMAP_HEADER_SIZE;
  for (int32_t y = 0; y < height; ++y) {
    // In a bottom-up file of height 3, output row 0 comes from file row 2.
    const uint8_t* in = data + offset + stride * static_cast<uint32_t>(topDown ? y : height - 1 - y);
    uint8_t* out = m_pixels + static_cast<size_t>(y) * static_cast<size_t>(m_pitch);
    for (int32_t x = 0; x < width; ++x) {
      if (palette) {
        uint32_t index = 0;
        // Below 8 bits the leftmost pixel sits in the highest bits: at 4 bits the byte 2F gives
        // index 2, then 15.
        if (bits == 8) index = in[x];
        else if (bits == 4) index = (in[x / 2] >> ((x & 1) ? 0 : 4)) & 0xF;
        else index = (in[x / 8] >> (7 - (x & 7))) & 1;
        PutU32(out + 4 * x, colours[index]);
      } else {
        const int n = bits / 8;
        const uint8_t* p = in + static_cast<size_t>(x) * n;
        uint8_t* q = out + static_cast<size_t>(x) * n;
        q[0] = p[2];
        q[1] = p[1];
        q[2] = p[0];
        // The alpha byte is copied as the file has it, so a file with zeros there gives
        // transparent pixels.
        if (n == 4) q[3] = p[3];
      }
    }
  }
  Changed();
  return true;
}

// ---------------------------------------------------------------------------
BitmapLoader::BitmapLoader(const uint8_t* pixels, int width, int height) {
  // A loader with an empty size gets no block, and CreateBitmap then returns null.
  if (width <= 0 || height <= 0) return;
  m_block = NewBlock(BPF_32BIT, width, height, &m_blockSize);
  // With null pixels the frame keeps the zeros from NewBlock.
  if (pixels) std::memcpy(m_block + TBITMAP_HEADER_SIZE, pixels, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  m_frames = 1;
}

BitmapLoader::~BitmapLoader() {
  if (m_block) MEM_FREE(m_block);
}

// Each call gives a new bitmap with its own copy of the block, so it can be changed freely and may
// outlive the loader. SetFromDIB takes over the copy.
IBitmap* BitmapLoader::CreateBitmap(int index) {
  if (index < 0 || index >= m_frames || !m_block) return nullptr;
  auto* copy = static_cast<uint8_t*>(MEM_ALLOC(m_blockSize));
  std::memcpy(copy, m_block, m_blockSize);
  TBitmap* bitmap = TBitmap_New();
  bitmap->SetFromDIB(copy, m_blockSize);
  return bitmap;
}

BitmapLoader* BitmapLoader_New(const uint8_t* pixels, int width, int height) {
  return new BitmapLoader(pixels, width, height);
}
