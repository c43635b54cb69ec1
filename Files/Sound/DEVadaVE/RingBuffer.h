// A byte ring for one writer and one reader (the recording thread and the
// main thread). One byte always stays free, so it holds at most size - 1.
#pragma once

#include <cstdint>

#include "Platform/Mutex.h"

class RingBuffer {
 public:
  explicit RingBuffer(uint32_t size);
  ~RingBuffer();
  RingBuffer(const RingBuffer&) = delete;
  RingBuffer& operator=(const RingBuffer&) = delete;

  uint32_t Size() const { return m_size; }
  // Bytes readable.
  uint32_t Available();
  // Copies out up to n bytes; answers the bytes moved.
  uint32_t Read(void* dst, uint32_t n);
  // Copies in up to n bytes (what does not fit is dropped); answers the bytes moved.
  uint32_t Write(const void* src, uint32_t n);

 private:
  Mutex m_mutex{"QBRingBufferMutex"};
  uint8_t* m_data;
  uint32_t m_size;
  uint32_t m_readPos = 0;
  uint32_t m_writePos = 0;
};
