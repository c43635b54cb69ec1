// Primitive shapes and user primitives as they leave the vertex batch, on the
// null device: kinds, vertex counts, positions (fills to the far corner of
// the pixels they name, points, lines and outlines through their centres) and
// colours (with the draw alpha).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Files/Code/Error.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics_API/Colour.h"
#include "tests/Files/Graphics_API/DrawCapture.h"

namespace {

using batchtest::CapturedDraw;

// A whole-numbered far edge as the shapes compute it: 0.01 past the value.
constexpr float Past(float v) { return v + 0.01f; }

class DrawShapes : public batchtest::DrawCapture {
 protected:
  struct Bounds {
    float left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
  };
  template <class V>
  static Bounds BoundsOf(const CapturedDraw& d) {
    Bounds b;
    for (int i = 0; i < d.count; ++i) {
      const V& v = d.At<V>(i);
      b.left = std::min(b.left, v.x), b.right = std::max(b.right, v.x);
      b.top = std::min(b.top, v.y), b.bottom = std::max(b.bottom, v.y);
    }
    return b;
  }
};

}  // namespace

TEST_F(DrawShapes, RectangleFillOffsetsItsSecondCornerAndOutlineRunsHalfAPixelInside) {
  BATCH_DEVICE_OR_SKIP();
  struct Case {
    float x1, y1, x2, y2;
    float left, right;  // the same in y
  } cases[] = {{10, 10, 20, 20, 10, Past(21)}, {20, 20, 10, 10, 11, Past(20)}, {10.5f, 10.5f, 19.5f, 19.5f, 10.5f, 20.5f}};
  for (const Case& c : cases) {
    Draw_Rectangle(c.x1, c.y1, c.x2, c.y2, false);
    auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    drawn[0] = AsFan(drawn[0]);
    EXPECT_EQ(drawn[0].kind, PR_TRIANGLEFAN);
    EXPECT_EQ(drawn[0].count, 5);
    EXPECT_EQ(drawn[0].texture, WhiteTexture());
    const Bounds b = BoundsOf<GR_Vertex24>(drawn[0]);
    EXPECT_EQ(b.left, c.left) << c.x1;
    EXPECT_EQ(b.right, c.right) << c.x1;
    EXPECT_EQ(b.top, c.left) << c.x1;
    EXPECT_EQ(b.bottom, c.right) << c.x1;
  }
  // The outline: a closed line strip, then its four corners as points, all
  // on the centres of the fill's corner pixels, in either order.
  struct Outline {
    float x1, y1, x2, y2;
    float left, right;  // the same in y
  } outlines[] = {{10, 10, 20, 20, 10.5f, 20.5f}, {20, 20, 10, 10, 11.5f, 19.5f}};
  for (const Outline& o : outlines) {
    Draw_Rectangle(o.x1, o.y1, o.x2, o.y2, true);
    const auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].kind, PR_LINESTRIP);
    ASSERT_EQ(drawn[0].count, 5);
    EXPECT_EQ(drawn[0].V24(0).x, o.left) << o.x1;
    EXPECT_EQ(drawn[0].V24(0).y, o.left) << o.x1;
    EXPECT_EQ(drawn[0].V24(4).x, drawn[0].V24(0).x);
    EXPECT_EQ(drawn[1].kind, PR_POINTLIST);
    ASSERT_EQ(drawn[1].count, 4);
    EXPECT_EQ(drawn[1].V24(2).x, o.right) << o.x1;
    EXPECT_EQ(drawn[1].V24(2).y, o.right) << o.x1;
  }
}

TEST_F(DrawShapes, GradientColoursTakeTheDrawAlpha) {
  BATCH_DEVICE_OR_SKIP();
  Draw_SetAlpha(0.5f);
  Draw_RectangleColour(0, 0, 10, 10, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, false);
  Draw_LineColour(0, 0, 10, 0, 0xFF0000, 0x0000FF);
  Draw_CircleColour(50, 50, 10, 0x00FF00, 0x0000FF, false);
  Draw_TriangleColour(0, 0, 10, 0, 0, 10, 0x111111, 0x222222, 0x333333, false);
  auto drawn = Drawn();
  ASSERT_EQ(drawn.size(), 4u);
  drawn[0] = AsFan(drawn[0]);
  const uint32_t corners[5] = {0x7F0000FFu, 0x7F00FF00u, 0x7FFF0000u, 0x7FFFFFFFu, 0x7F0000FFu};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(drawn[0].V24(i).colour, corners[i]) << i;
  EXPECT_EQ(drawn[1].V16(0).colour, 0x7FFF0000u);
  EXPECT_EQ(drawn[1].V16(1).colour, 0x7F0000FFu);
  EXPECT_EQ(drawn[2].V16(0).colour, 0x7F00FF00u);  // the centre
  EXPECT_EQ(drawn[2].V16(1).colour, 0x7F0000FFu);  // the rim
  EXPECT_EQ(drawn[3].V24(2).colour, 0x7F333333u);
}

TEST_F(DrawShapes, EllipsesComeFromTheUnitCircle) {
  BATCH_DEVICE_OR_SKIP();
  Draw_Ellipse(0, 0, 40, 20, false);
  Draw_Ellipse(0, 0, 40, 20, true);
  auto drawn = Drawn();
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].kind, PR_TRIANGLELIST);
  EXPECT_EQ(drawn[0].count, 72);
  EXPECT_EQ(drawn[1].kind, PR_LINESTRIP);
  EXPECT_EQ(drawn[1].count, 25);
  // Centre (20.5, 10.5), the centre of the box's pixels. The fill reaches the
  // box's outer edges (radii 20.5 and 10.5; the first rim point lies to the
  // right), the outline the centres of its edge pixels.
  EXPECT_EQ(drawn[0].V16(0).x, 20.5f);
  EXPECT_EQ(drawn[0].V16(0).y, 10.5f);
  EXPECT_EQ(drawn[0].V16(1).x, 41.0f);
  EXPECT_EQ(drawn[0].V16(1).y, 10.5f);
  const Bounds b = BoundsOf<GR_Vertex16>(drawn[1]);
  EXPECT_NEAR(b.left, 0.5f, 1e-4f);
  EXPECT_NEAR(b.right, 40.5f, 1e-4f);
  EXPECT_NEAR(b.top, 0.5f, 1e-4f);
  EXPECT_NEAR(b.bottom, 20.5f, 1e-4f);
  EXPECT_EQ(drawn[1].V16(24).x, drawn[1].V16(0).x);

  // Consecutive filled circles join one draw; precision changes the count.
  Draw_SetCirclePrecision(8);
  Draw_Circle(10, 10, 5, false);
  Draw_Circle(30, 10, 5, false);
  drawn = Drawn();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].count, 48);
}

TEST_F(DrawShapes, LinesWideLinesAndArrows) {
  BATCH_DEVICE_OR_SKIP();
  Draw_SetColour(0x00FFFF);
  Draw_Line(0, 0, 10, 5);
  Draw_Line(5, 5, 6, 6);
  auto drawn = Drawn();
  ASSERT_EQ(drawn.size(), 1u);  // two lines, one draw
  EXPECT_EQ(drawn[0].kind, PR_LINELIST);
  ASSERT_EQ(drawn[0].count, 4);
  EXPECT_EQ(drawn[0].V16(1).x, 10.5f);
  EXPECT_EQ(drawn[0].V16(1).y, 5.5f);
  EXPECT_EQ(drawn[0].V16(1).colour, 0xFF00FFFFu);

  // A wide line is a fan around the line through the pixel centres, width / 2
  // each side.
  Draw_LineWidth(0, 0, 10, 0, 4);
  Draw_LineWidth(3, 3, 3, 3, 4);  // zero length: nothing
  drawn = Drawn();
  ASSERT_EQ(drawn.size(), 1u);
  drawn[0] = AsFan(drawn[0]);
  EXPECT_EQ(drawn[0].kind, PR_TRIANGLEFAN);
  ASSERT_EQ(drawn[0].count, 4);
  const float expected[4][2] = {{0.5f, 2.5f}, {10.5f, 2.5f}, {10.5f, -1.5f}, {0.5f, -1.5f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(drawn[0].V16(i).x, expected[i][0]) << i;
    EXPECT_EQ(drawn[0].V16(i).y, expected[i][1]) << i;
  }

  // The arrow: the shaft, then a head as long as the size and two thirds as wide.
  Draw_Arrow(0, 0, 30, 0, 6);
  Draw_Arrow(4, 4, 4, 4, 6);
  drawn = Drawn();
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].kind, PR_LINELIST);
  EXPECT_EQ(drawn[1].kind, PR_TRIANGLELIST);
  ASSERT_EQ(drawn[1].count, 3);
  const float head[3][2] = {{24.5f, 2.5f}, {30.5f, 0.5f}, {24.5f, -1.5f}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(drawn[1].V24(i).x, head[i][0]) << i;
    EXPECT_EQ(drawn[1].V24(i).y, head[i][1]) << i;
  }
  // A head longer than the arrow is cut to its length.
  Draw_Arrow(0, 0, 3, 0, 6);
  drawn = Drawn();
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[1].V24(0).x, 0.5f);
}

TEST_F(DrawShapes, TrianglesFilledAndOutlined) {
  BATCH_DEVICE_OR_SKIP();
  Draw_Triangle(0, 0, 10, 0, 0, 10, false);
  Draw_Triangle(0, 0, 10, 0, 0, 10, true);
  const auto drawn = Drawn();
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].kind, PR_TRIANGLELIST);
  EXPECT_EQ(drawn[0].count, 3);
  EXPECT_EQ(drawn[0].V24(1).x, 10.5f);  // corners on pixel centres, filled or not
  EXPECT_EQ(drawn[0].V24(1).y, 0.5f);
  EXPECT_EQ(drawn[1].kind, PR_LINESTRIP);
  EXPECT_EQ(drawn[1].V24(1).x, 10.5f);
  ASSERT_EQ(drawn[1].count, 4);
  EXPECT_EQ(drawn[1].V24(3).x, drawn[1].V24(0).x);
  EXPECT_EQ(drawn[1].V24(3).y, drawn[1].V24(0).y);
}

TEST_F(DrawShapes, RoundRectanglesLimitTheCornerToTheSize) {
  BATCH_DEVICE_OR_SKIP();
  // 10 wide, 40 high: a corner radius of 100 across becomes the width.
  Draw_RoundRect(0, 0, 10, 40, 100, 8, false);
  Draw_RoundRect(0, 0, 10, 40, 100, 8, true);
  auto drawn = Drawn();
  ASSERT_EQ(drawn.size(), 2u);
  drawn[0] = AsFan(drawn[0]);
  EXPECT_EQ(drawn[0].kind, PR_TRIANGLEFAN);
  ASSERT_EQ(drawn[0].count, 24 + 6);
  // The fill spans the box's pixels as a filled rectangle does: 0..11.01 and
  // 0..41.01.
  const GR_Vertex24& centre = drawn[0].V24(0);
  EXPECT_EQ(centre.x, Past(11) * 0.5f);
  // The first rim point is the right edge (the corner spans the whole width),
  // 4 above the bottom edge (half the 8-pixel corner height).
  EXPECT_NEAR(drawn[0].V24(1).x, Past(11), 1e-5f);
  EXPECT_NEAR(drawn[0].V24(1).y, 41.01f - 4.0f, 1e-4f);
  const Bounds b = BoundsOf<GR_Vertex24>(drawn[0]);
  EXPECT_NEAR(b.left, 0.0f, 1e-5f);
  EXPECT_NEAR(b.top, 0.0f, 1e-5f);
  EXPECT_NEAR(b.bottom, 41.01f, 1e-4f);
  // The outline runs through the centres of the edge pixels.
  const Bounds o = BoundsOf<GR_Vertex24>(drawn[1]);
  EXPECT_NEAR(o.left, 0.5f, 1e-5f);
  EXPECT_NEAR(o.right, 10.5f, 1e-5f);
  EXPECT_NEAR(o.bottom, 40.5f, 1e-4f);
  EXPECT_EQ(drawn[0].V24(29).x, drawn[0].V24(1).x);  // closes on the first rim point
  // The outline starts on the rim instead of the centre.
  EXPECT_EQ(drawn[1].kind, PR_LINESTRIP);
  EXPECT_EQ(drawn[1].V24(0).x, drawn[1].V24(1).x);
  EXPECT_EQ(drawn[1].V24(0).y, drawn[1].V24(1).y);
}

TEST_F(DrawShapes, HealthBarsGrowFromTheirSideInTheMergedColour) {
  BATCH_DEVICE_OR_SKIP();
  const int32_t back = 0x202020, low = 0x0000FF, mid = 0x00FFFF, high = 0x00FF00;
  // Nothing to show: no back and an empty bar.
  Draw_Healthbar(0, 0, 100, 10, 0, back, low, mid, high, 0, false, true);
  EXPECT_TRUE(Drawn().empty());

  struct Case {
    float amount;
    int32_t direction;
    float left, top, right, bottom;  // of the bar (right and bottom offset)
    int32_t colour;
  } cases[] = {
      {50, 0, 0, 0, Past(51), Past(11), mid},
      {100, 0, 0, 0, Past(101), Past(11), high},
      {150, 0, 0, 0, Past(101), Past(11), high},
      {25, 1, 75, 0, Past(101), Past(11), Colour_Merge(low, mid, 0.5f)},
      {50, 2, 0, 0, Past(101), Past(6), mid},
      {50, 3, 0, 5, Past(101), Past(11), mid},
      {50, 9, 0, 0, Past(51), Past(11), mid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.amount << " dir " << c.direction);
    Draw_Healthbar(0, 0, 100, 10, c.amount, back, low, mid, high, c.direction, false, false);
    const auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    const Bounds b = BoundsOf<GR_Vertex24>(drawn[0]);
    EXPECT_EQ(b.left, c.left);
    EXPECT_EQ(b.top, c.top);
    EXPECT_EQ(b.right, c.right);
    EXPECT_EQ(b.bottom, c.bottom);
    EXPECT_EQ(drawn[0].V24(0).colour, 0xFF000000u | static_cast<uint32_t>(c.colour));
  }

  // Back and border: back, its outline, the bar, the bar's outline.
  Draw_Healthbar(0, 0, 100, 10, 50, back, low, mid, high, 0, true, true);
  const auto drawn = Drawn();
  ASSERT_EQ(drawn.size(), 6u);  // fan, strip, points, fan, strip, points
  EXPECT_EQ(drawn[0].V24(0).colour, 0xFF202020u);
  EXPECT_EQ(drawn[1].V24(0).colour, 0xFF000000u);
  EXPECT_EQ(BoundsOf<GR_Vertex24>(drawn[4]).right, 50.5f);  // through the bar's last pixel
}

TEST_F(DrawShapes, ButtonsAreTwoTrianglesAndTheFace) {
  BATCH_DEVICE_OR_SKIP();
  Draw_SetColour(0x404040);
  Draw_Button(0, 0, 20, 10, true);
  Draw_Button(0, 0, 20, 10, false);
  auto drawn = Drawn();
  ASSERT_EQ(drawn.size(), 4u);
  ASSERT_EQ(drawn[0].count, 6);
  EXPECT_EQ(drawn[0].V24(0).colour, 0xFFFFFFFFu);  // up: light top-left
  EXPECT_EQ(drawn[0].V24(3).colour, 0xFF808080u);
  drawn[1] = AsFan(drawn[1]);
  EXPECT_EQ(drawn[1].kind, PR_TRIANGLEFAN);
  EXPECT_EQ(drawn[1].V24(0).colour, 0xFF404040u);
  EXPECT_EQ(drawn[1].V24(0).x, 2.0f);
  EXPECT_EQ(drawn[2].V24(0).colour, 0xFF808080u);  // down: the other way round
}

TEST_F(DrawShapes, PointsAndTheClear) {
  BATCH_DEVICE_OR_SKIP();
  Draw_Point(3, 4);
  Draw_PointColour(5, 6, 0x123456);
  const size_t draws = recording->maker.draws.size();
  Draw_ClearAlpha(0x00FF00, 0.5f);  // draws what was queued first
  EXPECT_EQ(g_GRBatch.kind, -1);
  EXPECT_GT(recording->maker.draws.size(), draws);
  const auto drawn = Drawn();
  ASSERT_GE(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].kind, PR_POINTLIST);
  ASSERT_EQ(drawn[0].count, 2);
  EXPECT_EQ(drawn[0].V16(0).x, 3.5f);  // the centre of pixel (3, 4)
  EXPECT_EQ(drawn[0].V16(0).y, 4.5f);
  EXPECT_EQ(drawn[0].V16(0).colour, 0xFF000000u);
  EXPECT_EQ(drawn[0].V16(1).colour, 0xFF123456u);
}

// ---------------------------------------------------------------------------
TEST_F(DrawShapes, UserPrimitivesSendOnlyWholePrimitives) {
  BATCH_DEVICE_OR_SKIP();
  // A triangle list of four vertices sends one triangle; the next primitive
  // joins the same draw without being shifted.
  Draw_PrimitiveBegin(PR_TRIANGLELIST, -1);
  for (int i = 0; i < 4; ++i) Draw_Vertex(static_cast<float>(i), 0);
  Draw_PrimitiveEnd();
  Draw_PrimitiveBegin(PR_TRIANGLELIST, -1);
  for (int i = 10; i < 13; ++i) Draw_VertexColour(static_cast<float>(i), 0, 0x0000FF, 0.5f);
  Draw_PrimitiveEnd();
  auto drawn = Drawn();
  ASSERT_EQ(drawn.size(), 1u);
  ASSERT_EQ(drawn[0].count, 6);
  EXPECT_EQ(drawn[0].V24(2).x, 2.0f);  // no draw offset
  EXPECT_EQ(drawn[0].V24(3).x, 10.0f);
  EXPECT_EQ(drawn[0].V24(3).colour, 0x7F0000FFu);
  EXPECT_EQ(drawn[0].texture, nullptr);

  struct Case {
    int kind, vertices, sent;
  } cases[] = {{PR_POINTLIST, 3, 3}, {PR_LINELIST, 5, 4},      {PR_LINESTRIP, 1, 0},    {PR_LINESTRIP, 3, 3},
               {PR_TRIANGLELIST, 2, 0}, {PR_TRIANGLESTRIP, 5, 5}, {PR_TRIANGLEFAN, 2, 0}, {7, 9, 0}, {0, 9, 0}};
  for (const Case& c : cases) {
    Draw_PrimitiveBegin(c.kind, -1);
    for (int i = 0; i < c.vertices; ++i) Draw_Vertex(static_cast<float>(i), static_cast<float>(i % 2));
    Draw_PrimitiveEnd();
    drawn = Drawn();
    int sent = 0;
    for (const CapturedDraw& d : drawn) sent += d.count;
    EXPECT_EQ(sent, c.sent) << c.kind << " with " << c.vertices;
  }
}

TEST_F(DrawShapes, UserPrimitivesHoldAtMost1001VerticesAndSendThemAgain) {
  BATCH_DEVICE_OR_SKIP();
  Draw_PrimitiveBegin(PR_POINTLIST, -1);
  for (int i = 0; i < 1005; ++i) Draw_Vertex(static_cast<float>(i), 0);
  EXPECT_EQ(Draw_PrimitiveVertexCount(), 1001);
  Draw_PrimitiveEnd();
  Draw_PrimitiveEnd();
  const auto drawn = Drawn();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].count, 2002);
  EXPECT_EQ(drawn[0].V24(1001).x, 0.0f);
}

TEST_F(DrawShapes, UserPrimitiveTextures) {
  BATCH_DEVICE_OR_SKIP();
  const int slot = Slot(8, 8);
  Draw_PrimitiveBegin(PR_TRIANGLEFAN, slot);
  Draw_VertexTexture(0, 0, 0.25f, 0.5f);
  Draw_VertexTextureColour(8, 0, 1, 0, 0xFF0000, 2.0f);
  Draw_VertexTexture(8, 8, 1, 1);
  Draw_PrimitiveEnd();
  auto drawn = Drawn();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].texture, GR_Texture_Get(slot));
  EXPECT_EQ(drawn[0].V24(0).u, 0.25f);  // without a page entry: as passed
  EXPECT_EQ(drawn[0].V24(0).v, 0.5f);
  EXPECT_EQ(drawn[0].V24(1).colour, 0xFFFF0000u);

  // A handle that names neither a slot nor an entry is refused, and the
  // primitive goes on untextured.
  const bool suppress = g_ErrorSuppress;
  g_ErrorSuppress = true;
  for (intptr_t bad : {intptr_t{slot + 100}, intptr_t{-2}, reinterpret_cast<intptr_t>(&drawn)}) {
    Draw_PrimitiveBegin(PR_POINTLIST, bad);
    EXPECT_STREQ(Error_LastReportText(), "Illegal texture supplied.") << bad;
    Draw_Vertex(1, 1);
    Draw_PrimitiveEnd();
    drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].texture, nullptr);
  }
  g_ErrorSuppress = suppress;
  GR_Texture_Free(slot);
}
