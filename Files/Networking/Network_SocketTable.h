// The table through which scripts address sockets: 1024 entries guarded by
// the recursive "SocketMutex", and the datagram send that goes through it.
#pragma once

#include <cstdint>

class qbServer;
class qbSocket;

constexpr int32_t NET_MAX_SOCKETS = 1024;

struct SocketEntry {
  bool inUse = false;
  bool serverClient = false;  // a client that a server accepted
  qbSocket* socket = nullptr; // owned
  qbServer* server = nullptr; // owned
};

extern SocketEntry g_SocketTable[NET_MAX_SOCKETS];

// Enter and leave "SocketMutex" (made on first use, re-entrant on a thread).
void Socket_Lock();
void Socket_Unlock();
struct SocketLockScope {
  SocketLockScope() { Socket_Lock(); }
  ~SocketLockScope() { Socket_Unlock(); }
  SocketLockScope(const SocketLockScope&) = delete;
  SocketLockScope& operator=(const SocketLockScope&) = delete;
};

// The lowest free index, marked in use and empty; -1 when all are in use.
int32_t Socket_Alloc();
// Every entry free and empty (the sockets are not destroyed).
void Socket_ClearTable();
// The socket of an entry in use (a server's listening socket for a server
// entry), or null.
qbSocket* Socket_EntrySocket(int32_t index);
// Frees one entry: a server with its accepted clients, or a socket (taken
// out of every server's client set first). An index outside the table logs
// "FreeSocket: Specified socket %d invalid\n".
void FreeSocket(int32_t index);
// Frees the entry in use that holds the socket; its index, or -1 when none
// holds it.
int32_t FreeSocketByObject(qbSocket* socket);

// A new server entry (the body of the two server built-ins); -1 on failure.
// Out-of-range maximums, kind 2 and a full table are reported as script
// errors.
int32_t Network_CreateServer(int32_t kind, int32_t port, int32_t maxClients, bool raw);
// One poll of every server, in index order.
void Network_PollServers();

// Sends the first size bytes of a buffer as one datagram through an entry's
// socket: framed with the engine header, or reliably when the socket has
// reliable UDP on and the send is framed, or bare. A size above the buffer's
// size is clipped to it; a negative size, an invalid index or a missing
// buffer gives -1.
int32_t Network_SendUDP(int32_t index, const char* host, int32_t port, int32_t bufferIndex, int32_t size, bool framed);
