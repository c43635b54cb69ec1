/*
 * Runs one listening socket and its clients: accepts or refuses connections, takes them through
 * the handshake and passes their packets on. Create must succeed before Process has anything to
 * do. Stream servers poll all handles in ProcessStream and keep a state per client; datagram
 * servers read everything through the listening socket. ProcessPacket is where the state decides
 * between upgrade, login and data. Clients normally belong to the socket table, so they are
 * removed through it, while debugger-link clients are owned by the server alone.
 */
#include "Files/Networking/qbServer.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Files/Buffer/IBuffer.h"
#include "Files/Networking/Network_Events.h"
#include "Files/Networking/Network_SocketTable.h"
#include "Files/Networking/Network_Winsock.h"
#include "Files/Networking/qbSocket.h"
#include "Platform/Console.h"

namespace {

// Lowest byte first, whatever the machine's own order: the bytes 78 56 34 12 give 0x12345678.
uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void WriteU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A refused client: "TQ:BYE", then closed and destroyed.
void Refuse(qbSocket* client) {
  // Fills in the address that the message below prints. The client is in neither the table nor the
  // client set yet, so deleting it directly is enough.
  client->GetPeerAddress();
  g_ReleaseConsole->Output("Client Refused: %s\n", client->m_address);
  if (client->Send("TQ:BYE", 6) < 6) g_ReleaseConsole->Output("send error");
  client->CloseSocket();
  delete client;
}

}  // namespace

// ------------------------------------------------------------------ ClientSet

void ClientSet::Add(qbSocket* socket) {
  // Takes the first empty slot, so places left by removed clients are used again. The slots may
  // have gaps, while the handles are kept packed for polling.
  for (int32_t i = 0; i < capacity; ++i) {
    if (slots[i]) continue;
    slots[i] = socket;
    break;
  }
  if (!HasHandle(socket->m_socket) && handleCount < capacity) handles[handleCount++] = socket->m_socket;
}

bool ClientSet::Remove(qbSocket* socket) {
  bool found = false;
  for (int32_t i = 0; i < capacity; ++i) {
    if (slots[i] != socket) continue;
    // The slot is emptied and the others stay where they are, so ProcessStream can remove clients
    // in the middle of its walk without skipping any.
    slots[i] = nullptr;
    found = true;
    break;
  }
  for (int32_t i = 0; i < handleCount; ++i) {
    if (handles[i] != socket->m_socket) continue;
    // Closes the gap: removing index 1 of 4 handles moves the last 2 down, leaving 3. The lookup
    // uses the socket's handle, so remove a socket before closing it.
    std::memmove(handles + i, handles + i + 1, sizeof(int32_t) * static_cast<size_t>(handleCount - i - 1));
    --handleCount;
    break;
  }
  return found;
}

bool ClientSet::HasHandle(int32_t handle) const {
  for (int32_t i = 0; i < handleCount; ++i)
    if (handles[i] == handle) return true;
  return false;
}

// ------------------------------------------------------------------- qbServer

qbServer::qbServer(bool raw) : m_raw(raw) {
  if (!g_NetworkStarted) {
    Network_Init();
    g_NetworkStarted = true;
  }
  m_receive = static_cast<uint8_t*>(std::calloc(65536, 1));
  // Stays 0 when the allocation failed, so the size never promises memory that is not there.
  m_receiveSize = m_receive ? 65536 : 0;
}

// Close may have run already, as it has when FreeSocket destroys a server. It nulls what it frees,
// so the second run finds nothing to do.
qbServer::~qbServer() { Close(); }

int32_t qbServer::Create(int32_t kind, int32_t port, int32_t maxClients, bool debugLink) {
  m_maxClients = maxClients;
  m_kind = kind;
  m_debugLink = debugLink;
  if (kind < 0 || kind > 6 || kind == NET_KIND_BLUETOOTH) return -1;
  delete m_listen;
  m_listen = new qbSocket(kind);
  m_listen->m_debugLink = debugLink;
  m_listen->OpenServerSocket();
  if (m_listen->m_socket == NET_INVALID) {
    g_ReleaseConsole->Output("Error: Can't open main server socket\n");
    delete m_listen;
    m_listen = nullptr;
    return -1;
  }
  NetAddress any;
  // The address structure takes the port in network byte order, and only the low 16 bits of the
  // number are used.
  any.port = htons(static_cast<uint16_t>(port));
  int32_t rc = m_listen->Bind(any);
  if (rc != 0) {
    g_ReleaseConsole->Output("cannot bind port ");
    delete m_listen;
    m_listen = nullptr;
    // Failures leave as negative numbers: a positive code becomes -1, a negative one is passed on
    // unchanged.
    return rc < 0 ? rc : -1;
  }
  if (Network_IsStreamKind(kind)) {
    rc = m_listen->Listen(5);
    if (rc != 0) {
      g_ReleaseConsole->Output("cannot listen on selected port");
      delete m_listen;
      m_listen = nullptr;
      return rc < 0 ? rc : -1;
    }
  } else {
    // A datagram server has no client sockets, so the listening socket gets the reply buffer
    // itself.
    m_listen->m_replyBuffer = new Buffer_Standard(m_replySize, BUFFER_GROW, 1);
  }
  m_listen->m_port = port;
  if (port == 0) {
    // The system chose the port: the one scripts and events see.
    NetAddress local;
    if (Net_LocalAddress(m_listen->m_socket, &local) == 0) m_listen->m_port = ntohs(local.port);
  }
  delete m_clients;
  delete m_pollCopy;
  m_clients = new ClientSet();
  m_pollCopy = new ClientSet();
  // The listening socket sits in the set with the clients, so one poll reports new connections and
  // client data alike. It is not counted in m_clientCount.
  m_clients->Add(m_listen);
  return 0;
}

void qbServer::SetId(int32_t index) {
  m_id = index;
  if (m_listen) m_listen->m_id = index;
}

// Takes the client out of the set without closing or deleting it. The result tells whether it was
// there, so the count drops once per client even if this is called twice.
bool qbServer::RemoveClient(qbSocket* client) {
  if (!m_clients || !client || client == m_listen) return false;
  if (!m_clients->Remove(client)) return false;
  --m_clientCount;
  return true;
}

void qbServer::Close() {
  if (m_clients) {
    // Debugger-link clients have no table entry: they go with the server.
    for (qbSocket*& slot : m_clients->slots)
      if (slot && slot != m_listen && slot->m_debugLink) {
        delete slot;
        slot = nullptr;
      }
  }
  delete m_listen;
  m_listen = nullptr;
  delete m_clients;
  delete m_pollCopy;
  m_clients = m_pollCopy = nullptr;
  std::free(m_receive);
  m_receive = nullptr;
  m_receiveSize = 0;
  m_clientCount = 0;
}

void qbServer::Process() {
  if (!m_listen || !m_clients) return;
  if (Network_IsStreamKind(m_kind)) ProcessStream();
  else ProcessDatagrams();
}

void qbServer::DropClient(qbSocket* client) {
  // Done before the object goes away. FreeSocket asks for the same removal again, finds nothing,
  // and leaves the count alone. No disconnect event is posted on this path.
  RemoveClient(client);
  if (client->m_debugLink) {
    delete client;
    return;
  }
  // A negative result means no table entry held the client, so nothing has deleted it yet.
  if (FreeSocketByObject(client) < 0) delete client;
}

void qbServer::AcceptClient() {
  const int32_t fd = m_listen->Accept();
  // Nothing to accept, or a failed accept, is simply passed over; each call takes at most one
  // connection.
  if (fd == NET_INVALID) return;
  auto* client = new qbSocket(m_kind, fd, true);
  client->m_server = this;
  // Tested before a table entry is taken, so a refusal has nothing to give back. With a maximum of
  // 2, the third simultaneous client is refused.
  if (m_clientCount >= m_maxClients) {
    Refuse(client);
    return;
  }
  // Stays -1 for a debugger-link client, which gets no table entry.
  int32_t index = -1;
  if (m_debugLink) {
    client->m_debugLink = true;
  } else {
    index = Socket_Alloc();
    if (index < 0) {
      Refuse(client);
      return;
    }
    // This mark makes Network_Process leave the reading to the server; without it the client would
    // be read in two places.
    g_SocketTable[index].serverClient = true;
    g_SocketTable[index].socket = client;
  }
  ++m_clientCount;
  m_clients->Add(client);
  client->GetPeerAddress();
  g_ReleaseConsole->Output("Client(%d) Connected: %s\n", index, client->m_address);
  client->m_port = m_listen->m_port;
  client->m_id = index;
  if (!m_raw && m_kind != NET_KIND_WEBSOCKET) {
    // The connect event waits until the greeting has been answered; ProcessPacket posts it then.
    client->m_state = NET_CLIENT_AWAITING_ANSWER;
    if (client->Send(NET_GREETING, NET_GREETING_SIZE) < NET_GREETING_SIZE) {
      g_ReleaseConsole->Output("send error");
      // By now the client is in the table, the set and the count, so it needs the full removal
      // rather than Refuse.
      DropClient(client);
      return;
    }
  }
  if (m_debugLink) client->m_replyBuffer = new Buffer_Standard(m_replySize, BUFFER_GROW, 1);
  // Tested before the raw case, because even a raw WebSocket client has to finish its HTTP upgrade
  // before it counts as connected.
  if (m_kind == NET_KIND_WEBSOCKET) {
    client->m_state = NET_CLIENT_AWAITING_UPGRADE;
  } else if (m_raw) {
    client->m_state = NET_CLIENT_CONNECTED;
    Network_PostConnectEvent(m_id, index, client->m_port, client->m_otherPort, client->m_address, true);
  }
}

void qbServer::ProcessStream() {
  // The ready set is taken first; the walk then goes over the slots.
  *m_pollCopy = *m_clients;
  uint8_t ready[NET_CLIENT_SET_CAPACITY];
  // Entry i of the ready array belongs to handle i of the copy. The live set would not do, since
  // its handles shift when the walk below removes a client.
  const int32_t n = Net_PollReadable(m_pollCopy->handles, m_pollCopy->handleCount, ready);
  if (n < 0) {
    Network_ErrorText();
    return;
  }
  // A client with packets read but not handed on is read whether or not
  // more has come.
  bool backlog = false;
  for (int32_t slot = 0; slot < NET_CLIENT_SET_CAPACITY && !backlog; ++slot)
    backlog = m_clients->slots[slot] && m_clients->slots[slot]->HasBacklog();
  // A backlog alone is enough to go on: those packets have already left the system's queue, so the
  // poll would not report them.
  if (n == 0 && !backlog) return;
  for (int32_t slot = 0; slot < NET_CLIENT_SET_CAPACITY; ++slot) {
    qbSocket* socket = m_clients->slots[slot];
    if (!socket) continue;
    bool marked = socket->HasBacklog();
    for (int32_t i = 0; i < m_pollCopy->handleCount && !marked; ++i)
      marked = ready[i] && m_pollCopy->handles[i] == socket->m_socket && socket->m_socket != NET_INVALID;
    if (!marked) continue;
    if (socket == m_listen) {
      AcceptClient();
      continue;
    }
    if (!socket->ReadStream(this)) {
      g_ReleaseConsole->Output("Client(%d) Disconnected: %s\n", socket->m_id, socket->m_address);
      // The values for the event are copied now, because the socket is deleted before the event is
      // posted. The state is saved before it is overwritten with the closed one.
      const int32_t state = socket->m_state;
      const int32_t port = socket->m_port;
      const uint32_t otherPort = socket->m_otherPort;
      const std::string address = socket->m_address;
      RemoveClient(socket);
      socket->CloseSocket();
      socket->m_state = NET_CLIENT_CLOSED;
      if (socket->m_debugLink) {
        delete socket;
        continue;
      }
      // Frees the table entry and the socket together, and gives the index that the event reports.
      const int32_t index = FreeSocketByObject(socket);
      if (index < 0) delete socket;
      // A client that left before reaching the connected state had no connect event, so states
      // below it get no disconnect event either.
      if (state >= NET_CLIENT_CONNECTED)
        Network_PostConnectEvent(m_id, index, port, otherPort, address.c_str(), false);
    } else if (socket->m_dropPending) {
      // The packet handlers only set the mark, because ReadStream is still using the socket while
      // they run. Here the read is over and the client can be deleted.
      DropClient(socket);
    }
  }
}

void qbServer::ProcessDatagrams() {
  uint8_t ready = 0;
  const int32_t handle = m_listen->m_socket;
  // Covers a poll error as well as an empty queue; either way the frame goes on without reading.
  if (Net_PollReadable(&handle, 1, &ready) <= 0 || !ready) return;
  // Each pass takes one datagram off the queue; the cap keeps one busy peer
  // from holding the frame (the rest waits in the queue).
  for (int32_t pass = 0; pass < NET_MAX_PACKETS_PER_STEP; ++pass) {
    const int32_t waiting = m_listen->BytesAvailable();
    // Makes room before the read so that a large datagram is not cut off. The first growth takes
    // the block from 65536 to 98304 bytes.
    if (waiting > m_receiveSize) Network_GrowBlock(&m_receive, &m_receiveSize, static_cast<int64_t>(m_receiveSize) + 32768);
    char host[64];
    int32_t port = 0;
    const int32_t n = m_listen->RecvFrom(m_receive, m_receiveSize, 0, host, sizeof host, &port);
    // Ends the passes on an error and on an empty queue, but also on a datagram without any bytes.
    if (n <= 0) break;
    // The listening socket takes on the sender's address and port for each datagram, so they are
    // valid only until the next one is read. Its address field must hold at least the 64 bytes
    // copied.
    std::memcpy(m_listen->m_address, host, sizeof host);
    m_listen->m_port = port;
    m_listen->m_otherPort = static_cast<uint32_t>(port);
    ProcessPacket(m_listen, m_receive, n);
  }
}

void qbServer::ProcessPacket(qbSocket* client, const uint8_t* packet, int32_t length) {
  // Datagrams have no connection and therefore no login: they skip both handshake states and go
  // straight to the data branch.
  const bool datagram = !Network_IsStreamKind(m_kind);
  // The length is tested first, so the two words are read only from a packet that has them.
  const bool debugPacket = client->m_debugLink && length >= 12 && ReadU32(packet) == NET_DEBUG_TAG &&
                           ReadU32(packet + 4) == NET_DEBUG_HEADER;
  if (!datagram && client->m_state == NET_CLIENT_AWAITING_UPGRADE) {
    ProcessWebSocketUpgrade(client, packet, length);
    return;
  }
  if (!datagram && client->m_state == NET_CLIENT_AWAITING_ANSWER) {
    // The answer to the greeting needs at least 12 bytes with all three words matching; anything
    // else fails the login.
    if (length >= 12 && ReadU32(packet) == NET_CLIENT_WORD1 && ReadU32(packet + 4) == NET_CLIENT_WORD2 &&
        ReadU32(packet + 8) == 16) {
      uint8_t confirmation[12];
      WriteU32(confirmation, NET_SERVER_WORD1);
      WriteU32(confirmation + 4, NET_SERVER_WORD2);
      WriteU32(confirmation + 8, 12);
      // After the upgrade a WebSocket client expects frames, so the same 12 bytes go out wrapped
      // for it and bare for the other stream kinds.
      if (m_kind == NET_KIND_WEBSOCKET) client->WriteWebSocketFrame(confirmation, 12, false);
      else client->Send(confirmation, 12);
      client->m_state = NET_CLIENT_CONNECTED;
      if (!client->m_debugLink)
        Network_PostConnectEvent(m_id, client->m_id, client->m_port, client->m_otherPort, client->m_address, true);
      return;
    }
    g_ReleaseConsole->Output("ERROR: login failed\n");
    // Dropped once its read is over; later packets of this read are ignored.
    client->m_state = NET_CLIENT_CLOSED;
    client->m_dropPending = true;
    return;
  }
  if (datagram || client->m_state == NET_CLIENT_CONNECTED) {
    // Debugger packets belong to the debugger link, never to scripts.
    if (debugPacket) return;
    // Reached by datagrams and connected clients only; a stream packet in another state is dropped
    // without a message.
    client->PostData(length, packet);
  }
}

void qbServer::ProcessWebSocketUpgrade(qbSocket* client, const uint8_t* request, int32_t length) {
  const uint8_t* key = nullptr;
  int32_t keyLength = 0;
  // A null result means the request is acceptable, and the key and its length are then filled in.
  const char* failure = WebSocket_CheckUpgrade(request, length, &key, &keyLength);
  if (failure) {
    g_ReleaseConsole->Output("Socket(%d): WS handshake failed (%s).\n", client->m_id, failure);
    // Dumps the request only when it does not start like HTTP. The length test comes first so that
    // the comparison does not read past a very short request.
    if (length < 4 || std::memcmp(request, "GET", 3) != 0) {
      std::string dump = "Request data:";
      char one[8];
      for (int32_t i = 0; i < length && i < 4096; ++i) {
        // Printable bytes appear as characters and the rest in hex: 0x41 gives " A" and 0x0a gives
        // " 0a". The loop stops at 4096 bytes to limit the log.
        std::snprintf(one, sizeof one, request[i] >= 32 && request[i] <= 127 ? " %c" : " %02x", request[i]);
        dump += one;
      }
      g_ReleaseConsole->Output("%s\n", dump.c_str());
    }
    client->m_state = NET_CLIENT_CLOSED;
    client->m_dropPending = true;
    return;
  }
  // The accept value is the base64 text of a 20-byte SHA-1 hash: 28 characters and the terminator.
  char accept[29];
  WebSocket_AcceptValue(reinterpret_cast<const char*>(key), keyLength, accept);
  std::string answer =
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ";
  answer += accept;
  answer += "\r\n\r\n";
  // Sent as plain bytes, since the client starts to expect frames only after this answer.
  client->Send(answer.data(), static_cast<int32_t>(answer.size()));
  g_ReleaseConsole->Output("Socket(%d): WebSocket handshake completed, switching to WS protocol.\n", client->m_id);
  if (m_raw) {
    client->m_state = NET_CLIENT_CONNECTED;
    Network_PostConnectEvent(m_id, client->m_id, client->m_port, client->m_otherPort, client->m_address, true);
  } else {
    // Without raw mode the upgrade is only the first half. The greeting follows as a frame, and
    // ProcessPacket connects the client once it has been answered.
    client->m_state = NET_CLIENT_AWAITING_ANSWER;
    client->WriteWebSocketFrame(NET_GREETING, NET_GREETING_SIZE, false);
  }
}
