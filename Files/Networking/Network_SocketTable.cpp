/*
 * Holds all sockets and servers in one table, so that the rest of the program can name them by
 * index, and drives them each frame. An entry carries either a socket or a server. Clients
 * accepted by a server get entries of their own but are read by that server. The functions that
 * touch entries take the recursive SocketMutex, which lets them call each other while holding it.
 * Network_SendUDP is the way out for datagrams, with a detour through reliable UDP when the socket
 * asks for it.
 */
#include "Files/Networking/Network_SocketTable.h"

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Error.h"
#include "Files/Networking/Network_Main.h"
#include "Files/Networking/Network_Rely.h"
#include "Files/Networking/Network_Winsock.h"
#include "Files/Networking/qbServer.h"
#include "Files/Networking/qbSocket.h"
#include "Platform/Console.h"
#include "Platform/Mutex.h"

SocketEntry g_SocketTable[NET_MAX_SOCKETS];

namespace {

Mutex& SocketMutex() {
  static Mutex s_mutex("SocketMutex");
  return s_mutex;
}

}  // namespace

void Socket_Lock() { SocketMutex().Lock(); }
void Socket_Unlock() { SocketMutex().Unlock(); }

int32_t Socket_Alloc() {
  SocketLockScope lock;
  for (int32_t i = 0; i < NET_MAX_SOCKETS; ++i) {
    if (g_SocketTable[i].inUse) continue;
    // Clears what the previous user left before the entry is marked. Nothing is deleted here, so a
    // freed entry must already have given up its objects.
    g_SocketTable[i] = SocketEntry{};
    g_SocketTable[i].inUse = true;
    return i;
  }
  return -1;
}

void Socket_ClearTable() {
  SocketLockScope lock;
  for (SocketEntry& e : g_SocketTable) e = SocketEntry{};
}

// The lock ends on return, so a caller that goes on using the pointer should hold the lock itself,
// as Network_SendUDP does.
qbSocket* Socket_EntrySocket(int32_t index) {
  if (index < 0 || index >= NET_MAX_SOCKETS) return nullptr;
  SocketLockScope lock;
  const SocketEntry& e = g_SocketTable[index];
  if (!e.inUse) return nullptr;
  if (e.server) return e.server->m_listen;
  return e.socket;
}

void FreeSocket(int32_t index) {
  if (index < 0 || index >= NET_MAX_SOCKETS) {
    g_ReleaseConsole->Output("FreeSocket: Specified socket %d invalid\n", index);
    return;
  }
  SocketLockScope lock;
  SocketEntry& e = g_SocketTable[index];
  if (!e.inUse) return;
  // Cleared before anything is destroyed, so the loops below pass over this entry and a nested
  // call for the same index returns at once.
  e.inUse = false;
  if (qbServer* server = e.server) {
    // Its accepted clients go with it, without events.
    for (SocketEntry& client : g_SocketTable) {
      // RemoveClient is true only for a client in this server's set, so clients of other servers
      // stay untouched.
      if (!client.inUse || !client.serverClient || !client.socket || !server->RemoveClient(client.socket)) continue;
      client.serverClient = false;
      delete client.socket;
      client = SocketEntry{};
    }
    server->Close();
    delete server;
  }
  if (qbSocket* socket = e.socket) {
    for (SocketEntry& other : g_SocketTable)
      if (other.inUse && other.server) other.server->RemoveClient(socket);
    // Closed only after leaving the servers' sets, because the removal looks up the socket's
    // handle and no set may keep a pointer to a deleted socket.
    socket->CloseSocket();
    socket->m_state = NET_CLIENT_CLOSED;
    delete socket;
  }
  e = SocketEntry{};
}

int32_t FreeSocketByObject(qbSocket* socket) {
  if (!socket) return -1;
  SocketLockScope lock;
  for (int32_t i = 0; i < NET_MAX_SOCKETS; ++i) {
    // Compares only the socket field, so a server's listening socket is never found this way.
    if (!g_SocketTable[i].inUse || g_SocketTable[i].socket != socket) continue;
    FreeSocket(i);
    return i;
  }
  return -1;
}

int32_t Network_CreateServer(int32_t kind, int32_t port, int32_t maxClients, bool raw) {
  if (maxClients > NET_MAX_CLIENTS) {
    Error_Report("Maximum number of clients for server must be less than %d on this platform", NET_MAX_CLIENTS);
    return -1;
  }
  if (maxClients < 1) {
    Error_Report("Maximum number of clients for server cannot be less than 1");
    return -1;
  }
  if (kind == NET_KIND_BLUETOOTH) {
    Error_Report("Error: Bluetooth not yet implemented");
    return -1;
  }
  // Held until the server is complete, so no other thread taking the lock meets a half-built
  // entry.
  SocketLockScope lock;
  const int32_t index = Socket_Alloc();
  if (index < 0) {
    Error_Report("Cannot allocate anymore sockets");
    return -1;
  }
  auto* server = new qbServer(raw);
  g_SocketTable[index].server = server;
  if (server->Create(kind, port, maxClients, false) != 0) {
    // The server is already stored in the entry, so this deletes it as well as giving the index
    // back.
    FreeSocket(index);
    return -1;
  }
  // Must follow Create, which makes the listening socket that receives the id too.
  server->SetId(index);
  return index;
}

void Network_PollServers() {
  SocketLockScope lock;
  for (int32_t i = 0; i < NET_MAX_SOCKETS; ++i) {
    SocketEntry& e = g_SocketTable[i];
    if (e.inUse && e.server) e.server->Process();
  }
}

void Network_Process() {
  SocketLockScope lock;
  for (int32_t i = 0; i < NET_MAX_SOCKETS; ++i) {
    SocketEntry& e = g_SocketTable[i];
    if (!e.inUse) continue;
    if (e.socket) e.socket->Poll();
    // Checked again because the entry may no longer be in use after Poll.
    if (!e.inUse) continue;
    if (e.server) {
      e.server->Process();
      continue;
    }
    qbSocket* s = e.socket;
    // Accepted clients are left out because their server reads them in its own Process. Sockets
    // still connecting or in a handshake are not read here either.
    if (!s || !s->m_receive || e.serverClient || s->m_connecting || s->m_inHandshake) continue;
    if (Network_IsStreamKind(s->m_kind)) s->ReadStream();
    else if (Network_IsDatagramKind(s->m_kind)) s->ReadDatagrams();
  }
  // Runs after the reads and still under the lock, once per frame however many sockets there are.
  RELY_Tick();
}

void Network_FreeAll() {
  // Freeing a server also empties its clients' entries; their own turn in this loop then finds
  // them unused and does nothing.
  for (int32_t i = 0; i < NET_MAX_SOCKETS; ++i) FreeSocket(i);
  RELY_FreeAll();
}

int32_t Network_SendUDP(int32_t index, const char* host, int32_t port, int32_t bufferIndex, int32_t size, bool framed) {
  SocketLockScope lock;
  qbSocket* socket = Socket_EntrySocket(index);
  IBuffer* buffer = Buffer_Get(bufferIndex);
  if (!socket || !buffer || size < 0) return -1;
  if (size > buffer->m_Size) size = buffer->m_Size;
  // RELY_SendReliable wraps the data in a new buffer and comes back here unframed, so the second
  // pass reaches SendTo.
  if (framed && socket->m_reliable) return RELY_SendReliable(index, host, port, bufferIndex, size);
  return socket->SendTo(host, port, buffer->m_pData, size, framed);
}
