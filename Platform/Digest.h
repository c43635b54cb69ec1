// MD5 (RFC 1321) and SHA-1 (FIPS 180-1, in the structure of RFC 3174) digests,
// fed in pieces. Buffer digests, the digest built-ins and the WebSocket
// upgrade call these routines.
#pragma once

#include <cstdint>

struct MD5_CTX {
  uint32_t count[2];  // bits hashed, low word first
  uint32_t state[4];
  uint8_t buffer[64];
  uint8_t digest[16];  // filled by MD5Final
};

void MD5Init(MD5_CTX* context);
void MD5Update(MD5_CTX* context, const void* bytes, uint32_t length);
void MD5Final(MD5_CTX* context);
void MD5Transform(uint32_t state[4], const uint32_t block[16]);

struct SHA1Context {
  uint32_t Intermediate_Hash[5];  // the digest once SHA1Result succeeded
  uint32_t Length_Low;            // bits hashed
  uint32_t Length_High;
  uint8_t Message_Block[64];
  int32_t Message_Block_Index;
  int32_t Computed;
  int32_t Corrupted;
};

void SHA1Reset(SHA1Context* context);
void SHA1Input(SHA1Context* context, const void* bytes, uint32_t length);
// 1, or 0 when the context is corrupted (input after the result, or a
// message longer than 2^64 bits).
int SHA1Result(SHA1Context* context);
void SHA1PadMessage(SHA1Context* context);
void SHA1ProcessMessageBlock(SHA1Context* context);

// Lower-case hex texts: 32 digits from the MD5 digest bytes, 40 from the five
// SHA-1 words; `out` holds 33 / 41 bytes with the terminator.
void MD5_ToHex(const MD5_CTX* context, char out[33]);
void SHA1_ToHex(const SHA1Context* context, char out[41]);
