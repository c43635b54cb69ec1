// The running room of a benchmark's world: an empty room made the current
// one, with instance ids counted afresh, and its end with the instances,
// their lists and the object types.
#pragma once

#include "Files/Instance/Instance.h"
#include "Files/Instance/Instance_Command.h"
#include "Files/Instance/Instance_Deferred.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"

// The object and instance tables set up with one object type, index 0, of
// the given name.
inline CObject* BenchRoom_OneObject(const char* name) {
  ObjectRegistry_Init();
  InstanceTable_Init();
  auto* object = new CObject(0);
  object->SetName(name);
  ObjectRegistry_Insert(object);
  Object_LinkParents();
  return object;
}

inline CRoom* BenchRoom_Open() {
  CRoom* room = new CRoom();
  g_RunRoom = room;
  g_NewRoom = -1;
  g_LastInstanceId = INSTANCE_ID_FIRST - 1;
  return room;
}

// Ends the room and frees every instance and object type.
inline void BenchRoom_Close(CRoom* room) {
  g_RunRoom = nullptr;
  delete room;
  Instance_FreeDeferred();
  InstanceList_FreeSnapshots();
  InstanceTable_Free();
  ObjectRegistry_Free();
}
