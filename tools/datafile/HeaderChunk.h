// The header chunk ("GEN8"; "GEN7" and "GENL" share the layout). Fields are
// written as far as the bytecode version carries them; the room order goes at
// its version's offset.
#pragma once

#include <array>
#include <optional>

#include "tools/datafile/ChunkWriter.h"

namespace datafile {

struct HeaderInfo {
  std::string tag = "GEN8";
  uint8_t debug = 0;
  uint8_t bytecodeVersion = 17;
  std::optional<std::string> configName;  // none writes 0 ("Default")
  uint32_t lastInstanceId = 100000;
  uint32_t lastTileId = 10000000;
  uint32_t gameId = 0;
  std::array<uint8_t, 16> guid{};
  std::optional<std::string> projectName = std::string("Game");
  uint32_t major = 2;
  uint32_t windowWidth = 640;            // V >= 8
  uint32_t windowHeight = 480;           // V >= 8
  uint32_t optionFlags = 0;              // V >= 8
  std::optional<std::string> displayName;  // V >= 10
  int64_t optionFlags2 = 0;              // V >= 12
  uint32_t steamAppId = 0;               // V >= 13
  std::vector<uint32_t> roomOrder;
  float gameSpeed = 60.0f;               // V >= 14 in layer mode
};

// The offset of the room order in the header data for bytecode version v.
uint32_t HeaderRoomOrderOffset(uint8_t v);

class HeaderChunkWriter final : public ChunkWriter {
 public:
  explicit HeaderChunkWriter(const HeaderInfo& info) : info(info) {}
  HeaderInfo info;
  std::string Tag() const override { return info.tag; }
  void Write(ChunkBuilder& out, const WriterContext& ctx) const override;
};

}  // namespace datafile
