// What the particle files share among themselves and nobody else.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

// Frees every type and empties the type table.
void ParticleType_FreeAll();
// Frees every system and empties the system table.
void ParticleSystem_FreeTable();
// Frees the shape textures.
void Particle_FreeShapes();

// A number truncated toward zero to an int32, held to the type's range (NaN
// gives 0): script values may lie anywhere.
inline int32_t Particle_ToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// A double narrowed to a float; beyond the float range it becomes infinite.
inline float Particle_ToFloat(double v) {
  if (v > FLT_MAX) return INFINITY;
  if (v < -FLT_MAX) return -INFINITY;
  return static_cast<float>(v);
}
