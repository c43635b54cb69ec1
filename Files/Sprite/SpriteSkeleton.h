// What texture groups need of skeleton sprites: the texture pages of a
// sprite's skeleton atlas.
#pragma once

// The number of atlas pages of the sprite's skeleton (0 when the sprite has no
// skeleton data or does not exist).
int Sprite_SkeletonAtlasPageCount(int spriteIndex);
// The texture slot of atlas page n (the first page when n is past the end; -1
// without an atlas).
int Sprite_SkeletonAtlasPageTexture(int spriteIndex, int page);
