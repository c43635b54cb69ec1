// UTF-8 texts as the engine reads them: the lead byte alone decides the
// length of a character (continuation bytes are not tested) and a text ends
// at its first NUL byte. Decoding never steps over that NUL, also when a
// character is cut short by it.
#pragma once

#include <cstdint>
#include <string>

// The code point at *cursor; *cursor moves past it (never past the text's NUL).
uint32_t UTF8_DecodeChar(const char** cursor);
// Writes 1 to 4 bytes for the code point at *cursor and moves it past them.
void UTF8_EncodeChar(char** cursor, uint32_t codePoint);
// The number of bytes UTF8_EncodeChar writes for the code point.
int UTF8_EncodedSize(uint32_t codePoint);
// Appends the encoded code point.
void UTF8_Append(std::string* out, uint32_t codePoint);

// Number of code points (0 for null).
int32_t UTF8_Length(const char* text);
// Moves past n code points (stops at the end); the byte position reached.
const char* UTF8_Skip(const char* text, int32_t n);
// UTF8_Skip of a text of which `bytes` bytes may be read (its length, less
// for a text that ends at an earlier NUL): runs of ASCII are passed eight
// bytes at a time.
const char* UTF8_SkipIn(const char* text, int32_t bytes, int32_t n);
// Compares at most n code points: 0 when equal (or n is 0), else the
// difference of the first differing code points (the end counts as 0).
int32_t UTF8_CompareN(const char* a, const char* b, int32_t n);
// Compares by code points after mapping A-Z to a-z (other code points as they are).
int32_t UTF8_CompareNoCase(const char* a, const char* b);
// The first occurrence of part (compared by code points over part's
// length), or null; an empty text gives null.
const char* UTF8_FindSubstring(const char* text, const char* part);
// The last code point equal to c1 or c2, or null.
const char* UTF8_FindLastOf(const char* text, uint32_t c1, uint32_t c2);
// The 0-based code point index of the first occurrence; -1 when either text
// is empty or nothing matches.
int32_t UTF8_Position(const char* part, const char* text);
// Deletes count code points from the 1-based position in place; nothing when
// count <= 0 or the position is outside the text.
void UTF8_DeleteChars(char* text, int32_t position, int32_t count);
// The text with the first (or every non-overlapping) occurrence of part
// replaced by newText; an empty part leaves the text unchanged.
void UTF8_Replace(std::string* out, const char* text, const char* part, const char* newText, bool all);

// Simple one-to-one case mappings of the Basic Multilingual Plane, the same
// on every machine whatever its locale; other code points map to themselves.
uint32_t UTF8_ToLower(uint32_t codePoint);
uint32_t UTF8_ToUpper(uint32_t codePoint);
bool UTF8_IsUpper(uint32_t codePoint);
bool UTF8_IsLower(uint32_t codePoint);
