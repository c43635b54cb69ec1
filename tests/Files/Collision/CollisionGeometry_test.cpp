// Bounding boxes, oriented boxes and the box-level shape tests over plain
// records.
#include "Files/Collision/CollisionGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Files/Sprite/Sprite_Class.h"

namespace {

// 32x32 sprites with the origin in the middle: one without masks (solid
// wherever its image is) and one whose single mask is empty.
CSprite* MaskSprite(bool empty) {
  static CSprite* sprites[2] = {nullptr, nullptr};
  CSprite*& s = sprites[empty ? 1 : 0];
  if (!s) {
    s = new CSprite();
    s->m_width = s->m_height = 32;
    s->m_xOrigin = s->m_yOrigin = 16;
    s->m_frameCount = 1;
    if (empty) {
      static const uint8_t zeros[8] = {0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F};  // 8 runs of 128 clear pixels
      const uint8_t* runs[1] = {zeros};
      const int32_t counts[1] = {8};
      s->BuildMasksFromRuns(runs, counts, 1);
    }
  }
  return s;
}

// A 32x32 mask (0..31) with its origin in the middle.
CollisionSprite Square(int32_t kind = COLLISION_KIND_RECTANGLE) {
  CollisionSprite s;
  s.bboxLeft = 0;
  s.bboxTop = 0;
  s.bboxRight = 31;
  s.bboxBottom = 31;
  s.originX = 16;
  s.originY = 16;
  s.frameCount = 1;
  s.maskCount = 1;
  s.collisionKind = kind;
  s.owner = MaskSprite(kind == COLLISION_KIND_PRECISE);
  return s;
}

CollisionShape ShapeAt(const CollisionSprite* sprite, float x, float y, float angle = 0, float xs = 1, float ys = 1) {
  CollisionShape s;
  s.sprite = sprite;
  s.x = x;
  s.y = y;
  s.angle = angle;
  s.xscale = xs;
  s.yscale = ys;
  s.box = Collision_ComputeBox(sprite, x, y, xs, ys, angle, &s.precise);
  return s;
}

class CollisionGeometry : public ::testing::Test {
 protected:
};

TEST_F(CollisionGeometry, RoundsHalvesToEvenAndRefusesOutOfRange) {
  const struct {
    float in;
    int32_t out;
  } cases[] = {{0.5f, 0},       {1.5f, 2},     {2.5f, 2},      {-0.5f, 0},    {-1.5f, -2}, {84.5f, 84},
               {85.5f, 86},     {0.49999997f, 0}, {3e9f, 0},   {-3e9f, 0},    {std::numeric_limits<float>::infinity(), 0},
               {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const auto& c : cases) EXPECT_EQ(Collision_Round(c.in), c.out) << c.in;
}

TEST_F(CollisionGeometry, BoundingBoxes) {
  const CollisionSprite sq = Square();
  CollisionSprite wide = Square();
  wide.bboxLeft = 4;  // mask box 4..27 x 0..31 of the sprite
  wide.bboxRight = 27;
  const struct {
    const CollisionSprite* sprite;
    float x, y, xs, ys, angle;
    int32_t l, t, r, b;
  } cases[] = {
      {&sq, 100, 100, 1, 1, 0, 84, 84, 115, 115},
      {&sq, 100, 100, 2, 1, 0, 68, 84, 131, 115},
      {&sq, 100, 100, -1, -1, 0, 84, 84, 115, 115},  // mirrored, sides swapped
      {&sq, 100.5f, 100, 1, 1, 0, 84, 84, 115, 115},  // 84.5 rounds to 84
      {&sq, 101.5f, 100, 1, 1, 0, 86, 84, 117, 115},  // 85.5 rounds to 86
      {&wide, 100, 100, 1, 1, 0, 88, 84, 111, 115},
      {&sq, 100, 100, 1, 1, 90, 84, 84, 115, 115},
      {&sq, 100, 100, 1, 1, 45, 77, 77, 122, 122},
      {&wide, 100, 100, 1, 1, 90, 84, 88, 115, 111},  // the narrow side turns vertical
      {nullptr, 10.7f, -3.2f, 1, 1, 30, 10, -3, 10, -3},
  };
  for (const auto& c : cases) {
    bool precise = true;
    CollisionBox b = Collision_ComputeBox(c.sprite, c.x, c.y, c.xs, c.ys, c.angle, &precise);
    EXPECT_EQ(b.left, c.l) << c.x << " " << c.angle;
    EXPECT_EQ(b.top, c.t) << c.x << " " << c.angle;
    EXPECT_EQ(b.right, c.r) << c.x << " " << c.angle;
    EXPECT_EQ(b.bottom, c.b) << c.x << " " << c.angle;
    EXPECT_FALSE(precise);
  }
  const CollisionSprite pr = Square(COLLISION_KIND_PRECISE);
  bool precise = false;
  Collision_ComputeBox(&pr, 0, 0, 1, 1, 0, &precise);
  EXPECT_TRUE(precise);
}

TEST_F(CollisionGeometry, OrientedBoxCornersAndAxes) {
  const CollisionSprite sq = Square();
  OrientedBox b = Collision_OrientedBox(sq, 100, 100, 1, 1, 0);
  const double ex[4] = {83.5, 115.5, 115.5, 83.5}, ey[4] = {83.5, 83.5, 115.5, 115.5};
  for (int i = 0; i < 4; i++) {
    EXPECT_DOUBLE_EQ(b.x[i], ex[i]);
    EXPECT_DOUBLE_EQ(b.y[i], ey[i]);
  }
  EXPECT_FLOAT_EQ(b.axisX[0], 0.0f);
  EXPECT_FLOAT_EQ(b.axisY[0], 1.0f);
  EXPECT_FLOAT_EQ(b.axisX[1], -1.0f);
  EXPECT_FLOAT_EQ(b.axisY[1], 0.0f);
  // A positive angle turns counter-clockwise on screen (y down): the first
  // corner of a 90-degree box lies bottom-left.
  OrientedBox r = Collision_OrientedBox(sq, 100, 100, 1, 1, 90);
  EXPECT_NEAR(r.x[0], 83.5, 1e-9);
  EXPECT_NEAR(r.y[0], 115.5, 1e-9);
}

TEST_F(CollisionGeometry, BoxesThatOnlyTouchAreSeparated) {
  const double ax[4] = {0, 10, 10, 0}, ay[4] = {0, 0, 10, 10};
  const double bx[4] = {10, 20, 20, 10}, by[4] = {0, 0, 10, 10};
  const double cx[4] = {9.5, 20, 20, 9.5};
  OrientedBox a = Collision_CornersBox(ax, ay);
  EXPECT_TRUE(Collision_BoxesSeparated(a, Collision_CornersBox(bx, by)));
  EXPECT_FALSE(Collision_BoxesSeparated(a, Collision_CornersBox(cx, by)));
}

TEST_F(CollisionGeometry, PointTest) {
  const CollisionSprite sq = Square();
  CollisionShape s = ShapeAt(&sq, 100, 100);
  EXPECT_FALSE(Collision_Point(s, 116, 100, false));  // right + 1
  EXPECT_TRUE(Collision_Point(s, 115.99f, 100, false));
  EXPECT_TRUE(Collision_Point(s, 84, 84, false));
  EXPECT_FALSE(Collision_Point(s, 83.99f, 100, false));
  EXPECT_FALSE(Collision_Point(s, 100, 116, false));
  // Not a precise sprite: the box answers even when precise is asked.
  EXPECT_TRUE(Collision_Point(s, 100, 100, true));

  CollisionShape deleted = s;
  deleted.deleted = true;
  EXPECT_FALSE(Collision_Point(deleted, 100, 100, false));
  CollisionSprite noFrames = sq;
  noFrames.frameCount = 0;
  CollisionShape empty = s;
  empty.sprite = &noFrames;
  EXPECT_FALSE(Collision_Point(empty, 100, 100, false));
  CollisionShape none = ShapeAt(nullptr, 100, 100);
  EXPECT_FALSE(Collision_Point(none, 100, 100, false));

  const CollisionSprite pr = Square(COLLISION_KIND_PRECISE);
  CollisionShape p = ShapeAt(&pr, 100, 100);
  EXPECT_FALSE(Collision_Point(p, 100, 100, true));
  EXPECT_TRUE(Collision_Point(p, 100, 100, false));
}

// The rectangle, line and ellipse tests go to the mask only when the
// instance's precise flag (0x200) is set, whatever the sprite says.
TEST_F(CollisionGeometry, RectangleLineEllipseFollowInstancePreciseFlag) {
  const CollisionSprite pr = Square(COLLISION_KIND_PRECISE);
  CollisionShape s = ShapeAt(&pr, 100, 100);
  ASSERT_TRUE(s.precise);
  EXPECT_FALSE(Collision_Rectangle(s, 90, 90, 95, 95, true));
  EXPECT_FALSE(Collision_Line(s, 0, 100, 200, 100, true));
  EXPECT_FALSE(Collision_Ellipse(s, 90, 90, 110, 110, true));
  s.precise = false;
  EXPECT_TRUE(Collision_Rectangle(s, 90, 90, 95, 95, true));
  EXPECT_TRUE(Collision_Line(s, 0, 100, 200, 100, true));
  EXPECT_TRUE(Collision_Ellipse(s, 90, 90, 110, 110, true));
}

TEST_F(CollisionGeometry, RectangleTest) {
  const CollisionSprite sq = Square();
  CollisionShape s = ShapeAt(&sq, 100, 100);  // 84..115
  const struct {
    float x1, y1, x2, y2;
    bool hit;
  } cases[] = {
      {0, 0, 84, 84, true},         {0, 0, 83.9f, 200, false}, {116, 0, 200, 200, false},
      {200, 200, 115.5f, 115.5f, true},  // corners in either order
      {90, 90, 100, 100, true},     {0, 116, 200, 300, false},
  };
  for (const auto& c : cases) EXPECT_EQ(Collision_Rectangle(s, c.x1, c.y1, c.x2, c.y2, false), c.hit) << c.x1;
}

TEST_F(CollisionGeometry, LineTest) {
  const CollisionSprite sq = Square();
  CollisionShape s = ShapeAt(&sq, 100, 100);  // 84..115
  const struct {
    float x1, y1, x2, y2;
    bool hit;
  } cases[] = {
      {0, 100, 200, 100, true},   // through
      {200, 100, 0, 100, true},   // reversed
      {116, 0, 116, 200, false},  // vertical at right + 1
      {115, 0, 115, 200, true},
      {0, 0, 60, 200, false},     // left of the box
      {0, 70, 200, 80, false},    // above it after clipping
      {50, 50, 150, 150, true},   // diagonal through
      {50, 150, 150, 50, true},
      {60, 100, 100, 60, false},  // clipped to the left edge, passes above the top-left corner
      {60, 110, 110, 60, true},   // clips through the corner pixel
  };
  for (const auto& c : cases)
    EXPECT_EQ(Collision_Line(s, c.x1, c.y1, c.x2, c.y2, false), c.hit) << c.x1 << "," << c.y1 << " " << c.x2 << ","
                                                                        << c.y2;
}

TEST_F(CollisionGeometry, EllipseTest) {
  const CollisionSprite sq = Square();
  CollisionShape s = ShapeAt(&sq, 100, 100);  // 84..115
  // The ellipse's rectangle reaches the box corner but its curve does not.
  EXPECT_TRUE(Collision_Rectangle(s, 50, 50, 88, 88, false));
  EXPECT_FALSE(Collision_Ellipse(s, 50, 50, 88, 88, false));
  EXPECT_TRUE(Collision_Ellipse(s, 60, 60, 90, 90, false));
  // Centre level with the box: no corner test.
  EXPECT_TRUE(Collision_Ellipse(s, 50, 90, 85, 100, false));
  // Zero rounded width: the rectangle test.
  EXPECT_TRUE(Collision_Ellipse(s, 99.6f, 0, 100.4f, 200, false));
  // A width that rounds to 1 halves to a zero radius: tested as the
  // rectangle, which touches the corner pixel (84, 84).
  EXPECT_TRUE(Collision_Ellipse(s, 82.6f, 82.6f, 84.4f, 84.4f, false));
  EXPECT_TRUE(Collision_Ellipse(s, 82.6f, 0, 84.4f, 84.4f, false));
  EXPECT_FALSE(Collision_Ellipse(s, 81.6f, 81.6f, 83.4f, 83.4f, false));
}

// Sprites that collide as rotated rectangles: a diamond (45 degrees) inside
// its larger bounding box.
TEST_F(CollisionGeometry, RotatedRectangleSprites) {
  const CollisionSprite rot = Square(COLLISION_KIND_ROTATED_RECTANGLE);
  const CollisionSprite plain = Square();
  CollisionShape d = ShapeAt(&rot, 100, 100, 45);
  CollisionShape b = ShapeAt(&plain, 100, 100, 45);
  ASSERT_EQ(d.box.left, 77);
  EXPECT_TRUE(Collision_Point(b, 79, 79, false));
  EXPECT_FALSE(Collision_Point(d, 79, 79, false));
  EXPECT_TRUE(Collision_Point(d, 100, 100, false));
  EXPECT_TRUE(Collision_Point(d, 100, 78, false));  // the top vertex region

  EXPECT_TRUE(Collision_Rectangle(b, 70, 70, 80, 80, false));
  EXPECT_FALSE(Collision_Rectangle(d, 70, 70, 80, 80, false));
  EXPECT_TRUE(Collision_Rectangle(d, 70, 70, 92, 92, false));

  EXPECT_TRUE(Collision_Line(b, 70, 90, 90, 70, false));
  EXPECT_FALSE(Collision_Line(d, 70, 90, 90, 70, false));
  EXPECT_TRUE(Collision_Line(d, 70, 100, 130, 100, false));

  EXPECT_TRUE(Collision_Ellipse(b, 70, 70, 80, 80, false));
  EXPECT_FALSE(Collision_Ellipse(d, 70, 70, 80, 80, false));
  EXPECT_TRUE(Collision_Ellipse(d, 70, 70, 95, 95, false));
}

TEST_F(CollisionGeometry, InstancePairs) {
  const CollisionSprite sq = Square();
  const CollisionSprite rot = Square(COLLISION_KIND_ROTATED_RECTANGLE);
  const CollisionSprite pr = Square(COLLISION_KIND_PRECISE);

  CollisionShape a = ShapeAt(&sq, 100, 100);
  EXPECT_FALSE(Collision_Shapes(a, a, false));
  EXPECT_TRUE(Collision_Shapes(a, ShapeAt(&sq, 131, 100), false));   // 115 meets 115
  EXPECT_FALSE(Collision_Shapes(a, ShapeAt(&sq, 132, 100), false));  // 115 against 116
  CollisionShape gone = ShapeAt(&sq, 110, 100);
  gone.deleted = true;
  EXPECT_FALSE(Collision_Shapes(a, gone, false));

  // Diamonds along their shared diagonal: their boxes overlap either way,
  // but they meet only when closer than 32 / sqrt(2) on each axis.
  CollisionShape d = ShapeAt(&rot, 100, 100, 45);
  EXPECT_TRUE(Collision_Shapes(d, ShapeAt(&rot, 122, 122, 45), false));
  EXPECT_FALSE(Collision_Shapes(d, ShapeAt(&rot, 123, 123, 45), false));
  EXPECT_TRUE(Collision_Shapes(d, ShapeAt(&sq, 123, 123, 45), false) ==
              Collision_Shapes(d, ShapeAt(&rot, 123, 123, 45), false));  // either side rotated decides

  // Precise asked with a precise sprite: the mask decides.
  EXPECT_FALSE(Collision_Shapes(a, ShapeAt(&pr, 110, 100), true));
  EXPECT_TRUE(Collision_Shapes(a, ShapeAt(&pr, 110, 100), false));
}

TEST_F(CollisionGeometry, Distances) {
  EXPECT_FLOAT_EQ(Collision_BoxDistance(CollisionBox{0, 0, 10, 10}, CollisionBox{11, 0, 20, 10}), 1.0f);
  EXPECT_FLOAT_EQ(Collision_BoxDistance(CollisionBox{11, 0, 20, 10}, CollisionBox{0, 0, 10, 10}), 1.0f);
  EXPECT_FLOAT_EQ(Collision_BoxDistance(CollisionBox{0, 0, 10, 10}, CollisionBox{5, 5, 20, 20}), 0.0f);
  EXPECT_FLOAT_EQ(Collision_BoxDistance(CollisionBox{0, 0, 10, 10}, CollisionBox{13, 14, 20, 20}), 5.0f);
  EXPECT_DOUBLE_EQ(Collision_PointBoxDistance(CollisionBox{0, 0, 10, 10}, 5, 5), 0.0);
  EXPECT_DOUBLE_EQ(Collision_PointBoxDistance(CollisionBox{0, 0, 10, 10}, 13, 14), 5.0);
  EXPECT_DOUBLE_EQ(Collision_PointBoxDistance(CollisionBox{0, 0, 10, 10}, -3, 5), 3.0);
}

}  // namespace
