// Little-endian reads of 32-bit fields at any alignment, for data already known
// to lie inside its buffer (the caller checks the bounds).
#pragma once

#include <bit>
#include <cstdint>

inline uint32_t Bytes_U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline int32_t Bytes_I32(const uint8_t* p) { return static_cast<int32_t>(Bytes_U32(p)); }

inline float Bytes_F32(const uint8_t* p) { return std::bit_cast<float>(Bytes_U32(p)); }
