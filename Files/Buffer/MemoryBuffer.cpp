// A growing in-memory buffer for typed reads and writes.
#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/RefString.h"

// Values of different types share one byte vector and one cursor, m_pos, which both reading and
// writing advance. Write and Read first round the cursor up to the alignment; Write then stores
// through Put, which grows the vector, while Read fetches numbers through Take, which refuses to
// pass the end, and scans for the terminator of a string. No type tag is stored, so data must be
// read with the types and order it was written in. Both return 0 on success and -1 for an unknown
// type; Read returns -2 when data runs out.
MemoryBuffer::MemoryBuffer(const uint8_t* data, size_t size, int alignment)
    : m_data(data, data + size), m_alignment(alignment < 1 ? 1 : alignment) {}

void MemoryBuffer::Align() {
  const size_t a = static_cast<size_t>(m_alignment);
  // Rounds up to a multiple of a, which need not be a power of two: position 5 with alignment 4
  // gives 8 / 4 * 4 = 8. The constructor keeps the alignment at 1 or more, so this never divides
  // by zero.
  m_pos = (m_pos + a - 1) / a * a;
}

void MemoryBuffer::Put(const void* in, size_t n) {
  if (m_data.size() < m_pos + n) m_data.resize(m_pos + n);
  std::memcpy(m_data.data() + m_pos, in, n);
  m_pos += n;
}

bool MemoryBuffer::Take(void* out, size_t n) {
  // Align can leave the cursor beyond the end, where the unsigned subtraction would wrap to a huge
  // count, so the position is tested first.
  if (m_pos > m_data.size() || m_data.size() - m_pos < n) return false;
  std::memcpy(out, m_data.data() + m_pos, n);
  m_pos += n;
  return true;
}

int64_t MemoryBuffer::BytesLeft() const {
  return m_pos >= m_data.size() ? 0 : static_cast<int64_t>(m_data.size() - m_pos);
}

int MemoryBuffer::Write(int32_t type, const RValue* value) {
  Align();
  // Padding skipped by Align becomes real zero bytes, even when the type is then rejected.
  if (m_data.size() < m_pos) m_data.resize(m_pos);
  switch (type) {
    case BUFFER_S32:
    case BUFFER_U32: {
      const int32_t v = value->Kind() == VALUE_INT64 ? static_cast<int32_t>(value->v64)
                        : value->Kind() == VALUE_INT32 ? value->v32
                                                       : static_cast<int32_t>(Real_TruncInt64(RValue_ToReal(value)));
      Put(&v, sizeof v);
      return 0;
    }
    case BUFFER_F32: {
      const float v = static_cast<float>(RValue_ToReal(value));
      Put(&v, sizeof v);
      return 0;
    }
    case BUFFER_F64: {
      const double v = RValue_ToReal(value);
      Put(&v, sizeof v);
      return 0;
    }
    case BUFFER_U64: {
      const int64_t v = RValue_ToInt64(value);
      Put(&v, sizeof v);
      return 0;
    }
    case BUFFER_STRING: {
      const char* s = RValue_GetString(value);
      const size_t n = s ? std::strlen(s) : 0;
      Put(s ? s : "", n + 1);
      return 0;
    }
    default:
      return -1;
  }
}

int MemoryBuffer::Read(int32_t type, RValue* out) {
  Align();
  RValue_Free(out);
  // A failed read leaves the real 0 here, and the 32-bit and floating cases need only fill in val.
  RValue_SetReal(out, 0.0);
  switch (type) {
    case BUFFER_S32: {
      int32_t v;
      if (!Take(&v, sizeof v)) return -2;
      out->val = v;
      return 0;
    }
    case BUFFER_U32: {
      uint32_t v;
      if (!Take(&v, sizeof v)) return -2;
      out->val = v;
      return 0;
    }
    case BUFFER_F32: {
      float v;
      if (!Take(&v, sizeof v)) return -2;
      out->val = v;
      return 0;
    }
    case BUFFER_F64: {
      double v;
      if (!Take(&v, sizeof v)) return -2;
      out->val = v;
      return 0;
    }
    case BUFFER_U64: {
      int64_t v;
      if (!Take(&v, sizeof v)) return -2;
      RValue_SetInt64(out, v);
      return 0;
    }
    case BUFFER_STRING: {
      if (m_pos >= m_data.size()) return -2;
      const void* end = std::memchr(m_data.data() + m_pos, 0, m_data.size() - m_pos);
      if (end == nullptr) {
        m_pos = m_data.size();
        return -2;
      }
      const size_t n = static_cast<const uint8_t*>(end) - (m_data.data() + m_pos);
      RValue_SetStringN(out, reinterpret_cast<const char*>(m_data.data() + m_pos), static_cast<int32_t>(n));
      m_pos += n + 1;
      return 0;
    }
    default:
      return -1;
  }
}
