// UTF-8 text to characters, for fonts and text layout. A malformed or cut
// sequence gives U+FFFD for its first byte and decoding goes on after it.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

// The character at *p, moving *p past it; 0 at the terminator (not moved).
inline uint32_t Font_NextChar(const char** p) {
  const auto* s = reinterpret_cast<const uint8_t*>(*p);
  const uint8_t b = s[0];
  if (b == 0) return 0;
  int n = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
  if (n < 0) {
    *p += 1;
    return 0xFFFD;
  }
  uint32_t c = n == 0 ? b : b & (0x3F >> n);
  for (int i = 1; i <= n; ++i) {
    if ((s[i] & 0xC0) != 0x80) {
      *p += 1;
      return 0xFFFD;
    }
    c = (c << 6) | (s[i] & 0x3F);
  }
  *p += n + 1;
  return c;
}

// The characters of a text; the vector is made once, with room for one
// character per byte and the terminator a caller may add, rather than grown
// step by step.
inline std::vector<uint32_t> Font_Decode(const char* text) {
  std::vector<uint32_t> out;
  if (!text) return out;
  out.reserve(std::strlen(text) + 1);
  while (*text) out.push_back(Font_NextChar(&text));
  return out;
}
