/*
 * Writes the path table: all record offsets are reserved first, then each filled slot's record is
 * appended and its offset set.
 */
#include "tools/datafile/PathChunk.h"

namespace datafile {

void PathChunkWriter::Write(ChunkBuilder& out, const WriterContext&) const {
  out.U32(static_cast<uint32_t>(slots.size()));
  std::vector<size_t> offsets;
  for (size_t i = 0; i < slots.size(); ++i) offsets.push_back(out.ChunkOffsetPlaceholder());
  for (size_t i = 0; i < slots.size(); ++i) {
    // Skipping the record but not its offset word keeps the indices of later paths unchanged.
    if (!slots[i]) continue;
    const PathRecord& p = *slots[i];
    out.SetChunkOffsetRef(offsets[i], out.Size());
    out.NullOrTextRef(p.name ? p.name->c_str() : nullptr);
    out.U32(p.kind);
    out.U32(p.closed);
    out.U32(p.precision);
    out.U32(static_cast<uint32_t>(p.points.size()));
    for (const PathPointRecord& pt : p.points) {
      out.F32(pt.x);
      out.F32(pt.y);
      out.F32(pt.speed);
    }
  }
}

}  // namespace datafile
