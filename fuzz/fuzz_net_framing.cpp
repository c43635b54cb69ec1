// Feeds arbitrary bytes to the packet framing of the network layer, as a
// peer would send them. Byte 0 picks the road: bit 0..1 = 0 a stream cut into
// reads (splitting into engine and debugger packets, kept rests, posting),
// 1 plain datagrams, 2 reliable datagrams (checksum, duplicates, ack lists).
// Byte 1 sets the read size of the stream (0: one read) or, for datagrams,
// how the rest is cut into datagrams. Every packet that would reach scripts
// is posted as a data event; the events are dropped after each input.
#include <cstddef>
#include <cstdint>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Networking/Network_Rely.h"
#include "Files/Networking/Network_SocketTable.h"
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
  const uint8_t mode = data[0] & 3;
  const uint8_t cut = data[1];
  qbSocket s(mode == 0 ? NET_KIND_TCP : NET_KIND_UDP);
  s.m_id = 0;
  if (mode == 0) Stream(s, data + 2, size - 2, cut);
  else Datagrams(s, data + 2, size - 2, cut, mode == 2);
  Async_FreeAll();
  DS_FreeAll();
  Buffer_FreeAll();
  RELY_FreeAll();
  return 0;
}
