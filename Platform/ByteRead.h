// Little-endian reads of 32-bit fields at any alignment, for data already known
// to lie inside its buffer (the caller checks the bounds).
#pragma once

#include <cstdint>
#include <cstring>

inline uint32_t Bytes_U32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline int32_t Bytes_I32(const uint8_t* p) { return static_cast<int32_t>(Bytes_U32(p)); }

inline float Bytes_F32(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}
