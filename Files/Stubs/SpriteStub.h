// Test set-up of the sprite stand-in (SpriteStub.cpp): sprites exist only
// when a test registers them here.
#pragma once

#include <cstdint>

struct CollisionSprite;

void SpriteStub_Set(int32_t index, int32_t frameCount);
void SpriteStub_SetSize(int32_t index, int32_t width, int32_t height);
// The sprite's collision data (its origin included); the sprite exists from then on.
void SpriteStub_SetCollision(int32_t index, const CollisionSprite& sprite);
// Forgets every sprite.
void SpriteStub_Clear();
