// Reliable UDP: numbered, checked datagrams kept and sent again until the
// peer acknowledges them; received ids acknowledged about once a second.
// Datagram: u32 checksum of bytes 4 to the end, u8 type (0 unnumbered,
// 1 reliable data, 2 ack list), 3 zero bytes, u32 sequence id (types 1 and
// 2), then the data or the acknowledged ids.
#pragma once

#include <cstdint>

enum RelyType : uint8_t { RELY_UNNUMBERED = 0, RELY_DATA = 1, RELY_ACKS = 2 };

constexpr int32_t RELY_HEADER = 12;
constexpr int32_t RELY_UNNUMBERED_HEADER = 8;
constexpr int32_t RELY_RING = 255;
constexpr float RELY_RESEND_SECONDS = 3.0f;
constexpr float RELY_ACK_SECONDS = 1.0f;

// Checks one datagram from host:port on a socket entry. Gives where the data
// to post begins (*offset its offset in the datagram), or null when nothing
// is to be posted: a wrong checksum, a datagram shorter than its header, a
// duplicate, an ack list or an unknown type.
const uint8_t* RELY_Receive(int32_t socketIndex, const uint8_t* datagram, int32_t length, const char* host, int32_t port,
                            int32_t* offset);
// Sends the first size bytes of a buffer as a reliable datagram (kept for
// resending whatever the send gave): the data bytes sent, -4 when no more
// than the header went out, or the negative send result.
int32_t RELY_SendReliable(int32_t socketIndex, const char* host, int32_t port, int32_t bufferIndex, int32_t size);
// Once per frame: overdue acks, then the resends.
void RELY_Tick();

// Sends a finished datagram bare; size -1 sends the buffer's whole contents.
int32_t RELY_SendRaw(int32_t socketIndex, const char* host, int32_t port, int32_t bufferIndex, int32_t size);
// Drops the first kept datagram with the id; true when one was dropped.
bool RELY_Acknowledge(uint32_t id);
// False (after "Already received packet %d from %s:%d\n") for a duplicate.
bool RELY_RecordReceived(int32_t socketIndex, const char* host, int32_t port, uint32_t id);

// Kept datagrams and known peers (for diagnostics and tests).
int32_t RELY_SentCount();
int32_t RELY_PeerCount();
// Forgets every peer and kept datagram (freeing their buffers) and restarts
// the sequence at 1: at shutdown.
void RELY_FreeAll();
