// Collision geometry over plain records: the integer bounding box of a mask
// sprite at an instance's position, scale and angle; the oriented box of
// sprites that collide as rotated rectangles; and the box-level tests of a
// point, rectangle, line, ellipse and another instance. Coordinates are room
// pixels in single precision; oriented-box corners are doubles, their
// projections single precision. The precise (mask) level is reached through
// the sprite's mask tests (SpriteMask.h).
#pragma once

#include <cstdint>

#include "Files/Sprite/SpriteCollision.h"

// Four corners and the unit normals of the edges corner0-corner1 and
// corner1-corner2 (zero when an edge has no length).
struct OrientedBox {
  double x[4], y[4];
  float axisX[2], axisY[2];
};

// The state of one instance that the tests read.
struct CollisionShape {
  float x = 0, y = 0, xscale = 1, yscale = 1, angle = 0;
  float imageIndex = 0;
  const CollisionSprite* sprite = nullptr;  // the mask sprite, or none
  CollisionBox box;
  bool precise = false;  // instance flag 0x200
  bool deleted = false;  // instance flag 0x1
};

// Rounds to the nearest integer, halves to even; NaN, infinities and values
// outside int32 give 0.
int32_t Collision_Round(float v);
int32_t Collision_Round(double v);

// The bounding box of sprite at the transform; *precise receives whether
// precise tests apply (the sprite's collision kind is precise). Without a
// sprite the box is the truncated point.
CollisionBox Collision_ComputeBox(const CollisionSprite* sprite, float x, float y, float xscale, float yscale,
                                  float angle, bool* precise);

OrientedBox Collision_OrientedBox(const CollisionSprite& sprite, float x, float y, float xscale, float yscale,
                                  float angle);
// Corners given in order; axes from the edges 0-1 and 1-2.
OrientedBox Collision_CornersBox(const double x[4], const double y[4]);

// Box-against-box: separated on any of the four axes.
bool Collision_BoxesSeparated(const OrientedBox& a, const OrientedBox& b);
// The point projects strictly inside the box on both of its axes.
bool Collision_PointInOrientedBox(const OrientedBox& box, float px, float py);
// Separated on the box's two axes or the segment's normal.
bool Collision_LineSeparated(const OrientedBox& box, float x1, float y1, float x2, float y2);
// The circle of radius r around (cx, cy), after scaling box x coordinates by
// xscale, is separated from the box on one of its edge normals.
bool Collision_CircleSeparated(const OrientedBox& box, float xscale, float cx, float cy, float r);

// Shape tests at box level (and oriented box); the precise flag passes
// through to the sprite's mask tests.
bool Collision_Point(const CollisionShape& s, float px, float py, bool precise);
bool Collision_Rectangle(const CollisionShape& s, float x1, float y1, float x2, float y2, bool precise);
bool Collision_Line(const CollisionShape& s, float x1, float y1, float x2, float y2, bool precise);
bool Collision_Ellipse(const CollisionShape& s, float x1, float y1, float x2, float y2, bool precise);
// Both boxes must be current. False for the same shape object.
bool Collision_Shapes(const CollisionShape& a, const CollisionShape& b, bool precise);

// The boxes' gap (0 when they overlap or touch inside one pixel): touching
// boxes (right 10, left 11) are 1 apart. In float.
float Collision_BoxDistance(const CollisionBox& a, const CollisionBox& b);
// From a point to a box, in double.
double Collision_PointBoxDistance(const CollisionBox& box, double x, double y);
