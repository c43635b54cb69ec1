// The string members of the math family: positions count UTF-8 code points
// from 1, the string_byte_* members count bytes.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Base/UTF8.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Error.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_MathMembers.h"
#include "Platform/MemoryManager.h"

namespace math_family {
namespace {

// Gives scripts their string operations: measuring, indexing, searching, editing, case mapping,
// filtering and number formatting. Arguments are read through Text, which turns a null text into
// "" so that the loops below can dereference it at once. The UTF8_* helpers work with 0-based
// counts and indexes, so a 1-based position is lowered by one on the way in and a found index is
// raised by one on the way out, which leaves 0 to mean not found. Edited text is built in a local
// std::string and handed over through SetText. No state is kept between calls.
const char* Text(RValue* args, int i) {
  const char* s = Arg_GetString(args, i);
  return s ? s : "";
}

// The position of the 1-based code point `position` (the first one below 1)
// in `text`, the text of argument i.
const char* TextAt(RValue* args, int i, const char* text, int32_t position) {
  // Position 3 becomes a skip of 2 code points. Testing before subtracting also keeps INT32_MIN -
  // 1 from overflowing.
  const int32_t n = position < 1 ? 0 : position - 1;
  // The record's byte size describes `text` only when `text` is that record's own buffer. For a
  // number, or when Text fell back to "", the plain UTF8_Skip is used instead.
  const RefString* const record = args[i].Kind() == VALUE_STRING ? args[i].pRefString : nullptr;
  return record && record->m_pString == text ? UTF8_SkipIn(text, record->m_size, n) : UTF8_Skip(text, n);
}

// The size is narrowed to int32_t, so the text has to stay below 2^31 bytes; string_repeat checks
// this before it builds its result.
void SetText(RValue* result, const std::string& s) {
  RValue_SetStringN(result, s.data(), static_cast<int32_t>(s.size()));
}

// Keeps the code points the filter accepts.
template <typename Keep>
void Filter(RValue* result, const char* text, Keep keep) {
  std::string out;
  while (*text) {
    const char* at = text;
    // Decoding moves `text` past the code point, so the bytes from `at` to `text` are its original
    // encoding and can be copied without encoding it again.
    const uint32_t c = UTF8_DecodeChar(&text);
    if (keep(c)) out.append(at, static_cast<size_t>(text - at));
  }
  SetText(result, out);
}

// ASCII only: string_letters drops accented letters along with digits and spaces.
inline bool IsLetter(uint32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool IsDigit(uint32_t c) { return c >= '0' && c <= '9'; }

// Maps every code point the test accepts; the others keep their bytes.
void MapCase(RValue* result, const char* text, bool (*test)(uint32_t), uint32_t (*map)(uint32_t)) {
  std::string out;
  // Only a starting size: a mapped letter may need a different number of bytes than the one it
  // replaces.
  out.reserve(std::strlen(text));
  while (*text) {
    const char* at = text;
    const uint32_t c = UTF8_DecodeChar(&text);
    if (test(c)) UTF8_Append(&out, map(c) & 0xFFFF);
    else out.append(at, static_cast<size_t>(text - at));
  }
  SetText(result, out);
}

// The 0-based index of the last occurrence at or before index `from`, or -1.
int32_t LastPosition(const char* part, const char* text, int32_t from) {
  const int32_t n = UTF8_Length(part);
  // Callers pass at most the index of the last code point. With -1, which string_last_pos gives
  // for an empty text, the loop does not run and the caller's + 1 turns the -1 into 0.
  for (int32_t i = from; i >= 0; --i)
    if (UTF8_CompareN(UTF8_Skip(text, i), part, n) == 0) return i;
  return -1;
}

}  // namespace

TESSARO_BUILTIN(F_string_length) { RValue_SetReal(result, UTF8_Length(Text(args, 0))); }

TESSARO_BUILTIN(F_string_byte_length) { RValue_SetReal(result, static_cast<double>(std::strlen(Text(args, 0)))); }

TESSARO_BUILTIN(F_chr) {
  const int32_t code = Arg_GetInt32(args, 0);
  std::string out;
  // A negative code yields its low seven bits as one byte: -191 & 0x7F is 65, "A". Code 0, or low
  // bits of 0, leaves the text empty.
  if (code < 0) {
    const char byte = static_cast<char>(code & 0x7F);
    if (byte) out.push_back(byte);
  } else if (code > 0) {
    UTF8_Append(&out, static_cast<uint32_t>(code));
  }
  SetText(result, out);
}

TESSARO_BUILTIN(F_ansi_char) {
  // Only the low 8 bits count, so 321 gives byte 65. The byte is stored raw, so one of 128 or more
  // is not valid UTF-8 by itself.
  const char byte = static_cast<char>(Arg_GetInt32(args, 0) & 0xFF);
  RValue_SetStringN(result, &byte, byte ? 1 : 0);
}

TESSARO_BUILTIN(F_ord) {
  const char* text = Text(args, 0);
  RValue_SetReal(result, UTF8_DecodeChar(&text));
}

TESSARO_BUILTIN(F_string_char_at) {
  const char* const text = Text(args, 0);
  const char* at = TextAt(args, 0, text, Arg_GetInt32(args, 1));
  const char* const from = at;
  UTF8_DecodeChar(&at);
  RValue_SetStringN(result, from, static_cast<int32_t>(at - from));
}

TESSARO_BUILTIN(F_string_ord_at) {
  const char* const text = Text(args, 0);
  const char* at = TextAt(args, 0, text, Arg_GetInt32(args, 1));
  RValue_SetReal(result, *at ? static_cast<double>(UTF8_DecodeChar(&at)) : -1.0);
}

TESSARO_BUILTIN(F_string_byte_at) {
  const char* text = Text(args, 0);
  const int64_t length = static_cast<int64_t>(std::strlen(text));
  int64_t position = Arg_GetInt32(args, 1);
  // An empty text has no byte to give: 0.
  if (length == 0) return RValue_SetReal(result, 0.0);
  // Positions are clamped, not refused: in "abc", position 0 reads the "a" and position 9 the "c".
  if (position < 1) position = 1;
  if (position > length) position = length;
  // Without the unsigned cast a byte such as 0xC3 could come back as -61 and not 195.
  RValue_SetReal(result, static_cast<unsigned char>(text[position - 1]));
}

TESSARO_BUILTIN(F_string_set_byte_at) {
  const char* text = Text(args, 0);
  const int32_t position = Arg_GetInt32(args, 1);
  const int32_t byte = Arg_GetInt32(args, 2);
  std::string out(text);
  // Nothing is clamped here, unlike string_byte_at: position 4 of "abc" is an error and the result
  // is left as it was.
  if (position < 1 || static_cast<size_t>(position) > out.size()) {
    Error_Report("string_set_byte_at : index beyond end of string");
    return;
  }
  out[size_t(position - 1)] = static_cast<char>(byte);
  SetText(result, out);
}

TESSARO_BUILTIN(F_string_copy) {
  const char* text = Text(args, 0);
  int32_t position = Arg_GetInt32(args, 1);
  int32_t count = Arg_GetInt32(args, 2);
  // Raising the position does not shorten the count: copying 3 from position -2 of "hello" gives
  // "hel".
  if (position < 1) position = 1;
  if (count < 0) count = 0;
  const char* start = UTF8_Skip(text, position - 1);
  const char* end = UTF8_Skip(start, count);
  RValue_SetStringN(result, start, static_cast<int32_t>(end - start));
}

TESSARO_BUILTIN(F_string_delete) {
  std::string out(Text(args, 0));
  UTF8_DeleteChars(out.data(), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
  // The deletion happens inside the buffer, which the std::string does not notice. Without this
  // cut, SetText would still pass on the old length.
  out.resize(std::strlen(out.c_str()));
  SetText(result, out);
}

TESSARO_BUILTIN(F_string_insert) {
  const std::string part(Text(args, 0));
  const char* text = Text(args, 1);
  const int32_t length = UTF8_Length(text);
  int32_t position = Arg_GetInt32(args, 2);
  if (position < 1) position = 1;
  // Position length + 1 appends: inserting "X" into "abc" at 9 is moved to 4 and gives "abcX",
  // while at 2 it gives "aXbc".
  if (position > length + 1) position = length + 1;
  const char* at = UTF8_Skip(text, position - 1);
  std::string out(text, static_cast<size_t>(at - text));
  out += part;
  out += at;
  SetText(result, out);
}

TESSARO_BUILTIN(F_string_pos) {
  const std::string part(Text(args, 0));
  const int32_t index = UTF8_Position(part.c_str(), Text(args, 1));
  RValue_SetReal(result, index + 1);
}

TESSARO_BUILTIN(F_string_pos_ext) {
  const std::string part(Text(args, 0));
  const char* text = Text(args, 1);
  const int32_t start = Arg_GetInt32(args, 2);
  const int32_t length = UTF8_Length(text);
  RValue_SetReal(result, 0.0);
  // `start` is the number of code points to skip. For "an" in "banana" with start 2, the search
  // runs over "nana", finds index 1 and returns 2 + 1 + 1 = 4.
  if (start < 0 || start > length) return;
  if (part.empty()) {
    if (start < length) RValue_SetReal(result, start + 1);
    return;
  }
  const int32_t index = UTF8_Position(part.c_str(), UTF8_Skip(text, start));
  if (index >= 0) RValue_SetReal(result, start + index + 1);
}

TESSARO_BUILTIN(F_string_last_pos) {
  const std::string part(Text(args, 0));
  const char* text = Text(args, 1);
  const int32_t length = UTF8_Length(text);
  if (part.empty()) return RValue_SetReal(result, length);
  RValue_SetReal(result, LastPosition(part.c_str(), text, length - 1) + 1);
}

TESSARO_BUILTIN(F_string_last_pos_ext) {
  const std::string part(Text(args, 0));
  const char* text = Text(args, 1);
  const int32_t start = Arg_GetInt32(args, 2);
  const int32_t length = UTF8_Length(text);
  RValue_SetReal(result, 0.0);
  // A start before the text finds nothing.
  if (start < 0 || length == 0) return;
  // `from` is a 0-based index, capped where the part still fits. For "an" in "banana" with start
  // 5, it is min(5, 6 - 2) = 4; index 4 fails, index 3 matches and the result is 4.
  int64_t from = std::min<int64_t>(start, int64_t(length) - UTF8_Length(part.c_str()));
  // Matters only for an empty part, whose cap above is `length` itself.
  if (from > length - 1) from = length - 1;
  // The part is longer than the text, so the 0 set above stands.
  if (from < 0) return;
  RValue_SetReal(result, LastPosition(part.c_str(), text, static_cast<int32_t>(from)) + 1);
}

TESSARO_BUILTIN(F_string_count) {
  const std::string part(Text(args, 0));
  const char* text = Text(args, 1);
  const int32_t n = UTF8_Length(part.c_str());
  int32_t count = 0;
  while (*text) {
    // The scan moves on by one code point even after a match, so overlapping matches count: "aa"
    // occurs twice in "aaa".
    if (UTF8_CompareN(text, part.c_str(), n) == 0) ++count;
    UTF8_DecodeChar(&text);
  }
  RValue_SetReal(result, count);
}

TESSARO_BUILTIN(F_string_replace) {
  const std::string text(Text(args, 0));
  const std::string part(Text(args, 1));
  std::string out;
  UTF8_Replace(&out, text.c_str(), part.c_str(), Text(args, 2), false);
  SetText(result, out);
}

TESSARO_BUILTIN(F_string_replace_all) {
  const std::string text(Text(args, 0));
  const std::string part(Text(args, 1));
  std::string out;
  UTF8_Replace(&out, text.c_str(), part.c_str(), Text(args, 2), true);
  SetText(result, out);
}

TESSARO_BUILTIN(F_string_repeat) {
  const std::string text(Text(args, 0));
  const int32_t count = Arg_GetInt32(args, 1);
  if (count <= 0 || text.empty()) return SetText(result, std::string());
  // Multiplied in 64 bits so the limit test sees the true size: 3 bytes repeated 1000000000 times
  // is 3000000000, which would not fit in int32_t.
  const int64_t total = static_cast<int64_t>(text.size()) * count;
  if (total >= INT32_MAX) {
    Error_Report("string_repeat : result is too long");
    return;
  }
  std::string out;
  out.reserve(static_cast<size_t>(total));
  for (int32_t i = 0; i < count; ++i) out += text;
  SetText(result, out);
}

TESSARO_BUILTIN(F_string_lower) { MapCase(result, Text(args, 0), UTF8_IsUpper, UTF8_ToLower); }
TESSARO_BUILTIN(F_string_upper) { MapCase(result, Text(args, 0), UTF8_IsLower, UTF8_ToUpper); }

TESSARO_BUILTIN(F_string_letters) { Filter(result, Text(args, 0), IsLetter); }
TESSARO_BUILTIN(F_string_digits) { Filter(result, Text(args, 0), IsDigit); }
TESSARO_BUILTIN(F_string_lettersdigits) {
  Filter(result, Text(args, 0), [](uint32_t c) { return IsLetter(c) || IsDigit(c); });
}

TESSARO_BUILTIN(F_string_hash_to_newline) {
  const char* text = Text(args, 0);
  std::string out;
  char previous = 0;
  for (const char* p = text; *p; ++p) {
    // Comparing bytes is enough, as neither ASCII character can occur inside a multi-byte UTF-8
    // sequence. An escaped \# is copied with its backslash.
    if (*p == '#' && previous != '\\') out += "\r\n";
    else out.push_back(*p);
    previous = *p;
  }
  SetText(result, out);
}

TESSARO_BUILTIN(F_string_format) {
  if (args[0].Kind() == VALUE_STRING) return RValue_Copy(result, &args[0]);
  const double value = Arg_GetReal(args, 0);
  int64_t total = Arg_GetInt32(args, 1);
  int64_t decimals = Arg_GetInt32(args, 2);
  if (total < 0) total = 0;
  if (decimals < 0) decimals = 0;
  // `total` covers the places before the point, so decimals and the point are added: 3.14159 with
  // 5 and 2 gets width 8, four spaces and "3.14".
  const int64_t width = decimals == 0 ? total : total + decimals + 1;
  if (width > INT32_MAX / 2 || decimals > INT32_MAX / 2) {
    Error_Report("string_format : width too large");
    return;
  }
  const int w = static_cast<int>(width);
  const int d = static_cast<int>(decimals);
  // The first pass only measures, since a large value can need more room than the width asks for.
  const int n = std::snprintf(nullptr, 0, "%*.*f", w, d, value);
  if (n < 0) return SetText(result, std::string());
  char* buffer = static_cast<char*>(MEM_ALLOC(size_t(n) + 1));
  std::snprintf(buffer, size_t(n) + 1, "%*.*f", w, d, value);
  RValue_SetStringN(result, buffer, n);
  MEM_FREE(buffer);
}

}  // namespace math_family
