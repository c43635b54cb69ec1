#include "Files/Networking/Network_Events.h"

#include "Files/Networking/Network_SocketTable.h"
#include "Files/Networking/qbSocket.h"
#include "Files/Support/Support_Async.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_DsPools.h"

namespace {

// "ip" and "port" of an entry's socket ("" and 0 when the entry has none).
void AddPeer(int32_t map, int32_t index) {
  const qbSocket* socket = Socket_EntrySocket(index);
  Extension_DsMapAddString(map, "ip", socket ? socket->m_address : "");
  Extension_DsMapAddDouble(map, "port", socket ? socket->m_port : 0);
}

}  // namespace

void Network_PostConnectEvent(int32_t server, int32_t client, int32_t port, uint32_t otherPort, const char* address,
                              bool connected) {
  int32_t map;
  {
    DsMutexScope ds;
    map = DsMap_CreateWithPairs(0);
    Extension_DsMapAddDouble(map, "type", connected ? NETWORK_EVENT_CONNECT : NETWORK_EVENT_DISCONNECT);
    Extension_DsMapAddDouble(map, "id", server);
    Extension_DsMapAddDouble(map, "socket", client);
    Extension_DsMapAddDouble(map, "port", port);
    Extension_DsMapAddDouble(map, "other_port", otherPort);
    Extension_DsMapAddString(map, "ip", address ? address : "");
  }
  // The request list's lock comes before "DsMutex": the map is posted after
  // the ds lock is left.
  Async_PostEvent(map, NETWORK_ASYNC_SUBTYPE);
}

void Network_PostDataEvent(int32_t index, int32_t bufferIndex, int32_t size) {
  SocketLockScope sockets;
  int32_t map;
  {
    DsMutexScope ds;
    map = DsMap_CreateWithPairs(0);
    Extension_DsMapAddDouble(map, "type", NETWORK_EVENT_DATA);
    Extension_DsMapAddDouble(map, "id", index);
    Extension_DsMapAddDouble(map, "buffer", bufferIndex);
    Extension_DsMapAddDouble(map, "size", size);
    AddPeer(map, index);
  }
  // The request list's lock comes before "DsMutex": the map is posted after
  // the ds lock is left.
  Async_PostEventWithBuffer(map, bufferIndex, NETWORK_ASYNC_SUBTYPE);
}

void Network_PostNonBlockingEvent(int32_t index, bool succeeded) {
  SocketLockScope sockets;
  int32_t map;
  {
    DsMutexScope ds;
    map = DsMap_CreateWithPairs(0);
    Extension_DsMapAddDouble(map, "type", NETWORK_EVENT_NONBLOCKING_CONNECT);
    Extension_DsMapAddDouble(map, "socket", index);
    Extension_DsMapAddDouble(map, "id", index);
    Extension_DsMapAddDouble(map, "succeeded", succeeded ? 1 : 0);
    AddPeer(map, index);
  }
  // The request list's lock comes before "DsMutex": the map is posted after
  // the ds lock is left.
  Async_PostEvent(map, NETWORK_ASYNC_SUBTYPE);
}
