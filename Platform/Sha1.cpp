/*
 * Computes SHA-1 digests incrementally. Input bytes collect in a 64-byte block, and each full
 * block is folded into the five hash words. Taking the result pads the last block, appends the
 * message length in bits and folds once more. A context must be reset before its first input, and
 * again before it is reused for another message.
 */
#include "Platform/Sha1.h"

#include <cstdio>

namespace {

// The bit count must be 1 to 31, since a shift by 32 is undefined; the callers use 1, 5 and 30.
constexpr uint32_t RotateLeft(uint32_t word, int bits) { return (word << bits) | (word >> (32 - bits)); }

}  // namespace

void SHA1Reset(SHA1Context* context) {
  context->lengthLow = 0;
  context->lengthHigh = 0;
  context->messageBlockIndex = 0;
  context->intermediateHash[0] = 0x67452301u;
  context->intermediateHash[1] = 0xEFCDAB89u;
  context->intermediateHash[2] = 0x98BADCFEu;
  context->intermediateHash[3] = 0x10325476u;
  context->intermediateHash[4] = 0xC3D2E1F0u;
  context->computed = 0;
  context->corrupted = 0;
}

void SHA1Input(SHA1Context* context, const void* bytes, uint32_t length) {
  if (length == 0) return;
  if (context->computed || context->corrupted) {
    context->corrupted = 1;
    return;
  }
  const auto* in = static_cast<const uint8_t*>(bytes);
  while (length-- && !context->corrupted) {
    context->messageBlock[context->messageBlockIndex++] = *in++;
    // The length counts bits, so the low word wraps to 0 after 2^29 bytes and carries into the
    // high word.
    context->lengthLow += 8;
    if (context->lengthLow == 0) {
      context->lengthHigh++;
      if (context->lengthHigh == 0) context->corrupted = 1;  // message too long
    }
    if (context->messageBlockIndex == 64) SHA1ProcessMessageBlock(context);
  }
}

void SHA1ProcessMessageBlock(SHA1Context* context) {
  static constexpr uint32_t kConstants[4] = {0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu, 0xCA62C1D6u};
  uint32_t w[80];
  for (int t = 0; t < 16; t++) {
    const uint8_t* b = &context->messageBlock[t * 4];
    // Bytes are assembled most significant first, whatever the machine's own byte order.
    w[t] = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
  }
  for (int t = 16; t < 80; t++) w[t] = RotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

  uint32_t a = context->intermediateHash[0], b = context->intermediateHash[1], c = context->intermediateHash[2],
           d = context->intermediateHash[3], e = context->intermediateHash[4];
  for (int t = 0; t < 80; t++) {
    uint32_t f;
    if (t < 20)
      f = (b & c) | (~b & d);
    else if (t < 40)
      f = b ^ c ^ d;
    else if (t < 60)
      f = (b & c) | (b & d) | (c & d);
    else
      f = b ^ c ^ d;
    // Unsigned sums wrap modulo 2^32 as the algorithm requires. The constant changes every 20
    // rounds: round 45 uses index 2.
    const uint32_t temp = RotateLeft(a, 5) + f + e + w[t] + kConstants[t / 20];
    e = d;
    d = c;
    c = RotateLeft(b, 30);
    b = a;
    a = temp;
  }
  context->intermediateHash[0] += a;
  context->intermediateHash[1] += b;
  context->intermediateHash[2] += c;
  context->intermediateHash[3] += d;
  context->intermediateHash[4] += e;
  // Both SHA1Input and the padding code rely on this rewind to start filling the next block at
  // byte 0.
  context->messageBlockIndex = 0;
}

void SHA1PadMessage(SHA1Context* context) {
  // The marker byte and the 8-byte length must both fit. With 55 bytes pending the marker takes
  // byte 55 and the length bytes 56 to 63; with 56 pending, a second block is needed for the
  // length.
  if (context->messageBlockIndex > 55) {
    context->messageBlock[context->messageBlockIndex++] = 0x80;
    while (context->messageBlockIndex < 64) context->messageBlock[context->messageBlockIndex++] = 0;
    SHA1ProcessMessageBlock(context);
    while (context->messageBlockIndex < 56) context->messageBlock[context->messageBlockIndex++] = 0;
  } else {
    context->messageBlock[context->messageBlockIndex++] = 0x80;
    while (context->messageBlockIndex < 56) context->messageBlock[context->messageBlockIndex++] = 0;
  }
  const uint32_t words[2] = {context->lengthHigh, context->lengthLow};
  for (int i = 0; i < 2; i++)
    for (int k = 0; k < 4; k++) context->messageBlock[56 + i * 4 + k] = uint8_t(words[i] >> (24 - 8 * k));
  SHA1ProcessMessageBlock(context);
}

int SHA1Result(SHA1Context* context) {
  if (context->corrupted) return 0;
  // Padding changes the hash words, so it is done once; repeated calls leave the digest as it is.
  if (!context->computed) {
    SHA1PadMessage(context);
    // The message is gone from the block once it has been hashed.
    for (uint8_t& byte : context->messageBlock) byte = 0;
    context->lengthLow = 0;
    context->lengthHigh = 0;
    context->computed = 1;
  }
  return 1;
}

void SHA1_ToHex(const SHA1Context* context, char out[41]) {
  // Each call writes eight digits and a terminator that the next call overwrites; the last
  // terminator lands in out[40].
  for (int i = 0; i < 5; i++) std::snprintf(out + i * 8, 9, "%08x", context->intermediateHash[i]);
}

void SHA1_HexDigest(const void* bytes, uint32_t length, char out[41]) {
  SHA1Context context;
  SHA1Reset(&context);
  SHA1Input(&context, bytes, length);
  SHA1Result(&context);
  SHA1_ToHex(&context, out);
}
