// MD5 against the reference vectors, fed whole and in pieces.
#include "Platform/Md5.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Feeds the text in chunks of the given size, which must not be 0 or the loop would never end.
std::string Md5(const std::string& text, size_t piece) {
  MD5_CTX c;
  MD5Init(&c);
  for (size_t at = 0; at < text.size(); at += piece)
    MD5Update(&c, text.data() + at, static_cast<uint32_t>(std::min(piece, text.size() - at)));
  MD5Final(&c);
  // Sixteen digest bytes give 32 hex digits, plus the terminator.
  char hex[33];
  MD5_ToHex(&c, hex);
  return hex;
}

TEST(Md5, ReferenceVectorsWholeAndInPieces) {
  const std::string digits = "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
  const std::string twoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  struct Case {
    std::string text, md5;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {digits, "57edf4a22be3c955ac49da2e2107b67a"},
      {twoBlocks, "8215ef0796a20bcaaae116d3876c664a"},
  };
  for (const Case& c : cases) {
    // The digest must not depend on how the input is split: 1 and 7 fill the 64-byte block bit by
    // bit, 64 fills it exactly, and 1000 passes each text whole.
    for (size_t piece : {size_t{1}, size_t{7}, size_t{64}, size_t{1000}}) {
      EXPECT_EQ(Md5(c.text, piece), c.md5) << c.text << " / " << piece;
    }
  }
}

}  // namespace
