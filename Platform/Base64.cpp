/*
 * Converts bytes to Base64 text and back, three bytes to four characters at a time through a
 * 24-bit group. Encoding indexes the alphabet directly; decoding and size calculation share a
 * reverse table built from it at compile time, whose negative entries end the data. No state is
 * kept between calls.
 */
#include "Platform/Base64.h"

#include <array>
#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> BuildDecodeTable() {
  std::array<int8_t, 256> table{};
  for (auto& v : table) v = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = int8_t(i);
  return table;
}

constexpr std::array<int8_t, 256> kDecode = BuildDecodeTable();

// The cast keeps bytes above 127 from becoming negative indices where char is signed.
int DecodeChar(char c) { return kDecode[static_cast<unsigned char>(c)]; }

}  // namespace

void Base64_Encode(const void* bytes, size_t count, char* output) {
  if (!output) return;
  const auto* in = static_cast<const unsigned char*>(bytes);
  // Null input counts as empty, so only the terminator is written.
  if (!in) count = 0;
  char* out = output;
  size_t i = 0;
  for (; i + 3 <= count; i += 3) {
    const uint32_t v = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
    *out++ = kAlphabet[(v >> 18) & 63];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = kAlphabet[(v >> 6) & 63];
    *out++ = kAlphabet[v & 63];
  }
  const size_t rest = count - i;
  if (rest > 0) {
    // Missing bytes count as zero bits: the single byte "M" (0x4D) gives "TQ==".
    uint32_t v = uint32_t(in[i]) << 16;
    if (rest == 2) v |= uint32_t(in[i + 1]) << 8;
    *out++ = kAlphabet[(v >> 18) & 63];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    *out++ = '=';
  }
  *out = '\0';
}

int32_t Base64_Decode(const char* text, int32_t size, void* output, bool terminate) {
  if (!output || size <= 0) return 0;
  auto* out = static_cast<unsigned char*>(output);
  const int32_t limit = terminate ? size - 1 : size;
  int32_t written = 0;
  if (text) {
    uint32_t bits = 0;
    int pending = 0;  // characters of the current group read so far
    for (const char* p = text; *p && written < limit; ++p) {
      const int v = DecodeChar(*p);
      if (v < 0) break;  // "=", the end of the text or a stray character
      bits = (bits << 6) | uint32_t(v);
      if (++pending == 4) {
        const unsigned char group[3] = {static_cast<unsigned char>(bits >> 16),
                                        static_cast<unsigned char>(bits >> 8),
                                        static_cast<unsigned char>(bits)};
        // The limit is tested per byte, so a full output can cut a group short.
        for (int k = 0; k < 3 && written < limit; ++k) out[written++] = group[k];
        bits = 0;
        pending = 0;
      }
    }
    // A last group of 2 or 3 characters gives 1 or 2 bytes.
    if (pending >= 2) {
      // Shifts a short group up to its full 24-bit position: "TWE" becomes 0x4D6100, giving "Ma".
      // A lone leftover character holds only 6 bits and is dropped.
      bits <<= 6 * (4 - pending);
      const unsigned char group[2] = {static_cast<unsigned char>(bits >> 16),
                                      static_cast<unsigned char>(bits >> 8)};
      for (int k = 0; k < pending - 1 && written < limit; ++k) out[written++] = group[k];
    }
  }
  if (terminate) out[written] = '\0';
  return written;
}

int32_t Base64_DecodedSize(const char* text) {
  if (!text) return 0;
  const size_t length = std::strlen(text);
  // Rounding up lets unpadded text count its last group too: "TWE" and "TWE=" both give 2.
  const size_t rounded = (length + 3) / 4 * 4;
  if (rounded == 0) return -4;  // 3 * (0 - 1) + (0 - 1)
  int32_t lastGroup = 0;
  for (size_t i = rounded - 4; i < length && DecodeChar(text[i]) >= 0; ++i) ++lastGroup;
  return int32_t(3 * (rounded / 4 - 1)) + lastGroup - 1;
}
