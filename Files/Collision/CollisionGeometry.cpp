// Bounding boxes, oriented boxes and the box-level shape tests.
#include "Files/Collision/CollisionGeometry.h"

#include <cmath>

#include "Files/Sprite/SpriteMask.h"

namespace {

// Turns a sprite's mask box, position, scale and angle into an integer bounding box or a
// four-cornered oriented box, and tests the resulting shapes against points, rectangles, lines,
// ellipses and one another. The shape tests go from cheap to costly: the bounding box first, then
// a check that the sprite exists and has frames, then the oriented box where the sprite kind calls
// for it, and last the SpriteMask functions when a precise answer is asked for. The frame check
// has to come before the later steps because they dereference the sprite. Bounding boxes hold
// inclusive pixel sides, so left 10 and right 19 is ten pixels wide. No state is kept between
// calls.
constexpr double kPi = 3.14159265358979323846;

// The lowest int32 is left out, so that a box side can always step by one.
template <typename T>
int32_t RoundEven(T v) {
  T r = std::nearbyint(v);  // default rounding: nearest, halves to even
  // Written as a negated range check so that NaN, which fails both comparisons, gives 0 like an
  // out-of-range value instead of reaching the cast. Halves go to the even neighbour: 10.5 gives
  // 10 and 11.5 gives 12.
  if (!(r > static_cast<T>(-2147483648.0) && r < static_cast<T>(2147483648.0))) return 0;
  return static_cast<int32_t>(r);
}

// Drops the fraction toward zero, so 2.9 gives 2 and -0.9 gives 0; NaN and values outside int32
// give 0, since casting them is undefined.
int32_t TruncToInt(float v) {
  if (!(v > -2147483649.0f && v < 2147483648.0f)) return 0;
  return static_cast<int32_t>(v);
}

// Local extents of the mask box around the origin, scaled.
struct Extents {
  float l, r, t, b;
};
// The far sides get + 1 because the sprite's box sides are inclusive pixels. With bboxLeft 0,
// bboxRight 15, originX 8 and xscale 2, l is -16 and r is 16. A negative scale leaves l greater
// than r (or t greater than b), so callers must not rely on their order.
Extents LocalExtents(const CollisionSprite& s, float xscale, float yscale) {
  int32_t minX = s.bboxLeft < s.bboxRight ? s.bboxLeft : s.bboxRight;
  int32_t maxX = s.bboxLeft < s.bboxRight ? s.bboxRight : s.bboxLeft;
  int32_t minY = s.bboxTop < s.bboxBottom ? s.bboxTop : s.bboxBottom;
  int32_t maxY = s.bboxTop < s.bboxBottom ? s.bboxBottom : s.bboxTop;
  Extents e;
  e.l = xscale * static_cast<float>(minX - s.originX);
  e.r = xscale * static_cast<float>(maxX - s.originX + 1);
  e.t = yscale * static_cast<float>(minY - s.originY);
  e.b = yscale * static_cast<float>(maxY - s.originY + 1);
  return e;
}

// Gives the unit vector perpendicular to an edge: (0,0) to (4,0) gives (0,1). The unit length
// matters to Collision_CircleSeparated, which compares a radius with projections on these axes.
void EdgeNormal(double x0, double y0, double x1, double y1, float* ax, float* ay) {
  float dx = static_cast<float>(x1 - x0);
  float dy = static_cast<float>(y1 - y0);
  float len = std::sqrt(dx * dx + dy * dy);
  // A zero-length edge gives a NaN axis, which separates nothing.
  *ax = -dy / len;
  *ay = dx / len;
}

// The interval the four corners cover along an axis. The first corner seeds both ends; with a NaN
// axis both stay NaN, since later comparisons fail.
void Project(const OrientedBox& box, float ax, float ay, float* mn, float* mx) {
  float lo = 0, hi = 0;
  for (int i = 0; i < 4; i++) {
    float p = static_cast<float>(box.x[i]) * ax + static_cast<float>(box.y[i]) * ay;
    if (i == 0 || p < lo) lo = p;
    if (i == 0 || p > hi) hi = p;
  }
  *mn = lo;
  *mx = hi;
}

// Intervals that only touch count as separated: 0..4 and 4..8 do not overlap. Any NaN makes both
// comparisons false, so the answer is then "not separated".
bool SeparatedOn(float aMin, float aMax, float bMin, float bMax) { return aMax <= bMin || aMin >= bMax; }

// Must hold before ShapeBox, IsRotatedRect or IsPreciseSprite is called on a shape, as those
// dereference the sprite.
bool HasFrames(const CollisionShape& s) { return s.sprite != nullptr && s.sprite->frameCount > 0; }
bool IsRotatedRect(const CollisionSprite* s) { return s->collisionKind == COLLISION_KIND_ROTATED_RECTANGLE; }
bool IsPreciseSprite(const CollisionSprite* s) { return s->collisionKind == COLLISION_KIND_PRECISE; }
int32_t ImageOf(const CollisionShape& s) { return TruncToInt(s.imageIndex); }

OrientedBox ShapeBox(const CollisionShape& s) {
  return Collision_OrientedBox(*s.sprite, s.x, s.y, s.xscale, s.yscale, s.angle);
}

// Rejection of a rectangle's extent against the bounding box.
bool OutsideBox(const CollisionShape& s, float minX, float minY, float maxX, float maxY) {
  const CollisionBox& b = s.box;
  // The right and bottom sides reach to the end of their pixel, hence + 1: for a box 10..19, 19.9
  // is inside and 20 is outside. A deleted shape is reported as outside, which makes the tests
  // that call this miss it.
  return minX >= static_cast<float>(b.right + 1) || maxX < static_cast<float>(b.left) ||
         minY >= static_cast<float>(b.bottom + 1) || maxY < static_cast<float>(b.top) || s.deleted;
}

}  // namespace

int32_t Collision_Round(float v) { return RoundEven(v); }
int32_t Collision_Round(double v) { return RoundEven(v); }

// Without a sprite the result is the single pixel at the truncated position. `precise` may be
// null.
CollisionBox Collision_ComputeBox(const CollisionSprite* sprite, float x, float y, float xscale, float yscale,
                                  float angle, bool* precise) {
  CollisionBox box;
  if (sprite == nullptr) {
    box.left = box.right = TruncToInt(x);
    box.top = box.bottom = TruncToInt(y);
    if (precise) *precise = false;
    return box;
  }
  if (angle != 0.0f) {
    Extents e = LocalExtents(*sprite, xscale, yscale);
    double rad = static_cast<double>(angle) * kPi / 180.0;
    float ca = static_cast<float>(std::cos(rad));
    float sa = static_cast<float>(std::sin(rad));
    float caL = ca * e.l, caR = ca * e.r, caT = ca * e.t, caB = ca * e.b;
    float saL = sa * e.l, saR = sa * e.r, saT = sa * e.t, saB = sa * e.b;
    // A rotated corner is (ca * lx + sa * ly, ca * ly - sa * lx), so each side comes from the
    // extremes of its two terms taken separately, without building the corners. With extents -8..8
    // by -2..2 at (100, 100) and angle 90, the box is 98..101 by 92..107. The - 1 turns the
    // exclusive far side into an inclusive pixel.
    box.left = RoundEven(x + std::fmin(caL, caR) + std::fmin(saT, saB));
    box.right = RoundEven(x + std::fmax(caL, caR) + std::fmax(saT, saB)) - 1;
    box.top = RoundEven(y + std::fmin(caT, caB) - std::fmax(saL, saR));
    box.bottom = RoundEven(y + std::fmax(caT, caB) - std::fmin(saL, saR)) - 1;
  } else {
    box.left = RoundEven(static_cast<float>(sprite->bboxLeft - sprite->originX) * xscale + x);
    // The width is added to the already rounded left side, not to x, so the fraction of x is not
    // counted twice: a 16-pixel box with its origin at its left side and x 10.5 gives left 10 and
    // right 26, later 25.
    box.right =
        RoundEven(static_cast<float>(sprite->bboxRight - sprite->bboxLeft + 1) * xscale + static_cast<float>(box.left));
    box.top = RoundEven(static_cast<float>(sprite->bboxTop - sprite->originY) * yscale + y);
    box.bottom =
        RoundEven(static_cast<float>(sprite->bboxBottom - sprite->bboxTop + 1) * yscale + static_cast<float>(box.top));
    // A negative scale puts the far side before the near one. The swap has to come before the - 1
    // below: a box 0..15 with origin 0, xscale -1 and x 100 gives 100 and 84, swapped to 84 and
    // 100, then 84..99.
    if (box.right < box.left) {
      int32_t t = box.left;
      box.left = box.right;
      box.right = t;
    }
    if (box.bottom < box.top) {
      int32_t t = box.top;
      box.top = box.bottom;
      box.bottom = t;
    }
    box.right -= 1;
    box.bottom -= 1;
  }
  if (precise) *precise = sprite->collisionKind == COLLISION_KIND_PRECISE;
  return box;
}

// The two axes are the normals of edges 0-1 and 1-2, so the order of the corners decides which
// axes are tested.
OrientedBox Collision_CornersBox(const double x[4], const double y[4]) {
  OrientedBox box;
  for (int i = 0; i < 4; i++) {
    box.x[i] = x[i];
    box.y[i] = y[i];
  }
  EdgeNormal(x[0], y[0], x[1], y[1], &box.axisX[0], &box.axisY[0]);
  EdgeNormal(x[1], y[1], x[2], y[2], &box.axisX[1], &box.axisY[1]);
  return box;
}

OrientedBox Collision_OrientedBox(const CollisionSprite& sprite, float x, float y, float xscale, float yscale,
                                  float angle) {
  Extents e = LocalExtents(sprite, xscale, yscale);
  double t = -static_cast<double>(angle) * kPi / 180.0;
  double ct = std::cos(t), st = std::sin(t);
  // The half-pixel shift puts the corners around whole pixel positions: an unscaled, unrotated box
  // 0..15 with origin 0 at x 10 spans 9.5 to 25.5, enclosing pixels 10..25. The negated angle
  // above gives the same turn as Collision_ComputeBox, counter-clockwise on a screen whose y grows
  // downward.
  double px = static_cast<double>(x) - 0.5, py = static_cast<double>(y) - 0.5;
  const double lx[4] = {e.l, e.r, e.r, e.l};
  const double ly[4] = {e.t, e.t, e.b, e.b};
  double cx[4], cy[4];
  for (int i = 0; i < 4; i++) {
    cx[i] = ct * lx[i] - st * ly[i] + px;
    cy[i] = ct * ly[i] + st * lx[i] + py;
  }
  return Collision_CornersBox(cx, cy);
}

// Projects both boxes on the two axes of each; a gap on one axis is enough to prove them apart.
bool Collision_BoxesSeparated(const OrientedBox& a, const OrientedBox& b) {
  const float axes[4][2] = {
      {a.axisX[0], a.axisY[0]}, {a.axisX[1], a.axisY[1]}, {b.axisX[0], b.axisY[0]}, {b.axisX[1], b.axisY[1]}};
  for (const auto& ax : axes) {
    float aMin, aMax, bMin, bMax;
    Project(a, ax[0], ax[1], &aMin, &aMax);
    Project(b, ax[0], ax[1], &bMin, &bMax);
    if (SeparatedOn(aMin, aMax, bMin, bMax)) return true;
  }
  return false;
}

bool Collision_PointInOrientedBox(const OrientedBox& box, float px, float py) {
  for (int i = 0; i < 2; i++) {
    float mn, mx;
    Project(box, box.axisX[i], box.axisY[i], &mn, &mx);
    float p = px * box.axisX[i] + py * box.axisY[i];
    // Strict on both ends, so a point on the edge is outside. The negated form also rejects a NaN
    // axis: a box scaled to zero width or height contains no point.
    if (!(p > mn && p < mx)) return false;
  }
  return true;
}

bool Collision_LineSeparated(const OrientedBox& box, float x1, float y1, float x2, float y2) {
  float nx, ny;
  // The line's own normal is the third axis, on which the whole line projects to about one value.
  // A zero-length line makes it NaN, leaving just the box's two axes to decide.
  EdgeNormal(x1, y1, x2, y2, &nx, &ny);
  const float axes[3][2] = {{box.axisX[0], box.axisY[0]}, {box.axisX[1], box.axisY[1]}, {nx, ny}};
  for (const auto& ax : axes) {
    float bMin, bMax;
    Project(box, ax[0], ax[1], &bMin, &bMax);
    float p1 = x1 * ax[0] + y1 * ax[1];
    float p2 = x2 * ax[0] + y2 * ax[1];
    float lMin = p1 < p2 ? p1 : p2, lMax = p1 < p2 ? p2 : p1;
    if (SeparatedOn(bMin, bMax, lMin, lMax)) return true;
  }
  return false;
}

// Works in a space where x is multiplied by xscale so that the ellipse becomes a circle; cx and r
// must already be in that space, while the box is scaled here. The axes are rebuilt from the
// scaled corners because scaling changes edge directions and lengths. False means that neither of
// these two axes showed a gap.
bool Collision_CircleSeparated(const OrientedBox& box, float xscale, float cx, float cy, float r) {
  double sx[4], sy[4];
  for (int i = 0; i < 4; i++) {
    sx[i] = static_cast<double>(static_cast<float>(box.x[i]) * xscale);
    sy[i] = box.y[i];
  }
  OrientedBox scaled = Collision_CornersBox(sx, sy);
  for (int i = 0; i < 2; i++) {
    float bMin, bMax;
    Project(scaled, scaled.axisX[i], scaled.axisY[i], &bMin, &bMax);
    float c = cx * scaled.axisX[i] + cy * scaled.axisY[i];
    if (SeparatedOn(c - r, c + r, bMin, bMax)) return true;
  }
  return false;
}

bool Collision_Point(const CollisionShape& s, float px, float py, bool precise) {
  if (OutsideBox(s, px, py, px, py)) return false;
  if (!HasFrames(s)) return false;
  if (IsRotatedRect(s.sprite) && !Collision_PointInOrientedBox(ShapeBox(s), px, py)) return false;
  // The sprite's kind decides on the mask here, while the rectangle, line and ellipse tests read
  // the shape's own precise flag.
  if (!precise || !IsPreciseSprite(s.sprite)) return true;
  return SpriteMask_Point(s.sprite, ImageOf(s), s.box, RoundEven(s.x), RoundEven(s.y), s.xscale, s.yscale, s.angle,
                          RoundEven(px), RoundEven(py));
}

bool Collision_Rectangle(const CollisionShape& s, float x1, float y1, float x2, float y2, bool precise) {
  float minX = x1 < x2 ? x1 : x2, maxX = x1 < x2 ? x2 : x1;
  float minY = y1 < y2 ? y1 : y2, maxY = y1 < y2 ? y2 : y1;
  if (OutsideBox(s, minX, minY, maxX, maxY)) return false;
  if (!HasFrames(s)) return false;
  if (IsRotatedRect(s.sprite)) {
    const double cx[4] = {x1, x2, x1, x2};
    const double cy[4] = {y1, y1, y2, y2};
    if (Collision_BoxesSeparated(ShapeBox(s), Collision_CornersBox(cx, cy))) return false;
  }
  if (!precise || !s.precise) return true;
  return SpriteMask_Rectangle(s.sprite, ImageOf(s), s.box, RoundEven(s.x), RoundEven(s.y), s.xscale, s.yscale,
                              s.angle, RoundEven(minX), RoundEven(minY), RoundEven(maxX), RoundEven(maxY));
}

bool Collision_Line(const CollisionShape& s, float x1, float y1, float x2, float y2, bool precise) {
  if (OutsideBox(s, x1 < x2 ? x1 : x2, y1 < y2 ? y1 : y2, x1 < x2 ? x2 : x1, y1 < y2 ? y2 : y1)) return false;
  // Both ends are swapped together so that x1 <= x2, which the clipping below relies on.
  if (x2 < x1) {
    float t = x1;
    x1 = x2;
    x2 = t;
    t = y1;
    y1 = y2;
    y2 = t;
  }
  const float left = static_cast<float>(s.box.left);
  const float rightEdge = static_cast<float>(s.box.right + 1);
  if (left > x1) {
    // Clips the line to the box's left side. The + 1 counts pixels and keeps the divisor at least
    // 1 for a vertical line. For (0,0) to (19,9) and left 10 the slope is 10 / 20, so the start
    // moves to (10,5). The right side is clipped next from this new start.
    y1 += (y2 - y1 + 1.0f) / (x2 - x1 + 1.0f) * (left - x1);
    x1 = left;
  }
  if (rightEdge < x2) {
    y2 += (y2 - y1 + 1.0f) / (x2 - x1 + 1.0f) * (rightEdge - x2);
    x2 = rightEdge;
  }
  const float top = static_cast<float>(s.box.top);
  const float bottomEdge = static_cast<float>(s.box.bottom + 1);
  // Only y is left to check after clipping in x. A line with its ends on opposite sides of the box
  // goes on to the later tests.
  if ((y1 < top && y2 < top) || (y1 >= bottomEdge && y2 >= bottomEdge)) return false;
  if (!HasFrames(s)) return false;
  if (IsRotatedRect(s.sprite) && Collision_LineSeparated(ShapeBox(s), x1, y1, x2, y2)) return false;
  if (!precise || !s.precise) return true;
  return SpriteMask_Line(s.sprite, ImageOf(s), s.box, RoundEven(s.x), RoundEven(s.y), s.xscale, s.yscale, s.angle,
                         RoundEven(x1), RoundEven(y1), RoundEven(x2), RoundEven(y2));
}

bool Collision_Ellipse(const CollisionShape& s, float x1, float y1, float x2, float y2, bool precise) {
  float minX = x1 < x2 ? x1 : x2, maxX = x1 < x2 ? x2 : x1;
  float minY = y1 < y2 ? y1 : y2, maxY = y1 < y2 ? y2 : y1;
  if (OutsideBox(s, minX, minY, maxX, maxY)) return false;
  const int32_t l = RoundEven(minX), r = RoundEven(maxX), t = RoundEven(minY), b = RoundEven(maxY);
  // A half-axis that halves to 0 (rounded width or height 0 or 1) has no
  // ellipse to divide by: such a thin ellipse is tested as its rectangle.
  if (static_cast<int64_t>(r) - l < 2 || static_cast<int64_t>(b) - t < 2) return Collision_Rectangle(s, x1, y1, x2, y2, precise);
  // Computed in 64 bits because the sum or difference of two int32 sides can overflow. Sides 10
  // and 21 give centre 15 and half-axis 5.
  const int64_t cx = (static_cast<int64_t>(l) + r) / 2, rx = (static_cast<int64_t>(r) - l) / 2;
  const int64_t cy = (static_cast<int64_t>(t) + b) / 2, ry = (static_cast<int64_t>(b) - t) / 2;
  const float centreX = (x1 + x2) / 2.0f, centreY = (y1 + y2) / 2.0f;
  const CollisionBox& box = s.box;
  const bool withinX = centreX >= static_cast<float>(box.left) && centreX <= static_cast<float>(box.right);
  const bool withinY = centreY >= static_cast<float>(box.top) && centreY <= static_cast<float>(box.bottom);
  // Only when the centre is outside the box in both directions is a corner the box's nearest
  // point, so only then can the extents overlap while the ellipse misses. For an ellipse 0..20
  // both ways, a box starting at (18,18) gives 0.64 + 0.64 = 1.28 and is missed; one starting at
  // (17,17) gives 0.98 and passes.
  if (!withinX && !withinY) {
    auto inside = [&](int64_t px, int64_t py) {
      float dx = static_cast<float>(px - cx) / static_cast<float>(rx);
      float dy = static_cast<float>(py - cy) / static_cast<float>(ry);
      return dx * dx + dy * dy <= 1.0f;
    };
    if (!inside(box.left, box.top) && !inside(box.right, box.top) && !inside(box.left, box.bottom) &&
        !inside(box.right, box.bottom))
      return false;
  }
  if (!HasFrames(s)) return false;
  if (IsRotatedRect(s.sprite)) {
    // Squeezes x so that the half-axis rx becomes ry: with rx 20 and ry 10 the scale is 0.5, and a
    // centre x of 40 becomes 20 with radius 10. The early return for thin ellipses keeps rx above
    // 0.
    float scale = std::fabs(static_cast<float>(ry) / static_cast<float>(rx));
    if (Collision_CircleSeparated(ShapeBox(s), scale, static_cast<float>(cx) * scale, static_cast<float>(cy),
                                  std::fabs(static_cast<float>(ry))))
      return false;
  }
  if (!precise || !s.precise) return true;
  return SpriteMask_Ellipse(s.sprite, ImageOf(s), s.box, RoundEven(s.x), RoundEven(s.y), s.xscale, s.yscale, s.angle,
                            l, t, r, b);
}

bool Collision_Shapes(const CollisionShape& a, const CollisionShape& b, bool precise) {
  // The same object passed twice is never a hit with itself.
  if (&a == &b || a.deleted || b.deleted) return false;
  // Sides are inclusive, so boxes 0..9 and 9..18 share a pixel and overlap, while 0..9 and 10..19
  // do not.
  if (!(b.box.left < a.box.right + 1 && b.box.right >= a.box.left && b.box.top < a.box.bottom + 1 &&
        b.box.bottom >= a.box.top))
    return false;
  if (!HasFrames(a) || !HasFrames(b)) return false;
  const bool maskTest = precise && (IsPreciseSprite(a.sprite) || IsPreciseSprite(b.sprite));
  // One rotated or precise shape is enough to compare both as oriented boxes; before a mask test
  // this also spares the pixel work for boxes that are apart. Otherwise the bounding boxes alone
  // decide.
  if (IsRotatedRect(a.sprite) || IsRotatedRect(b.sprite) || maskTest) {
    if (Collision_BoxesSeparated(ShapeBox(a), ShapeBox(b))) return false;
  }
  if (!maskTest) return true;
  return SpriteMask_Precise(a.sprite, ImageOf(a), a.box, RoundEven(a.x), RoundEven(a.y), a.xscale, a.yscale, a.angle,
                            b.sprite, ImageOf(b), b.box, RoundEven(b.x), RoundEven(b.y), b.xscale, b.yscale, b.angle);
}

// The gap on an axis is 0 where the boxes overlap, and its sign disappears in the squares. It is
// measured between inclusive sides, so the neighbours 0..9 and 10..19 are 1 apart. Gaps of 3 and 4
// give 5.
float Collision_BoxDistance(const CollisionBox& a, const CollisionBox& b) {
  int64_t dx = 0, dy = 0;
  if (a.left > b.right)
    dx = static_cast<int64_t>(a.left) - b.right;
  else if (a.right < b.left)
    dx = static_cast<int64_t>(a.right) - b.left;
  if (a.top > b.bottom)
    dy = static_cast<int64_t>(a.top) - b.bottom;
  else if (a.bottom < b.top)
    dy = static_cast<int64_t>(a.bottom) - b.top;
  float fx = static_cast<float>(dx), fy = static_cast<float>(dy);
  return std::sqrt(fx * fx + fy * fy);
}

// Zero for a point within the inclusive sides; for a box 0..9, an x of 9.5 is already 0.5 away.
double Collision_PointBoxDistance(const CollisionBox& box, double x, double y) {
  double dx = 0, dy = 0;
  if (x < box.left)
    dx = x - box.left;
  else if (x > box.right)
    dx = x - box.right;
  if (y < box.top)
    dy = y - box.top;
  else if (y > box.bottom)
    dy = y - box.bottom;
  return std::sqrt(dx * dx + dy * dy);
}
