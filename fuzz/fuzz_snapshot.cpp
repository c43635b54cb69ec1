// Loads arbitrary bytes as a saved game through the queued load, into a game
// with one room holding one instance. Whatever the bytes, the load either
// replaces the game whole or leaves it as it was.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Error.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/Instance/Instance.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run_GameSave.h"
#include "Platform/Console.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceConsoles();
  if (size > (1u << 20)) return 0;
  g_ErrorSuppress = true;
  ObjectRegistry_Init();
  InstanceTable_Init();
  auto* object = new CObject(0);
  ObjectRegistry_Insert(object);
  auto* room = new CRoom();
  g_RunRoom = room;
  g_RunTimeRooms.assign(1, room);
  g_RoomIndex = 0;
  room->CreateInstance(1, 2, 0);
  const int32_t index = Buffer_Create(static_cast<int32_t>(size > 0 ? size : 1), BUFFER_FIXED, 1);
  if (size > 0) Buffer_Get(index)->WriteBytes(data, 1, static_cast<int64_t>(size));
  try {
    if (Game_QueueLoad(index)) Game_PerformQueuedLoad();
  } catch (const QBTSLException&) {
  }
  Game_ForgetQueuedLoad();
  g_RunRoom = nullptr;
  for (CRoom*& r : g_RunTimeRooms) {
    delete r;
    r = nullptr;
  }
  g_RunTimeRooms.clear();
  g_CameraManager.Clear();
  Buffer_FreeAll();
  InstanceTable_Free();
  ObjectRegistry_Free();
  g_ErrorSuppress = false;
  return 0;
}
