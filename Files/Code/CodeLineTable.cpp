// The lookups over a code entry's debug line table and source text.
#include "Files/Code/CodeLineTable.h"

#include <cstring>

const DebugLineEntry* DebugInfo_FindLine(const DebugLineEntry* table, int32_t count, int32_t offset) {
  if (!table || count <= 0 || table[0].offset > offset) return nullptr;
  int32_t lo = 0, hi = count - 1;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo + 1) / 2;
    if (table[mid].offset <= offset) lo = mid;
    else hi = mid - 1;
  }
  return &table[lo];
}

namespace {
// Bytes of the UTF-8 sequence that starts with b (1 for a stray byte).
int32_t SequenceLength(uint8_t b) {
  if (b >= 0xF0 && b < 0xF8) return 4;
  if (b >= 0xE0) return b < 0xF0 ? 3 : 1;
  if (b >= 0xC0) return 2;
  return 1;
}
// Moves one code point on from byte i of a text of n bytes.
size_t Next(const char* text, size_t n, size_t i) {
  const size_t step = size_t(SequenceLength(uint8_t(text[i])));
  return i + step > n ? n : i + step;
}
}  // namespace

const char* DebugInfo_GetSourceLine(const DebugLineEntry* entry, const char* text) {
  static char s_line[256];
  if (!entry) return "<unknown source line>";
  if (!text) text = "";
  const size_t n = std::strlen(text);
  size_t points = 0;
  for (size_t i = 0; i < n; i = Next(text, n, i)) ++points;
  int64_t steps = entry->position;
  if (steps > int64_t(points) - 1) steps = int64_t(points) - 1;
  size_t i = 0, lineStart = 0;
  for (int64_t k = 0; k < steps && i < n; ++k) {
    const bool newline = text[i] == '\n';
    i = Next(text, n, i);
    if (newline) lineStart = i;
  }
  size_t out = 0;
  for (size_t j = lineStart; j < n && text[j] != '\n';) {
    const size_t next = Next(text, n, j);
    if (out + (next - j) > sizeof s_line - 1) break;
    std::memcpy(s_line + out, text + j, next - j);
    out += next - j;
    j = next;
  }
  s_line[out] = 0;
  return s_line;
}

int32_t DebugInfo_MapSourceLine(const DebugLineEntry* entry, const char* text, std::string* sourceName) {
  if (!entry || entry->position < 0) return -1;
  if (!text) text = "";
  const size_t n = std::strlen(text);
  int64_t p = entry->position;
  if (n == 0) p = 0;
  else if (p > int64_t(n) - 1) p = int64_t(n) - 1;
  int32_t lines = 0;
  size_t i = 0;
  // The walk stops at the end of the text whatever the position says.
  for (int64_t k = 0; k < p && i < n; ++k) {
    const bool newline = text[i] == '\n';
    i = Next(text, n, i);
    if (!newline) continue;
    ++lines;
    // A "#line " directive one character after the newline ends the walk.
    const size_t look = i < n ? Next(text, n, i) : n;
    if (look < n && std::strncmp(text + look, "#line ", 6) == 0) {
      const char* d = text + look + 6;
      const char* end = text + n;
      auto skipSpace = [&](const char* q) {
        while (q < end && (*q == ' ' || *q == '\t')) ++q;
        return q;
      };
      const char* nameStart = skipSpace(d);
      const char* nameEnd = nameStart;
      while (nameEnd < end && *nameEnd != ' ' && *nameEnd != '\t' && *nameEnd != '\n' && *nameEnd != '\r') ++nameEnd;
      const char* numberStart = skipSpace(nameEnd);
      int32_t number = 0;
      for (const char* q = numberStart; q < end && *q >= '0' && *q <= '9' && number < 100000000; ++q)
        number = number * 10 + (*q - '0');
      if (sourceName) sourceName->assign(nameStart, size_t(nameEnd - nameStart));
      return number + lines - 1;
    }
  }
  return lines + 1;
}
