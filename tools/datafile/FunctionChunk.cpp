/*
 * Writes the table of functions that the code refers to and, in the new format, the local variable
 * names of each code entry. Write points each function at its first occurrence through a label;
 * Patch then links the occurrences inside the assembled file, using the same site offset.
 */
#include "tools/datafile/FunctionChunk.h"

#include "tools/datafile/CodeChunk.h"

namespace datafile {

namespace {
// New format: the chain counts between the operand words themselves.
uint32_t FunctionSiteOffset(const WriterContext& ctx) { return ctx.NewCodeFormat() ? 4u : 0u; }
}  // namespace

void FunctionChunkWriter::Write(ChunkBuilder& out, const WriterContext& ctx) const {
  const bool fresh = ctx.NewCodeFormat();
  if (fresh) out.U32(static_cast<uint32_t>(functions.size()));
  for (const FunctionRef& f : functions) {
    if (f.name) out.TextRef(*f.name); else out.U32(0);
    out.U32(f.countOverride ? *f.countOverride : static_cast<uint32_t>(f.sites.size()));
    if (f.sites.empty()) {
      out.U32(0);
    } else {
      // Word 3 of an entry lies 4 * 3 = 12 bytes after its label, or 16 in the new format, where
      // the operand word follows.
      out.LabelRef(CodeWordLabel(f.sites[0].entry), 4 * f.sites[0].word + FunctionSiteOffset(ctx));
    }
  }
  if (!fresh) return;
  out.U32(static_cast<uint32_t>(locals.size()));
  for (const LocalNames& l : locals) {
    out.U32(static_cast<uint32_t>(l.names.size()));
    out.TextRef(l.codeName);
    for (size_t i = 0; i < l.names.size(); ++i) {
      out.U32(static_cast<uint32_t>(i));
      out.TextRef(l.names[i]);
    }
  }
}

void FunctionChunkWriter::Patch(FilePatcher& file, const WriterContext& ctx) const {
  for (const FunctionRef& f : functions) WriteOccurrenceChain(file, f.sites, FunctionSiteOffset(ctx), 0xFFFFFFFFu);
}

}  // namespace datafile
