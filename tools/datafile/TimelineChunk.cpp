/*
 * Writes each timeline as a table of moments followed by the event records those moments point to.
 * Every event carries exactly one action, which holds the moment's code id.
 */
#include "tools/datafile/TimelineChunk.h"

namespace datafile {

void TimelineChunkWriter::Write(ChunkBuilder& out, const WriterContext&) const {
  out.U32(static_cast<uint32_t>(slots.size()));
  std::vector<size_t> offsets;
  for (size_t i = 0; i < slots.size(); ++i) offsets.push_back(out.ChunkOffsetPlaceholder());
  for (size_t i = 0; i < slots.size(); ++i) {
    // An empty slot leaves its offset word unfilled and has no record.
    if (!slots[i]) continue;
    const TimelineRecord& t = *slots[i];
    out.SetChunkOffsetRef(offsets[i], out.Size());
    out.NullOrTextRef(t.name ? t.name->c_str() : nullptr);
    out.U32(static_cast<uint32_t>(t.moments.size()));
    // A 0 marks a moment without code; a real placeholder lies behind the count word and so is
    // never 0.
    std::vector<size_t> events(t.moments.size(), 0);
    for (size_t m = 0; m < t.moments.size(); ++m) {
      out.I32(t.moments[m].time);
      if (t.moments[m].codeId < 0) out.U32(0);
      else events[m] = out.ChunkOffsetPlaceholder();
    }
    // The moments' event records, each with its one action record.
    for (size_t m = 0; m < t.moments.size(); ++m) {
      if (!events[m]) continue;
      out.SetChunkOffsetRef(events[m], out.Size());
      out.I32(t.moments[m].time);
      out.U32(1);
      const size_t action = out.ChunkOffsetPlaceholder();
      // The action record starts directly behind the word that points to it.
      out.SetChunkOffsetRef(action, out.Size());
      out.Zeros(32);
      out.I32(t.moments[m].codeId);
    }
  }
}

}  // namespace datafile
