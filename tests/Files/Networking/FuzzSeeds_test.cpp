// The seed inputs of fuzz_net_framing, made here: streams of engine and
// debugger packets cut into reads, plain and reliable datagrams; and those of
// fuzz_net_client: what a server answers a connecting client.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "NetFixture.h"
#include "Platform/Crc32.h"
#include "support/SeedCorpus.h"

namespace {

// Builds the inputs of two seed corpora as byte strings and passes them to CheckSeedCorpus under
// the corpus name. Packets and datagrams are made first, wrapped by WsFrame or Counted where the
// input needs framing, and Seed then puts two control bytes in front of the body. The first test
// uses the leading byte as a mode from 0 to 4, the second as a set of option bits. The helpers
// keep no state, so each run gives the same bytes.
std::vector<uint8_t> Seed(uint8_t mode, uint8_t cut, const std::string& body) {
  std::vector<uint8_t> out;
  out.reserve(2 + body.size());
  out.push_back(mode);
  out.push_back(cut);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Copies each word in the byte order of the host, so the seeds depend on it. Three words give 12
// bytes.
std::string Words(std::initializer_list<uint32_t> words) {
  std::string out;
  for (uint32_t w : words) out.append(reinterpret_cast<const char*>(&w), 4);
  return out;
}

// A reliable datagram of the type with its checksum.
std::string RelyDatagram(uint8_t type, uint32_t id, const std::string& data) {
  // Four zero bytes hold the place of the checksum, then come the type and three zero bytes. Type
  // 0 carries no id, so its data starts at offset 8 and the id argument is ignored; other types
  // have data at offset 12.
  std::string d = Words({0}) + std::string(1, static_cast<char>(type)) + std::string(3, '\0');
  if (type != 0) d += Words({id});
  d += data;
  // Must come after the last append, and skips the four bytes that will hold the result. For type
  // 1 with "data" the datagram has 16 bytes and the checksum covers 12.
  const uint32_t crc = Crc32_Update(d.data() + 4, d.size() - 4);
  std::memcpy(d.data(), &crc, 4);
  return d;
}

// A WebSocket frame: the first byte, the payload, masked with key when given.
std::string WsFrame(uint8_t first, const std::string& payload, const char* key = nullptr, uint64_t announced = 0) {
  // A non-zero announced length replaces the real one in the header only, which lets a frame claim
  // more bytes than follow it.
  const uint64_t n = announced ? announced : payload.size();
  std::string f(1, static_cast<char>(first));
  const char maskBit = key ? static_cast<char>(0x80) : 0;
  // The length takes the shortest of three forms. A packet with 130 payload bytes is 142 long, so
  // it gets the marker 126 and then the bytes 0x00 0x8e.
  if (n <= 125) {
    f += static_cast<char>(maskBit | static_cast<char>(n));
  } else if (n <= 65535) {
    f += static_cast<char>(maskBit | 126);
    f += static_cast<char>(n >> 8);
    f += static_cast<char>(n);
  } else {
    f += static_cast<char>(maskBit | 127);
    // Highest byte first, whatever the host order: 1 << 62 becomes 0x40 and seven zero bytes.
    for (int i = 7; i >= 0; --i) f += static_cast<char>(n >> (8 * i));
  }
  std::string body = payload;
  if (key) {
    f.append(key, 4);
    // The key repeats every four bytes, so body byte 4 is combined with key byte 0 again.
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(body[i] ^ key[i & 3]);
  }
  return f + body;
}

// The length has a single byte, so a datagram must stay below 256 bytes or its count wraps. An
// empty one becomes a lone zero byte.
std::string Counted(const std::string& datagram) { return std::string(1, static_cast<char>(datagram.size())) + datagram; }

TEST(NetFramingFuzzSeeds, MatchTheCorpus) {
  const std::string two = EnginePacket("first") + EnginePacket("second");
  // Here the third word counts the whole packet, 12 bytes of words plus 36 of filler, whereas
  // EnginePacket announces its payload alone.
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
  const char key[4] = {0x5a, 0x01, 0x7f, 0x33};
  const std::string packet = EnginePacket("inside a frame");
  const std::string upgrade =
      "GET / HTTP/1.1\r\nHost: h:1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  // In a frame's first byte, 0x80 marks the last fragment and the low four bits are the opcode.
  // The fragmented seed cuts the 26-byte packet into 6, 6 and 14 bytes, so its 12-byte header is
  // split in two, and a ping sits between the fragments.
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> webSocketSeeds = {
      {"ws_masked_packets", Seed(3, 0, WsFrame(0x82, packet, key) + WsFrame(0x82, EnginePacket(std::string(130, 'w')), key))},
      {"ws_fragments_cut", Seed(3, 3, WsFrame(0x02, packet.substr(0, 6)) + WsFrame(0x00, packet.substr(6, 6), key) +
                                          WsFrame(0x89, "ping") + WsFrame(0x80, packet.substr(12)))},
      {"ws_close_then_data", Seed(3, 0, WsFrame(0x88, std::string("\x03\xf1", 2)) + WsFrame(0x82, packet))},
      {"ws_unknown_opcode", Seed(3, 0, WsFrame(0x8b, "?") + WsFrame(0x8a, "pong"))},
      {"ws_too_long", Seed(3, 0, WsFrame(0x82, "", nullptr, uint64_t{1} << 62))},
      {"client_upgrade", Seed(4, 0, upgrade)},
      {"client_upgrade_lowercase", Seed(4, 3, "GET / HTTP/1.1\nconnection: Upgrade\nUpgrade: websocket\n")},
      {"client_answer", Seed(4, 1, Words({NET_CLIENT_WORD1, NET_CLIENT_WORD2, 16, 0}))},
      {"client_connected", Seed(4, 2, packet)},
  };
  std::vector<std::pair<std::string, std::vector<uint8_t>>> all = seeds;
  all.insert(all.end(), webSocketSeeds.begin(), webSocketSeeds.end());
  CheckSeedCorpus("fuzz_net_framing", all);
}

TEST(NetClientFuzzSeeds, MatchTheCorpus) {
  // The explicit size keeps any zero bytes that a plain C string conversion would stop at.
  const std::string greeting(NET_GREETING, NET_GREETING_SIZE);
  const std::string confirmation = Words({NET_SERVER_WORD1, NET_SERVER_WORD2, 12});
  const std::string packets = EnginePacket("after the handshake") + EnginePacket(std::string(70, 'p'));
  const std::string upgraded =
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n";
  // The cut at 9 falls inside the 12-byte header of the first packet, so neither fragment holds a
  // complete header for it.
  const std::string framed = WsFrame(0x82, EnginePacket("in a frame")) + WsFrame(0x89, "ping") +
                             WsFrame(0x02, packets.substr(0, 9)) + WsFrame(0x80, packets.substr(9));
  // Options: bit 0 WebSocket, bit 1 the engine handshake, bit 2 the blocking reads.
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds = {
      {"tcp_handshake", Seed(2, 0, greeting + confirmation + packets)},
      {"tcp_handshake_cut", Seed(2, 5, greeting + confirmation + packets)},
      {"tcp_refused", Seed(2, 0, "TQ:BYE")},
      {"tcp_blocking", Seed(6, 0, greeting + confirmation + EnginePacket("x"))},
      {"tcp_no_handshake", Seed(0, 0, packets)},
      {"ws_upgrade", Seed(1, 0, upgraded + framed)},
      {"ws_upgrade_cut", Seed(1, 11, upgraded + framed)},
      {"ws_handshake", Seed(3, 0, upgraded + WsFrame(0x82, greeting) + WsFrame(0x82, confirmation) + framed)},
      {"ws_handshake_apart", Seed(3, 0, upgraded)},
      {"ws_blocking", Seed(7, 0, upgraded + WsFrame(0x82, greeting) + WsFrame(0x82, confirmation))},
      {"ws_refused", Seed(1, 0, "HTTP/1.1 400 Bad Request\r\n\r\n")},
      {"ws_frame_too_long", Seed(1, 0, upgraded + WsFrame(0x82, "", nullptr, uint64_t{1} << 40))},
  };
  CheckSeedCorpus("fuzz_net_client", seeds);
}

}  // namespace
