// The precise collision tests of a sprite frame's collision mask at an
// instance's transform (point, rectangle, line, ellipse, and one mask
// against another).
#pragma once

#include <cstdint>

#include "Files/Sprite/SpriteCollision.h"

// Declares yes-or-no tests that share one leading group of parameters: the sprite, its frame, the
// instance's box, its integer position, scales and angle. The shape to test against follows that
// group. The masks are reached through the sprite record's owner, and a record without one counts
// as solid.
bool SpriteMask_Point(const CollisionSprite* sprite, int32_t image, const CollisionBox& box, int32_t x, int32_t y,
                      float xscale, float yscale, float angle, int32_t px, int32_t py);
bool SpriteMask_Rectangle(const CollisionSprite* sprite, int32_t image, const CollisionBox& box, int32_t x,
                          int32_t y, float xscale, float yscale, float angle, int32_t x1, int32_t y1, int32_t x2,
                          int32_t y2);
bool SpriteMask_Line(const CollisionSprite* sprite, int32_t image, const CollisionBox& box, int32_t x, int32_t y,
                     float xscale, float yscale, float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
bool SpriteMask_Ellipse(const CollisionSprite* sprite, int32_t image, const CollisionBox& box, int32_t x, int32_t y,
                        float xscale, float yscale, float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Takes the whole group twice, so two instances of the same sprite can meet with different frames,
// positions, scales and angles.
bool SpriteMask_Precise(const CollisionSprite* sprite, int32_t image, const CollisionBox& box, int32_t x, int32_t y,
                        float xscale, float yscale, float angle, const CollisionSprite* otherSprite,
                        int32_t otherImage, const CollisionBox& otherBox, int32_t otherX, int32_t otherY,
                        float otherXScale, float otherYScale, float otherAngle);
