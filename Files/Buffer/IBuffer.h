// The typed buffer interface the value code reads and writes through, and a
// small in-memory buffer. Only what value and instance save records need is
// here (s32, u32, f32, f64, u64 and strings).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Files/Code/RValue.h"

// Buffer data types.
enum BufferDataType : int32_t {
  BUFFER_U8 = 1,
  BUFFER_S8 = 2,
  BUFFER_U16 = 3,
  BUFFER_S16 = 4,
  BUFFER_U32 = 5,
  BUFFER_S32 = 6,
  BUFFER_F16 = 7,
  BUFFER_F32 = 8,
  BUFFER_F64 = 9,
  BUFFER_BOOL = 10,
  BUFFER_STRING = 11,
  BUFFER_U64 = 12,
  BUFFER_TEXT = 13,
};

struct IBuffer {
  virtual ~IBuffer() = default;
  // Aligns the position to the buffer's alignment, converts the value to the
  // type and writes it, advancing. 0 ok, -1 unknown type, -2 no room.
  virtual int Write(int32_t type, const RValue* value) = 0;
  // Aligns the position and reads one value of the type (a real for numeric
  // types, VALUE_INT64 for u64, a new string value for texts), advancing.
  // Past the end: -2 and the value is the real 0.
  virtual int Read(int32_t type, RValue* out) = 0;
  // Bytes between the read position and the end of the data.
  virtual int64_t BytesLeft() const = 0;
};

// A growing in-memory buffer with a chosen alignment (1, 2, 4 or 8 ...).
class MemoryBuffer : public IBuffer {
 public:
  explicit MemoryBuffer(int alignment = 1) : m_alignment(alignment < 1 ? 1 : alignment) {}
  MemoryBuffer(const uint8_t* data, size_t size, int alignment = 1);

  int Write(int32_t type, const RValue* value) override;
  int Read(int32_t type, RValue* out) override;
  int64_t BytesLeft() const override;

  const std::vector<uint8_t>& Bytes() const { return m_data; }
  size_t Position() const { return m_pos; }
  void Seek(size_t pos) { m_pos = pos < m_data.size() ? pos : m_data.size(); }

 private:
  void Align();
  bool Take(void* out, size_t n);
  void Put(const void* in, size_t n);

  std::vector<uint8_t> m_data;
  size_t m_pos = 0;
  int m_alignment;
};
