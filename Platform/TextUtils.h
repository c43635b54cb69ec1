// Small text and path routines shared by the engine. Texts they return are
// new memory-manager blocks that the caller frees with MEM_FREE.
#pragma once

#include <cstddef>
#include <cstdint>

// A copy of a text (null for null), and of `length` bytes with a terminator
// added.
char* String_Duplicate(const char* text);
char* String_DuplicateBytes(const char* bytes, size_t length);

// The path up to its last '\\' or '/' (that separator included when asked);
// the empty text when there is none or nothing precedes it.
char* Path_ExtractDirectory(const char* path, bool keepSeparator);

// The legacy newline rule, in place: for data files of major version 2 or later
// (g_DataFileMajorVersion) the text is left as it is; for older ones '#' becomes
// a newline and "\#" a plain '#'. Returns the number of UTF-8 characters.
int32_t String_ConvertHashNewlines(char* text);

// Frees the text in the slot and stores a copy of text without its leading and
// trailing bytes 0-32 (an all-blank or null text gives the empty text).
void String_AssignTrimmed(char** slot, const char* text);

// A new 8-bit text keeping the low byte of each UTF-16 unit (null gives null).
char* String_NarrowFromWide(const char16_t* text);
