// The 3D primitive builder and its shapes, as their vertices leave the vertex
// batch on the null device: long primitives submitted in pieces that join,
// the colour flag, and the shapes' tessellation.
#include <gtest/gtest.h>

#include <cmath>

#include "Files/Graphics/DrawState.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/GR_PrimitiveBuilder.h"
#include "tests/Files/Graphics_API/DrawCapture.h"

namespace {

using batchtest::CapturedDraw;

class PrimitiveBuilder : public batchtest::DrawCapture {
 protected:
  static bool SamePosition(const GR_Vertex36& a, const GR_Vertex36& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
};

}  // namespace

TEST_F(PrimitiveBuilder, LongStripsAndFansGoInPiecesThatJoin) {
  BATCH_DEVICE_OR_SKIP();
  GR_Prim_Begin(PR_LINESTRIP, -1);
  for (int i = 0; i < 2500; ++i) GR_Prim_Vertex(static_cast<float>(i), 0, 0);
  GR_Prim_End();
  auto drawn = Drawn();
  ASSERT_EQ(drawn.size(), 3u);
  const int pieces[3] = {1000, 1000, 502};
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(drawn[p].kind, PR_LINESTRIP);
    EXPECT_EQ(drawn[p].format, 36);
    EXPECT_EQ(drawn[p].count, pieces[p]);
    if (p > 0) {
      EXPECT_TRUE(SamePosition(drawn[p].V36(0), drawn[p - 1].V36(drawn[p - 1].count - 1)));
    }
  }
  EXPECT_EQ(drawn[2].V36(501).x, 2499.0f);

  // A fan: every piece starts with the centre, then the last vertex sent.
  GR_Prim_Begin(PR_TRIANGLEFAN, -1);
  for (int i = 0; i < 1500; ++i) GR_Prim_Vertex(static_cast<float>(i), 1, 0);
  GR_Prim_End();
  drawn = Drawn();
  ASSERT_EQ(drawn.size(), 2u);
  for (CapturedDraw& d : drawn) {
    d = AsFan(d);
    EXPECT_EQ(d.kind, PR_TRIANGLEFAN);
  }
  EXPECT_EQ(drawn[0].count, 1000);
  EXPECT_EQ(drawn[1].count, 502);
  EXPECT_EQ(drawn[1].V36(0).x, 0.0f);
  EXPECT_EQ(drawn[1].V36(1).x, 999.0f);
  EXPECT_EQ(drawn[1].V36(501).x, 1499.0f);
}

TEST_F(PrimitiveBuilder, TriangleListsGoInWholeTriangles) {
  BATCH_DEVICE_OR_SKIP();
  GR_Prim_Begin(PR_TRIANGLELIST, -1);
  for (int i = 0; i < 1500; ++i) {
    GR_Prim_Vertex(static_cast<float>(i), 0, 0);
    if (i == 999) {
      EXPECT_EQ(g_GRBatch.count, 999);  // the first piece: 333 triangles
      EXPECT_EQ(GR_Prim_Count(), 1);
    }
  }
  GR_Prim_End();
  const auto drawn = Drawn();
  ASSERT_EQ(drawn.size(), 1u);  // the pieces join in the batch
  ASSERT_EQ(drawn[0].count, 1500);
  for (int i = 0; i < 1500; i += 97) EXPECT_EQ(drawn[0].V36(i).x, static_cast<float>(i));

  // A leftover vertex stays behind, so the next list is not shifted.
  GR_Prim_Begin(PR_TRIANGLELIST, -1);
  for (int i = 0; i < 4; ++i) GR_Prim_Vertex(static_cast<float>(i), 0, 0);
  GR_Prim_End();
  GR_Prim_Begin(PR_TRIANGLELIST, -1);
  for (int i = 10; i < 13; ++i) GR_Prim_Vertex(static_cast<float>(i), 0, 0);
  GR_Prim_End();
  GR_Prim_Begin(9, -1);  // no such kind: nothing
  GR_Prim_Vertex(0, 0, 0);
  GR_Prim_End();
  const auto joined = Drawn();
  ASSERT_EQ(joined.size(), 1u);
  ASSERT_EQ(joined[0].count, 6);
  EXPECT_EQ(joined[0].V36(3).x, 10.0f);
}

TEST_F(PrimitiveBuilder, AStripKeepsItsWindingAcrossPieces) {
  BATCH_DEVICE_OR_SKIP();
  struct Case {
    int gathered, kept;
  } cases[] = {{4, 2}, {5, 3}};
  for (const Case& c : cases) {
    GR_Prim_Begin(PR_TRIANGLESTRIP, -1);
    for (int i = 0; i < c.gathered; ++i) GR_Prim_Vertex(static_cast<float>(i), 0, 0);
    GR_Prim_FlushFull();
    EXPECT_EQ(GR_Prim_Count(), c.kept) << c.gathered;
    GR_Prim_Vertex(100, 0, 0);
    GR_Prim_End();
    const auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 2u);
    const CapturedDraw& next = drawn[1];
    ASSERT_EQ(next.count, c.kept + 1);
    // The new piece's last triangle is the one the whole strip would have had.
    EXPECT_EQ(next.V36(next.count - 3).x, static_cast<float>(c.gathered - 2));
    EXPECT_EQ(next.V36(next.count - 2).x, static_cast<float>(c.gathered - 1));
    // Its triangle index has the parity the whole strip would have given it.
    EXPECT_EQ((next.count - 3) % 2, (c.gathered - 2) % 2);
  }
}

TEST_F(PrimitiveBuilder, ColoursCarryWhetherTheyCameFromTheDrawColour) {
  BATCH_DEVICE_OR_SKIP();
  Draw_SetColour(0x0000FF);
  Draw_SetAlpha(1);
  GR_Prim_Begin(PR_POINTLIST, -1);
  GR_Prim_VertexColour(0, 0, 0, 0x0000FF, 1);
  GR_Prim_Vertex(1, 0, 0);
  GR_Prim_VertexNormalTextureColour(2, 0, 0, 0, 0, 1, 0.5f, 0.5f, 0x00FF00, 0.5f);
  GR_Prim_VertexNormal(3, 0, 0, 0, 1, 0);
  GR_Prim_End();
  const auto drawn = Drawn();
  ASSERT_EQ(drawn.size(), 1u);
  ASSERT_EQ(drawn[0].count, 4);
  EXPECT_EQ(drawn[0].V36(0).colour, 0xFF0000FFu);  // given: red 255, bit 0 set
  EXPECT_EQ(drawn[0].V36(1).colour, 0xFF0000FEu);  // draw colour: red 254, bit 0 clear
  EXPECT_EQ(drawn[0].V36(2).colour, 0x7F00FF01u);
  EXPECT_EQ(drawn[0].V36(2).u, 0.5f);              // no page entry: as passed
  EXPECT_EQ(drawn[0].V36(3).ny, 1.0f);
  EXPECT_EQ(drawn[0].texture, nullptr);
}

TEST_F(PrimitiveBuilder, RoundShapesClampTheirSteps) {
  BATCH_DEVICE_OR_SKIP();
  struct Case {
    int steps, used;
  } cases[] = {{2, 3}, {500, 128}, {16, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    GR_3D_DrawCone(0, 0, 0, 20, 10, 5, -1, 1, 1, true, c.steps);
    auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].kind, PR_TRIANGLESTRIP);
    EXPECT_EQ(drawn[0].count, 2 * (c.used + 1));
    drawn[1] = AsFan(drawn[1]);
    EXPECT_EQ(drawn[1].kind, PR_TRIANGLEFAN);
    EXPECT_EQ(drawn[1].count, c.used + 2);
    // Apex at the top centre; the rim on the base.
    EXPECT_EQ(drawn[0].V36(0).x, 10.0f);
    EXPECT_EQ(drawn[0].V36(0).z, 5.0f);
    EXPECT_EQ(drawn[0].V36(1).x, 20.0f);
    EXPECT_EQ(drawn[0].V36(1).z, 0.0f);
    EXPECT_EQ(drawn[1].V36(0).nz, -1.0f);
  }
  GR_3D_DrawEllipsoid(0, 0, 0, 10, 10, 10, -1, 1, 1, 24);
  auto drawn = Drawn();
  ASSERT_EQ(drawn.size(), 12u);
  for (const CapturedDraw& d : drawn) EXPECT_EQ(d.count, 50);
  EXPECT_EQ(drawn[0].V36(0).z, 10.0f);  // j = 0 starts at the top pole
  EXPECT_NEAR(drawn[11].V36(1).z, 0.0f, 1e-5f);

  GR_3D_DrawCylinder(0, 0, 0, 10, 10, 10, -1, 2, 3, false, 8);
  drawn = Drawn();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].count, 18);
  EXPECT_EQ(drawn[0].V36(0).v, 3.0f);
  EXPECT_EQ(drawn[0].V36(16).u, 2.0f);
}

TEST_F(PrimitiveBuilder, BlocksFloorsAndWallsRestoreTheRepeatSetting) {
  BATCH_DEVICE_OR_SKIP();
  Draw_SetColour(0x123457);
  GR_SetTexRepeat(false);
  GR_3D_DrawBlock(0, 0, 0, 4, 6, 8, -1, 2, 3);
  EXPECT_FALSE(GR_GetTexRepeat());
  auto drawn = Drawn();
  ASSERT_EQ(drawn.size(), 1u);
  ASSERT_EQ(drawn[0].count, 36);
  EXPECT_EQ(drawn[0].kind, PR_TRIANGLELIST);
  EXPECT_EQ(drawn[0].V36(0).colour, 0xFF123456u);
  // The top face (z = z2) second: (x2, y1) with u = hrepeat.
  EXPECT_EQ(drawn[0].V36(7).x, 4.0f);
  EXPECT_EQ(drawn[0].V36(7).z, 8.0f);
  EXPECT_EQ(drawn[0].V36(7).u, 2.0f);
  EXPECT_EQ(drawn[0].V36(7).nz, 1.0f);
  EXPECT_EQ(drawn[0].V36(35).nx, -1.0f);

  GR_3D_DrawWall(0, 0, 0, 3, 4, 10, -1, 1, 1);
  GR_3D_DrawFloor(0, 0, 0, 0, 5, 0, -1, 1, 1);  // no extent in x and z: nothing
  GR_3D_DrawWall(2, 2, 0, 2, 2, 10, -1, 1, 1);   // nor in x and y
  drawn = Drawn();
  ASSERT_EQ(drawn.size(), 1u);
  drawn[0] = AsFan(drawn[0]);
  EXPECT_EQ(drawn[0].kind, PR_TRIANGLEFAN);
  EXPECT_EQ(drawn[0].V36(0).nx, 0.8f);
  EXPECT_EQ(drawn[0].V36(0).ny, -0.6f);
  EXPECT_FALSE(GR_GetTexRepeat());
}
