// Stand-ins for the services the run loop calls whose owners are not built
// yet: input, extensions, timelines, particles, sequences, drawing,
// networking, the platform services, saved games, physics and instance motion.
// Each owner's issue removes its entries here and defines the real function
// beside its subsystem (pointing the run loop's include at its header).
#pragma once

#include <cstdint>

class CInstance;
class CRoom;

// Input.
void IO_Init();
void IO_Update();
void IO_Clear();
void IO_DrawVirtualKeys();
void IO_FreeVirtualKeys();
void Gamepad_PostDiscoveredEvents();
void Gestures_Clear();

// Extensions.
bool Extension_Prepare();
bool Extension_Initialise();
bool Extension_Finalise();

// Sequences.
bool Sequence_PrepareEventScripts();
void Sequences_StepEvent(int32_t subtype);
void Sequences_Update();
int32_t Sequences_ErrorCount();
const char* Sequences_LastError();
void Sequences_FreeAll();

// Particles and drawing.
void Particles_CreateShapeTextures();
void Particles_Update();
void Particles_RoomStart();
void Particles_RoomEnd();
void Particles_DestroyDeferred();
void Particles_FreeAll();
void Room_DrawFrame();
void Draw_ResetState();
void Background_InitTextures();
void Sprite_InitTextures();
void Splash_Draw(int frame);

// Networking, the debugger link, the platform services, asynchronous requests.
void Network_Step();
void Steam_Step();
void Run_HttpRequests();
void Debug_InitRemoteInterface();
void Debug_ClearWatchpoints();
void Debug_Update();
void Platform_Step();  // the platform-service step with its pause event
void Platform_ShutdownServices();
void HighScore_Save();

// Saved games: a queued game_load is carried out at the start of the frame step.
void LoadSave_PerformQueuedLoad();

// Physics: the room's world steps instead of the engine's own motion.
bool Physics_RoomHasWorld(CRoom* room);
void Physics_StepWorld(CRoom* room, int32_t rate, bool anyPaths);

