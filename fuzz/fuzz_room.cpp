// Reads arbitrary bytes as a "ROOM" chunk: byte 0 picks the bytecode version
// (and bit 7 layer mode), the rest is the file; the chunk is the file's first
// "ROOM" chunk, or the whole file when it has none (offsets are file offsets).
// Loaded rooms are then built into a run-time room.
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
  const fuzz::ChunkSpan chunk = fuzz::FindChunkOrWhole(file, fileSize, "ROOM");
  ObjectRegistry_Init();
  InstanceTable_Init();
  Room_Init();
  if (Room_Load(file.data() + chunk.at, chunk.length, file.data(), fileSize, version)) {
    for (int32_t i = 0; i < Room_Count(); i++) {
      CRoom* tmpl = Room_Data(i);
      if (!tmpl) continue;
      Room_Name(i);
      CRoom run;
      CRoom* previous = g_RunRoom;
      g_RunRoom = &run;
      run.Assign(tmpl, false, true);
      run.SortTiles();
      run.ScrollBackgrounds();
      Layers_RoomStart(&run);
      Layers_UpdateAnimatedElements(&run, 30);
      Layer_CleanUpElements(&run);
      g_RunRoom = previous;
    }
    Room_Duplicate(0);
  }
  Room_Clear();
  g_CameraManager.Clear();
  Code_Free();
  InstanceTable_Free();
  ObjectRegistry_Free();
  g_LayerMode = false;
  return 0;
}
