// The geometry tests of the game family (point_in_*, rectangle_in_*), in
// single precision, and the registration of those built-ins with sleep and
// the transition stubs.
#pragma once

// 1 inside (edges inclusive), 0 outside. The rectangle is not reordered.
int PointInRectangle(float px, float py, float x1, float y1, float x2, float y2);
int PointInCircle(float px, float py, float cx, float cy, float rad);
// Barycentric: points on the edge P2-P3 count as outside.
int PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3);
// 1 the source lies wholly in the destination, 2 they meet, 0 apart.
int RectangleInRectangle(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2, float dy2);
int RectangleInCircle(float sx1, float sy1, float sx2, float sy2, float cx, float cy, float rad);
int RectangleInTriangle(float sx1, float sy1, float sx2, float sy2, float x1, float y1, float x2, float y2, float x3,
                        float y3);

void GameGeometry_RegisterFunctions();
