// Debug drawing of the world and of one body into the vertex batch (no
// device: the batch keeps what was drawn).
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Files/Physics/PhysicsDebugRender.h"
#include "PhysicsBuiltinTest.h"

namespace {

class PhysicsDebugDraw : public PhysicsBuiltinTest {
 protected:
  void SetUp() override {
    PhysicsBuiltinTest::SetUp();
    GR_FlushBatch();
    g_GRBatch.kind = -1;
    g_GRBatch.count = 0;
    AddObject(0, "crate");
    Pairs();
    MakeWorld(0.01f, 60);  // 100 pixels a metre
  }
  void TearDown() override {
    g_GRBatch.kind = -1;
    g_GRBatch.count = 0;
    PhysicsBuiltinTest::TearDown();
  }
  const GR_Vertex16* Lines() const { return reinterpret_cast<const GR_Vertex16*>(g_GRBatch.staging); }
};

TEST(PhysicsDebugColours, ComponentsTimes256KeepTheirLowByte) {
  EXPECT_EQ(PhysicsDebug_Colour(b2Color(1.0f, 0.9f, 0.0f)), 230 << 8);
  EXPECT_EQ(PhysicsDebug_Colour(b2Color(0.5f, 0.0f, 0.25f)), 128 | 64 << 16);
  const struct {
    uint32_t engine, library;
  } kFlags[] = {{1, 1}, {2, 2}, {4, 16}, {8, 4}, {16, 0}, {32, 0}, {64, 8}, {127, 31}};
  for (const auto& f : kFlags) EXPECT_EQ(PhysicsDebug_LibraryFlags(f.engine), f.library) << f.engine;
}

TEST_F(PhysicsDebugDraw, WorldDrawingFollowsTheFlags) {
  CInstance* crate = m_room->CreateInstance(100, 100, 0);
  BindBox(crate, 10, 10, 1);
  CallBuiltinReal("physics_world_draw_debug", {16});
  CallBuiltinReal("physics_world_draw_debug", {32});
  EXPECT_EQ(g_GRBatch.count, 0);
  Draw_SetColour(0x123456);
  CallBuiltinReal("physics_world_draw_debug", {1});
  // A solid polygon: two triangles of the box, in pixels.
  EXPECT_GT(g_GRBatch.count, 0);
  EXPECT_NE(Draw_GetColour() & 0xFFFFFF, 0x123456u);  // the library's colour stays set
  EXPECT_EQ(World()->m_debugRender->GetFlags(), 0u);
  EXPECT_EQ(Report("physics_world_draw_debug", {1}), "");
}

TEST_F(PhysicsDebugDraw, BodyDrawingShowsShapesAndARevoluteCross) {
  CInstance* a = m_room->CreateInstance(100, 100, 0);
  CInstance* b = m_room->CreateInstance(200, 100, 0);
  BindBox(a, 10, 10, 1);
  BindBox(b, 10, 10, 1);
  ASSERT_GT(CallBuiltinReal("physics_joint_revolute_create", {double(a->m_id), double(b->m_id), 150, 120, 0, 0, 0, 0, 0, 0, 0}), 0);
  CallBuiltinReal("physics_draw_debug", {}, a, a);
  ASSERT_EQ(g_GRBatch.kind, PR_LINELIST);
  ASSERT_EQ(g_GRBatch.count, 12);  // four box edges, then the cross
  const GR_Vertex16* v = Lines();
  // Lines carry the primitive drawing's pixel offset: compare to the corner.
  const float ox = v[0].x - 90, oy = v[0].y - 90;
  EXPECT_NEAR(ox, oy, 1e-3);
  // The cross is 4 x 4 pixels around the anchor whatever the scale.
  EXPECT_NEAR(v[8].x - ox, 148, 1e-3);
  EXPECT_NEAR(v[8].y - oy, 118, 1e-3);
  EXPECT_NEAR(v[9].x - ox, 152, 1e-3);
  EXPECT_NEAR(v[9].y - oy, 122, 1e-3);
  EXPECT_NEAR(v[10].y - oy, 122, 1e-3);
  EXPECT_NEAR(v[11].y - oy, 118, 1e-3);

  // Without a body: nothing; without a world: the message.
  g_GRBatch.count = 0;
  CInstance* bare = m_room->CreateInstance(0, 0, 0);
  EXPECT_EQ(Report("physics_draw_debug", {}, bare), "");
  EXPECT_EQ(g_GRBatch.count, 0);
}

TEST_F(PhysicsDebugDraw, ACircleIsDrawnAroundTheBodyOrigin) {
  CInstance* ball = m_room->CreateInstance(100, 100, 0);
  Bind(ball, [](CPhysicsFixture* f, float s) {
    f->SetCircleShape(10 * s);
    f->density = 1;
  }, 30, 0);  // the body origin is 30 pixels left of the instance
  Draw_Line(0, 0, 0, 0);
  const float ox = Lines()[0].x;  // the primitive drawing's pixel offset
  g_GRBatch.count = 0;
  g_GRBatch.kind = -1;
  CallBuiltinReal("physics_draw_debug", {}, ball, ball);
  ASSERT_GT(g_GRBatch.count, 0);
  const GR_Vertex16* v = Lines();
  float minX = 1e9f, maxX = -1e9f;
  for (int i = 0; i < g_GRBatch.count; i++) minX = std::min(minX, v[i].x), maxX = std::max(maxX, v[i].x);
  EXPECT_NEAR((minX + maxX) / 2 - ox, 70, 0.5);
}

}  // namespace
