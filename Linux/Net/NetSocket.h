// The socket layer over POSIX sockets: IPv4 only, handles are plain file
// descriptors (-1 absent). Failures set the calling thread's last error as a
// Winsock error code (errno mapped: EWOULDBLOCK and EINPROGRESS are 10035,
// ECONNREFUSED 10061, ...), which the engine prints with its own texts.
#pragma once

#include <cstdint>

// An IPv4 address as the engine keeps it: address and port in network order.
struct NetAddress {
  uint32_t address = 0;  // network order
  uint16_t port = 0;     // network order
};

constexpr int32_t NET_INVALID = -1;

// Winsock codes the layer hands back.
enum NetError : int32_t {
  NET_EINTR = 10004,
  NET_EBADF = 10009,
  NET_EACCES = 10013,
  NET_EFAULT = 10014,
  NET_EINVAL = 10022,
  NET_EMFILE = 10024,
  NET_EWOULDBLOCK = 10035,
  NET_EINPROGRESS = 10036,
  NET_EALREADY = 10037,
  NET_ENOTSOCK = 10038,
  NET_EDESTADDRREQ = 10039,
  NET_EMSGSIZE = 10040,
  NET_EPROTOTYPE = 10041,
  NET_EPROTONOSUPPORT = 10043,
  NET_EOPNOTSUPP = 10045,
  NET_EADDRINUSE = 10048,
  NET_EADDRNOTAVAIL = 10049,
  NET_ENETUNREACH = 10051,
  NET_ECONNRESET = 10054,
  NET_ENOTCONN = 10057,
  NET_ETIMEDOUT = 10060,
  NET_ECONNREFUSED = 10061,
  NET_EHOSTUNREACH = 10065,
  NET_SERVICE_NOT_FOUND = 10108,
};

// The Winsock code of an errno value (10000 + errno for the rest).
int32_t Net_ErrorFromErrno(int err);
// The calling thread's last error, as set by the last failing call.
int32_t Net_LastError();
void Net_SetLastError(int32_t code);

// A new socket: UDP datagram or TCP stream; NET_INVALID on failure.
int32_t Net_Socket(bool datagram);
void Net_Close(int32_t handle);

// Socket options; 0 or -1.
int32_t Net_SetNoDelay(int32_t handle, bool on);
int32_t Net_SetLinger(int32_t handle, bool on, int32_t seconds);
int32_t Net_SetReuseAddress(int32_t handle, bool on);
int32_t Net_SetBroadcast(int32_t handle, bool on);
int32_t Net_SetNonBlocking(int32_t handle, bool on);
// SO_RCVTIMEO alone and SO_SNDTIMEO alone.
int32_t Net_SetReceiveTimeout(int32_t handle, uint32_t ms);
int32_t Net_SetSendTimeout(int32_t handle, uint32_t ms);
// SO_ERROR: the pending error as a Winsock code (0 none); -1 when it cannot
// be read.
int32_t Net_PendingError(int32_t handle);

// 0, or -1 with the last error set; a non-blocking connect in progress gives
// -1 with NET_EWOULDBLOCK, as Winsock does.
int32_t Net_Connect(int32_t handle, const NetAddress& to);
int32_t Net_Bind(int32_t handle, const NetAddress& at);
int32_t Net_Listen(int32_t handle, int32_t backlog);
// The accepted handle (peer in *from) or NET_INVALID.
int32_t Net_Accept(int32_t handle, NetAddress* from);
// The peer of a connected socket; -1 when there is none.
int32_t Net_PeerAddress(int32_t handle, NetAddress* peer);
// The address a socket is bound to (its port is the one the system chose
// for port 0); -1 on failure.
int32_t Net_LocalAddress(int32_t handle, NetAddress* local);

// Waits up to timeoutMs (0: a look without waiting) until the socket is
// readable or writable; the number of ready sockets (0 or 1), -1 on error.
// A socket whose poll reports an error or a hang-up counts as ready.
int32_t Net_WaitReady(int32_t handle, bool read, bool write, int64_t timeoutMs);

// One look without waiting at many sockets: ready[i] becomes 1 when
// handles[i] is readable (or in error or hung up), else 0. The number of
// ready sockets, -1 on error.
int32_t Net_PollReadable(const int32_t* handles, int32_t count, uint8_t* ready);

// Fills memory with bytes from the system's random source (keys and masks
// of WebSocket frames).
void Net_RandomBytes(void* memory, int32_t count);

// Bytes waiting to be read (FIONREAD; for a datagram socket the size of the
// next datagram); 0 when the query fails.
int32_t Net_BytesAvailable(int32_t handle);
// recv, recvfrom, send, sendto: bytes moved, 0 at an orderly close (receives),
// -1 on error with the last error set. Sends never raise SIGPIPE.
int32_t Net_Recv(int32_t handle, void* memory, int32_t size, int32_t flags);
int32_t Net_RecvFrom(int32_t handle, void* memory, int32_t size, int32_t flags, NetAddress* from);
int32_t Net_Send(int32_t handle, const void* data, int32_t length, int32_t flags);
int32_t Net_SendTo(int32_t handle, const void* data, int32_t length, int32_t flags, const NetAddress& to);

// Dotted-decimal text (inet_addr): true and the address, false when the text
// is not an IPv4 dotted address.
bool Net_ParseDotted(const char* text, uint32_t* address);
// "%d.%d.%d.%d" of an address in network order (at least 16 bytes of room).
void Net_FormatDotted(uint32_t address, char* out, int32_t capacity);

// The first IPv4 address of the host (network order) from the resolver in
// use; 0 on success, else the resolver's error code (non-zero). The layer's
// own resolver is getaddrinfo; Net_SetResolver installs another (null: the
// layer's own).
int32_t Net_ResolveHost(const char* host, uint32_t* address);
using NetResolverFn = int32_t (*)(const char* host, uint32_t* address);
void Net_SetResolver(NetResolverFn resolver);
