// The seed inputs of fuzz_net_framing, made here: streams of engine and
// debugger packets cut into reads, plain and reliable datagrams.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "NetFixture.h"
#include "Platform/Crc32.h"
#include "support/SeedCorpus.h"

namespace {

std::vector<uint8_t> Seed(uint8_t mode, uint8_t cut, const std::string& body) {
  std::vector<uint8_t> out{mode, cut};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::string Words(std::initializer_list<uint32_t> words) {
  std::string out;
  for (uint32_t w : words) out.append(reinterpret_cast<const char*>(&w), 4);
  return out;
}

// A reliable datagram of the type with its checksum.
std::string RelyDatagram(uint8_t type, uint32_t id, const std::string& data) {
  std::string d = Words({0}) + std::string(1, static_cast<char>(type)) + std::string(3, '\0');
  if (type != 0) d += Words({id});
  d += data;
  const uint32_t crc = Crc32_Update(d.data() + 4, d.size() - 4);
  std::memcpy(d.data(), &crc, 4);
  return d;
}

std::string Counted(const std::string& datagram) { return std::string(1, static_cast<char>(datagram.size())) + datagram; }

TEST(NetFramingFuzzSeeds, MatchTheCorpus) {
  const std::string two = EnginePacket("first") + EnginePacket("second");
  const std::string debug = Words({NET_DEBUG_TAG, NET_DEBUG_HEADER, 48}) + std::string(36, 'd');
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds = {
      {"stream_two_packets", Seed(0, 0, two)},
      {"stream_cut_reads", Seed(0, 7, two + EnginePacket(std::string(40, 'x')))},
      {"stream_debugger_packet", Seed(0, 13, debug + EnginePacket(""))},
      {"stream_raw_bytes", Seed(0, 5, "plain bytes without a header")},
      {"stream_too_long", Seed(0, 0, Words({NET_PACKET_TAG, 12, 0x7FFFFFFF}) + "abc")},
      {"stream_debug_too_short", Seed(0, 0, Words({NET_DEBUG_TAG, 44, 3}))},
      {"datagram_framed", Seed(1, 1, Counted(EnginePacket("udp")) + Counted(EnginePacket("abc", 9)) + Counted(""))},
      {"datagram_whole", Seed(1, 0, EnginePacket("whole"))},
      {"rely_data_and_acks",
       Seed(2, 1,
            Counted(RelyDatagram(1, 1, "data")) + Counted(RelyDatagram(1, 1, "data")) +
                Counted(RelyDatagram(2, 2, Words({1, 5}))) + Counted(RelyDatagram(0, 0, "free")) +
                Counted(RelyDatagram(9, 3, "")) + Counted("short"))},
  };
  CheckSeedCorpus("fuzz_net_framing", seeds);
}

}  // namespace
