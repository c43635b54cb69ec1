// The string hash of the engine's hash maps.
#pragma once

#include <cstdint>

// MurmurHash3 of a zero-terminated text's bytes, seed 0 (null hashes as "").
uint32_t Hash_String(const char* text);
// 1 when the two zero-terminated texts are byte-wise equal, else 0.
int Hash_StringEqual(const char* a, const char* b);
