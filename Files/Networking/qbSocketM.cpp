// The socket object's calls into the system's sockets.
#include <arpa/inet.h>

#include "Files/Networking/Network_Winsock.h"
#include "Files/Networking/qbSocket.h"
#include "Platform/Console.h"
#include "Platform/Timing.h"

namespace {

// Reads the last system error, so it has to run right after the failed option call, before another
// socket call can replace that error.
void LogOptionFailure() {
  g_ReleaseConsole->Output("Error (0x%08x): Could not set socket option\n", static_cast<unsigned>(Net_LastError()));
}

}  // namespace

void qbSocket::CreateSocket() { m_socket = Net_Socket(m_kind == NET_KIND_UDP); }

// Keeps a socket that is already open, else makes one. A stream option that fails ends the setup
// with its code and leaves m_socket open for the caller to close, while a failed switch to
// non-blocking mode is only logged.
int32_t qbSocket::OpenServerSocket() {
  bool datagram;
  switch (m_kind) {
    case NET_KIND_TCP:
    case NET_KIND_WEBSOCKET: datagram = false; break;
    case NET_KIND_UDP: datagram = true; break;
    default: return -1;
  }
  if (m_socket == NET_INVALID) {
    m_socket = Net_Socket(datagram);
    if (m_socket == NET_INVALID) {
      g_ReleaseConsole->Output("Error: Can't create socket\n");
      return -1;
    }
  }
  if (!datagram) {
    int32_t rc = Net_SetNoDelay(m_socket, true);
    if (rc != 0) {
      g_ReleaseConsole->Output("Error (0x%8x): Could not set socket option\n", static_cast<unsigned>(Net_LastError()));
      return rc;
    }
    // Lingering switched on with a time of 0 makes a close reset the connection and discard unsent
    // data instead of finishing in the background.
    rc = Net_SetLinger(m_socket, m_hardClose || m_debugLink, 0);
    if (rc != 0) {
      LogOptionFailure();
      return rc;
    }
  }
  if (Net_SetNonBlocking(m_socket, true) != 0) g_ReleaseConsole->Output("Error: Can't put socket into ASYNC mode\n");
  return SetTimeouts(m_receiveTimeout, m_sendTimeout);
}

// The address is first tried without SO_REUSEADDR, and only a failure turns the option on. The
// result of setting it is not looked at, since the second bind decides.
int32_t qbSocket::Bind(const NetAddress& at) {
  int32_t rc = Net_Bind(m_socket, at);
  if (rc == 0) return 0;
  g_ReleaseConsole->Output("Error (0x%8x): Can't bind port\n", static_cast<unsigned>(Net_LastError()));
  g_ReleaseConsole->Output("Setting SO_REUSEADDR and retrying...");
  Net_SetReuseAddress(m_socket, true);
  rc = Net_Bind(m_socket, at);
  if (rc != 0)
    g_ReleaseConsole->Output("Error (0x%8x): Can't bind port even with SO_REUSEADDR\n",
                             static_cast<unsigned>(Net_LastError()));
  return rc;
}

int32_t qbSocket::Listen(int32_t backlog) {
  const int32_t rc = Net_Listen(m_socket, backlog);
  if (rc != 0) g_ReleaseConsole->Output("Error: Can't listen to socket\n");
  return rc;
}

// The new descriptor belongs to the caller. The peer's address is stored in this listening object,
// so it has to be read before the next Accept overwrites it.
int32_t qbSocket::Accept() {
  m_acceptLength = 16;
  NetAddress from;
  const int32_t fd = Net_Accept(m_socket, &from);
  if (fd == NET_INVALID) {
    Network_ErrorText();
    return -1;
  }
  m_peerAddress = from.address;
  m_peerPort = from.port;
  return fd;
}

// A result of 0 means connected in blocking mode, but only started in non-blocking mode, where
// m_connecting is set and Poll finishes the work. Failures after the address is resolved leave
// m_socket closed.
int32_t qbSocket::ConnectWrap(const char* host, int32_t port) {
  NetAddress to;
  if (!Network_ResolveAddress(host, &to)) return -1;
  to.port = htons(static_cast<uint16_t>(port));
  Net_FormatDotted(to.address, m_address, 16);
  m_port = port;
  if (m_socket == NET_INVALID) m_socket = Net_Socket(false);
  if (m_socket == NET_INVALID) {
    g_NetworkLastResult = -1;
    return -1;
  }
  Net_SetNoDelay(m_socket, true);
  if (Net_SetLinger(m_socket, true, 0) != 0) LogOptionFailure();
  const int32_t nb = Net_SetNonBlocking(m_socket, true);
  if (nb != 0) g_ReleaseConsole->Output("ioctlsocket failed with error: %ld\n", static_cast<long>(nb));

  g_NetworkLastResult = Net_Connect(m_socket, to);
  if (g_NetworkLastResult != 0) {
    // On a non-blocking socket this error only says that the connection is still being made, so it
    // counts as success so far.
    if (Net_LastError() != NET_EWOULDBLOCK) {
      CloseSocket();
      return g_NetworkLastResult;
    }
    g_NetworkLastResult = 0;
  }
  if (g_NetworkNonBlocking) {
    m_connecting = true;
    m_connectStart = Timing_Now();
    return 0;
  }
  const int32_t ready = Net_WaitReady(m_socket, true, true, g_NetworkConnectTimeout);
  if (ready == 1) {
    // A socket also becomes ready when its connection attempt fails, so readiness alone does not
    // prove a connection; the pending error decides.
    const int32_t pending = Net_PendingError(m_socket);
    if (pending == 0) {
      Net_SetNonBlocking(m_socket, false);
    } else {
      // The connection was refused or reset while we waited: a failure, not
      // a connected socket.
      if (pending > 0) Net_SetLastError(pending);
      Network_ErrorText();
      CloseSocket();
      g_NetworkLastResult = -1;
    }
  } else {
    g_ReleaseConsole->Output("Socket timeout connecting\n");
    CloseSocket();
    g_NetworkLastResult = -1;
  }
  return g_NetworkLastResult;
}

int32_t qbSocket::GetPeerAddress() {
  NetAddress peer;
  if (Net_PeerAddress(m_socket, &peer) != 0) return 0;
  Net_FormatDotted(peer.address, m_address, sizeof m_address);
  m_otherPort = ntohs(peer.port);
  return static_cast<int32_t>(m_otherPort);
}

int32_t qbSocket::BytesAvailable() { return Net_BytesAvailable(m_socket); }

int32_t qbSocket::Recv(void* memory, int32_t size, int32_t flags) {
  return Net_Recv(m_socket, memory, size, flags | static_cast<int32_t>(m_flags));
}

// The outputs are written for a result of 0 too, since an empty datagram still has a sender.
// ReadDatagrams passes null for both when it discards one.
int32_t qbSocket::RecvFrom(void* memory, int32_t size, int32_t flags, char* hostOut, int32_t hostCapacity,
                           int32_t* portOut) {
  NetAddress from;
  const int32_t n = Net_RecvFrom(m_socket, memory, size, flags | static_cast<int32_t>(m_flags), &from);
  if (n >= 0) {
    if (hostOut && hostCapacity > 0) Net_FormatDotted(from.address, hostOut, hostCapacity);
    if (portOut) *portOut = ntohs(from.port);
  }
  return n;
}

// The count may be smaller than length when the system takes only part of the data; nothing is
// sent again here.
int32_t qbSocket::Send(const void* data, int32_t length) {
  const int32_t n = Net_Send(m_socket, data, length, static_cast<int32_t>(m_flags));
  return n < 0 ? -1 : n;
}

// Returns 0 when all bytes were taken, -1 when the host cannot be resolved, -2 on a send error and
// -3 on a short send. SendTo passes the negative codes through.
int32_t qbSocket::SendToHost(const char* host, int32_t port, const void* data, int32_t length) {
  NetAddress to;
  if (!Network_ResolveAddress(host, &to)) return -1;
  to.port = htons(static_cast<uint16_t>(port));
  const int32_t n = Net_SendTo(m_socket, data, length, static_cast<int32_t>(m_flags), to);
  if (n < 0) {
    Network_ErrorText();
    return -2;
  }
  return n < length ? -3 : 0;
}

// Uses a datagram socket of its own, made on the first call and kept until the destructor, so it
// also works beside a stream socket and outlives CloseSocket.
int32_t qbSocket::Broadcast(int32_t port, const void* data, int32_t length) {
  if (m_broadcastSocket == NET_INVALID) {
    m_broadcastSocket = Net_Socket(true);
    if (m_broadcastSocket == NET_INVALID) return -1;
    Net_SetBroadcast(m_broadcastSocket, true);
  }
  NetAddress to;
  // The limited broadcast address has all bits set and reads the same in either byte order, so
  // unlike the port it needs no conversion.
  to.address = 0xFFFFFFFFu;
  to.port = htons(static_cast<uint16_t>(port));
  const int32_t n = Net_SendTo(m_broadcastSocket, data, length, static_cast<int32_t>(m_flags), to);
  if (n < 0) {
    Network_ErrorText();
    return -2;
  }
  return n < length ? -3 : 0;
}

// The values are remembered even if setting them fails, and OpenServerSocket applies the
// remembered ones. When the receive timeout fails, the send timeout is not tried.
int32_t qbSocket::SetTimeouts(uint32_t receiveMs, uint32_t sendMs) {
  m_receiveTimeout = receiveMs;
  m_sendTimeout = sendMs;
  const int32_t rc = Net_SetReceiveTimeout(m_socket, receiveMs);
  if (rc != 0) return rc;
  return Net_SetSendTimeout(m_socket, sendMs);
}

int32_t qbSocket::SetHardClose() {
  const int32_t rc = Net_SetLinger(m_socket, true, 0);
  if (rc != 0) LogOptionFailure();
  return rc;
}

// Packets read but not yet handed on are dropped with the connection. The buffers and the
// broadcast socket stay, and a second call finds NET_INVALID and closes nothing.
void qbSocket::CloseSocket() {
  if (m_socket != NET_INVALID) Net_Close(m_socket);
  m_socket = NET_INVALID;
  ClearBacklog();
}

