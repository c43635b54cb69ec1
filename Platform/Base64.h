// Base64 with the standard alphabet and "=" padding.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes the text and a terminating zero byte; output needs room for
// 4 * ((count + 2) / 3) + 1 bytes.
void Base64_Encode(const void* bytes, size_t count, char* output);

// Decodes until the text's end, its first "=" or its first character outside
// the alphabet (the rest is ignored). A last group of 2 or 3 characters gives
// 1 or 2 bytes. With terminate, at most size - 1 bytes are written followed by
// a zero byte; without, at most size bytes. Returns the bytes written (the
// terminator not counted).
int32_t Base64_Decode(const char* text, int32_t size, void* output, bool terminate);

// The decoded size as the text's groups give it (3 per group before the last,
// the alphabet characters of the last group minus one); below 1 for an empty
// text, which callers treat as nothing to decode.
int32_t Base64_DecodedSize(const char* text);
