// Reads arbitrary bytes as a "ROOM" chunk: byte 0 picks the bytecode version
// (and bit 7 layer mode), the rest is the file; the chunk is the file's first
// "ROOM" chunk, or the whole file when it has none (offsets are file offsets).
// Loaded rooms are then built into a run-time room.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Instance/Instance.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Main.h"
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
  g_LayerMode = (data[0] & 0x80) != 0;
  std::vector<uint8_t> file(data + 1, data + size);
  file.push_back(0);  // never an empty block
  const size_t fileSize = file.size() - 1;
  size_t chunk = 0;
  uint32_t length = static_cast<uint32_t>(fileSize);
  for (size_t at = 8; at + 8 <= fileSize;) {
    uint32_t len;
    std::memcpy(&len, &file[at + 4], 4);
    if (std::memcmp(&file[at], "ROOM", 4) == 0) {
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
  InstanceTable_Init();
  Room_Init();
  if (Room_Load(file.data() + chunk, length, file.data(), fileSize, version)) {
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
