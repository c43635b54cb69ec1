// SHA-1: the test values of FIPS 180-1, input in pieces, and the context's
// refusal of input after its result.
#include <gtest/gtest.h>

#include <string>

#include "Platform/Sha1.h"

namespace {

std::string Hex(const std::string& text) {
  char out[41];
  SHA1_HexDigest(text.data(), static_cast<uint32_t>(text.size()), out);
  return out;
}

TEST(Sha1, GivesTheStandardDigests) {
  EXPECT_EQ(Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  EXPECT_EQ(Hex(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
  // 55, 56 and 64 bytes: the padding that fits one block and the one that needs two.
  EXPECT_EQ(Hex(std::string(55, 'a')), "c1c8bbdc22796e28c0e15163d20899b65621d65a");
  EXPECT_EQ(Hex(std::string(56, 'a')), "c2db330f6083854c99d4b5bfb6e8f29f201be699");
  EXPECT_EQ(Hex(std::string(64, 'a')), "0098ba824b5c16427bd7a1122a5a442a25ec644d");
}

TEST(Sha1, InputInPiecesGivesTheSameDigest) {
  const std::string texts[] = {std::string(1000, 'q'), "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"};
  for (const std::string& text : texts) {
    for (size_t piece : {size_t{1}, size_t{7}, size_t{64}}) {
      SHA1Context c;
      SHA1Reset(&c);
      for (size_t at = 0; at < text.size(); at += piece)
        SHA1Input(&c, text.data() + at, static_cast<uint32_t>(std::min(piece, text.size() - at)));
      ASSERT_EQ(SHA1Result(&c), 1);
      char hex[41];
      SHA1_ToHex(&c, hex);
      EXPECT_EQ(hex, Hex(text)) << piece;
    }
  }
}

TEST(Sha1, InputAfterTheResultCorruptsTheContext) {
  SHA1Context c;
  SHA1Reset(&c);
  SHA1Input(&c, "abc", 3);
  EXPECT_EQ(SHA1Result(&c), 1);
  EXPECT_EQ(SHA1Result(&c), 1);  // a second result changes nothing
  SHA1Input(&c, "d", 1);
  EXPECT_EQ(SHA1Result(&c), 0);
}

}  // namespace
