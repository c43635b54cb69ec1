/*
 * Writes the game header, whose length and field positions grow with the bytecode version. The
 * fixed fields are appended in order first; the room order is then laid over or behind them at the
 * position HeaderRoomOrderOffset gives, and newer layer-mode games get further fields after it.
 */
#include "tools/datafile/HeaderChunk.h"

namespace datafile {

// Must agree with the fields Write appends: from version 8 on the result is the size of all of
// them, as in 100 + 4 for the display name of version 10, then 8 more for version 11.
uint32_t HeaderRoomOrderOffset(uint8_t v) {
  if (v <= 7) return 36;
  if (v <= 9) return 100;
  if (v == 10) return 104;
  if (v == 11) return 112;
  if (v == 12) return 120;
  if (v == 13) return 124;
  return 128;
}

void HeaderChunkWriter::Write(ChunkBuilder& out, const WriterContext&) const {
  const uint8_t v = info.bytecodeVersion;
  out.U8(info.debug);
  out.U8(v);
  out.Zeros(6);
  if (info.configName) out.TextRef(*info.configName); else out.U32(0);  // +8
  out.U32(info.lastInstanceId);                                           // +12
  out.U32(info.lastTileId);                                               // +16
  out.U32(info.gameId);                                                   // +20
  out.Bytes(info.guid.data(), info.guid.size());                          // +24
  // With v <= 7 a room order overlays +40, so the name is only referenced without one.
  const bool overlaid = v <= 7 && !info.roomOrder.empty();
  if (info.projectName && !overlaid) out.TextRef(*info.projectName); else out.U32(0);  // +40
  out.U32(info.major);                                                    // +44
  if (v >= 8) {
    out.Zeros(12);                                                        // +48
    out.U32(info.windowWidth);                                            // +60
    out.U32(info.windowHeight);                                           // +64
    out.U32(info.optionFlags);                                            // +68
    out.Zeros(28);                                                        // +72
  }
  if (v >= 10) {
    if (info.displayName) out.TextRef(*info.displayName); else out.U32(0);  // +100
  }
  if (v >= 11) out.I64(0);                                                // +104
  if (v >= 12) out.I64(info.optionFlags2);                                // +112
  if (v >= 13) out.U32(info.steamAppId);                                  // +120
  if (v >= 14) out.U32(0);                                                // +124

  // The room order. Old headers keep it at +36, over the tail of the bytes
  // kept beside the game id and the fields after them.
  const uint32_t at = HeaderRoomOrderOffset(v);
  auto& bytes = out.BytesRef();
  std::vector<uint8_t> order;
  auto put = [&order](uint32_t x) {
    for (int i = 0; i < 4; ++i) order.push_back(static_cast<uint8_t>(x >> (8 * i)));
  };
  put(static_cast<uint32_t>(info.roomOrder.size()));
  for (uint32_t r : info.roomOrder) put(r);
  // Up to version 7 the fields end at 48. Two rooms need 36 + 12 = 48 bytes and fit, three need 52
  // and extend the buffer. From version 8 on the order is always new space.
  if (bytes.size() < at + order.size()) bytes.resize(at + order.size(), 0);
  std::copy(order.begin(), order.end(), bytes.begin() + at);
  if (v <= 7) return;
  if (v >= 14 && info.major > 1) {
    // These fields follow the order and so move with its length: with two rooms in version 17 the
    // order ends at 140 and the speed lands at 180.
    out.Zeros(40);
    out.F32(info.gameSpeed);
  }
}

}  // namespace datafile
