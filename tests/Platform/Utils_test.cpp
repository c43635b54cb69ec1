// Checksums, hashes, Base64, the random generator and the text helpers.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Base64.h"
#include "Platform/Crc32.h"
#include "Platform/Csv.h"
#include "Platform/EngineSettings.h"
#include "Platform/Environment.h"
#include "Platform/HashString.h"
#include "Platform/MathUtils.h"
#include "Platform/MemoryManager.h"
#include "Platform/Random.h"
#include "Platform/TextUtils.h"

namespace {

// Frees a memory-manager text when the test ends.
struct MemText {
  // Owned by this object and released with MEM_FREE, so it must come from the memory manager.
  char* p;
  explicit MemText(char* text) : p(text) {}
  ~MemText() { MEM_FREE(p); }
  // A null pointer becomes a visible text, so an unexpected null fails the comparison instead of
  // crashing the test.
  std::string str() const { return p ? std::string(p) : std::string("<null>"); }
};

TEST(Crc32, KnownValues) {
  Crc32_InitTable();
  struct Case {
    const char* text;
    uint32_t crc;
  };
  // The expected values lack the final inversion: 0xCBF43926 xor 0xFFFFFFFF is 0x340BC6D9. Empty
  // input therefore leaves the starting value 0xFFFFFFFF.
  const Case cases[] = {
      {"", 0xFFFFFFFFu},
      {"123456789", 0x340BC6D9u},  // the standard check value 0xCBF43926, not inverted
      {"a", 0x174841BCu},
      {"The quick brown fox jumps over the lazy dog", 0xBEB05CC6u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Crc32_String(c.text), c.crc) << c.text;
    EXPECT_EQ(Crc32_Update(c.text, std::strlen(c.text)), c.crc) << c.text;
  }
  EXPECT_EQ(Crc32_String(nullptr), 0xFFFFFFFFu);
  // No running continuation: every call starts afresh.
  EXPECT_EQ(Crc32_String("123456789"), Crc32_String("123456789"));
  // Zero bytes would end a text at once, so this input needs the call that takes a length.
  const unsigned char zeros[4] = {0, 0, 0, 0};
  EXPECT_EQ(Crc32_Update(zeros, 4), 0xDEBB20E3u);  // standard CRC-32 0x2144DF1C, not inverted
}

TEST(HashString, MurmurKnownValues) {
  struct Case {
    const char* text;
    uint32_t hash;
  };
  // Murmur works on blocks of four bytes: one to three characters exercise the tail alone, "abcd"
  // a block without tail, and "hello" a block plus one byte.
  const Case cases[] = {
      {"", 0x00000000u},
      {"a", 0x3C2569B2u},
      {"ab", 0x9BBFD75Fu},
      {"abc", 0xB3DD93FAu},
      {"abcd", 0x43ED676Au},
      {"hello", 0x248BFA47u},
      {"Hello, world!", 0xC0363E43u},
      {"The quick brown fox jumps over the lazy dog", 0x2E4FF723u},
  };
  for (const Case& c : cases) EXPECT_EQ(Hash_String(c.text), c.hash) << '"' << c.text << '"';
  // Bytes above 127 hash as unsigned bytes.
  EXPECT_NE(Hash_String("\xC3\xA9"), Hash_String("\x43\x29"));
}

TEST(HashString, Equality) {
  struct Case {
    const char* a;
    const char* b;
    int equal;
  };
  // Two nulls count as equal, but null and the empty text do not.
  const Case cases[] = {
      {"abc", "abc", 1}, {"abc", "abd", 0}, {"abc", "ab", 0},  {"", "", 1},
      {"A", "a", 0},     {nullptr, nullptr, 1}, {"x", nullptr, 0}, {nullptr, "", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Hash_StringEqual(c.a, c.b), c.equal)
        << (c.a ? c.a : "<null>") << " vs " << (c.b ? c.b : "<null>");
}

struct Base64Vector {
  const char* plain;
  const char* encoded;
};
// RFC 4648 section 10.
const Base64Vector kRfcVectors[] = {
    {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
};

TEST(Base64, EncodesRfcVectors) {
  for (const Base64Vector& v : kRfcVectors) {
    char out[32];
    // The fill shows up in the comparison if the encoder fails to write its own terminating zero.
    std::memset(out, '?', sizeof out);
    Base64_Encode(v.plain, std::strlen(v.plain), out);
    EXPECT_STREQ(out, v.encoded) << v.plain;
  }
}

TEST(Base64, DecodesRfcVectorsAndSizes) {
  // One size for each vector, in the same order. Empty text gives -4 rather than 0, so a caller
  // has to test for less than 1.
  const int expectedSize[] = {-4, 1, 2, 3, 4, 5, 6};
  int i = 0;
  for (const Base64Vector& v : kRfcVectors) {
    char out[32];
    // The last argument asks for a terminating zero. It takes up room in the output size but is
    // not part of the returned count.
    const int32_t n = Base64_Decode(v.encoded, sizeof out, out, true);
    EXPECT_EQ(n, int32_t(std::strlen(v.plain))) << v.encoded;
    EXPECT_STREQ(out, v.plain) << v.encoded;
    EXPECT_EQ(Base64_DecodedSize(v.encoded), expectedSize[i++]) << v.encoded;
  }
  EXPECT_LT(Base64_DecodedSize(""), 1);
}

TEST(Base64, DecodeStopsAtPaddingOrStrayCharacter) {
  struct Case {
    const char* text;
    const char* decoded;
  };
  // Each character carries 6 bits. In an incomplete group two characters hold 12 bits and give one
  // byte, three hold 18 and give two, and a single one cannot fill a byte.
  const Case cases[] = {
      {"Zm9v!mFy", "foo"},       // "!" opens the second group: only the first group counts
      {"Zm9vYm!y", "foob"},      // two characters of the second group give one byte
      {"Zm9vY!Fy", "foo"},       // one character gives nothing
      {"Zm9vYg", "foob"},        // padding is optional
      {"Zm9vYmE", "fooba"},
      {"Zg==Zm9v", "f"},         // the first "=" ends the text
      {"Zm9v\nYmFy", "foo"},     // line breaks are outside the alphabet
      {"", ""},
  };
  for (const Case& c : cases) {
    char out[32];
    const int32_t n = Base64_Decode(c.text, sizeof out, out, true);
    EXPECT_STREQ(out, c.decoded) << c.text;
    EXPECT_EQ(n, int32_t(std::strlen(c.decoded))) << c.text;
  }
}

TEST(Base64, DecodeRespectsTheOutputSize) {
  char out[8];
  // The marks reveal any byte written beyond the size that was passed.
  std::memset(out, '#', sizeof out);
  EXPECT_EQ(Base64_Decode("Zm9vYmFy", 3, out, true), 2);  // room for two bytes and the zero
  // The explicit length 4 keeps the embedded zero in the comparison; a plain C string would end
  // there.
  EXPECT_EQ(std::string(out, 4), std::string("fo\0#", 4));

  std::memset(out, '#', sizeof out);
  EXPECT_EQ(Base64_Decode("Zm9vYmFy", 3, out, false), 3);
  EXPECT_EQ(std::string(out, 4), "foo#");  // nothing after the bytes

  std::memset(out, '#', sizeof out);
  // The only byte of room goes to the terminator, so no decoded byte is reported.
  EXPECT_EQ(Base64_Decode("Zm9vYmFy", 1, out, true), 0);
  EXPECT_EQ(out[0], '\0');
  EXPECT_EQ(out[1], '#');
  EXPECT_EQ(Base64_Decode("Zm9vYmFy", 0, out, true), 0);
  EXPECT_EQ(out[1], '#');
  EXPECT_EQ(Base64_Decode(nullptr, 8, out, true), 0);
  EXPECT_EQ(out[0], '\0');
}

TEST(Base64, RoundTripsEveryByteValue) {
  unsigned char bytes[256];
  // Counting down places the value 0 last, so it takes part only in the 256-byte round.
  for (int i = 0; i < 256; ++i) bytes[i] = static_cast<unsigned char>(255 - i);
  // The counts leave remainders 2, 0 and 1 when divided by 3, which gives one, no and two padding
  // characters.
  for (size_t count : {size_t(254), size_t(255), size_t(256)}) {
    // Four characters for each started group of three bytes, plus the zero: 254 bytes make 85
    // groups, so 341.
    std::vector<char> text(4 * ((count + 2) / 3) + 1);
    Base64_Encode(bytes, count, text.data());
    EXPECT_EQ(std::strlen(text.data()), text.size() - 1);
    EXPECT_EQ(Base64_DecodedSize(text.data()), int32_t(count));
    std::vector<unsigned char> back(count);
    // The buffer holds exactly the decoded bytes, so no terminator may be asked for here.
    EXPECT_EQ(Base64_Decode(text.data(), int32_t(count), back.data(), false), int32_t(count));
    EXPECT_EQ(std::memcmp(back.data(), bytes, count), 0) << count;
  }
}

TEST(Random, FirstOutputsOfSeedOne) {
  // Worked through by hand for the first step: s[0] = 0x29, s[13] = 0x169E,
  // s[9] = 0x7FFFAC27 and s[15] = 0x7FFFF1D4 after seeding with 1.
  Random_UseOldVersion(false);
  Random_SetSeed(1);
  const uint32_t expected[] = {0x176C4976u, 0x67312AE8u, 0xE23C7AB9u,
                               0x63FD35A0u, 0x041D9375u, 0xB385E392u};
  for (uint32_t e : expected) EXPECT_EQ(Random_Next(), e);
  // The seed is reported as it was set, even after six numbers were drawn.
  EXPECT_EQ(Random_GetSeed(), 1);

  // Seed 0 is valid and does not leave the generator stuck at zero.
  Random_SetSeed(0);
  const uint32_t seedZero[] = {0xCDC05DCFu, 0xF6780AEFu, 0x41457DF1u, 0xA5BC7F31u};
  for (uint32_t e : seedZero) EXPECT_EQ(Random_Next(), e);
}

TEST(Random, SameSeedSameSequenceAndReseedRestarts) {
  Random_SetSeed(-123456);
  std::vector<uint32_t> first;
  for (int i = 0; i < 40; ++i) first.push_back(Random_Next());  // wraps the state index twice
  Random_SetSeed(-123456);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(Random_Next(), first[i]) << i;
  Random_SetSeed(-123457);
  // Even a neighbouring seed has to change the very first output.
  EXPECT_NE(Random_Next(), first[0]);
}

TEST(Random, IntAndReal) {
  Random_SetSeed(7);
  // Reference outputs for seed 7. After reseeding, each drawing call below uses up one of them, in
  // order.
  std::vector<uint32_t> raw;
  for (int i = 0; i < 8; ++i) raw.push_back(Random_Next());

  Random_SetSeed(7);
  // A negative range counts by its magnitude, so -6 and 6 both give 0 to 5.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Random_Int(-6), raw[i] % 6);
  for (int i = 4; i < 6; ++i) EXPECT_EQ(Random_Int(6), raw[i] % 6);
  // Had this call taken a step, the next line would be compared with the wrong raw output.
  EXPECT_EQ(Random_Int(0), 0u);  // no step taken
  // The magnitude of INT_MIN does not fit an int, so it is taken as the unsigned 0x80000000, which
  // keeps the low 31 bits.
  EXPECT_EQ(Random_Int(INT_MIN), raw[6] % 0x80000000u);
  // Dividing by 2 to the power 32 keeps the fraction below 1, since the largest output is
  // 4294967295.
  EXPECT_EQ(Random_Real(10.0), double(raw[7]) / 4294967296.0 * 10.0);

  Random_SetSeed(99);
  for (int i = 0; i < 1000; ++i) {
    const double r = Random_Real(1.0);
    ASSERT_GE(r, 0.0);
    ASSERT_LT(r, 1.0);
  }
}

TEST(TextUtils, PathExtractDirectory) {
  struct Case {
    const char* path;
    bool keep;
    const char* dir;
  };
  // The cut is at the last separator of either kind, and the flag decides whether that separator
  // stays. A null path gives an empty text, not null.
  const Case cases[] = {
      {"saves/slot1/game.sav", true, "saves/slot1/"},
      {"saves/slot1/game.sav", false, "saves/slot1"},
      {"a\\b\\c.txt", true, "a\\b\\"},
      {"a\\b/c.txt", false, "a\\b"},
      {"a/b\\c.txt", true, "a/b\\"},
      {"game.sav", true, ""},
      {"/game.sav", true, ""},  // nothing precedes the separator
      {"dir/", true, "dir/"},
      {"", true, ""},
      {nullptr, true, ""},
  };
  for (const Case& c : cases) {
    MemText dir(Path_ExtractDirectory(c.path, c.keep));
    EXPECT_EQ(dir.str(), c.dir) << (c.path ? c.path : "<null>") << " keep=" << c.keep;
  }
}

TEST(TextUtils, HashNewlines) {
  struct Case {
    int version;
    const char* in;
    const char* out;
    int characters;
  };
  // Version 1 turns "#" into a line break and an escaped "#" into a plain one. In the fourth case
  // the first backslash stays and the second is used up by the escape. Version 2 leaves the text
  // alone but still counts its characters.
  const Case cases[] = {
      {1, "Hello#World", "Hello\nWorld", 11},
      {1, "100\\# sure", "100# sure", 9},
      {1, "##", "\n\n", 2},
      {1, "\\\\#", "\\#", 2},
      {1, "caf\xC3\xA9#ok", "caf\xC3\xA9\nok", 7},  // counts characters, not bytes
      {1, "", "", 0},
      {2, "Hello#World", "Hello#World", 11},
      {2, "caf\xC3\xA9", "caf\xC3\xA9", 4},
  };
  // The version is a global, so it is put back afterwards to keep other tests unaffected.
  const int saved = g_DataFileMajorVersion;
  for (const Case& c : cases) {
    g_DataFileMajorVersion = c.version;
    // The conversion works in place and needs a writable copy. The text can only shrink, as an
    // escape loses one byte.
    std::string buffer = c.in;
    EXPECT_EQ(String_ConvertHashNewlines(buffer.data()), c.characters) << c.in;
    EXPECT_STREQ(buffer.c_str(), c.out) << c.in;
  }
  g_DataFileMajorVersion = saved;
}

TEST(TextUtils, AssignTrimmed) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Spaces and control characters are removed at both ends only; those inside the text remain.
  const Case cases[] = {
      {"  value\t\r\n", "value"}, {"\x01name\x1F", "name"}, {"a b", "a b"},
      {" \t \n", ""},             {"", ""},                 {nullptr, ""},
      {"\xA0x\xA0", "\xA0x\xA0"},  // bytes above 127 are kept
  };
  // Has to start as null, because the first call would otherwise free a pointer that was never
  // allocated.
  char* slot = nullptr;
  for (const Case& c : cases) {
    String_AssignTrimmed(&slot, c.in);  // frees the previous text each time
    // Null input also yields an allocated, empty text.
    ASSERT_NE(slot, nullptr);
    EXPECT_STREQ(slot, c.out) << (c.in ? c.in : "<null>");
  }
  MEM_FREE(slot);
}

TEST(TextUtils, NarrowFromWide) {
  // Only the low byte of each 16-bit unit survives: 0x00E9 stays 0xE9, while 0x0141 becomes 0x41,
  // the letter A.
  MemText narrow(String_NarrowFromWide(u"Ab\u00E9\u0141"));
  EXPECT_EQ(narrow.str(), "Ab\xE9\x41");
  EXPECT_EQ(String_NarrowFromWide(nullptr), nullptr);
}

TEST(MathUtils, NextPow2) {
  // Pairs of input and result. A power of two gives itself. Above 0x80000000 the next power, 2 to
  // the 32, does not fit in 32 bits and the result is 0, as it is for input 0.
  const uint32_t cases[][2] = {{0, 0},          {1, 1},          {2, 2},
                               {3, 4},          {5, 8},          {1024, 1024},
                               {1025, 2048},    {0x80000000u, 0x80000000u},
                               {0x80000001u, 0}};
  for (const auto& c : cases) EXPECT_EQ(Math_NextPow2(c[0]), c[1]) << c[0];
}

TEST(Environment, ReadsVariables) {
  ASSERT_EQ(setenv("TESSARO_UTILS_TEST_VAR", "some value", 1), 0);
  MemText value(Platform_GetEnvironmentVariable("TESSARO_UTILS_TEST_VAR"));
  EXPECT_EQ(value.str(), "some value");
  unsetenv("TESSARO_UTILS_TEST_VAR");
  // An unset variable gives null, which keeps it distinct from one set to an empty text.
  EXPECT_EQ(Platform_GetEnvironmentVariable("TESSARO_UTILS_TEST_VAR"), nullptr);
  EXPECT_EQ(Platform_GetEnvironmentVariable(nullptr), nullptr);
  EXPECT_FALSE(Platform_UsesBufferMirror());
}

using Rows = std::vector<std::vector<std::string>>;

TEST(Csv, ParsesCellsQuotesAndLines) {
  struct Case {
    const char* text;
    int columns;
    Rows rows;
  };
  // A doubled quote becomes one quote even in a cell that is not quoted. "\r\n", "\r" and "\n"
  // each end one line, so the fifth case has four rows. An open quote still protects the comma up
  // to the line's end, which leaves one cell.
  const Case cases[] = {
      {"a,\"b,c\",d", 3, {{"a", "b,c", "d"}}},
      {"x\"\"y,2", 2, {{"x\"y", "2"}}},
      {"\"he said \"\"hi\"\"\",z", 2, {{"he said \"hi\"", "z"}}},
      {"\"\",\"\"", 2, {{"", ""}}},
      {"1,2\r\n3,4\r5,6\n7", 2, {{"1", "2"}, {"3", "4"}, {"5", "6"}, {"7"}}},
      {"a,b\n", 2, {{"a", "b"}}},                        // a final line break opens no row
      {"a\n\nb", 1, {{"a"}, {""}, {"b"}}},               // an empty line is a row
      {"a,b,c\n1", 3, {{"a", "b", "c"}, {"1"}}},        // short rows stay short
      {"\"open,quote\n2", 1, {{"open,quote"}, {"2"}}},  // quotes end with the line
      {"a\"b,c", 2, {{"a\"b", "c"}}},                   // a lone inner quote is kept
      {",", 2, {{"", ""}}},
      {"", 0, {}},
  };
  for (const Case& c : cases) {
    const CsvTable table = CSV_Parse(c.text, std::strlen(c.text));
    // Short rows are not padded, so this number can exceed the cells in a row: "a,b,c" followed by
    // "1" gives 3 columns but one cell in the second row.
    EXPECT_EQ(table.columns, c.columns) << c.text;
    EXPECT_EQ(table.rows, c.rows) << c.text;
  }
}

}  // namespace
