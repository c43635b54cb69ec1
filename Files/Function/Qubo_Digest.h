// The text form the unicode digests hash.
#pragma once

#include <cstdint>

// Writes the UTF-8 text as 16-bit units: each code point's low 16 bits, and
// for one above 0xFFFF a second unit with the bits above them; a 0 unit ends
// the output (out holds at least 2 * strlen(text) + 1 units). Returns the
// units written before the end.
int32_t Digest_ToUnicodeUnits(const char* text, uint16_t* out);
