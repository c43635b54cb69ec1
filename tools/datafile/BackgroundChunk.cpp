/*
 * Writes a count, one offset word per slot, then the records of the filled slots. The offsets are
 * chunk positions that become absolute only when the file is laid out.
 */
#include "tools/datafile/BackgroundChunk.h"

#include "tools/datafile/TextureChunks.h"

namespace datafile {

void BackgroundChunkWriter::Write(ChunkBuilder& out, const WriterContext& ctx) const {
  out.U32(static_cast<uint32_t>(slots.size()));
  std::vector<size_t> offsets;
  for (size_t i = 0; i < slots.size(); ++i) offsets.push_back(out.ChunkOffsetPlaceholder());
  for (size_t i = 0; i < slots.size(); ++i) {
    // The placeholder stays 0, so later backgrounds keep their index.
    if (!slots[i]) continue;
    const BackgroundRecord& b = *slots[i];
    out.SetChunkOffsetRef(offsets[i], out.Size());
    out.NullOrTextRef(b.name ? b.name->c_str() : nullptr);
    out.U32(b.transparent);
    out.U32(b.smooth);
    out.U32(b.preload);
    if (b.entry < 0) out.U32(0);
    else out.LabelRef(TexturePageEntriesWriter::EntryLabel(b.entry));
    // Outside layer mode a record ends here after 20 bytes; with the tileset block the tile table
    // starts at byte 64.
    if (!ctx.layerMode) continue;
    for (int32_t v : {b.tilesetVersion, b.tileWidth, b.tileHeight, b.borderX, b.borderY, b.tileColumns,
                      b.framesPerTile, b.tileCount})
      out.I32(v);
    out.U32(b.word52);
    out.I64(b.frameTime);
    for (int32_t t : b.tiles) out.I32(t);
  }
}

}  // namespace datafile
