/*
 * Wraps POSIX IPv4 sockets in calls that report failure as -1 plus a Winsock code. A failing
 * system call usually goes through Fail, which translates errno and stores the code for the
 * calling thread, where Net_LastError reads it. Addresses pass between NetAddress and sockaddr_in
 * without byte swapping, since both hold network order. Host lookup goes through a function
 * pointer shared by the threads, and its error codes are returned directly instead of being
 * stored.
 */
#include "Linux/Net/NetSocket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <vector>
#include <cstdio>
#include <cstring>

namespace {

// A successful call does not reset this, so it means something only right after a failure.
thread_local int32_t t_lastError = 0;
int32_t SystemResolve(const char* host, uint32_t* address);
// Atomic because one thread may look up a host while another swaps the resolver. It is never null:
// Net_SetResolver stores SystemResolve in place of null.
std::atomic<NetResolverFn> s_resolver{&SystemResolve};

// Call it straight after the failing system call, before anything else can change errno. The fixed
// -1 lets callers write return Fail().
int32_t Fail() {
  t_lastError = Net_ErrorFromErrno(errno);
  return -1;
}

// Port and address are already in network order; an htons or htonl here would swap them back.
sockaddr_in ToSockaddr(const NetAddress& a) {
  sockaddr_in s{};
  s.sin_family = AF_INET;
  s.sin_port = a.port;
  s.sin_addr.s_addr = a.address;
  return s;
}

// A null target means the caller does not want the address.
void FromSockaddr(const sockaddr_in& s, NetAddress* a) {
  if (!a) return;
  a->address = s.sin_addr.s_addr;
  a->port = s.sin_port;
}

int32_t SetInt(int32_t handle, int level, int option, int value) {
  if (setsockopt(handle, level, option, &value, sizeof value) != 0) return Fail();
  return 0;
}

// Splits the milliseconds because tv_usec must stay below one million: 2500 gives 2 seconds and
// 500000 microseconds. Zero gives an all-zero timeval, which the system takes as no timeout.
int32_t SetTime(int32_t handle, int option, uint32_t ms) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(ms / 1000);
  tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
  if (setsockopt(handle, SOL_SOCKET, option, &tv, sizeof tv) != 0) return Fail();
  return 0;
}

// A host that has only IPv6 addresses gives EAI_NONAME, and *address is written only on success.
int32_t SystemResolve(const char* host, uint32_t* address) {
  addrinfo* list = nullptr;
  const int rc = getaddrinfo(host, nullptr, nullptr, &list);
  if (rc != 0) return rc;
  int32_t result = EAI_NONAME;
  for (addrinfo* a = list; a; a = a->ai_next) {
    if (a->ai_family == AF_INET && a->ai_addr && a->ai_addrlen >= sizeof(sockaddr_in)) {
      sockaddr_in s;
      std::memcpy(&s, a->ai_addr, sizeof s);
      *address = s.sin_addr.s_addr;
      result = 0;
      break;
    }
  }
  freeaddrinfo(list);
  return result;
}

}  // namespace

int32_t Net_ErrorFromErrno(int err) {
  switch (err) {
    case 0: return 0;
    case EINTR: return NET_EINTR;
    case EBADF: return NET_EBADF;
    case EACCES: case EPERM: return NET_EACCES;
    case EFAULT: return NET_EFAULT;
    case EINVAL: return NET_EINVAL;
    case EMFILE: case ENFILE: return NET_EMFILE;
    // On Linux EAGAIN has the same value, so a receive or send that runs into its SO_RCVTIMEO or
    // SO_SNDTIMEO limit also ends up here, not at NET_ETIMEDOUT.
    case EWOULDBLOCK: return NET_EWOULDBLOCK;
    case EINPROGRESS: return NET_EWOULDBLOCK;  // Winsock reports a started connect so
    case EALREADY: return NET_EALREADY;
    case ENOTSOCK: return NET_ENOTSOCK;
    case EDESTADDRREQ: return NET_EDESTADDRREQ;
    case EMSGSIZE: return NET_EMSGSIZE;
    case EPROTOTYPE: return NET_EPROTOTYPE;
    case EPROTONOSUPPORT: return NET_EPROTONOSUPPORT;
    case EOPNOTSUPP: return NET_EOPNOTSUPP;
    case EADDRINUSE: return NET_EADDRINUSE;
    case EADDRNOTAVAIL: return NET_EADDRNOTAVAIL;
    case ENETUNREACH: return NET_ENETUNREACH;
    // EPIPE is what a send gets on a connection that is already closed; callers see it as a reset.
    case ECONNRESET: case EPIPE: return NET_ECONNRESET;
    case ENOTCONN: return NET_ENOTCONN;
    case ETIMEDOUT: return NET_ETIMEDOUT;
    case ECONNREFUSED: return NET_ECONNREFUSED;
    case EHOSTUNREACH: return NET_EHOSTUNREACH;
    // For example, errno 105 becomes 10105.
    default: return 10000 + err;
  }
}

int32_t Net_LastError() { return t_lastError; }
void Net_SetLastError(int32_t code) { t_lastError = code; }

int32_t Net_Socket(bool datagram) {
  const int fd = socket(AF_INET, (datagram ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, datagram ? IPPROTO_UDP : 0);
  // The comma runs Fail for its stored code and drops its result.
  if (fd < 0) return Fail(), NET_INVALID;
  return fd;
}

void Net_Close(int32_t handle) {
  // Negative handles are skipped, so the result of a failed Net_Socket or Net_Accept may be passed
  // in.
  if (handle >= 0) close(handle);
}

int32_t Net_SetNoDelay(int32_t handle, bool on) { return SetInt(handle, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0); }

// Turned on with 0 seconds, closing a TCP socket drops unsent data and resets the connection
// instead of ending it in order.
int32_t Net_SetLinger(int32_t handle, bool on, int32_t seconds) {
  linger l{};
  l.l_onoff = on ? 1 : 0;
  l.l_linger = seconds;
  if (setsockopt(handle, SOL_SOCKET, SO_LINGER, &l, sizeof l) != 0) return Fail();
  return 0;
}

int32_t Net_SetReuseAddress(int32_t handle, bool on) { return SetInt(handle, SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0); }
int32_t Net_SetBroadcast(int32_t handle, bool on) { return SetInt(handle, SOL_SOCKET, SO_BROADCAST, on ? 1 : 0); }

int32_t Net_SetNonBlocking(int32_t handle, bool on) {
  // F_SETFL replaces the whole set of status flags, so the current ones are read first and only
  // O_NONBLOCK is changed.
  const int flags = fcntl(handle, F_GETFL, 0);
  if (flags < 0) return Fail();
  if (fcntl(handle, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) != 0) return Fail();
  return 0;
}

int32_t Net_SetReceiveTimeout(int32_t handle, uint32_t ms) { return SetTime(handle, SO_RCVTIMEO, ms); }
int32_t Net_SetSendTimeout(int32_t handle, uint32_t ms) { return SetTime(handle, SO_SNDTIMEO, ms); }

// Reading SO_ERROR also clears it, so a second call normally gives 0. The pending error is
// returned and not stored as the last error. After a non-blocking connect, call this once
// Net_WaitReady reports the socket writable, to learn whether it succeeded.
int32_t Net_PendingError(int32_t handle) {
  int err = 0;
  socklen_t len = sizeof err;
  if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return Fail();
  return Net_ErrorFromErrno(err);
}

int32_t Net_Connect(int32_t handle, const NetAddress& to) {
  const sockaddr_in s = ToSockaddr(to);
  if (connect(handle, reinterpret_cast<const sockaddr*>(&s), sizeof s) != 0) return Fail();
  return 0;
}

int32_t Net_Bind(int32_t handle, const NetAddress& at) {
  const sockaddr_in s = ToSockaddr(at);
  if (bind(handle, reinterpret_cast<const sockaddr*>(&s), sizeof s) != 0) return Fail();
  return 0;
}

int32_t Net_Listen(int32_t handle, int32_t backlog) {
  if (listen(handle, backlog) != 0) return Fail();
  return 0;
}

int32_t Net_Accept(int32_t handle, NetAddress* from) {
  sockaddr_in s{};
  socklen_t len = sizeof s;
  // On Linux the new socket does not inherit O_NONBLOCK from the listener, so it starts out
  // blocking.
  const int fd = accept4(handle, reinterpret_cast<sockaddr*>(&s), &len, SOCK_CLOEXEC);
  if (fd < 0) return Fail(), NET_INVALID;
  FromSockaddr(s, from);
  return fd;
}

int32_t Net_PeerAddress(int32_t handle, NetAddress* peer) {
  sockaddr_in s{};
  socklen_t len = sizeof s;
  if (getpeername(handle, reinterpret_cast<sockaddr*>(&s), &len) != 0) return Fail();
  FromSockaddr(s, peer);
  return 0;
}

int32_t Net_LocalAddress(int32_t handle, NetAddress* local) {
  sockaddr_in s{};
  socklen_t len = sizeof s;
  if (getsockname(handle, reinterpret_cast<sockaddr*>(&s), &len) != 0) return Fail();
  FromSockaddr(s, local);
  return 0;
}

int32_t Net_WaitReady(int32_t handle, bool read, bool write, int64_t timeoutMs) {
  // poll ignores negative descriptors and would just wait out the time, so they are refused here.
  if (handle < 0) {
    t_lastError = NET_ENOTSOCK;
    return -1;
  }
  pollfd p{};
  p.fd = handle;
  p.events = static_cast<short>((read ? POLLIN : 0) | (write ? POLLOUT : 0));
  // poll takes an int of milliseconds: a long wait is cut into slices.
  int64_t left = timeoutMs < 0 ? 0 : timeoutMs;
  for (;;) {
    // A wait of 2500000 ms runs as slices of 1000000, 1000000 and 500000. A timeout of 0 polls
    // once and returns.
    const int slice = static_cast<int>(left > 1000000 ? 1000000 : left);
    const int rc = poll(&p, 1, slice);
    if (rc < 0) {
      if (errno == EINTR) continue;
      return Fail();
    }
    if (rc > 0) return 1;
    left -= slice;
    if (left <= 0) return 0;
  }
}

// The ready array is written only after a successful poll; a count of 0 or less, or an error,
// leaves it untouched.
int32_t Net_PollReadable(const int32_t* handles, int32_t count, uint8_t* ready) {
  if (count <= 0) return 0;
  std::vector<pollfd> fds(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    fds[i].fd = handles[i];
    fds[i].events = POLLIN;
  }
  int rc;
  do rc = poll(fds.data(), static_cast<nfds_t>(count), 0);
  while (rc < 0 && errno == EINTR);
  if (rc < 0) return Fail();
  for (int32_t i = 0; i < count; ++i) ready[i] = (fds[i].revents & (POLLIN | POLLERR | POLLHUP)) ? 1 : 0;
  return rc;
}

// getrandom may deliver fewer bytes than asked, so the loop requests the remainder: 300 wanted and
// 256 received leaves a second call for 44 bytes at offset 256.
void Net_RandomBytes(void* memory, int32_t count) {
  auto* out = static_cast<uint8_t*>(memory);
  int32_t got = 0;
  while (got < count) {
    const ssize_t n = getrandom(out + got, static_cast<size_t>(count - got), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<int32_t>(n);
  }
}

int32_t Net_BytesAvailable(int32_t handle) {
  if (handle < 0) return 0;
  int n = 0;
  if (ioctl(handle, FIONREAD, &n) != 0) return 0;
  return n;
}

int32_t Net_Recv(int32_t handle, void* memory, int32_t size, int32_t flags) {
  // A negative size would turn into a huge size_t, so it is cut to 0.
  if (size < 0) size = 0;
  const ssize_t n = recv(handle, memory, static_cast<size_t>(size), flags);
  if (n < 0) return Fail();
  return static_cast<int32_t>(n);
}

int32_t Net_RecvFrom(int32_t handle, void* memory, int32_t size, int32_t flags, NetAddress* from) {
  if (size < 0) size = 0;
  sockaddr_in s{};
  socklen_t len = sizeof s;
  // A datagram longer than size is cut to fit and its remainder is lost, without an error.
  const ssize_t n = recvfrom(handle, memory, static_cast<size_t>(size), flags, reinterpret_cast<sockaddr*>(&s), &len);
  if (n < 0) return Fail();
  FromSockaddr(s, from);
  return static_cast<int32_t>(n);
}

int32_t Net_Send(int32_t handle, const void* data, int32_t length, int32_t flags) {
  if (length < 0) length = 0;
  // MSG_NOSIGNAL turns a closed connection into an EPIPE error instead of a signal that would end
  // the process. The result can be less than length on a non-blocking stream, so callers must send
  // the rest themselves.
  const ssize_t n = send(handle, data, static_cast<size_t>(length), flags | MSG_NOSIGNAL);
  if (n < 0) return Fail();
  return static_cast<int32_t>(n);
}

int32_t Net_SendTo(int32_t handle, const void* data, int32_t length, int32_t flags, const NetAddress& to) {
  if (length < 0) length = 0;
  const sockaddr_in s = ToSockaddr(to);
  const ssize_t n = sendto(handle, data, static_cast<size_t>(length), flags | MSG_NOSIGNAL,
                           reinterpret_cast<const sockaddr*>(&s), sizeof s);
  if (n < 0) return Fail();
  return static_cast<int32_t>(n);
}

bool Net_ParseDotted(const char* text, uint32_t* address) {
  if (!text) return false;
  in_addr a{};
  if (inet_aton(text, &a) == 0) return false;
  *address = a.s_addr;
  return true;
}

void Net_FormatDotted(uint32_t address, char* out, int32_t capacity) {
  // Network order keeps the first number at the lowest address, so reading bytes in memory order
  // works on any machine.
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&address);
  std::snprintf(out, static_cast<size_t>(capacity), "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
}

int32_t Net_ResolveHost(const char* host, uint32_t* address) {
  return s_resolver.load()(host, address);
}

void Net_SetResolver(NetResolverFn resolver) { s_resolver.store(resolver ? resolver : &SystemResolve); }
