// The buffer object: construction, aligned typed reads and writes, seeks,
// peeks and pokes, the block helpers and the byte-only fast buffer.
#include "Files/Buffer/IBuffer.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "Files/Buffer/BufferCodec.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RefString.h"
#include "Platform/MemoryManager.h"

namespace {

// Doubling from 1 rounds the request up to a power of two, so 5 gives 8 and 3000 stops at 1024.
// Zero and negative requests give 1. AlignUp and AlignPositionSlow mask with a - 1, which only
// works for powers of two.
int32_t EffectiveAlignment(int32_t requested) {
  int32_t a = 1;
  while (a < requested && a < BUFFER_MAX_ALIGNMENT) a <<= 1;
  return a;
}

uint8_t* AlignUp(uint8_t* p, int32_t alignment) {
  const uintptr_t a = static_cast<uintptr_t>(alignment);
  // Adding a - 1 and clearing the low bits moves up to the next multiple: 0x1003 with alignment 16
  // becomes 0x1010. The move is at most a - 1 bytes, which is why allocations carry an extra
  // m_Alignment bytes.
  return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + a - 1) & ~(a - 1));
}

// Copies of 1, 2, 4 or 8 bytes become single moves; others go to memcpy.
inline void CopyValue(uint8_t* to, const uint8_t* from, int64_t n) {
  switch (n) {
    case 1: *to = *from; return;
    case 2: std::memcpy(to, from, 2); return;
    case 4: std::memcpy(to, from, 4); return;
    case 8: std::memcpy(to, from, 8); return;
    default:
      if (n > 0) std::memcpy(to, from, static_cast<size_t>(n));
      return;
  }
}

// Positions are worked out in 64 bits and stored in 32, so sums that leave the range end at 0 or
// INT32_MAX instead of overflowing.
int32_t ClampPosition(int64_t p) { return p < 0 ? 0 : p > INT32_MAX ? INT32_MAX : static_cast<int32_t>(p); }

// Releases what the value held before the number goes in, so a reused out value does not leak its
// old string.
void SetReal(RValue* out, double d) {
  RValue_Free(out);
  RValue_SetReal(out, d);
}

}  // namespace

int32_t Buffer_SizeOfType(int32_t type) {
  // Indexed by BufferDataType. Slot 0 is filler, and slots 11 and 13 are 0 because strings and
  // texts have no fixed length.
  static const int32_t kSizes[14] = {0, 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8, 0};
  return type >= 1 && type <= 13 ? kSizes[type] : 0;
}

// ---------------------------------------------------------------------------
IBuffer::IBuffer() { RValue_SetUndefined(&m_Scratch); }

IBuffer::IBuffer(int32_t size, int32_t type, int32_t alignment) {
  // Set before anything can return early, because the destructor frees m_Scratch in every case.
  RValue_SetUndefined(&m_Scratch);
  m_Type = type;
  m_Alignment = EffectiveAlignment(alignment);
  if (size < 0) size = 0;
  // With size 10 and alignment 16 this asks for 26 bytes, so 10 remain wherever the aligned start
  // falls.
  m_AllocatedSize = static_cast<size_t>(size) + static_cast<size_t>(m_Alignment);
  m_pBlock = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(m_AllocatedSize));
  if (!m_pBlock) {
    // Out of memory: an empty buffer rather than one claiming bytes it lacks.
    m_AllocatedSize = 0;
    // m_Size is still 0 and m_pData null from the member initialisers, so later bounds checks
    // refuse access.
    return;
  }
  m_pData = AlignUp(m_pBlock, m_Alignment);
  m_Size = size;
}

IBuffer::~IBuffer() {
  // The allocation is m_pBlock; m_pData may lie some bytes inside it and must not be passed to the
  // memory manager.
  if (m_OwnsData) MEM_FREE(m_pBlock);
  m_pBlock = m_pData = nullptr;
  m_Size = m_UsedSize = 0;
  RValue_Free(&m_Scratch);
  RValue_SetUndefined(&m_Scratch);
}

Buffer_Standard::~Buffer_Standard() = default;
Buffer_Fast::~Buffer_Fast() = default;

void IBuffer::ConstructOver(void* data, int32_t size, int32_t type, int32_t alignment, bool owns) {
  // This tests the old ownership flag, so it has to run before m_OwnsData is replaced below. The
  // new data must not lie in the block being released here.
  if (m_OwnsData) MEM_FREE(m_pBlock);
  m_pBlock = m_pData = static_cast<uint8_t*>(data);
  m_Size = data && size > 0 ? size : 0;
  m_AllocatedSize = static_cast<size_t>(m_Size);
  m_Type = type;
  m_Alignment = EffectiveAlignment(alignment);
  m_OwnsData = owns;
  m_Position = m_UsedSize = m_WrapPhase = 0;
}

void IBuffer::RaiseUsed(int64_t end) {
  // A write that wrapped passes an end beyond the capacity: 20 in a 16-byte buffer becomes 16, so
  // the whole buffer counts as used. The used size is only raised here, not lowered.
  if (end > m_Size) end = m_Size;
  if (end > m_UsedSize) m_UsedSize = static_cast<int32_t>(end);
}

bool IBuffer::ResizeTo(int64_t newSize) {
  // While buffer sounds point into the block it may not move, so even a smaller size is refused.
  if (newSize < 0 || newSize > INT32_MAX || m_AudioRefCount > 0) return false;
  const size_t allocated = static_cast<size_t>(newSize) + static_cast<size_t>(m_Alignment);
  // The new block is obtained before the old one is touched, so a failure leaves the buffer
  // unchanged. It is cleared, so bytes gained by growing read as zero.
  auto* block = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(allocated));
  if (!block) return false;
  uint8_t* data = AlignUp(block, m_Alignment);
  const int64_t keep = std::min<int64_t>(m_Size, newSize);
  if (keep > 0 && m_pData) std::memcpy(data, m_pData, static_cast<size_t>(keep));
  // Released only after the kept bytes are copied. A view leaves its foreign block alone and owns
  // the new one from here on.
  if (m_OwnsData) MEM_FREE(m_pBlock);
  m_pBlock = block;
  m_AllocatedSize = allocated;
  m_pData = data;
  m_Size = static_cast<int32_t>(newSize);
  m_OwnsData = true;
  // A position outside the new size starts over at 0, and the alignment grid with it. Callers that
  // grow for a write keep their own copy of the start or size the block past the position.
  if (m_Position >= m_Size) {
    m_Position = 0;
    m_WrapPhase = 0;
  }
  // The used size covers at least the position and at most the capacity. Shrinking from 16 to 8
  // with 10 used gives 8.
  m_UsedSize = std::min(std::max(m_UsedSize, m_Position), m_Size);
  return true;
}

void IBuffer::Resize(int32_t newSize) {
  if (newSize < 0) return;
  // The answer is dropped: a refused resize leaves the buffer as it was, without a report.
  ResizeTo(newSize);
}

void IBuffer::AlignPositionSlow() {
  int64_t p = m_Position < 0 ? 0 : m_Position;
  const int64_t a = m_Alignment;
  if (a > 1) {
    // The alignment is a power of two.
    const int64_t phase = m_WrapPhase;
    // Alignment follows the unbroken stream of bytes, not the offset in the buffer, so the phase
    // is added before rounding and taken off again. With size 10 and alignment 4, position 9 goes
    // to 12, folds to 2 and leaves phase 2; the next call sees 2 + 2 = 4 and stays put.
    p = ((p + phase + a - 1) & ~(a - 1)) - phase;
  }
  if (Wraps() && p >= m_Size) {
    // Folding k whole buffers back moves the alignment grid by k * size.
    const int64_t k = p / m_Size;
    p -= k * m_Size;
    // Reducing both factors modulo the alignment keeps the product small without changing the
    // remainder.
    m_WrapPhase = static_cast<int32_t>((m_WrapPhase + (k % a) * (m_Size % a)) % a);
  }
  m_Position = ClampPosition(p);
}

int64_t IBuffer::BytesLeft() const {
  return m_Position >= 0 && m_Position < m_Size ? int64_t{m_Size} - m_Position : 0;
}

// ---------------------------------------------------------------------------
// Wrapping byte moves at the position: the position and the phase follow.
namespace {

// Works directly on the buffer's own position and phase. It needs a size above 0 and a position
// already below it, which Write and Read get by calling AlignPosition and testing Wraps() first.
struct WrapCursor {
  IBuffer* b;
  void Advance(int64_t n) {
    int64_t p = int64_t{b->m_Position} + n;
    const int64_t s = b->m_Size, a = b->m_Alignment;
    // Landing exactly on the end counts as a wrap, so the position stays below the size and the
    // next chunk is never empty.
    if (p >= s) {
      const int64_t k = p / s;
      p -= k * s;
      b->m_WrapPhase = static_cast<int32_t>((b->m_WrapPhase + (k % a) * (s % a)) % a);
    }
    b->m_Position = static_cast<int32_t>(p);
  }
  void Store(const uint8_t* bytes, int64_t n) {
    while (n > 0) {
      // A chunk stops at the end of the data. Eight bytes at position 14 of 16 go out as 2 bytes,
      // then 6 from offset 0, leaving the position at 6.
      const int64_t chunk = std::min<int64_t>(n, int64_t{b->m_Size} - b->m_Position);
      std::memcpy(b->m_pData + b->m_Position, bytes, static_cast<size_t>(chunk));
      bytes += chunk;
      n -= chunk;
      Advance(chunk);
    }
  }
  void Load(uint8_t* bytes, int64_t n) {
    while (n > 0) {
      const int64_t chunk = std::min<int64_t>(n, int64_t{b->m_Size} - b->m_Position);
      std::memcpy(bytes, b->m_pData + b->m_Position, static_cast<size_t>(chunk));
      bytes += chunk;
      n -= chunk;
      Advance(chunk);
    }
  }
};

// Copies n bytes at an offset inside a wrap buffer, wrapping (no cursor).
void StoreAt(uint8_t* data, int64_t size, int64_t offset, const uint8_t* bytes, int64_t n) {
  // The offset must start below the size. After the first chunk everything continues from byte 0,
  // and a count above the size goes round again over bytes just written.
  while (n > 0) {
    const int64_t chunk = std::min(n, size - offset);
    std::memcpy(data + offset, bytes, static_cast<size_t>(chunk));
    bytes += chunk;
    n -= chunk;
    offset = 0;
  }
}
void LoadAt(const uint8_t* data, int64_t size, int64_t offset, uint8_t* bytes, int64_t n) {
  // Mirrors StoreAt. Peek also uses it for buffers that do not wrap, where its range check has
  // already ensured that one chunk is enough.
  while (n > 0) {
    const int64_t chunk = std::min(n, size - offset);
    std::memcpy(bytes, data + offset, static_cast<size_t>(chunk));
    bytes += chunk;
    n -= chunk;
    offset = 0;
  }
}

// A string or text from offset up to its terminator or the end of the data.
int64_t StringLength(const uint8_t* data, int64_t size, int64_t offset) {
  const int64_t available = size - offset;
  if (available <= 0) return 0;
  const void* zero = std::memchr(data + offset, 0, static_cast<size_t>(available));
  // Without a terminator the text ends with the data, so the search does not leave the buffer.
  return zero ? static_cast<const uint8_t*>(zero) - (data + offset) : available;
}

}  // namespace

// ---------------------------------------------------------------------------
int IBuffer::Write(int32_t type, const RValue* value) {
  // Alignment comes first, so even a refused write can leave the position moved.
  AlignPosition();
  // A grow buffer may continue past its end. A wrap buffer with any bytes was just folded below
  // its size, so it fails here only when it is empty.
  if (m_Position >= m_Size && m_Type != BUFFER_GROW) return -2;
  if (type < BUFFER_U8 || type > BUFFER_TEXT) return -1;
  BufferValueBytes e;
  // Encoding comes before growing, so a value that cannot be encoded does not change the block.
  if (!Buffer_EncodeValue(type, value, false, &e)) return -1;
  const int64_t start = m_Position;
  const int64_t end = start + e.length;
  if (end > m_Size) {
    if (m_Type == BUFFER_GROW) {
      if (end > INT32_MAX) return -2;
      int64_t grown = m_Size;
      // Doubling 0 would loop forever, so an empty buffer takes exactly what it needs. Otherwise
      // the size doubles until it fits: 16 with an end of 40 becomes 32, then 64.
      if (grown == 0) {
        grown = end;
      } else {
        while (grown < end) grown *= 2;
        // When doubling passes the 32-bit limit, the exact need is used, which was checked above
        // to fit.
        if (grown > INT32_MAX) grown = end;
      }
      if (!ResizeTo(grown)) return -2;
    } else if (!Wraps()) {
      return -2;
    }
  }
  if (Wraps()) {
    WrapCursor{this}.Store(e.data, e.length);
  } else {
    // m_pData is read here, after ResizeTo may have replaced the block.
    CopyValue(m_pData + start, e.data, e.length);
    m_Position = static_cast<int32_t>(end);
  }
  RaiseUsed(end);
  return 0;
}

int IBuffer::WriteRaw(int32_t type, const void* bytes, int32_t count) {
  if (type != BUFFER_U8) return -4;
  // Nothing to write counts as success, even when the buffer is full.
  if (!bytes || count <= 0) return 0;
  const int64_t start = m_Position < 0 ? 0 : m_Position;
  const int64_t end = start + count;
  if (end > m_Size) {
    // Only grow buffers get more room. A wrap buffer does not go round here: a run crossing its
    // end is refused whole.
    if (m_Type != BUFFER_GROW || end > INT32_MAX) return -2;
    // Twice the size or the exact need, whichever is larger, so many small writes do not each
    // cause a copy.
    int64_t grown = std::max<int64_t>(int64_t{m_Size} * 2, end);
    if (grown > INT32_MAX) grown = end;
    if (!ResizeTo(grown)) return -2;
  }
  std::memcpy(m_pData + start, bytes, static_cast<size_t>(count));
  m_Position = static_cast<int32_t>(end);
  RaiseUsed(end);
  return 0;
}

int IBuffer::Read(int32_t type, RValue* out) {
  // Set up front so that each failure below leaves a number in out; later lines may then store to
  // val directly.
  SetReal(out, 0.0);
  AlignPosition();
  if (m_Position >= m_Size) {
    out->val = -3.0;
    return -1;
  }
  if (type == BUFFER_STRING || type == BUFFER_TEXT) {
    // Strings never wrap; the terminator is consumed even when the end came first.
    const int64_t n = StringLength(m_pData, m_Size, m_Position);
    RValue_SetStringN(out, reinterpret_cast<const char*>(m_pData + m_Position), static_cast<int32_t>(n));
    // The extra 1 skips the terminator: "ab" at 4 leaves the position at 7. An unterminated string
    // can leave it at size + 1, which the next read refuses or, in a wrap buffer, folds back.
    m_Position = ClampPosition(int64_t{m_Position} + n + 1);
    return 0;
  }
  const int32_t n = Buffer_SizeOfType(type);
  if (n == 0) return -1;
  if (int64_t{m_Position} + n > m_Size && !Wraps()) {
    out->val = -3.0;
    return -1;
  }
  if (Wraps()) {
    // Eight bytes hold the largest fixed-size type. The value is gathered here because it may be
    // split between the end and the start of the data.
    uint8_t bytes[8];
    WrapCursor{this}.Load(bytes, n);
    Buffer_DecodeValue(type, bytes, out);
  } else {
    Buffer_DecodeValue(type, m_pData + m_Position, out);
    m_Position += n;
  }
  return 0;
}

int32_t IBuffer::Seek(int32_t base, int32_t offset) {
  switch (base) {
    case BUFFER_SEEK_START:
      // An absolute seek starts a new alignment grid at byte 0.
      m_WrapPhase = 0;
      // An offset beyond the end is kept as given; reads and writes check it when they use it.
      m_Position = offset < 0 ? 0 : offset;
      break;
    case BUFFER_SEEK_RELATIVE: {
      int64_t p = int64_t{m_Position} + offset;
      if (Wraps()) {
        const int64_t s = m_Size, a = m_Alignment;
        if (p < 0) {
          // Rounds up to the number of whole buffers needed to become non-negative: -3 with size
          // 10 gives k = 1 and position 7.
          const int64_t k = (-p + s - 1) / s;
          p += k * s;
          // Going back k buffers subtracts k * s from the phase. Adding the complement instead
          // keeps the remainder non-negative: size 10 and alignment 4 add 2 for each buffer.
          m_WrapPhase = static_cast<int32_t>((m_WrapPhase + (k % a) * ((a - s % a) % a)) % a);
        } else if (p >= s) {
          const int64_t k = p / s;
          p -= k * s;
          m_WrapPhase = static_cast<int32_t>((m_WrapPhase + (k % a) * (s % a)) % a);
        }
      }
      m_Position = ClampPosition(p);
      break;
    }
    case BUFFER_SEEK_END: {
      m_WrapPhase = 0;
      // The offset counts back from the end, so 4 in a 16-byte buffer gives 12. Negative offsets
      // stay at the end and large ones stop at the start.
      const int32_t back = std::clamp(offset, 0, m_Size);
      m_Position = m_Size - back;
      break;
    }
    default:
      break;
  }
  return m_Position;
}

void IBuffer::Peek(int32_t offset, int32_t type, RValue* out) {
  if (offset < 0 || !m_pData) return;
  int64_t at = offset;
  // Strings have size 0 in this check, so an offset equal to the size passes and yields an empty
  // string.
  if (Wraps())
    at %= m_Size;
  else if (at + Buffer_SizeOfType(type) > m_Size)
    return;
  if (type == BUFFER_STRING || type == BUFFER_TEXT) {
    const int64_t n = StringLength(m_pData, m_Size, at);
    RValue_SetStringN(out, n > 0 ? reinterpret_cast<const char*>(m_pData + at) : "", static_cast<int32_t>(n));
    return;
  }
  const int32_t n = Buffer_SizeOfType(type);
  SetReal(out, 0.0);
  if (n == 0) return;
  uint8_t bytes[8];
  LoadAt(m_pData, m_Size, at, bytes, n);
  Buffer_DecodeValue(type, bytes, out);
}

void IBuffer::Poke(int32_t offset, int32_t type, const RValue* value) {
  if (offset < 0 || type < BUFFER_U8 || type > BUFFER_TEXT || !m_pData) return;
  BufferValueBytes e;
  if (!Buffer_EncodeValue(type, value, false, &e)) return;
  int64_t at = offset;
  if (Wraps()) {
    at %= m_Size;
    StoreAt(m_pData, m_Size, at, e.data, e.length);
  } else {
    // A value that does not fit is dropped whole. Poke does not enlarge the block, even in a grow
    // buffer.
    if (at + e.length > m_Size || (e.length == 1 && at >= m_Size)) return;
    if (e.length > 0) std::memcpy(m_pData + at, e.data, static_cast<size_t>(e.length));
  }
  RaiseUsed(at + e.length);
}

// ---------------------------------------------------------------------------
namespace {

// elementSize x count, or -1 when either is not positive; capped at INT64_MAX.
int64_t BlockBytes(int64_t elementSize, int64_t count) {
  if (elementSize <= 0 || count <= 0) return -1;
  // Dividing first detects the overflow without performing the multiplication.
  if (elementSize > INT64_MAX / count) return INT64_MAX;
  return elementSize * count;
}

}  // namespace

int64_t IBuffer::ReadBytes(void* destination, int64_t elementSize, int64_t count) {
  int64_t n = BlockBytes(elementSize, count);
  if (n <= 0 || !destination || !m_pData) return 0;
  auto* out = static_cast<uint8_t*>(destination);
  if (Wraps()) {
    const int64_t start = (m_Position < 0 ? 0 : m_Position) % m_Size;
    LoadAt(m_pData, m_Size, start, out, n);
    // Reducing n first keeps the sum small: start 12 and 10 bytes in a 16-byte buffer end at 6.
    m_Position = static_cast<int32_t>((start + n % m_Size) % m_Size);
    return n;
  }
  if (m_Position < 0) m_Position = 0;
  if (m_Position >= m_Size) return 0;
  // Near the end the read is cut short, as fread does, and the result is counted in bytes rather
  // than elements.
  n = std::min<int64_t>(n, int64_t{m_Size} - m_Position);
  std::memcpy(out, m_pData + m_Position, static_cast<size_t>(n));
  m_Position += static_cast<int32_t>(n);
  return n;
}

int64_t IBuffer::WriteBytes(const void* source, int64_t elementSize, int64_t count) {
  if (!source) return 0;
  int64_t n = BlockBytes(elementSize, count);
  if (n <= 0) {
    // Even an empty write marks the bytes before the position as used.
    RaiseUsed(m_Position);
    return 0;
  }
  if (m_Position < 0) m_Position = 0;
  const auto* in = static_cast<const uint8_t*>(source);
  if (m_Type == BUFFER_GROW) {
    // Trims the count so that position plus count still fits 32 bits. The growth below is to the
    // exact end, without the doubling that Write uses.
    n = std::min<int64_t>(n, int64_t{INT32_MAX} - m_Position);
    if (int64_t{m_Position} + n > m_Size && !ResizeTo(int64_t{m_Position} + n)) return 0;
  } else if (Wraps()) {
    const int64_t start = m_Position % m_Size;
    StoreAt(m_pData, m_Size, start, in, n);
    RaiseUsed(start + n);
    m_Position = static_cast<int32_t>((start + n % m_Size) % m_Size);
    return n;
  } else {
    if (m_Size < 1 || m_Position >= m_Size) return 0;
    // A partial write is accepted here, unlike in Write and WriteRaw, which refuse what does not
    // fit.
    n = std::min<int64_t>(n, int64_t{m_Size} - m_Position);
  }
  if (n > 0) std::memcpy(m_pData + m_Position, in, static_cast<size_t>(n));
  m_Position += static_cast<int32_t>(n);
  RaiseUsed(m_Position);
  return n;
}

char* IBuffer::ReadString() {
  RValue_Free(&m_Scratch);
  RValue_SetUndefined(&m_Scratch);
  Read(BUFFER_STRING, &m_Scratch);
  char* text = nullptr;
  // The result of Read is not needed: after a failure the scratch value holds a number, so this
  // test fails and null is returned.
  if (m_Scratch.Kind() == VALUE_STRING && m_Scratch.pRefString) {
    const int32_t n = m_Scratch.pRefString->m_size;
    // One byte more than the text, for the terminator added below. The caller has to release the
    // block.
    text = static_cast<char*>(MEM_ALLOC(static_cast<size_t>(n) + 1));
    if (text) {
      if (n > 0) std::memcpy(text, m_Scratch.pRefString->m_pString, static_cast<size_t>(n));
      text[n] = '\0';
    }
  }
  RValue_Free(&m_Scratch);
  RValue_SetUndefined(&m_Scratch);
  return text;
}

int IBuffer::WriteString(const char* text) {
  // A missing text is written as the one-character text "\x04", not as "".
  RValue_SetString(&m_Scratch, text ? text : "\x04");
  const int result = Write(BUFFER_STRING, &m_Scratch);
  // The scratch text must last until Write has encoded it, so it is released only now.
  RValue_Free(&m_Scratch);
  RValue_SetUndefined(&m_Scratch);
  return result;
}

// ---------------------------------------------------------------------------
int Buffer_Fast::Write(int32_t type, const RValue* value) {
  if (type != BUFFER_U8) return -4;
  if (m_Position < 0 || m_Position >= m_Size) return -2;
  // Only the low 8 bits are kept, so 300 is stored as 44.
  const uint8_t byte = static_cast<uint8_t>(Arg_GetInt32(value, 0));
  // The position was checked to be below the size, so the new used size needs no cap.
  if (m_UsedSize < m_Position + 1) m_UsedSize = m_Position + 1;
  m_pData[m_Position++] = byte;
  return 0;
}

int Buffer_Fast::Read(int32_t type, RValue* out) {
  SetReal(out, 0.0);
  if (type != BUFFER_U8) return -4;
  if (m_Position < 0 || m_Position >= m_Size) return -2;
  out->val = m_pData[m_Position++];
  return 0;
}

void Buffer_Fast::Peek(int32_t offset, int32_t type, RValue* out) {
  // Unlike the base class, an offset out of range or another type sets out to 0 instead of leaving
  // it untouched.
  SetReal(out, 0.0);
  if (type == BUFFER_U8 && offset >= 0 && offset < m_Size) out->val = m_pData[offset];
}

void Buffer_Fast::Poke(int32_t offset, int32_t type, const RValue* value) {
  // Type and range are checked before the value is converted, so a refused poke has no effect.
  if (type != BUFFER_U8 || offset < 0 || offset >= m_Size) return;
  const uint8_t byte = static_cast<uint8_t>(Arg_GetInt32(value, 0));
  if (m_UsedSize < offset + 1) m_UsedSize = offset + 1;
  m_pData[offset] = byte;
}
