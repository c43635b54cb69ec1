/*
 * Frames outgoing packets, cuts received bytes back into packets and manages the buffers both
 * directions use. On a stream, ReadStream gathers bytes with ReadAvailable, takes messages out
 * with ReadWebSocketFrame and cuts them with ExtractPacket; a packet then goes to a qbServer or to
 * PostData. Bytes that end in the middle of a packet wait in m_packetPending and are joined to the
 * next ones, while packets over the per-step limit wait as a backlog of pointers into the buffers.
 * Datagrams skip the cutting: ReadDatagrams passes them to PostData, which copies the payload into
 * an engine buffer and posts the event.
 */
#include "Files/Networking/qbSocket.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Networking/Network_Events.h"
#include "Files/Networking/Network_Rely.h"
#include "Files/Networking/qbServer.h"
#include "Platform/EngineOptions.h"

namespace {

// Put together byte by byte, lowest first, so neither the host's byte order nor the alignment of p
// matters; a packet can start at any offset in a buffer.
uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Lowest byte first: NET_PACKET_TAG goes out as DE C0 AD DE.
void WriteU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Whether the bytes are the first bytes of an engine or debugger header (its
// tag and header size, then any part of its length word).
bool IsHeaderStart(const uint8_t* bytes, int32_t count) {
  // Both tags begin with the bytes DE C0, so a very short range can still become either header and
  // both are tried.
  for (const uint32_t header : {NET_PACKET_HEADER, NET_DEBUG_HEADER}) {
    uint8_t words[8];
    WriteU32(words, header == NET_PACKET_HEADER ? NET_PACKET_TAG : NET_DEBUG_TAG);
    WriteU32(words + 4, header);
    // Only the first two words are fixed. Of 3 bytes all are compared with the tag; of 10 bytes
    // the first 8 are compared and the last 2, part of the length, may be anything.
    const int32_t n = count < 8 ? count : 8;
    if (std::memcmp(bytes, words, static_cast<size_t>(n)) == 0) return true;
  }
  return false;
}

}  // namespace

// Success may move the block, so pointers taken into it earlier are no longer valid. The size is
// 64-bit so that callers can add lengths without overflow before the INT32_MAX test.
bool Network_GrowBlock(uint8_t** block, int32_t* capacity, int64_t size) {
  if (size <= *capacity) return true;
  if (size > INT32_MAX) return false;
  // Kept in a local first: when realloc fails the old block is still alive, and *block must go on
  // pointing to it.
  void* grown = std::realloc(*block, static_cast<size_t>(size));
  if (!grown) return false;
  *block = static_cast<uint8_t*>(grown);
  *capacity = static_cast<int32_t>(size);
  return true;
}

namespace {

bool GrowBlock(uint8_t** block, int32_t* capacity, int64_t size) { return Network_GrowBlock(block, capacity, size); }

// The receive buffer is not allowed past this (what one read may gather).
constexpr int64_t kMaxReceive = 2 * NET_MAX_PACKET;

}  // namespace

// NET_KIND_BLUETOOTH belongs to neither group, so both tests answer false for it.
bool Network_IsStreamKind(int32_t kind) {
  return kind == NET_KIND_TCP || kind == NET_KIND_TCP_OTHER || kind == NET_KIND_WEBSOCKET;
}
bool Network_IsDatagramKind(int32_t kind) {
  return kind == NET_KIND_UDP || kind == NET_KIND_DATAGRAM_A || kind == NET_KIND_DATAGRAM_B;
}

// ---------------------------------------------------------------- PendingBytes

PendingBytes::~PendingBytes() { Free(); }

void PendingBytes::Free() {
  std::free(data);
  data = nullptr;
  used = capacity = 0;
}

// With 5 bytes kept and 20 new ones, the new bytes land behind the kept ones and *count becomes
// 25. The returned pointer holds only until the store grows or is freed.
uint8_t* PendingBytes::Prepend(const uint8_t* bytes, int32_t* count) {
  if (used == 0) return const_cast<uint8_t*>(bytes);
  const int64_t joined = static_cast<int64_t>(used) + *count;
  if (!GrowBlock(&data, &capacity, joined)) return nullptr;
  if (*count > 0) std::memmove(data + used, bytes, static_cast<size_t>(*count));
  *count = static_cast<int32_t>(joined);
  // The joined bytes now belong to the caller's range, so further calls on that range return it
  // unchanged. Whatever the caller cannot use yet has to be given back through Store.
  used = 0;
  return data;
}

void PendingBytes::Store(const uint8_t* bytes, int32_t count) {
  // The bytes already lie at the start of the store, as after a Prepend whose range was left
  // whole, so only the count is set.
  if (bytes == data) {
    used = count;
    return;
  }
  if (count > 0) {
    // A remainder behind packets already cut lies in here. It fits without growing, and growing
    // first could free the memory it is read from.
    if (data && bytes > data && bytes < data + capacity) {
      // Further inside the store's own data: moved to its start.
      std::memmove(data, bytes, static_cast<size_t>(count));
    } else {
      if (!GrowBlock(&data, &capacity, count)) {
        used = 0;
        return;
      }
      std::memcpy(data, bytes, static_cast<size_t>(count));
    }
  }
  used = count < 0 ? 0 : count;
}

// -------------------------------------------------------------------- qbSocket

qbSocket::qbSocket(int32_t kind) : m_kind(kind) {}

qbSocket::qbSocket(int32_t kind, int32_t acceptedSocket, bool withReceiveBuffer) : m_socket(acceptedSocket), m_kind(kind) {
  if (withReceiveBuffer) AllocReceiveBuffer(4096);
}

qbSocket::~qbSocket() {
  FreeBuffers();
  std::free(m_send);
  m_send = nullptr;
  m_packetPending.Free();
  m_webSocketPending.Free();
  delete m_replyBuffer;
  m_replyBuffer = nullptr;
  CloseSocket();
  if (m_broadcastSocket != NET_INVALID) Net_Close(m_broadcastSocket);
  m_broadcastSocket = NET_INVALID;
}

// At least one byte is requested, so size 0 still gives a block while m_receiveSize stays 0. If
// memory runs out m_receive is null, which ReadAvailable and ReadDatagrams check for.
void qbSocket::AllocReceiveBuffer(int32_t size) {
  std::free(m_receive);
  m_receive = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size > 0 ? size : 1), 1));
  m_receiveSize = m_receive ? size : 0;
}

// The backlog goes first because its pointers may lie in the buffers freed below. The send buffer
// and both pending stores are not touched here; the destructor frees them itself.
void qbSocket::FreeBuffers() {
  ClearBacklog();
  std::free(m_receive);
  std::free(m_scratch);
  std::free(m_fragment);
  m_receive = m_scratch = m_fragment = nullptr;
  m_receiveSize = m_scratchSize = 0;
  m_fragmentCapacity = m_fragmentLength = 0;
}

bool qbSocket::GrowSend(int64_t size) { return GrowBlock(&m_send, &m_sendSize, size); }
bool qbSocket::GrowReceive(int64_t size) { return size <= kMaxReceive && GrowBlock(&m_receive, &m_receiveSize, size); }

// Header and payload are joined in m_send and leave in one Send call: 5 payload bytes make 17 on
// the wire. The result is that of Send, so it counts header bytes too.
int32_t qbSocket::WritePacket(const void* data, int32_t length) {
  if (length < 0 || (length > 0 && !data)) return -1;
  if (g_EngineOptions.NetworkDebug) {
    g_ReleaseConsole->Output("WRI : ");
    Network_HexDump(g_ReleaseConsole, static_cast<const uint8_t*>(data), length);
  }
  const int64_t total = static_cast<int64_t>(length) + NET_PACKET_HEADER;
  if (!GrowSend(total)) return -1;
  WriteU32(m_send, NET_PACKET_TAG);
  WriteU32(m_send + 4, NET_PACKET_HEADER);
  WriteU32(m_send + 8, static_cast<uint32_t>(length));
  if (length > 0) std::memcpy(m_send + NET_PACKET_HEADER, data, static_cast<size_t>(length));
  return Send(m_send, static_cast<int32_t>(total));
}

int32_t qbSocket::SendTo(const char* host, int32_t port, const void* data, int32_t length, bool framed) {
  if (length < 0 || (length > 0 && !data)) return -1;
  const int32_t header = framed ? static_cast<int32_t>(NET_PACKET_HEADER) : 0;
  const int64_t total = static_cast<int64_t>(length) + header;
  // An empty unframed datagram still gets a one-byte block, so that m_send is not null when it is
  // passed on.
  if (!GrowSend(total > 0 ? total : 1)) return -1;
  if (framed) {
    WriteU32(m_send, NET_PACKET_TAG);
    WriteU32(m_send + 4, NET_PACKET_HEADER);
    WriteU32(m_send + 8, static_cast<uint32_t>(length));
  }
  if (length > 0) std::memcpy(m_send + header, data, static_cast<size_t>(length));
  const int32_t rc = SendToHost(host, port, m_send, static_cast<int32_t>(total));
  return rc < 0 ? rc : static_cast<int32_t>(total);
}

int32_t qbSocket::ReadAvailable(int32_t wanted) {
  if (!m_receive || wanted <= 0) return 0;
  int32_t total = 0;
  for (int32_t waiting; (waiting = BytesAvailable()) > 0;) {
    const int64_t room = static_cast<int64_t>(m_receiveSize) - total;
    // With a 4096-byte buffer, nothing read yet and 10000 bytes waiting, the new size is 4096 +
    // 5904 + 16384 = 26384. If growing fails, reading goes on in the room left and stops once
    // there is none.
    if (waiting > room && !GrowReceive(m_receiveSize + (waiting - room) + 16384) && room <= 0) break;
    const int32_t left = m_receiveSize - total;
    const int32_t ask = wanted < left ? wanted : left;
    const int32_t n = Recv(m_receive + total, ask, 0);
    if (n <= 0) break;
    total += n;
    if (n == wanted) break;
  }
  return total;
}

// An engine header gives payload plus 12, a debugger header gives the whole length directly, and
// bytes with neither go out together as one packet. For example, 150 bytes whose engine header
// announces 100 yield a packet of 112 and leave 38 in the range for the next call.
NetExtract qbSocket::ExtractPacket(const uint8_t** start, const uint8_t** end, const uint8_t** packet,
                                   int32_t* length) {
  int32_t count = static_cast<int32_t>(*end - *start);
  const uint8_t* range = m_packetPending.Prepend(*start, &count);
  if (!range) {
    m_packetPending.Free();
    return NET_EXTRACT_VIOLATION;
  }
  *start = range;
  *end = range + count;
  if (count == 0) return NET_EXTRACT_NONE;
  // The start of a header whose rest has not come yet (a read may end
  // anywhere in a stream) waits for it, rather than going out as bytes of
  // their own and losing the stream's framing.
  if (count < static_cast<int32_t>(NET_PACKET_HEADER) && IsHeaderStart(range, count)) {
    m_packetPending.Store(range, count);
    return NET_EXTRACT_NONE;
  }
  int64_t size = count;
  if (count >= static_cast<int32_t>(NET_PACKET_HEADER)) {
    const uint32_t tag = ReadU32(range), header = ReadU32(range + 4), word = ReadU32(range + 8);
    bool framed = false;
    if (tag == NET_PACKET_TAG && header == NET_PACKET_HEADER) {
      // Added in 64 bits, because a length word near the 32-bit limit would otherwise wrap to a
      // small size and pass the limit check.
      size = static_cast<int64_t>(NET_PACKET_HEADER) + word;
      framed = true;
    } else if (tag == NET_DEBUG_TAG && header == NET_DEBUG_HEADER) {
      size = word;
      framed = true;
      // A debugger packet shorter than its own header would never end.
      if (size < static_cast<int64_t>(NET_DEBUG_HEADER)) {
        m_packetPending.Free();
        return NET_EXTRACT_VIOLATION;
      }
    }
    // Checked before waiting for the rest, so the store never starts gathering a packet that is
    // too large. Unframed bytes are exempt, since they are already in memory.
    if (framed && size > NET_MAX_PACKET) {
      m_packetPending.Free();
      return NET_EXTRACT_VIOLATION;
    }
    if (size > count) {
      m_packetPending.Store(range, count);
      return NET_EXTRACT_NONE;
    }
  }
  *packet = range;
  *length = static_cast<int32_t>(size);
  *start = range + size;
  return NET_EXTRACT_PACKET;
}

void qbSocket::ClearBacklog() {
  m_backlog = false;
  m_framesRest = m_framesRestEnd = nullptr;
  m_messageRest = m_messageRestEnd = nullptr;
}

// The outer loop fetches a message when the range is empty, the inner one cuts it into packets. A
// packet points into memory that later reads reuse, so a receiver that needs it longer must copy
// it, as PostData does.
bool qbSocket::ReadStream(qbServer* server) {
  uint8_t* frames;
  uint8_t* framesEnd;
  const uint8_t* start = nullptr;
  const uint8_t* end = nullptr;
  if (m_backlog) {
    frames = m_framesRest;
    framesEnd = m_framesRestEnd;
    start = m_messageRest;
    end = m_messageRestEnd;
    ClearBacklog();
  } else {
    const int32_t waiting = BytesAvailable();
    if (waiting <= 0) return false;
    const int32_t n = ReadAvailable(waiting);
    if (n <= 0) return false;
    // Taken only after ReadAvailable, which may have moved m_receive by growing it.
    frames = m_receive;
    framesEnd = m_receive + n;
  }
  int32_t handed = 0;
  for (;;) {
    if (start == end) {
      uint8_t* message = nullptr;
      int32_t messageLength = 0;
      const NetFrameRead read = ReadWebSocketFrame(&frames, &framesEnd, &message, &messageLength);
      if (read == NET_FRAME_NONE) return true;
      if (read == NET_FRAME_VIOLATION) {
        g_ReleaseConsole->Output("Socket(%d): WebSocket frame out of range from %s, disconnecting\n", m_id, m_address);
        CloseSocket();
        return false;
      }
      start = message;
      end = message + messageLength;
    }
    for (;;) {
      // Tested before the next packet is cut, so none is taken out and then lost. If one read
      // brings 600 packets, this call hands on 512 and the next call the other 88.
      if (handed == NET_MAX_PACKETS_PER_STEP) {
        m_backlog = true;
        m_framesRest = frames;
        m_framesRestEnd = framesEnd;
        m_messageRest = start;
        m_messageRestEnd = end;
        return true;
      }
      const uint8_t* packet = nullptr;
      int32_t length = 0;
      const NetExtract r = ExtractPacket(&start, &end, &packet, &length);
      if (r == NET_EXTRACT_NONE) {
        // Any leftover is now in m_packetPending. Emptying the range keeps those bytes from being
        // read twice and sends the outer loop to the next message.
        start = end = nullptr;
        break;
      }
      if (r == NET_EXTRACT_VIOLATION) {
        g_ReleaseConsole->Output("Socket(%d): packet length out of range from %s, disconnecting\n", m_id, m_address);
        CloseSocket();
        return false;
      }
      ++handed;
      // The loop goes on using this socket afterwards, so ProcessPacket must not destroy it;
      // m_dropPending exists to put the drop off until the read is over.
      if (server) server->ProcessPacket(this, packet, length);
      else PostData(length, packet);
    }
  }
}

void qbSocket::ReadDatagrams() {
  if (!m_receive) return;
  // Each pass takes one datagram off the queue, so the loop ends; the cap
  // keeps one busy peer from holding the frame (the rest waits in the queue).
  for (int32_t pass = 0; pass < NET_MAX_PACKETS_PER_STEP; ++pass) {
    const int32_t waiting = BytesAvailable();
    if (waiting > m_receiveSize) GrowReceive(static_cast<int64_t>(m_receiveSize) + 32768);
    if (waiting <= 0) {
      // An empty datagram reads as nothing waiting and would block the queue
      // behind it: take it off and go on.
      if (m_kind == NET_KIND_UDP && Net_WaitReady(m_socket, true, false, 0) == 1 &&
          RecvFrom(m_receive, m_receiveSize, 0, nullptr, 0, nullptr) == 0)
        continue;
      break;
    }
    int32_t port = 0;
    char host[64];
    const int32_t n = RecvFrom(m_receive, m_receiveSize, 0, host, sizeof host, &port);
    if (n <= 0) break;
    // Both arrays hold 64 bytes. The sender is recorded before the packet is passed on, because
    // RELY_Receive and the message in PostData use it.
    std::memcpy(m_address, host, sizeof host);
    m_port = port;
    if (m_reliable) {
      int32_t offset = 0;
      // A null result means there is nothing to post; otherwise the payload is shorter than the
      // datagram by offset.
      const uint8_t* data = RELY_Receive(m_id, m_receive, n, m_address, m_port, &offset);
      if (data) PostData(n - offset, data);
    } else {
      PostData(n, m_receive);
    }
  }
}

void qbSocket::PostData(int32_t length, const uint8_t* data) {
  if (!data) data = m_receive;
  if (length < 0 || (length > 0 && !data)) return;
  if (g_EngineOptions.NetworkDebug) {
    g_ReleaseConsole->Output("RCV : ");
    Network_HexDump(g_ReleaseConsole, data, length);
  }
  if (!GrowBlock(&m_scratch, &m_scratchSize, length > 0 ? length : 1)) return;
  if (length > 0) std::memcpy(m_scratch, data, static_cast<size_t>(length));
  const uint8_t* payload = m_scratch;
  int64_t size = length;
  // Only an engine header is stripped; other bytes are posted whole. A 40-byte packet that
  // announces 20 posts those 20 and ignores the last 8.
  if (length >= static_cast<int32_t>(NET_PACKET_HEADER) && ReadU32(m_scratch) == NET_PACKET_TAG &&
      ReadU32(m_scratch + 4) == NET_PACKET_HEADER) {
    size = ReadU32(m_scratch + 8);
    // A header that announces more than the packet carries: dropped.
    if (size > static_cast<int64_t>(length) - NET_PACKET_HEADER) {
      g_ReleaseConsole->Output("Socket(%d): packet from %s:%d announces %lld bytes but carries %d, dropped\n", m_id,
                               m_address, m_port, static_cast<long long>(size), length - 12);
      return;
    }
    payload = m_scratch + NET_PACKET_HEADER;
  }
  const int32_t buffer = Buffer_Create(static_cast<int32_t>(size), BUFFER_FIXED, 1);
  if (buffer < 0) return;
  IBuffer* b = Buffer_Get(buffer);
  if (size > 0) std::memcpy(b->m_pData, payload, static_cast<size_t>(size));
  Network_PostDataEvent(m_id, buffer, static_cast<int32_t>(size));
}

void Network_HexDump(tagIConsole* console, const uint8_t* data, int32_t length) {
  if (!console || !data) return;
  for (int32_t row = 0; row < length; row += 16) {
    const int32_t n = length - row < 16 ? length - row : 16;
    // A full row takes 12 characters for the offset, 48 for hex, a tab, 32 for text, a newline and
    // the final zero: 95 of the 128 bytes.
    char line[16 * 3 * 2 + 32];
    int at = std::snprintf(line, sizeof line, "%08x :: ", static_cast<unsigned>(row));
    for (int32_t i = 0; i < n; ++i) at += std::snprintf(line + at, sizeof line - static_cast<size_t>(at), " %02x", data[row + i]);
    line[at++] = '\t';
    for (int32_t i = 0; i < n; ++i) {
      const unsigned char c = data[row + i];
      line[at++] = ' ';
      const bool shown = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      line[at++] = shown ? static_cast<char>(c) : '.';
    }
    line[at++] = '\n';
    line[at] = '\0';
    console->Output("%s", line);
  }
}
