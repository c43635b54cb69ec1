// Reads of fields at any alignment, for data already known to lie inside its
// buffer (the caller checks the bounds): little-endian 32-bit fields, and
// values in the machine's own order (a memcpy, which compiles to one plain
// load where the machine allows unaligned loads).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

inline uint32_t Bytes_U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline int32_t Bytes_I32(const uint8_t* p) { return static_cast<int32_t>(Bytes_U32(p)); }

inline float Bytes_F32(const uint8_t* p) { return std::bit_cast<float>(Bytes_U32(p)); }

// The value of type T stored at p, in the machine's order.
template <typename T>
inline T Bytes_Load(const void* p) {
  static_assert(std::is_trivially_copyable_v<T>);
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// Stores value at p, in the machine's order.
template <typename T>
inline void Bytes_Store(void* p, T value) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memcpy(p, &value, sizeof value);
}
