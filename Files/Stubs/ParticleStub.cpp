// Stand-in for particles and legacy effects: no particle system, type or
// emitter exists, and the family registers no built-ins.
#include "Files/Function/Function_Families.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Stubs/StandIn.h"

namespace {
constinit StandIn s_standIn("Particles");
}  // namespace

void Particle_Init() { s_standIn.Missing(); }
void Particle_InitShapes() { s_standIn.Missing(); }
void ParticleSystem_UpdateAll() { s_standIn.Missing(); }
void ParticleSystem_RoomStart() { s_standIn.Missing(); }
void ParticleSystem_RoomEnd() { s_standIn.Missing(); }
void ParticleSystem_FreeAll() { s_standIn.Missing(); }
void Particle_RegisterFunctions() { s_standIn.Missing(); }
int32_t ParticleSystem_Count() { return 0; }
int32_t ParticleType_Count() { return 0; }
int32_t ParticleEmitter_Count() { return 0; }
// No particle system exists, so there is nothing to draw at any depth.
void ParticleSystem_DrawElement(int32_t) { s_standIn.Missing(); }
void ParticleSystem_DrawAtDepth(float) { s_standIn.Missing(); }
float ParticleSystem_MaxDepth() { return -1000000000.0f; }
float ParticleSystem_NextDepthBelow(float) { return -1000000000.0f; }
