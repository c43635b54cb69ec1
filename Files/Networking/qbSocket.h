// One network endpoint: a script's TCP or UDP socket, a server's listening
// socket or an accepted client. It owns its OS sockets and buffers, frames
// outgoing packets of the engine's TCP protocol, splits incoming streams back
// into packets, reads datagrams and posts every received packet to scripts as
// a network data event.
#pragma once

#include <cstdint>

#include "Linux/Net/NetSocket.h"
#include "Platform/Console.h"

struct IBuffer;
class qbServer;

// Engine packet header: u32 tag, u32 header size 12, u32 payload length.
constexpr uint32_t NET_PACKET_TAG = 0xDEADC0DEu;
constexpr uint32_t NET_PACKET_HEADER = 12;
// Debugger packet header: u32 tag, u32 header size 44, u32 whole length.
constexpr uint32_t NET_DEBUG_TAG = 0xBE11C0DEu;
constexpr uint32_t NET_DEBUG_HEADER = 44;
// The largest packet a peer may announce (header included); a stream that
// announces more is disconnected, a datagram that does is dropped.
constexpr int64_t NET_MAX_PACKET = 16 * 1024 * 1024;

// The most packets (or datagrams) one socket hands on in one network step;
// what is left of the bytes read waits, in order, for the next steps, and
// the socket is not read again until it is handed on.
constexpr int32_t NET_MAX_PACKETS_PER_STEP = 512;

// The largest WebSocket frame payload and joined message a peer may send;
// more closes the connection with status 1009.
constexpr int64_t NET_MAX_WEBSOCKET_MESSAGE = NET_MAX_PACKET;

// The engine handshake: the server's greeting, the client's 16-byte answer
// (two client words, 16, 0) and the server's 12-byte confirmation (two
// server words, 12). A refused client gets "TQ:BYE".
constexpr char NET_GREETING[18] = "TQ:Engine-Connect";
constexpr int32_t NET_GREETING_SIZE = 18;
constexpr uint32_t NET_CLIENT_WORD1 = 0x7E55A001u;
constexpr uint32_t NET_CLIENT_WORD2 = 0x7E55A002u;
constexpr uint32_t NET_SERVER_WORD1 = 0x7E55B001u;
constexpr uint32_t NET_SERVER_WORD2 = 0x7E55B002u;
constexpr int32_t NET_BLOCKING_STEP_MS = 5000;

// Socket kinds.
enum NetSocketKind : int32_t {
  NET_KIND_TCP = 0,
  NET_KIND_UDP = 1,
  NET_KIND_BLUETOOTH = 2,
  NET_KIND_TCP_OTHER = 3,
  NET_KIND_DATAGRAM_A = 4,
  NET_KIND_DATAGRAM_B = 5,
  NET_KIND_WEBSOCKET = 6,
};

bool Network_IsStreamKind(int32_t kind);    // 0, 3, 6
bool Network_IsDatagramKind(int32_t kind);  // 1, 4, 5

// Bytes left over from a read that did not form a whole unit.
struct PendingBytes {
  uint8_t* data = nullptr;
  int32_t used = 0;
  int32_t capacity = 0;

  ~PendingBytes();
  // Joins kept bytes in front of the new ones: the new bytes unchanged when
  // nothing is kept, else the store's data with length used + count (used
  // becomes 0). Null when the joined bytes cannot be held.
  uint8_t* Prepend(const uint8_t* bytes, int32_t* count);
  // Keeps count bytes (which may lie inside the store's own data).
  void Store(const uint8_t* bytes, int32_t count);
  void Free();
};

// What qbSocket::ReadWebSocketFrame found.
enum NetFrameRead : int32_t {
  NET_FRAME_NONE = 0,        // no whole message (an unfinished frame is kept)
  NET_FRAME_MESSAGE = 1,     // one message
  NET_FRAME_VIOLATION = -1,  // the peer broke the limits: close sent, drop it
};

// Client handshake states.
enum NetHandshakeState : int32_t {
  NET_HANDSHAKE_START = 0,
  NET_HANDSHAKE_GREETING = 1,
  NET_HANDSHAKE_CONFIRMATION = 3,
  NET_HANDSHAKE_UPGRADE = 4,
};

// What qbSocket::ExtractPacket found.
enum NetExtract : int32_t {
  NET_EXTRACT_NONE = 0,       // nothing whole (the rest is kept)
  NET_EXTRACT_PACKET = 1,     // one packet
  NET_EXTRACT_VIOLATION = -1, // the peer announced an impossible length
};

class qbSocket {
 public:
  explicit qbSocket(int32_t kind);
  // Over an accepted OS socket, with a 4096-byte receive buffer when asked.
  qbSocket(int32_t kind, int32_t acceptedSocket, bool withReceiveBuffer);
  ~qbSocket();
  qbSocket(const qbSocket&) = delete;
  qbSocket& operator=(const qbSocket&) = delete;

  // --- the OS layer ---
  void CreateSocket();
  int32_t OpenServerSocket();
  int32_t Bind(const NetAddress& at);
  int32_t Listen(int32_t backlog);
  int32_t Accept();
  int32_t ConnectWrap(const char* host, int32_t port);
  int32_t GetPeerAddress();
  int32_t BytesAvailable();
  int32_t Recv(void* memory, int32_t size, int32_t flags);
  int32_t RecvFrom(void* memory, int32_t size, int32_t flags, char* hostOut, int32_t hostCapacity, int32_t* portOut);
  int32_t Send(const void* data, int32_t length);
  int32_t SendToHost(const char* host, int32_t port, const void* data, int32_t length);
  int32_t Broadcast(int32_t port, const void* data, int32_t length);
  int32_t SetTimeouts(uint32_t receiveMs, uint32_t sendMs);
  int32_t SetHardClose();
  void CloseSocket();

  // --- buffers, framing and receiving ---
  void AllocReceiveBuffer(int32_t size);
  void FreeBuffers();
  int32_t WritePacket(const void* data, int32_t length);
  int32_t SendTo(const char* host, int32_t port, const void* data, int32_t length, bool framed);
  int32_t ReadAvailable(int32_t wanted);
  // The next whole packet of the range [*start, *end), with the kept bytes of
  // the last read joined in front (the range then lies in the store): on
  // NET_EXTRACT_PACKET
  // *packet and *length name it and *start moves past it.
  NetExtract ExtractPacket(const uint8_t** start, const uint8_t** end, const uint8_t** packet, int32_t* length);
  // Reads the waiting bytes of a stream, unwraps WebSocket frames and hands
  // each packet to the server (when given) or posts it; false when nothing
  // could be read. A peer that announces an impossible length is
  // disconnected (false). At most NET_MAX_PACKETS_PER_STEP packets are
  // handed on in one call; the rest of what was read is handed on first by
  // the next calls (true), before the socket is read again.
  bool ReadStream(qbServer* server = nullptr);
  // Packets read but not yet handed on.
  bool HasBacklog() const { return m_backlog; }
  void ReadDatagrams();
  // Posts one received packet (data null: the receive buffer). A datagram
  // whose engine header announces more than it carries is dropped.
  void PostData(int32_t length, const uint8_t* data);

  // --- connecting and the engine handshake ---
  int32_t Connect(const char* host, int32_t port, bool handshakeWanted);
  // The per-frame step: finishes a non-blocking connect, runs the handshake.
  void Poll();
  // 0 failed (OS socket closed), 1 still running, 2 done.
  int32_t ProcessHandshake();
  bool ProcessTQSHandshakeData(int32_t limitMs, const uint8_t* data, int32_t length);
  bool ProcessTQSHandshakeData2(int32_t limitMs);
  // Reads with a time limit (0: one attempt), unwrapping WebSocket frames
  // on a kind 6 socket outside handshake state 4: the bytes of the message
  // (0 when none) and where they are.
  int32_t ReadBlocking(int32_t limitMs, int32_t wanted, const uint8_t** data);

  // --- WebSocket ---
  int32_t SendWebSocketRequest(const char* host);
  // 0 failed (OS socket closed), 1 upgraded, 2 upgraded and greeting answered.
  int32_t ProcessWebSocketResponse(int32_t limitMs, bool handshakeWanted);
  int32_t WriteWebSocketFrame(const void* data, int32_t length, bool enginePacket);
  // The next whole message of the writable range [*start, *end) with the
  // kept bytes joined in front; *start moves past the frames consumed.
  NetFrameRead ReadWebSocketFrame(uint8_t** start, uint8_t** end, uint8_t** message, int32_t* length);

  int32_t m_socket = -1;
  int32_t m_broadcastSocket = -1;
  int32_t m_kind = 0;
  uint32_t m_flags = 0;
  int32_t m_acceptLength = 0;
  uint32_t m_peerAddress = 0;  // network order
  uint16_t m_peerPort = 0;     // network order
  int32_t m_state = 0;         // a server's client: 0 new .. 4 awaiting the upgrade
  bool m_debugLink = false;
  bool m_connecting = false;
  bool m_handshakePending = false;
  bool m_handshakeWanted = false;
  bool m_inHandshake = false;
  bool m_reliable = false;
  bool m_hardClose = false;
  bool m_dropPending = false;  // a server drops this client after its read
  int32_t m_handshakeState = 0;
  int64_t m_handshakeStart = 0;
  int64_t m_connectStart = 0;
  IBuffer* m_replyBuffer = nullptr;
  uint8_t* m_receive = nullptr;
  int32_t m_receiveSize = 0;
  uint8_t* m_send = nullptr;
  int32_t m_sendSize = 0;
  uint8_t* m_scratch = nullptr;
  int32_t m_scratchSize = 0;
  PendingBytes m_packetPending;
  PendingBytes m_webSocketPending;
  int32_t m_id = -1;
  char m_address[64] = {};
  int32_t m_port = 0;
  uint32_t m_otherPort = 0;
  uint32_t m_receiveTimeout = 120;
  uint32_t m_sendTimeout = 120;
  qbServer* m_server = nullptr;
  uint8_t* m_fragment = nullptr;
  int32_t m_fragmentCapacity = 0;
  int32_t m_fragmentLength = 0;

 private:
  int32_t WriteFrame(uint8_t opcode, const void* data, int32_t length, bool enginePacket);
  // Sends a close frame with the status.
  void SendClose(uint16_t status);
  bool GrowSend(int64_t size);
  bool GrowReceive(int64_t size);
  void ClearBacklog();

  // What is left of the last stream read: its frames not yet read and the
  // part of the current message not yet split. The bytes lie in the receive
  // buffer, the fragment buffer or a pending store, none of which changes
  // until the backlog is handed on.
  bool m_backlog = false;
  uint8_t* m_framesRest = nullptr;
  uint8_t* m_framesRestEnd = nullptr;
  const uint8_t* m_messageRest = nullptr;
  const uint8_t* m_messageRestEnd = nullptr;
};

// Grows a block to exactly size bytes when it is smaller; false when the
// size is out of range or memory runs out (the block is kept).
bool Network_GrowBlock(uint8_t** block, int32_t* capacity, int64_t size);

// "-networkdebug": prints every packet written and received.
void Network_HexDump(tagIConsole* console, const uint8_t* data, int32_t length);
