// SHA-1 (FIPS 180-1) in the structure of RFC 3174: reset a context, feed it
// bytes, then take the result; the digest is the five intermediate hash words,
// first word first. Shared by the digest built-ins, the buffer digests, the
// WebSocket upgrade and the machine header of secure ds maps.
#pragma once

#include <cstdint>

struct SHA1Context {
  uint32_t intermediateHash[5];
  uint32_t lengthLow;   // bits hashed, low word
  uint32_t lengthHigh;  // bits hashed, high word
  uint8_t messageBlock[64];
  int32_t messageBlockIndex;
  int32_t computed;   // padding applied: no more input
  int32_t corrupted;  // input after the result, or a message too long
};

void SHA1Reset(SHA1Context* context);
// A length of 0 does nothing; input to a computed context corrupts it.
void SHA1Input(SHA1Context* context, const void* bytes, uint32_t length);
// Pads the message the first time; 1 on success, 0 for a corrupted context.
int SHA1Result(SHA1Context* context);
void SHA1PadMessage(SHA1Context* context);
void SHA1ProcessMessageBlock(SHA1Context* context);

// The digest of a context whose result was taken, as 40 lowercase
// hexadecimal digits and a terminating zero (out holds 41 bytes).
void SHA1_ToHex(const SHA1Context* context, char out[41]);
// The digest of `length` bytes as 40 lowercase hexadecimal digits and a
// terminating zero (out holds 41 bytes).
void SHA1_HexDigest(const void* bytes, uint32_t length, char out[41]);
