// Reads arbitrary bytes as a "hiscore.dat" file: the reader takes what is
// whole and never reads past the end, every name it keeps is at most 256
// bytes, and reading leaves the table unchanged for saving.
#include <cstdint>
#include <cstring>
#include <string>

#include "Files/Option/HighScore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HighScore_Free();
  HighScore_Clear();
  // The bytes in a block of their own, so a read past the end is seen.
  uint8_t* copy = new uint8_t[size ? size : 1];
  if (size) std::memcpy(copy, data, size);
  HighScore_ReadBytes(copy, size);
  delete[] copy;
  for (int32_t p = 1; p <= HIGHSCORE_COUNT; ++p) {
    const char* name = HighScore_GetName(p);
    if (name && std::strlen(name) > HIGHSCORE_MAX_NAME) __builtin_trap();
  }
  if (HighScore_Changed()) __builtin_trap();
  return 0;
}
