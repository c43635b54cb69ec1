/*
 * Copies, trims, narrows and splits texts, and converts legacy newlines in place. The copying
 * routines share String_DuplicateBytes, which allocates one byte more for the terminator and
 * returns null when allocation fails. Lengths are in bytes; only the newline conversion counts
 * UTF-8 characters.
 */
#include "Platform/TextUtils.h"

#include <cstring>

#include "Platform/EngineSettings.h"
#include "Platform/MemoryManager.h"

namespace {

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

char* String_DuplicateBytes(const char* bytes, size_t length) {
  auto* copy = static_cast<char*>(MEM_ALLOC(length + 1));
  if (!copy) return nullptr;
  if (length) std::memcpy(copy, bytes, length);
  copy[length] = '\0';
  return copy;
}

char* String_Duplicate(const char* text) { return text ? String_DuplicateBytes(text, std::strlen(text)) : nullptr; }

char* Path_ExtractDirectory(const char* path, bool keepSeparator) {
  if (!path) return String_DuplicateBytes("", 0);
  const char* lastSlash = std::strrchr(path, '/');
  const char* lastBackslash = std::strrchr(path, '\\');
  // The later of the two separators wins, so mixed paths work: "a\b/c.txt" gives "a\b", or "a\b/"
  // with the separator kept.
  const char* last = lastSlash > lastBackslash ? lastSlash : lastBackslash;
  if (!last || last == path) return String_DuplicateBytes("", 0);
  return String_DuplicateBytes(path, size_t(last - path) + (keepSeparator ? 1 : 0));
}

int32_t String_ConvertHashNewlines(char* text) {
  if (!text) return 0;
  int32_t characters = 0;
  if (g_DataFileMajorVersion >= 2) {
    for (const char* p = text; *p; ++p)
      if (!IsContinuationByte(*p)) ++characters;
    return characters;
  }
  // Only ASCII bytes change, so the UTF-8 sequences are copied byte by byte.
  char* out = text;
  char previous = '\0';
  for (const char* p = text; *p; ++p) {
    const char c = *p;
    if (c == '#') {
      if (previous == '\\') {
        // The backslash was already written and counted, so the count stays: "a\#b" becomes "a#b"
        // with 3 characters.
        out[-1] = '#';  // "\#" gives a literal '#': the backslash's place takes it
      } else {
        *out++ = '\n';
        ++characters;
      }
    } else {
      *out++ = c;
      if (!IsContinuationByte(c)) ++characters;
    }
    // Remembers the input byte, not the one written, so "##" gives two newlines.
    previous = c;
  }
  *out = '\0';
  return characters;
}

void String_AssignTrimmed(char** slot, const char* text) {
  if (!slot) return;
  // The old text is freed before the new one is copied, so text must not point into the slot's
  // current block.
  MEM_FREE(*slot);
  *slot = nullptr;
  if (!text) text = "";
  // The unsigned cast keeps UTF-8 bytes of 128 and above from counting as blank where char is
  // signed.
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  size_t begin = 0;
  size_t end = std::strlen(text);
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  *slot = String_DuplicateBytes(text + begin, end - begin);
}

char* String_NarrowFromWide(const char16_t* text) {
  if (!text) return nullptr;
  size_t length = 0;
  while (text[length]) ++length;
  auto* out = static_cast<char*>(MEM_ALLOC(length + 1));
  if (!out) return nullptr;
  // Units above 0xFF lose their high byte: 0x0141 becomes 0x41, 'A'.
  for (size_t i = 0; i < length; ++i) out[i] = static_cast<char>(text[i] & 0xFF);
  out[length] = '\0';
  return out;
}
