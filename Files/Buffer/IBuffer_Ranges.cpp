// Range operations of buffers: digests, Base64, copies, fill, files and zlib
// compression (surface copies live with the device layer).
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "Files/Buffer/BufferCodec.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/RefString.h"
#include "Files/IO/FileAccess.h"
#include "Platform/Base64.h"
#include "Platform/Console.h"
#include "Platform/Md5.h"
#include "Platform/MemoryManager.h"
#include "Platform/Sha1.h"

namespace {

// Calls fn(bytes, count) for the pieces of a digest range: the whole size for
// a negative size; clamped and cut at the capacity in other buffers; in a
// wrap buffer the range starts at the offset modulo the size and goes round
// as often as its size asks. False for a buffer of size 0.
template <typename Fn>
bool ForDigestRange(const IBuffer& b, int32_t offset, int32_t size, Fn fn) {
  if (b.m_Size <= 0 || !b.m_pData) return false;
  const int64_t total = b.m_Size;
  int64_t n = size < 0 ? total : size;
  if (b.m_Type == BUFFER_WRAP) {
    int64_t at = offset % total;
    // The remainder takes the sign of the offset: -3 in a 10-byte buffer gives -3, then 7.
    if (at < 0) at += total;
    while (n > 0) {
      const int64_t chunk = std::min(n, total - at);
      fn(b.m_pData + at, chunk);
      n -= chunk;
      // Later pieces start at byte 0. With size 10, offset 7 and 15 bytes, the pieces are 3, 10
      // and 2 bytes long.
      at = 0;
    }
  } else {
    // An offset past the end is pulled back to the last byte, so offset 100 in a 10-byte buffer
    // still covers one byte.
    const int64_t at = std::clamp<int64_t>(offset, 0, total - 1);
    n = std::min(n, total - at);
    if (n > 0) fn(b.m_pData + at, n);
  }
  // A size of 0 also ends here without calling fn, so the caller produces the digest of empty
  // input.
  return true;
}

// The comparison is case-sensitive and stops at the prefix length, so a shorter text simply does
// not match.
bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

}  // namespace

// ---------------------------------------------------------------------------
void IBuffer::GetRange(uint8_t** block, int32_t* blockSize, int32_t offset, int32_t size) {
  *block = nullptr;
  *blockSize = 0;
  if (m_UsedSize <= 0 || !m_pData) return;
  const int64_t used = m_UsedSize;
  // The range is held within the used bytes, not the capacity. With 10 bytes used, offset 50 and
  // size 4 give the single byte at 9.
  const int64_t at = std::clamp<int64_t>(offset, 0, used - 1);
  // A negative size asks for all used bytes, and the next line cuts that to what follows the
  // offset.
  int64_t n = size < 0 ? used : size;
  n = std::min(n, used - at);
  if (n <= 0) return;
  auto* copy = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(n)));
  // Callers see a failed allocation the same way as an empty range: a null block and size 0.
  if (!copy) return;
  std::memcpy(copy, m_pData + at, static_cast<size_t>(n));
  *block = copy;
  *blockSize = static_cast<int32_t>(n);
}

int IBuffer::WriteBlockAt(const void* block, int32_t length, int32_t sourceOffset, int32_t size,
                          int32_t bufferOffset) {
  if (!block) return 0;
  // The copy's answer is dropped, so the 1 below means that a block was given, not that its bytes
  // found room.
  Buffer_CopyMemory(this, block, length, sourceOffset, size, bufferOffset, m_Type == BUFFER_GROW,
                    m_Type == BUFFER_WRAP, false);
  return 1;
}

// ---------------------------------------------------------------------------
void IBuffer::Md5(RValue* out, int32_t offset, int32_t size) {
  MD5_CTX context;
  MD5Init(&context);
  // Pieces feed one running context, so a range that wraps gives the same digest as the same bytes
  // in one run. A buffer without bytes returns early and leaves out untouched.
  if (!ForDigestRange(*this, offset, size, [&](const uint8_t* p, int64_t n) {
        MD5Update(&context, p, static_cast<uint32_t>(n));
      }))
    return;
  MD5Final(&context);
  // 32 hexadecimal digits and the terminator.
  char hex[33];
  MD5_ToHex(&context, hex);
  if (out) RValue_SetString(out, hex);
}

void IBuffer::Sha1(RValue* out, int32_t offset, int32_t size) {
  SHA1Context context;
  SHA1Reset(&context);
  if (!ForDigestRange(*this, offset, size, [&](const uint8_t* p, int64_t n) {
        SHA1Input(&context, p, static_cast<uint32_t>(n));
      }))
    return;
  SHA1Result(&context);
  // 40 hexadecimal digits and the terminator.
  char hex[41];
  SHA1_ToHex(&context, hex);
  if (out) RValue_SetString(out, hex);
}

void IBuffer::Crc32(RValue* out, int32_t offset, int32_t size) {
  // The register starts at 0xFFFFFFFF and is not inverted at the end: the
  // complement of zlib's running value.
  uint32_t reg = 0xFFFFFFFFu;
  if (!ForDigestRange(*this, offset, size, [&](const uint8_t* p, int64_t n) {
        // zlib's crc32 inverts the register on entry and again on exit. The two complements cancel
        // that, so reg carries the raw register between pieces. The text "123456789" ends as
        // 0x340BC6D9, where zlib's own result is 0xCBF43926.
        reg = ~static_cast<uint32_t>(crc32(~reg, p, static_cast<uInt>(n)));
      }))
    return;
  if (!out) return;
  RValue_Free(out);
  // A double holds each 32-bit value exactly, so the checksum is not rounded.
  RValue_SetReal(out, reg);
}

void IBuffer::Base64Encode(RValue* out, int32_t offset, int32_t size) {
  if (!out) return;
  uint8_t* range;
  int32_t n;
  GetRange(&range, &n, offset, size);
  // Covers an empty range and a failed copy alike: both give an empty string.
  if (!range) {
    RValue_SetString(out, "");
    return;
  }
  // Each group of up to 3 bytes becomes 4 characters, plus the terminator: 10 bytes need 4 * 4 + 1
  // = 17.
  char* text = static_cast<char*>(MEM_ALLOC(4 * ((static_cast<size_t>(n) + 2) / 3) + 1));
  if (text) {
    Base64_Encode(range, static_cast<size_t>(n), text);
    RValue_SetString(out, text);
    MEM_FREE(text);
  }
  MEM_FREE(range);
}

int IBuffer::Base64Decode(const char* text, int32_t bufferOffset, int32_t size) {
  if (!text) return 0;
  const int32_t length = Base64_DecodedSize(text);
  if (length <= 0) return 0;
  auto* block = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(length)));
  if (!block) return 0;
  const int32_t written = Base64_Decode(text, length, block, false);
  // The count the decoder reports is used as the block length, not the size estimated beforehand.
  // The size argument then limits how much of it is copied.
  WriteBlockAt(block, written, 0, size, bufferOffset);
  MEM_FREE(block);
  return 1;
}

// ---------------------------------------------------------------------------
int32_t Buffer_CopyMemory(IBuffer* destination, const void* source, int32_t sourceLength, int32_t sourceOffset,
                          int32_t size, int32_t destinationOffset, bool grow, bool destinationWraps,
                          bool sourceWraps) {
  if (!destination || !source || sourceLength < 1) return -1;
  const int64_t length = sourceLength;
  int64_t n = size < 0 ? length : size;
  int64_t from = sourceOffset;
  if (sourceWraps) {
    // A wrapping source may start anywhere and be read round several times, so n is not trimmed to
    // its length.
    from %= length;
    if (from < 0) from += length;
  } else {
    // Without wrapping, an offset past the end is pulled back to the last source byte, and n is
    // cut to what follows.
    from = std::clamp<int64_t>(from, 0, length - 1);
    n = std::min(n, length - from);
  }
  int64_t to = destinationOffset;
  const auto* src = static_cast<const uint8_t*>(source);
  uint8_t* copy = nullptr;
  // Only a copy that ends beyond the capacity resizes. A grow buffer with enough room takes the
  // other branch and is treated like a fixed one.
  if (grow && std::max<int64_t>(to, 0) + n > destination->m_Size) {
    to = std::max<int64_t>(to, 0);
    if (to + n > INT32_MAX) return -1;
    // A source inside the destination's own block would move with the resize.
    const auto* block = destination->m_pBlock;
    if (block && src >= block && src < block + destination->m_AllocatedSize) {
      // The whole source is copied, not just the range, because from still counts from its start.
      copy = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(length)));
      if (!copy) return -1;
      std::memcpy(copy, src, static_cast<size_t>(length));
      src = copy;
    }
    // Grows to the exact end of the copy. Bytes between the old end and the destination offset are
    // zero, since ResizeTo clears the new block.
    if (!destination->ResizeTo(to + n)) {
      MEM_FREE(copy);
      return -1;
    }
  } else {
    if (destination->m_Size < 1 || !destination->m_pData) return -1;
    const int64_t total = destination->m_Size;
    if (destinationWraps) {
      to %= total;
      if (to < 0) to += total;
      if (n > total) {
        // Only the last `total` bytes stay: skip what they overwrite.
        const int64_t skip = n - total;
        // Example with 10 bytes of room, 25 to copy and destination 3: skip is 15, the destination
        // becomes (3 + 5) % 10 = 8, and the last 10 source bytes are written from there.
        from = sourceWraps ? (from + skip % length) % length : from + skip;
        to = (to + skip % total) % total;
        n = total;
      }
    } else {
      if (to < 0) to = 0;
      // A start outside the destination is refused, while a copy that merely runs over the end is
      // shortened on the next line.
      if (to >= total) return -1;
      n = std::min(n, total - to);
    }
  }
  // Fetched after the possible resize, because the old data pointer would then be stale.
  uint8_t* dst = destination->m_pData;
  const int64_t total = destination->m_Size;
  while (n > 0) {
    // Each piece ends where the request, the source or the destination runs out first, so neither
    // side is crossed inside one memmove.
    const int64_t chunk = std::min({n, length - from, total - to});
    // A buffer can be copied onto itself, so the two ranges of a piece may overlap, which memcpy
    // does not allow.
    std::memmove(dst + to, src + from, static_cast<size_t>(chunk));
    n -= chunk;
    from += chunk;
    to += chunk;
    // Recorded before a wrap sets the offset back to 0; otherwise reaching the end would be lost.
    destination->RaiseUsed(to);
    // Only a wrapping source continues after this. In the other case n was cut to end here at the
    // latest.
    if (from == length) from = 0;
    if (to == total && destinationWraps) to = 0;
  }
  MEM_FREE(copy);
  // A wrapping copy that ends exactly at the end returns 0; one that does not wrap returns the
  // full size.
  return static_cast<int32_t>(to);
}

int32_t Buffer_CopyMemoryRegion(void* destination, int32_t destinationLength, const void* source,
                                int32_t sourceLength, int32_t sourceOffset, int32_t size, int32_t destinationOffset,
                                bool destinationWraps, bool sourceWraps) {
  // There is no buffer object here to grow or to keep a used size for, so both lengths must be at
  // least 1 from the start.
  if (!destination || !source || sourceLength < 1 || destinationLength < 1) return -1;
  const int64_t length = sourceLength, total = destinationLength;
  int64_t n = size < 0 ? length : size;
  int64_t from = sourceOffset;
  if (sourceWraps) {
    from %= length;
    if (from < 0) from += length;
  } else {
    from = std::clamp<int64_t>(from, 0, length - 1);
    n = std::min(n, length - from);
  }
  int64_t to = destinationOffset;
  if (destinationWraps) {
    to %= total;
    if (to < 0) to += total;
    if (n > total) {
      // As in Buffer_CopyMemory, bytes that later ones would overwrite are skipped. With room for
      // 4 and 6 bytes to copy to offset 1, skip is 2 and the last 4 bytes start at offset 3.
      const int64_t skip = n - total;
      from = sourceWraps ? (from + skip % length) % length : from + skip;
      to = (to + skip % total) % total;
      n = total;
    }
  } else {
    if (to < 0) to = 0;
    if (to >= total) return -1;
    n = std::min(n, total - to);
  }
  auto* dst = static_cast<uint8_t*>(destination);
  const auto* src = static_cast<const uint8_t*>(source);
  while (n > 0) {
    // After trimming, each limit is above 0 while n is, so every round makes progress.
    const int64_t chunk = std::min({n, length - from, total - to});
    std::memmove(dst + to, src + from, static_cast<size_t>(chunk));
    n -= chunk;
    from += chunk;
    to += chunk;
    if (from == length) from = 0;
    if (to == total && destinationWraps) to = 0;
  }
  return static_cast<int32_t>(to);
}

void IBuffer::Copy(int32_t sourceOffset, int32_t size, IBuffer* destination, int32_t destinationOffset) {
  if (!destination || !m_pData) return;
  // The source is the whole capacity, not only the used bytes. Growing and wrapping on the writing
  // side follow the destination's type, and wrapping on the reading side follows this buffer's.
  Buffer_CopyMemory(destination, m_pData, m_Size, sourceOffset, size, destinationOffset,
                    destination->m_Type == BUFFER_GROW, destination->m_Type == BUFFER_WRAP, m_Type == BUFFER_WRAP);
}

// ---------------------------------------------------------------------------
void IBuffer::Fill(int32_t offset, int32_t size, int32_t type, const RValue* value) {
  if (m_Size <= 0 || !m_pData || type < BUFFER_U8 || type > BUFFER_TEXT) return;
  BufferValueBytes e;
  // A value of length 0 must stop here: the loop below would place it without advancing and never
  // finish.
  if (!Buffer_EncodeValue(type, value, true, &e) || e.length == 0) return;
  const int64_t total = m_Size;
  const bool wraps = Wraps();
  int64_t remaining = size < 0 ? total : size;
  int64_t at;
  if (wraps) {
    at = offset % total;
    if (at < 0) at += total;
  } else {
    // Fill does not grow the buffer: a start outside it does nothing, and the range is cut at the
    // end.
    if (offset < 0 || offset >= total) return;
    at = offset;
    remaining = std::min(remaining, total - at);
  }
  // Writes n bytes (the value's, or zeros) at `at`, going round in a wrap buffer.
  auto put = [&](const uint8_t* bytes, int64_t n) {
    while (n > 0) {
      const int64_t chunk = std::min(n, total - at);
      if (bytes) {
        std::memcpy(m_pData + at, bytes, static_cast<size_t>(chunk));
        bytes += chunk;
      } else {
        std::memset(m_pData + at, 0, static_cast<size_t>(chunk));
      }
      n -= chunk;
      at += chunk;
      // Raised before the offset may go back to 0, so that a fill reaching the end marks the whole
      // buffer as used.
      RaiseUsed(at);
      if (at == total) at = 0;  // only a wrap buffer gets this far
    }
  };
  const int64_t a = m_Alignment, length = e.length;
  if (a == 1 && length == 1) {
    // One byte at every position: a plain memset of the range.
    while (remaining > 0) {
      const int64_t chunk = std::min(remaining, total - at);
      std::memset(m_pData + at, e.data[0], static_cast<size_t>(chunk));
      remaining -= chunk;
      at += chunk;
      RaiseUsed(at);
      if (at == total) at = 0;
    }
    return;
  }
  while (remaining > 0) {
    // Values go only on multiples of the alignment, counted from byte 0 of the data and not from
    // the wrap phase. A start between multiples is first filled with zeros up to the next one.
    if (at % a == 0) {
      // A value is not cut at the end of the range. Filling 10 bytes with 4-byte values at
      // alignment 1 gives two values and 2 zero bytes.
      if (length > remaining) {
        put(nullptr, remaining);
        return;
      }
      put(e.data, length);
      remaining -= length;
    }
    // The outer remainder makes the gap 0, not a, when the offset is already aligned. With
    // alignment 4 and 2-byte values, each value is followed by 2 zero bytes, as far as the range
    // lasts.
    const int64_t gap = std::min((a - at % a) % a, remaining);
    put(nullptr, gap);
    remaining -= gap;
  }
}

// ---------------------------------------------------------------------------
bool IBuffer::Save(const char* name, int32_t offset, int32_t size) {
  if (!name) return false;
  uint8_t* range;
  int32_t n;
  GetRange(&range, &n, offset, size);
  // Also called for an empty range, with a null pointer and a count of 0; its answer decides the
  // result.
  const bool ok = File_WriteSaveFile(name, range, static_cast<size_t>(n));
  MEM_FREE(range);
  return ok;
}

int IBuffer::Load(const char* name, int32_t sourceOffset, int32_t size, int32_t bufferOffset) {
  // Names that are web addresses are refused before any file lookup. The test is case-sensitive.
  if (!name || StartsWith(name, "http://") || StartsWith(name, "https://")) return 0;
  size_t length = 0;
  char* contents = nullptr;
  // The save area is asked first, so a saved file hides a bundled one of the same name.
  if (File_SaveExists(name))
    contents = File_ReadSaveFile(name, &length);
  else if (File_BundleExists(name))
    contents = File_ReadBundleFile(name, &length);
  if (!contents) return 0;
  // A buffer holds at most 2^31 - 1 bytes: a larger file is refused whole.
  if (length > static_cast<size_t>(INT32_MAX)) {
    MEM_FREE(contents);
    return 0;
  }
  // The cast holds because of the check above. The result is 1 once the file was read, even if the
  // buffer had no room for its bytes.
  WriteBlockAt(contents, static_cast<int32_t>(length), sourceOffset, size, bufferOffset);
  MEM_FREE(contents);
  return 1;
}

// ---------------------------------------------------------------------------
uint8_t* IBuffer::Compress(int32_t offset, int32_t size, int32_t* compressedSize) {
  if (compressedSize) *compressedSize = 0;
  uint8_t* range;
  int32_t n;
  GetRange(&range, &n, offset, size);
  if (!range) return nullptr;
  // The larger of two estimates, so that compress does not run out of output space: for 1000 bytes
  // the first one gives 1000 + 10 + 12 = 1022.
  const uLong bound = std::max<uLong>(static_cast<uLong>(n) + static_cast<uLong>(n) / 100 + 12, compressBound(n));
  // compress takes the room available through this variable and returns the length it produced in
  // it.
  uLongf length = bound;
  auto* out = static_cast<uint8_t*>(MEM_ALLOC(bound));
  // A failed allocation is turned into a zlib error code, so both failures share the release path
  // below.
  const int result = out ? compress(out, &length, range, static_cast<uLong>(n)) : Z_MEM_ERROR;
  MEM_FREE(range);
  if (result != Z_OK || length > static_cast<uLongf>(INT32_MAX)) {
    MEM_FREE(out);
    return nullptr;
  }
  if (compressedSize) *compressedSize = static_cast<int32_t>(length);
  return out;
}

uint8_t* IBuffer::Decompress(int32_t* decompressedSize) {
  if (decompressedSize) *decompressedSize = 0;
  // The input is all used bytes from the start of the data; the position plays no part and does
  // not move.
  if (!m_pData || m_UsedSize <= 0) return nullptr;
  // Zero-filled, which leaves the allocator hooks null and makes zlib use its own.
  z_stream stream{};
  int result = inflateInit(&stream);
  if (result != Z_OK) {
    g_ReleaseConsole->Output("inflateInit failed with error:%d\n", result);
    return nullptr;
  }
  // The output starts at twice the input (at least 8192 bytes) and grows by
  // that much whenever it is full.
  const int64_t step = std::max<int64_t>(int64_t{m_UsedSize} * 2, 8192);
  int64_t capacity = std::min<int64_t>(step, INT32_MAX);
  auto* out = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(capacity)));
  stream.next_in = m_pData;
  stream.avail_in = static_cast<uInt>(m_UsedSize);
  stream.next_out = out;
  stream.avail_out = static_cast<uInt>(capacity);
  const char* failure = nullptr;
  // Skipped when the first allocation failed; the check after the loop then returns null.
  while (out) {
    result = inflate(&stream, Z_NO_FLUSH);
    if (result == Z_STREAM_END) break;
    // This also ends the loop for input that stops too early: with nothing left to read and room
    // to write, inflate reports Z_BUF_ERROR instead of Z_OK.
    if (result != Z_OK) {
      // zlib may give no message. The empty text keeps failure non-null, which is what marks the
      // error after the loop.
      failure = stream.msg ? stream.msg : "";
      break;
    }
    if (stream.avail_out == 0) {
      // Output beyond what one buffer can hold is refused like a failed inflate.
      if (capacity >= INT32_MAX) {
        result = Z_MEM_ERROR;
        failure = "output too large for a buffer";
        break;
      }
      const int64_t grown = std::min<int64_t>(capacity + step, INT32_MAX);
      // The result goes into a separate pointer, so on failure out still refers to the old block
      // and is released at the end.
      auto* bigger = static_cast<uint8_t*>(MEM_REALLOC(out, static_cast<size_t>(grown)));
      if (!bigger) {
        result = Z_MEM_ERROR;
        failure = "out of memory";
        break;
      }
      out = bigger;
      // The block may have moved, so the write pointer is rebuilt from the new start. capacity
      // must still be the old size here. With 1000 bytes of input it goes from 8192 to 16384.
      stream.next_out = out + capacity;
      stream.avail_out = static_cast<uInt>(grown - capacity);
      capacity = grown;
    }
  }
  // Taken before inflateEnd closes the stream.
  const uLong produced = stream.total_out;
  inflateEnd(&stream);
  if (!out || failure) {
    if (failure) g_ReleaseConsole->Output("inflate failed with error:%d %s\n", result, failure);
    MEM_FREE(out);
    return nullptr;
  }
  // Fits 32 bits because the capacity was capped at INT32_MAX. The block keeps its full capacity,
  // so the caller must go by this count.
  if (decompressedSize) *decompressedSize = static_cast<int32_t>(produced);
  return out;
}
