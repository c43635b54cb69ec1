// The interface of one chunk's writer. Each chunk kind has its own writer file;
// DataFileWriter lays them out in the order they were added.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/datafile/ChunkBuilder.h"

namespace datafile {

// What a chunk writer may know about the file it is part of.
struct WriterContext {
  uint8_t bytecodeVersion = 17;  // the header's V (17 when there is no header)
  bool layerMode = true;         // header major version > 1
  bool NewCodeFormat() const { return bytecodeVersion >= 15; }
};

// The laid-out file, handed to the writers that patch bytes after layout
// (occurrence chains run through another chunk's bytecode).
class FilePatcher {
 public:
  FilePatcher(std::vector<uint8_t>& bytes, const std::map<std::string, uint32_t>& labels)
      : m_bytes(bytes), m_labels(labels) {}
  // Absolute offset of a label; throws std::runtime_error when it is not defined.
  uint32_t Label(const std::string& name) const;
  uint32_t ReadU32(uint32_t at) const;
  void WriteU32(uint32_t at, uint32_t v);

 private:
  std::vector<uint8_t>& m_bytes;
  const std::map<std::string, uint32_t>& m_labels;
};

class ChunkWriter {
 public:
  virtual ~ChunkWriter() = default;
  // The four-character tag, in file order.
  virtual std::string Tag() const = 0;
  virtual void Write(ChunkBuilder& out, const WriterContext& ctx) const = 0;
  virtual void Patch(FilePatcher& file, const WriterContext& ctx) const {}
};

}  // namespace datafile
