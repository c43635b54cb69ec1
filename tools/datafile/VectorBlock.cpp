/*
 * Serializes a description of a vector sprite into one block of bytes. The order is fixed: header
 * and tables, items, timeline values, frames, masks. Counts are taken from the sizes of the lists,
 * so they agree with what follows them, and the block version decides which optional fields
 * appear. Byte runs are padded to four bytes, which keeps every later word aligned to the block's
 * start.
 */
#include "tools/datafile/VectorBlock.h"

#include <cstring>

namespace datafile {

namespace {

// The growing block. Numbers are stored low byte first whatever the host's byte order; floats go
// out as their raw 32 bits.
struct Out {
  std::vector<uint8_t> b;
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F32(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    U32(u);
  }
  void Bytes(const std::vector<uint8_t>& v) { b.insert(b.end(), v.begin(), v.end()); }
  void Pad() {
    while (b.size() % 4) b.push_back(0);
  }
  void Floats(const std::vector<float>& v) {
    for (float f : v) F32(f);
  }
  void Words(const std::vector<uint32_t>& v) {
    for (uint32_t w : v) U32(w);
  }
};

// All the counts come first, then the arrays in the same order, so a new array needs a change in
// both halves under the same version test.
void WriteMesh(Out& o, int32_t version, const VectorMeshRecord& m) {
  o.U32(0);
  o.I32(m.fillStyle);
  o.I32(m.lineStyle);
  // Counts are in vertices, triangles or pairs, not in stored numbers: 8 floats make 4 vertices, 6
  // indices make 2 triangles.
  o.U32(static_cast<uint32_t>(m.fillVerts.size() / 2));
  o.U32(static_cast<uint32_t>(m.unused.size()));
  o.U32(static_cast<uint32_t>(m.fillTris.size() / 3));
  o.U32(static_cast<uint32_t>(m.lineVerts.size() / 2));
  o.U32(static_cast<uint32_t>(m.lineTris.size() / 3));
  if (version >= 5) {
    o.U32(static_cast<uint32_t>(m.fillEdges.size() / 2));
    o.U32(static_cast<uint32_t>(m.fillVecs.size() / 2));
  }
  if (version >= 6) {
    o.U32(static_cast<uint32_t>(m.lineEdges.size() / 2));
    o.U32(static_cast<uint32_t>(m.lineVecs.size() / 2));
  }
  o.Floats(m.fillVerts);
  o.Words(m.unused);
  o.Words(m.fillTris);
  o.Floats(m.lineVerts);
  o.Words(m.lineTris);
  if (version >= 5) {
    o.Words(m.fillEdges);
    o.Floats(m.fillVecs);
  }
  if (version >= 6) {
    o.Words(m.lineEdges);
    o.Floats(m.lineVecs);
  }
}

}  // namespace

std::vector<uint8_t> WriteVectorBlock(const VectorBlockRecord& v) {
  Out o;
  // A plain header has no room for a version, so the layout of version 4 is used and the record's
  // own version is ignored.
  const int32_t version = v.plainHeader ? 4 : v.version;
  const uint32_t length = static_cast<uint32_t>(v.jpegTables.size());
  if (v.plainHeader) {
    o.U32(length);
  } else {
    // The top bit tells the two headers apart: tables of 10 bytes give 0x8000000A here with a
    // version word behind it, but 0x0000000A in the plain form.
    o.U32(length | 0x80000000u);
    o.I32(v.version);
  }
  o.Bytes(v.jpegTables);
  o.Pad();
  o.U32(static_cast<uint32_t>(v.items.size()));
  for (const VectorItemRecord& item : v.items) {
    o.I32(item.type);
    o.I32(item.id);
    if (item.type == 1) {
      for (int k = 0; k < 4; ++k) o.U32(0);
      o.U32(static_cast<uint32_t>(item.subShapes.size()));
      for (const VectorSubShapeRecord& sub : item.subShapes) {
        o.U32(static_cast<uint32_t>(sub.fills.size()));
        o.U32(static_cast<uint32_t>(sub.lineColours.size()));
        o.U32(static_cast<uint32_t>(sub.meshes.size()));
        for (const VectorFillRecord& f : sub.fills) {
          // A fill of a type other than 1, 2 or 3 consists of this word alone.
          o.I32(f.type);
          if (f.type == 1) {
            o.U32(f.colour);
          } else if (f.type == 2) {
            o.I32(f.gradientKind);
            if (version >= 8) o.I32(f.pageEntry);
            for (float m : f.matrix) o.F32(m);
            o.U32(static_cast<uint32_t>(f.stops.size()));
            for (const auto& [ratio, colour] : f.stops) {
              o.I32(ratio);
              o.U32(colour);
            }
          } else if (f.type == 3) {
            o.I32(f.fillMode);
            o.I32(f.bitmapId);
            for (float m : f.matrix) o.F32(m);
          }
        }
        o.Words(sub.lineColours);
        for (const VectorMeshRecord& m : sub.meshes) WriteMesh(o, version, m);
      }
    } else if (item.type == 2) {
      o.I32(item.kind);
      o.I32(item.width);
      o.I32(item.height);
      if (version >= 8) {
        o.I32(item.pageEntry);
      } else {
        // The three sizes stand together before the data, and the padding follows the last block
        // only: sizes 5, 3 and 2 give 10 bytes and 2 zeros.
        for (const auto& blk : item.blocks) o.U32(static_cast<uint32_t>(blk.size()));
        for (const auto& blk : item.blocks) o.Bytes(blk);
        o.Pad();
      }
    }
  }
  o.I32(v.timelineWord);
  o.U32(static_cast<uint32_t>(v.frames.size()));
  o.F32(v.left);
  o.F32(v.right);
  o.F32(v.top);
  o.F32(v.bottom);
  // The mask count and the common mask size stand here, ahead of the frames, while the masks
  // themselves end the block.
  o.U32(static_cast<uint32_t>(v.masks.size()));
  o.I32(v.maskWidth);
  o.I32(v.maskHeight);
  for (const VectorFrameRecord& f : v.frames) {
    o.U32(static_cast<uint32_t>(f.objects.size()));
    for (float b : f.bounds) o.F32(b);
    for (const VectorObjectRecord& ob : f.objects) {
      o.I32(ob.visible);
      o.I32(ob.shape);
      o.I32(ob.depth);
      o.I32(ob.clipDepth);
      for (int32_t m : ob.multiply) o.I32(m);
      for (int32_t a : ob.add) o.I32(a);
      for (float b : ob.bounds) o.F32(b);
      for (float m : ob.matrix) o.F32(m);
    }
  }
  for (const auto& mask : v.masks) {
    // The length leaves out the padding: a mask of 5 bytes stores 5, its bytes, then 3 zeros.
    o.U32(static_cast<uint32_t>(mask.size()));
    o.Bytes(mask);
    o.Pad();
  }
  return o.b;
}

}  // namespace datafile
