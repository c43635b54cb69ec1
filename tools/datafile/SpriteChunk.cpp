/*
 * Writes sprite records, whose layout depends on the optional extended block, on its kind and on
 * the context's layer mode. After the common fields, the writer settles where the frame count goes
 * and then writes one of three bodies: frames with masks, vector data or a skeleton. An embedded
 * sequence comes last, its offset slot having been reserved earlier in the record. Texture page
 * entries are referred to by label, and collision masks are expected in the packed form that
 * PackMask makes.
 */
#include "tools/datafile/SpriteChunk.h"

#include "tools/datafile/TextureChunks.h"

namespace datafile {

namespace {

// A negative index means no texture entry and is written as 0, which keeps the frame's place in
// the list.
void EntryRef(ChunkBuilder& out, int entry) {
  if (entry < 0) out.U32(0);
  else out.LabelRef(TexturePageEntriesWriter::EntryLabel(entry));
}

// Versions 0 and 1 hold a single texture, with its size and dimensions ahead of the texts; further
// textures are not written. Other versions store a texture count and put each texture's dimensions
// and size directly before its bytes.
void WriteSkeleton(ChunkBuilder& out, const SkeletonBlock& s) {
  out.I32(s.version);
  out.I32(static_cast<int32_t>(s.json.size()));
  out.I32(static_cast<int32_t>(s.atlas.size()));
  if (s.version == 0 || s.version == 1) {
    // Without a texture, a default one fills the three words, so the header keeps its length.
    const SkeletonTexture none;
    const SkeletonTexture& t = s.textures.empty() ? none : s.textures[0];
    out.I32(static_cast<int32_t>(t.bytes.size()));
    out.I32(t.width);
    out.I32(t.height);
    out.Bytes(s.json.data(), s.json.size());
    out.Bytes(s.atlas.data(), s.atlas.size());
    out.Bytes(t.bytes.data(), t.bytes.size());
    return;
  }
  out.I32(static_cast<int32_t>(s.textures.size()));
  out.Bytes(s.json.data(), s.json.size());
  out.Bytes(s.atlas.data(), s.atlas.size());
  for (const SkeletonTexture& t : s.textures) {
    out.I32(t.width);
    out.I32(t.height);
    out.I32(static_cast<int32_t>(t.bytes.size()));
    out.Bytes(t.bytes.data(), t.bytes.size());
  }
}

}  // namespace

// Rows start on a whole byte and the leftmost pixel is the top bit. A width of 10 takes (10 + 7) /
// 8 = 2 bytes a row, and pixel x = 9 sets 0x80 >> 1 = 0x40 in the second. Any non-zero pixel
// counts as set; pixels must hold width * height values.
std::vector<uint8_t> SpriteRecord::PackMask(int32_t width, int32_t height, const std::vector<uint8_t>& pixels) {
  const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
  std::vector<uint8_t> packed(rowBytes * static_cast<size_t>(height), 0);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      if (pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)])
        packed[static_cast<size_t>(y) * rowBytes + static_cast<size_t>(x) / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  return packed;
}

void SpriteChunkWriter::Write(ChunkBuilder& out, const WriterContext& ctx) const {
  out.U32(static_cast<uint32_t>(slots.size()));
  std::vector<size_t> offsets;
  for (size_t i = 0; i < slots.size(); ++i) offsets.push_back(out.ChunkOffsetPlaceholder());
  for (size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i]) continue;
    const SpriteRecord& s = *slots[i];
    out.SetChunkOffsetRef(offsets[i], out.Size());
    out.NullOrTextRef(s.name ? s.name->c_str() : nullptr);
    // The box goes out as left, right, bottom, top; the list's order is the file's order.
    for (int32_t v : {s.width, s.height, s.bboxLeft, s.bboxRight, s.bboxBottom, s.bboxTop}) out.I32(v);
    out.U32(s.transparent);
    out.U32(s.smooth);
    out.U32(s.preload);
    for (int32_t v : {s.bboxMode, s.collisionKind, s.xOrigin, s.yOrigin}) out.I32(v);

    int32_t kind = 0;
    size_t sequenceSlot = SIZE_MAX;
    bool countWord = false;  // the kind-0 part starts with a frame count word
    if (s.extended) {
      const SpriteExtendedBlock& e = *s.extended;
      kind = e.kind;
      // The -1 stands where a plain record has its frame count, so it cannot be taken for one.
      out.I32(-1);
      out.I32(e.version);
      out.I32(e.kind);
      if (ctx.layerMode) {
        out.F32(e.playbackSpeed);
        out.I32(e.playbackSpeedType);
        // The sequence slot exists only in layer mode and from version 2 on; otherwise a sequence
        // set on the record is not written.
        if (e.version > 1) {
          if (e.sequence) sequenceSlot = out.ChunkOffsetPlaceholder();
          else out.U32(0);
        }
      }
      countWord = ctx.layerMode;
    } else if (ctx.layerMode && s.countAfterRecord) {
      // The real count moves into the body, behind this 0. In the plain case below it is written
      // here instead, and countWord stays false so that it does not appear twice.
      out.I32(0);
      countWord = true;
    } else {
      out.I32(static_cast<int32_t>(s.frames.size()));
    }

    if (kind == 0) {
      if (countWord) out.I32(static_cast<int32_t>(s.frames.size()));
      // Legacy mode with the extended block: the count stays 0, no frames.
      if (!s.extended || ctx.layerMode)
        for (int f : s.frames) EntryRef(out, f);
      // Masks follow one another without padding; the alignment at the record's end makes up for
      // odd sizes.
      out.I32(static_cast<int32_t>(s.masks.size()));
      for (const std::vector<uint8_t>& m : s.masks) out.Bytes(m.data(), m.size());
    } else if (kind == 1) {
      out.I32(s.vectorVersion);
      // Vector data before version 8 has no frame list and goes straight to its block.
      if (s.vectorVersion >= 8) {
        out.I32(static_cast<int32_t>(s.frames.size()));
        for (int f : s.frames) EntryRef(out, f);
      }
      out.Bytes(s.vectorBlock.data(), s.vectorBlock.size());
    } else if (kind == 2) {
      WriteSkeleton(out, s.skeleton);
    }

    // The slot is reserved only when a sequence is present, so the dereference below holds. The
    // offset points at the leading 0 word, not at the sequence's own bytes.
    if (sequenceSlot != SIZE_MAX) {
      out.Align(4);
      out.SetChunkOffsetRef(sequenceSlot, out.Size());
      out.U32(0);
      out.Bytes(s.extended->sequence->data(), s.extended->sequence->size());
    }
    out.Align(4);
  }
}

}  // namespace datafile
