/*
 * Checks the string functions and the UTF-8 helpers, mostly through tables of calls with their
 * expected results. A table row names a function and lists its arguments in a plain form;
 * StringTable turns these into engine values, and one loop makes the call and compares the result.
 * Errors and locale handling have tests of their own. The last group calls the UTF8 helpers
 * directly, with stress on cut-off sequences and on the limits between encoded lengths.
 */
#include <clocale>
#include <string>

#include "BuiltinTestUtil.h"
#include "Files/Base/UTF8.h"

namespace {

using StringTest = BuiltinTest;

// U+1F600 (four bytes) and U+00E9 (two bytes).
const std::string kFace = "\xF0\x9F\x98\x80";
const std::string kEAcute = "\xC3\xA9";

// One argument list per call: s for a text, d for a number.
struct Arg {
  // Chooses which of the two fields below is used; the other holds a blank value.
  bool text;
  std::string s;
  double d;
};
Arg T(const std::string& s) { return {true, s, 0}; }
Arg N(double d) { return {false, std::string(), d}; }

// A row needs at least one argument, because the failure message prints the first one.
struct TextCase {
  const char* name;
  std::vector<Arg> args;
  std::string expected;
};
struct NumberCase {
  const char* name;
  std::vector<Arg> args;
  double expected;
};

class StringTable : public StringTest {
 protected:
  // Turns the plain arguments into engine values anew for each call.
  std::vector<RValue> Args(const std::vector<Arg>& list) {
    std::vector<RValue> out;
    for (const Arg& a : list) out.push_back(a.text ? S(a.s) : Real(a.d));
    return out;
  }
};

// Positions count code points from 1. Copy and insert pull a position below 1 up to the start,
// while delete at position 0 changes nothing. Replacing all goes on behind each match, so "aaaa"
// holds two matches of "aa". In string_format the width is a minimum: 12345.678 with width 1 and
// one decimal prints in full as 12345.7.
TEST_F(StringTable, TextResults) {
  const std::string face = kFace;
  // chr(-191) gives A because the low seven bits of -191 are 65. ansi_char keeps the low byte, so
  // 0x141 becomes 0x41, and it emits 0xE9 as one raw byte where chr encodes two. Literals such as
  // "a\x7F" "b" are split because the b would otherwise be read as another hex digit.
  const TextCase cases[] = {
      {"string_copy", {T("hello"), N(2), N(3)}, "ell"},
      {"string_copy", {T("hello"), N(9), N(3)}, ""},
      {"string_copy", {T("hello"), N(-4), N(2)}, "he"},
      {"string_copy", {T("hello"), N(4), N(-1)}, ""},
      {"string_copy", {T("hello"), N(2.9), N(2.9)}, "el"},  // index and count truncated
      {"string_copy", {T("a" + face + "b"), N(2), N(1)}, face},
      {"string_char_at", {T("abc"), N(0)}, "a"},
      {"string_char_at", {T("abc"), N(4)}, ""},
      {"string_char_at", {T(face + "x"), N(2)}, "x"},
      // after a run of ASCII: the multi-byte code point whole, and the byte 0x7F as one
      {"string_char_at", {T("abcdefghij" + kEAcute + "k"), N(11)}, kEAcute},
      {"string_char_at", {T("abcdefghij" + kEAcute + "k"), N(12)}, "k"},
      {"string_char_at", {T("a\x7F" "b"), N(3)}, "b"},
      {"string_delete", {T("hello"), N(0), N(2)}, "hello"},
      {"string_delete", {T("hello"), N(2), N(10)}, "h"},
      {"string_delete", {T("hello"), N(2), N(0)}, "hello"},
      {"string_delete", {T("hello"), N(6), N(1)}, "hello"},
      {"string_delete", {T(face + "ab"), N(1), N(2)}, "b"},
      {"string_insert", {T("X"), T("abc"), N(2)}, "aXbc"},
      {"string_insert", {T("X"), T("abc"), N(99)}, "abcX"},
      {"string_insert", {T("X"), T("abc"), N(-5)}, "Xabc"},
      {"string_insert", {T("X"), T(face + "b"), N(2)}, face + "Xb"},
      {"string_replace", {T("aXbXc"), T("X"), T("--")}, "a--bXc"},
      {"string_replace_all", {T("aaaa"), T("aa"), T("b")}, "bb"},
      {"string_replace_all", {T("abc"), T(""), T("z")}, "abc"},
      {"string_replace_all", {T(face + "a" + face), T(face), T("!")}, "!a!"},
      {"string_repeat", {T("ab"), N(3)}, "ababab"},
      {"string_repeat", {T("ab"), N(0)}, ""},
      {"string_repeat", {T("ab"), N(-2)}, ""},
      {"string_letters", {T("a1-B2c"), }, "aBc"},
      {"string_digits", {T("a1-B2c")}, "12"},
      {"string_lettersdigits", {T("a1-" + kEAcute + "B2c")}, "a1B2c"},
      {"string_hash_to_newline", {T("a#b")}, "a\r\nb"},
      {"string_hash_to_newline", {T("a\\#b")}, "a\\#b"},
      {"string_hash_to_newline", {T("#")}, "\r\n"},
      {"string_format", {N(3.14159), N(4), N(2)}, "   3.14"},
      {"string_format", {N(3.14159), N(4), N(0)}, "   3"},
      {"string_format", {N(-2.5), N(-3), N(-1)}, "-2"},
      {"string_format", {T("x"), N(4), N(2)}, "x"},
      {"string_format", {N(12345.678), N(1), N(1)}, "12345.7"},
      {"chr", {N(65)}, "A"},
      {"chr", {N(0x1F600)}, face},
      {"chr", {N(0xE9)}, kEAcute},
      {"chr", {N(-191)}, "A"},  // a negative code keeps its low seven bits
      {"chr", {N(0)}, ""},
      {"ansi_char", {N(0x141)}, "A"},
      {"ansi_char", {N(0xE9)}, "\xE9"},
      {"ansi_char", {N(0)}, ""},
      {"string_set_byte_at", {T("abc"), N(2), N(0x5A)}, "aZc"},
      {"string_lower", {T("HeLLo 123")}, "hello 123"},
      {"string_upper", {T("HeLLo 123")}, "HELLO 123"},
      // Beyond ASCII: Latin-1, Greek, Cyrillic; the sharp s has no one-letter capital.
      {"string_lower", {T("\xC3\x89\xCE\xA3\xD0\x96")}, "\xC3\xA9\xCF\x83\xD0\xB6"},
      {"string_upper", {T("\xC3\xA9\xCF\x83\xD0\xB6\xC3\x9F")}, "\xC3\x89\xCE\xA3\xD0\x96\xC3\x9F"},
      {"string_upper", {T(face)}, face},
  };
  for (const TextCase& c : cases) {
    RValue r = CallBuiltinNamed(c.name, Args(c.args));
    // The function name and first text identify the failing row, as the loop shares one source
    // line.
    EXPECT_EQ(Text(r), c.expected) << c.name << " " << c.args[0].s;
  }
}

// Lengths and positions count code points, while the byte functions count bytes: the face and A
// are 2 code points but 4 + 1 = 5 bytes. string_byte_at pulls a position into the text at both
// ends, whereas string_ord_at does so only at the start and gives -1 past the end. string_count
// counts overlapping matches, so "aaaa" holds "aa" three times.
TEST_F(StringTable, NumberResults) {
  const std::string faceA = kFace + "A";
  // In the _ext searches the start is an offset from 0, but the result counts from 1. Searching
  // "abab" for "a" from offset 1 finds offset 2 and returns 3. Backwards, the start is the last
  // offset where a match may begin: for "ab", 2 returns 3 and 1 returns 1.
  const NumberCase cases[] = {
      {"string_length", {T(faceA)}, 2},
      {"string_byte_length", {T(faceA)}, 5},
      {"string_length", {T("")}, 0},
      {"string_length", {T("abcdefghij" + kFace + "xyz\x7F")}, 15},
      // a stray continuation byte leads a two-byte code point of its own
      {"string_length", {T("ab\x80" "cd")}, 4},
      {"string_length", {N(12)}, 2},  // numbers are read as their text
      {"ord", {T(kEAcute)}, 0xE9},
      {"ord", {T("")}, 0},
      {"string_ord_at", {T(faceA), N(1)}, 0x1F600},
      {"string_ord_at", {T("abc"), N(-3)}, 'a'},
      {"string_ord_at", {T("abc"), N(4)}, -1},
      {"string_byte_at", {T(faceA), N(2)}, 0x9F},
      {"string_byte_at", {T("abc"), N(0)}, 'a'},
      {"string_byte_at", {T("abc"), N(40)}, 'c'},
      {"string_byte_at", {T(""), N(1)}, 0},
      {"string_pos", {T("lo"), T("hello")}, 4},
      {"string_pos", {T(""), T("abc")}, 0},
      {"string_pos", {T("a"), T("")}, 0},
      {"string_pos", {T("z"), T("abc")}, 0},
      {"string_pos", {T("b"), T(kFace + "b")}, 2},
      {"string_pos_ext", {T(""), T("abc"), N(0)}, 1},
      {"string_pos_ext", {T(""), T("abc"), N(3)}, 0},
      {"string_pos_ext", {T("a"), T("abab"), N(1)}, 3},
      {"string_pos_ext", {T("a"), T("abab"), N(3)}, 0},
      {"string_pos_ext", {T("a"), T("abab"), N(-1)}, 0},
      {"string_pos_ext", {T("a"), T("abab"), N(9)}, 0},
      {"string_last_pos", {T("ab"), T("abab")}, 3},
      {"string_last_pos", {T("b"), T("abc")}, 2},
      {"string_last_pos", {T("bc"), T("abc")}, 2},
      {"string_last_pos", {T("x"), T("abc")}, 0},
      {"string_last_pos", {T(""), T("abc")}, 3},
      {"string_last_pos_ext", {T("ab"), T("abab"), N(2)}, 3},
      {"string_last_pos_ext", {T("ab"), T("abab"), N(1)}, 1},
      {"string_last_pos_ext", {T("ab"), T("abab"), N(99)}, 3},
      {"string_last_pos_ext", {T("ab"), T("abab"), N(-1)}, 0},
      {"string_count", {T("aa"), T("aaaa")}, 3},
      {"string_count", {T("x"), T("abc")}, 0},
      {"string_count", {T(kFace), T(kFace + kFace)}, 2},
  };
  for (const NumberCase& c : cases)
    EXPECT_EQ(Num(CallBuiltinNamed(c.name, Args(c.args))), c.expected) << c.name << " " << c.args[0].s;
}

// Valid positions for "abc" are 1 to 3, and both neighbours are tried. Writing reports an error
// where string_byte_at would use the nearest byte.
TEST_F(StringTest, SetByteAtOutsideTheTextIsAnError) {
  EXPECT_EQ(REPORTED_ERROR(CallBuiltinNamed("string_set_byte_at", {S("abc"), Real(4), Real(65)})),
            "string_set_byte_at : index beyond end of string");
  EXPECT_EQ(REPORTED_ERROR(CallBuiltinNamed("string_set_byte_at", {S("abc"), Real(0), Real(65)})),
            "string_set_byte_at : index beyond end of string");
}

TEST_F(StringTest, CaseMappingIgnoresTheProcessLocale) {
  // Whatever locale the process has, the mapping stays the same.
  const char* saved = std::setlocale(LC_ALL, nullptr);
  // Copied because later setlocale calls may overwrite the text it returned.
  const std::string keep = saved ? saved : "C";
  // In this locale the C library's case functions handle ASCII only, so the accented capitals
  // expected below must come from the engine's own mapping.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(Text(CallBuiltinNamed("string_upper", {S("\xC3\xA9t\xC3\xA9")})), "\xC3\x89T\xC3\x89");
  EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");  // and the locale is not touched
  std::setlocale(LC_ALL, keep.c_str());
}

TEST(UTF8, TruncatedSequencesStopAtTheTerminator) {
  // Lead bytes announcing more bytes than the text holds.
  const char* texts[] = {"\xF0", "\xF0\x9F", "\xF0\x9F\x98", "\xE2", "\xE2\x82", "\xC3", "a\xF0"};
  for (const char* t : texts) {
    const size_t bytes = std::strlen(t);
    const char* p = t;
    int32_t steps = 0;
    // A decoder that trusted the lead byte would step over the terminator, and this loop would
    // then read past the text.
    while (*p) {
      UTF8_DecodeChar(&p);
      ++steps;
    }
    // The pointer must stop exactly on the terminator, and UTF8_Length must count the same steps
    // as the decoder takes.
    EXPECT_EQ(static_cast<size_t>(p - t), bytes);
    EXPECT_EQ(UTF8_Length(t), steps);
  }
  const char* empty = "";
  // Decoding at the end gives 0 and still leaves the pointer at a NUL.
  EXPECT_EQ(UTF8_DecodeChar(&empty), 0u);
  EXPECT_EQ(*empty, '\0');
}

// UTF8_Skip receives no size and has only the NUL to stop at, so UTF8_SkipIn must also stop at a
// NUL inside the text. That last text needs its explicit length of 10 + 1 + 10 = 21 bytes, or the
// string would end at the NUL.
TEST(UTF8, SkipInPassesWhatSkipPasses) {
  // Every position of texts whose ASCII runs and multi-byte code points fall
  // on each side of the eight-byte steps, and one cut short by a NUL inside.
  const std::string texts[] = {"",
                               "abc",
                               "abcdefgh",
                               "abcdefghijklmnopq",
                               "abcdefg\xC3\xA9hijklmnop",
                               "\xE2\x82\xAC" "abcdefghijklmn\xF0\x90\x8D\x88xyz",
                               "abcdefghijkl\xC3\xA9",
                               std::string("abcdefghij\0klmnopqrst", 21)};
  for (const std::string& t : texts) {
    // Starts below zero and runs two past the byte count, so negative counts and counts beyond the
    // end are compared too.
    for (int32_t n = -1; n <= int32_t(t.size()) + 2; ++n) {
      SCOPED_TRACE(testing::Message() << "text of " << t.size() << " bytes, n " << n);
      EXPECT_EQ(UTF8_SkipIn(t.c_str(), int32_t(t.size()), n), UTF8_Skip(t.c_str(), n));
    }
  }
}

TEST(UTF8, EncodeDecodeRoundTripAndHelpers) {
  // Mostly pairs on either side of a change in encoded length: 0x7F and 0x80, 0x7FF and 0x800,
  // 0xFFFF and 0x10000. The last is the highest Unicode code point.
  const uint32_t points[] = {0x24, 0x7F, 0x80, 0xA2, 0x7FF, 0x800, 0x20AC, 0xFFFF, 0x10000, 0x10348, 0x10FFFF};
  for (uint32_t c : points) {
    char buf[8] = {};
    char* w = buf;
    UTF8_EncodeChar(&w, c);
    EXPECT_EQ(w - buf, UTF8_EncodedSize(c));
    const char* r = buf;
    EXPECT_EQ(UTF8_DecodeChar(&r), c);
    // Decoding must consume exactly the bytes that encoding wrote.
    EXPECT_EQ(r, w);
  }
  EXPECT_EQ(UTF8_CompareN("abc", "abd", 2), 0);
  EXPECT_LT(UTF8_CompareN("abc", "abd", 3), 0);
  EXPECT_GT(UTF8_CompareN("ab", "a", 2), 0);  // the end counts as 0
  EXPECT_EQ(UTF8_CompareN("x", "y", 0), 0);
  EXPECT_EQ(UTF8_CompareNoCase("Path/FILE.txt", "path/file.TXT"), 0);
  // Only ASCII letters are folded here, unlike in string_lower, so the accented capital and small
  // letter stay different.
  EXPECT_NE(UTF8_CompareNoCase("\xC3\x89", "\xC3\xA9"), 0);
  const char* path = "a/b\\c/d";
  // The later of the two separators wins: the slash at offset 5 lies behind the backslash at 3.
  EXPECT_EQ(UTF8_FindLastOf(path, '/', '\\'), path + 5);
  EXPECT_EQ(UTF8_FindLastOf("abc", '/', '\\'), nullptr);
  const char* text = "xx\xC3\xA9yy";
  EXPECT_EQ(UTF8_FindSubstring(text, "yy"), text + 4);
  EXPECT_EQ(UTF8_FindSubstring("", "a"), nullptr);
  // FindSubstring counts bytes and Position counts code points from 0: "yy" follows 4 bytes but 3
  // code points. string_pos, by contrast, counts from 1.
  EXPECT_EQ(UTF8_Position("yy", text), 3);
  EXPECT_EQ(UTF8_Position("", text), -1);
  // An array and not a pointer to a literal, because the text is edited in place. Removing two
  // code points from position 2 takes the accented letter and the b, three bytes in all.
  char buffer[] = "a\xC3\xA9" "bc";
  UTF8_DeleteChars(buffer, 2, 2);
  EXPECT_STREQ(buffer, "ac");
}

}  // namespace
