// What the particle files share among themselves and nobody else.
#pragma once

#include <cstdint>

// Frees every type and empties the type table.
void ParticleType_FreeAll();
// Frees every system and empties the system table.
void ParticleSystem_FreeTable();
// Frees the shape textures.
void Particle_FreeShapes();
