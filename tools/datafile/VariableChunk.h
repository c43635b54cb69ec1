// "VARI". New format (V >= 15): u32 globals, u32 instance variables, u32 most
// locals of one function, then 20-byte records {name, s32 instance type, s32
// variable index, occurrences, first occurrence}. Old format: 12-byte records
// {name, occurrences, first occurrence} to the end of the chunk.
#pragma once

#include "tools/datafile/Occurrences.h"

namespace datafile {

struct VariableRef {
  std::string name;
  int32_t instanceType = -1;  // -1 self, -5 global, -7 local, -16 static, ...
  int32_t index = 0;          // -6 marks a built-in variable
  std::vector<Site> sites;
};

class VariableChunkWriter final : public ChunkWriter {
 public:
  void SetCounts(uint32_t globals, uint32_t instances, uint32_t locals) {
    globalCount = globals;
    instanceCount = instances;
    localCount = locals;
  }
  void Add(const std::string& name, int32_t instanceType, int32_t index, const std::vector<Site>& sites = {}) {
    variables.push_back({name, instanceType, index, sites});
  }
  uint32_t globalCount = 0, instanceCount = 0, localCount = 0;
  std::vector<VariableRef> variables;
  std::string Tag() const override { return "VARI"; }
  void Write(ChunkBuilder& out, const WriterContext& ctx) const override;
  void Patch(FilePatcher& file, const WriterContext& ctx) const override;
};

}  // namespace datafile
