// Buffers for the tests of save records: a grow buffer to write into and a
// fixed buffer over a copy of bytes to read back from.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "Files/Buffer/IBuffer.h"

class GrowBuffer : public Buffer_Standard {
 public:
  explicit GrowBuffer(int32_t alignment = 1) : Buffer_Standard(0, BUFFER_GROW, alignment) {}
  // The bytes written so far.
  std::vector<uint8_t> Bytes() const {
    return m_pData ? std::vector<uint8_t>(m_pData, m_pData + m_UsedSize) : std::vector<uint8_t>();
  }
};

class ReadBuffer : public Buffer_Standard {
 public:
  ReadBuffer(const uint8_t* data, size_t size, int32_t alignment = 1)
      : Buffer_Standard(static_cast<int32_t>(size), BUFFER_FIXED, alignment) {
    if (size) std::memcpy(m_pData, data, size);
    m_UsedSize = static_cast<int32_t>(size);
  }
  explicit ReadBuffer(const std::vector<uint8_t>& bytes, int32_t alignment = 1)
      : ReadBuffer(bytes.data(), bytes.size(), alignment) {}
};
