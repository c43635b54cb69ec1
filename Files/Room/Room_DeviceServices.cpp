#include "Files/Room/Room_DeviceServices.h"

#include "Files/Instance/Instance.h"
#include "Files/Room/Room.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/RoomSpeed.h"

namespace {

bool RunningRoomSpeed(int32_t* speed) {
  if (!g_RunRoom) return false;
  *speed = g_RunRoom->m_speed;
  return true;
}

// Every instance of the running room, active or not, that shows the sprite
// gets a new bounding box.
void MarkSpriteInstances(int32_t index) {
  if (!g_RunRoom) return;
  for (RoomInstanceList* list : {&g_RunRoom->m_Active, &g_RunRoom->m_Deactive})
    for (CInstance* inst = list->first; inst; inst = inst->m_pNext)
      if (inst->m_spriteIndex == index) inst->MarkBoundingBoxDirty();
}

}  // namespace

void Room_InstallDeviceServices() {
  g_RoomSpeedQuery = &RunningRoomSpeed;
  g_SpriteChangedHook = &MarkSpriteInstances;
}
