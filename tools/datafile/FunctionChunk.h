// "FUNC". New format (V >= 15): u32 count, count {name, occurrences, first
// occurrence}, then the local-variable lists {u32 function count; per function
// u32 n, code name, n x {u32 index, name}}. Old format: the entries fill the
// chunk, without a count and without local lists.
#pragma once

#include "tools/datafile/Occurrences.h"

namespace datafile {

struct FunctionRef {
  std::optional<std::string> name;  // none writes a name offset of 0
  std::vector<Site> sites;
  // When set, written as the occurrence count instead of sites.size().
  std::optional<uint32_t> countOverride;
};

struct LocalNames {
  std::string codeName;
  std::vector<std::string> names;
};

class FunctionChunkWriter final : public ChunkWriter {
 public:
  void Add(const std::string& name, const std::vector<Site>& sites) { functions.push_back({name, sites, {}}); }
  void AddLocals(const std::string& codeName, const std::vector<std::string>& names) {
    locals.push_back({codeName, names});
  }
  std::vector<FunctionRef> functions;
  std::vector<LocalNames> locals;
  std::string Tag() const override { return "FUNC"; }
  void Write(ChunkBuilder& out, const WriterContext& ctx) const override;
  void Patch(FilePatcher& file, const WriterContext& ctx) const override;
};

}  // namespace datafile
