// Feeds arbitrary bytes to the packet framing of the network layer, as a
// peer would send them. Byte 0 modulo 5 picks the road: 0 a stream cut into
// reads (splitting into engine and debugger packets, kept rests, posting),
// 1 plain datagrams, 2 reliable datagrams (checksum, duplicates, ack lists),
// 3 a WebSocket stream cut into reads (frames, masks, fragments, control
// frames, limits, then the engine packets inside), 4 one packet of a
// server's client: byte 1 modulo 3 picks its state (the upgrade request,
// the handshake answer, connected).
// Byte 1 sets the read size of the stream (0: one read) or, for datagrams,
// how the rest is cut into datagrams. Every packet that would reach scripts
// is posted as a data event; the events are dropped after each input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Networking/Network_Rely.h"
#include "Files/Networking/Network_SocketTable.h"
#include "Files/Networking/qbServer.h"
#include "Files/Networking/qbSocket.h"
#include "Files/Support/Support_Async.h"
#include "Files/Support/Support_DsPools.h"
#include "fuzz/FuzzSupport.h"

namespace {

void Stream(qbSocket& s, const uint8_t* data, size_t size, size_t cut) {
  size_t at = 0;
  for (int i = 0; at < size; ++i) {
    size_t n = cut == 0 ? size - at : cut + static_cast<size_t>(i % 3);
    if (n > size - at) n = size - at;
    const uint8_t* start = data + at;
    const uint8_t* end = start + n;
    at += n;
    for (;;) {
      const uint8_t* packet = nullptr;
      int32_t length = 0;
      const NetExtract r = s.ExtractPacket(&start, &end, &packet, &length);
      if (r == NET_EXTRACT_NONE) break;
      if (r == NET_EXTRACT_VIOLATION) return;  // the peer is disconnected
      if (length < 0 || packet + length != start || start > end) __builtin_trap();
      s.PostData(length, packet);
    }
  }
}

void WebSocketStream(qbSocket& s, const uint8_t* data, size_t size, size_t cut) {
  std::vector<uint8_t> read;
  size_t at = 0;
  for (int i = 0; at < size; ++i) {
    size_t n = cut == 0 ? size - at : cut + static_cast<size_t>(i % 3);
    if (n > size - at) n = size - at;
    // The reader unmasks in place: each read lands in memory of its own.
    read.assign(data + at, data + at + n);
    at += n;
    uint8_t* frames = read.data();
    uint8_t* framesEnd = frames + n;
    for (;;) {
      uint8_t* message = nullptr;
      int32_t messageLength = 0;
      const NetFrameRead r = s.ReadWebSocketFrame(&frames, &framesEnd, &message, &messageLength);
      if (r == NET_FRAME_NONE) break;
      if (r == NET_FRAME_VIOLATION) return;  // the peer is disconnected
      if (messageLength < 0 || messageLength > NET_MAX_WEBSOCKET_MESSAGE || frames > framesEnd) __builtin_trap();
      const uint8_t* start = message;
      const uint8_t* end = message + messageLength;
      for (;;) {
        const uint8_t* packet = nullptr;
        int32_t length = 0;
        const NetExtract e = s.ExtractPacket(&start, &end, &packet, &length);
        if (e == NET_EXTRACT_NONE) break;
        if (e == NET_EXTRACT_VIOLATION) return;
        s.PostData(length, packet);
      }
    }
  }
}

void ClientPacket(const uint8_t* data, size_t size, uint8_t state) {
  qbServer server(state == 0);
  server.m_kind = NET_KIND_WEBSOCKET;
  qbSocket client(NET_KIND_WEBSOCKET);
  client.m_id = 0;
  client.m_server = &server;
  static constexpr int32_t kStates[] = {NET_CLIENT_AWAITING_UPGRADE, NET_CLIENT_AWAITING_ANSWER, NET_CLIENT_CONNECTED};
  client.m_state = kStates[state % 3];
  server.ProcessPacket(&client, data, static_cast<int32_t>(size));
}

void Datagrams(qbSocket& s, const uint8_t* data, size_t size, uint8_t cut, bool reliable) {
  // Each datagram is preceded by its length byte when cut is odd; otherwise
  // the rest is one datagram.
  size_t at = 0;
  while (at < size) {
    size_t n = size - at;
    if (cut & 1) {
      n = data[at++];
      if (n > size - at) n = size - at;
    }
    const uint8_t* d = data + at;
    at += n;
    if (reliable) {
      int32_t offset = 0;
      const uint8_t* payload = RELY_Receive(s.m_id, d, static_cast<int32_t>(n), "127.0.0.1", 7000, &offset);
      if (payload) {
        if (offset < 0 || offset > static_cast<int32_t>(n) || payload != d + offset) __builtin_trap();
        s.PostData(static_cast<int32_t>(n) - offset, payload);
      }
    } else {
      s.PostData(static_cast<int32_t>(n), d);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    fuzz::SilenceConsoles();
    return true;
  }();
  (void)once;
  if (size < 2) return 0;
  const uint8_t mode = data[0] % 5;
  const uint8_t cut = data[1];
  qbSocket s(mode == 0 ? NET_KIND_TCP : mode == 3 ? NET_KIND_WEBSOCKET : NET_KIND_UDP);
  s.m_id = 0;
  if (mode == 0) Stream(s, data + 2, size - 2, cut);
  else if (mode == 3) WebSocketStream(s, data + 2, size - 2, cut);
  else if (mode == 4) ClientPacket(data + 2, size - 2, cut);
  else Datagrams(s, data + 2, size - 2, cut, mode == 2);
  Async_FreeAll();
  DS_FreeAll();
  Buffer_FreeAll();
  RELY_FreeAll();
  return 0;
}
