// zlib inflation of memory streams.
#include <zlib.h>

#include <algorithm>

#include "Files/Support/Support_Stream.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// Both the input and the output buffer have this size, so one call of ZInflateStream puts 32768
// bytes of buffers on the stack.
constexpr int kStep = 16384;

// The product is formed in size_t because a product of two uInt values could wrap before it
// reached the allocator.
voidpf ZAlloc(voidpf, uInt items, uInt size) {
  return MEM_ALLOC(static_cast<size_t>(items) * static_cast<size_t>(size));
}
void ZFree(voidpf, voidpf block) { MEM_FREE(block); }

}  // namespace

// The outer loop feeds input in steps; the inner loop drains the output of one step before the
// next is read. Errors after the setup end the inflate state before returning, and the destination
// keeps what was already written.
int ZInflateStream(CStream* source, CStream* destination) {
  if (!source || !destination) return Z_STREAM_ERROR;
  z_stream stream{};
  stream.zalloc = ZAlloc;
  stream.zfree = ZFree;
  // zlib checks the first character of the version text and the structure size here, and refuses a
  // mismatch.
  int result = inflateInit_(&stream, "1.2.3", static_cast<int>(sizeof(z_stream)));
  if (result != Z_OK) return result;
  unsigned char in[kStep];
  unsigned char out[kStep];
  result = Z_OK;
  while (result != Z_STREAM_END) {
    const int64_t n = source->Read(in, kStep);
    if (n <= 0) break;
    stream.next_in = in;
    stream.avail_in = static_cast<uInt>(n);
    do {
      stream.next_out = out;
      stream.avail_out = kStep;
      result = inflate(&stream, Z_NO_FLUSH);
      // No dictionary is ever supplied, so a stream that asks for one cannot go on.
      if (result == Z_NEED_DICT) result = Z_DATA_ERROR;
      // Z_BUF_ERROR is left out on purpose: it only means that this call could make no progress,
      // and more input may follow.
      if (result == Z_DATA_ERROR || result == Z_MEM_ERROR) {
        inflateEnd(&stream);
        return result;
      }
      // A full output buffer means more may be waiting. If one step of input yields 40000 bytes,
      // the rounds give 16384, 16384 and 7232; the last leaves avail_out at 9152 and ends the
      // inner loop.
      const int32_t have = kStep - static_cast<int32_t>(stream.avail_out);
      if (have > 0 && destination->WriteBlock(out, have) != have) {
        inflateEnd(&stream);
        return -1;
      }
    } while (stream.avail_out == 0 && result != Z_STREAM_END);
  }
  inflateEnd(&stream);
  return result == Z_STREAM_END ? Z_OK : Z_DATA_ERROR;
}

CStream* ZDecompressStream(CStream* source) {
  if (!source) return nullptr;
  const int32_t n = source->ReadInteger();
  // The compressed data must lie inside the source.
  if (n < 0 || static_cast<uint64_t>(n) > source->Remaining()) return nullptr;
  CStream compressed;
  if (n > 0)
    compressed.ReadSubStream(source, n, true);
  else
    compressed.ReadSubStream(source, 0, false);
  if (g_ReleaseConsole) g_ReleaseConsole->Output("ZDecompressStream %d\n", n);
  auto* inflated = new CStream();
  // A borrowed window starts with its position at its end, so without this the inflation would
  // read nothing.
  compressed.SetPosition(0);
  if (ZInflateStream(&compressed, inflated) != Z_OK) {
    delete inflated;
    return nullptr;
  }
  if (g_ReleaseConsole) g_ReleaseConsole->Output("Done ZDecompressStream\n");
  // The stream holds exactly the inflated bytes, not the block it grew to.
  inflated->m_size = std::min<uint64_t>(inflated->m_size, static_cast<uint64_t>(inflated->m_position));
  inflated->m_position = 0;
  return inflated;
}
