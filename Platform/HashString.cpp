/*
 * Hashes and compares texts by their bytes, accepting null in both.
 */
#include "Platform/HashString.h"

#include <cstring>

#include "Platform/Hash.h"

uint32_t Hash_String(const char* text) {
  if (!text) text = "";
  return Hash_Murmur3(text, std::strlen(text), 0);
}

int Hash_StringEqual(const char* a, const char* b) {
  // Null equals only null, not "", although both hash alike.
  if (!a || !b) return a == b ? 1 : 0;
  return std::strcmp(a, b) == 0 ? 1 : 0;
}
