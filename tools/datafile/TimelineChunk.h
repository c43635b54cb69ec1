// "TMLN": u32 N, N u32 record offsets (0: empty slot). A record: {name, u32 M,
// M moments {i32 time, u32 offset of an event record}}. An event record is
// {i32 subtype, u32 action count, u32 offset of the first action record}; the
// action record holds the code id at +32.
#pragma once

#include <optional>

#include "tools/datafile/ChunkWriter.h"

namespace datafile {

struct TimelineMomentRecord {
  int32_t time = 0;
  int32_t codeId = -1;  // -1 writes an event offset of 0 (no code)
};

struct TimelineRecord {
  std::optional<std::string> name;  // none writes a name offset of 0
  std::vector<TimelineMomentRecord> moments;
};

class TimelineChunkWriter final : public ChunkWriter {
 public:
  // Gives the slot's index.
  int Add(const TimelineRecord& timeline) {
    slots.emplace_back(timeline);
    return static_cast<int>(slots.size()) - 1;
  }
  int AddEmpty() {
    slots.emplace_back(std::nullopt);
    return static_cast<int>(slots.size()) - 1;
  }
  std::vector<std::optional<TimelineRecord>> slots;
  std::string Tag() const override { return "TMLN"; }
  void Write(ChunkBuilder& out, const WriterContext& ctx) const override;
};

}  // namespace datafile
