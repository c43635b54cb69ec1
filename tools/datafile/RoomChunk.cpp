/*
 * Serialises the room table: the offsets of all rooms, then each present room's entry. An entry
 * starts with a fixed header whose list offsets are only reserved, because the lists come after
 * the whole header. The background, view, instance and tile lists follow, then the layer and
 * sequence lists when there are any. The bytecode version and the room's format together decide
 * which header words exist.
 */
#include "tools/datafile/RoomChunk.h"

namespace datafile {

namespace {

void WriteRoom(ChunkBuilder& out, const RoomDef& r, const WriterContext& ctx) {
  if (r.name) out.TextRef(*r.name); else out.U32(0);
  if (r.caption) out.TextRef(*r.caption); else out.U32(0);
  out.I32(r.width);
  out.I32(r.height);
  out.I32(r.speed);
  out.U32(r.persistent);
  out.I32(r.colour);
  out.U32(r.showColour);
  out.I32(r.creationCode);
  uint32_t flags = (r.viewsEnabled ? 1u : 0u) | (r.clearBeforeViews ? 2u : 0u) | (r.keepDisplayBuffer ? 4u : 0u);
  // The format fills the upper half and leaves the three switch bits alone: format 2 with views
  // enabled gives 0x00020001.
  flags |= uint32_t(uint16_t(r.format)) << 16;
  out.U32(flags);
  const size_t bgSlot = out.ChunkOffsetPlaceholder();
  const size_t viewSlot = out.ChunkOffsetPlaceholder();
  const size_t instSlot = out.ChunkOffsetPlaceholder();
  // Without a tile list the value stored here is just a filler; the offset word is the 0 written
  // next, and the list is skipped below.
  const size_t tileSlot = r.noTileList ? out.Size() : out.ChunkOffsetPlaceholder();
  if (r.noTileList) out.U32(0);
  // Ten words and four list offsets end at byte 56. This block adds 1 + 4 + 3 words, 32 bytes, so
  // the layer offset lands at 88, and the zeros in the other branch take up the same room.
  if (ctx.bytecodeVersion >= 6) {
    out.U32(r.physics);
    out.Zeros(16);
    out.F32(r.gravityX);
    out.F32(r.gravityY);
    out.F32(r.pixelsToMetres);
  } else if (r.format >= 2) {
    // The layer and sequence list offsets sit at +88 and +92 whatever V is.
    out.Zeros(32);
  }
  // SIZE_MAX means no offset was reserved, so no list is written at the end.
  size_t layerSlot = SIZE_MAX, sequenceSlot = SIZE_MAX;
  if (r.format >= 2) {
    // With no layers the caller's own offset value is written as it is, which may be nonzero.
    if (r.layers.empty()) out.U32(r.layerList);
    else layerSlot = out.ChunkOffsetPlaceholder();
  }
  if (r.format >= 3) {
    if (r.sequences.empty()) out.U32(r.sequenceList);
    else sequenceSlot = out.ChunkOffsetPlaceholder();
  }

  // The lists can start only now that every header word is out, as anything appended earlier would
  // shift the header fields.
  WriteOffsetList(out, bgSlot, r.backgrounds, [&](const RoomBackgroundDef& b) {
    out.U32(b.visible);
    out.U32(b.foreground);
    out.I32(b.index);
    out.I32(b.x);
    out.I32(b.y);
    out.U32(b.tileX);
    out.U32(b.tileY);
    out.I32(b.hspeed);
    out.I32(b.vspeed);
    out.U32(b.stretch);
  });
  WriteOffsetList(out, viewSlot, r.views, [&](const RoomViewDef& v) {
    out.U32(v.visible);
    for (int32_t x : {v.viewX, v.viewY, v.viewW, v.viewH, v.portX, v.portY, v.portW, v.portH, v.hborder, v.vborder,
                      v.hspeed, v.vspeed, v.followObject})
      out.I32(x);
  });
  WriteOffsetList(out, instSlot, r.instances, [&](const RoomInstanceDef& i) {
    out.I32(i.x);
    out.I32(i.y);
    out.I32(i.objectIndex);
    out.I32(i.id);
    out.I32(i.creationCode);
    out.F32(i.xscale);
    out.F32(i.yscale);
    out.F32(i.imageSpeed);
    out.I32(i.imageIndex);
    out.U32(i.colour);
    out.F32(i.angle);
    out.I32(i.preCreateCode);
  });
  if (!r.noTileList)
    WriteOffsetList(out, tileSlot, r.tiles, [&](const RoomTileDef& t) {
      for (int32_t x : {t.x, t.y, t.background, t.srcLeft, t.srcTop, t.width, t.height, t.depth, t.id}) out.I32(x);
      out.F32(t.xscale);
      out.F32(t.yscale);
      out.U32(t.colour);
    });
  if (layerSlot != SIZE_MAX) WriteRoomLayers(out, layerSlot, r.layers);
  if (sequenceSlot != SIZE_MAX) WriteRoomSequenceList(out, sequenceSlot, r.sequences);
}

}  // namespace

void RoomChunkWriter::Write(ChunkBuilder& out, const WriterContext& ctx) const {
  out.U32(static_cast<uint32_t>(rooms.size()));
  std::vector<size_t> slots;
  for (size_t i = 0; i < rooms.size(); ++i) slots.push_back(out.ChunkOffsetPlaceholder());
  for (size_t i = 0; i < rooms.size(); ++i) {
    // The reserved word stays unset for an empty index, so room numbers don't move.
    if (!rooms[i]) continue;
    out.SetChunkOffsetRef(slots[i], out.Size());
    WriteRoom(out, *rooms[i], ctx);
  }
}

}  // namespace datafile
