/*
 * Lays out the curves in two passes: a slot is reserved in the offset table for each curve, then
 * the records follow in the same order and fill their slots as their positions become known.
 */
#include "tools/datafile/AnimCurveChunk.h"

namespace datafile {

void AnimCurveChunkWriter::Write(ChunkBuilder& out, const WriterContext&) const {
  out.U32(version);
  out.U32(static_cast<uint32_t>(curves.size()));
  std::vector<size_t> offsets;
  for (size_t i = 0; i < curves.size(); ++i) offsets.push_back(out.ChunkOffsetPlaceholder());
  for (size_t i = 0; i < curves.size(); ++i) {
    const AnimCurveRecord& c = curves[i];
    // Size() is the record's start only until its first field goes out.
    out.SetChunkOffsetRef(offsets[i], out.Size());
    out.NullOrTextRef(c.name ? c.name->c_str() : nullptr);
    out.U32(0);
    out.U32(static_cast<uint32_t>(c.channels.size()));
    for (const AnimCurveChannelRecord& ch : c.channels) {
      out.NullOrTextRef(ch.name ? ch.name->c_str() : nullptr);
      out.I32(ch.curveType);
      out.I32(ch.iterations);
      out.U32(static_cast<uint32_t>(ch.points.size()));
      for (const AnimCurvePointRecord& p : ch.points) {
        out.F32(p.posx);
        out.F32(p.value);
        out.U32(p.extra);
      }
    }
  }
}

}  // namespace datafile
