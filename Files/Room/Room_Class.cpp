// CRoom: construction, reset, destruction and loading from a ROOM entry.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Files/Background/Background_Main.h"
#include "Files/Code/Code.h"
#include "Files/Code/CodeChunks.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RValue.h"
#include "Files/Instance/Instance_Deferred.h"
#include "Files/Object/EventDispatch.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Room/Room.h"
#include "Platform/FrameTimer.h"
#include "Platform/GameData.h"
#include "Platform/ByteRead.h"
#include "Platform/MemoryManager.h"
#include "Platform/TextUtils.h"

// Turns a room entry in the loaded file into a CRoom and takes the room down again. LoadFromChunk
// clears the room, checks the entry, its lists and its code numbers, and then fills in settings,
// backgrounds, views, records, layers and sequences. Failures go through Room_LoadFail, which
// keeps one message for Room_LoadError. Clear is the shared way back to a blank room for the
// constructor, the loader and the destructor. The destructor makes its room the running one while
// it works, so events and clean-up see the right g_RunRoom.
CRoom* g_RunRoom = nullptr;
int32_t g_RoomIndex = -1;
InstancePtrList g_CarriedPersistentInstances;
char** g_CarriedLayerNames = nullptr;
int32_t g_NewRoom = -1;
int32_t g_LastTileId = 0;

namespace {

// Holds the last message only, cut to 255 characters; LoadFromChunk empties it before it checks
// anything.
char s_loadError[256] = "";


// Bounded reads of the loaded file.
struct FileReader {
  const RoomFile& f;

  // Subtracting instead of adding keeps the test from wrapping: with size 120, 30 bytes at 100
  // fail because 30 is more than the 20 left.
  bool Fits(uint64_t at, uint64_t bytes) const { return at <= f.size && bytes <= f.size - at; }
  // A list at `offset`: a count and that many record offsets, each record
  // `recordSize` bytes inside the file. Offset 0 is an empty list.
  bool List(uint32_t offset, uint32_t recordSize, const char* what, std::vector<const uint8_t*>* out) const {
    out->clear();
    if (offset == 0) return true;
    if (!Fits(offset, 4)) return Room_LoadFail("the %s list lies outside the file", what);
    const uint32_t count = Bytes_U32(f.data + offset);
    // The count is widened to 64 bits first, since 0x40000000 times 4 would wrap to 0 in 32 bits
    // and pass.
    if (uint64_t(count) * 4 > f.size - offset - 4) return Room_LoadFail("the %s list's count %u runs past the file", what, count);
    out->reserve(count);
    for (uint32_t i = 0; i < count; i++) {
      // Record offsets count from the start of the file, not from the list.
      const uint32_t at = Bytes_U32(f.data + offset + 4 + 4ull * i);
      if (at == 0 || !Fits(at, recordSize)) return Room_LoadFail("%s record %u lies outside the file", what, i);
      out->push_back(f.data + at);
    }
    return true;
  }
};

}  // namespace

const char* Room_LoadError() { return s_loadError; }

// The instance is gone after this call, so take it out of the room's lists and read its links
// beforehand, as FreeInstances does.
void Room_FreeInstance(CInstance* instance) {
  GCObjectContainer_Remove(instance);
  GC_FreeObject(instance, false);  // out of the object table; deletes the instance
}

// The result is false in every case, so a loader can report and leave in one statement.
bool Room_LoadFail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(s_loadError, sizeof s_loadError, format, args);
  va_end(args);
  return false;
}

void RoomView::Reset() {
  // The surface id outlives a reset. The camera id does so outside layer mode only; in layer mode
  // it returns to its default until loading makes a new camera.
  const int32_t surface = surfaceId;
  const int32_t camera = cameraId;
  *this = RoomView();
  surfaceId = surface;
  if (!g_LayerMode) cameraId = camera;
}

// ---------------------------------------------------------------------------
// Construction and reset

CRoom::CRoom() {
  Room_InstallCameraReader();  // the cameras read the running room from the first room on
  // The backgrounds and views must exist before Clear, which resets each of them through its
  // pointer.
  for (auto& b : m_backgrounds) b = new RoomBackground();
  for (auto& v : m_views) v = new RoomView();
  Clear();
}

void CRoom::FreeInstances(RoomInstanceList& list, bool active) {
  CInstance* inst = list.first;
  while (inst) {
    // The next link is read first because the instance is deleted at the end of the pass.
    CInstance* next = inst->m_pNext;
    Layer_RemoveInstance(this, inst);
    Instance_Unregister(inst);
    // Instances from the inactive list skip this step.
    if (active) Instance_ForgetDeferred(inst);
    inst->m_pNext = inst->m_pPrev = nullptr;
    Room_FreeInstance(inst);
    inst = next;
  }
  list.Reset();
}

void CRoom::Clear() {
  // The record lists are shared pointers, so this gives up the room's hold on them, and another
  // holder keeps its list alive.
  m_instanceRecords.reset();
  m_tileRecords.reset();
  m_entryBlock.reset();
  // These point into the entry block just released or into the loaded file, so they must not stay
  // set.
  m_pEntry = m_pEntryBase = nullptr;
  m_entryBaseSize = 0;
  if (m_caption) MEM_FREE(m_caption);
  m_caption = nullptr;
  m_width = 640;
  m_height = 480;
  m_speed = 30;
  m_persistent = false;
  m_colour = 0xC0C0C0;
  m_showColour = true;
  if (m_creationCodeText) MEM_FREE(m_creationCodeText);
  m_creationCodeText = nullptr;
  m_creationCode = nullptr;
  m_physicsWorld = false;
  delete m_pPhysicsWorld;
  m_pPhysicsWorld = nullptr;
  m_formatVersion = 0;
  for (auto* b : m_backgrounds) b->Reset();
  for (auto* v : m_views) v->Reset();
  m_viewsEnabled = m_clearBeforeViews = m_clearDisplayBuffer = false;
  // Instances go before the layers, because FreeInstances still takes each one out of its layer.
  FreeInstances(m_Active, true);
  FreeInstances(m_Deactive, false);
  m_createdIds.clear();
  m_tiles.clear();
  m_tiles.shrink_to_fit();
  m_tileLookup = -1;
  Layers_Free(this);
  m_sequenceElements.clear();
}

CRoom::~CRoom() {
  CRoom* previous = g_RunRoom;
  // Events performed during destruction must find this room as the running one; the earlier room
  // is put back at the end.
  g_RunRoom = this;
  if (g_LayerMode) {
    CInstance* next = nullptr;
    for (CInstance* inst = m_Active.first; inst; inst = next) {
      // The event may unlink the instance, so its successor is saved first.
      next = inst->m_pNext;
      if (inst->m_instFlags & (INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_PERSISTENT)) continue;
      Perform_Event(inst, inst, 12, 0);
    }
  }
  // Carried instances leave this room's lists (only when they are still in
  // them: one may already sit in the next room's list).
  for (int32_t i = 0; i < g_CarriedPersistentInstances.count; i++) {
    // This has to come before Clear, which frees whatever is still in the two lists and would take
    // carried instances with it.
    CInstance* inst = g_CarriedPersistentInstances.items[i];
    for (RoomInstanceList* list : {&m_Active, &m_Deactive}) {
      bool member = false;
      for (CInstance* e = list->first; e && !member; e = e->m_pNext) member = e == inst;
      if (member) InstanceList_Remove(list, inst);
    }
  }
  Clear();
  if (m_pName) MEM_FREE(m_pName);
  m_pName = nullptr;
  for (auto*& b : m_backgrounds) {
    delete b;
    b = nullptr;
  }
  for (auto*& v : m_views) {
    delete v;
    v = nullptr;
  }
  // If this room was itself the running one, null is stored so that g_RunRoom does not point at a
  // deleted room.
  g_RunRoom = previous == this ? nullptr : previous;
}

void CRoom::SetName(const char* name) {
  // The old name is freed before the new one is copied, so name must not point at the room's own
  // m_pName.
  if (m_pName) MEM_FREE(m_pName);
  m_pName = String_Duplicate(name);
}

void CRoom::InitBlankEntry() {
  // The trailing parentheses zero the block, so fields not written below read as 0.
  m_entryBlock.reset(new uint8_t[ROOM_BLANK_ENTRY_SIZE]());
  const int32_t speed = 30, instances = 88, tiles = 92;
  // Offsets 16, 48 and 52 are where LoadFromChunk reads the speed, the instance list and the tile
  // list. The lists are placed at 88 and 92 from the block's start, where a zero count means an
  // empty list.
  std::memcpy(m_entryBlock.get() + 16, &speed, 4);
  std::memcpy(m_entryBlock.get() + 48, &instances, 4);
  std::memcpy(m_entryBlock.get() + 52, &tiles, 4);
  m_pEntry = m_pEntryBase = m_entryBlock.get();
  m_entryBaseSize = ROOM_BLANK_ENTRY_SIZE;
  m_instanceRecords = std::make_shared<RoomInstanceRecords>();
  m_tileRecords = std::make_shared<RoomTileRecords>();
}

// ---------------------------------------------------------------------------
// Loading

bool CRoom::LoadFromChunk(const RoomFile& file, uint32_t entryOffset) {
  // Clearing comes before the checks, so a failed load has already lost the room's earlier
  // contents.
  Clear();
  s_loadError[0] = 0;
  FileReader r{file};
  if (!r.Fits(entryOffset, 56)) return Room_LoadFail("the room entry at %u lies outside the file", entryOffset);
  const uint8_t* e = file.data + entryOffset;
  const uint32_t flags = Bytes_U32(e + 36);
  // The upper half of the flags is a signed format number and the low bits are switches:
  // 0x00030001 gives format 3 with views enabled.
  const int32_t format = static_cast<int16_t>(flags >> 16);
  // The size needed follows the last field read: 56 bytes reach the tile list, 88 the physics
  // values, 92 the layer offset and 96 the sequence offset.
  uint32_t need = 56;
  if (file.version >= 6) need = 88;
  if (format >= 2) need = 92;
  if (format >= 3) need = 96;
  if (!r.Fits(entryOffset, need)) return Room_LoadFail("the room entry at %u runs past the file", entryOffset);

  // The room keeps pointers into the file's bytes, so that memory must stay in place until the
  // room is cleared.
  m_pEntry = file.data + entryOffset;
  m_pEntryBase = file.data;
  m_entryBaseSize = file.size;

  const char* name = nullptr;
  const char* caption = nullptr;
  if (!GameData_Text(file.data, file.size, Bytes_U32(e + 0), &name))
    return Room_LoadFail("the room's name lies outside the file");
  if (!GameData_Text(file.data, file.size, Bytes_U32(e + 4), &caption))
    return Room_LoadFail("the caption of room %s lies outside the file", name ? name : "");
  // The name can still be null here, and the messages below need a printable string.
  const char* label = name ? name : "";

  // Every list is checked before anything is registered.
  std::vector<const uint8_t*> backgrounds, views, instances, tiles;
  if (!r.List(Bytes_U32(e + 40), 40, "background", &backgrounds)) return false;
  if (!r.List(Bytes_U32(e + 44), 56, "view", &views)) return false;
  if (!r.List(Bytes_U32(e + 48), 48, "instance", &instances)) return false;
  if (!r.List(Bytes_U32(e + 52), 48, "tile", &tiles)) return false;
  // So is every code entry the room names: each must be in the code list.
  const auto codeOutside = [&](const char* what, int32_t code) {
    return Room_LoadFail("room %s names code entry %d for %s, but the code list holds %lld", label,
                         code, what, static_cast<long long>(Code_ListCount()));
  };
  if (!Code_IndexInList(Bytes_I32(e + 32))) return codeOutside("its creation code", Bytes_I32(e + 32));
  for (size_t i = 0; i < instances.size(); ++i) {
    // Offsets 16 and 44 hold the creation and pre-create code numbers that are read again when the
    // records are built.
    for (const int at : {16, 44}) {
      const int32_t code = Bytes_I32(instances[i] + at);
      if (Code_IndexInList(code)) continue;
      char what[64];
      std::snprintf(what, sizeof what, "the %s code of instance record %zu", at == 16 ? "creation" : "pre-create", i);
      return codeOutside(what, code);
    }
  }
  // The room has a fixed number of background and view slots, and the loops below index them by
  // list position without another check.
  if (backgrounds.size() > ROOM_BACKGROUND_COUNT)
    return Room_LoadFail("room %s lists %zu backgrounds (at most %d)", label, backgrounds.size(), ROOM_BACKGROUND_COUNT);
  if (views.size() > ROOM_VIEW_COUNT)
    return Room_LoadFail("room %s lists %zu views (at most %d)", label, views.size(), ROOM_VIEW_COUNT);

  SetName(name);
  m_caption = String_Duplicate(caption);
  m_width = Bytes_I32(e + 8);
  m_height = Bytes_I32(e + 12);
  m_speed = Bytes_I32(e + 16);
  m_persistent = Bytes_I32(e + 20) != 0;
  m_colour = Bytes_I32(e + 24);
  m_showColour = Bytes_I32(e + 28) != 0;

  m_creationCodeText = String_Duplicate("");
  const int32_t code = Bytes_I32(e + 32);
  // The code table owns the entry; run-time rooms share it.
  m_creationCode = code != -1 ? Code_Get(Code_Add(code, false)) : nullptr;

  m_viewsEnabled = (flags & 1) != 0;
  m_clearBeforeViews = (flags & 2) != 0;
  // This bit works the other way round: when it is set, the display buffer is not cleared.
  m_clearDisplayBuffer = (flags & 4) == 0;
  m_formatVersion = format;

  if (file.version >= 6) {
    m_physicsWorld = Bytes_I32(e + 56) != 0;
    // A value outside int (or NaN) gives the most negative int, as the
    // hardware conversion does, never undefined behaviour.
    m_gravityX = Real_TruncInt32(Bytes_F32(e + 76));
    m_gravityY = Real_TruncInt32(Bytes_F32(e + 80));
    m_pixelsToMetres = Bytes_F32(e + 84);
    if (m_physicsWorld) {
      // The header's game speed may be any float: truncated with the same check.
      const int32_t updateSpeed = g_LayerMode ? Real_TruncInt32(FrameTimer_GetGameSpeed()) : m_speed;
      m_pPhysicsWorld = new CPhysicsWorld(m_pixelsToMetres, updateSpeed);
      m_pPhysicsWorld->SetGravity(static_cast<float>(m_gravityX), static_cast<float>(m_gravityY));
    }
  }

  // Slots beyond the listed backgrounds keep the values Clear gave them.
  for (size_t i = 0; i < backgrounds.size(); i++) {
    const uint8_t* b = backgrounds[i];
    RoomBackground* bg = m_backgrounds[i];
    bg->visible = Bytes_I32(b + 0) != 0;
    bg->foreground = Bytes_I32(b + 4) != 0;
    bg->index = Bytes_I32(b + 8);
    bg->x = static_cast<float>(Bytes_I32(b + 12));
    bg->y = static_cast<float>(Bytes_I32(b + 16));
    bg->tileX = Bytes_I32(b + 20) != 0;
    bg->tileY = Bytes_I32(b + 24) != 0;
    bg->hspeed = static_cast<float>(Bytes_I32(b + 28));
    bg->vspeed = static_cast<float>(Bytes_I32(b + 32));
    bg->blend = 0xFFFFFF;
    bg->alpha = 1.0f;
    // A stretched background is scaled to the room size read above: a room 1280 wide with a 256
    // wide image gives xscale 5. A size of 0 leaves the scale alone, which avoids a division by
    // zero.
    if (Bytes_I32(b + 36) != 0 && Background_Exists(bg->index)) {
      const int32_t w = Background_GetWidth(bg->index), h = Background_GetHeight(bg->index);
      if (w > 0) bg->xscale = static_cast<float>(m_width) / static_cast<float>(w);
      if (h > 0) bg->yscale = static_cast<float>(m_height) / static_cast<float>(h);
    }
  }

  for (size_t i = 0; i < views.size(); i++) {
    const uint8_t* v = views[i];
    RoomView* view = m_views[i];
    view->visible = Bytes_I32(v + 0) != 0;
    view->viewX = static_cast<float>(Bytes_I32(v + 4));
    view->viewY = static_cast<float>(Bytes_I32(v + 8));
    view->viewW = static_cast<float>(Bytes_I32(v + 12));
    view->viewH = static_cast<float>(Bytes_I32(v + 16));
    view->portX = Bytes_I32(v + 20);
    view->portY = Bytes_I32(v + 24);
    view->portW = Bytes_I32(v + 28);
    view->portH = Bytes_I32(v + 32);
    view->hborder = Bytes_I32(v + 36);
    view->vborder = Bytes_I32(v + 40);
    view->hspeed = Bytes_I32(v + 44);
    view->vspeed = Bytes_I32(v + 48);
    view->followObject = Bytes_I32(v + 52);
    view->angle = 0;
    // The camera copies the view's fields, so it is made after the last of them is set. Hidden
    // views get one too.
    if (g_LayerMode) view->cameraId = CameraManager_CreateFromView(*view);
  }

  if (instances.empty()) {
    // The entry is left saying it has no instance records.
    if (Bytes_I32(e + 48) != 0) std::memset(file.data + entryOffset + 48, 0, 4);
  } else {
    auto list = std::make_shared<RoomInstanceRecords>();
    list->reserve(instances.size());
    for (const uint8_t* p : instances) {
      RoomInstanceRecord rec;
      rec.x = Bytes_I32(p + 0);
      rec.y = Bytes_I32(p + 4);
      rec.objectIndex = Bytes_I32(p + 8);
      rec.id = Bytes_I32(p + 12);
      rec.creationCode = Code_Add(Bytes_I32(p + 16), false);
      rec.xscale = Bytes_F32(p + 20);
      rec.yscale = Bytes_F32(p + 24);
      rec.imageSpeed = Bytes_F32(p + 28);
      rec.imageIndex = Bytes_I32(p + 32);
      rec.colour = Bytes_U32(p + 36);
      rec.angle = Bytes_F32(p + 40);
      rec.preCreateCode = Code_Add(Bytes_I32(p + 44), false);
      list->push_back(rec);
    }
    m_instanceRecords = std::move(list);
  }

  // A tile list that is present but empty still gives the room an empty record list, whereas a
  // room without instances keeps a null m_instanceRecords.
  if (Bytes_I32(e + 52) != 0) {
    auto list = std::make_shared<RoomTileRecords>();
    list->reserve(tiles.size());
    for (const uint8_t* p : tiles) {
      RoomTileRecord rec;
      rec.x = Bytes_I32(p + 0);
      rec.y = Bytes_I32(p + 4);
      rec.background = Bytes_I32(p + 8);
      rec.srcLeft = Bytes_I32(p + 12);
      rec.srcTop = Bytes_I32(p + 16);
      rec.width = Bytes_I32(p + 20);
      rec.height = Bytes_I32(p + 24);
      rec.depth = Bytes_I32(p + 28);
      rec.id = Bytes_I32(p + 32);
      rec.xscale = Bytes_F32(p + 36);
      rec.yscale = Bytes_F32(p + 40);
      rec.colour = Bytes_U32(p + 44);
      list->push_back(rec);
    }
    m_tileRecords = std::move(list);
  }

  // Unlike the checks above, a failure here comes after the room has been filled, so the caller
  // gets false with a room that is not blank.
  if (format >= 2 && !Layers_BuildFromRoomData(this, Bytes_U32(e + 88))) return false;
  if (format >= 3) SequenceManager_AddRoomSequences(this, Bytes_U32(e + 92));
  return true;
}
