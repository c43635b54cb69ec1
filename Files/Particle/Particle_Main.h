// Particle types and systems as the start-up, the frame step and the rooms
// see them.
#pragma once

#include <cstdint>

// Engine start: frees every particle type and system and empties both tables.
void Particle_Init();
// The 14 built-in particle shape textures (once the device is up).
void Particle_InitShapes();
// Steps every automatic particle system once per frame.
void ParticleSystem_UpdateAll();
// The particle systems' room start and room end steps.
void ParticleSystem_RoomStart();
void ParticleSystem_RoomEnd();
// Frees every particle system, type and emitter at shutdown.
void ParticleSystem_FreeAll();
// The numbers of particle systems, types and emitters.
int32_t ParticleSystem_Count();
int32_t ParticleType_Count();
int32_t ParticleEmitter_Count();
// Drawing from the rooms: a particle system that is a layer element; every
// depth-drawn (automatic) system within 0.01 of a depth; the largest depth of
// those systems and the largest strictly below a depth (-1000000000 when
// there is none).
void ParticleSystem_DrawElement(int32_t system);
void ParticleSystem_DrawAtDepth(float depth);
float ParticleSystem_MaxDepth();
float ParticleSystem_NextDepthBelow(float depth);
