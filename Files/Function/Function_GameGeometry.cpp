// Geometry tests of the game family, sleep and the transition stubs.
#include "Files/Function/Function_GameGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Function.h"
#include "Files/Code/Function_Rows.h"
#include "Platform/Timing.h"

namespace {

// Barycentric coordinates of (px, py) against the triangle; inside when
// s >= 0, t >= 0 and s + t < 1.
bool InTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3) {
  // The two edges meeting at P1 form a basis, and P is written as P1 + s * E + t * F, so s is the
  // weight of P3 and t the weight of P2.
  const float ex = x3 - x1, ey = y3 - y1;  // E = P3 - P1
  const float fx = x2 - x1, fy = y2 - y1;  // F = P2 - P1
  const float wx = px - x1, wy = py - y1;  // W = P - P1
  const float ee = ex * ex + ey * ey;
  const float ef = ex * fx + ey * fy;
  const float ff = fx * fx + fy * fy;
  const float ew = ex * wx + ey * wy;
  const float fw = fx * wx + fy * wy;
  // With P1 (0,0), P2 (4,0), P3 (0,4) and the point (1,1), ee and ff are 16, ef is 0 and inv is
  // 1/256, giving s = t = 0.25, inside. The point (2,2) gives 0.5 + 0.5 = 1, outside. When the
  // divisor is exactly 0, as for three equal corners, s and t become infinite or NaN and the test
  // below fails.
  const float inv = 1.0f / (ee * ff - ef * ef);
  const float s = (ff * ew - ef * fw) * inv;
  const float t = (ee * fw - ef * ew) * inv;
  return s >= 0.0f && t >= 0.0f && s + t < 1.0f;
}

// Needs l <= r and t <= b, since a reversed box holds no point. Callers that accept corners in
// either order must sort them first.
bool InBox(float x, float y, float l, float t, float r, float b) { return x >= l && x <= r && y >= t && y <= b; }

}  // namespace

int PointInRectangle(float px, float py, float x1, float y1, float x2, float y2) {
  return InBox(px, py, x1, y1, x2, y2) ? 1 : 0;
}

int PointInCircle(float px, float py, float cx, float cy, float rad) {
  const float dx = px - cx, dy = py - cy;
  // A distance equal to the radius counts as inside, so radius 0 matches the centre itself, and a
  // negative radius matches nothing.
  return std::sqrt(dx * dx + dy * dy) <= rad ? 1 : 0;
}

int PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3) {
  return InTriangle(px, py, x1, y1, x2, y2, x3, y3) ? 1 : 0;
}

int RectangleInRectangle(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2, float dy2) {
  // InBox needs ordered corners, so both rectangles are sorted here, on the by-value copies.
  if (sx1 > sx2) std::swap(sx1, sx2);
  if (sy1 > sy2) std::swap(sy1, sy2);
  if (dx1 > dx2) std::swap(dx1, dx2);
  if (dy1 > dy2) std::swap(dy1, dy2);
  // A rectangle is convex, so four source corners inside the destination prove that the whole
  // source is inside.
  const int inside = int(InBox(sx1, sy1, dx1, dy1, dx2, dy2)) + int(InBox(sx2, sy1, dx1, dy1, dx2, dy2)) +
                     int(InBox(sx2, sy2, dx1, dy1, dx2, dy2)) + int(InBox(sx1, sy2, dx1, dy1, dx2, dy2));
  if (inside == 4) return 1;
  if (inside > 0) return 2;
  // Catches a destination lying within a larger source, where the count above is 0: source
  // (0,0)-(10,10) with destination (2,2)-(4,4).
  if (InBox(dx1, dy1, sx1, sy1, sx2, sy2) || InBox(dx2, dy1, sx1, sy1, sx2, sy2) ||
      InBox(dx2, dy2, sx1, sy1, sx2, sy2) || InBox(dx1, dy2, sx1, sy1, sx2, sy2))
    return 2;
  // A vertical edge of one crossing a horizontal edge of the other.
  auto crosses = [](float vx1, float vx2, float vy1, float vy2, float hx1, float hx2, float hy1, float hy2) {
    for (float vx : {vx1, vx2})
      for (float hy : {hy1, hy2})
        if (vx >= hx1 && vx <= hx2 && hy >= vy1 && hy <= vy2) return true;
    return false;
  };
  // Handles a cross shape, where neither rectangle holds a corner of the other. Source
  // (0,4)-(10,6) and destination (4,0)-(6,10) meet at x 4, y 4. The second call swaps the roles
  // for a source that is the upright bar.
  if (crosses(dx1, dx2, dy1, dy2, sx1, sx2, sy1, sy2)) return 2;
  if (crosses(sx1, sx2, sy1, sy2, dx1, dx2, dy1, dy2)) return 2;
  return 0;
}

int RectangleInCircle(float sx1, float sy1, float sx2, float sy2, float cx, float cy, float rad) {
  // Distances are compared squared, which saves the roots but drops the sign of rad.
  const float r2 = rad * rad;
  auto d2 = [cx, cy](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy); };
  // Clamping the centre to the rectangle gives its nearest point, which needs sx1 <= sx2 and sy1
  // <= sy2, as nothing is sorted here. For (0,0)-(10,10) and centre (13,5) that point is (10,5),
  // at squared distance 9, so radius 3 still touches.
  const float nx = std::min(sx2, std::max(sx1, cx));
  const float ny = std::min(sy2, std::max(sy1, cy));
  if (d2(nx, ny) > r2) return 0;
  if (d2(sx1, sy1) <= r2 && d2(sx2, sy1) <= r2 && d2(sx2, sy2) <= r2 && d2(sx1, sy2) <= r2) return 1;
  return 2;
}

int RectangleInTriangle(float sx1, float sy1, float sx2, float sy2, float x1, float y1, float x2, float y2, float x3,
                        float y3) {
  const float cx[4] = {sx1, sx2, sx2, sx1};
  const float cy[4] = {sy1, sy1, sy2, sy2};
  int inside = 0;
  for (int i = 0; i < 4; ++i) inside += InTriangle(cx[i], cy[i], x1, y1, x2, y2, x3, y3) ? 1 : 0;
  // Corners go through InTriangle with its edge rules, so a corner on an edge that counts as
  // inside gives 2 before the axis test can call it apart.
  if (inside == 4) return 1;
  if (inside > 0) return 2;
  const float tx[3] = {x1, x2, x3};
  const float ty[3] = {y1, y2, y3};
  // Candidate separating axes: the two rectangle normals, then a normal for each triangle edge.
  // They are not unit length, which is harmless because spans are compared only along the same
  // axis.
  const float axes[5][2] = {{0.0f, 1.0f},
                            {1.0f, 0.0f},
                            {-(y2 - y1), x2 - x1},
                            {-(y3 - y2), x3 - x2},
                            {-(y1 - y3), x1 - x3}};
  for (const auto& axis : axes) {
    float rmin = INFINITY, rmax = -INFINITY, tmin = INFINITY, tmax = -INFINITY;
    for (int i = 0; i < 4; ++i) {
      const float p = cx[i] * axis[0] + cy[i] * axis[1];
      rmin = std::min(rmin, p);
      rmax = std::max(rmax, p);
    }
    for (int i = 0; i < 3; ++i) {
      const float p = tx[i] * axis[0] + ty[i] * axis[1];
      tmin = std::min(tmin, p);
      tmax = std::max(tmax, p);
    }
    if (rmax <= tmin || rmin >= tmax) return 0;  // touching counts as apart
  }
  // Two convex shapes that overlap on all these axes do meet, which includes a triangle lying
  // wholly inside the rectangle.
  return 2;
}

namespace {

inline float F(RValue* args, int i) { return Arg_GetFloat(args, i); }

TESSARO_BUILTIN(F_PointInRectangle) {
  RValue_SetReal(result, PointInRectangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5)));
}
TESSARO_BUILTIN(F_PointInTriangle) {
  RValue_SetReal(result, PointInTriangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5),
                                         F(args, 6), F(args, 7)));
}
TESSARO_BUILTIN(F_PointInCircle) {
  RValue_SetReal(result, PointInCircle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)));
}
TESSARO_BUILTIN(F_RectangleInRectangle) {
  RValue_SetReal(result, RectangleInRectangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5),
                                              F(args, 6), F(args, 7)));
}
TESSARO_BUILTIN(F_RectangleInTriangle) {
  RValue_SetReal(result, RectangleInTriangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5),
                                             F(args, 6), F(args, 7), F(args, 8), F(args, 9)));
}
TESSARO_BUILTIN(F_RectangleInCircle) {
  RValue_SetReal(result,
                 RectangleInCircle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6)));
}

// sleep(ms): waits through the timer, which pumps window messages meanwhile
// and caps one wait at three seconds.
TESSARO_BUILTIN(F_Sleep) {
  const double us = Arg_GetReal(args, 0) * 1000.0;
  // Written as a negated test so that NaN returns too, along with zero and negative times.
  if (!(us > 0.0)) return;
  // The cap is applied before the cast, because converting a double too large for int64_t is
  // undefined. An argument of 5000 becomes 5000000 microseconds and is cut to 3000000.
  Timing_Sleep(us >= 3000000.0 ? 3000000 : static_cast<int64_t>(us));
}

// Serves both transition names, answering -1 without reading the arguments.
TESSARO_BUILTIN(F_TransitionStub) { RValue_SetReal(result, -1.0); }

}  // namespace

void GameGeometry_RegisterFunctions() {
  // The number in a row is the argument count and has to cover the highest index its handler
  // reads: rectangle_in_triangle reads 0 to 9 and is listed with 10.
  static const BuiltinRow kRows[] = {
      {"transition_define", F_TransitionStub, 2},
      {"transition_exists", F_TransitionStub, 1},
      {"sleep", F_Sleep, 1},
      {"point_in_rectangle", F_PointInRectangle, 6},
      {"point_in_triangle", F_PointInTriangle, 8},
      {"point_in_circle", F_PointInCircle, 5},
      {"rectangle_in_rectangle", F_RectangleInRectangle, 8},
      {"rectangle_in_triangle", F_RectangleInTriangle, 10},
      {"rectangle_in_circle", F_RectangleInCircle, 7},
  };
  Function_AddRows(kRows);
}
