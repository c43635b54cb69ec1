// Test set-up of the skeleton-sprite stand-in (SkeletonStub.cpp).
#pragma once

#include <vector>

// The atlas page slots of a sprite's skeleton; Clear forgets them all.
void SkeletonStub_SetAtlas(int spriteIndex, const std::vector<int>& pageSlots);
void SkeletonStub_Clear();
