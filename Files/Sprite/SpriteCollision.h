// What collision reads of a sprite, as plain records the sprite keeps: its
// box, origin, frame count, kinds and mask count, and the integer box of an
// instance. The geometry over them is the collision code's
// (Files/Collision/CollisionGeometry.h).
#pragma once

#include <cstdint>

class CSprite;

// What the collision code reads of a sprite.
struct CollisionSprite {
  int32_t bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;  // sprite pixels, inclusive
  int32_t originX = 0, originY = 0;
  int32_t frameCount = 0;
  int32_t kind = 0;           // 2 = skeleton sprite
  int32_t collisionKind = 0;  // COLLISION_KIND_*
  int32_t maskCount = 0;      // collision masks (one per frame, or one shared)
  CSprite* owner = nullptr;   // the sprite whose masks the precise tests read; none: solid
};
constexpr int32_t COLLISION_KIND_RECTANGLE = 0;
constexpr int32_t COLLISION_KIND_PRECISE = 1;
constexpr int32_t COLLISION_KIND_ROTATED_RECTANGLE = 2;
constexpr int32_t SPRITE_KIND_SKELETON = 2;

// Inclusive integer bounds.
struct CollisionBox {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
