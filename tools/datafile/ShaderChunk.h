// "SHDR": u32 N, N u32 entry offsets (0: no entry). An entry: {name, u32 kind
// (bit 31: an extension block follows), six unused offsets, the vertex
// program's offset (a program blob, or an error text), the pixel program's,
// u32 A, A attribute names, [u32 version, version >= 1: 8 words, >= 2: 3
// words]}. Program blobs follow their entry.
#pragma once

#include <optional>

#include "tools/datafile/ChunkWriter.h"

namespace datafile {

// The engine's program blob: reflection tables and the stage's GLSL source.
// The source reads its constant buffers as the std140 blocks
// "VSConstants<slot>"/"PSConstants<slot>" and its samplers as "Texture<slot>".
struct ShaderBlobRecord {
  struct Buffer {
    std::string name;
    uint32_t slot = 0, size = 0;
  };
  struct Variable {
    std::string name;
    uint32_t buffer = 0, offset = 0, size = 0, kind = 0, columns = 0, rows = 0, elements = 0;
  };
  struct Sampler {
    std::string name;
    uint32_t slot = 0;
  };
  struct Input {
    std::string name;
    uint32_t semanticIndex = 0;
  };
  uint32_t value0 = 0;
  std::vector<Buffer> buffers;
  std::vector<Variable> variables;
  std::vector<Sampler> samplers;
  std::vector<Input> inputs;
  std::string source;
};

// The bytes of a blob (offsets inside it count from its start).
std::vector<uint8_t> ShaderBlob_Build(const ShaderBlobRecord& blob);

struct ShaderRecord {
  std::string name;
  uint32_t kind = 2;
  // A stage is a program, an error text in its place, or absent.
  std::optional<ShaderBlobRecord> vertex, pixel;
  std::optional<std::string> vertexError, pixelError;
  std::vector<std::string> attributes;
  int extensionVersion = -1;  // -1: no extension block
};

class ShaderChunkWriter final : public ChunkWriter {
 public:
  int Add(const ShaderRecord& shader) {
    slots.emplace_back(shader);
    return static_cast<int>(slots.size()) - 1;
  }
  int AddEmpty() {
    slots.emplace_back(std::nullopt);
    return static_cast<int>(slots.size()) - 1;
  }
  std::vector<std::optional<ShaderRecord>> slots;
  std::string Tag() const override { return "SHDR"; }
  void Write(ChunkBuilder& out, const WriterContext& ctx) const override;
};

}  // namespace datafile
