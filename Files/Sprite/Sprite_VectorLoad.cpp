// Reading a vector block into the structures of SpriteVector.h, the gradient
// and bitmap textures made from it, and the sprite fields the timeline sets.
// Every count and index read is checked against what the block holds; a block
// that does not fit is refused with a message and leaves no vector data.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Code/RValue.h"
#include "Files/Graphics/ImageDecode.h"
#include "Files/Graphics/Textures.h"
#include "Files/Sprite/SpriteVector.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// A reader over the block: every read checks the bytes left and marks the
// reader failed instead of reading past the end.
struct BlockReader {
  // The block belongs to the caller. The reader and the pointers from Bytes look into it without
  // copying, so it must outlive them.
  const uint8_t* data;
  uint64_t size;
  // Moves forward only after Has agreed, so it stays at or below size. After a failed read it
  // still marks where reading stopped, which LoadVectorData prints.
  uint64_t at = 0;
  // Once false it stays false, and Has then refuses even zero bytes. Callers can therefore make a
  // run of reads, which give 0 or null after a failure, and test ok once at the end.
  bool ok = true;

  // Written as a subtraction because at + bytes could wrap for a huge request. The first
  // comparison keeps size - bytes from going below zero.
  bool Has(uint64_t bytes) const { return ok && bytes <= size && at <= size - bytes; }
  uint32_t U32() {
    if (!Has(4)) {
      ok = false;
      return 0;
    }
    uint32_t v;
    // Copied rather than read through a cast pointer, since the address need not be aligned for a
    // 32-bit value.
    std::memcpy(&v, data + at, 4);
    at += 4;
    return v;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  float F32() {
    const uint32_t u = U32();
    float f;
    std::memcpy(&f, &u, 4);
    return f;
  }
  // A count of elements of `words` words each that must fit what is left.
  int32_t Count(uint64_t words) {
    // The count is tested against the smallest size its elements can have, so the resize that
    // follows cannot be driven far past what the block could fill. With 20 bytes left and words =
    // 2, a count of 2 passes (16 bytes) and 3 fails (24).
    const int32_t n = I32();
    if (!ok) return 0;
    if (n < 0 || !Has(static_cast<uint64_t>(n) * words * 4)) {
      ok = false;
      return 0;
    }
    return n;
  }
  const uint8_t* Bytes(uint64_t n) {
    if (!Has(n)) {
      ok = false;
      return nullptr;
    }
    const uint8_t* p = data + at;
    at += n;
    return p;
  }
  void Skip(uint64_t n) { (void)Bytes(n); }
};

// Rounds up to a multiple of four: 5 gives 8, and 8 stays 8. Callers skip Pad4(n) - n bytes to
// reach the next word.
uint64_t Pad4(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

void ReadMatrix(BlockReader& r, float out[6]) {
  float m[9];
  // All nine floats are read, though six are kept, so that the reader ends up behind the matrix.
  for (float& v : m) v = r.F32();
  std::memcpy(out, m, sizeof(float) * 6);
}

// Does no size check of its own before the resize; ReadMesh has already made sure that the floats
// are in the block.
void ReadFloats(BlockReader& r, std::vector<float>& out, int32_t pairs) {
  out.resize(static_cast<size_t>(pairs) * 2);
  for (float& v : out) v = r.F32();
}

// Each index takes a full 32-bit word in the block, and its low 16 bits are kept. IndicesBelow
// later tests the kept values, the ones that will be used.
void ReadIndices(BlockReader& r, std::vector<uint16_t>& out, int32_t groups, int32_t per) {
  out.resize(static_cast<size_t>(groups) * static_cast<size_t>(per));
  for (uint16_t& v : out) v = static_cast<uint16_t>(r.U32());
}

// Every index below `limit`.
bool IndicesBelow(const std::vector<uint16_t>& indices, size_t limit) {
  return std::all_of(indices.begin(), indices.end(), [limit](uint16_t i) { return i < limit; });
}

// Reads the counts first, proves that all the arrays fit, then fills them in stored order. A false
// return may leave the mesh partly filled; the whole block is then dropped by LoadVectorData.
bool ReadMesh(BlockReader& r, int32_t version, VectorMesh& mesh) {
  (void)r.U32();
  mesh.fillStyle = r.I32();
  mesh.lineStyle = r.I32();
  const int32_t fillVerts = r.I32(), unusedCount = r.I32(), fillTris = r.I32();
  const int32_t lineVerts = r.I32(), lineTris = r.I32();
  // These stay zero for versions that do not store them, which makes the matching arrays empty and
  // adds nothing to the size sum.
  int32_t fillEdges = 0, fillVecs = 0, lineEdges = 0, lineVecs = 0;
  if (version >= 5) {
    fillEdges = r.I32();
    fillVecs = r.I32();
  }
  if (version >= 6) {
    lineEdges = r.I32();
    lineVecs = r.I32();
  }
  if (!r.ok) return false;
  // Must come before the casts below, where a negative count would turn into an enormous unsigned
  // one.
  for (int32_t n : {fillVerts, unusedCount, fillTris, lineVerts, lineTris, fillEdges, fillVecs, lineEdges, lineVecs})
    if (n < 0) return false;
  // Summed in 64 bits, where nine counts of at most 2147483647 cannot overflow. Four fill vertices
  // and two fill triangles alone make 2 * 4 + 3 * 2 = 14 words, or 56 bytes. The factors must
  // match the reads below.
  const uint64_t words = 2ull * static_cast<uint64_t>(fillVerts) + static_cast<uint64_t>(unusedCount) +
                         3ull * static_cast<uint64_t>(fillTris) + 2ull * static_cast<uint64_t>(lineVerts) +
                         3ull * static_cast<uint64_t>(lineTris) + 2ull * static_cast<uint64_t>(fillEdges) +
                         2ull * static_cast<uint64_t>(fillVecs) + 2ull * static_cast<uint64_t>(lineEdges) +
                         2ull * static_cast<uint64_t>(lineVecs);
  if (!r.Has(words * 4)) return false;
  ReadFloats(r, mesh.fillVerts, fillVerts);
  mesh.unused.resize(static_cast<size_t>(unusedCount));
  for (uint32_t& v : mesh.unused) v = r.U32();
  ReadIndices(r, mesh.fillTris, fillTris, 3);
  ReadFloats(r, mesh.lineVerts, lineVerts);
  ReadIndices(r, mesh.lineTris, lineTris, 3);
  ReadIndices(r, mesh.fillFringeEdges, fillEdges, 2);
  ReadFloats(r, mesh.fillFringeVecs, fillVecs);
  ReadIndices(r, mesh.lineFringeEdges, lineEdges, 2);
  ReadFloats(r, mesh.lineFringeVecs, lineVecs);
  // Triangles and fringe edges name vertices the mesh has (and a fringe edge
  // also needs the fringe vectors of both its vertices).
  const size_t fillLimit = static_cast<size_t>(fillVerts), lineLimit = static_cast<size_t>(lineVerts);
  return r.ok && IndicesBelow(mesh.fillTris, fillLimit) && IndicesBelow(mesh.lineTris, lineLimit) &&
         IndicesBelow(mesh.fillFringeEdges, std::min(fillLimit, static_cast<size_t>(fillVecs))) &&
         IndicesBelow(mesh.lineFringeEdges, std::min(lineLimit, static_cast<size_t>(lineVecs)));
}

// How many words are read depends on the type, so a wrong read here would shift all that follows
// in the block. Returns false only when the reader has failed.
bool ReadFillStyle(BlockReader& r, int32_t version, VectorFillStyle& style) {
  style.type = r.I32();
  switch (style.type) {
    case VECTOR_FILL_SOLID: {
      const uint32_t c = r.U32();
      // The lowest byte goes first: 0x80FF4020 becomes 0x20, 0x40, 0xFF, 0x80.
      for (int k = 0; k < 4; ++k) style.colour[k] = static_cast<uint8_t>(c >> (8 * k));
      break;
    }
    case VECTOR_FILL_GRADIENT: {
      style.gradientKind = r.I32();
      // Older versions have no such word. The field then keeps its initial value, and ReadBlock
      // looks at its sign to decide whether to make a texture.
      if (version >= 8) style.pageEntry = r.I32();
      ReadMatrix(r, style.matrix);
      const int32_t stops = r.Count(2);
      style.stops.resize(static_cast<size_t>(stops));
      for (VectorGradientStop& s : style.stops) {
        // Clamped before narrowing, so that 300 becomes 255 and not 44.
        s.ratio = static_cast<uint8_t>(std::clamp(r.I32(), 0, 255));
        s.colour = r.U32();
      }
      break;
    }
    case VECTOR_FILL_BITMAP:
      style.fillMode = r.I32();
      style.bitmapId = r.I32();
      ReadMatrix(r, style.matrix);
      break;
    default:
      // No words beyond the type are taken for an unknown type; the next style is read from right
      // behind it.
      style.type = 0;
      break;
  }
  return r.ok;
}

// Bytes of a zlib stream inflated into at most `limit` bytes.
std::vector<uint8_t> Inflate(const uint8_t* data, uint32_t size, size_t limit) {
  std::vector<uint8_t> out(limit);
  uLongf length = static_cast<uLongf>(limit);
  const int rc = uncompress(out.data(), &length, data, size);
  // Z_BUF_ERROR means that the output room ran out. The bytes written up to then are kept, with
  // length telling how many; other errors give an empty result.
  if (rc != Z_OK && rc != Z_BUF_ERROR) return {};
  out.resize(length);
  return out;
}

// The largest bitmap side a bitmap item may have.
constexpr int32_t kMaxBitmapSide = 16384;

}  // namespace

// Blends the two stops around the position, channel by channel. Stops are taken in list order and
// not sorted here; positions outside the stops get the nearest end's colour, and an empty list
// gives 0.
uint32_t Vector_GradientColourAt(const VectorFillStyle& style, int32_t position) {
  const std::vector<VectorGradientStop>& stops = style.stops;
  if (stops.empty()) return 0;
  position = std::clamp(position, 0, 255);
  if (position < stops.front().ratio) return stops.front().colour;
  size_t k = 0;
  while (k < stops.size() && stops[k].ratio < position) ++k;
  if (k == stops.size()) return stops.back().colour;
  // At a stop's own ratio: that stop's colour, the upper one of stops that
  // share the ratio.
  if (stops[k].ratio == position) {
    while (k + 1 < stops.size() && stops[k + 1].ratio == position) ++k;
    return stops[k].colour;
  }
  if (k == 0) return stops[0].colour;
  const VectorGradientStop& lo = stops[k - 1];
  const VectorGradientStop& hi = stops[k];
  const int32_t span = hi.ratio - lo.ratio;
  // Weight of the upper stop in 256ths. Between ratios 0 and 200, position 50 gives 50 * 256 / 200
  // = 64, a quarter.
  const uint32_t t = span == 0 ? 0 : static_cast<uint32_t>((position - lo.ratio) * 256 / span);
  uint32_t out = 0;
  for (int c = 0; c < 4; ++c) {
    const uint32_t upper = (hi.colour >> (8 * c)) & 0xFF, lower = (lo.colour >> (8 * c)) & 0xFF;
    // Both parts round down. With t = 64, upper 200 and lower 100 this is 50 + 75 = 125.
    const uint32_t v = (t * upper / 256 + ((lower * (256 - t)) >> 8)) & 0xFF;
    out |= v << (8 * c);
  }
  return out;
}

// Returns four bytes per pixel, or an empty vector with both sizes 0 when nothing could be
// decoded. The given width and height matter only to the uncompressed kinds; for the others the
// image decoder reports the size.
std::vector<uint8_t> Vector_DecodeBitmap(int32_t kind, int32_t width, int32_t height, const uint8_t* data,
                                         uint32_t dataSize, const uint8_t* alpha, uint32_t alphaSize,
                                         const uint8_t* palette, uint32_t paletteSize, const uint8_t* tables,
                                         uint32_t tablesSize, int* outWidth, int* outHeight) {
  *outWidth = *outHeight = 0;
  std::vector<uint8_t> pixels;
  // Takes over a decoder's buffer: copies the pixels and releases it. A null buffer leaves pixels
  // empty, which the cases below use as the sign of failure.
  auto decoded = [&](uint8_t* p, int w, int h) {
    if (!p) return;
    pixels.assign(p, p + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    MEM_FREE(p);
    *outWidth = w;
    *outHeight = h;
  };
  int w = 0, h = 0;
  switch (kind) {
    case 0: {
      if (tablesSize > 0) {
        // The shared tables from the head of the block are put in front of the image data, so that
        // the decoder sees one stream.
        std::vector<uint8_t> joined(tables, tables + tablesSize);
        joined.insert(joined.end(), data, data + dataSize);
        decoded(Image_DecodeJPEG(joined.data(), joined.size(), &w, &h), w, h);
      }
      // Reached with empty pixels when there were no tables or the joined stream did not decode;
      // the data is then tried by itself.
      if (pixels.empty()) decoded(Image_DecodeJPEG(data, dataSize, &w, &h), w, h);
      break;
    }
    case 1:
    case 2:
      decoded(Image_DecodeJPEG(data, dataSize, &w, &h), w, h);
      if (kind == 2 && !pixels.empty() && alphaSize > 0) {
        const size_t count = pixels.size() / 4;
        // One alpha byte per pixel is wanted, so the output is capped at the pixel count. If fewer
        // come out, the remaining pixels keep the alpha the decoder gave them.
        const std::vector<uint8_t> a = Inflate(alpha, alphaSize, count);
        for (size_t i = 0; i < a.size() && i < count; ++i) pixels[i * 4 + 3] = a[i];
      }
      break;
    case 3: decoded(Image_DecodePNG(data, dataSize, &w, &h), w, h); break;
    case 4: decoded(Image_DecodeGIF(data, dataSize, &w, &h), w, h); break;
    case 5:
    case 8: {
      // The upper limit also bounds the memory: 16384 * 16384 * 4 bytes is 2^30, which still fits
      // the 32-bit size passed on to the texture call.
      if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide) break;
      // Rows of indices are padded to four bytes: width 5 gives a stride of 8, and three such rows
      // need 8 * 2 + 5 = 21 bytes.
      const size_t stride = (static_cast<size_t>(width) + 3) & ~size_t{3};
      // The index bytes must cover the image (the last row need not be padded).
      if (dataSize < stride * static_cast<size_t>(height - 1) + static_cast<size_t>(width)) break;
      // Rounds down, so a last palette entry with fewer than four bytes does not count as one.
      const size_t entries = paletteSize / 4;
      pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
      for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
          const size_t at = static_cast<size_t>(y) * stride + static_cast<size_t>(x);
          if (at >= dataSize) continue;  // short data: transparent
          const size_t index = data[at];
          if (index >= entries) continue;  // no such palette entry: transparent
          const uint8_t* e = palette + index * 4;
          uint8_t* p = &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
          // Palette entries hold the first and third channel the other way round from the output;
          // the fourth byte keeps its place.
          p[0] = e[2];
          p[1] = e[1];
          p[2] = e[0];
          p[3] = e[3];
        }
      *outWidth = width;
      *outHeight = height;
      break;
    }
    case 6:
    case 7:
    case 9: {
      if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide) break;
      const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
      // Dividing the size avoids multiplying the count; leftover bytes beyond the last pixel are
      // ignored.
      if (dataSize / 4 < count) break;  // the pixels must all be there
      pixels.assign(count * 4, 0);
      for (size_t i = 0; i < count; ++i) {
        const uint8_t* s = data + i * 4;
        pixels[i * 4 + 0] = s[2];
        pixels[i * 4 + 1] = s[1];
        pixels[i * 4 + 2] = s[0];
        pixels[i * 4 + 3] = s[3];
      }
      *outWidth = width;
      *outHeight = height;
      break;
    }
    default: break;
  }
  return pixels;
}

// Textures go first, because their slot numbers are stored in the data being deleted. A negative
// slot means there is no texture. The pointer is cleared, so a second call does nothing; masks are
// not touched.
void CSprite::FreeVectorData() {
  if (!m_vector) return;
  for (VectorItem& item : m_vector->items) {
    if (item.textureSlot >= 0) GR_Texture_Free(item.textureSlot);
    for (VectorSubShape& sub : item.subShapes)
      for (VectorFillStyle& style : sub.fills)
        if (style.textureSlot >= 0) GR_Texture_Free(style.textureSlot);
  }
  delete m_vector;
  m_vector = nullptr;
}

// Searches in block order, so the first of several items with the same id wins. The pointer leads
// into m_vector and dies with FreeVectorData.
VectorItem* CSprite::FindVectorItem(int32_t id) const {
  if (!m_vector) return nullptr;
  for (VectorItem& item : m_vector->items)
    if (item.id == id) return &item;
  return nullptr;
}

namespace {

// Bakes the stops into a small texture so that drawing can look colours up. The stops must have
// been read by then; a kind other than 0 or 1 leaves textureSlot as it was.
void CreateGradientTexture(VectorFillStyle& style) {
  std::vector<uint32_t> texels;
  int w = 0, h = 0;
  if (style.gradientKind == 0) {
    w = 256;
    h = 1;
    texels.resize(256);
    for (int i = 0; i < 256; ++i) texels[static_cast<size_t>(i)] = Vector_GradientColourAt(style, i);
  } else if (style.gradientKind == 1) {
    w = h = 64;
    texels.resize(64 * 64);
    for (int r = 0; r < 64; ++r)
      for (int c = 0; c < 64; ++c) {
        // Distance from texel (31, 31), which is position 0. Ten texels away gives 10 / 31 * 255,
        // cut to 82, and 31 away gives 255. The corner at (63, 63) comes to about 372, which
        // Vector_GradientColourAt clamps to 255.
        const float d = std::sqrt(static_cast<float>((c - 31) * (c - 31) + (r - 31) * (r - 31)));
        texels[static_cast<size_t>(r * 64 + c)] = Vector_GradientColourAt(style, static_cast<int32_t>(d / 31.0f * 255.0f));
      }
  } else {
    return;
  }
  style.textureSlot = GR_Texture_CreateFromPixels(w, h, reinterpret_cast<const uint8_t*>(texels.data()),
                                                  static_cast<uint32_t>(texels.size() * 4));
}

// Reads the shared tables and the items, then links fills in a second pass. On false, textures
// already made stay recorded in v, and the caller has to free them.
bool ReadBlock(BlockReader& r, VectorData& v, const uint8_t** tables, uint32_t* tablesSize) {
  const uint32_t header = r.U32();
  uint32_t length = header;
  v.version = 4;
  // The top bit says that a version word follows, and the other 31 bits are the table length:
  // 0x80000010 means 16 bytes. Without the bit the version stays 4.
  if (header & 0x80000000u) {
    length = header & 0x7FFFFFFFu;
    v.version = r.I32();
  }
  *tables = r.Bytes(length);
  *tablesSize = length;
  r.Skip(Pad4(length) - length);
  const int32_t itemCount = r.Count(2);
  // Also catches a failed table read, so the null pointer from Bytes is not used later with a
  // nonzero length.
  if (!r.ok) return false;
  v.items.resize(static_cast<size_t>(itemCount));
  for (VectorItem& item : v.items) {
    item.type = r.I32();
    item.id = r.I32();
    if (item.type == VECTOR_ITEM_SHAPE) {
      for (int k = 0; k < 4; ++k) (void)r.U32();
      // Three words is the least a sub-shape can take: its three counts.
      const int32_t subs = r.Count(3);
      item.subShapes.resize(static_cast<size_t>(subs));
      for (VectorSubShape& sub : item.subShapes) {
        // The least sizes again: one word for a style's type, one for a line colour, and eight for
        // a mesh header before version 5.
        const int32_t fills = r.Count(1), lines = r.Count(1), meshes = r.Count(8);
        if (!r.ok) return false;
        sub.fills.resize(static_cast<size_t>(fills));
        for (VectorFillStyle& style : sub.fills)
          if (!ReadFillStyle(r, v.version, style)) return false;
        sub.lineColours.resize(static_cast<size_t>(lines));
        for (uint32_t& c : sub.lineColours) c = r.U32();
        sub.meshes.resize(static_cast<size_t>(meshes));
        for (VectorMesh& mesh : sub.meshes)
          if (!ReadMesh(r, v.version, mesh)) return false;
      }
    } else if (item.type == VECTOR_ITEM_BITMAP) {
      const int32_t kind = r.I32();
      item.width = r.I32();
      item.height = r.I32();
      // From version 8 on the item names a page entry and carries no pixels, so no texture is made
      // for it here.
      if (v.version >= 8) {
        item.pageEntry = r.I32();
      } else {
        const uint32_t sizes[3] = {r.U32(), r.U32(), r.U32()};
        // Added in 64 bits, since three 32-bit sizes can exceed 32 bits and a wrapped total would
        // pass the check in Bytes.
        const uint64_t total = uint64_t{sizes[0]} + sizes[1] + sizes[2];
        const uint8_t* blocks = r.Bytes(total);
        if (!r.ok) return false;
        r.Skip(Pad4(total) - total);
        int w = 0, h = 0;
        // The three parts lie back to back in the order data, alpha, palette, each starting where
        // the sizes before it end.
        const std::vector<uint8_t> pixels =
            Vector_DecodeBitmap(kind, item.width, item.height, blocks, sizes[0], blocks + sizes[0], sizes[1],
                                blocks + sizes[0] + sizes[1], sizes[2], *tables, *tablesSize, &w, &h);
        // A bitmap that does not decode is no reason to refuse the block: the item stays, with its
        // stored size and without a new texture.
        if (!pixels.empty()) {
          item.textureSlot =
              GR_Texture_CreateFromPixels(w, h, pixels.data(), static_cast<uint32_t>(pixels.size()));
          // The size of the decoded image replaces the stored one, so that it agrees with the
          // texture.
          item.width = w;
          item.height = h;
        }
      }
    }
    if (!r.ok) return false;
  }
  // Bitmap fills find their item; gradients get their texture.
  for (size_t i = 0; i < v.items.size(); ++i)
    for (VectorSubShape& sub : v.items[i].subShapes)
      for (VectorFillStyle& style : sub.fills) {
        if (style.type == VECTOR_FILL_BITMAP) {
          // Looks only at items before the shape's own, and takes the first match. A bitmap that
          // comes later in the block is not found, and bitmapItem keeps its initial value.
          for (size_t k = 0; k < i; ++k)
            if (v.items[k].id == style.bitmapId) {
              style.bitmapItem = static_cast<int32_t>(k);
              break;
            }
        } else if (style.type == VECTOR_FILL_GRADIENT && style.pageEntry < 0) {
          // Done after all items were read, so a block refused during reading has made no gradient
          // textures.
          CreateGradientTexture(style);
        }
      }
  return true;
}

}  // namespace

// Replaces the sprite's vector data. Reading is finished before size, bounds or mask fields
// change, so a refused block costs the old vector data but leaves those fields alone. Damaged
// masks are milder: they are dropped and the load still succeeds.
bool CSprite::LoadVectorData(const uint8_t* data, uint64_t size, int32_t xOrigin, int32_t yOrigin) {
  const bool fromFile = m_vectorLoading;
  FreeVectorData();
  if (!data) return false;
  BlockReader r{data, size};
  auto* v = new VectorData;
  // Stored before reading starts, so that FreeVectorData can release a half-read block along with
  // the textures it already made.
  m_vector = v;
  const uint8_t* tables = nullptr;
  uint32_t tablesSize = 0;
  bool ok = ReadBlock(r, *v, &tables, &tablesSize);
  int32_t maskCount = 0, maskWidth = 0, maskHeight = 0;
  if (ok) {
    v->timelineWord = r.I32();
    // A frame takes at least five words, its object count and four bounds. A failed count gives 0,
    // so the resize below is harmless even then.
    const int32_t frames = r.Count(5);
    // Bounds are stored in twentieths of a unit: 200 becomes 10. The bounds of frames and objects
    // are scaled in the same way.
    v->left = r.F32() * 0.05f;
    v->right = r.F32() * 0.05f;
    v->top = r.F32() * 0.05f;
    v->bottom = r.F32() * 0.05f;
    maskCount = r.I32();
    maskWidth = r.I32();
    maskHeight = r.I32();
    ok = r.ok && maskCount >= 0;
    v->frames.resize(static_cast<size_t>(frames));
    for (VectorFrame& frame : v->frames) {
      if (!ok) break;
      // An object is 25 words: four fields, eight colour terms, four bounds and a nine-float
      // matrix. Changing the reads below means changing this number.
      const int32_t objects = r.Count(25);
      for (float& b : frame.bounds) b = r.F32() * 0.05f;
      frame.objects.resize(static_cast<size_t>(objects));
      for (VectorObject& o : frame.objects) {
        o.visible = r.I32();
        o.shape = r.I32();
        o.depth = r.I32();
        o.clipDepth = r.I32();
        int32_t m[4], a[4];
        for (int32_t& x : m) x = r.I32();
        for (int32_t& x : a) x = r.I32();
        // Swaps the first and third channel: stored terms 0, 1, 2, 3 end up in places 2, 1, 0, 3.
        const int32_t order[4] = {2, 1, 0, 3};
        for (int c = 0; c < 4; ++c) {
          o.multiply[c] = m[order[c]];
          o.add[c] = a[order[c]];
        }
        // Same order as add, except that the first channel is zero where add has a[2].
        o.outerAdd[0] = 0;
        o.outerAdd[1] = a[1];
        o.outerAdd[2] = a[0];
        o.outerAdd[3] = a[3];
        for (float& b : o.bounds) b = r.F32() * 0.05f;
        ReadMatrix(r, o.matrix);
      }
      ok = r.ok;
    }
  }
  // The pointers lead into the caller's block, so the masks have to be built before this call
  // returns.
  std::vector<const uint8_t*> runs;
  std::vector<int32_t> runLengths;
  if (ok) {
    // Masks: each a byte count and that many run bytes, which must be there.
    if (maskCount > 0 && !r.Has(static_cast<uint64_t>(maskCount) * 4)) ok = false;
    for (int32_t m = 0; ok && m < maskCount; ++m) {
      // With zero words per element this only refuses a negative length; Bytes then checks that
      // the run is there.
      const int32_t bytes = r.Count(0);
      const uint8_t* p = r.Bytes(static_cast<uint64_t>(bytes));
      r.Skip(Pad4(static_cast<uint64_t>(bytes)) - static_cast<uint64_t>(bytes));
      ok = r.ok;
      runs.push_back(p);
      runLengths.push_back(bytes);
    }
  }
  if (!ok) {
    g_ReleaseConsole->Output("Vector sprite data is damaged or cut short (at byte %llu of %llu)\n",
                             static_cast<unsigned long long>(r.at), static_cast<unsigned long long>(size));
    FreeVectorData();
    return false;
  }
  if (maskCount > 0) {
    // Set before the masks are built, since BuildMasksFromRuns is passed no width or height.
    m_width = maskWidth;
    m_height = maskHeight;
    if (!fromFile) m_precise = true;
    // Runs cover every pixel of a mask, at most 128 per byte: masks whose runs
    // cannot cover them are damaged and none are built.
    bool covered = maskWidth > 0 && maskHeight > 0 && maskWidth <= kMaxBitmapSide && maskHeight <= kMaxBitmapSide;
    // Negative sides count as 0, as a cast would make them huge. A 200 x 100 mask has 20000 pixels
    // and needs 157 run bytes, because 156 * 128 is 19968.
    const uint64_t pixels = static_cast<uint64_t>(maskWidth > 0 ? maskWidth : 0) * static_cast<uint64_t>(maskHeight > 0 ? maskHeight : 0);
    for (int32_t m = 0; covered && m < maskCount; ++m)
      covered = static_cast<uint64_t>(runLengths[static_cast<size_t>(m)]) * 128 >= pixels;
    if (covered) {
      BuildMasksFromRuns(runs.data(), runLengths.data(), maskCount);
    } else {
      FreeMasks();
      g_ReleaseConsole->Output("Vector sprite masks do not cover %d x %d pixels; no masks built\n", maskWidth, maskHeight);
    }
  } else {
    // Without masks the size comes from the right and bottom bounds, not from their distance to
    // left and top, with the fraction cut off.
    m_width = Real_TruncInt32(v->right);
    m_height = Real_TruncInt32(v->bottom);
    if (!fromFile) m_precise = false;
  }
  if (!fromFile) {
    m_bboxMode = 0;
    m_preload = true;
  }
  if (!fromFile || m_precise) {
    // The timeline's bounds come from the block as they are: NaN or a value
    // past the integers gives the most negative one.
    m_bboxLeft = Real_TruncInt32(v->left);
    m_bboxTop = Real_TruncInt32(v->top);
    m_bboxRight = Real_TruncInt32(v->right);
    m_bboxBottom = Real_TruncInt32(v->bottom);
    m_xOrigin = xOrigin;
    m_yOrigin = yOrigin;
  }
  m_frameCount = static_cast<int32_t>(v->frames.size());
  m_transparent = true;
  // The corners' distances from the origin; a box near the ends of the integer
  // range reaches past them (the differences are taken in doubles), and the
  // radius stops at the largest integer.
  float radius = 0.0f;
  // With a box from 0 to 30 by 0 to 40, an origin at (0, 0) gives a radius of 50, and one at (15,
  // 20) gives 25.
  const float xs[2] = {float(double(m_bboxLeft) - m_xOrigin), float(double(m_bboxRight) - m_xOrigin)};
  const float ys[2] = {float(double(m_bboxTop) - m_yOrigin), float(double(m_bboxBottom) - m_yOrigin)};
  for (float x : xs)
    for (float y : ys) radius = std::max(radius, std::sqrt(x * x + y * y));
  // The limit is 2^31, the first float too large for the cast; converting such a value would be
  // undefined.
  m_boundingRadius = radius < 2147483648.0f ? static_cast<int32_t>(radius) : INT32_MAX;
  return true;
}
