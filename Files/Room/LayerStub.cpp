// STAND-IN layers, cameras and room sequences (see LayerStub.h).
#include "Files/Room/LayerStub.h"

#include <strings.h>

#include "Files/Instance/Instance.h"
#include "Files/Room/Room.h"

CLayer* Layer_FindById(CRoom* room, int32_t id) {
  if (!room) return nullptr;
  for (CLayer* l : room->m_layers)
    if (l->m_id == id) return l;
  return nullptr;
}

CLayer* Layer_FindByName(CRoom* room, const char* name) {
  if (!room || !name) return nullptr;
  for (CLayer* l : room->m_layers)
    if (strcasecmp(l->m_name.c_str(), name) == 0) return l;
  return nullptr;
}

// Sets the flag only in layer mode and only when the instance's own m_layerId matches a layer of
// the room. In the other cases the flags stay as they were; nothing is cleared here.
void Layer_AddInstance(CRoom* room, CInstance* instance) {
  if (!g_LayerMode) return;
  if (Layer_FindById(room, instance->m_layerId)) instance->m_instFlags |= INSTANCE_FLAG_ON_LAYER;
}

// Writes the id and the flag together so that they agree. A null layer leaves the instance
// untouched.
void Layer_AddInstanceToLayer(CRoom*, CLayer* layer, CInstance* instance) {
  if (!layer) return;
  instance->m_layerId = layer->m_id;
  instance->m_instFlags |= INSTANCE_FLAG_ON_LAYER;
}

// Clears the flag alone. m_layerId is kept, so a later Layer_AddInstance can find the same layer
// again.
void Layer_RemoveInstance(CRoom*, CInstance* instance) { instance->m_instFlags &= ~INSTANCE_FLAG_ON_LAYER; }
void Layer_InstanceActiveChanged(CRoom*, CInstance*) {}
int32_t Layer_GetInstanceLayerId(CRoom*, int32_t) { return -1; }

void Layers_BuildFromRoomData(CRoom*, uint32_t) {}

// The two rooms must differ, because the room's own layers are freed before the source list is
// read.
void Layers_CopyFromRoom(CRoom* room, CRoom* source) {
  Layers_Free(room);
  for (CLayer* l : source->m_layers) room->m_layers.push_back(new CLayer(*l));
}

void Layers_Free(CRoom* room) {
  for (CLayer* l : room->m_layers) delete l;
  room->m_layers.clear();
}

void Layers_UpdateAnimatedElements(CRoom*, double) {}
void SequenceManager_AddRoomSequences(CRoom*, uint32_t) {}

int32_t CameraManager_CreateFromView(const RoomView&) { return -1; }
int32_t CameraManager_CopyCamera(int32_t) { return -1; }
void CameraManager_MarkRoomCamerasMade() {}
