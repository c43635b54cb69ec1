// Path geometry: the computed list (straight and smooth), lengths, positions
// along the path, point editing, transforms and the drawn line strip.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Files/Path/Path_Class.h"

namespace {

struct Pt {
  float x, y, speed;
};

void Fill(CPath& p, int kind, bool closed, std::initializer_list<Pt> points) {
  p.SetKind(kind);
  p.SetClosed(closed);
  for (const Pt& q : points) p.AddPoint(q.x, q.y, q.speed);
}

std::vector<Pt> Computed(const CPath& p) {
  std::vector<Pt> out;
  for (int i = 0; i < p.GetComputedCount(); ++i) out.push_back({p.GetComputed(i)->x, p.GetComputed(i)->y, p.GetComputed(i)->speed});
  return out;
}

std::vector<Pt> Controls(const CPath& p) {
  std::vector<Pt> out;
  for (int i = 0; i < p.GetNumber(); ++i) out.push_back({p.GetPoint(i)->x, p.GetPoint(i)->y, p.GetPoint(i)->speed});
  return out;
}

void ExpectPoints(const std::vector<Pt>& got, std::initializer_list<Pt> want, float tolerance = 1e-4f) {
  ASSERT_EQ(got.size(), want.size());
  size_t i = 0;
  for (const Pt& w : want) {
    EXPECT_NEAR(got[i].x, w.x, tolerance) << "point " << i;
    EXPECT_NEAR(got[i].y, w.y, tolerance) << "point " << i;
    EXPECT_NEAR(got[i].speed, w.speed, tolerance) << "point " << i;
    ++i;
  }
}

}  // namespace

TEST(PathClass, NewPathIsClosedStraightPrecisionFourAndEmpty) {
  CPath p;
  EXPECT_TRUE(p.GetClosed());
  EXPECT_EQ(p.GetKind(), 0);
  EXPECT_EQ(p.GetPrecision(), 4);
  EXPECT_EQ(p.GetNumber(), 0);
  EXPECT_EQ(p.GetComputedCount(), 0);
  EXPECT_EQ(p.GetLength(), 0.0f);
  for (float t : {0.0f, 0.5f, 1.0f}) {
    float x = -1, y = -1, s = -1;
    p.GetPosition(t, &x, &y, &s);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(s, 100.0f);
  }
}

TEST(PathClass, ClosedStraightTriangle) {
  CPath p;
  Fill(p, 0, true, {{0, 0, 100}, {100, 0, 50}, {100, 100, 100}});
  ExpectPoints(Computed(p), {{0, 0, 100}, {100, 0, 50}, {100, 100, 100}, {0, 0, 100}});
  EXPECT_NEAR(p.GetLength(), 341.42f, 0.005f);
  EXPECT_EQ(p.GetComputed(1)->length, 100.0f);
  EXPECT_EQ(p.GetComputed(2)->length, 200.0f);
  // The running sum is kept in single precision, the root taken in double.
  EXPECT_EQ(p.GetLength(), 200.0f + static_cast<float>(std::sqrt(20000.0)));

  float x, y, s;
  p.GetPosition(0.5f, &x, &y, &s);
  EXPECT_NEAR(x, 100.0f, 1e-4);
  EXPECT_NEAR(y, 70.71f, 0.01);
  EXPECT_NEAR(s, 50.0f + 50.0f * 0.7071f, 0.01);
  // Fractions are clamped; 0 and 1 give the first and last computed points.
  EXPECT_EQ(p.GetX(-3.0f), 0.0f);
  EXPECT_EQ(p.GetY(7.0f), 0.0f);
  EXPECT_NEAR(p.GetX(0.25f), 85.355f, 0.01);
  EXPECT_EQ(p.GetSpeed(0.0f), 100.0f);
}

TEST(PathClass, OpenStraightPathHasNoClosingPoint) {
  CPath p;
  Fill(p, 0, false, {{0, 0, 100}, {30, 40, 100}});
  EXPECT_EQ(p.GetComputedCount(), 2);
  EXPECT_EQ(p.GetLength(), 50.0f);
  EXPECT_EQ(p.GetX(1.0f), 30.0f);
  EXPECT_EQ(p.GetY(1.0f), 40.0f);
  EXPECT_FLOAT_EQ(p.GetX(0.5f), 15.0f);
}

TEST(PathClass, UnknownKindComputesStraight) {
  CPath p;
  Fill(p, 0, false, {{0, 0, 100}, {50, 0, 100}, {50, 50, 100}});
  const float straight = p.GetLength();
  const uint8_t record[20 + 36] = {0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 3, 0, 0, 0};
  std::vector<uint8_t> bytes(record, record + sizeof record);
  const float pts[9] = {0, 0, 100, 50, 0, 100, 50, 50, 100};
  std::memcpy(bytes.data() + 20, pts, sizeof pts);
  CPath q;
  ASSERT_TRUE(q.LoadFromChunk(bytes.data(), bytes.size()));
  EXPECT_EQ(q.GetKind(), 7);  // kept as read
  EXPECT_FALSE(q.GetClosed());
  EXPECT_EQ(q.GetComputedCount(), 3);
  EXPECT_EQ(q.GetLength(), straight);
}

TEST(PathClass, LoadRefusesARecordThatDoesNotFit) {
  uint8_t record[20 + 24] = {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 3, 0, 0, 0};
  CPath p;
  p.AddPoint(1, 2, 3);
  EXPECT_FALSE(p.LoadFromChunk(record, sizeof record));  // three points need 36 bytes
  EXPECT_FALSE(p.LoadFromChunk(record, 19));
  record[16] = 0xFF, record[17] = 0xFF, record[18] = 0xFF, record[19] = 0xFF;
  EXPECT_FALSE(p.LoadFromChunk(record, sizeof record));
  EXPECT_EQ(p.GetNumber(), 1);  // unchanged
  record[16] = 2, record[17] = record[18] = record[19] = 0;
  EXPECT_TRUE(p.LoadFromChunk(record, sizeof record));
  EXPECT_EQ(p.GetNumber(), 2);
  EXPECT_EQ(p.GetKind(), 1);
}

TEST(PathClass, SmoothOpenPathsOfOneAndTwoPoints) {
  CPath one;
  Fill(one, 1, false, {{5, 6, 70}});
  ExpectPoints(Computed(one), {{5, 6, 70}, {5, 6, 70}});
  EXPECT_EQ(one.GetLength(), 0.0f);

  CPath two, line;
  Fill(two, 1, false, {{0, 0, 100}, {30, 40, 20}});
  Fill(line, 0, false, {{0, 0, 100}, {30, 40, 20}});
  ExpectPoints(Computed(two), {{0, 0, 100}, {30, 40, 20}});
  EXPECT_EQ(two.GetLength(), line.GetLength());
  EXPECT_EQ(two.GetSpeed(0.5f), line.GetSpeed(0.5f));
}

TEST(PathClass, SmoothCurveSubdivision) {
  // The corner (100,0) between (0,0) and (100,100): one curve from (50,0) over
  // (100,0) to (100,50); every half is long enough to split down to depth 4.
  CPath p;
  Fill(p, 1, false, {{0, 0, 100}, {100, 0, 100}, {100, 100, 0}});
  ASSERT_EQ(p.GetComputedCount(), 1 + 15 + 1);
  ExpectPoints({Computed(p)[8]}, {{87.5f, 12.5f, 87.5f}});  // the curve's midpoint (S + 2K + E) / 4
  ExpectPoints({Computed(p)[0], Computed(p)[16]}, {{0, 0, 100}, {100, 100, 0}});
  for (int i = 1; i + 1 < p.GetComputedCount(); ++i) {
    EXPECT_GT(p.GetComputed(i)->length, p.GetComputed(i - 1)->length);
    // The corner is symmetric about the line x - y = 100.
    EXPECT_NEAR(p.GetComputed(i)->x, 100.0f - p.GetComputed(16 - i)->y, 1e-3f) << i;
  }

  const struct {
    int precision;
    int curvePoints;
  } kCases[] = {{0, 0}, {1, 1}, {2, 3}, {3, 7}};
  for (const auto& c : kCases) {
    CPath q;
    q.SetPrecision(c.precision);
    Fill(q, 1, false, {{0, 0, 100}, {100, 0, 100}, {100, 100, 0}});
    EXPECT_EQ(q.GetComputedCount(), 2 + c.curvePoints) << "precision " << c.precision;
  }
  // Deep enough that halves stop splitting once their control point is within
  // 4 units of their end: fewer than 2^8 - 1 points.
  CPath deep;
  deep.SetPrecision(8);
  Fill(deep, 1, false, {{0, 0, 100}, {100, 0, 100}, {100, 100, 0}});
  EXPECT_LT(deep.GetComputedCount(), 2 + 255);
  EXPECT_GT(deep.GetComputedCount(), 2 + 15);
}

TEST(PathClass, LoadedPrecisionAboveEightSplitsAsEight) {
  // Far apart points: a depth of 40 would make 2^40 points per curve.
  uint8_t record[20 + 36] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 40, 0, 0, 0, 3, 0, 0, 0};
  const float pts[9] = {0, 0, 100, 1e30f, 0, 100, 1e30f, 1e30f, 100};
  std::memcpy(record + 20, pts, sizeof pts);
  CPath loaded;
  ASSERT_TRUE(loaded.LoadFromChunk(record, sizeof record));
  EXPECT_EQ(loaded.GetPrecision(), 40);  // kept as read
  EXPECT_EQ(loaded.GetComputedCount(), 1 + 255 + 1);
  CPath eight;
  eight.SetPrecision(8);
  Fill(eight, 1, false, {{0, 0, 100}, {1e30f, 0, 100}, {1e30f, 1e30f, 100}});
  EXPECT_EQ(eight.GetComputedCount(), loaded.GetComputedCount());
  EXPECT_EQ(eight.GetLength(), loaded.GetLength());
}

TEST(PathClass, SmallCurveStopsSplitting) {
  // Control point within 4 units of both curve ends: only the midpoint.
  CPath p;
  Fill(p, 1, false, {{0, 0, 100}, {6, 0, 100}, {6, 6, 100}});
  ExpectPoints(Computed(p), {{0, 0, 100}, {5.25f, 0.75f, 100}, {6, 6, 100}});
}

TEST(PathClass, SmoothClosedPath) {
  CPath p;
  p.SetPrecision(1);
  Fill(p, 1, true, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}, {0, 100, 100}});
  // One midpoint per corner, corners 1, 2, 3, 0 in turn, then the first again.
  ExpectPoints(Computed(p),
               {{87.5f, 12.5f, 100}, {87.5f, 87.5f, 100}, {12.5f, 87.5f, 100}, {12.5f, 12.5f, 100}, {87.5f, 12.5f, 100}});
  EXPECT_FLOAT_EQ(p.GetLength(), 300.0f);

  // Ten corners fill the list's first block exactly; the closing copy of the
  // first point makes it grow.
  CPath ten;
  ten.SetPrecision(1);
  ten.SetKind(1);
  for (int i = 0; i < 10; ++i) ten.AddPoint(float(i % 2 ? 100 : 0), float(i * 10), 100);
  ASSERT_EQ(ten.GetComputedCount(), 11);
  EXPECT_EQ(ten.GetComputed(10)->x, ten.GetComputed(0)->x);
  EXPECT_EQ(ten.GetComputed(10)->y, ten.GetComputed(0)->y);

  // Precision 0: no curve adds a point, so there is nothing to close with.
  p.SetPrecision(0);
  EXPECT_EQ(p.GetComputedCount(), 0);
  EXPECT_EQ(p.GetLength(), 0.0f);
  EXPECT_EQ(p.GetSpeed(0.5f), 100.0f);
}

TEST(PathClass, SettersClampAndRecompute) {
  const struct {
    int in, precision;
  } kPrecision[] = {{12, 8}, {-3, 0}, {5, 5}, {8, 8}, {0, 0}};
  for (const auto& c : kPrecision) {
    CPath p;
    p.SetPrecision(c.in);
    EXPECT_EQ(p.GetPrecision(), c.precision) << c.in;
  }
  const struct {
    int in, kind;
  } kKind[] = {{2, 0}, {-1, 0}, {1, 1}, {0, 0}};
  for (const auto& c : kKind) {
    CPath p;
    p.SetKind(c.in);
    EXPECT_EQ(p.GetKind(), c.kind) << c.in;
  }
  CPath p;
  Fill(p, 0, true, {{0, 0, 100}, {10, 0, 100}});
  EXPECT_EQ(p.GetLength(), 20.0f);
  p.SetClosed(false);
  EXPECT_EQ(p.GetLength(), 10.0f);
  EXPECT_EQ(p.GetComputedCount(), 2);
}

TEST(PathClass, PointEditing) {
  CPath p;
  p.SetClosed(false);
  EXPECT_EQ(p.AddPoint(0, 0, 100), 0);
  EXPECT_EQ(p.AddPoint(10, 0, 100), 1);
  p.InsertPoint(1, 5, 5, 50);
  p.InsertPoint(3, 20, 0, 100);  // i = count appends
  p.InsertPoint(5, 99, 99, 99);  // beyond the end: nothing
  p.InsertPoint(-1, 99, 99, 99);
  ExpectPoints(Controls(p), {{0, 0, 100}, {5, 5, 50}, {10, 0, 100}, {20, 0, 100}});
  p.ChangePoint(3, 10, 10, 1);
  p.ChangePoint(4, 1, 1, 1);
  p.DeletePoint(0);
  p.DeletePoint(3);
  p.DeletePoint(-1);
  ExpectPoints(Controls(p), {{5, 5, 50}, {10, 0, 100}, {10, 10, 1}});
  ExpectPoints(Computed(p), {{5, 5, 50}, {10, 0, 100}, {10, 10, 1}});

  const PathPoint* none = p.GetPoint(3);
  EXPECT_EQ(none->x, 0.0f);
  EXPECT_EQ(none->y, 0.0f);
  EXPECT_EQ(none->speed, 1.0f);
  EXPECT_EQ(p.GetPoint(-1), none);

  p.Clear();
  EXPECT_EQ(p.GetNumber(), 0);
  EXPECT_EQ(p.GetComputedCount(), 0);
  EXPECT_EQ(p.GetLength(), 0.0f);

  // Building point by point past the growth steps keeps every point.
  for (int i = 0; i < 40; ++i) p.AddPoint(float(i), 0, 100);
  EXPECT_EQ(p.GetNumber(), 40);
  EXPECT_EQ(p.GetLength(), 39.0f);
}

TEST(PathClass, AppendAndAssign) {
  CPath a, b;
  Fill(a, 0, false, {{0, 0, 100}, {10, 0, 100}});
  Fill(b, 1, true, {{20, 0, 50}});
  b.SetPrecision(2);
  a.Append(&b);  // b's kind, closed flag and precision are not used
  EXPECT_EQ(a.GetKind(), 0);
  EXPECT_FALSE(a.GetClosed());
  ExpectPoints(Controls(a), {{0, 0, 100}, {10, 0, 100}, {20, 0, 50}});
  EXPECT_EQ(a.GetLength(), 20.0f);

  a.Append(&a);  // doubles its own points
  ExpectPoints(Controls(a), {{0, 0, 100}, {10, 0, 100}, {20, 0, 50}, {0, 0, 100}, {10, 0, 100}, {20, 0, 50}});
  CPath empty;
  a.Append(&empty);
  a.Append(nullptr);
  EXPECT_EQ(a.GetNumber(), 6);

  CPath c;
  c.Assign(&b);
  EXPECT_EQ(c.GetKind(), 1);
  EXPECT_TRUE(c.GetClosed());
  EXPECT_EQ(c.GetPrecision(), 2);
  ExpectPoints(Controls(c), {{20, 0, 50}});
  ExpectPoints(Computed(c), {{20, 0, 50}, {20, 0, 50}});  // one curve midpoint, then closed
  c.Assign(&a);
  EXPECT_EQ(c.GetNumber(), 6);
  EXPECT_EQ(c.GetLength(), a.GetLength());
}

TEST(PathClass, TransformsAboutTheCentre) {
  // Bounding box (0,0)-(20,10): centre (10,5).
  auto make = [](CPath& p) { Fill(p, 0, false, {{0, 0, 100}, {20, 0, 90}, {20, 10, 80}}); };
  CPath m, f, r, s, sh, rev;
  make(m), make(f), make(r), make(s), make(sh), make(rev);
  m.Mirror();
  ExpectPoints(Controls(m), {{20, 0, 100}, {0, 0, 90}, {0, 10, 80}});
  f.Flip();
  ExpectPoints(Controls(f), {{0, 10, 100}, {20, 10, 90}, {20, 0, 80}});
  r.Rotate(90.0f);  // x' = y, y' = -x about the centre: counter-clockwise on screen
  ExpectPoints(Controls(r), {{5, 15, 100}, {5, -5, 90}, {15, -5, 80}});
  s.Rescale(2.0f, -1.0f);
  ExpectPoints(Controls(s), {{-10, 10, 100}, {30, 10, 90}, {30, 0, 80}});
  sh.Shift(3.0f, -4.0f);
  ExpectPoints(Controls(sh), {{3, -4, 100}, {23, -4, 90}, {23, 6, 80}});
  ExpectPoints(Computed(sh), {{3, -4, 100}, {23, -4, 90}, {23, 6, 80}});
  rev.Reverse();
  ExpectPoints(Controls(rev), {{20, 10, 80}, {20, 0, 90}, {0, 0, 100}});
  EXPECT_EQ(rev.GetX(0.0f), 20.0f);

  CPath one;
  Fill(one, 0, false, {{4, 4, 100}});
  one.Reverse();
  one.Rotate(45);
  ExpectPoints(Controls(one), {{4, 4, 100}});
  CPath none;
  none.Mirror();
  EXPECT_EQ(none.GetNumber(), 0);
}

TEST(PathClass, PositionOnRepeatedPoints) {
  // A zero-length segment in the middle gives its first point.
  CPath p;
  Fill(p, 0, false, {{0, 0, 100}, {10, 0, 40}, {10, 0, 60}, {20, 0, 100}});
  float x, y, s;
  p.GetPosition(0.5f, &x, &y, &s);
  EXPECT_EQ(x, 10.0f);
  EXPECT_EQ(s, 60.0f);  // D = 10 reaches the third point's cumulative length
  p.GetPosition(0.75f, &x, &y, &s);
  EXPECT_EQ(x, 15.0f);
  EXPECT_EQ(s, 80.0f);
}

TEST(PathClass, DrawnLineStrip) {
  float xy[64];
  CPath tiny;
  Fill(tiny, 0, false, {{0, 0, 100}, {2, 0, 100}});
  EXPECT_EQ(tiny.DrawPositions(0, 0, true, xy, 32), 0);  // 2 x 0.25 rounds to 0

  const struct {
    float length;
    int vertices;
  } kRound[] = {{10, 2}, {14, 4}, {6, 2}, {18, 4}};  // halves to even
  for (const auto& c : kRound) {
    CPath p;
    Fill(p, 0, false, {{0, 0, 100}, {c.length, 0, 100}});
    EXPECT_EQ(p.DrawPositions(0, 0, true, xy, 32), c.vertices) << c.length;
  }

  CPath open;
  Fill(open, 0, false, {{10, 10, 100}, {50, 10, 100}});
  ASSERT_EQ(open.DrawPositions(100, 200, false, xy, 32), 10);
  for (int k = 0; k < 10; ++k) {
    EXPECT_NEAR(xy[2 * k], 100.0f + 4.0f * k, 1e-3f) << k;  // the start is drawn at (x, y)
    EXPECT_EQ(xy[2 * k + 1], 200.0f);
  }
  ASSERT_EQ(open.DrawPositions(100, 200, true, xy, 32), 10);
  EXPECT_EQ(xy[0], 110.0f);
  EXPECT_EQ(xy[1], 210.0f);

  CPath closed;
  Fill(closed, 0, true, {{0, 0, 100}, {20, 0, 100}});  // length 40
  ASSERT_EQ(closed.DrawPositions(0, 0, true, xy, 32), 11);
  // The last vertex at 10/11 of the way, on the closing segment back to (0, 0).
  EXPECT_NEAR(xy[2 * 10], 40.0f - 400.0f / 11.0f, 1e-3f);

  // Drawing reserves the same positions as one line strip in the vertex batch
  // (no device: the batch keeps them).
  open.Draw(0, 0, true);
  ASSERT_EQ(g_GRBatch.kind, PR_LINESTRIP);
  ASSERT_EQ(g_GRBatch.count, 10);
  const auto* v = reinterpret_cast<const GR_Vertex16*>(g_GRBatch.staging);
  EXPECT_NEAR(v[9].x, 46.0f, 1e-3f);  // the last vertex at 9/10, not at the end
  EXPECT_EQ(v[9].z, g_GRView.depth2D);
  EXPECT_EQ(v[9].colour, 0xFF000000u);  // the draw colour as it starts
  GR_VertexBatch_Shutdown();
}
