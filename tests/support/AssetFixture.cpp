/*
 * Gives tests sprites and backgrounds at chosen indices by filling the engine's own tables. The
 * setters go through SpriteAt or BackgroundAt, which return the asset at the index and create it
 * first if needed, so they can be called in any order and add to what earlier calls set.
 */
#include "support/AssetFixture.h"

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Collision/CollisionGeometry.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"

namespace {

CSprite* SpriteAt(int32_t index) {
  if (Sprite_Exists(index)) return Sprite_Data(index);
  // Relies on a deleted slot still counting: for index 2 in an empty table, 0 and 1 are added and
  // deleted, then 2 is added and kept.
  while (Sprite_Count() <= index) {
    const int32_t added = Sprite_AddEmpty();
    if (added != index) Sprite_Delete(added);
  }
  if (!Sprite_Exists(index)) {
    // A slot left unused earlier: fill it through an assignment from a new one.
    const int32_t spare = Sprite_AddEmpty();
    Sprite_Assign(index, spare);
    // The spare served only as the source of the assignment; left in place it would be an extra
    // sprite.
    Sprite_Delete(spare);
  }
  CSprite* s = Sprite_Data(index);
  s->m_precise = false;  // a plain sprite: its box only
  return s;
}

CBackground* BackgroundAt(int32_t index) {
  while (Background_Count() <= index) {
    const int32_t added = Background_AddEmpty();
    if (added != index) Background_Delete(added);
  }
  if (!Background_Exists(index)) {
    const int32_t spare = Background_AddEmpty();
    Background_Assign(index, spare);
    Background_Delete(spare);
  }
  return Background_Data(index);
}

}  // namespace

void SpriteFixture_Set(int32_t index, int32_t frameCount) { SpriteAt(index)->m_frameCount = frameCount; }

void SpriteFixture_SetSize(int32_t index, int32_t width, int32_t height) {
  CSprite* s = SpriteAt(index);
  s->m_width = width;
  s->m_height = height;
}

void SpriteFixture_SetCollision(int32_t index, const CollisionSprite& c) {
  CSprite* s = SpriteAt(index);
  s->m_bboxLeft = c.bboxLeft;
  s->m_bboxTop = c.bboxTop;
  s->m_bboxRight = c.bboxRight;
  s->m_bboxBottom = c.bboxBottom;
  s->m_xOrigin = c.originX;
  s->m_yOrigin = c.originY;
  s->m_frameCount = c.frameCount;
  s->m_kind = c.kind;
  // Any other collision kind leaves both flags false.
  s->m_precise = c.collisionKind == COLLISION_KIND_PRECISE;
  s->m_rotatedRectangle = c.collisionKind == COLLISION_KIND_ROTATED_RECTANGLE;
  s->m_rawMaskCount = c.maskCount;
}

void SpriteFixture_Clear() { Sprite_Clear(); }

void BackgroundFixture_Set(int32_t index, int32_t width, int32_t height) {
  CBackground* b = BackgroundAt(index);
  b->m_width = width;
  b->m_height = height;
}

void BackgroundFixture_Clear() { Background_Clear(); }
