// The debugger connection over the platform's sockets. The engine is the
// connecting side: it opens one TCP connection to the named debugger (never a
// listening socket), sends the engine greeting, checks the debugger's
// handshake answer, confirms it, and from then on takes whole debugger
// packets (tag, 44, length) off the stream. A peer that breaks the framing or
// announces an impossible length is disconnected.
#include "Files/Debug/Debug_Connection.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Debug/Debug_Packet.h"
#include "Files/Networking/qbSocket.h"
#include "Linux/Net/NetSocket.h"
#include "Platform/ByteRead.h"
#include "Platform/Console.h"

namespace {
// Holds at most one outgoing debugger link and feeds its packets to ProcessDebugPacket.
// DebugConnection_SetTarget stores the address, DebugConnection_Open connects and greets, and
// repeated DebugConnection_Process calls do the rest: collect bytes, finish the handshake, then
// cut whole packets from the pending buffer and send their replies. Failures end in Drop, which
// frees the connection, so a Connection pointer must be checked against s_connection after any
// call that may lead there.
constexpr int64_t kConnectTimeoutMs = 5000;
constexpr int64_t kMaxPacket = NET_MAX_PACKET;
constexpr int32_t kHeader = 16;  // tag, 44, length, command

struct Connection {
  int32_t handle = NET_INVALID;
  // Set once the handshake is complete; until then Drop leaves the debug state alone.
  bool confirmed = false;
  // Bytes received but not yet used; may end in the middle of a packet.
  std::vector<uint8_t> pending;
  std::vector<uint8_t> reply;
};

std::string s_host = "127.0.0.1";
int32_t s_port = 0;
bool s_targetSet = false;
Connection* s_connection = nullptr;

uint32_t Word(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The socket does not block, so a full send buffer is waited on for up to a second at a time.
// False means that part of the data may already have gone out.
bool SendAll(int32_t handle, const uint8_t* data, size_t length) {
  size_t sent = 0;
  while (sent < length) {
    const size_t chunk = length - sent > (1u << 30) ? (1u << 30) : length - sent;
    const int32_t n = Net_Send(handle, data + sent, int32_t(chunk), 0);
    if (n > 0) {
      sent += size_t(n);
      continue;
    }
    if (n < 0 && Net_LastError() == NET_EWOULDBLOCK && Net_WaitReady(handle, false, true, 1000) > 0) continue;
    return false;
  }
  return true;
}

void Drop(bool tellLink) {
  Connection* c = s_connection;
  if (!c) return;
  // Cleared first, so that calls made during the teardown find no connection.
  s_connection = nullptr;
  if (c->handle != NET_INVALID) Net_Close(c->handle);
  const bool wasConnected = c->confirmed;
  delete c;
  if (!tellLink || !wasConnected) return;
  // The debugger left: its breakpoints go, the game runs on.
  Debug_ClearWatchpoints();
  Debug_SetPaused(false);
  Debug_SetConnected(false);
}
}  // namespace

// Accepts "port" or "host:port", split at the last colon; ":6502" means 127.0.0.1. The stored
// target changes only after every check has passed, so bad text leaves the old one.
bool DebugConnection_SetTarget(const char* text) {
  if (!text || !*text) return false;
  std::string host = "127.0.0.1";
  std::string port = text;
  if (const char* colon = std::strrchr(text, ':')) {
    host.assign(text, size_t(colon - text));
    port = colon + 1;
    if (host.empty()) host = "127.0.0.1";
  }
  // Five digits at most keep atoi from overflowing; 99999 gets through here and fails the range
  // test.
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
  const int32_t number = std::atoi(port.c_str());
  if (number < 1 || number > 65535) return false;
  s_host = host;
  s_port = number;
  s_targetSet = true;
  return true;
}

void DebugConnection_Open() {
  if (!s_targetSet || s_connection) return;
  NetAddress to;
  if (!Net_ParseDotted(s_host.c_str(), &to.address) && Net_ResolveHost(s_host.c_str(), &to.address) != 0) {
    g_ReleaseConsole->Output("Debugger: unable to resolve %s\n", s_host.c_str());
    return;
  }
  // Swaps the two bytes into network order: 6502 is 0x1966 and becomes 0x6619.
  to.port = uint16_t((s_port >> 8) | ((s_port & 0xFF) << 8));
  const int32_t handle = Net_Socket(false);
  if (handle == NET_INVALID) return;
  Net_SetNonBlocking(handle, true);
  int32_t rc = Net_Connect(handle, to);
  if (rc < 0 && (Net_LastError() == NET_EWOULDBLOCK || Net_LastError() == NET_EINPROGRESS)) {
    // A socket also turns writable when connecting fails, so the pending error decides. The caller
    // can be held here for up to five seconds.
    rc = Net_WaitReady(handle, false, true, kConnectTimeoutMs) > 0 && Net_PendingError(handle) == 0 ? 0 : -1;
  }
  if (rc < 0) {
    g_ReleaseConsole->Output("Debugger: unable to connect to %s:%d\n", s_host.c_str(), s_port);
    Net_Close(handle);
    return;
  }
  Net_SetNoDelay(handle, true);
  s_connection = new Connection();
  s_connection->handle = handle;
  if (!SendAll(handle, reinterpret_cast<const uint8_t*>(NET_GREETING), NET_GREETING_SIZE)) {
    g_ReleaseConsole->Output("Debugger: send error\n");
    Drop(false);
  }
}

bool DebugConnection_Exists() { return s_connection != nullptr; }

// The space allocated for the buffer, not the number of bytes waiting.
size_t DebugConnection_ReceiveSize() { return s_connection ? s_connection->pending.capacity() : 0; }

void DebugConnection_Close() { Drop(true); }

// Meant to be called again and again: it takes what has arrived without waiting for more, and
// incomplete data stays for the next call.
void DebugConnection_Process() {
  Connection* c = s_connection;
  if (!c) return;
  // Take everything that waits; an orderly close or an error ends the link.
  for (;;) {
    if (Net_WaitReady(c->handle, true, false, 0) <= 0) break;
    uint8_t chunk[16384];
    const int32_t n = Net_Recv(c->handle, chunk, sizeof chunk, 0);
    if (n > 0) {
      // Checked before appending, so pending cannot grow beyond one largest packet plus a header.
      if (int64_t(c->pending.size()) + n > kMaxPacket + kHeader) {
        g_ReleaseConsole->Output("Debugger: packet length out of range, disconnecting\n");
        Drop(true);
        return;
      }
      c->pending.insert(c->pending.end(), chunk, chunk + n);
      continue;
    }
    if (n < 0 && Net_LastError() == NET_EWOULDBLOCK) break;
    Drop(true);
    return;
  }
  size_t at = 0;
  if (!c->confirmed) {
    // The handshake answer may arrive in pieces.
    if (c->pending.size() < 16) return;
    const uint8_t* a = c->pending.data();
    if (Word(a) != NET_CLIENT_WORD1 || Word(a + 4) != NET_CLIENT_WORD2 || Word(a + 8) != 16) {
      g_ReleaseConsole->Output("ERROR: login failed\n");
      Drop(false);
      return;
    }
    uint8_t confirmation[12];
    const uint32_t words[3] = {NET_SERVER_WORD1, NET_SERVER_WORD2, 12};
    std::memcpy(confirmation, words, sizeof confirmation);
    if (!SendAll(c->handle, confirmation, sizeof confirmation)) {
      Drop(false);
      return;
    }
    c->confirmed = true;
    // Only the answer is removed; packets that came with it are handled below.
    at = 16;
    Debug_SetConnected(true);
  }
  c->pending.erase(c->pending.begin(), c->pending.begin() + long(at));
  // Answering a packet may run script code (watches) that polls the link
  // again: the nested service leaves the packets to this one.
  static bool s_busy = false;
  if (s_busy) return;
  s_busy = true;
  // The pointer test comes first because c may have been freed. Twelve bytes are enough to read
  // the length.
  while (s_connection == c && c->pending.size() >= 12) {
    const uint8_t* p = c->pending.data();
    const uint32_t length = Word(p + 8);
    if (Word(p) != DEBUG_TAG || Word(p + 4) != NET_DEBUG_HEADER || length < uint32_t(kHeader) ||
        int64_t(length) > kMaxPacket) {
      g_ReleaseConsole->Output("Debugger: malformed packet, disconnecting\n");
      Drop(true);
      break;
    }
    // With 40 bytes pending and a length of 24, one packet is taken and 16 bytes stay.
    if (c->pending.size() < length) break;
    // A copy, since a nested call can append to pending and move its storage while the packet is
    // in use.
    const std::vector<uint8_t> packet(p, p + length);
    c->pending.erase(c->pending.begin(), c->pending.begin() + long(length));
    c->reply.clear();
    ProcessDebugPacket(packet.data(), int32_t(packet.size()), &c->reply);
    // Handling the packet may have closed the link, and c and its reply with it.
    if (s_connection != c) break;
    if (!c->reply.empty() && !SendAll(c->handle, c->reply.data(), c->reply.size())) {
      Drop(true);
      // Leaves the loop instead of returning, so that s_busy is cleared.
      break;
    }
  }
  s_busy = false;
}
