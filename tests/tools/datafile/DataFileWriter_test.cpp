// The writer's layout: container, chunk order, string records, header offsets,
// code positions and occurrence chains, checked on the bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "support/SeedCorpus.h"
#include "tools/datafile/DataFileWriter.h"
#include "tools/datafile/FuzzSeeds.h"
#include "tools/datafile/Samples.h"

using namespace datafile;

namespace {

// Builds small files in memory with the writer and checks the resulting bytes by position, without
// loading them. A file opens with a tag and a length, and each chunk after it has the same 8-byte
// head, so the tests find a chunk by starting at 8 and stepping by 8 plus the stored length. The
// header chunk comes first, so its data starts at 16, the base of the header offsets used below.
// The last test compares the seed corpora with the samples instead.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

std::string Tag(const std::vector<uint8_t>& b, size_t at) { return std::string(b.begin() + at, b.begin() + at + 4); }

// The string record at `offset` (its length word): the string table's entries.
std::string StringAt(const std::vector<uint8_t>& b, uint32_t offset) {
  // The length leaves out the closing zero: "first" stores 5, its text starts at offset + 4 and
  // the zero sits at offset + 9.
  const uint32_t n = U32(b, offset);
  EXPECT_EQ(b[offset + 4 + n], 0);
  return std::string(b.begin() + offset + 4, b.begin() + offset + 4 + n);
}

// The text a text reference points at: the body of a string record, 4 bytes
// after the record's offset.
std::string TextAt(const std::vector<uint8_t>& b, uint32_t offset) {
  EXPECT_GE(offset, 4u);
  return StringAt(b, offset - 4);
}

}  // namespace

TEST(DataFileWriter, ContainerAndChunkOrder) {
  DataFileWriter w;
  w.Header(HeaderInfo{});
  w.AddRawChunk("ZZZZ", {1, 2, 3});
  // STRG takes its place at this call, between the chunks added before and after it.
  w.PlaceStrings();
  w.AddRawChunk("LAST", {});
  const auto b = w.Build();
  EXPECT_EQ(Tag(b, 0), "FORM");
  // The container's length word leaves out its own 8-byte head.
  EXPECT_EQ(U32(b, 4) + 8, b.size());
  std::vector<std::string> tags;
  for (size_t at = 8; at < b.size(); at += 8 + U32(b, at + 4)) tags.push_back(Tag(b, at));
  EXPECT_EQ(tags, (std::vector<std::string>{"GEN8", "ZZZZ", "STRG", "LAST"}));
}

TEST(DataFileWriter, TheHeaderPointsAtTheTextsOfTheStringRecords) {
  DataFileWriter w;
  HeaderInfo h;
  h.projectName = "Clicker";
  h.displayName = "The Line";
  w.Header(h);
  EXPECT_EQ(w.AddString("first"), 0);
  // Adding the same text again gives back the first index and no second record, which the count of
  // 3 below relies on.
  EXPECT_EQ(w.AddString("first"), 0);
  const auto b = w.Build();
  size_t at = 8, data = 0;
  while (at < b.size()) {
    if (Tag(b, at) == "STRG") data = at + 8;
    at += 8 + U32(b, at + 4);
  }
  ASSERT_NE(data, 0u);
  ASSERT_EQ(U32(b, data), 3u);  // the explicit string, then the ones the header uses
  EXPECT_EQ(StringAt(b, U32(b, data + 4)), "first");
  EXPECT_EQ(StringAt(b, U32(b, data + 8)), "Clicker");
  EXPECT_EQ(StringAt(b, U32(b, data + 12)), "The Line");
  // The string list holds the offset of the record, the header that of the text, 4 bytes further
  // on past the length word.
  EXPECT_EQ(U32(b, 16 + 40), U32(b, data + 8) + 4);
  EXPECT_EQ(TextAt(b, U32(b, 16 + 40)), "Clicker");
  EXPECT_EQ(TextAt(b, U32(b, 16 + 100)), "The Line");
}

TEST(DataFileWriter, HeaderLengthAndRoomOrderFollowTheVersion) {
  struct Case {
    uint8_t v;
    uint32_t major;
    uint32_t roomOrderAt;
    uint32_t length;
  };
  // The room order is a count and two rooms, 12 bytes, so the header ends 12 after its start: 36 +
  // 12 = 48 for version 7. With major 2 another 44 bytes follow: 128 + 12 + 44 = 184.
  const Case cases[] = {{7, 1, 36, 48},       {8, 1, 100, 112},     {9, 1, 100, 112},  {10, 1, 104, 116},
                        {11, 1, 112, 124},    {12, 1, 120, 132},    {13, 1, 124, 136}, {14, 1, 128, 140},
                        {14, 2, 128, 184},    {17, 2, 128, 184}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.v));
    DataFileWriter w;
    HeaderInfo h;
    h.bytecodeVersion = c.v;
    h.major = c.major;
    h.roomOrder = {5, 6};
    h.gameSpeed = 45.0f;
    w.Header(h);
    const auto b = w.Build();
    EXPECT_EQ(HeaderRoomOrderOffset(c.v), c.roomOrderAt);
    EXPECT_EQ(U32(b, 12), c.length);
    EXPECT_EQ(U32(b, 16 + c.roomOrderAt), 2u);
    EXPECT_EQ(U32(b, 16 + c.roomOrderAt + 4), 5u);
    EXPECT_EQ(U32(b, 16 + c.roomOrderAt + 8), 6u);
    if (c.length == 184) {
      float fps;
      // The game speed is the last word of the long header: 128 + 12 + 40 = 180, and 180 + 4 =
      // 184.
      const uint32_t bits = U32(b, 16 + c.roomOrderAt + 12 + 40);
      std::memcpy(&fps, &bits, 4);
      EXPECT_EQ(fps, 45.0f);
    }
  }
}

TEST(DataFileWriter, NewCodeEntriesPointAtTheirBytecode) {
  DataFileWriter w;
  w.Header(HeaderInfo{});
  w.Code().Add("a", {0x11111111u, 0x22222222u});
  CodeEntry shared;
  shared.name = "b";
  shared.shared = true;
  shared.sharesWith = 0;
  w.Code().Add(shared);
  w.Functions().Add("f", {{0, 0}});
  const auto b = w.Build();
  size_t at = 8, code = 0, func = 0;
  while (at < b.size()) {
    if (Tag(b, at) == "CODE") code = at + 8;
    if (Tag(b, at) == "FUNC") func = at + 8;
    at += 8 + U32(b, at + 4);
  }
  ASSERT_EQ(U32(b, code), 2u);
  for (int i = 0; i < 2; ++i) {
    const uint32_t e = U32(b, code + 4 + 4 * i);
    EXPECT_EQ(U32(b, e + 4), 8u);
    // The word at e + 12 is relative to its own position, so two entries that share bytecode store
    // different values and still reach the same first word.
    const uint32_t bytecode = e + 12 + U32(b, e + 12);
    EXPECT_EQ(U32(b, bytecode), 0x11111111u);
    EXPECT_EQ(U32(b, e + 16), i == 1 ? 1u : 0u);
  }
  // The function's first occurrence is the operand after the instruction.
  const uint32_t first = U32(b, func + 12);
  EXPECT_EQ(U32(b, first - 4), 0x11111111u);
}

// The fuzz targets' seed corpora written from the samples; set
// TESSARO_UPDATE_CORPUS=1 to rewrite them.
TEST(DataFileWriter, SeedCorpusMatchesTheSamples) {
  CheckSeedCorpus("fuzz_datafile", DataFileSeeds(), 4096);
  CheckSeedCorpus("fuzz_scpt", ScriptChunkSamples(), 4096);
}
