// Rooms entered and left: the run-time room built or reused, persistent
// instances carried from the old room to the new one, the room events in
// their order; the game's end and the engine's shutdown.
#include <cstring>

#include "Files/Debug/Debug_NetworkInterface.h"
#include "Platform/Profiler.h"
#include "Files/Graphics_API/GR_VertexBuffer.h"
#include "Files/Networking/Network_Main.h"
#include "Files/Font/Font_Main.h"
#include "Files/Background/Background_Main.h"
#include "Files/Run/Run_GameSave.h"
#include "Files/IO/Http.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Code/Code.h"
#include "Files/Code/Constants.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Collision/CollisionTree.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Font/Font_Builtin.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_Display.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/IO_Main.h"
#include "Files/Instance/Instance.h"
#include "Files/Javascript/Javascript_Exception.h"
#include "Files/Javascript/Javascript_Library.h"
#include "Files/Motion/MotionGrid.h"
#include "Files/Object/Event.h"
#include "Files/Object/EventDispatch.h"
#include "Files/Object/Object.h"
#include "Files/Option/HighScore.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Draw.h"
#include "Files/Room/Room_Main.h"
#include "Files/Instance/Instance_Command.h"
#include "Files/Instance/Instance_Deferred.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Run/Run_EventPhases.h"
#include "Files/Run/Run_Gesture.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_GameLoader.h"
#include "Files/Run/Run_Services.h"
#include "Platform/GameData.h"
#include "Files/Run/Run_MainWindow.h"
#include "Files/Script/Script.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Sound/Sound_Main.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Steam/Steam_Main.h"
#include "Files/Support/Support_Async.h"
#include "Files/Support/Support_DsPools.h"
#include "Files/TimeLine/Sequence_Main.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Platform/Console.h"
#include "Platform/EngineSettings.h"
#include "Platform/MemoryManager.h"
#include "Platform/TextUtils.h"


namespace {

// Switches the running game from one room to the next and takes the engine down at the end.
// Room_End sends the leaving events, moves persistent instances into g_CarriedPersistentInstances
// with their layer names at the same indices of g_CarriedLayerNames, then stores or deletes the
// room. Room_Start builds or wakes the next room, places the carried instances and sends the
// entering events, so it has to follow Room_End. RunPass::GameEnd closes the last room and drops
// the stored ones; EngineShutdown then frees the subsystems in a fixed order. This variable counts
// the allocated name slots, not the names in use.
int32_t s_carriedNameCapacity = 0;

// Frees the strings but keeps the array and its capacity. It walks all slots, so each one must
// hold either null or a string it owns; nulling them lets the function run again without a double
// free.
void FreeCarriedNames() {
  for (int32_t i = 0; i < s_carriedNameCapacity; i++) {
    if (g_CarriedLayerNames[i]) MEM_FREE(g_CarriedLayerNames[i]);
    g_CarriedLayerNames[i] = nullptr;
  }
}

// Appends a carried instance and its layer name; the name list grows to the
// new count plus 5 when full.
void Carry(CInstance* inst, const char* layerName) {
  g_CarriedPersistentInstances.Add(inst);
  const int32_t index = g_CarriedPersistentInstances.count - 1;
  if (index >= s_carriedNameCapacity) {
    // With 10 slots, the eleventh instance has index 10 and the array grows to 16.
    const int32_t grown = index + 1 + 5;
    g_CarriedLayerNames = static_cast<char**>(MEM_REALLOC(g_CarriedLayerNames, sizeof(char*) * size_t(grown)));
    // The reallocated tail is uninitialised, and FreeCarriedNames would free whatever it found
    // there.
    for (int32_t i = s_carriedNameCapacity; i < grown; i++) g_CarriedLayerNames[i] = nullptr;
    s_carriedNameCapacity = grown;
  }
  // The list needs its own string, because Room_End may delete the old room and its layers before
  // the name is used.
  g_CarriedLayerNames[index] = String_Duplicate(layerName);
}

// Empties both lists before a new round of carrying and makes sure there are at least 10 name
// slots. The instances themselves are not deleted here.
void ResetCarry() {
  FreeCarriedNames();
  g_CarriedPersistentInstances.Clear();
  if (s_carriedNameCapacity < 10) {
    g_CarriedLayerNames = static_cast<char**>(MEM_REALLOC(g_CarriedLayerNames, sizeof(char*) * 10));
    for (int32_t i = s_carriedNameCapacity; i < 10; i++) g_CarriedLayerNames[i] = nullptr;
    s_carriedNameCapacity = 10;
  }
}

// Deferred changes, then the deleted instances leave the room.
void SettleRoom() {
  Instance_ProcessDeferred();
  if (g_RunRoom) g_RunRoom->RemoveDeletedInstances();
}

// Runs a piece of code with the instance as both self and other, and discards its result.
void RunCode(CInstance* self, CCode* code) {
  RValue result = {{0}, 0, VALUE_UNDEFINED};
  Code_ExecuteChecked(self, self, code, &result, 0);
  RValue_Clear(&result);
}

// Runs the room's creation code under its own event type, with -1 as object and event number. The
// previous event context comes back through the destructor, so it is also restored when the code
// throws.
void RunRoomCreationCode(CRoom* room) {
  const int32_t type = g_CurrentEventType, number = g_CurrentEventNumber, object = g_CurrentObjectIndex;
  struct Restore {
    int32_t type, number, object;
    ~Restore() {
      g_CurrentEventType = type;
      g_CurrentEventNumber = number;
      g_CurrentObjectIndex = object;
    }
  } restore{type, number, object};
  g_CurrentEventType = EVENT_TYPE_ROOM_CREATION;
  g_CurrentObjectIndex = -1;
  g_CurrentEventNumber = -1;
  // With the script object library in use, the global object is self and other, and no temporary
  // instance is made.
  if (g_ScriptObjectLibrary && g_GlobalObject) {
    RValue result = {{0}, 0, VALUE_UNDEFINED};
    Code_ExecuteChecked(reinterpret_cast<CInstance*>(g_GlobalObject), reinterpret_cast<CInstance*>(g_GlobalObject),
                        room->m_creationCode, &result, 0);
    RValue_Clear(&result);
    return;
  }
  // A hidden instance of the internal object stands for self and other.
  struct Hidden {
    CInstance* inst;
    ~Hidden() { delete inst; }
  } hidden{new CInstance(0, 0, 0, ObjectRegistry_InternalIndex(), false)};
  RunCode(hidden.inst, room->m_creationCode);
}

// Step 5 of Room_Start: carried instances join the new room.
void PlaceCarried(CRoom* room) {
  for (int32_t i = 0; i < g_CarriedPersistentInstances.count; i++) {
    CInstance* carried = g_CarriedPersistentInstances.items[i];
    const char* name = (g_CarriedLayerNames && i < s_carriedNameCapacity) ? g_CarriedLayerNames[i] : nullptr;
    CLayer* layer = nullptr;
    // Layers are matched by name because the carried instance's layer id belongs to the old room.
    // If the name is missing here, a layer is made at the instance's depth cut to an integer: 10.5
    // asks for 10.
    if (g_LayerMode && name) {
      layer = Layer_FindByName(room, name);
      if (!layer) layer = Layer_Create(room, static_cast<int32_t>(carried->m_depth), name);
    }
    // The carried instance left the id map in Room_End, so a different instance found under its id
    // belongs to the new room.
    CInstance* target = Instance_Find(carried->m_id);
    if (target && target != carried) {
      // The room's own instance of that id takes the carried state.
      if (g_LayerMode) {
        target->m_depth = carried->m_depth;
        Layer_RemoveInstance(room, target);
      }
      target->CopyFrom(carried, true);
      // Tells the create loop in Room_Start to pass over this instance: it has the carried state,
      // and create events would run on it a second time.
      target->m_instFlags |= INSTANCE_FLAG_SKIP_CREATE;
      // The copied state may still say the instance is on a layer; it must be cleared before it
      // joins one in this room.
      target->m_instFlags &= ~INSTANCE_FLAG_ON_LAYER;
      if (g_LayerMode) {
        if (layer) {
          Layer_AddInstanceToLayer(room, layer, target);
          target->m_depth = static_cast<float>(layer->m_depth);
        } else {
          Layer_AddInstance(room, target);
        }
      }
      target->m_instFlags &= ~INSTANCE_FLAG_IN_COLLISION_TREE;
      // The carried instance gives way to the room's own.
      GCObjectContainer_Remove(carried);
      delete carried;
      // The list must not keep a pointer to the deleted instance.
      g_CarriedPersistentInstances.items[i] = nullptr;
      continue;
    }
    // From here the carried instance itself joins, regaining what Room_End took away: its place in
    // the object's list, the room, the id map and the collision tree.
    if (carried->m_pObject) carried->m_pObject->AddInstance(carried);
    InstanceList_InsertSorted(&room->m_Active, carried);
    Instance_Register(carried);
    carried->m_instFlags &= ~(INSTANCE_FLAG_ON_LAYER | INSTANCE_FLAG_IN_INACTIVE_LIST);
    if (g_LayerMode) {
      if (layer) {
        Layer_AddInstanceToLayer(room, layer, carried);
        // The instance takes the depth of its layer, which may differ from the depth it had in the
        // old room.
        carried->m_depth = static_cast<float>(layer->m_depth);
      } else {
        Layer_AddInstance(room, carried);
      }
    }
    carried->m_instFlags &= ~INSTANCE_FLAG_IN_COLLISION_TREE;
    carried->m_instFlags |= INSTANCE_FLAG_SKIP_CREATE;
    CollisionTree_AddInstance(carried);
  }
  FreeCarriedNames();
  g_CarriedPersistentInstances.Clear();
}

}  // namespace

// Leaves the current room; does nothing when there is none. The events run while the room is still
// whole, then persistent instances are gathered and detached, and finally a persistent room is
// stored while another is deleted. When quitting, the persistent instances are cleaned up and
// event 3 follows event 5.
void Room_End(bool quitting) {
  CRoom* room = g_RunRoom;
  if (!room) return;
  // The cameras of the views are marked to outlive the room just when the room itself does. This
  // comes before the camera manager's own room end.
  for (RoomView* view : room->m_views) {
    if (!view || view->cameraId == -1) continue;
    if (CCamera* camera = g_CameraManager.GetCamera(view->cameraId)) camera->m_kept = room->m_persistent;
  }
  if (g_LayerMode) g_CameraManager.RoomEnd();

  SettleRoom();
  // The pending request is set aside while the events run and put back afterwards, so a room
  // change asked for by one of these events is dropped.
  const int32_t request = g_NewRoom;
  g_NewRoom = NEW_ROOM_NONE;
  Perform_Event_All(EVENT_OTHER, 5);
  SettleRoom();
  if (quitting) {
    room->CleanUpPersistentInstances();
    Perform_Event_All(EVENT_OTHER, 3);
    SettleRoom();
  }
  g_NewRoom = request;
  ParticleSystem_RoomEnd();
  IO_VirtualKey_ClearAll();
  Run_UpdateActiveLists();

  ResetCarry();
  for (CInstance* inst = room->m_Active.first; inst; inst = inst->m_pNext) {
    // The comparison demands the persistent flag set and the other two clear: a persistent
    // instance that is deactivated or deleted is not carried.
    if ((inst->m_instFlags & (INSTANCE_FLAG_PERSISTENT | INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DEACTIVATED)) !=
        INSTANCE_FLAG_PERSISTENT)
      continue;
    const char* name = nullptr;
    if (g_LayerMode) {
      CLayer* layer = Layer_FindById(room, inst->m_layerId);
      // An instance whose layer is being deleted travels without a name, and is then placed
      // without a named layer.
      if (layer && !layer->m_deleting) name = layer->m_name;
    }
    Carry(inst, name);
  }
  // Carried instances travel: they leave the room, their object's lists, the
  // collision tree and the id map, and join the next room in Room_Start.
  for (int32_t i = 0; i < g_CarriedPersistentInstances.count; i++) {
    CInstance* inst = g_CarriedPersistentInstances.items[i];
    room->DetachInstance(inst);
    if (inst->m_pObject) inst->m_pObject->RemoveInstance(inst);
    CollisionTree_RemoveInstance(inst);
  }

  SettleRoom();
  InstanceList_MarkDirty();

  // A persistent room stays in g_RunTimeRooms with its instances, but they leave the object lists
  // and the id map, so that nothing finds them while another room runs. Room_Start enters them
  // again.
  if (room->m_persistent) {
    for (CInstance* inst = room->m_Active.first; inst; inst = inst->m_pNext) {
      if ((inst->m_instFlags & (INSTANCE_FLAG_PERSISTENT | INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DEACTIVATED)) != 0)
        continue;
      if (inst->m_pObject) inst->m_pObject->RemoveInstance(inst);
      // The layer id is saved across the removal, so the stored instance still tells which layer
      // it was on.
      const int32_t layerId = inst->m_layerId;
      Layer_RemoveInstance(room, inst);
      inst->m_layerId = layerId;
      Instance_Unregister(inst);
    }
    Layer_CleanUpElements(room);
    CollisionTree_Destroy();
  } else {
    Layer_CleanUpElements(room);
    // The table slot is cleared before the room is deleted. Room_Start reads a null slot as "not
    // built" and makes a fresh room, where a stale pointer would be used as a stored one.
    if (g_RoomIndex >= 0 && static_cast<size_t>(g_RoomIndex) < g_RunTimeRooms.size() &&
        g_RunTimeRooms[static_cast<size_t>(g_RoomIndex)] == room)
      g_RunTimeRooms[static_cast<size_t>(g_RoomIndex)] = nullptr;
    delete room;
    g_RunRoom = nullptr;
  }
  g_ActivationChanges.Clear();
}

// Enters room `index`. A stored room is woken with its state and gets no create events or creation
// code; a new one is built from the room data and gets both. Either way event 4 closes the
// sequence. A negative or unknown index returns before the current room index changes.
void Room_Start(int32_t index, bool firstRoom) {
  g_NewRoom = NEW_ROOM_NONE;
  if (firstRoom) IO_Clear();
  Effect_Clear();

  if (index < 0) return;
  // The first room comes from the header's room order, which may name any
  // number: a room that does not exist is not started (as with no room at all).
  if (!Room_Exists(index)) {
    g_ReleaseConsole->Output("Room %d does not exist: no room is started\n", index);
    return;
  }
  // Index 7 needs 8 slots; added ones are null, which marks their rooms as not built.
  if (g_RunTimeRooms.size() < static_cast<size_t>(index) + 1) g_RunTimeRooms.resize(static_cast<size_t>(index) + 1, nullptr);
  g_RoomIndex = index;
  CRoom* kept = g_RunTimeRooms[static_cast<size_t>(index)];
  const bool isNew = kept == nullptr;
  if (kept) {
    g_RunRoom = kept;
    // Undoes what Room_End did to a stored room. The collision flag refers to the destroyed tree,
    // so it is cleared before the instance is added to the new one.
    for (CInstance* inst = kept->m_Active.first; inst; inst = inst->m_pNext) {
      if (inst->m_pObject) inst->m_pObject->AddInstance(inst);
      Instance_Register(inst);
      inst->m_instFlags &= ~INSTANCE_FLAG_IN_COLLISION_TREE;
      CollisionTree_AddInstance(inst);
    }
    // Deactivated instances just lose the old flag; they are not added to the tree here.
    for (CInstance* inst = kept->m_Deactive.first; inst; inst = inst->m_pNext)
      inst->m_instFlags &= ~INSTANCE_FLAG_IN_COLLISION_TREE;
    CollisionTree_Rebuild(true);
  } else {
    auto* room = new CRoom();
    g_RunTimeRooms[static_cast<size_t>(index)] = room;
    g_RunRoom = room;
    room->SetName(Room_Name(index));
    room->Assign(Room_Data(index), false, true);
  }
  CRoom* room = g_RunRoom;
  // The instances the engine uses as self outside the room are rooted from now on.
  g_GCRoomRunning = true;

  if (g_LayerMode) g_CameraManager.RoomStart();
  Layers_RoomStart(room);
  ParticleSystem_RoomStart();

  // Must come before the create loop, which relies on the skip flag set here.
  PlaceCarried(room);
  Room_SetWindowSizeFromViews();

  if (isNew) {
    // The loop runs over a copy, since create code may change the room's own list. It holds ids
    // and not pointers, so an instance destroyed by an earlier create event is simply not found.
    const std::vector<int32_t> ids = room->m_createdIds;
    for (int32_t id : ids) {
      CInstance* inst = Instance_Find(id);
      if (!inst) continue;
      if (inst->m_instFlags & INSTANCE_FLAG_SKIP_CREATE) {
        // The flag counts once; it is cleared so that it does not linger on the instance.
        inst->m_instFlags &= ~INSTANCE_FLAG_SKIP_CREATE;
        continue;
      }
      if (inst->m_instFlags & INSTANCE_FLAG_DELETED) continue;
      // The order matters to scripts: the pre-create event and code set values that the create
      // event can read, and the instance's creation code can override both.
      Perform_Event_Object(inst, inst, inst->m_objectIndex, EVENT_PRE_CREATE, 0);
      if (inst->m_preCreateCode) RunCode(inst, inst->m_preCreateCode);
      Perform_Event_Object(inst, inst, inst->m_objectIndex, EVENT_CREATE, 0);
      if (inst->m_creationCode) RunCode(inst, inst->m_creationCode);
      inst->m_instFlags |= INSTANCE_FLAG_CREATED;
    }
    room->m_createdIds.clear();
    room->m_createdIds.shrink_to_fit();
  }

  SettleRoom();
  g_CarriedPersistentInstances.Clear();

  // Event 2 is sent for the first room alone, after the create events and before the room's
  // creation code and event 4.
  if (firstRoom) {
    Perform_Event_All(EVENT_OTHER, 2);
    SettleRoom();
  }
  if (isNew && room->m_creationCode) RunRoomCreationCode(room);
  Perform_Event_All(EVENT_OTHER, 4);
  SettleRoom();
}

void Run_TellDebuggerRoomSwitch(int32_t index) {
  if (g_LayerMode && !g_DebugMode)
    Debug_QueueMessage(2, "Room switch from %s to %s", Room_Name(g_RoomIndex), Room_Name(index));
}

// Both messages go out first, because Room_Start overwrites g_RoomIndex, which names the room
// being left.
void Room_Goto(int32_t index) {
  Run_TellDebuggerRoomSwitch(index);
  Debug_EventLog("SwitchRoom to %s", Room_Name(index));
  Room_End(false);
  Room_Start(index, false);
}

void Run_GameEnd() { Run_Pass()->GameEnd(); }

// Ends the last room and deletes the stored ones. A script exception from any step is reported
// here, and the remaining steps are skipped.
void RunPass::GameEnd() {
  try {
    Room_End(true);
    for (CRoom*& r : g_RunTimeRooms) {
      // A persistent last room is still in the table after Room_End, so g_RunRoom is dropped
      // before the room it points to is deleted.
      if (r == g_RunRoom) g_RunRoom = nullptr;
      delete r;
      r = nullptr;
    }
    g_RunTimeRooms.clear();
    g_RunRoom = nullptr;
    g_GCRoomRunning = false;
    if (Extension_RunFinalisers()) {
      Window_SetCursor(0);
      Audio_StopAll(true);
      Draw_ResetState();
      CollisionTree_Destroy();
      GC_Collect(3, -1, true);
    }
  } catch (const QBTSLException& e) {
    VM_ReportUnhandledException(e.m_value);
  }
}

// Frees the instances still waiting between two rooms, then both lists. Null entries are skipped,
// and so are instances with slot -1 while the garbage collector is on.
void Run_FreePersistentInstances() {
  for (int32_t i = 0; i < g_CarriedPersistentInstances.count; i++) {
    CInstance* inst = g_CarriedPersistentInstances.items[i];
    if (!inst) continue;
    if (g_GCEnabled && inst->m_slot == -1) continue;
    Instance_Unregister(inst);
    GCObjectContainer_Remove(inst);
    delete inst;
  }
  g_CarriedPersistentInstances.Free();
  FreeCarriedNames();
  MEM_FREE(g_CarriedLayerNames);
  g_CarriedLayerNames = nullptr;
  // Must go to zero with the array: FreeCarriedNames would otherwise index a null pointer, and
  // ResetCarry would not allocate a new one.
  s_carriedNameCapacity = 0;
}

void Engine_Shutdown() { Run_Pass()->EngineShutdown(); }

void RunPass::EngineShutdown() {
  try {
    Gesture_Reset();
    if (g_RunServices.platformShutdown) g_RunServices.platformShutdown();
    Network_FreeAll();
    Steam_Shutdown();
    Sequence_Shutdown();
    HighScore_Save();
    Code_Constant_Free();
    // Rooms and instances, the carried ones included, go before the object registry, because
    // instances hold pointers to their objects.
    Room_FreeAll();
    Instance_DeleteAll();
    Run_FreePersistentInstances();
    Instance_FreeDeferred();
    InstanceList_FreeSnapshots();
    Object_FreeEventLists();
    ObjectRegistry_Free();
    CollisionTree_Free();
    ParticleSystem_FreeAll();
    CProfiler::Free();
    Grid_FreeAll();
    if (g_RunServices.freeGifs) g_RunServices.freeGifs();
    Script_Free();
    TimeLine_Free();
    Sprite_Shutdown();
    Background_Shutdown();
    Font_FreeAll();
    Font_Shutdown();
    // The code table's entries (room and instance creation code) go while
    // the data block they may point into is still known.
    Code_Free();
    if (g_RunGameLoader.free) g_RunGameLoader.free();
    Sound_FreeAll();
    if (g_RunServices.closeFiles) g_RunServices.closeFiles();
    Game_ForgetQueuedLoad();
    // Running HTTP workers end before the request list goes.
    Http_Shutdown();
    Async_FreeAll();
    DS_FreeAll();
    Buffer_FreeAll();
    VertexBuffer_FreeAll();
    if (g_RunServices.freeVertexFormats) g_RunServices.freeVertexFormats();
    // The graphics device may not exist; when it does, it is shut down before the window is
    // destroyed.
    if (g_GR.device) GR_Shutdown();
    MainWindow_Destroy();
    GC_EndGamePass();
    GC_Shutdown();
    // What the pass kept of its objects went with them: the script library's
    // prototypes (the next pass builds them again when its header asks for
    // them, else finds none), the value thrown last and the handler of
    // unhandled exceptions.
    JS_ResetLibrary();
    g_ScriptObjectLibrary = false;
    JS_ResetExceptionState();
    RValue_Free(&g_UnhandledExceptionHandler);
    // The handler outlives the pass, so it is left undefined and the next pass does not see a
    // freed value.
    RValue_SetUndefined(&g_UnhandledExceptionHandler);
    // The built-in function table last: a "dispose" run by the final
    // collection may still call built-ins. The next pass registers them again.
    Function_Free();
  } catch (const QBTSLException& e) {
    VM_ReportUnhandledException(e.m_value);
  }
}
