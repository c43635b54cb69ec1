// The timeline table: one slot per timeline index, with the slot's name. A
// deleted timeline leaves its slot empty; every other timeline keeps its index.
#pragma once

#include <cstdint>

#include "Files/TimeLine/TimeLine_Class.h"

void TimeLine_Init();
// The TMLN chunk: u32 N, then N u32 record offsets (0 leaves the slot empty).
// False, with the loader's failure text, when a count or offset does not fit the file.
bool TimeLine_Load(uint8_t* chunk, uint32_t length, uint8_t* data);
int32_t TimeLine_Add();
bool TimeLine_Delete(int32_t index);
CTimeLine* TimeLine_Data(int32_t index);
bool TimeLine_Exists(int32_t index);
int32_t TimeLine_Find(const char* name);
// The slot's name; "<undefined>" out of range or for an empty slot; "" for a
// timeline that has no name.
const char* TimeLine_Name(int32_t index);
int32_t TimeLine_Count();
// The number of slots that hold a timeline.
int32_t TimeLine_CountUsed();
bool TimeLine_Prepare();
void TimeLine_Free();

// The data-file loader's calls: the reset of a full load and the TMLN chunk.
void TimeLine_Reset();
bool TimeLine_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* data);
