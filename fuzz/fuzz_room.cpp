// Reads arbitrary bytes as a "ROOM" chunk: byte 0 picks the bytecode version
// (and bit 7 layer mode), the rest is the file; the chunk is the file's first
// "ROOM" chunk, or the whole file when it has none (offsets are file offsets).
// The file's first "OBJT" chunk, when it has one, is loaded first, so that the
// rooms' instances are made with their object types. Loaded rooms are then
// built into a run-time room.
#include <cstdint>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Instance/Instance.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Main.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceConsoles();
  if (size < 1) return 0;
  const int version = data[0] % 20;
  g_LayerMode = (data[0] & 0x80) != 0;
  std::vector<uint8_t> file(data + 1, data + size);
  file.push_back(0);  // never an empty block
  const size_t fileSize = file.size() - 1;
  ObjectRegistry_Init();
  InstanceTable_Init();
  Room_Init();
  if (fuzz::HasChunk(file, fileSize, "OBJT")) {
    const fuzz::ChunkSpan objects = fuzz::FindChunkOrWhole(file, fileSize, "OBJT");
    Object_Load(file.data() + objects.at, objects.length, file.data(), fileSize, version);
  }
  const fuzz::ChunkSpan chunk = fuzz::FindChunkOrWhole(file, fileSize, "ROOM");
  if (Room_Load(file.data() + chunk.at, chunk.length, file.data(), fileSize, version)) fuzz::BuildEveryRoom();
  Room_Clear();
  g_CameraManager.Clear();
  Code_Free();
  InstanceTable_Free();
  ObjectRegistry_Free();
  g_LayerMode = false;
  return 0;
}
