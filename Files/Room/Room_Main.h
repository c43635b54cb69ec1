// The room table (one template CRoom per room index, with its name), the room
// order the game plays its rooms in, and the view and GUI defaults that the
// room drawing starts from.
#pragma once

#include <cstdint>
#include <vector>

#include "Files/Room/Room.h"

void Room_Init();
// Reads the ROOM chunk: `chunk` (length bytes) lies inside `file` (fileSize
// bytes); entry offsets count from the file start. False, with
// Room_LoadError() set, when a count or offset does not fit.
bool Room_Load(uint8_t* chunk, uint32_t length, uint8_t* file, uint64_t fileSize, int version);
void Room_Prepare();

CRoom* Room_Data(int32_t index);
bool Room_Exists(int32_t index);
const char* Room_Name(int32_t index);  // "<undefined>" when there is no room
int32_t Room_Find(const char* name);
int32_t Room_Count();
int32_t Room_CountUsed();

// The room order.
const std::vector<int32_t>& Room_Order();
int32_t Room_First();
int32_t Room_Last();
int32_t Room_Next(int32_t index);
int32_t Room_Previous(int32_t index);

int32_t Room_Add();
int32_t Room_Duplicate(int32_t index);
bool Room_Assign(int32_t target, int32_t source);

void Room_Clear();
void Room_FreeAll();

// The data-file loader's calls: the reset of a full load, the ROOM chunk, and
// the header's last ids and room order (count u32 room indices).
void Room_Reset();
bool Room_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* data);
// After every chunk is read: false, the load failed naming the room and the
// record, when an instance record names an object the file does not have.
bool Room_CheckInstanceObjects();
void Room_SetLastInstanceId(uint32_t id);
void Room_SetLastTileId(uint32_t id);
bool Room_LoadOrder(const uint8_t* list, uint32_t count);
