/*
 * Serialises the object table as nested offset lists: objects, then event types, then events, then
 * a single code action. Each level first reserves its offset words, then fills each one with the
 * current end of the chunk just before writing the record it points to. The object writer emits
 * the fixed fields and hands the event table to a helper, which in turn emits the action records.
 */
#include "tools/datafile/ObjectChunk.h"

#include <algorithm>

namespace datafile {

namespace {

// An action record: the fields of a code action, the code id at +32.
void WriteAction(ChunkBuilder& out, int32_t codeId) {
  // Eight words precede the code id, which is what puts it at byte 32; adding or removing one here
  // moves it.
  out.U32(1);    // library
  out.U32(603);  // action id
  out.U32(7);    // kind: code
  out.U32(0);    // may be relative
  out.U32(0);    // is a question
  out.U32(1);    // applies to
  out.U32(2);    // execution: code
  out.U32(0);    // function name
  out.I32(codeId);
  out.U32(1);   // argument count
  out.I32(-1);  // who: self
  out.U32(0);   // relative
  out.U32(0);   // not
  out.U32(0);
}

void WriteEvents(ChunkBuilder& out, const ObjectDef& o, int32_t typeCount) {
  // The table must reach the highest type used: an event of type 15 raises a count of 15 to 16.
  for (const ObjectEventDef& e : o.events) typeCount = std::max(typeCount, e.type + 1);
  out.U32(static_cast<uint32_t>(typeCount));
  std::vector<size_t> typeSlots;
  for (int32_t t = 0; t < typeCount; ++t) typeSlots.push_back(out.ChunkOffsetPlaceholder());
  for (int32_t t = 0; t < typeCount; ++t) {
    // A type without events still gets a list, with count 0, so its offset is set all the same.
    out.SetChunkOffsetRef(typeSlots[t], out.Size());
    std::vector<const ObjectEventDef*> list;
    for (const ObjectEventDef& e : o.events)
      if (e.type == t) list.push_back(&e);
    out.U32(static_cast<uint32_t>(list.size()));
    std::vector<size_t> eventSlots;
    for (size_t k = 0; k < list.size(); ++k) eventSlots.push_back(out.ChunkOffsetPlaceholder());
    for (size_t k = 0; k < list.size(); ++k) {
      out.SetChunkOffsetRef(eventSlots[k], out.Size());
      out.I32(list[k]->subtype);
      // An event without code ends after a zero action count, with no offset word.
      if (list[k]->codeId < 0) {
        out.U32(0);
        continue;
      }
      out.U32(1);
      // The one-entry action offset list points at the record directly behind it.
      const size_t first = out.ChunkOffsetPlaceholder();
      out.SetChunkOffsetRef(first, out.Size());
      WriteAction(out, list[k]->codeId);
    }
  }
}

}  // namespace

void ObjectChunkWriter::Write(ChunkBuilder& out, const WriterContext& ctx) const {
  const int v = ctx.bytecodeVersion;
  out.U32(static_cast<uint32_t>(objects.size()));
  std::vector<size_t> slots;
  for (size_t i = 0; i < objects.size(); ++i) slots.push_back(out.ChunkOffsetPlaceholder());
  for (size_t i = 0; i < objects.size(); ++i) {
    // An empty index keeps its reserved word unset, so later objects keep their indices.
    if (!objects[i]) continue;
    const ObjectDef& o = *objects[i];
    out.SetChunkOffsetRef(slots[i], out.Size());
    if (o.name) out.TextRef(*o.name); else out.U32(0);
    out.I32(o.sprite);
    out.U32(o.visible);
    out.U32(o.solid);
    out.I32(o.depth);
    out.U32(o.persistent);
    out.I32(o.parent);
    out.I32(o.mask);
    if (v >= 6) {
      out.U32(o.usesPhysics);
      out.U32(o.sensor);
      out.I32(o.shape);
      out.F32(o.density);
      out.F32(o.restitution);
      out.I32(o.group);
      out.F32(o.linearDamping);
      out.F32(o.angularDamping);
      // The point count comes before the V 9 fields but the points come after them, so the two
      // can't be written together.
      out.U32(static_cast<uint32_t>(o.points.size()));
      if (v >= 9) {
        out.F32(o.friction);
        out.U32(o.awake);
        out.U32(o.kinematic);
      }
      for (const auto& [x, y] : o.points) {
        out.F32(x);
        out.F32(y);
      }
    }
    WriteEvents(out, o, eventTypeCount);
  }
}

}  // namespace datafile
