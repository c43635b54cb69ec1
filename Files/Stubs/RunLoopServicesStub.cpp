// Stand-ins for the services the run loop calls (see RunLoopServicesStub.h).
#include "Files/Stubs/RunLoopServicesStub.h"

void IO_Init() {}
void IO_Update() {}
void IO_Clear() {}
void IO_DrawVirtualKeys() {}
void IO_FreeVirtualKeys() {}
void Gamepad_PostDiscoveredEvents() {}
void Gestures_Clear() {}

// The bool steps here answer true because having nothing to prepare counts as success; false would
// tell the caller that the step failed.
bool Extension_Prepare() { return true; }
bool Extension_Initialise() { return true; }
bool Extension_Finalise() { return true; }

bool Sequence_PrepareEventScripts() { return true; }
void Sequences_StepEvent(int32_t) {}
void Sequences_Update() {}
// Has to agree with Sequence_PrepareEventScripts, which reports success: no errors are counted.
int32_t Sequences_ErrorCount() { return 0; }
const char* Sequences_LastError() { return ""; }
void Sequences_FreeAll() {}

void Particles_CreateShapeTextures() {}
void Particles_Update() {}
void Particles_RoomStart() {}
void Particles_RoomEnd() {}
void Particles_DestroyDeferred() {}
void Particles_FreeAll() {}
// RoomDrawStub.cpp defines the same function, so a program can link only one of the two files.
void Room_DrawFrame() {}
void Draw_ResetState() {}
void Background_InitTextures() {}
void Sprite_InitTextures() {}
void Splash_Draw(int) {}

void Network_Step() {}
void Steam_Step() {}
void Run_HttpRequests() {}
void Debug_InitRemoteInterface() {}
void Debug_ClearWatchpoints() {}
void Debug_Update() {}
void Platform_Step() {}
void Platform_ShutdownServices() {}
void HighScore_Save() {}

void LoadSave_PerformQueuedLoad() {}

// The room is not looked at, so null is accepted too. As no room claims a world, Physics_StepWorld
// has nothing to step.
bool Physics_RoomHasWorld(CRoom*) { return false; }
void Physics_StepWorld(CRoom*, int32_t, bool) {}

