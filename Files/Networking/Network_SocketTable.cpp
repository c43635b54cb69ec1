#include "Files/Networking/Network_SocketTable.h"

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Networking/Network_Rely.h"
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

qbSocket* Socket_EntrySocket(int32_t index) {
  if (index < 0 || index >= NET_MAX_SOCKETS) return nullptr;
  SocketLockScope lock;
  const SocketEntry& e = g_SocketTable[index];
  return e.inUse ? e.socket : nullptr;
}

void FreeSocket(int32_t index) {
  if (index < 0 || index >= NET_MAX_SOCKETS) {
    g_ReleaseConsole->Output("FreeSocket: Specified socket %d invalid\n", index);
    return;
  }
  SocketLockScope lock;
  SocketEntry& e = g_SocketTable[index];
  if (!e.inUse) return;
  e.inUse = false;
  if (e.socket) {
    e.socket->CloseSocket();
    e.socket->m_state = 3;
    delete e.socket;
  }
  e = SocketEntry{};
}

int32_t Network_SendUDP(int32_t index, const char* host, int32_t port, int32_t bufferIndex, int32_t size, bool framed) {
  SocketLockScope lock;
  qbSocket* socket = Socket_EntrySocket(index);
  IBuffer* buffer = Buffer_Get(bufferIndex);
  if (!socket || !buffer || size < 0) return -1;
  if (size > buffer->m_Size) size = buffer->m_Size;
  if (framed && socket->m_reliable) return RELY_SendReliable(index, host, port, bufferIndex, size);
  return socket->SendTo(host, port, buffer->m_pData, size, framed);
}
