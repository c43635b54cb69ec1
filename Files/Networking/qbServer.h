// A listening endpoint: a stream server that accepts clients, greets them,
// checks their handshake answer or WebSocket upgrade, reads their packets and
// notices when they leave; or a datagram server that receives on one bound
// UDP socket.
#pragma once

#include <cstdint>

class qbSocket;

constexpr int32_t NET_CLIENT_SET_CAPACITY = 1024;
constexpr int32_t NET_MAX_CLIENTS = 1014;

// Connection states of a server's client.
enum NetClientState : int32_t {
  NET_CLIENT_NEW = 0,
  NET_CLIENT_AWAITING_ANSWER = 1,
  NET_CLIENT_CONNECTED = 2,
  NET_CLIENT_CLOSED = 3,
  NET_CLIENT_AWAITING_UPGRADE = 4,
};

// Every socket a server polls: client slots and the handles, independent
// of each other.
struct ClientSet {
  int32_t capacity = NET_CLIENT_SET_CAPACITY;
  int32_t handleCount = 0;
  int32_t handles[NET_CLIENT_SET_CAPACITY] = {};
  qbSocket* slots[NET_CLIENT_SET_CAPACITY] = {};

  // Into the first free slot; the handle is appended unless it is there.
  void Add(qbSocket* socket);
  // Clears the socket's slot and drops its handle; true when it had a slot.
  bool Remove(qbSocket* socket);
  bool HasHandle(int32_t handle) const;
};

class qbServer {
 public:
  explicit qbServer(bool raw);
  ~qbServer();
  qbServer(const qbServer&) = delete;
  qbServer& operator=(const qbServer&) = delete;

  // 0, or a negative result (the listening socket is gone then).
  int32_t Create(int32_t kind, int32_t port, int32_t maxClients, bool debugLink);
  // One poll without waiting: accepts, reads and drops clients.
  void Process();
  // One packet of a client, by the client's state.
  void ProcessPacket(qbSocket* client, const uint8_t* packet, int32_t length);
  // The server side of a client's WebSocket upgrade.
  void ProcessWebSocketUpgrade(qbSocket* client, const uint8_t* request, int32_t length);
  // True when the client was in the set; the count drops then.
  bool RemoveClient(qbSocket* client);
  void SetId(int32_t index);
  // Destroys the listening socket and the sets. Clients holding table
  // entries are destroyed by the table before.
  void Close();

  qbSocket* m_listen = nullptr;
  ClientSet* m_clients = nullptr;
  ClientSet* m_pollCopy = nullptr;
  uint8_t* m_receive = nullptr;
  int32_t m_receiveSize = 0;
  int32_t m_replySize = 131072;
  int32_t m_id = -1;
  bool m_raw = false;
  bool m_debugLink = false;
  int32_t m_kind = 0;
  int32_t m_maxClients = NET_MAX_CLIENTS;
  int32_t m_clientCount = 0;

 private:
  void ProcessStream();
  void ProcessDatagrams();
  void AcceptClient();
  // Takes a client out of the set and frees its table entry; no event.
  void DropClient(qbSocket* client);
};

// Why an upgrade request is refused, or null when it is good; the key
// (not terminated) in *key and *keyLength.
const char* WebSocket_CheckUpgrade(const uint8_t* request, int32_t length, const uint8_t** key, int32_t* keyLength);
// The accept value of a key: 28 characters and a terminating zero.
void WebSocket_AcceptValue(const char* key, int32_t keyLength, char out[29]);
