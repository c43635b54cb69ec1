// "EXTN": extension packages. {u32 N, N absolute offsets of package records
// (0 = none)}; a package is {name, second text, third text (text references),
// u32 F, F offsets of file records (0 = none)}; a file is {file name,
// finalisation name, initialisation name, u32 kind, u32 M, M offsets of
// function records}; a function is {name, u32 id, u32 kind, u32 result type,
// external name, u32 A, A argument types}. A null text writes 0.
#pragma once

#include <optional>

#include "tools/datafile/ChunkWriter.h"

namespace datafile {

struct ExtensionFunctionRecord {
  std::string name;
  int32_t id = 0;
  int32_t kind = 11;
  int32_t resultType = 2;  // 1 text, otherwise real
  std::string externalName;
  std::vector<int32_t> argTypes;  // 1 text, otherwise real
};

struct ExtensionFileRecord {
  std::string fileName;
  std::optional<std::string> finalName{};
  std::optional<std::string> initName{};
  int32_t kind = 1;
  std::vector<ExtensionFunctionRecord> functions{};
};

struct ExtensionPackageRecord {
  std::string name;
  std::optional<std::string> secondText{};
  std::optional<std::string> thirdText{};
  std::vector<std::optional<ExtensionFileRecord>> files{};  // nullopt writes offset 0
};

class ExtensionChunkWriter final : public ChunkWriter {
 public:
  std::vector<std::optional<ExtensionPackageRecord>> packages;  // nullopt writes offset 0

  std::string Tag() const override { return "EXTN"; }
  void Write(ChunkBuilder& out, const WriterContext& ctx) const override;
};

}  // namespace datafile
