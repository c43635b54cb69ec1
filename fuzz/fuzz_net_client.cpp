// Fuzzes the client's side of a connection: the bytes are what the server
// sends, through one end of a local socket pair whose other end is the
// script's socket. Byte 0 holds the options: bit 0 a WebSocket socket (the
// upgrade reply comes first) else a plain stream, bit 1 the engine handshake
// wanted, bit 2 the blocking connect's reads in place of the per-frame steps.
// Byte 1 sets how many bytes arrive per step (0: all at once). Once the
// handshake is done the rest is read as the stream of packets.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Networking/Network_Winsock.h"
#include "Files/Networking/qbSocket.h"
#include "Files/Support/Support_Async.h"
#include "Files/Support/Support_DsPools.h"
#include "fuzz/FuzzSupport.h"

namespace {

// Reads what the client sent so that its writes never wait.
void Drain(int fd) {
  char sink[4096];
  while (recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
  }
}

// Sends bytes as the server; false once the client has closed its end.
bool Deliver(int fd, const uint8_t* data, size_t n) {
  return n == 0 || send(fd, data, n, MSG_NOSIGNAL) == static_cast<ssize_t>(n);
}

// The blocking connect's steps after the socket is connected.
bool BlockingHandshake(qbSocket& s, bool wanted) {
  constexpr int32_t kLimitMs = 1;
  bool greeted = false;
  if (s.m_kind == NET_KIND_WEBSOCKET) {
    s.SendWebSocketRequest("127.0.0.1");
    const int32_t check = s.ProcessWebSocketResponse(kLimitMs, wanted);
    if (check == 0) return false;
    greeted = check == 2;
  }
  if (!wanted) return true;
  if (!greeted && !s.ProcessTQSHandshakeData(kLimitMs, nullptr, 0)) return false;
  return s.ProcessTQSHandshakeData2(kLimitMs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    fuzz::SilenceConsoles();
    g_NetworkConnectTimeout = 1;
    return true;
  }();
  (void)once;
  if (size < 2) return 0;
  const uint8_t options = data[0];
  const size_t cut = data[1];
  data += 2;
  size -= 2;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
  const bool wanted = (options & 2) != 0;
  {
    qbSocket s((options & 1) ? NET_KIND_WEBSOCKET : NET_KIND_TCP, fds[0], true);
    s.m_id = 0;
    std::strcpy(s.m_address, "127.0.0.1");
    s.m_port = 6510;
    bool connected = false;
    size_t at = 0;
    if (options & 4) {
      if (!Deliver(fds[1], data, size)) std::abort();  // nothing was read yet
      at = size;
      connected = BlockingHandshake(s, wanted);
    } else {
      s.m_handshakeWanted = wanted;
      s.m_handshakeState = NET_HANDSHAKE_START;
      for (int step = 0; step < 64; ++step) {
        const size_t n = cut == 0 ? size - at : std::min(cut, size - at);
        if (!Deliver(fds[1], data + at, n)) break;
        at += n;
        const int32_t r = s.ProcessHandshake();
        Drain(fds[1]);
        if (r != 1) {
          connected = r == 2;
          break;
        }
        if (at == size && step > 2) break;
      }
    }
    Drain(fds[1]);
    if (connected) {
      // What follows the handshake: the server's packets.
      while (at < size && s.m_socket != NET_INVALID) {
        const size_t n = cut == 0 ? size - at : std::min(cut, size - at);
        if (!Deliver(fds[1], data + at, n)) break;
        at += n;
        s.ReadStream();
      }
      for (int i = 0; i < 2 && s.ReadStream(); ++i) {
      }
    }
  }
  close(fds[1]);
  Async_FreeAll();
  DS_FreeAll();
  Buffer_FreeAll();
  return 0;
}
