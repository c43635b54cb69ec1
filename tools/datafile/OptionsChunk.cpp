/*
 * Writes the game options in one of two fixed layouts, chosen by a switch, followed by a constant
 * list common to both.
 */
#include "tools/datafile/OptionsChunk.h"

namespace datafile {

void OptionsChunkWriter::Write(ChunkBuilder& out, const WriterContext&) const {
  if (flagWordLayout) {
    out.I32(marker);
    out.U32(version);
    out.U64(flags);
    out.I32(value1);
    out.U32(windowColour);
    out.I32(colourDepth);
    out.I32(resolution);
    out.I32(frequency);
    out.I32(value2);
    out.I32(value3);
    out.U32(unread44);
    out.U32(unread48);
    out.U32(dataOffset);
    out.U32(value4);
  } else {
    for (uint32_t w : words) out.U32(w);
  }
  // The count falls at byte 60 in the flag-word layout and at byte 140 (35 words) in the dword
  // layout.
  out.U32(static_cast<uint32_t>(constants.size()));
  for (const OptionConstantRecord& c : constants) {
    out.NullOrTextRef(c.name ? c.name->c_str() : nullptr);
    out.NullOrTextRef(c.value ? c.value->c_str() : nullptr);
  }
}

}  // namespace datafile
