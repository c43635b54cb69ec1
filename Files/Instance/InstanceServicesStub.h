// STAND-IN for the services of sprites, the collision tree and physics that
// instance state calls; the [sprites], [collisions] and [physics] issues
// replace these with the real functions.
#pragma once

#include <cstdint>

class CInstance;

// Sprites: a sprite exists when it was given a frame count here.
bool Sprite_Exists(int32_t index);
int32_t Sprite_GetFrameCount(int32_t index);  // 0 for a missing sprite
void SpriteStub_Set(int32_t index, int32_t frameCount);
void SpriteStub_Clear();

// The collision tree's instance operations.
#include "Files/Collision/CollisionTree.h"

// Collision geometry: whether the instance's mask holds the point
// (CInstance::CollisionPoint).
bool Instance_CollisionPoint(CInstance* instance, float x, float y, bool precise);
