// Sprites and backgrounds for tests, made in the real tables: an asset at a
// given index (the slots below it that no test asked for stay unused), with
// the frame count, size and collision data a test needs. Clear empties the
// tables.
#pragma once

#include <cstdint>

struct CollisionSprite;

// A sprite with that many frames (an image 1 x 1, not precise, box 0,0,0,0).
void SpriteFixture_Set(int32_t index, int32_t frameCount);
void SpriteFixture_SetSize(int32_t index, int32_t width, int32_t height);
// Box, origin, frame count, kind, collision kind and mask count.
void SpriteFixture_SetCollision(int32_t index, const CollisionSprite& sprite);
void SpriteFixture_Clear();

// A background of that size (no image).
void BackgroundFixture_Set(int32_t index, int32_t width, int32_t height);
void BackgroundFixture_Clear();
