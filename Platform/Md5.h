// MD5 (RFC 1321) digests, fed in pieces. Buffer digests and the digest
// built-ins call these routines; SHA-1 is Platform/Sha1.h.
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

// The digest bytes as 32 lowercase hexadecimal digits and a terminating zero
// (out holds 33 bytes).
void MD5_ToHex(const MD5_CTX* context, char out[33]);
