// Reads arbitrary bytes as an "OBJT" chunk: byte 0 picks the bytecode version,
// the rest is the file; the chunk is the file's first "OBJT" chunk, or the
// whole file when it has none (offsets are file offsets).
#include <cstdint>
#include <vector>

#include "Files/Object/Object.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceConsoles();
  if (size < 1) return 0;
  const int version = data[0] % 20;
  std::vector<uint8_t> file(data + 1, data + size);
  file.push_back(0);  // never an empty block
  const size_t fileSize = file.size() - 1;
  const fuzz::ChunkSpan chunk = fuzz::FindChunkOrWhole(file, fileSize, "OBJT");
  ObjectRegistry_Init();
  if (Object_Load(file.data() + chunk.at, chunk.length, file.data(), fileSize, version)) {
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
