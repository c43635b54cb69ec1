// MD5 and SHA-1 against the reference vectors, fed whole and in pieces.
#include "Platform/Digest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Feeds the text in chunks of the given size, the last one shorter if need be. The size must not
// be 0, or the loop would never advance. Empty text makes no update call at all.
std::string Md5(const std::string& text, size_t piece) {
  MD5_CTX c;
  MD5Init(&c);
  for (size_t at = 0; at < text.size(); at += piece)
    MD5Update(&c, text.data() + at, static_cast<uint32_t>(std::min(piece, text.size() - at)));
  MD5Final(&c);
  char hex[33];
  MD5_ToHex(&c, hex);
  return hex;
}

std::string Sha1(const std::string& text, size_t piece) {
  SHA1Context c;
  SHA1Reset(&c);
  for (size_t at = 0; at < text.size(); at += piece)
    SHA1Input(&c, text.data() + at, static_cast<uint32_t>(std::min(piece, text.size() - at)));
  EXPECT_EQ(SHA1Result(&c), 1);
  // Twenty digest bytes give 40 hex digits, plus the terminator.
  char hex[41];
  SHA1_ToHex(&c, hex);
  return hex;
}

TEST(Digest, ReferenceVectorsWholeAndInPieces) {
  // These 80 characters pass one 64-byte block. In pieces of 7, the tenth covers bytes 63 to 69
  // and so crosses the block edge.
  const std::string digits = "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
  // At 56 characters the text fits one block, but the padding byte and 8-byte length bring it to
  // 65, which forces a second.
  const std::string twoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  struct Case {
    std::string text, md5, sha1;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {digits, "57edf4a22be3c955ac49da2e2107b67a", "50abf5706a150990a08b2c5ea40fa0e585554732"},
      {twoBlocks, "8215ef0796a20bcaaae116d3876c664a", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
  };
  for (const Case& c : cases) {
    for (size_t piece : {size_t{1}, size_t{7}, size_t{64}, size_t{1000}}) {
      EXPECT_EQ(Md5(c.text, piece), c.md5) << c.text << " / " << piece;
      EXPECT_EQ(Sha1(c.text, piece), c.sha1) << c.text << " / " << piece;
    }
  }
}

// SHA1Result closes the context. Later input marks it corrupted, and the next SHA1Result reports
// that by returning 0.
TEST(Digest, InputAfterTheResultCorruptsTheContext) {
  SHA1Context c;
  SHA1Reset(&c);
  SHA1Input(&c, "a", 1);
  EXPECT_EQ(SHA1Result(&c), 1);
  SHA1Input(&c, "b", 1);
  EXPECT_EQ(SHA1Result(&c), 0);
}

}  // namespace
