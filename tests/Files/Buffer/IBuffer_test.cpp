// The buffer object: typed access with alignment and wrapping, the fast
// buffer, half floats, fills, copies, digests, Base64 and zlib.
#include "Files/Buffer/IBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Files/Code/RefString.h"
#include "Files/Code/ValueTestUtil.h"
#include "Platform/MemoryManager.h"
#include "support/CaptureConsole.h"

namespace {

// Drives the buffer objects directly, without the table or the built-ins, so that return codes,
// sizes and positions can be checked. The helpers wrap a number or text in a value, pass it to
// Write or Read and hand back the code. Reads and writes share one position, which is why most
// tests seek to the start in between. A successful typed access returns 0 and a refused one a
// negative code.
std::vector<uint8_t> Data(const IBuffer& b, int32_t n) { return std::vector<uint8_t>(b.m_pData, b.m_pData + n); }

int Write(IBuffer& b, int32_t type, double v) {
  const RValue value = Real(v);
  return b.Write(type, &value);
}

// The string can be freed straight after Write because the buffer stores the characters
// themselves.
int WriteText(IBuffer& b, int32_t type, const char* text) {
  RValue value = Str(text);
  const int r = b.Write(type, &value);
  RValue_Free(&value);
  return r;
}

// Reads one value; its kind and the number it holds (or its text).
struct ReadResult {
  int code;
  uint32_t kind;
  double number;
  std::string text;
};
ReadResult Read(IBuffer& b, int32_t type) {
  RValue out = Undef();
  // Braced initialisers run from left to right, so Read fills out before its kind is taken. With
  // the members reordered, the kind would be that of the undefined value.
  ReadResult r{b.Read(type, &out), out.Kind(), 0, ""};
  if (out.Kind() == VALUE_STRING)
    r.text = RValue_GetString(&out);
  else
    r.number = RValue_ToReal(&out);
  RValue_Free(&out);
  return r;
}

TEST(Buffer, IntegersReadBackAsTheirKinds) {
  Buffer_Standard b(16, BUFFER_FIXED, 1);
  EXPECT_EQ(Write(b, BUFFER_U32, 4294967295.0), 0);
  EXPECT_EQ(Write(b, BUFFER_U8, 300), 0);  // low 8 bits
  EXPECT_EQ(Write(b, BUFFER_S16, -2), 0);
  b.Seek(BUFFER_SEEK_START, 0);
  ReadResult u32 = Read(b, BUFFER_U32);
  // A signed 32-bit value cannot hold 4294967295, so unsigned reads widen to 64 bits. The same
  // four bytes read as S32 below give -1.
  EXPECT_EQ(u32.kind, static_cast<uint32_t>(VALUE_INT64));
  EXPECT_EQ(u32.number, 4294967295.0);
  b.Seek(BUFFER_SEEK_START, 0);
  ReadResult s32 = Read(b, BUFFER_S32);
  EXPECT_EQ(s32.kind, static_cast<uint32_t>(VALUE_INT32));
  EXPECT_EQ(s32.number, -1.0);
  ReadResult u8 = Read(b, BUFFER_U8);
  EXPECT_EQ(u8.kind, static_cast<uint32_t>(VALUE_INT32));
  // 300 is 256 + 44, and only the 44 was stored.
  EXPECT_EQ(u8.number, 44.0);
  EXPECT_EQ(Read(b, BUFFER_S16).number, -2.0);
  // The three values take 4 + 1 + 2 bytes, with no padding at alignment 1.
  EXPECT_EQ(b.m_Position, 7);

  Buffer_Fast fast(4, 1);
  EXPECT_EQ(Write(fast, BUFFER_U8, 7), 0);
  // The fast buffer takes only BUFFER_U8 and answers -4 for another type, even where there is
  // room.
  EXPECT_EQ(Write(fast, BUFFER_U16, 7), -4);
  fast.Seek(BUFFER_SEEK_START, 0);
  ReadResult f = Read(fast, BUFFER_U8);
  EXPECT_EQ(f.kind, static_cast<uint32_t>(VALUE_REAL));  // a real in the fast buffer
  EXPECT_EQ(f.number, 7.0);
}

TEST(Buffer, ReadingPastTheEndAnswersByBufferKind) {
  Buffer_Standard fixed(3, BUFFER_FIXED, 1);
  ReadResult r = Read(fixed, BUFFER_U32);  // does not fit
  EXPECT_EQ(r.code, -1);
  // A failed read also puts -3 into the value. That could be real data, so callers must go by the
  // code.
  EXPECT_EQ(r.number, -3.0);
  fixed.Seek(BUFFER_SEEK_START, 3);
  r = Read(fixed, BUFFER_U8);  // at the end
  EXPECT_EQ(r.code, -1);
  EXPECT_EQ(r.number, -3.0);
  fixed.Seek(BUFFER_SEEK_START, 0);
  r = Read(fixed, 14);  // unknown type
  EXPECT_EQ(r.code, -1);
  EXPECT_EQ(r.number, 0.0);

  Buffer_Fast fast(1, 1);
  fast.Seek(BUFFER_SEEK_START, 1);
  r = Read(fast, BUFFER_U8);
  // The fast buffer has its own answers: -2 and the value 0 at its end, and -4 for a type it does
  // not handle.
  EXPECT_EQ(r.code, -2);
  EXPECT_EQ(r.number, 0.0);
  EXPECT_EQ(Read(fast, BUFFER_S8).code, -4);
}

TEST(Buffer, AlignmentSnapsTypedAccessButNotPeekAndPoke) {
  Buffer_Standard b(16, BUFFER_FIXED, 4);
  EXPECT_EQ(Write(b, BUFFER_U8, 1), 0);
  EXPECT_EQ(Write(b, BUFFER_U32, 0x01020304), 0);
  // The byte goes to 0, the next value is moved from 1 up to 4 and ends at 8. The skipped bytes 1
  // to 3 stay zero but count as used.
  EXPECT_EQ(b.m_Position, 8);
  EXPECT_EQ(b.m_UsedSize, 8);
  EXPECT_EQ(Data(b, 8), (std::vector<uint8_t>{1, 0, 0, 0, 4, 3, 2, 1}));
  const RValue v = Real(0xAB);
  // Offset 1 is no multiple of 4. Poke writes exactly there, into the padding, and leaves the
  // position alone.
  b.Poke(1, BUFFER_U8, &v);
  RValue out = Undef();
  b.Peek(1, BUFFER_U8, &out);
  EXPECT_EQ(RValue_ToReal(&out), 171.0);
  EXPECT_EQ(b.m_Position, 8);
  // Out of range leaves the value as the caller set it.
  RValue untouched = Undef();
  // Four bytes from offset 14 would end at 18, beyond the size of 16.
  b.Peek(14, BUFFER_U32, &untouched);
  b.Peek(-1, BUFFER_U8, &untouched);
  EXPECT_EQ(untouched.Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  // The alignment is the next power of two, at most 1024.
  EXPECT_EQ(Buffer_Standard(0, BUFFER_GROW, 3).m_Alignment, 4);
  EXPECT_EQ(Buffer_Standard(0, BUFFER_GROW, 0).m_Alignment, 1);
  EXPECT_EQ(Buffer_Standard(0, BUFFER_GROW, 5000).m_Alignment, 1024);
  // The memory address itself is aligned, not just the offsets within the buffer. The temporary
  // lives until the end of the statement, so its pointer is still valid here.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(Buffer_Standard(10, BUFFER_GROW, 256).m_pData) % 256, 0u);
}

TEST(Buffer, TextAndStringRunTogether) {
  Buffer_Standard b(16, BUFFER_FIXED, 1);
  WriteText(b, BUFFER_TEXT, "ab");
  // Only BUFFER_STRING adds a terminator, so the two writes form one string of 4 characters and a
  // zero: 5 bytes.
  WriteText(b, BUFFER_STRING, "cd");
  b.Seek(BUFFER_SEEK_START, 0);
  EXPECT_EQ(Read(b, BUFFER_STRING).text, "abcd");
  EXPECT_EQ(b.m_Position, 5);
  // A string cut by the end of the buffer is what is left; the terminator is
  // still counted.
  Buffer_Standard cut(3, BUFFER_FIXED, 1);
  std::memcpy(cut.m_pData, "xyz", 3);
  EXPECT_EQ(Read(cut, BUFFER_STRING).text, "xyz");
  // Three characters plus the counted terminator leave the position one past the size, so code
  // that uses the position must not assume it is within the buffer.
  EXPECT_EQ(cut.m_Position, 4);
  // A missing text is written as the character 4.
  Buffer_Standard s(0, BUFFER_GROW, 1);
  EXPECT_EQ(s.WriteString(nullptr), 0);
  EXPECT_EQ(Data(s, 2), (std::vector<uint8_t>{4, 0}));
  s.Seek(BUFFER_SEEK_START, 0);
  char* text = s.ReadString();
  EXPECT_STREQ(text, "\x04");
  // ReadString returns a block of its own, which the caller frees.
  MEM_FREE(text);
}

TEST(Buffer, GrowthAndTheEndOfOtherTypes) {
  // Growth doubles the size until the value fits: 3 becomes 6, still too small for 8 bytes, and
  // then 12. Size 0 cannot be doubled and becomes the 2 bytes needed.
  struct Case {
    const char* name;
    int32_t size;
    int32_t type;
    int32_t wantSize;
  } cases[] = {{"f64 into 3", 3, BUFFER_F64, 12}, {"u16 into 0", 0, BUFFER_U16, 2}, {"u8 into 5", 5, BUFFER_U8, 5}};
  for (const Case& c : cases) {
    Buffer_Standard b(c.size, BUFFER_GROW, 1);
    EXPECT_EQ(Write(b, c.type, 1), 0) << c.name;
    EXPECT_EQ(b.m_Size, c.wantSize) << c.name;
  }
  Buffer_Standard raw(4, BUFFER_GROW, 1);
  const uint8_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_EQ(raw.WriteRaw(BUFFER_U8, ten, 10), 0);
  // WriteRaw grows to exactly what is needed, 10, and does not double from 4 to 16.
  EXPECT_EQ(raw.m_Size, 10);
  EXPECT_EQ(raw.WriteRaw(BUFFER_U16, ten, 1), -4);

  // Past the end: a fixed buffer refuses, a grow buffer grows to hold the value.
  Buffer_Standard fixed(4, BUFFER_FIXED, 1);
  // Seeking past the end is allowed and is not cut back; it is the following write or read that
  // refuses.
  EXPECT_EQ(fixed.Seek(BUFFER_SEEK_START, 10), 10);
  EXPECT_EQ(Write(fixed, BUFFER_U8, 1), -2);
  EXPECT_EQ(Read(fixed, BUFFER_U8).code, -1);
  EXPECT_EQ(fixed.WriteRaw(BUFFER_U8, ten, 1), -2);
  Buffer_Standard grow(4, BUFFER_GROW, 1);
  grow.Seek(BUFFER_SEEK_START, 10);
  EXPECT_EQ(Write(grow, BUFFER_U32, 7), 0);
  // The value ends at 10 + 4 = 14, and doubling goes 4, 8, 16. The used size stops at 14.
  EXPECT_EQ(grow.m_Size, 16);
  EXPECT_EQ(grow.m_UsedSize, 14);
  // A write that does not fit a fixed buffer changes nothing.
  Buffer_Standard small(3, BUFFER_FIXED, 1);
  EXPECT_EQ(Write(small, BUFFER_U32, 7), -2);
  EXPECT_EQ(small.m_UsedSize, 0);
  EXPECT_EQ(Write(small, 0, 7), -1);
}

TEST(Buffer, WrapBuffersContinueTheAlignmentGridAcrossTheEnd) {
  // The second value covers unrolled offsets 4 to 7, which are positions 4, 5, 0 and 1, so it
  // overwrites the first half of the first value.
  Buffer_Standard b(6, BUFFER_WRAP, 4);
  EXPECT_EQ(Write(b, BUFFER_U32, 0x11111111), 0);
  EXPECT_EQ(Write(b, BUFFER_U32, 0x22222222), 0);
  EXPECT_EQ(b.m_Position, 2);
  // Position 2 now stands for offset 8, one turn of 6 further on, and the phase keeps 6 mod 4 = 2.
  // Position plus phase is 4, already aligned. Without the phase the next write would be moved up
  // to position 4.
  EXPECT_EQ(b.m_WrapPhase, 2);
  EXPECT_EQ(Data(b, 6), (std::vector<uint8_t>{0x22, 0x22, 0x11, 0x11, 0x22, 0x22}));
  // The next value starts at unrolled offset 8: position 2.
  EXPECT_EQ(Write(b, BUFFER_U8, 0x33), 0);
  EXPECT_EQ(b.m_pData[2], 0x33);
  EXPECT_EQ(b.m_Position, 3);
  // Reads wrap the same way.
  b.Seek(BUFFER_SEEK_START, 4);
  EXPECT_EQ(Read(b, BUFFER_U32).number, 0x22222222);
  // Relative seeks go round both ways; start and end reset the phase.
  EXPECT_EQ(b.m_Position, 2);
  // 2 - 3 is -1, which wraps to 5. Then 5 + 13 is 18, three full turns, which gives 0.
  EXPECT_EQ(b.Seek(BUFFER_SEEK_RELATIVE, -3), 5);
  EXPECT_EQ(b.Seek(BUFFER_SEEK_RELATIVE, 13), 0);
  // Seeking from the end counts backwards: 6 - 2 is 4. Going back further than the start stops at
  // 0 and does not wrap.
  EXPECT_EQ(b.Seek(BUFFER_SEEK_END, 2), 4);
  EXPECT_EQ(b.m_WrapPhase, 0);
  EXPECT_EQ(b.Seek(BUFFER_SEEK_END, 100), 0);
  EXPECT_EQ(b.Seek(7, 3), 0);
  // A wrap buffer of size 0 holds nothing and never divides by its size.
  Buffer_Standard empty(0, BUFFER_WRAP, 4);
  EXPECT_EQ(Write(empty, BUFFER_U8, 1), -2);
  // With nothing to wrap around, the position is simply moved to 5.
  EXPECT_EQ(empty.Seek(BUFFER_SEEK_RELATIVE, 5), 5);
  EXPECT_EQ(Read(empty, BUFFER_U8).code, -1);
}

TEST(Buffer, HalfFloats) {
  // The largest half is 65504 and the next step would be 65536, so their midpoint 65520 becomes
  // infinity and 65519 does not. 1 + 1/2048 lies midway between 0x3C00 and 0x3C01 and goes up, so
  // ties are not rounded to even. The smallest subnormal is 2^-24.
  struct Case {
    float in;
    uint16_t half;
  } cases[] = {
      {65519.0f, 0x7BFF}, {65520.0f, 0x7C00}, {1.0f + 1.0f / 2048, 0x3C01}, {1.0f, 0x3C00}, {-2.0f, 0xC000},
      {std::numeric_limits<float>::infinity(), 0x7C00}, {-std::numeric_limits<float>::infinity(), 0xFC00},
      {std::numeric_limits<float>::quiet_NaN(), 0x7E00}, {std::ldexp(1.0f, -24), 0x0001},
      {std::ldexp(1.5f, -24), 0x0001},  // subnormals are truncated
      {std::ldexp(1.0f, -26), 0x0000}, {-0.0f, 0x8000},
  };
  for (const Case& c : cases) EXPECT_EQ(Half_FromFloat(c.in), c.half) << c.in;
  // Every half that is a number comes back from single precision unchanged.
  for (uint32_t h = 0; h < 0x10000; ++h) {
    // An exponent of all ones with a nonzero fraction is NaN, whose exact bits need not survive.
    // The two infinities have fraction 0 and stay in the test.
    if ((h & 0x7C00) == 0x7C00 && (h & 0x3FF)) continue;
    ASSERT_EQ(Half_FromFloat(Half_ToFloat(static_cast<uint16_t>(h))), h) << std::hex << h;
  }
  Buffer_Standard b(2, BUFFER_FIXED, 1);
  Write(b, BUFFER_F16, 0.5);
  b.Seek(BUFFER_SEEK_START, 0);
  EXPECT_EQ(Read(b, BUFFER_F16).number, 0.5);
}

TEST(Buffer, FillCoversValuesAndGaps) {
  // With alignment 4 the single bytes land at 0, 4 and 8, and the gaps are zeroed. Ten bytes hold
  // only two whole 32-bit values, so the last two bytes stay unfilled. An offset of 2 is first
  // moved up to 4.
  struct Case {
    const char* name;
    int32_t alignment, type;
    double value;
    int32_t offset, size;
    std::vector<uint8_t> want;
  } cases[] = {
      {"u8 aligned 4", 4, BUFFER_U8, 9, 0, 10, {9, 0, 0, 0, 9, 0, 0, 0, 9, 0, 0, 0}},
      {"u32 aligned 1", 1, BUFFER_U32, -1, 0, 10, {255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0}},
      {"unaligned start", 4, BUFFER_U16, 0x0102, 2, -1, {0, 0, 0, 0, 2, 1, 0, 0, 2, 1, 0, 0}},
      {"u8 aligned 1", 1, BUFFER_U8, 7, 3, 4, {0, 0, 0, 7, 7, 7, 7, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Buffer_Standard b(12, BUFFER_FIXED, c.alignment);
    const RValue v = Real(c.value);
    b.Fill(c.offset, c.size, c.type, &v);
    EXPECT_EQ(Data(b, 12), c.want) << c.name;
    EXPECT_EQ(b.m_Position, 0) << c.name;
  }
  // In a wrap buffer the range goes round from the offset.
  Buffer_Standard w(4, BUFFER_WRAP, 1);
  const RValue v = Real(5);
  // Offset -1 means position 3, and the second byte goes round to 0. The used size becomes 4
  // because the last byte was written.
  w.Fill(-1, 2, BUFFER_U8, &v);
  EXPECT_EQ(Data(w, 4), (std::vector<uint8_t>{5, 0, 0, 5}));
  EXPECT_EQ(w.m_UsedSize, 4);
  // Outside a fixed buffer nothing happens.
  Buffer_Standard f(4, BUFFER_FIXED, 1);
  // Offset 4 equals the size, so it already lies outside.
  f.Fill(4, 2, BUFFER_U8, &v);
  f.Fill(-1, 2, BUFFER_U8, &v);
  EXPECT_EQ(f.m_UsedSize, 0);
}

TEST(Buffer, DigestsOverTheirRanges) {
  Buffer_Standard b(3, BUFFER_FIXED, 1);
  // Writing straight to m_pData leaves the used size at 0, yet -1 still covers all three bytes.
  // Digests go by the capacity, unlike Base64 and compression.
  std::memcpy(b.m_pData, "abc", 3);
  RValue out = Undef();
  b.Crc32(&out, 0, -1);
  EXPECT_EQ(out.val, 3403398717.0);
  b.Md5(&out, 0, -1);
  EXPECT_EQ(TextOf(out), "900150983cd24fb0d6963f7d28e17f72");
  b.Sha1(&out, 0, 3);
  EXPECT_EQ(TextOf(out), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // The range is cut at the capacity; a wrap buffer goes round instead.
  b.Md5(&out, 1, 100);
  EXPECT_EQ(TextOf(out), "5360af35bde9ebd8f01f492dc059593c");  // "bc"
  Buffer_Standard w(3, BUFFER_WRAP, 1);
  std::memcpy(w.m_pData, "cab", 3);
  // Starting at 1 and going round reads a, b, c. The offset -2 in the next call is the same
  // position 1, so the checksum equals that of "abc" above.
  w.Md5(&out, 1, 3);
  EXPECT_EQ(TextOf(out), "900150983cd24fb0d6963f7d28e17f72");  // "abc"
  w.Crc32(&out, -2, 3);
  EXPECT_EQ(out.val, 3403398717.0);
  RValue_Free(&out);
  // A buffer of size 0 leaves the value alone.
  Buffer_Standard empty(0, BUFFER_FIXED, 1);
  RValue kept = Real(42);
  empty.Md5(&kept, 0, -1);
  empty.Crc32(&kept, 0, -1);
  EXPECT_EQ(kept.val, 42.0);
}

TEST(Buffer, Base64OfTheUsedRange) {
  Buffer_Standard b(16, BUFFER_FIXED, 1);
  WriteText(b, BUFFER_TEXT, "hello");
  RValue out = Undef();
  b.Base64Encode(&out, 0, -1);
  EXPECT_EQ(TextOf(out), "aGVsbG8=");
  RValue_Free(&out);
  Buffer_Standard d;
  // Decode returns 1 for success, gives the default-constructed buffer its storage and sizes it to
  // the 5 decoded bytes.
  EXPECT_EQ(d.Base64Decode("aGVsbG8=", 0, -1), 1);
  EXPECT_EQ(d.m_Size, 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(d.m_pData), 5), "hello");
  EXPECT_EQ(d.Base64Decode("", 0, -1), 0);
  EXPECT_EQ(d.Base64Decode(nullptr, 0, -1), 0);
}

TEST(Buffer, CopiesFollowTheGrowAndWrapRules) {
  // The answer is the offset just after the last byte written, or -1 if nothing was copied. For
  // "wrapping destination" that is 3 + 3 = 6, which wraps to 2 in 4 bytes. In the last row the
  // bytes 4 and 5 overwrite 1 and 2, which leaves 4, 5, 3.
  struct Case {
    const char* name;
    int32_t destinationSize, destinationType;
    int32_t from, size, to;
    bool sourceWraps;
    int32_t answer;
    std::vector<uint8_t> want;
  } cases[] = {
      {"plain", 6, BUFFER_FIXED, 1, 2, 3, false, 5, {0, 0, 0, 2, 3, 0}},
      {"cut at the destination", 4, BUFFER_FIXED, 0, -1, 2, false, 4, {0, 0, 1, 2}},
      {"past the destination", 4, BUFFER_FIXED, 0, 2, 4, false, -1, {0, 0, 0, 0}},
      {"negative destination offset", 4, BUFFER_FIXED, 0, 2, -3, false, 2, {1, 2, 0, 0}},
      {"grow", 2, BUFFER_GROW, 0, 5, 1, false, 6, {0, 1, 2, 3, 4, 5}},
      {"wrapping destination", 4, BUFFER_WRAP, 0, 3, 3, false, 2, {2, 3, 0, 1}},
      {"wrapping source", 6, BUFFER_FIXED, 3, 6, 0, true, 6, {4, 5, 1, 2, 3, 4}},
      {"larger than a wrapping destination", 3, BUFFER_WRAP, 0, 5, 0, false, 2, {4, 5, 3}},
  };
  const uint8_t source[5] = {1, 2, 3, 4, 5};
  for (const Case& c : cases) {
    Buffer_Standard d(c.destinationSize, c.destinationType, 1);
    // Growing and wrapping are chosen by the flags passed in, so the test derives them from the
    // destination type.
    const int32_t answer =
        Buffer_CopyMemory(&d, source, 5, c.from, c.size, c.to, c.destinationType == BUFFER_GROW,
                          c.destinationType == BUFFER_WRAP, c.sourceWraps);
    EXPECT_EQ(answer, c.answer) << c.name;
    ASSERT_EQ(d.m_Size, static_cast<int32_t>(c.want.size())) << c.name;
    EXPECT_EQ(Data(d, d.m_Size), c.want) << c.name;
  }
  EXPECT_EQ(Buffer_CopyMemory(nullptr, source, 5, 0, 1, 0, false, false, false), -1);
  Buffer_Standard d(4, BUFFER_FIXED, 1);
  EXPECT_EQ(Buffer_CopyMemory(&d, source, 0, 0, 1, 0, false, false, false), -1);

  uint8_t region[4] = {};
  // The region form takes bare memory. Ten bytes are asked for, but only 3 fit behind offset 1, so
  // the copy ends at 4.
  EXPECT_EQ(Buffer_CopyMemoryRegion(region, 4, source, 5, 1, 10, 1, false, false), 4);
  EXPECT_EQ(std::vector<uint8_t>(region, region + 4), (std::vector<uint8_t>{0, 2, 3, 4}));
  EXPECT_EQ(Buffer_CopyMemoryRegion(region, 4, source, 5, 0, 1, 4, false, false), -1);
}

TEST(Buffer, CopyIntoAGrowingBufferFromItself) {
  // The source moves with the resize: the copy must read the old bytes.
  Buffer_Standard b(4, BUFFER_GROW, 1);
  std::memcpy(b.m_pData, "wxyz", 4);
  // Four bytes at offset 2 need a size of 6, which forces a resize before the copy. A source
  // pointer taken earlier would then point to released memory.
  b.Copy(0, 4, &b, 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.m_pData), 6), "wxwxyz");
}

TEST(Buffer, ResizeKeepsBytesAndRefusesNegativeSizes) {
  Buffer_Standard b(4, BUFFER_FIXED, 4);
  std::memcpy(b.m_pData, "abcd", 4);
  b.Seek(BUFFER_SEEK_START, 3);
  b.Resize(2);
  EXPECT_EQ(b.m_Size, 2);
  EXPECT_EQ(b.m_Position, 0);  // was past the new end
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.m_pData), 2), "ab");
  b.Seek(BUFFER_SEEK_START, 1);
  // Resize works on a fixed buffer too. The bytes added are zero, as the check on the last one
  // shows.
  b.Resize(8);
  EXPECT_EQ(b.m_Size, 8);
  EXPECT_EQ(b.m_UsedSize, 1);  // raised to the position
  EXPECT_EQ(b.m_pData[7], 0);
  b.Resize(-5);
  EXPECT_EQ(b.m_Size, 8);
}

TEST(Buffer, CompressionRoundTripsAndATruncatedStreamFails) {
  Buffer_Standard b(0, BUFFER_GROW, 1);
  // A pattern that repeats every 7 bytes packs 1000 bytes into fewer than 100.
  for (int i = 0; i < 1000; ++i) Write(b, BUFFER_U8, i % 7);
  int32_t compressedSize = 0;
  uint8_t* compressed = b.Compress(0, -1, &compressedSize);
  ASSERT_NE(compressed, nullptr);
  EXPECT_LT(compressedSize, 100);
  EXPECT_EQ(compressed[0], 0x78);  // a zlib stream, not raw deflate

  Buffer_Standard packed;
  // The final true hands the compressed block to the buffer, so it is not freed here, whereas the
  // result of Decompress is.
  packed.ConstructOver(compressed, compressedSize, BUFFER_FIXED, 1, true);
  // Decompress reads only the used range, so the used size is set by hand.
  packed.m_UsedSize = compressedSize;
  int32_t size = 0;
  uint8_t* back = packed.Decompress(&size);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(size, 1000);
  EXPECT_EQ(std::vector<uint8_t>(back, back + size), Data(b, 1000));
  MEM_FREE(back);

  CaptureConsole console(&g_ReleaseConsole);
  // Without its last 5 bytes the stream loses its checksum, so inflate runs out of input. That is
  // zlib's buffer error -5; it carries no message, so the line ends in a space.
  packed.m_UsedSize = compressedSize - 5;
  EXPECT_EQ(packed.Decompress(&size), nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(console.text, "inflate failed with error:-5 \n");
  console.text.clear();
  packed.m_pData[0] = 0x12;  // not a zlib header
  EXPECT_EQ(packed.Decompress(&size), nullptr);
  // Finding the text at index 0 means that the line starts with it; the rest of the message is
  // left open.
  EXPECT_EQ(console.text.rfind("inflate failed with error:-3 ", 0), 0u) << console.text;
  // Nothing used: nothing to compress or inflate.
  Buffer_Standard none(8, BUFFER_FIXED, 1);
  // The size is 8, but nothing is used and the used size decides, so there is no result.
  EXPECT_EQ(none.Compress(0, -1, &size), nullptr);
  EXPECT_EQ(none.Decompress(&size), nullptr);
}

TEST(Buffer, BlockAccessReadsAndWritesWithoutAlignment) {
  Buffer_Standard b(4, BUFFER_FIXED, 4);
  EXPECT_EQ(b.WriteBytes("abcdef", 1, 6), 4);  // cut at the size
  EXPECT_EQ(b.m_UsedSize, 4);
  char out[8] = {};
  b.Seek(BUFFER_SEEK_START, 1);
  // The arguments are an element size and a count, but the answer is in bytes: 8 are asked for and
  // the 3 left are read, although that is no whole number of elements.
  EXPECT_EQ(b.ReadBytes(out, 2, 4), 3);
  EXPECT_STREQ(out, "bcd");
  EXPECT_EQ(b.ReadBytes(out, 1, 1), 0);
  EXPECT_EQ(b.ReadBytes(out, -1, 4), 0);
  // The product 4 * INT64_MAX does not fit in 64 bits, so the size must be limited without relying
  // on it.
  EXPECT_EQ(b.ReadBytes(out, INT64_MAX, 4), 0);  // at the end: nothing, however much is asked

  Buffer_Standard w(3, BUFFER_WRAP, 1);
  w.Seek(BUFFER_SEEK_START, 2);
  EXPECT_EQ(w.WriteBytes("xyz", 1, 3), 3);
  // x goes to position 2, then y and z go round to 0 and 1, which leaves the position at 2 again.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(w.m_pData), 3), "yzx");
  EXPECT_EQ(w.m_Position, 2);

  Buffer_Standard g(0, BUFFER_GROW, 1);
  EXPECT_EQ(g.WriteBytes("hello", 1, 5), 5);
  // Block writes grow to the exact size needed, as WriteRaw does.
  EXPECT_EQ(g.m_Size, 5);
}

TEST(Buffer, LoadRefusesWebAddressesAtOnce) {
  Buffer_Standard b;
  // The refusal shows as 0 bytes loaded, and the buffer stays without storage size.
  EXPECT_EQ(b.Load("https://example.invalid/x.bin", 0, -1, 0), 0);
  EXPECT_EQ(b.Load("http://example.invalid/x.bin", 0, -1, 0), 0);
  EXPECT_EQ(b.m_Size, 0);
}

}  // namespace
