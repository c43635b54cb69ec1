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

// Collision tree: the instance's box changed, or it leaves the tree.
extern bool g_AllInCollisionTree;
void CollisionTree_UpdateInstance(CInstance* instance);
void CollisionTree_RemoveInstance(CInstance* instance);
void CollisionTree_AddInstance(CInstance* instance);
