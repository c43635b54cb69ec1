// Reads arbitrary bytes as an "OBJT" chunk: byte 0 picks the bytecode version,
// the rest is the file; the chunk is the file's first "OBJT" chunk, or the
// whole file when it has none (offsets are file offsets).
#include <cstdint>
#include <cstring>
#include <vector>

#include "Files/Object/Object.h"
#include "Platform/Console.h"

namespace {
struct QuietConsole final : tagIConsole {
  void Output(const char*, ...) override {}
};
QuietConsole s_quiet;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_LoaderConsole = g_ReleaseConsole = g_DebugConsole = &s_quiet;
  if (size < 1) return 0;
  const int version = data[0] % 20;
  std::vector<uint8_t> file(data + 1, data + size);
  file.push_back(0);  // never an empty block
  const size_t fileSize = file.size() - 1;
  size_t chunk = 0;
  uint32_t length = static_cast<uint32_t>(fileSize);
  for (size_t at = 8; at + 8 <= fileSize;) {
    uint32_t len;
    std::memcpy(&len, &file[at + 4], 4);
    if (std::memcmp(&file[at], "OBJT", 4) == 0) {
      if (len <= fileSize - at - 8) {
        chunk = at + 8;
        length = len;
      }
      break;
    }
    if (len > fileSize - at - 8) break;
    at += 8 + len;
  }
  ObjectRegistry_Init();
  if (Object_Load(file.data() + chunk, length, file.data(), fileSize, version)) {
    for (int32_t i = 0; i < ObjectRegistry_Count(); i++) {
      if (CObject* o = Object_Get(i)) {
        o->GetEvent(0, 0);
        Object_Name(i);
      }
    }
  }
  ObjectRegistry_Free();
  return 0;
}
