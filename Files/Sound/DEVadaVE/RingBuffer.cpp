/*
 * Moves bytes through a circular buffer under a mutex. Write advances only the write position and
 * Read only the read position; both wrap modulo the size, and equal positions mean empty.
 */
#include "Files/Sound/DEVadaVE/RingBuffer.h"

#include <cstring>

#include "Platform/MemoryManager.h"

RingBuffer::RingBuffer(uint32_t size) : m_size(size < 1 ? 1 : size) {
  m_data = static_cast<uint8_t*>(MemoryManager_Alloc(m_size, "RingBuffer", 10, true));
}

RingBuffer::~RingBuffer() { MemoryManager_Free(m_data); }

uint32_t RingBuffer::Available() {
  m_mutex.Lock();
  uint32_t available = (m_writePos + m_size - m_readPos) % m_size;
  m_mutex.Unlock();
  return available;
}

uint32_t RingBuffer::Read(void* dst, uint32_t n) {
  // Counted before the lock is taken: with one reader, a write in between can only make this too
  // low.
  uint32_t available = Available();
  m_mutex.Lock();
  uint32_t count = n < available ? n : available;
  uint32_t first = m_size - m_readPos < count ? m_size - m_readPos : count;
  std::memcpy(dst, m_data + m_readPos, first);
  std::memcpy(static_cast<uint8_t*>(dst) + first, m_data, count - first);
  m_readPos = (m_readPos + count) % m_size;
  m_mutex.Unlock();
  return count;
}

uint32_t RingBuffer::Write(const void* src, uint32_t n) {
  m_mutex.Lock();
  // The -1 keeps a full ring from looking empty: size 8, read 2, write 6 gives 3 free beside 4
  // readable.
  uint32_t free = (m_readPos + m_size - m_writePos - 1) % m_size;
  uint32_t count = n < free ? n : free;
  uint32_t first = m_size - m_writePos < count ? m_size - m_writePos : count;
  std::memcpy(m_data + m_writePos, src, first);
  std::memcpy(m_data, static_cast<const uint8_t*>(src) + first, count - first);
  m_writePos = (m_writePos + count) % m_size;
  m_mutex.Unlock();
  return count;
}
