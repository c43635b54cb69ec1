// "GLOB" and "GMEN": u32 count, then count u32 code ids.
#pragma once

#include "tools/datafile/ChunkWriter.h"

namespace datafile {

class IdListChunkWriter final : public ChunkWriter {
 public:
  IdListChunkWriter(std::string tag, std::vector<uint32_t> ids) : m_tag(std::move(tag)), m_ids(std::move(ids)) {}
  std::string Tag() const override { return m_tag; }
  void Write(ChunkBuilder& out, const WriterContext&) const override {
    out.U32(static_cast<uint32_t>(m_ids.size()));
    for (uint32_t id : m_ids) out.U32(id);
  }

 private:
  std::string m_tag;
  std::vector<uint32_t> m_ids;
};

}  // namespace datafile
