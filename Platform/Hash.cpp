/*
 * Turns a run of bytes into a 32-bit hash: whole four-byte blocks first, then the one to three
 * bytes left over, then a final mix that spreads the bits.
 */
#include "Platform/Hash.h"

// MurmurHash3, x86 32-bit variant.
uint32_t Hash_Murmur3(const void* data, size_t length, uint32_t seed) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  const size_t blocks = length / 4;
  const uint32_t c1 = 0xcc9e2d51u;
  const uint32_t c2 = 0x1b873593u;
  uint32_t h = seed;
  for (size_t i = 0; i < blocks; i++) {
    uint32_t k;
    // Copying allows data at any alignment; the value follows the machine's byte order.
    std::memcpy(&k, bytes + i * 4, 4);
    k *= c1;
    k = (k << 15) | (k >> 17);
    k *= c2;
    h ^= k;
    h = (h << 13) | (h >> 19);
    h = h * 5 + 0xe6546b64u;
  }
  const uint8_t* tail = bytes + blocks * 4;
  uint32_t k = 0;
  // With length 7, one block is already mixed in and three tail bytes remain.
  switch (length & 3) {
    case 3: k ^= static_cast<uint32_t>(tail[2]) << 16; [[fallthrough]];
    case 2: k ^= static_cast<uint32_t>(tail[1]) << 8; [[fallthrough]];
    case 1:
      k ^= tail[0];
      k *= c1;
      k = (k << 15) | (k >> 17);
      k *= c2;
      h ^= k;
  }
  // Zero tail bytes leave h unchanged, so the length tells such inputs apart.
  h ^= static_cast<uint32_t>(length);
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
}
