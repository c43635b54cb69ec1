// "SCPT": u32 count, count u32 entry offsets (0: an empty slot), then the
// entries {u32 name (offset of the text, 0: none), u32 code reference}.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/datafile/ChunkWriter.h"

namespace datafile {

struct ScriptEntry {
  std::optional<std::string> name;  // none writes a name offset of 0
  uint32_t codeRef = 0;             // the code index (top bit not part of it)
};

class ScriptChunkWriter final : public ChunkWriter {
 public:
  void Add(const std::string& name, uint32_t codeRef) { scripts.push_back(ScriptEntry{name, codeRef}); }
  void AddEmpty() { scripts.push_back(std::nullopt); }
  std::vector<std::optional<ScriptEntry>> scripts;  // none: an empty slot

  std::string Tag() const override { return "SCPT"; }
  void Write(ChunkBuilder& out, const WriterContext&) const override {
    out.U32(static_cast<uint32_t>(scripts.size()));
    std::vector<size_t> slots;
    for (size_t i = 0; i < scripts.size(); ++i) slots.push_back(out.ChunkOffsetPlaceholder());
    for (size_t i = 0; i < scripts.size(); ++i) {
      if (!scripts[i]) continue;
      out.SetChunkOffsetRef(slots[i], out.Size());
      if (scripts[i]->name) out.TextRef(*scripts[i]->name); else out.U32(0);
      out.U32(scripts[i]->codeRef);
    }
  }
};

}  // namespace datafile
