// A chunk of given bytes (unknown tags, empty chunks, malformed fixtures).
#pragma once

#include "tools/datafile/ChunkWriter.h"

namespace datafile {

class RawChunkWriter final : public ChunkWriter {
 public:
  RawChunkWriter(std::string tag, std::vector<uint8_t> data) : m_tag(std::move(tag)), m_data(std::move(data)) {}
  std::string Tag() const override { return m_tag; }
  void Write(ChunkBuilder& out, const WriterContext&) const override { out.Bytes(m_data.data(), m_data.size()); }

 private:
  std::string m_tag;
  std::vector<uint8_t> m_data;
};

}  // namespace datafile
