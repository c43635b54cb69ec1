/*
 * Implements a growable byte buffer with one position shared by reading and writing. Every typed
 * write and WriteBlock goes through Ensure, which grows the block or replaces a borrowed one by an
 * own copy, while reads are cut to what Remaining reports. m_size is the size of the block, spare
 * room from growth included, so after writing it is the position that tells where the data ends.
 * Data just written must be rewound with Seek before it can be read.
 */
#include "Files/Support/Support_Stream.h"

#include <algorithm>
#include <cstring>

#include "Files/IO/FileAccess.h"
#include "Platform/MemoryManager.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

CStream::CStream(int64_t size) {
  if (size > 0) {
    m_data = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(static_cast<size_t>(size)));
    m_size = static_cast<uint64_t>(size);
  }
}

// A borrowed block belongs to someone else, so nothing is released and the fields keep their
// values; callers that reuse the stream reset them themselves. The position is never touched here.
void CStream::Free() {
  if (m_borrowed) return;
  MEM_FREE(m_data);
  m_data = nullptr;
  m_size = 0;
}

void CStream::Attach(void* block, int64_t size) {
  m_data = static_cast<uint8_t*>(block);
  m_size = size > 0 ? static_cast<uint64_t>(size) : 0;
  m_position = 0;
}

// The stream is emptied first, so a missing file or an offset outside it leaves it empty. A save
// file hides a bundled one of the same name. With 10 bytes and offset 4, the last 6 are copied.
void CStream::LoadFromFile(const char* name, int64_t offset) {
  Free();
  m_borrowed = false;
  m_data = nullptr;
  m_size = 0;
  m_position = 0;
  if (!name) return;
  size_t length = 0;
  char* contents = nullptr;
  if (File_SaveExists(name))
    contents = File_ReadSaveFile(name, &length);
  else if (File_BundleExists(name))
    contents = File_ReadBundleFile(name, &length);
  if (!contents) return;
  if (offset >= 0 && static_cast<uint64_t>(offset) < length) {
    const size_t n = length - static_cast<size_t>(offset);
    m_data = static_cast<uint8_t*>(MEM_ALLOC(n));
    if (m_data) {
      std::memcpy(m_data, contents + offset, n);
      m_size = n;
    }
  }
  MEM_FREE(contents);
}

int64_t CStream::ReadSubStream(CStream* parent, int64_t count, bool borrow) {
  Free();
  m_data = nullptr;
  m_size = 0;
  m_position = 0;
  m_borrowed = borrow;
  if (!parent) return 0;
  // A count of 0 means the whole parent from its start, and the answer is still 0. With data to
  // copy, this stream gets its own block even when borrow is set, because WriteBlock goes through
  // Ensure.
  if (count == 0) {
    parent->m_position = 0;
    WriteBlock(parent->m_data, static_cast<int32_t>(std::min<uint64_t>(parent->m_size, INT32_MAX)));
    parent->m_position = static_cast<int64_t>(parent->m_size);
    return 0;
  }
  // The window stays inside the parent: a count beyond what it has is cut.
  const uint64_t n = count < 0 ? 0 : std::min<uint64_t>(static_cast<uint64_t>(count), parent->Remaining());
  if (borrow) {
    // The window points into the parent's block and is valid only while the parent keeps that
    // block; growing or freeing the parent ends it. The position goes to the end, as it does after
    // a copy.
    m_data = n ? parent->m_data + parent->m_position : nullptr;
    m_size = n;
    m_position = static_cast<int64_t>(n);
  } else {
    WriteBlock(parent->m_data + parent->m_position, static_cast<int32_t>(std::min<uint64_t>(n, INT32_MAX)));
  }
  parent->m_position += static_cast<int64_t>(n);
  return static_cast<int64_t>(n);
}

// A length below 1 means up to the end, and a longer one is cut: size 10, start 4, length 20
// changes 6 bytes. The position plays no part. A second pass with the same seed and range restores
// the bytes.
void CStream::ApplyByteTable(int32_t seed, int64_t start, int64_t length) {
  if (!m_data || start < 0 || static_cast<uint64_t>(start) >= m_size) return;
  const uint64_t left = m_size - static_cast<uint64_t>(start);
  const uint64_t n = length < 1 ? left : std::min<uint64_t>(static_cast<uint64_t>(length), left);
  uint8_t table[256];
  Stream_ByteTable(seed, table);
  for (uint64_t i = 0; i < n; ++i) m_data[start + i] = table[m_data[start + i]];
}

void Stream_ByteTable(int32_t seed, uint8_t table[256]) {
  // The generator below only shifts and xors, so a state of zero would stay zero for good; seed 0
  // therefore gets a fixed nonzero start.
  uint32_t state = seed ? static_cast<uint32_t>(seed) : 0x9E3779B9u;
  auto next = [&state]() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  uint8_t order[256];
  for (int i = 0; i < 256; ++i) order[i] = static_cast<uint8_t>(i);
  // Shuffles the 256 byte values. The draw order and the loop direction decide the table, so
  // changing either makes data coded earlier unreadable.
  for (int i = 255; i > 0; --i) std::swap(order[i], order[next() % static_cast<uint32_t>(i + 1)]);
  for (int i = 0; i < 256; i += 2) {
    // Neighbours in the shuffled order swap with each other: if it starts 7, 200, then table[7] is
    // 200 and table[200] is 7. This makes the table its own inverse, and no byte maps to itself.
    table[order[i]] = order[i + 1];
    table[order[i + 1]] = order[i];
  }
}

// Origin 0 counts from the start, 1 from the position, 2 from the end; any other value just
// reports the position. The result is not clamped to the block. From the start the offset is taken
// as unsigned, so -1 lands far past the end.
uint32_t CStream::Seek(int32_t offset, int16_t origin) {
  switch (origin) {
    case 0: m_position = static_cast<uint32_t>(offset); break;
    case 1: m_position += offset; break;
    case 2: m_position = static_cast<int64_t>(m_size) + offset; break;
    default: break;
  }
  return static_cast<uint32_t>(m_position);
}

int64_t CStream::Read(void* destination, int64_t count) {
  if (!destination || count <= 0) return 0;
  const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(count), Remaining());
  if (n == 0) return 0;
  std::memcpy(destination, m_data + m_position, n);
  m_position += static_cast<int64_t>(n);
  return static_cast<int64_t>(n);
}

// All or nothing: with too few bytes left it returns zero and does not advance, so a zero alone
// does not tell a stored value from the end of data. memcpy is used because the position need not
// be aligned for T.
template <typename T>
T CStream::ReadValue() {
  T v{};
  if (Remaining() < sizeof v) return T{};
  std::memcpy(&v, m_data + m_position, sizeof v);
  m_position += sizeof v;
  return v;
}

int32_t CStream::ReadInteger() { return ReadValue<int32_t>(); }

int64_t CStream::ReadInt64() { return ReadValue<int64_t>(); }

double CStream::ReadDouble() { return ReadValue<double>(); }

// Reads what WriteString wrote: a 4-byte length, then the characters without a terminator, which
// the extra cleared byte supplies. An empty string comes back as null. The caller owns the block.
char* CStream::ReadString() {
  if (Remaining() < 4) return nullptr;
  const int32_t length = ReadInteger();
  if (length <= 0) return nullptr;
  // The block holds what the stream still has, not what the length claims:
  // a damaged length cannot ask for more memory than the data.
  const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(length), Remaining());
  char* text = static_cast<char*>(MEM_ALLOC_CLEAR(static_cast<size_t>(n) + 1));
  Read(text, static_cast<int64_t>(n));
  return text;
}

// Makes room for needed bytes at the position, in a block this stream owns. Growth takes the
// larger of double the size and the exact need: with size 16 and position 10, 10 more bytes give
// 32, and 100 more give 110.
bool CStream::Ensure(uint64_t needed) {
  const uint64_t position = m_position > 0 ? static_cast<uint64_t>(m_position) : 0;
  if (position + needed <= m_size && !m_borrowed) return true;
  if (position + needed <= m_size && m_borrowed) {
    // Writing into a borrowed block: take a copy of our own first.
    auto* copy = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(static_cast<size_t>(m_size)));
    std::memcpy(copy, m_data, static_cast<size_t>(m_size));
    m_data = copy;
    m_borrowed = false;
    return true;
  }
  const uint64_t grown = std::max(m_size * 2, position + needed);
  uint8_t* block;
  // A borrowed block cannot be reallocated, so its bytes move to a new one.
  if (m_borrowed) {
    block = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(static_cast<size_t>(grown)));
    if (m_data && m_size) std::memcpy(block, m_data, static_cast<size_t>(m_size));
    m_borrowed = false;
  } else {
    block = static_cast<uint8_t*>(MEM_REALLOC(m_data, static_cast<size_t>(grown)));
    if (!block) return false;
    // Clearing the new part means a write after a seek past the end leaves zeros in the gap.
    std::memset(block + m_size, 0, static_cast<size_t>(grown - m_size));
  }
  m_data = block;
  m_size = grown;
  return true;
}

template <typename T>
void CStream::WriteValue(T value) {
  if (!Ensure(sizeof value)) return;
  std::memcpy(m_data + m_position, &value, sizeof value);
  m_position += sizeof value;
}

void CStream::WriteInt32(int32_t value) { WriteValue(value); }

void CStream::WriteInt64(int64_t value) { WriteValue(value); }

void CStream::WriteDouble(double value) { WriteValue(value); }

// "abc" takes 7 bytes, 4 for the length and 3 for the text. Null is written like an empty string,
// as a length of 0 alone.
void CStream::WriteString(const char* text) {
  const size_t n = text ? std::strlen(text) : 0;
  WriteInt32(static_cast<int32_t>(n));
  WriteBlock(text, static_cast<int32_t>(n));
}

int32_t CStream::WriteBlock(const void* block, int32_t count) {
  if (!block || count <= 0) return 0;
  if (!Ensure(static_cast<uint64_t>(count))) return 0;
  std::memcpy(m_data + m_position, block, static_cast<size_t>(count));
  m_position += count;
  return count;
}

// Covers the bytes before the position, not the whole block, which may hold unused room. A stream
// rewound to the start therefore gives null. Bytes 26 and 255 become "1AFF", and the caller frees
// the text.
char* CStream::ToHex() const {
  if (m_position <= 0) return nullptr;
  static const char kDigits[] = "0123456789ABCDEF";
  const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(m_position), m_size);
  char* text = static_cast<char*>(MEM_ALLOC(static_cast<size_t>(n) * 2 + 1));
  for (uint64_t i = 0; i < n; i++) {
    text[2 * i] = kDigits[m_data[i] >> 4];
    text[2 * i + 1] = kDigits[m_data[i] & 15];
  }
  text[2 * n] = 0;
  return text;
}

// Null or empty text leaves the stream alone, but text without a leading hex pair empties it.
// Decoding stops at the first character that is not hex and drops a lone last digit, so "1A2"
// gives one byte, 26. The terminator is not hex either, which keeps the scan inside the text.
void CStream::FromHex(const char* text) {
  if (!text || !*text) return;
  size_t pairs = 0;
  while (HexValue(text[2 * pairs]) >= 0 && HexValue(text[2 * pairs + 1]) >= 0) pairs++;
  Free();
  m_borrowed = false;
  m_data = pairs ? static_cast<uint8_t*>(MEM_ALLOC(pairs)) : nullptr;
  for (size_t i = 0; i < pairs; i++)
    m_data[i] = static_cast<uint8_t>(HexValue(text[2 * i]) << 4 | HexValue(text[2 * i + 1]));
  m_size = pairs;
  m_position = 0;
}
