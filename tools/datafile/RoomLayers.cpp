/*
 * Appends a room's layer records and its sequence list to the chunk and points the offsets
 * reserved by the caller at them. Each layer record has a common head, then a body chosen by the
 * layer's kind. Asset layers nest further offset lists, using the same reserve-then-fill scheme
 * one level down.
 */
#include "tools/datafile/RoomLayers.h"

namespace datafile {

namespace {

// Serves both sprites and sequences, as their records share one layout; a change to the field
// order affects both lists.
void WriteSpriteLike(ChunkBuilder& out, const RoomLayerSpriteDef& s) {
  if (s.name) out.TextRef(*s.name); else out.U32(0);
  out.I32(s.index);
  out.I32(s.x);
  out.I32(s.y);
  out.F32(s.xscale);
  out.F32(s.yscale);
  out.U32(s.colour);
  out.F32(s.imageSpeed);
  out.I32(s.speedType);
  out.F32(s.imageIndex);
  out.F32(s.rotation);
}

// An assets list: offset 0 when empty, else a placeholder filled later.
size_t AssetSlot(ChunkBuilder& out, bool empty) {
  if (empty) {
    out.U32(0);
    // Tells the caller that there is no offset to fill and the list must be skipped.
    return SIZE_MAX;
  }
  return out.ChunkOffsetPlaceholder();
}

}  // namespace

void WriteRoomLayers(ChunkBuilder& out, size_t slot, const std::vector<RoomLayerDef>& layers) {
  WriteOffsetList(out, slot, layers, [&](const RoomLayerDef& l) {
    if (l.name) out.TextRef(*l.name); else out.U32(0);
    out.I32(l.id);
    out.I32(l.kind);
    out.I32(l.depth);
    out.F32(l.x);
    out.F32(l.y);
    out.F32(l.hspeed);
    out.F32(l.vspeed);
    out.U32(l.visible);
    // Only the body of the given kind is written; data set for other kinds is ignored.
    switch (l.kind) {
      case 1: {
        const RoomLayerBackgroundDef& b = l.background;
        out.U32(b.visible);
        out.U32(b.foreground);
        out.I32(b.sprite);
        out.U32(b.tiledX);
        out.U32(b.tiledY);
        out.U32(b.stretch);
        out.U32(b.colour);
        out.F32(b.imageIndex);
        out.F32(b.imageSpeed);
        out.I32(b.speedType);
        break;
      }
      case 2:
        out.U32(static_cast<uint32_t>(l.instances.size()));
        for (int32_t id : l.instances) out.I32(id);
        break;
      case 3: {
        // All three offset words must be adjacent in the record, so they are reserved before the
        // first list is appended.
        const size_t tiles = AssetSlot(out, l.tiles.empty());
        const size_t sprites = AssetSlot(out, l.sprites.empty());
        const size_t sequences = AssetSlot(out, l.sequences.empty());
        if (tiles != SIZE_MAX)
          WriteOffsetList(out, tiles, l.tiles, [&](const RoomLayerTileDef& t) {
            for (int32_t v : {t.x, t.y, t.sprite, t.srcLeft, t.srcTop, t.width, t.height, t.depth, t.id}) out.I32(v);
            out.F32(t.xscale);
            out.F32(t.yscale);
            out.U32(t.colour);
          });
        if (sprites != SIZE_MAX)
          WriteOffsetList(out, sprites, l.sprites, [&](const RoomLayerSpriteDef& s) { WriteSpriteLike(out, s); });
        if (sequences != SIZE_MAX)
          WriteOffsetList(out, sequences, l.sequences, [&](const RoomLayerSpriteDef& s) { WriteSpriteLike(out, s); });
        break;
      }
      case 4:
        out.I32(l.tileSet);
        out.I32(l.width);
        out.I32(l.height);
        // No cell count is stored and none is checked here, so the caller must supply width x
        // height cells: 6 for a 3 x 2 map.
        for (uint32_t c : l.cells) out.U32(c);
        break;
      // Any other kind yields just the nine common words, 36 bytes.
      default: break;
    }
  });
}

void WriteRoomSequenceList(ChunkBuilder& out, size_t slot, const std::vector<int32_t>& sequences) {
  out.SetChunkOffsetRef(slot, out.Size());
  // Unlike the layer list, the entries are the indices themselves, not offsets to records.
  out.U32(static_cast<uint32_t>(sequences.size()));
  for (int32_t s : sequences) out.I32(s);
}

}  // namespace datafile
