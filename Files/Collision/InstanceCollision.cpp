// CInstance's collision geometry: its bounding box and its shape tests, over
// the plain-record geometry of CollisionGeometry.
#include <algorithm>

#include "Files/Animation/SkeletonInstance.h"
#include "Files/Collision/CollisionGeometry.h"
#include "Files/Collision/CollisionTree.h"
#include "Platform/Profiler.h"
#include "Files/Instance/Instance.h"
#include "Files/Sprite/Sprite_Main.h"

namespace {

// The box and the precise flag are copied as stored, while position, scale and angle are read
// live. A box left out of date would therefore be tested against a newer position, so the point,
// rectangle, line and ellipse tests call Refresh before this.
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
  // Once the dirty flag is cleared, further tests of an unchanged instance skip the work. The
  // flush does not look at that flag, so a queued instance still gets its tree entry updated
  // later.
  if (inst->m_instFlags & INSTANCE_FLAG_BBOX_DIRTY) inst->ComputeBoundingBox(false);
}

// The skeleton state that collides for an instance whose sprite (and mask)
// is a skeleton sprite; null for every other instance.
CSkeletonInstance* SkeletonOf(CInstance* inst) {
  // The indices differ when another sprite supplies the collision shape. The pose then has no say
  // and the instance is tested through that sprite, even if the one it draws is a skeleton.
  if (inst->CollisionSpriteIndex() != inst->m_spriteIndex) return nullptr;
  const CollisionSprite* sprite = Sprite_CollisionData(inst->m_spriteIndex);
  if (!sprite || sprite->kind != SPRITE_KIND_SKELETON) return nullptr;
  return Instance_GetSkeletonAnimation(inst);
}

// Marks the instance as the one a skeleton is posed for (its events run).
struct SkeletonContext {
  // The previous instance is saved and put back by the destructor, so nested contexts unwind in
  // order and early returns restore it too. Copying is deleted because a second destructor would
  // restore it again.
  explicit SkeletonContext(CInstance* inst) : previous(g_SkeletonContextInstance) { g_SkeletonContextInstance = inst; }
  ~SkeletonContext() { g_SkeletonContextInstance = previous; }
  SkeletonContext(const SkeletonContext&) = delete;
  SkeletonContext& operator=(const SkeletonContext&) = delete;
  CInstance* previous;
};

// A skeleton against a mask-based instance: a point of the overlap of both
// boxes that lies on the other's mask and inside a bounding polygon.
bool SkeletonAgainstMask(CInstance* inst, CSkeletonInstance* st, CInstance* other, bool precise) {
  SkeletonContext context(inst);
  int32_t box[4];
  // Without a box from the pose there is nothing to overlap, so the answer is no collision.
  if (!st->GetBoundingBox(box, inst->m_imageIndex, inst->m_x, inst->m_y, inst->m_imageXScale, inst->m_imageYScale,
                          inst->m_imageAngle))
    return false;
  // Both ends are inclusive: x ranges 10..20 and 15..30 leave 15..20. Separate ranges such as
  // 10..20 and 25..30 give left 25 and right 20, and the loops below never run.
  const int32_t left = std::max(box[0], other->m_bboxLeft), right = std::min(box[2], other->m_bboxRight);
  const int32_t top = std::max(box[1], other->m_bboxTop), bottom = std::min(box[3], other->m_bboxBottom);
  // Tests whole-number positions and stops at the first hit, so a miss costs the whole overlap
  // area. The polygon test comes first, so the other's shape record is built only for points
  // inside a polygon.
  for (int32_t i = left; i <= right; ++i)
    for (int32_t j = top; j <= bottom; ++j)
      if (st->bounds.ContainsPoint(static_cast<float>(i), static_cast<float>(j)) &&
          Collision_Point(ShapeOf(other), static_cast<float>(i), static_cast<float>(j), precise))
        return true;
  return false;
}

}  // namespace

// Stores the box, settles the precise flag and clears the dirty flag, and only then tells the
// tree, because CollisionTree_UpdateInstance reads the stored box. Pass false where the tree must
// not change yet; its entry keeps the old rectangle until a later update.
void CInstance::ComputeBoundingBox(bool tellTree) {
  ProfilerScope section(PROFILE_ENGINE, PROF_Compute_BoundingBox);
  if (CSkeletonInstance* st = SkeletonOf(this)) {
    // The box of the pose's bounding polygons; without any, a point box that
    // never collides.
    SkeletonContext context(this);
    int32_t box[4];
    if (st->GetBoundingBox(box, m_imageIndex, m_x, m_y, m_imageXScale, m_imageYScale, m_imageAngle)) {
      m_bboxLeft = box[0], m_bboxTop = box[1], m_bboxRight = box[2], m_bboxBottom = box[3];
    } else {
      const CollisionBox b = Collision_ComputeBox(nullptr, m_x, m_y, 1, 1, 0, nullptr);
      m_bboxLeft = b.left, m_bboxTop = b.top, m_bboxRight = b.right, m_bboxBottom = b.bottom;
    }
    // A posed box never counts as precise, so a flag left from an earlier mask sprite has to go as
    // well.
    m_instFlags &= ~(INSTANCE_FLAG_PRECISE_BBOX | INSTANCE_FLAG_BBOX_DIRTY);
    if (tellTree) CollisionTree_UpdateInstance(this);
    return;
  }
  // Starts false so that the flag is cleared below unless the box computation sets it.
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

// A skeleton answers from its pose and the current transform, so it needs neither the stored box
// nor precise. Other instances have their box refreshed first, since the shape record copies it.
// The rectangle, line and ellipse tests follow the same pattern.
bool CInstance::CollisionPoint(float x, float y, bool precise) {
  if (CSkeletonInstance* st = SkeletonOf(this))
    return st->CollisionPoint(m_imageIndex, m_x, m_y, m_imageXScale, m_imageYScale, m_imageAngle, x, y);
  Refresh(this);
  return Collision_Point(ShapeOf(this), x, y, precise);
}

bool CInstance::CollisionRectangle(float x1, float y1, float x2, float y2, bool precise) {
  if (CSkeletonInstance* st = SkeletonOf(this))
    return st->CollisionRectangle(m_imageIndex, m_x, m_y, m_imageXScale, m_imageYScale, m_imageAngle, x1, y1, x2, y2);
  Refresh(this);
  return Collision_Rectangle(ShapeOf(this), x1, y1, x2, y2, precise);
}

bool CInstance::CollisionLine(float x1, float y1, float x2, float y2, bool precise) {
  if (CSkeletonInstance* st = SkeletonOf(this))
    return st->CollisionLine(m_imageIndex, m_x, m_y, m_imageXScale, m_imageYScale, m_imageAngle, x1, y1, x2, y2);
  Refresh(this);
  return Collision_Line(ShapeOf(this), x1, y1, x2, y2, precise);
}

bool CInstance::CollisionEllipse(float x1, float y1, float x2, float y2, bool precise) {
  // The skeleton test is given whole-number ellipse bounds, while the mask path below keeps the
  // fractions.
  if (CSkeletonInstance* st = SkeletonOf(this))
    return st->CollisionEllipse(m_imageIndex, m_x, m_y, m_imageXScale, m_imageYScale, m_imageAngle,
                                sk::ToInt(x1), sk::ToInt(y1), sk::ToInt(x2), sk::ToInt(y2));
  Refresh(this);
  return Collision_Ellipse(ShapeOf(this), x1, y1, x2, y2, precise);
}

// Picks the test by which sides are skeletons: pose against pose, pose against mask, or two shape
// records. Null, the instance itself and deleted instances never collide; deactivated ones are not
// filtered here.
bool CInstance::CollisionInstance(CInstance* other, bool precise, bool refreshBoxes) {
  ProfilerScope section(PROFILE_ENGINE, PROF_Collision_Instance);
  if (!other || other == this) return false;
  if ((m_instFlags | other->m_instFlags) & INSTANCE_FLAG_DELETED) return false;
  // With refreshBoxes false the boxes are used as they stand, so the caller must already have
  // brought both up to date.
  if (refreshBoxes) {
    Refresh(this);
    Refresh(other);
  }
  CSkeletonInstance* mine = SkeletonOf(this);
  CSkeletonInstance* theirs = SkeletonOf(other);
  if (mine && theirs)
    return mine->CollisionInstance(m_imageIndex, m_x, m_y, m_imageXScale, m_imageYScale, m_imageAngle, theirs,
                                   other->m_imageIndex, other->m_x, other->m_y, other->m_imageXScale,
                                   other->m_imageYScale, other->m_imageAngle);
  if (mine) return SkeletonAgainstMask(this, mine, other, precise);
  // The arguments are swapped because the helper expects the skeleton first; whether two instances
  // overlap does not depend on their order.
  if (theirs) return SkeletonAgainstMask(other, theirs, this, precise);
  return Collision_Shapes(ShapeOf(this), ShapeOf(other), precise);
}
