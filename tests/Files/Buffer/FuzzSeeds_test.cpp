// The seed inputs of fuzz_buffers, made by the buffer and stream writers:
// byte 0 the buffer type, byte 1 the alignment's power, then the payload.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/ValueTestUtil.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"
#include "support/SeedCorpus.h"

namespace {

// Builds the fuzz_buffers seeds with the real buffer and stream writers and zlib, then hands them
// by name to CheckSeedCorpus. Seed() puts the two header bytes in front of a payload, Used() takes
// what a buffer has written, and Deflate() packs bytes into a zlib stream. Because most payloads
// come from live code, a change to a written format changes the seeds as well.
std::vector<uint8_t> Seed(uint8_t type, uint8_t alignmentPower, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> seed(payload.size() + 2);
  seed[0] = type;
  seed[1] = alignmentPower;
  std::copy(payload.begin(), payload.end(), seed.begin() + 2);
  return seed;
}

// Stops at m_UsedSize, because a grown buffer usually has spare capacity behind its data.
std::vector<uint8_t> Used(const IBuffer& b) { return std::vector<uint8_t>(b.m_pData, b.m_pData + b.m_UsedSize); }

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& bytes) {
  // compressBound gives the worst-case length, so the output always has room. compress then sets n
  // to the real length, and the vector is cut to it.
  uLongf n = compressBound(bytes.size());
  std::vector<uint8_t> out(n);
  compress(out.data(), &n, bytes.data(), bytes.size());
  out.resize(n);
  return out;
}

TEST(FuzzBufferSeeds, MatchTheCorpus) {
  // Every data type, written with alignment 4.
  Buffer_Standard typed(0, BUFFER_GROW, 4);
  // Counting through the types relies on their constants being consecutive. Text types need a
  // string value; the others share one number that is negative and has a fraction.
  for (int32_t type = BUFFER_U8; type <= BUFFER_TEXT; ++type) {
    RValue v = type == BUFFER_STRING || type == BUFFER_TEXT ? Str("text") : Real(-1234.5);
    typed.Write(type, &v);
    RValue_Free(&v);
  }
  // Memory-stream records: a string field, numbers, then a zlib window.
  const std::vector<uint8_t> text(64, 'z');
  const std::vector<uint8_t> z = Deflate(text);
  CStream stream;
  stream.WriteString("field");
  stream.WriteInt32(-7);
  stream.WriteDouble(2.5);
  // The length goes in front of the block, so a reader can tell where the window ends.
  stream.WriteInt32(static_cast<int32_t>(z.size()));
  stream.WriteBlock(z.data(), static_cast<int32_t>(z.size()));
  const std::vector<uint8_t> records(stream.GetData(), stream.GetData() + stream.GetPosition());
  char* hex = stream.ToHex();
  // ToHex hands over a block that the caller must free, so the text is copied first.
  const std::string hexText = hex;
  MEM_FREE(hex);
  // Op bytes for a wrap buffer: seek, reads, fill, copy, peek.
  const std::vector<uint8_t> ops{0, 0, 1, 0,  6, 2, 5,  3, 0,  1,   0, 4, 0, 6, 0, 0, 0,
                                 5, 0, 0, 3, 0, 9,  0, 2, 5, 0, 2, 3, 2, 0, 8, 11, 0, 0};

  // The second argument is a power of two: 2 means alignment 4, which matches the buffer that
  // wrote typed_values.
  CheckSeedCorpus("fuzz_buffers",
                  {
                      {"typed_values", Seed(BUFFER_FIXED, 2, Used(typed))},
                      {"zlib_buffer", Seed(BUFFER_GROW, 0, Deflate(Used(typed)))},
                      {"stream_records", Seed(BUFFER_FIXED, 0, records)},
                      {"stream_hex", Seed(BUFFER_GROW, 0, std::vector<uint8_t>(hexText.begin(), hexText.end()))},
                      {"base64", Seed(BUFFER_FAST, 0, {'e', 'J', 'x', 'L', 'T', 'E', 'k', 'B', 'A', 'A', 'H',
                                                       'E', 'A', 'U', 'U', '='})},
                      {"wrap_ops", Seed(BUFFER_WRAP, 2, ops)},
                  });
}

}  // namespace
