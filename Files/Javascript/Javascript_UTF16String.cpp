// UTF-8 decoding by code points and the UTF-16 copy of a text.
#include "Files/Javascript/Javascript_UTF16String.h"

#include <cstring>

#include "Platform/MemoryManager.h"

uint32_t JS_UTF8_NextCodePoint(const char** cursor) {
  const auto* p = reinterpret_cast<const unsigned char*>(*cursor);
  const uint32_t lead = p[0];
  if (lead == 0) return 0;
  int length;
  uint32_t cp;
  if (lead < 0x80) {
    length = 1;
    cp = lead;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    cp = lead & 0x07;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    cp = lead & 0x0F;
  } else {
    length = 2;
    cp = lead & 0x1F;
  }
  // Continuation bytes are taken as they come, but a text that ends inside a
  // character ends there: nothing past the terminator is read.
  for (int i = 1; i < length; ++i) {
    if (p[i] == 0) {
      *cursor = reinterpret_cast<const char*>(p + i);
      return 0;
    }
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  *cursor = reinterpret_cast<const char*>(p + length);
  return cp;
}

C_UTF16String::C_UTF16String(const char* utf8) {
  const char* text = utf8 ? utf8 : "";
  int32_t units = 0;
  for (const char* c = text;;) {
    const uint32_t cp = JS_UTF8_NextCodePoint(&c);
    if (cp == 0) break;
    units += cp > 0xFFFF ? 2 : 1;
  }
  m_length = units;
  if (units == 0) return;
  m_data = static_cast<uint16_t*>(MEM_ALLOC_CLEAR(sizeof(uint16_t) * size_t(units)));
  int32_t at = 0;
  for (const char* c = text;;) {
    const uint32_t cp = JS_UTF8_NextCodePoint(&c);
    if (cp == 0) break;
    if (cp < 0x10000) {
      m_data[at++] = static_cast<uint16_t>(cp);
    } else {
      m_data[at++] = static_cast<uint16_t>(0xD800 | (((cp - 0x10000) >> 10) & 0x3FF));
      m_data[at++] = static_cast<uint16_t>(0xDC00 | (cp & 0x3FF));
    }
  }
}

C_UTF16String::~C_UTF16String() {
  if (m_data) MEM_FREE(m_data);
}

int32_t C_UTF16String::IndexOf(const C_UTF16String& needle, int32_t start) const {
  const int32_t n = m_length;
  if (start < 0) start = 0;  // a position before the text searches from its start
  if (needle.m_length == 0) return start < n ? start : n;
  if (start >= n) return -1;
  const size_t bytes = sizeof(uint16_t) * size_t(needle.m_length);
  for (int32_t p = start; p + needle.m_length <= n; ++p)
    if (std::memcmp(m_data + p, needle.m_data, bytes) == 0) return p;
  return -1;
}
