// The event map of an object type: (type, subtype) -> CEvent, an open-
// addressing Robin Hood map keyed by one 64-bit word.
#pragma once

#include <cstdint>

#include "Platform/Hash.h"

class CEvent;

// The subtype in the low 32 bits, the type in the high 32 bits; a negative
// subtype also sets every high bit.
inline int64_t EventMap_Key(int32_t type, int32_t subtype) {
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(type)) << 32) |
                              static_cast<uint64_t>(static_cast<int64_t>(subtype)));
}

// The upper 32 bits of key x 0x9E3779B97F4A7C55 (mod 2^64), plus 1, bit 31 cleared.
inline uint32_t EventMap_Hash(int64_t key) {
  const uint64_t product = static_cast<uint64_t>(key) * 0x9E3779B97F4A7C55ull;
  return (static_cast<uint32_t>(product >> 32) + 1u) & 0x7FFFFFFFu;
}

struct EventMapKeyOps {
  static uint32_t Hash(int64_t key) { return EventMap_Hash(key); }
  static bool Equal(int64_t a, int64_t b) { return a == b; }
};

using CEventMap = CHashMap<int64_t, CEvent*, EventMapKeyOps>;
