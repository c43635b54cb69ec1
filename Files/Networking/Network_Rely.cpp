/*
 * Numbers outgoing datagrams, keeps each one in s_sent until its id comes back in an ack list, and
 * filters duplicates among incoming ones. RELY_SendReliable and SendAcks both go through
 * SendNumbered, so ack lists are kept and resent just like data. RELY_Receive checks a datagram,
 * records its id with the sender's entry in s_peers, and then either hands out the data or takes
 * the listed ids off s_sent. RELY_Tick drives everything that depends on time.
 */
#include "Files/Networking/Network_Rely.h"

#include <cstring>
#include <list>
#include <string>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Networking/Network_SocketTable.h"
#include "Platform/Console.h"
#include "Platform/Crc32.h"
#include "Platform/Timing.h"

namespace {

struct RelyPeer {
  std::string address;
  int32_t port = 0;
  int32_t socketIndex = -1;
  // The last 255 ids from this peer. The ids from ackStart up to writePosition still wait to be
  // acknowledged; the older ones stay only so that duplicates can be recognised.
  uint32_t received[RELY_RING] = {};
  uint8_t ackStart = 0;
  uint8_t writePosition = 0;
  int64_t lastAckTime = 0;

  // Adding RELY_RING keeps the difference positive after a wrap: ackStart 253 and writePosition 2
  // give (2 + 255 - 253) % 255 = 4, for slots 253, 254, 0 and 1. Equal positions mean nothing is
  // pending, so the ring must never fill up completely.
  int32_t Pending() const { return (writePosition + RELY_RING - ackStart) % RELY_RING; }
};

struct RelySentPacket {
  uint32_t id;
  // A buffer index, not a pointer. The entry owns the buffer, so whoever drops the entry must free
  // it too.
  int32_t buffer;
  std::string host;
  int32_t port;
  int32_t socketIndex;
  int64_t sendTime;
};

std::list<RelyPeer> s_peers;
// Ordered by send time, since entries are added only at the end with the current time. RELY_Tick
// relies on this to stop at the first one not yet due.
std::list<RelySentPacket> s_sent;
// One sequence for all peers. It starts at 1 because unused slots of a peer's ring hold 0, and an
// id of 0 would look already received.
uint32_t s_nextId = 1;

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void WriteU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Timing values count microseconds here: a difference of 3500000 gives 3.5.
float AgeSeconds(int64_t since) { return static_cast<float>(Timing_Now() - since) / 1000000.0f; }

// A peer is one address text and port on one socket entry, so the same host reached through two
// sockets has two rings.
RelyPeer* FindPeer(int32_t socketIndex, const char* host, int32_t port) {
  for (RelyPeer& p : s_peers)
    if (p.port == port && p.socketIndex == socketIndex && p.address == host) return &p;
  return nullptr;
}

void StoreSent(uint32_t id, int32_t buffer, const char* host, int32_t port, int32_t socketIndex) {
  s_sent.push_back({id, buffer, host, port, socketIndex, Timing_Now()});
}

// Builds a numbered datagram of the type around the data, sends it bare and
// keeps it; the send's result.
int32_t SendNumbered(uint8_t type, int32_t socketIndex, const char* host, int32_t port, const uint8_t* data,
                     int32_t size) {
  const uint32_t id = s_nextId++;
  const int32_t buffer = Buffer_Create(size + RELY_HEADER, BUFFER_FAST, 1);
  IBuffer* b = Buffer_Get(buffer);
  if (!b) return -1;
  uint8_t* d = b->m_pData;
  std::memset(d, 0, RELY_HEADER);
  d[4] = type;
  WriteU32(d + 8, id);
  if (size > 0) std::memcpy(d + RELY_HEADER, data, static_cast<size_t>(size));
  // The checksum goes in last because it covers the type, the id and the data. With 4 data bytes
  // the buffer has 16 bytes and the sum covers the 12 from offset 4 on.
  WriteU32(d, Crc32_Update(d + 4, static_cast<size_t>(size + RELY_HEADER - 4)));
  b->m_UsedSize = b->m_Size;
  const int32_t rc = RELY_SendRaw(socketIndex, host, port, buffer, -1);
  // Stored even when the send failed, so RELY_Tick gives it another try once the resend time has
  // passed.
  StoreSent(id, buffer, host, port, socketIndex);
  return rc;
}

// The peer's pending ids in ring order, as one ack datagram; then nothing is
// pending.
void SendAcks(RelyPeer& peer) {
  const int32_t pending = peer.Pending();
  if (pending == 0) return;
  // At most 254 ids are pending at once, which takes 1016 of these 1020 bytes.
  uint8_t list[RELY_RING * 4];
  for (int32_t i = 0; i < pending; ++i) WriteU32(list + 4 * i, peer.received[(peer.ackStart + i) % RELY_RING]);
  SendNumbered(RELY_ACKS, peer.socketIndex, peer.address.c_str(), peer.port, list, pending * 4);
  peer.ackStart = peer.writePosition;
  peer.lastAckTime = Timing_Now();
}

}  // namespace

bool RELY_RecordReceived(int32_t socketIndex, const char* host, int32_t port, uint32_t id) {
  RelyPeer* peer = FindPeer(socketIndex, host, port);
  if (!peer) {
    s_peers.emplace_back();
    peer = &s_peers.back();
    peer->address = host;
    peer->port = port;
    peer->socketIndex = socketIndex;
    peer->lastAckTime = Timing_Now();
  } else {
    // The whole ring is searched, acknowledged ids included. A duplicate is not queued for another
    // ack, because the ack list that named it is itself kept for resending.
    for (uint32_t seen : peer->received) {
      if (seen == id) {
        g_ReleaseConsole->Output("Already received packet %d from %s:%d\n", static_cast<int>(id), host, port);
        return false;
      }
    }
  }
  peer->received[peer->writePosition] = id;
  peer->writePosition = static_cast<uint8_t>((peer->writePosition + 1) % RELY_RING);
  // Flushes at 254 pending ids without waiting for RELY_Tick. One more would bring writePosition
  // round to ackStart, and Pending would then give 0.
  if (peer->Pending() >= RELY_RING - 1) SendAcks(*peer);
  return true;
}

bool RELY_Acknowledge(uint32_t id) {
  for (auto it = s_sent.begin(); it != s_sent.end(); ++it) {
    if (it->id != id) continue;
    Buffer_Free(it->buffer);
    s_sent.erase(it);
    return true;
  }
  return false;
}

const uint8_t* RELY_Receive(int32_t socketIndex, const uint8_t* datagram, int32_t length, const char* host,
                            int32_t port, int32_t* offset) {
  // This minimum makes the reads of the checksum and the type byte below stay inside the datagram.
  // The id at offset 8 needs the longer header, which is checked once the type is known.
  if (!datagram || length < RELY_UNNUMBERED_HEADER) {
    g_ReleaseConsole->Output("RELY: malformed packet from %s:%d (too short).  discarding!\n", host, port);
    return nullptr;
  }
  if (Crc32_Update(datagram + 4, static_cast<size_t>(length - 4)) != ReadU32(datagram)) {
    g_ReleaseConsole->Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", host, port);
    return nullptr;
  }
  const uint8_t type = datagram[4];
  if (type == RELY_UNNUMBERED) {
    *offset = RELY_UNNUMBERED_HEADER;
    return datagram + RELY_UNNUMBERED_HEADER;
  }
  if (type != RELY_DATA && type != RELY_ACKS) {
    g_ReleaseConsole->Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", host, port);
    return nullptr;
  }
  if (length < RELY_HEADER) {
    g_ReleaseConsole->Output("RELY: malformed packet from %s:%d (too short).  discarding!\n", host, port);
    return nullptr;
  }
  // Ack lists are recorded as well as data, so the peer gets an answer for them and can stop
  // resending them.
  if (!RELY_RecordReceived(socketIndex, host, port, ReadU32(datagram + 8))) return nullptr;
  if (type == RELY_DATA) {
    *offset = RELY_HEADER;
    return datagram + RELY_HEADER;
  }
  // Reads whole ids only: with length 22 it takes those at 12 and 16 and ignores the last two
  // bytes. Ids that are no longer kept have no effect.
  for (int32_t at = RELY_HEADER; at + 4 <= length; at += 4) RELY_Acknowledge(ReadU32(datagram + at));
  return nullptr;
}

int32_t RELY_SendRaw(int32_t socketIndex, const char* host, int32_t port, int32_t bufferIndex, int32_t size) {
  if (size == -1) {
    IBuffer* b = Buffer_Get(bufferIndex);
    if (!b) return -1;
    size = b->m_Size;
  }
  // Unframed on purpose: a framed send on a reliable socket would lead back into
  // RELY_SendReliable.
  return Network_SendUDP(socketIndex, host, port, bufferIndex, size, false);
}

int32_t RELY_SendReliable(int32_t socketIndex, const char* host, int32_t port, int32_t bufferIndex, int32_t size) {
  IBuffer* source = Buffer_Get(bufferIndex);
  if (!source || size < 0) return -1;
  if (size > source->m_Size) size = source->m_Size;
  const int32_t rc = SendNumbered(RELY_DATA, socketIndex, host, port, source->m_pData, size);
  if (rc < 0) return rc;
  // The result counts the header: 100 data bytes go out as 112 and are reported as 100. An empty
  // payload sends just 12 bytes and so also gives -4.
  if (rc <= RELY_HEADER) return -4;
  return rc - RELY_HEADER;
}

void RELY_Tick() {
  for (RelyPeer& peer : s_peers)
    if (AgeSeconds(peer.lastAckTime) > RELY_ACK_SECONDS && peer.Pending() > 0) SendAcks(peer);
  // The resends: oldest first, up to the first one that is not due. A resent
  // one goes to the end with a fresh time, so the walk ends at it at the
  // latest.
  while (!s_sent.empty()) {
    RelySentPacket& oldest = s_sent.front();
    if (!(AgeSeconds(oldest.sendTime) > RELY_RESEND_SECONDS)) break;
    // Moved out before the pop, which destroys the list element that the reference names.
    RelySentPacket packet = std::move(oldest);
    s_sent.pop_front();
    if (!Buffer_Get(packet.buffer)) continue;
    if (RELY_SendRaw(packet.socketIndex, packet.host.c_str(), packet.port, packet.buffer, -1) >= 0) {
      packet.sendTime = Timing_Now();
      s_sent.push_back(std::move(packet));
    } else {
      // A resend that fails outright ends the attempts: the entry is already off the list, so its
      // buffer is freed here.
      Buffer_Free(packet.buffer);
    }
  }
}

int32_t RELY_SentCount() { return static_cast<int32_t>(s_sent.size()); }
int32_t RELY_PeerCount() { return static_cast<int32_t>(s_peers.size()); }

void RELY_FreeAll() {
  // The buffers go first, since clearing the list would lose their indexes.
  for (const RelySentPacket& p : s_sent) Buffer_Free(p.buffer);
  s_sent.clear();
  s_peers.clear();
  s_nextId = 1;
}
