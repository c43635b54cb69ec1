// STAND-IN for the skeleton atlases of sprites (see Files/Sprite/SpriteSkeleton.h):
// until skeleton sprites exist no sprite has an atlas, unless a test registers
// one. The skeleton-sprites issue replaces this file.
#pragma once

#include <vector>

// Test set-up: the atlas page slots of a sprite; Clear forgets them all.
void SpriteSkeletonStub_SetAtlas(int spriteIndex, const std::vector<int>& pageSlots);
void SpriteSkeletonStub_Clear();
