// STAND-IN for the room and layer subsystems, kept only until the [rooms] and
// [layers] issues land: they replace this header and RoomStub.cpp with the
// real CRoom and CLayer. It holds just what instance commands, activation and
// event dispatch call: the running room, its active and inactive instance
// lists, instance creation into the room, list updates and the layer lookups.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Files/Instance/Instance.h"
#include "Platform/EngineSettings.h"

class CLayer {
 public:
  int32_t m_id = 0;
  int32_t m_depth = 0;
  bool m_dynamic = false;
  std::string m_name;
};

class CRoom {
 public:
  CRoom() = default;
  ~CRoom();
  CRoom(const CRoom&) = delete;
  CRoom& operator=(const CRoom&) = delete;

  // Makes an instance with id g_LastInstanceId + 1 in the active list (by
  // depth), the id table and the object's lists; runs no events.
  CInstance* CreateInstance(float x, float y, int32_t objectIndex);
  CInstance* CreateInstanceDepth(float x, float y, int32_t depth, int32_t objectIndex);
  CInstance* CreateInstanceLayer(float x, float y, CLayer* layer, int32_t objectIndex);
  // Adopts an instance made outside the room (instance_copy).
  void CopyInstance(CInstance* instance);
  // Moves the instances of g_ActivationChanges between the two lists.
  void UpdateActiveLists();
  // Unlinks (and frees) every deleted instance; resets g_DeletedCount.
  void RemoveDeletedInstances();

  CLayer* AddLayer(int32_t id, int32_t depth, const char* name);

  RoomInstanceList m_Active;
  RoomInstanceList m_Deactive;
  bool m_persistent = false;
  int32_t m_width = 0, m_height = 0;
  std::vector<CLayer*> m_layers;

 private:
  void Adopt(CInstance* instance);
};

extern CRoom* g_RunRoom;
extern int32_t g_RoomIndex;
// The new-room request: -1 none.
extern int32_t g_NewRoom;

CLayer* Layer_FindById(CRoom* room, int32_t id);
CLayer* Layer_FindByName(CRoom* room, const char* name);  // case-insensitive
void Layer_RemoveInstance(CRoom* room, CInstance* instance);
