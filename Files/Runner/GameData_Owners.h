// What the data-file loader asks of the engine's own asset owners: the resets
// of the full pass, the effects of the header and one handler per chunk. The
// owners of the other chunks declare theirs in their own headers.
#pragma once

#include <cstdint>

// A chunk handler: the chunk's data (length bytes, wholly inside the file) and the
// file block. False fails the load.
using ChunkHandler = bool (*)(uint8_t* chunk, uint32_t length, uint8_t* data);

// Resets of step 1 of the full pass.
void Path_Reset();
void Script_Reset();
void TimeLine_Reset();
void Object_Reset();
void Room_Reset();
void CameraManager_ResetWithDefault();  // layer mode only

// Header effects.
void InitTSLFunctions();                        // registers every built-in family
void Room_SetLastInstanceId(uint32_t id);
void Room_SetLastTileId(uint32_t id);
bool Room_LoadOrder(const uint8_t* list, uint32_t count);  // count u32 room indices
void FrameTimer_SetGameSpeed(double framesPerSecond);
void GameData_CreateGlobalObject(int slotCount);
void Run_EndGame();

// Chunk handlers of the full pass.
bool Path_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* data);        // PATH
bool Script_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* data);      // SCPT
bool TimeLine_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* data);    // TMLN
bool Object_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* data);      // OBJT
bool Room_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* data);        // ROOM
