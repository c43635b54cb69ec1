// The room table, the room order and the ROOM chunk.
#include "Files/Room/Room_Main.h"

#include <cstdio>
#include <cstring>

#include "Files/Code/CompiledCode.h"
#include "Files/Instance/Instance_Command.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Platform/FrameTimer.h"
#include "Platform/GameData.h"
#include "Platform/ByteRead.h"
#include "Platform/MemoryManager.h"
#include "Platform/TextUtils.h"

// Keeps one template room per index, with its name in a parallel table, and the sequence in which
// rooms are played. A load fills the tables from the ROOM chunk, leaving a null slot where an
// entry has no data. Rooms made later go on the end and an assignment replaces the room inside its
// slot, so an index keeps its meaning until the tables are freed. The play order is a separate
// list of indices, loaded by its own call, and rooms added or duplicated here do not enter it.
RoomDisplayDefaults g_RoomDisplay;
std::vector<CRoom*> g_RunTimeRooms;

namespace {

// Never destroyed: a process that ends through exit() while a game is
// loaded (a run-time error's end) keeps its rooms in the table rather than
// having the table freed under them.
std::vector<CRoom*>& s_rooms = *new std::vector<CRoom*>;
// Each name is this table's own heap copy, freed with MEM_FREE apart from the room's m_pName. An
// empty slot holds null.
std::vector<char*>& s_names = *new std::vector<char*>;
// Next and previous rooms are found by position in this list, not by adding to or subtracting from
// the index.
std::vector<int32_t> s_order;

void FreeRooms() {
  for (CRoom*& r : s_rooms) {
    delete r;
    // Nulled at once, so a lookup made while a later room is being destroyed finds null instead of
    // a freed room.
    r = nullptr;
  }
  s_rooms.clear();
  for (char*& n : s_names) {
    if (n) MEM_FREE(n);
    n = nullptr;
  }
  s_names.clear();
}

// A new room's name, "__newroom<index>".
void PushNewName(int32_t index) {
  char name[128];
  snprintf(name, sizeof name, "__newroom%d", index);
  s_names.push_back(String_Duplicate(name));
}

}  // namespace

void Room_Init() {
  FreeRooms();
  s_order.clear();
  g_RoomDisplay = RoomDisplayDefaults();
}

void Room_Reset() { Room_Init(); }

// The tables are emptied before anything is checked, so a failed load does not keep the previous
// rooms. When entry k fails, the slots before k stay filled and those from k on are null.
bool Room_Load(uint8_t* chunk, uint32_t length, uint8_t* file, uint64_t fileSize, int version) {
  FreeRooms();
  if (length < 4) return Room_LoadFail("the chunk is too short for its count");
  const uint32_t count = Bytes_U32(chunk);
  // Dividing avoids the overflow of count * 4: a count of 0x40000000 would wrap to 0 in 32 bits
  // and pass. With a length of 20, 16 bytes follow the count, so at most 4 entries are accepted.
  if (count > (length - 4) / 4) return Room_LoadFail("the count %u runs past the chunk", count);
  s_rooms.assign(count, nullptr);
  s_names.assign(count, nullptr);
  const RoomFile f{file, fileSize, version};
  for (uint32_t i = 0; i < count; i++) {
    // The offsets follow the four-byte count, so entry 2 is read at byte 12.
    const uint32_t at = Bytes_U32(chunk + 4 + 4ull * i);
    // The slot stays null so that the rooms after it keep their numbers.
    if (at == 0) continue;
    auto* room = new CRoom();
    if (!room->LoadFromChunk(f, at)) {
      delete room;
      return false;
    }
    s_names[i] = String_Duplicate(room->m_pName);
    s_rooms[i] = room;
  }
  CameraManager_MarkRoomCamerasMade();
  return true;
}

bool Room_CheckInstanceObjects() {
  for (size_t i = 0; i < s_rooms.size(); ++i) {
    const CRoom* room = s_rooms[i];
    if (!room || !room->m_instanceRecords) continue;
    const RoomInstanceRecords& records = *room->m_instanceRecords;
    for (size_t k = 0; k < records.size(); ++k) {
      const RoomInstanceRecord& rec = records[k];
      // A negative index marks a record that is skipped.
      if (rec.objectIndex < 0 || Object_Get(rec.objectIndex)) continue;
      return GameData_Fail("ROOM: room %zu (%s), instance record %zu (id %d) names object %d, which the file does not have",
                           i, room->m_pName ? room->m_pName : "", k, rec.id, rec.objectIndex);
    }
  }
  return true;
}

bool Room_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* data) {
  // Room_Load bounds the entry offsets by g_GameData.size, which is the right limit only for that
  // same buffer.
  if (data != g_GameData.data) return GameData_Fail("ROOM: the chunk is not in the loaded file");
  if (!Room_Load(chunk, length, data, g_GameData.size, g_BytecodeVersion))
    return GameData_Fail("ROOM: %s", Room_LoadError());
  return true;
}

// Replaces the whole order. The caller must provide count * 4 readable bytes, as no length is
// passed to check against.
bool Room_LoadOrder(const uint8_t* list, uint32_t count) {
  s_order.resize(count);
  for (uint32_t i = 0; i < count; i++) s_order[i] = static_cast<int32_t>(Bytes_U32(list + 4ull * i));
  return true;
}

// Creation increments the counter before using it, so after 100005 is set here the next instance
// gets 100006.
void Room_SetLastInstanceId(uint32_t id) { g_LastInstanceId = static_cast<int32_t>(id); }
void Room_SetLastTileId(uint32_t id) { g_LastTileId = static_cast<int32_t>(id); }
void Room_Prepare() {}

// An index out of range and an empty slot both give null; callers cannot tell them apart.
CRoom* Room_Data(int32_t index) {
  if (index < 0 || index >= Room_Count()) return nullptr;
  return s_rooms[static_cast<size_t>(index)];
}

bool Room_Exists(int32_t index) { return Room_Data(index) != nullptr; }

// The string belongs to the name table, so callers must not free it or keep it past a reload.
const char* Room_Name(int32_t index) {
  if (!Room_Exists(index) || static_cast<size_t>(index) >= s_names.size() || !s_names[static_cast<size_t>(index)])
    return "<undefined>";
  return s_names[static_cast<size_t>(index)];
}

// The match is exact and case-sensitive, and the lowest index wins when two rooms share a name.
int32_t Room_Find(const char* name) {
  if (!name) return -1;
  for (int32_t i = 0; i < Room_Count(); i++) {
    if (!s_rooms[static_cast<size_t>(i)] || static_cast<size_t>(i) >= s_names.size()) continue;
    const char* n = s_names[static_cast<size_t>(i)];
    if (n && std::strcmp(n, name) == 0) return i;
  }
  return -1;
}

// Empty slots are counted too: this is the bound for indices, while Room_CountUsed gives the
// number of rooms present.
int32_t Room_Count() { return static_cast<int32_t>(s_rooms.size()); }

int32_t Room_CountUsed() {
  int32_t n = 0;
  for (CRoom* r : s_rooms) n += r ? 1 : 0;
  return n;
}

const std::vector<int32_t>& Room_Order() { return s_order; }
// An empty order has no first or last room: -1.
int32_t Room_First() { return s_order.empty() ? -1 : s_order.front(); }
int32_t Room_Last() { return s_order.empty() ? -1 : s_order.back(); }

// With the order 4, 7, 2, room 7 gives 2, while room 2 and a room outside the order give -1. For a
// room listed twice the first place decides.
int32_t Room_Next(int32_t index) {
  if (s_order.size() < 2) return -1;
  for (size_t i = 0; i < s_order.size(); i++)
    if (s_order[i] == index) return i + 1 < s_order.size() ? s_order[i + 1] : -1;
  return -1;
}

int32_t Room_Previous(int32_t index) {
  if (s_order.size() < 2) return -1;
  // Handled apart so that the loop can start at 1 and read i - 1.
  if (s_order[0] == index) return -1;
  for (size_t i = 1; i < s_order.size(); i++)
    if (s_order[i] == index) return s_order[i - 1];
  return -1;
}

int32_t Room_Add() {
  const int32_t index = static_cast<int32_t>(s_names.size());
  PushNewName(index);
  auto* room = new CRoom();
  room->InitBlankEntry();
  room->SetName(s_names.back());
  // The index came from the name table's size, so the room table is brought to the same length
  // before the slot is written.
  s_rooms.resize(s_names.size(), nullptr);
  s_rooms[static_cast<size_t>(index)] = room;
  return index;
}

int32_t Room_Duplicate(int32_t index) {
  CRoom* source = Room_Data(index);
  if (!source) return -1;
  const int32_t target = Room_Count();
  s_names.resize(static_cast<size_t>(target), nullptr);
  PushNewName(target);
  auto* room = new CRoom();
  room->SetName(s_names.back());
  // Must be set before Assign, which reads it to choose between copying the record lists and
  // sharing them.
  room->m_ownsData = true;
  room->Assign(source, false, false);
  s_rooms.push_back(room);
  return target;
}

bool Room_Assign(int32_t target, int32_t source) {
  CRoom* from = Room_Data(source);
  if (!Room_Exists(target) || !from) return false;
  auto* room = new CRoom();
  // The new room takes the name the slot already had, so s_names needs no change. The copy is
  // finished before the old room is deleted, which matters when target and source are the same
  // slot.
  room->SetName(s_rooms[static_cast<size_t>(target)]->m_pName);
  room->Assign(from, false, true);
  // The room that stood in the slot is destroyed; its record lists live on
  // with the rooms that share them.
  delete s_rooms[static_cast<size_t>(target)];
  s_rooms[static_cast<size_t>(target)] = room;
  return true;
}

void Room_Clear() {
  // Cleared first, so code reached from the destructors below finds no current room instead of one
  // being freed.
  g_RunRoom = nullptr;
  for (CRoom*& r : g_RunTimeRooms) {
    delete r;
    r = nullptr;
  }
  g_RunTimeRooms.clear();
  FreeRooms();
  s_order.clear();
  s_order.shrink_to_fit();
}

void Room_FreeAll() {
  Room_Clear();
  Run_ResetFrameCounter();
}
