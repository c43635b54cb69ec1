// Fuzzes the script chunk reader: the input is a whole data file whose
// first four bytes give where the chunk starts and the next four its size.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Files/Script/Script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) {
    Script_LoadChunk(data, size, 0, size);
  } else {
    uint32_t offset, length;
    std::memcpy(&offset, data, 4);
    std::memcpy(&length, data + 4, 4);
    if (Script_LoadChunk(data, size, offset, length)) {
      for (int32_t i = -1; i <= Script_GetCount(); ++i) {
        const char* name = Script_GetName(i);
        Script_Find(Script_GetFullName(i));
        Script_FindPrefixed(name);
        Script_Exists(i + 100000);
      }
    }
  }
  Script_Init();
  return 0;
}
