// STAND-IN for what collisions need of sprites: the collision data of a
// sprite index and the sprite's precise mask tests. Until sprite masks exist
// every precise test answers the configured value (true: the whole box is
// solid). The sprites issue replaces this file.
#pragma once

#include <cstdint>

#include "Files/Collision/CollisionGeometry.h"

// Null when the index names no sprite.
const CollisionSprite* Sprite_CollisionData(int32_t index);

// Precise mask tests of a sprite frame at an instance's transform.
bool SpriteMask_Point(const CollisionSprite* sprite, int32_t image, const CollisionBox& box, int32_t x, int32_t y,
                      float xscale, float yscale, float angle, int32_t px, int32_t py);
bool SpriteMask_Rectangle(const CollisionSprite* sprite, int32_t image, const CollisionBox& box, int32_t x,
                          int32_t y, float xscale, float yscale, float angle, int32_t x1, int32_t y1, int32_t x2,
                          int32_t y2);
bool SpriteMask_Line(const CollisionSprite* sprite, int32_t image, const CollisionBox& box, int32_t x, int32_t y,
                     float xscale, float yscale, float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
bool SpriteMask_Ellipse(const CollisionSprite* sprite, int32_t image, const CollisionBox& box, int32_t x, int32_t y,
                        float xscale, float yscale, float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
bool SpriteMask_Precise(const CollisionSprite* sprite, int32_t image, const CollisionBox& box, int32_t x, int32_t y,
                        float xscale, float yscale, float angle, const CollisionSprite* otherSprite,
                        int32_t otherImage, const CollisionBox& otherBox, int32_t otherX, int32_t otherY,
                        float otherXScale, float otherYScale, float otherAngle);

// Test set-up: registers collision data under a sprite index, forgets all,
// sets the answer of the precise tests and counts their calls.
void SpriteMaskStub_Set(int32_t index, const CollisionSprite& sprite);
void SpriteMaskStub_Clear();
void SpriteMaskStub_SetPreciseAnswer(bool answer);
int32_t SpriteMaskStub_PreciseCalls();
