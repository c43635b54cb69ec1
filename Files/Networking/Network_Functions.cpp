// The network_* built-ins: sockets and servers in the socket table, connects,
// sends, name resolution and the settings of the network layer.
#include <arpa/inet.h>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Networking/Network_Main.h"
#include "Files/Code/Function_Rows.h"
#include "Files/Networking/Network_Events.h"
#include "Files/Networking/Network_SocketTable.h"
#include "Files/Networking/Network_Winsock.h"
#include "Files/Networking/qbServer.h"
#include "Files/Networking/qbSocket.h"
#include "Platform/MemoryManager.h"


namespace {

// Carries script calls to the sockets and servers in g_SocketTable and returns numbers or text to
// the script. Most handlers store a failure value first, start the network layer if needed, take
// the socket lock and only then look up entries, so an early return already leaves the right
// result. SetReal frees the previous value of the result, which lets a handler overwrite it
// several times. The lock is held while a socket pointer is in use, and some helpers take it again
// on the same thread, so it must allow nesting.
void SetReal(RValue* result, double d) {
  RValue_Free(result);
  RValue_SetReal(result, d);
}

// Every built-in here calls this before touching sockets, so the network layer starts with the
// first network call of a script and not earlier. Later calls return at once.
void StartNetwork() {
  if (g_NetworkStarted) return;
  Network_Init();
  g_NetworkStarted = true;
}

// A new socket entry of the kind with a 65536-byte receive buffer; with
// osSocket the OS socket is made at once. -1 after the script error.
int32_t CreateSocket(int32_t kind, bool osSocket) {
  if (kind == NET_KIND_BLUETOOTH) {
    Error_Report("Error: Bluetooth not yet implemented");
    return -1;
  }
  // Held from the allocation until the entry is filled in, so that no other holder of the lock
  // sees a slot in use but without its socket.
  SocketLockScope lock;
  const int32_t index = Socket_Alloc();
  if (index < 0) {
    Error_Report("Cannot allocate any more sockets");
    return -1;
  }
  auto* socket = new qbSocket(kind);
  g_SocketTable[index].socket = socket;
  socket->m_id = index;
  socket->AllocReceiveBuffer(65536);
  // Datagram kinds get their OS socket at once even if the caller did not ask for it; other kinds
  // only when osSocket is set.
  if (osSocket || Network_IsDatagramKind(kind)) socket->CreateSocket();
  return index;
}

// The script socket a connect built-in names: argument count, index range,
// an entry in use that holds a socket. Null after the script error.
qbSocket* ConnectTarget(int32_t argc, RValue* args, int32_t* index) {
  // The count is checked first because the callers go on to read arguments 1 and 2.
  if (argc != 3) {
    Error_Report("Illegal argument count");
    return nullptr;
  }
  *index = Arg_GetInt32(args, 0);
  qbSocket* socket = nullptr;
  // The range test has to come first, as it guards both reads of the table. An entry in use
  // without a script socket gives null and is reported like a bad index.
  if (*index >= 0 && *index < NET_MAX_SOCKETS && g_SocketTable[*index].inUse) socket = g_SocketTable[*index].socket;
  if (!socket) Error_Report("Illegal socket index");
  return socket;
}

// The bytes a send built-in takes from a buffer: its first size bytes,
// clipped to the buffer; false for a negative size.
bool SendRange(IBuffer* buffer, int32_t* size) {
  if (*size < 0) return false;
  // Clips in place, so the caller goes on with the corrected number: a request for 250 bytes from
  // a 100-byte buffer becomes 100. A size of 0 passes.
  if (*size > buffer->m_Size) *size = buffer->m_Size;
  return true;
}

TESSARO_BUILTIN(F_NetworkCreateSocket) {
  SetReal(result, -1);
  StartNetwork();
  SetReal(result, CreateSocket(Arg_GetInt32(args, 0), false));
}

TESSARO_BUILTIN(F_NetworkCreateSocketExt) {
  SetReal(result, -1);
  StartNetwork();
  const int32_t kind = Arg_GetInt32(args, 0);
  const int32_t port = Arg_GetInt32(args, 1);
  SocketLockScope lock;
  // Takes the socket lock a second time inside this one. The outer lock keeps the new entry from
  // being seen by others before it is bound.
  const int32_t index = CreateSocket(kind, true);
  if (index < 0) return;
  // This kind gets no bind, and the port argument is not used for it.
  if (kind != NET_KIND_TCP_OTHER) {
    NetAddress any;
    // The address holds the port in network byte order, hence htons; m_port below keeps the plain
    // number.
    any.port = htons(static_cast<uint16_t>(port));
    qbSocket* socket = g_SocketTable[index].socket;
    // Without an OS socket or a successful bind the new entry is given back, and the script sees
    // the -1 stored at the start.
    if (socket->m_socket == NET_INVALID || socket->Bind(any) != 0) {
      FreeSocket(index);
      return;
    }
    socket->m_port = port;
  }
  SetReal(result, index);
}

// Shared body of the two server built-ins; raw is the only difference and is passed through to
// Network_CreateServer.
void CreateServer(RValue* result, RValue* args, bool raw) {
  SetReal(result, -1);
  StartNetwork();
  SetReal(result, Network_CreateServer(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), raw));
}

TESSARO_BUILTIN(F_NetworkCreateServer) { CreateServer(result, args, false); }
TESSARO_BUILTIN(F_NetworkCreateServerRaw) { CreateServer(result, args, true); }

TESSARO_BUILTIN(F_NetworkConnect) {
  SetReal(result, 0);
  StartNetwork();
  // Stays locked for the whole connect, so other code that needs the socket lock waits until
  // Connect returns.
  SocketLockScope lock;
  int32_t index = -1;
  qbSocket* socket = ConnectTarget(argc, args, &index);
  if (!socket) {
    SetReal(result, -1);
    return;
  }
  // The result is what Connect returns; the async variant below treats 0 as success. The last
  // argument asks for the engine handshake.
  SetReal(result, socket->Connect(Arg_GetString(args, 1), Arg_GetInt32(args, 2), true));
}

TESSARO_BUILTIN(F_NetworkConnectAsync) {
  SetReal(result, -1);
  StartNetwork();
  SocketLockScope lock;
  int32_t index = -1;
  qbSocket* socket = ConnectTarget(argc, args, &index);
  // The connect itself is the same call as in F_NetworkConnect. On failure the script gets -1 and
  // no event is posted from here.
  if (!socket || socket->Connect(Arg_GetString(args, 1), Arg_GetInt32(args, 2), true) != 0) return;
  // Posting takes the socket lock again, nested in the one held here, and reads the peer's address
  // and port from the entry.
  Network_PostNonBlockingEvent(index, true);
  SetReal(result, index);
}

// Without the engine handshake: kind 6 upgrades only, the others connect.
int32_t ConnectRaw(qbSocket* socket, RValue* args) {
  const char* host = Arg_GetString(args, 1);
  const int32_t port = Arg_GetInt32(args, 2);
  // A WebSocket still has to go through Connect for its upgrade, with the engine handshake turned
  // off; the other kinds use ConnectWrap directly.
  if (socket->m_kind == NET_KIND_WEBSOCKET) return socket->Connect(host, port, false);
  return socket->ConnectWrap(host, port);
}

TESSARO_BUILTIN(F_NetworkConnectRaw) {
  SetReal(result, 0);
  StartNetwork();
  SocketLockScope lock;
  int32_t index = -1;
  qbSocket* socket = ConnectTarget(argc, args, &index);
  SetReal(result, socket ? ConnectRaw(socket, args) : -1);
}

TESSARO_BUILTIN(F_NetworkConnectRawAsync) {
  SetReal(result, -1);
  StartNetwork();
  SocketLockScope lock;
  int32_t index = -1;
  qbSocket* socket = ConnectTarget(argc, args, &index);
  // Unlike the plain raw connect, the result is the socket index on success and -1 on failure, not
  // the code from ConnectRaw.
  if (!socket || ConnectRaw(socket, args) != 0) return;
  Network_PostNonBlockingEvent(index, true);
  SetReal(result, index);
}

// Sends a buffer's bytes through an entry's socket: as an engine packet or
// bare; kind 6 in one WebSocket frame.
void SendStream(RValue* result, RValue* args, bool packet) {
  SetReal(result, -1);
  StartNetwork();
  SocketLockScope lock;
  qbSocket* socket = Socket_EntrySocket(Arg_GetInt32(args, 0));
  IBuffer* buffer = Buffer_Get(Arg_GetInt32(args, 1));
  int32_t size = Arg_GetInt32(args, 2);
  // An unknown socket, an unknown buffer or a negative size returns silently with -1. After this
  // line size is within the buffer.
  if (!socket || !buffer || !SendRange(buffer, &size)) return;
  int32_t sent;
  // The WebSocket test comes first because that kind frames both packets and raw data itself;
  // packet is only handed on to it.
  if (socket->m_kind == NET_KIND_WEBSOCKET) sent = socket->WriteWebSocketFrame(buffer->m_pData, size, packet);
  else if (packet) sent = socket->WritePacket(buffer->m_pData, size);
  else sent = socket->Send(buffer->m_pData, size);
  SetReal(result, sent);
}

TESSARO_BUILTIN(F_NetworkSendPacket) { SendStream(result, args, true); }
TESSARO_BUILTIN(F_NetworkSendRaw) { SendStream(result, args, false); }

TESSARO_BUILTIN(F_NetworkSendBroadcast) {
  SetReal(result, -1);
  StartNetwork();
  SocketLockScope lock;
  qbSocket* socket = Socket_EntrySocket(Arg_GetInt32(args, 0));
  const int32_t port = Arg_GetInt32(args, 1);
  IBuffer* buffer = Buffer_Get(Arg_GetInt32(args, 2));
  // The buffer is checked before the socket, so a bad buffer is reported as a script error while a
  // bad socket just gives -1.
  if (!buffer) {
    Error_Report("Illegal Buffer ID");
    return;
  }
  int32_t size = Arg_GetInt32(args, 3);
  if (!socket || !SendRange(buffer, &size)) return;
  const int32_t rc = socket->Broadcast(port, buffer->m_pData, size);
  // Broadcast signals success with 0, but the script expects a byte count, so 0 is turned into the
  // clipped size: asking for 2048 bytes from a 1024-byte buffer returns 1024. Other codes are
  // passed on unchanged.
  SetReal(result, rc == 0 ? size : rc);
}

// Both UDP built-ins end here. Buffer index and size go to Network_SendUDP as given, without the
// clipping done by SendRange.
void SendUdp(RValue* result, RValue* args, bool framed) {
  SetReal(result, -1);
  StartNetwork();
  SetReal(result, Network_SendUDP(Arg_GetInt32(args, 0), Arg_GetString(args, 1), Arg_GetInt32(args, 2),
                                  Arg_GetInt32(args, 3), Arg_GetInt32(args, 4), framed));
}

TESSARO_BUILTIN(F_NetworkSendUdp) { SendUdp(result, args, true); }
TESSARO_BUILTIN(F_NetworkSendUdpRaw) { SendUdp(result, args, false); }

TESSARO_BUILTIN(F_NetworkResolve) {
  StartNetwork();
  char* text = Network_ResolveToText(Arg_GetString(args, 0));
  RValue_Free(result);
  RValue_SetString(result, text);
  // The text belongs to this function and is freed right after the result is set, so it must come
  // after RValue_SetString. A null text has nothing to free.
  if (text) MEM_FREE(text);
}

TESSARO_BUILTIN(F_NetworkDestroy) {
  StartNetwork();
  FreeSocket(Arg_GetInt32(args, 0));
}

TESSARO_BUILTIN(F_NetworkSetTimeout) {
  // The result stays 0 when the entry has no socket; otherwise it is what SetTimeouts returns for
  // the two values.
  SetReal(result, 0);
  StartNetwork();
  SocketLockScope lock;
  qbSocket* socket = Socket_EntrySocket(Arg_GetInt32(args, 0));
  if (socket) SetReal(result, socket->SetTimeouts(Arg_GetUint32(args, 1), Arg_GetUint32(args, 2)));
}

TESSARO_BUILTIN(F_NetworkSetConfig) {
  SetReal(result, 0);
  StartNetwork();
  const int32_t option = Arg_GetInt32(args, 0);
  // The settings are changed under the same lock the connect and send built-ins hold, so none of
  // them changes in the middle of such a call.
  SocketLockScope lock;
  switch (option) {
    case 0: g_NetworkConnectTimeout = Arg_GetInt32(args, 1); break;
    case 1: g_NetworkNonBlocking = Arg_GetBool(args, 1); break;
    case 2:
    case 3: {
      // Reliable UDP belongs to script sockets, not to servers.
      const int32_t index = Arg_GetInt32(args, 1);
      // Option 2 turns the flag on and option 3 turns it off. An index out of range or an entry
      // without a script socket is ignored, and the result is 0 either way.
      if (index >= 0 && index < NET_MAX_SOCKETS && g_SocketTable[index].inUse && g_SocketTable[index].socket)
        g_SocketTable[index].socket->m_reliable = option == 2;
      break;
    }
    case 4: {
      qbSocket* socket = Socket_EntrySocket(Arg_GetInt32(args, 1));
      // Here argument 1 is a socket index, and -1 tells the script that the entry has no socket.
      SetReal(result, socket ? socket->SetHardClose() : -1);
      if (socket) socket->m_hardClose = true;
      break;
    }
    default:
      // Replaces the 0 stored at the start, so an unknown option can be told from a setting that
      // was accepted.
      SetReal(result, -1);
      Error_Report("network_set_config : unknown parameter");
      break;
  }
}

// The last number is the argument count. The connect handlers also check argc themselves in
// ConnectTarget, so their count has to be changed in both places.
constexpr BuiltinRow kNetworkRows[] = {
    {"network_create_socket", &F_NetworkCreateSocket, 1},
    {"network_create_socket_ext", &F_NetworkCreateSocketExt, 2},
    {"network_create_server", &F_NetworkCreateServer, 3},
    {"network_create_server_raw", &F_NetworkCreateServerRaw, 3},
    {"network_connect", &F_NetworkConnect, 3},
    {"network_connect_async", &F_NetworkConnectAsync, 3},
    {"network_connect_raw", &F_NetworkConnectRaw, 3},
    {"network_connect_raw_async", &F_NetworkConnectRawAsync, 3},
    {"network_send_packet", &F_NetworkSendPacket, 3},
    {"network_send_raw", &F_NetworkSendRaw, 3},
    {"network_send_broadcast", &F_NetworkSendBroadcast, 4},
    {"network_send_udp", &F_NetworkSendUdp, 5},
    {"network_send_udp_raw", &F_NetworkSendUdpRaw, 5},
    {"network_resolve", &F_NetworkResolve, 1},
    {"network_destroy", &F_NetworkDestroy, 1},
    {"network_set_timeout", &F_NetworkSetTimeout, 3},
    {"network_set_config", &F_NetworkSetConfig, 2},
};

}  // namespace

void InitNetworkFunctions() {
  // The table is cleared before the names are registered, so no built-in can reach it in an
  // unprepared state.
  Socket_ClearTable();
  Function_AddRows(kNetworkRows);
}
