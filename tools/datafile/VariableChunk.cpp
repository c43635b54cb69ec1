/*
 * Writes the variable table and afterwards links each variable's places of use in the code, which
 * lie outside this chunk.
 */
#include "tools/datafile/VariableChunk.h"

#include "tools/datafile/CodeChunk.h"

namespace datafile {

void VariableChunkWriter::Write(ChunkBuilder& out, const WriterContext& ctx) const {
  const bool fresh = ctx.NewCodeFormat();
  if (fresh) {
    out.U32(globalCount);
    out.U32(instanceCount);
    out.U32(localCount);
  }
  for (const VariableRef& v : variables) {
    out.TextRef(v.name);
    if (fresh) {
      out.I32(v.instanceType);
      out.I32(v.index);
    }
    out.U32(static_cast<uint32_t>(v.sites.size()));
    // Sites count in words, labels in bytes: word 3 is 12 bytes into its entry.
    if (v.sites.empty()) out.U32(0);
    else out.LabelRef(CodeWordLabel(v.sites[0].entry), 4 * v.sites[0].word);
  }
}

void VariableChunkWriter::Patch(FilePatcher& file, const WriterContext& ctx) const {
  // The new format leaves 28 low bits, the old one 29.
  const uint32_t mask = ctx.NewCodeFormat() ? 0x0FFFFFFFu : 0x1FFFFFFFu;
  for (const VariableRef& v : variables) WriteOccurrenceChain(file, v.sites, 0, mask);
}

}  // namespace datafile
