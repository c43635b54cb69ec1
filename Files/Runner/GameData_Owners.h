// What the data-file loader asks of the subsystems that own the assets: the
// resets of the full pass, the effects of the header and one handler per chunk.
// Owners not built yet are stubbed in GameData_OwnerStubs.cpp; each owner's
// issue removes its stubs from there and defines the real function in its own file.
// The game options, languages and asset tags are read through their own
// headers (Files/Option, Files/Language, Files/Tags).
#pragma once

#include <cstdint>

// A chunk handler: the chunk's data (length bytes, wholly inside the file) and the
// file block. False fails the load.
using ChunkHandler = bool (*)(uint8_t* chunk, uint32_t length, uint8_t* data);

// Step 1 of the full pass, in this order.
void Sound_ResetLegacy();
void Sprite_Reset();
void Background_Reset();
void Path_Reset();
void Script_Reset();
void Font_Reset();
void TimeLine_Reset();
void Object_Reset();
void Room_Reset();
void CameraManager_ResetWithDefault();  // layer mode only

// Header effects.
void InitTSLFunctions();                        // registers every built-in family
void Room_SetLastInstanceId(uint32_t id);
void Room_SetLastTileId(uint32_t id);
bool Room_LoadOrder(const uint8_t* list, uint32_t count);  // count u32 room indices
void ScriptObjectLibrary_BuildPrototypes();     // script object library on
void ScriptObjectLibrary_BuildResourceObject(); // after the chunk walk
void FrameTimer_SetGameSpeed(double framesPerSecond);
void GameData_CreateGlobalObject(int slotCount);
void Run_EndGame();

// Chunk handlers of the full pass (the texture chunks' are in
// Files/Graphics/Textures.h).
bool Extension_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* data);   // EXTN
bool Audio_LoadSoundChunk(uint8_t* chunk, uint32_t length, uint8_t* data);  // SOND, new audio system
bool Sound_LoadLegacyChunk(uint8_t* chunk, uint32_t length, uint8_t* data); // SOND, legacy
bool AudioGroup_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* data);  // AGRP
bool Sprite_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* data);      // SPRT
bool Background_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* data);  // BGND
bool Path_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* data);        // PATH
bool Script_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* data);      // SCPT
bool Shader_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* data);      // SHDR
bool Font_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* data);        // FONT
bool TimeLine_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* data);    // TMLN
bool Object_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* data);      // OBJT
bool AnimCurve_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* data);   // ACRV
bool Sequence_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* data);    // SEQN
bool Room_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* data);        // ROOM
bool Audio_LoadWaveChunk(uint8_t* chunk, uint32_t length, uint8_t* data);   // AUDO, new audio system
bool Sound_LoadLegacyWaveChunk(uint8_t* chunk, uint32_t length, uint8_t* data);  // AUDO, legacy
