// UTF-8 decoding, encoding, searching and editing by code point.
#include "Files/Base/UTF8.h"

#include <cstring>

namespace {

// One stretch of a case table: the code points first, first + stride and so on up to last share a
// mapping, and delta is added to a code point to get its counterpart.
struct CaseRun {
  uint16_t first;
  uint16_t last;
  uint16_t stride;
  int32_t delta;
};

#include "Files/Base/UTF8CaseTable.inc"

// Binary search for the first run whose last is not below c, so the table must be sorted ascending
// with runs that do not overlap. In a run from 0x100 to 0x12E with stride 2, 0x102 is found and
// 0x101 is not.
template <size_t N>
const CaseRun* FindRun(const CaseRun (&runs)[N], uint32_t c) {
  // The run bounds are 16-bit, so nothing above 0xFFFF can be in a table.
  if (c > 0xFFFF) return nullptr;
  size_t lo = 0, hi = N;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (runs[mid].last < c) lo = mid + 1;
    else hi = mid;
  }
  if (lo == N) return nullptr;
  const CaseRun& r = runs[lo];
  if (c < r.first || (c - r.first) % r.stride != 0) return nullptr;
  return &r;
}

// Number of bytes the lead byte announces.
inline int LeadLength(unsigned char b) {
  if (b < 0x80) return 1;
  // The four-byte test comes first because 0xF0 also has bit 0x20 set and would otherwise count as
  // three bytes.
  if ((b & 0xF8) == 0xF0) return 4;
  if (b & 0x20) return 3;
  return 2;
}

}  // namespace

// Each continuation byte adds six bits. E2 82 AC starts as 2, becomes 0x82 and ends as 0x20AC.
uint32_t UTF8_DecodeChar(const char** cursor) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(*cursor);
  const unsigned char lead = p[0];
  if (lead == 0) return 0;  // the end: stay on the terminator
  const int n = LeadLength(lead);
  uint32_t c;
  switch (n) {
    case 1: *cursor += 1; return lead;
    case 4: c = lead & 0x07; break;
    case 3: c = lead & 0x0F; break;
    default: c = lead & 0x1F; break;
  }
  int i = 1;
  for (; i < n; ++i) {
    if (p[i] == 0) break;  // cut short by the end of the text: the missing bits read as 0
    c = (c << 6) | (p[i] & 0x3F);
  }
  // Puts the bits that were read where they would stand in a complete character. E2 82 followed by
  // the NUL gives 0x82 << 6, which is 0x2080, and the cursor stops on the NUL.
  c <<= 6 * (n - i);
  *cursor += i;
  return c;
}

int UTF8_EncodedSize(uint32_t c) {
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  if (c < 0x10000) return 3;
  return 4;
}

// The caller provides room for up to four bytes; no terminator is written. 0x20AC becomes E2 82
// AC, the reverse of UTF8_DecodeChar.
void UTF8_EncodeChar(char** cursor, uint32_t c) {
  unsigned char* p = reinterpret_cast<unsigned char*>(*cursor);
  switch (UTF8_EncodedSize(c)) {
    case 1: p[0] = static_cast<unsigned char>(c); break;
    case 2:
      p[0] = static_cast<unsigned char>(0xC0 | ((c >> 6) & 0x1F));
      p[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      break;
    case 3:
      p[0] = static_cast<unsigned char>(0xE0 | ((c >> 12) & 0x0F));
      p[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
      p[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      break;
    default:
      p[0] = static_cast<unsigned char>(0xF0 | ((c >> 18) & 0x07));
      p[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
      p[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
      p[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      break;
  }
  *cursor += UTF8_EncodedSize(c);
}

void UTF8_Append(std::string* out, uint32_t c) {
  char buf[4];
  char* p = buf;
  UTF8_EncodeChar(&p, c);
  out->append(buf, static_cast<size_t>(p - buf));
}

int32_t UTF8_Length(const char* text) {
  if (!text) return 0;
  int32_t n = 0;
  for (;;) {
    // A run of ASCII (bytes 1 to 127) is one code point a byte.
    for (; static_cast<unsigned char>(*text - 1) < 0x7F; ++text) ++n;
    // The ASCII loop stops at a NUL or at a byte of 0x80 and above, because subtracting 1 turns 0
    // into 255. This test tells the two apart.
    if (!*text) return n;
    UTF8_DecodeChar(&text);
    ++n;
  }
}

// A zero or negative n returns text unchanged. The mix of ASCII steps and decoding matches
// UTF8_Length, so both count characters alike.
const char* UTF8_Skip(const char* text, int32_t n) {
  for (;;) {
    // A run of ASCII (bytes 1 to 127) is one code point a byte.
    while (n > 0 && static_cast<unsigned char>(*text - 1) < 0x7F) {
      ++text;
      --n;
    }
    if (n <= 0 || !*text) return text;
    UTF8_DecodeChar(&text);
    --n;
  }
}

const char* UTF8_SkipIn(const char* text, int32_t bytes, int32_t n) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  // Only whole blocks of eight ASCII bytes are passed here. On a break, text still points at the
  // start of the block, so UTF8_Skip can go on from there.
  for (; n >= 8 && bytes >= 8; n -= 8, bytes -= 8, text += 8) {
    uint64_t w;
    std::memcpy(&w, text, 8);
    // Eight bytes from 1 to 127: none with its high bit set, none zero.
    if ((w & kHigh) | ((w - kOnes) & ~w & kHigh)) break;
  }
  // Fewer than eight to pass within eight more bytes of ASCII: as many bytes.
  if (uint32_t(n) < 8 && bytes >= 8) {
    uint64_t w;
    std::memcpy(&w, text, 8);
    // All eight bytes are ASCII, so n characters are n bytes. With n = 20 in a long ASCII text,
    // two blocks leave n = 4 and this returns text + 4. A negative n becomes a large unsigned
    // value above and goes to UTF8_Skip instead.
    if (!((w & kHigh) | ((w - kOnes) & ~w & kHigh))) return text + n;
  }
  return UTF8_Skip(text, n);
}

// A shorter text sorts first, as its end counts as 0: "ab" against "abc" with n = 3 gives 0 - 99 =
// -99.
int32_t UTF8_CompareN(const char* a, const char* b, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t ca = UTF8_DecodeChar(&a);
    const uint32_t cb = UTF8_DecodeChar(&b);
    if (ca != cb) return static_cast<int32_t>(ca - cb);
    if (ca == 0) return 0;
  }
  return 0;
}

int32_t UTF8_CompareNoCase(const char* a, const char* b) {
  // The runtime library's tolower in the "C" locale the engine runs in: A-Z only.
  auto lower = [](uint32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  for (;;) {
    const uint32_t ca = lower(UTF8_DecodeChar(&a));
    const uint32_t cb = lower(UTF8_DecodeChar(&b));
    if (ca != cb) return static_cast<int32_t>(ca - cb);
    if (ca == 0) return 0;
  }
}

// An empty part has length 0, matches at once and returns text itself, unlike UTF8_Position, which
// gives -1. After a mismatch the search moves on by one code point, so candidates that overlap are
// tried too.
const char* UTF8_FindSubstring(const char* text, const char* part) {
  if (!text || !*text || !part) return nullptr;
  const int32_t n = UTF8_Length(part);
  while (*text) {
    if (UTF8_CompareN(text, part, n) == 0) return text;
    UTF8_DecodeChar(&text);
  }
  return nullptr;
}

const char* UTF8_FindLastOf(const char* text, uint32_t c1, uint32_t c2) {
  if (!text) return nullptr;
  const char* found = nullptr;
  while (*text) {
    // The start is kept before decoding, because UTF8_DecodeChar moves text past the character.
    const char* at = text;
    const uint32_t c = UTF8_DecodeChar(&text);
    if (c == c1 || c == c2) found = at;
  }
  return found;
}

// The result counts characters, not bytes: a part that follows one two-byte character is at index
// 1.
int32_t UTF8_Position(const char* part, const char* text) {
  if (!part || !*part || !text || !*text) return -1;
  const int32_t n = UTF8_Length(part);
  for (int32_t index = 0; *text; ++index) {
    if (UTF8_CompareN(text, part, n) == 0) return index;
    UTF8_DecodeChar(&text);
  }
  return -1;
}

// Deleting 2 characters from position 2 of "abcde" gives from = 1 and to = 3, so "de" moves onto
// "b" and leaves "ade".
void UTF8_DeleteChars(char* text, int32_t position, int32_t count) {
  if (!text || count <= 0) return;
  const int32_t n = UTF8_Length(text);
  const int32_t from = position - 1;
  if (from < 0 || from >= n) return;
  // Held in 64 bits so that a very large count cannot overflow; it is then cut to the end of the
  // text.
  const int64_t to = static_cast<int64_t>(from) + count;
  char* start = const_cast<char*>(UTF8_Skip(text, from));
  const char* end = UTF8_Skip(start, to >= n ? n - from : static_cast<int32_t>(to - from));
  // The rest moves down whole (it only ever shrinks, so in place is safe).
  std::memmove(start, end, std::strlen(end) + 1);
}

// Matches are compared byte by byte, but only tried at character starts. Neither text nor newText
// may point into *out, which is cleared first.
void UTF8_Replace(std::string* out, const char* text, const char* part, const char* newText, bool all) {
  out->clear();
  if (!text) return;
  const size_t partBytes = part ? std::strlen(part) : 0;
  if (partBytes == 0) {
    out->assign(text);
    return;
  }
  const char* p = text;
  while (*p) {
    if (std::strncmp(p, part, partBytes) == 0) {
      out->append(newText ? newText : "");
      // The scan goes on behind the match in the source, so newText is never searched again:
      // replacing every "a" of "aba" with "aa" gives "aabaa" and ends.
      p += partBytes;
      if (!all) {
        out->append(p);
        return;
      }
      continue;
    }
    const char* at = p;
    UTF8_DecodeChar(&p);
    out->append(at, static_cast<size_t>(p - at));
  }
}

uint32_t UTF8_ToLower(uint32_t c) {
  const CaseRun* r = FindRun(kToLowerRuns, c);
  return r ? static_cast<uint32_t>(static_cast<int32_t>(c) + r->delta) : c;
}

uint32_t UTF8_ToUpper(uint32_t c) {
  const CaseRun* r = FindRun(kToUpperRuns, c);
  return r ? static_cast<uint32_t>(static_cast<int32_t>(c) + r->delta) : c;
}

// A code point is upper case here if it has a lower-case mapping, so a letter without one in the
// table gives false.
bool UTF8_IsUpper(uint32_t c) { return FindRun(kToLowerRuns, c) != nullptr; }
bool UTF8_IsLower(uint32_t c) { return FindRun(kToUpperRuns, c) != nullptr; }
