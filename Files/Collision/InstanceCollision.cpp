// CInstance's collision geometry: its bounding box and its shape tests, over
// the plain-record geometry of CollisionGeometry.
#include "Files/Collision/CollisionGeometry.h"
#include "Files/Collision/CollisionTree.h"
#include "Files/Instance/Instance.h"
#include "Files/Sprite/Sprite_Main.h"

namespace {

CollisionShape ShapeOf(const CInstance* inst) {
  CollisionShape s;
  s.x = inst->m_x;
  s.y = inst->m_y;
  s.xscale = inst->m_imageXScale;
  s.yscale = inst->m_imageYScale;
  s.angle = inst->m_imageAngle;
  s.imageIndex = inst->m_imageIndex;
  s.sprite = Sprite_CollisionData(inst->CollisionSpriteIndex());
  s.box = CollisionBox{inst->m_bboxLeft, inst->m_bboxTop, inst->m_bboxRight, inst->m_bboxBottom};
  s.precise = (inst->m_instFlags & INSTANCE_FLAG_PRECISE_BBOX) != 0;
  s.deleted = (inst->m_instFlags & INSTANCE_FLAG_DELETED) != 0;
  return s;
}

// A box still out of date is recomputed; the tree hears of it at the next
// flush (a test may run inside a tree search).
void Refresh(CInstance* inst) {
  if (inst->m_instFlags & INSTANCE_FLAG_BBOX_DIRTY) inst->ComputeBoundingBox(false);
}

}  // namespace

void CInstance::ComputeBoundingBox(bool tellTree) {
  bool precise = false;
  const CollisionSprite* sprite = Sprite_CollisionData(CollisionSpriteIndex());
  CollisionBox b = Collision_ComputeBox(sprite, m_x, m_y, m_imageXScale, m_imageYScale, m_imageAngle, &precise);
  m_bboxLeft = b.left;
  m_bboxTop = b.top;
  m_bboxRight = b.right;
  m_bboxBottom = b.bottom;
  if (precise)
    m_instFlags |= INSTANCE_FLAG_PRECISE_BBOX;
  else
    m_instFlags &= ~INSTANCE_FLAG_PRECISE_BBOX;
  m_instFlags &= ~INSTANCE_FLAG_BBOX_DIRTY;
  if (tellTree) CollisionTree_UpdateInstance(this);
}

bool CInstance::CollisionPoint(float x, float y, bool precise) {
  Refresh(this);
  return Collision_Point(ShapeOf(this), x, y, precise);
}

bool CInstance::CollisionRectangle(float x1, float y1, float x2, float y2, bool precise) {
  Refresh(this);
  return Collision_Rectangle(ShapeOf(this), x1, y1, x2, y2, precise);
}

bool CInstance::CollisionLine(float x1, float y1, float x2, float y2, bool precise) {
  Refresh(this);
  return Collision_Line(ShapeOf(this), x1, y1, x2, y2, precise);
}

bool CInstance::CollisionEllipse(float x1, float y1, float x2, float y2, bool precise) {
  Refresh(this);
  return Collision_Ellipse(ShapeOf(this), x1, y1, x2, y2, precise);
}

bool CInstance::CollisionInstance(CInstance* other, bool precise, bool refreshBoxes) {
  if (!other || other == this) return false;
  if ((m_instFlags | other->m_instFlags) & INSTANCE_FLAG_DELETED) return false;
  if (refreshBoxes) {
    Refresh(this);
    Refresh(other);
  }
  return Collision_Shapes(ShapeOf(this), ShapeOf(other), precise);
}
