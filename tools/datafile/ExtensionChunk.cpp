/*
 * Writes three nested lists: packages, their files, and the files' functions. Each level puts out
 * a count and placeholder offsets, then fills an offset just before writing its record, so a
 * record's children follow it directly in the chunk.
 */
#include "tools/datafile/ExtensionChunk.h"

namespace datafile {
namespace {

// A missing text writes 0 instead of a text reference, so the record keeps its size.
void OptionalText(ChunkBuilder& out, const std::optional<std::string>& text) {
  out.NullOrTextRef(text ? text->c_str() : nullptr);
}

void WriteFunction(ChunkBuilder& out, const ExtensionFunctionRecord& f) {
  out.TextRef(f.name);
  out.I32(f.id);
  out.I32(f.kind);
  out.I32(f.resultType);
  out.TextRef(f.externalName);
  // The argument count precedes the types because a function record has no fixed length.
  out.U32(static_cast<uint32_t>(f.argTypes.size()));
  for (int32_t t : f.argTypes) out.I32(t);
}

void WriteFile(ChunkBuilder& out, const ExtensionFileRecord& file) {
  out.TextRef(file.fileName);
  OptionalText(out, file.finalName);
  OptionalText(out, file.initName);
  out.I32(file.kind);
  out.U32(static_cast<uint32_t>(file.functions.size()));
  std::vector<size_t> slots;
  for (size_t k = 0; k < file.functions.size(); ++k) slots.push_back(out.ChunkOffsetPlaceholder());
  // Functions have no empty slots, so every offset here gets filled.
  for (size_t k = 0; k < file.functions.size(); ++k) {
    out.SetChunkOffsetRef(slots[k], out.Size());
    WriteFunction(out, file.functions[k]);
  }
}

void WritePackage(ChunkBuilder& out, const ExtensionPackageRecord& package) {
  out.TextRef(package.name);
  OptionalText(out, package.secondText);
  OptionalText(out, package.thirdText);
  out.U32(static_cast<uint32_t>(package.files.size()));
  std::vector<size_t> slots;
  for (size_t j = 0; j < package.files.size(); ++j) slots.push_back(out.ChunkOffsetPlaceholder());
  for (size_t j = 0; j < package.files.size(); ++j) {
    if (!package.files[j]) continue;  // the placeholder stays 0
    out.SetChunkOffsetRef(slots[j], out.Size());
    WriteFile(out, *package.files[j]);
  }
}

}  // namespace

void ExtensionChunkWriter::Write(ChunkBuilder& out, const WriterContext&) const {
  out.U32(static_cast<uint32_t>(packages.size()));
  std::vector<size_t> slots;
  for (size_t i = 0; i < packages.size(); ++i) slots.push_back(out.ChunkOffsetPlaceholder());
  for (size_t i = 0; i < packages.size(); ++i) {
    // An empty package keeps its offset word at 0, so the count and the positions of later
    // packages don't change.
    if (!packages[i]) continue;
    out.SetChunkOffsetRef(slots[i], out.Size());
    WritePackage(out, *packages[i]);
  }
}

}  // namespace datafile
