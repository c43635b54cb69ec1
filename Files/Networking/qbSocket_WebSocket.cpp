// WebSocket (version 13) on kind 6 sockets: the client's upgrade request and
// the check of its answer, the server's accept value, and binary frames
// written and read, with the engine's own protocol running inside them.
#include <cstdio>
#include <cstring>

#include "Files/Networking/qbServer.h"
#include "Files/Networking/qbSocket.h"
#include "Platform/Base64.h"
#include "Platform/Console.h"
#include "Platform/EngineOptions.h"
#include "Platform/Sha1.h"

namespace {

constexpr char kWebSocketGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
constexpr uint8_t kOpContinuation = 0, kOpText = 1, kOpBinary = 2, kOpClose = 8, kOpPing = 9, kOpPong = 10;
constexpr uint16_t kCloseTooBig = 1009;

void WriteU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool StartsWith(const uint8_t* bytes, int64_t length, const char* text) {
  const size_t n = std::strlen(text);
  return length >= static_cast<int64_t>(n) && std::memcmp(bytes, text, n) == 0;
}

}  // namespace

// ------------------------------------------------------------- upgrade texts

void WebSocket_AcceptValue(const char* key, int32_t keyLength, char out[29]) {
  SHA1Context sha;
  SHA1Reset(&sha);
  if (keyLength > 0) SHA1Input(&sha, key, static_cast<uint32_t>(keyLength));
  SHA1Input(&sha, kWebSocketGuid, static_cast<uint32_t>(sizeof kWebSocketGuid - 1));
  SHA1Result(&sha);
  uint8_t digest[20];
  for (int i = 0; i < 5; ++i)
    for (int b = 0; b < 4; ++b) digest[i * 4 + b] = static_cast<uint8_t>(sha.intermediateHash[i] >> (24 - 8 * b));
  Base64_Encode(digest, sizeof digest, out);
}

const char* WebSocket_CheckUpgrade(const uint8_t* request, int32_t length, const uint8_t** key, int32_t* keyLength) {
  *key = nullptr;
  *keyLength = 0;
  if (!request || length < 4 || !StartsWith(request, length, "GET")) return "first packet isn't a HTTP request";
  bool upgrade = false, connection = false;
  const uint8_t* end = request + length;
  for (const uint8_t* line = request; line < end;) {
    const uint8_t* lineEnd = line;
    while (lineEnd < end && *lineEnd != '\r' && *lineEnd != '\n') ++lineEnd;
    // A line ends at CR, LF or CR LF.
    const uint8_t* next = lineEnd;
    if (next < end && *next++ == '\r' && next < end && *next == '\n') ++next;
    const bool last = next >= end;
    const uint8_t* colon = static_cast<const uint8_t*>(std::memchr(line, ':', static_cast<size_t>(lineEnd - line)));
    const char* failure = nullptr;
    if (colon) {
      const int64_t nameLength = colon - line;
      // The value begins two characters after the colon (never past the line).
      const uint8_t* value = colon + 2 <= lineEnd ? colon + 2 : lineEnd;
      const int64_t valueLength = lineEnd - value;
      auto named = [&](const char* name) {
        return nameLength == static_cast<int64_t>(std::strlen(name)) && std::memcmp(line, name, static_cast<size_t>(nameLength)) == 0;
      };
      if (named("Upgrade")) {
        upgrade = StartsWith(value, valueLength, "websocket");
        if (!upgrade) failure = "'Upgrade' is not 'websocket'";
      } else if (named("Connection")) {
        connection = false;
        for (int64_t i = 0; i + 7 <= valueLength && !connection; ++i) connection = std::memcmp(value + i, "Upgrade", 7) == 0;
        if (!connection) failure = "'Connection' does not contain 'Upgrade'";
      } else if (named("Sec-WebSocket-Key")) {
        *key = value;
        *keyLength = static_cast<int32_t>(valueLength);
      }
    }
    if (failure && !last) return failure;
    if (last) break;
    line = next;
  }
  if (!*key) return "'Sec-WebSocket-Key' was not sent";
  if (!connection) return "'Connection' was not sent";
  if (!upgrade) return "'Upgrade' was not sent";
  return nullptr;
}

// -------------------------------------------------------------- client side

int32_t qbSocket::SendWebSocketRequest(const char* host) {
  uint8_t nonce[16];
  Net_RandomBytes(nonce, sizeof nonce);
  char key[25];
  Base64_Encode(nonce, sizeof nonce, key);
  char request[512];
  const int n = std::snprintf(request, sizeof request,
                              "GET / HTTP/1.1\r\nHost: %.255s:%d\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                              "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n",
                              host ? host : "", m_port, key);
  return Send(request, n);
}

int32_t qbSocket::ProcessWebSocketResponse(int32_t limitMs, bool handshakeWanted) {
  const int32_t saved = m_handshakeState;
  m_handshakeState = NET_HANDSHAKE_UPGRADE;
  const uint8_t* data = nullptr;
  const int32_t n = ReadBlocking(limitMs, 65536, &data);
  m_handshakeState = saved;
  if (n < 12 || !StartsWith(data, n, "HTTP/1.1 101")) {
    CloseSocket();
    return 0;
  }
  // Frames that came with the answer follow the blank line.
  const uint8_t* blank = nullptr;
  for (int32_t i = 0; i + 4 <= n; ++i)
    if (std::memcmp(data + i, "\r\n\r\n", 4) == 0) {
      blank = data + i + 4;
      break;
    }
  if (!blank) return 1;
  uint8_t* start = const_cast<uint8_t*>(blank);
  uint8_t* end = const_cast<uint8_t*>(data) + n;
  for (;;) {
    uint8_t* message = nullptr;
    int32_t length = 0;
    const NetFrameRead read = ReadWebSocketFrame(&start, &end, &message, &length);
    if (read == NET_FRAME_VIOLATION) {
      CloseSocket();
      return 0;
    }
    if (read == NET_FRAME_NONE) return 1;
    if (handshakeWanted) return ProcessTQSHandshakeData(0, message, length) ? 2 : 1;
    PostData(length, message);
  }
}

// ------------------------------------------------------------------- frames

int32_t qbSocket::WriteFrame(uint8_t opcode, const void* data, int32_t length, bool enginePacket) {
  if (length < 0 || (length > 0 && !data)) return -1;
  if (g_EngineOptions.NetworkDebug && opcode == kOpBinary) {
    g_ReleaseConsole->Output("WRI : ");
    Network_HexDump(g_ReleaseConsole, static_cast<const uint8_t*>(data), length);
  }
  const int64_t payload = static_cast<int64_t>(length) + (enginePacket ? NET_PACKET_HEADER : 0);
  const bool masked = m_server == nullptr;
  int64_t header = payload <= 125 ? 2 : payload <= 65535 ? 4 : 10;
  if (masked) header += 4;
  if (!GrowSend(header + payload)) return -1;
  uint8_t* p = m_send;
  *p++ = static_cast<uint8_t>(0x80 | opcode);
  const uint8_t maskBit = masked ? 0x80 : 0;
  if (payload <= 125) {
    *p++ = static_cast<uint8_t>(maskBit | payload);
  } else if (payload <= 65535) {
    *p++ = static_cast<uint8_t>(maskBit | 126);
    *p++ = static_cast<uint8_t>(payload >> 8);
    *p++ = static_cast<uint8_t>(payload);
  } else {
    *p++ = static_cast<uint8_t>(maskBit | 127);
    for (int i = 7; i >= 0; --i) *p++ = static_cast<uint8_t>(static_cast<uint64_t>(payload) >> (8 * i));
  }
  uint8_t key[4] = {};
  if (masked) {
    Net_RandomBytes(key, 4);
    std::memcpy(p, key, 4);
    p += 4;
  }
  uint8_t* body = p;
  if (enginePacket) {
    WriteU32(p, NET_PACKET_TAG);
    WriteU32(p + 4, NET_PACKET_HEADER);
    WriteU32(p + 8, static_cast<uint32_t>(length));
    p += NET_PACKET_HEADER;
  }
  if (length > 0) std::memcpy(p, data, static_cast<size_t>(length));
  if (masked)
    for (int64_t i = 0; i < payload; ++i) body[i] ^= key[i & 3];
  return Send(m_send, static_cast<int32_t>(header + payload));
}

int32_t qbSocket::WriteWebSocketFrame(const void* data, int32_t length, bool enginePacket) {
  return WriteFrame(kOpBinary, data, length, enginePacket);
}

void qbSocket::SendClose(uint16_t status) {
  const uint8_t code[2] = {static_cast<uint8_t>(status >> 8), static_cast<uint8_t>(status)};
  WriteFrame(kOpClose, code, 2, false);
}

NetFrameRead qbSocket::ReadWebSocketFrame(uint8_t** start, uint8_t** end, uint8_t** message, int32_t* length) {
  *message = nullptr;
  *length = 0;
  if (m_kind != NET_KIND_WEBSOCKET || m_state == 4) {
    if (*start >= *end) return NET_FRAME_NONE;
    *message = *start;
    *length = static_cast<int32_t>(*end - *start);
    *start = *end;
    return NET_FRAME_MESSAGE;
  }
  int32_t count = static_cast<int32_t>(*end - *start);
  uint8_t* range = m_webSocketPending.Prepend(*start, &count);
  if (!range) {
    m_webSocketPending.Free();
    return NET_FRAME_VIOLATION;
  }
  *start = range;
  *end = range + count;
  while (*start < *end) {
    uint8_t* p = *start;
    const int64_t left = *end - p;
    if (left < 2) break;
    const bool fin = (p[0] & 0x80) != 0;
    const uint8_t opcode = p[0] & 0x0F;
    const bool masked = (p[1] & 0x80) != 0;
    const uint8_t code = p[1] & 0x7F;
    int64_t header = 2;
    uint64_t size = code;
    if (code == 126) {
      header = 4;
      if (left < header) break;
      size = static_cast<uint64_t>(p[2]) << 8 | p[3];
    } else if (code == 127) {
      header = 10;
      if (left < header) break;
      size = 0;
      for (int i = 0; i < 8; ++i) size = size << 8 | p[2 + i];
    }
    if (size > static_cast<uint64_t>(NET_MAX_WEBSOCKET_MESSAGE)) {
      SendClose(kCloseTooBig);
      m_webSocketPending.Free();
      return NET_FRAME_VIOLATION;
    }
    const uint8_t* mask = p + header;
    if (masked) header += 4;
    if (left < header || left - header < static_cast<int64_t>(size)) break;
    uint8_t* payload = p + header;
    const int32_t n = static_cast<int32_t>(size);
    if (masked)
      for (int32_t i = 0; i < n; ++i) payload[i] ^= mask[i & 3];
    uint8_t* next = payload + n;
    switch (opcode) {
      case kOpContinuation:
      case kOpText:
      case kOpBinary: {
        if (fin && opcode != kOpContinuation) {
          *message = payload;
          *length = n;
          *start = next;
          return NET_FRAME_MESSAGE;
        }
        if (opcode != kOpContinuation) m_fragmentLength = 0;
        const int64_t joined = static_cast<int64_t>(m_fragmentLength) + n;
        if (joined > NET_MAX_WEBSOCKET_MESSAGE || !Network_GrowBlock(&m_fragment, &m_fragmentCapacity, joined > 0 ? joined : 1)) {
          SendClose(kCloseTooBig);
          m_fragmentLength = 0;
          m_webSocketPending.Free();
          return NET_FRAME_VIOLATION;
        }
        if (n > 0) std::memcpy(m_fragment + m_fragmentLength, payload, static_cast<size_t>(n));
        m_fragmentLength = static_cast<int32_t>(joined);
        *start = next;
        if (fin) {
          *message = m_fragment;
          *length = m_fragmentLength;
          m_fragmentLength = 0;
          return NET_FRAME_MESSAGE;
        }
        break;
      }
      case kOpClose:
        if (n >= 2)
          g_ReleaseConsole->Output("Socket(%d): Connection closed, error code %d.\n", m_id, payload[0] << 8 | payload[1]);
        else
          g_ReleaseConsole->Output("Socket(%d): Connection closed, no error.\n", m_id);
        *start = *end;
        m_webSocketPending.used = 0;
        return NET_FRAME_NONE;
      case kOpPing:
        // The pong is written from the send buffer; the ping's data is in
        // the range, which the send buffer never overlaps.
        WriteFrame(kOpPong, payload, n, false);
        *start = next;
        break;
      case kOpPong:
        *start = next;
        break;
      default:
        g_ReleaseConsole->Output("Socket(%d): Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n", m_id, opcode,
                                 p[0], static_cast<int32_t>(left));
        *start = *end;
        m_webSocketPending.used = 0;
        return NET_FRAME_NONE;
    }
  }
  // An unfinished frame waits for the next read.
  m_webSocketPending.Store(*start, static_cast<int32_t>(*end - *start));
  *start = *end;
  return NET_FRAME_NONE;
}
