// STAND-IN for the layers, cameras and sequences that rooms call, kept until
// the [layers] issue lands: it replaces this header and LayerStub.cpp with the
// real CLayer, the layer building from room data, layer membership of
// instances, the camera manager and the room sequences. Rooms keep their
// layers in CRoom::m_layers here; nothing is built from the entry's layer list.
#pragma once

#include <cstdint>
#include <string>

class CRoom;
class CInstance;
struct RoomView;

class CLayer {
 public:
  int32_t m_id = 0;
  int32_t m_depth = 0;
  bool m_dynamic = false;
  std::string m_name;
};

CLayer* Layer_FindById(CRoom* room, int32_t id);
CLayer* Layer_FindByName(CRoom* room, const char* name);  // case-insensitive

// Layer membership of instances.
void Layer_AddInstance(CRoom* room, CInstance* instance);
void Layer_AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance);
void Layer_RemoveInstance(CRoom* room, CInstance* instance);
// The instance moved between the active and inactive lists.
void Layer_InstanceActiveChanged(CRoom* room, CInstance* instance);
// The layer id the room data names for an instance id (-1 none).
int32_t Layer_GetInstanceLayerId(CRoom* room, int32_t instanceId);

// Room-level layer work: building from the entry's layer list (at entry
// offset +88, room format 2 and above), copying, freeing, and the per-frame
// advance of layer offsets and animated elements (Room_UpdateAnimatedElements
// hands over here; the element steps are Room_AdvanceImage and
// Room_AdvanceTileFrame).
void Layers_BuildFromRoomData(CRoom* room, uint32_t layerListOffset);
void Layers_CopyFromRoom(CRoom* room, CRoom* source);
void Layers_Free(CRoom* room);
void Layers_UpdateAnimatedElements(CRoom* room, double fps);

// Sequences of a room (entry offset +92, room format 3 and above).
void SequenceManager_AddRoomSequences(CRoom* room, uint32_t sequenceListOffset);

// Cameras of room views (layer mode): a camera made from a loaded view, a copy
// of a camera (-1 when there is none) and, after the ROOM chunk, the point
// from which run-time camera ids continue.
int32_t CameraManager_CreateFromView(const RoomView& view);
int32_t CameraManager_CopyCamera(int32_t cameraId);
void CameraManager_MarkRoomCamerasMade();
