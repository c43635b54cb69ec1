// The path table: one slot per path index, with the slot's name. Slots are only
// appended; an emptied slot stays empty and keeps its index.
#pragma once

#include <cstdint>

#include "Files/Path/Path_Class.h"

void Path_Init();
// The PATH chunk: u32 N, then N u32 record offsets (0 leaves the slot empty).
// False, with the loader's failure text, when a count or offset does not fit the file.
bool Path_Load(uint8_t* chunk, uint32_t length, uint8_t* data);
int32_t Path_Add();
int32_t Path_Duplicate(int32_t index);
bool Path_Assign(int32_t target, int32_t source);
bool Path_Delete(int32_t index);
CPath* Path_Data(int32_t index);
bool Path_Exists(int32_t index);
int32_t Path_Find(const char* name);
// The slot's name; "<undefined>" out of range or for an empty slot; "" for a
// path that has no name.
const char* Path_Name(int32_t index);
int32_t Path_Count();
int32_t Path_CountUsed();
void Path_Free();

// The data-file loader's calls: the reset of a full load and the PATH chunk.
void Path_Reset();
bool Path_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* data);
