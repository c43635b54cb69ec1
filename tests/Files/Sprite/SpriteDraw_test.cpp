// Sprite drawing as it leaves the vertex batch on the null device: which
// frame a subimage draws, culling against the view and its exceptions, the
// routines' placements, and the sprite routines of compiled code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "Files/Code/Error.h"
#include "Files/Graphics/Draw_Sprites.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Instance/Instance.h"
#include "Platform/EngineSettings.h"
#include "support/ProfilerSections.h"
#include "tests/Files/Sprite/SpriteTestSupport.h"

using spritetest::SpriteTest;

namespace {

struct Box {
  float left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
};
Box BoxOf(const batchtest::CapturedDraw& d) {
  Box b;
  for (int i = 0; i < d.count; ++i) {
    const GR_Vertex24& v = d.V24(i);
    b.left = std::min(b.left, v.x), b.right = std::max(b.right, v.x);
    b.top = std::min(b.top, v.y), b.bottom = std::max(b.bottom, v.y);
  }
  return b;
}

class SpriteDraw : public SpriteTest {
 protected:
  void TearDown() override {
    GR_Set3DMode(false);
    g_LayerMode = false;
    g_CameraManager.Clear();
    SpriteTest::TearDown();
  }
  // The frames drawn since the last call, in order.
  std::vector<int> FramesDrawn(const CSprite* s) {
    std::vector<int> frames;
    for (const auto& d : Drawn())
      for (int q = 0; q < d.count / 6; ++q) frames.push_back(FrameOf(s, d));
    return frames;
  }
};

}  // namespace

TEST_F(SpriteDraw, SubimagesFloorInDrawExtAndTruncateForInstances) {
  BATCH_DEVICE_OR_SKIP();
  CSprite* s = MakeSprite(3, 4, 4);
  struct Case {
    float subimage;
    int ext, instance;
  };
  const Case cases[] = {{0.0f, 0, 0},  {2.99f, 2, 2}, {-0.5f, 2, 0}, {7.9f, 1, 1},
                        {-1.5f, 1, 2}, {-3.0f, 0, 0}, {3e9f, 0, 0},  {-3e9f, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subimage);
    s->DrawExt(c.subimage, 20, 20, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(FramesDrawn(s), std::vector<int>{c.ext});
    CInstance inst(20, 20, 100000, -1, false);
    inst.SetImageIndex(c.subimage);
    s->DrawInstance(&inst);
    EXPECT_EQ(FramesDrawn(s), std::vector<int>{c.instance});
  }
  // 3e9 and -3e9 are multiples of 3: frame 0 both ways.
}

TEST_F(SpriteDraw, RoutinesTimeThemselvesInTheProfiler) {
  BATCH_DEVICE_OR_SKIP();
  CSprite* s = MakeSprite(2, 4, 4);
  CInstance inst(20, 20, 100000, -1, false);
  struct Case {
    const char* routine;
    std::function<void()> draw;
    const char* section;
  } cases[] = {
      {"DrawExt", [&] { s->DrawExt(0, 20, 20, 1, 1, 0, 0xFFFFFF, 1); }, "SpriteDraw"},
      {"DrawInstance", [&] { s->DrawInstance(&inst); }, "SpriteDraw"},
      {"DrawSimple", [&] { s->DrawSimple(1, 20, 20); }, "SpriteDrawSimple"},
      {"DrawInstanceSimple", [&] { s->DrawInstanceSimple(&inst); }, "SpriteDrawSimple"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProfilerSectionsEntered(c.draw), std::set<std::string>{c.section}) << c.routine;
    EXPECT_EQ(FramesDrawn(s).size(), 1u) << c.routine;
  }
}

TEST_F(SpriteDraw, CullingByTheBoundingRadiusAndItsExceptions) {
  BATCH_DEVICE_OR_SKIP();
  // 12 x 16 with the origin at a corner: radius sqrt(144 + 256) = 20.
  CSprite* s = MakeSprite(1, 12, 16);
  ASSERT_EQ(s->m_boundingRadius, 20);
  auto drawsAt = [&](float x, float xscale = 1.0f) {
    s->DrawExt(0, x, 10, xscale, 1, 0, 0xFFFFFF, 1);
    return !Drawn().empty();
  };
  EXPECT_FALSE(drawsAt(-25));  // left 0: 20 < 25
  EXPECT_TRUE(drawsAt(-20));
  EXPECT_TRUE(drawsAt(-25, 2.0f));   // the scaled radius reaches
  EXPECT_TRUE(drawsAt(-25, -2.0f));  // by its size, whatever the sign
  EXPECT_FALSE(drawsAt(64 + 21));    // right side: the view is 64 wide

  GR_Set3DMode(true);
  EXPECT_TRUE(drawsAt(-25));
  s->DrawSimple(0, -25, 10);  // 3D mode alone does not stop the plain draw's test
  EXPECT_TRUE(Drawn().empty());
  GR_Set3DMode(false);

  GR_SetProjectionPerspective(0, 0, kSize, kSize, 0);
  EXPECT_TRUE(drawsAt(-25));
  s->DrawSimple(0, -25, 10);
  EXPECT_EQ(Drawn().size(), 1u);
  GR_SetViewArea(0, 0, kSize, kSize, 0);

  // Layer mode: drawing with a camera that is not 2D keeps the frame.
  g_LayerMode = true;
  CCamera* camera = g_CameraManager.CreateCamera();
  g_CameraManager.SetActiveCamera(camera->GetId());
  EXPECT_FALSE(drawsAt(-25));
  camera->m_is2D = false;
  EXPECT_TRUE(drawsAt(-25));
  g_LayerMode = false;
  EXPECT_FALSE(drawsAt(-25));  // the camera rule is layer mode's
}

TEST_F(SpriteDraw, RoutinesPlaceAndScaleTheFrame) {
  BATCH_DEVICE_OR_SKIP();
  CSprite* s = MakeSprite(2, 12, 16);
  s->m_xOrigin = 6;
  s->m_yOrigin = 8;

  s->DrawSimple(1, 30, 30);
  auto d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(FrameOf(s, d[0]), 1);
  Box b = BoxOf(d[0]);
  EXPECT_EQ(b.left, 24.0f);
  EXPECT_EQ(b.top, 22.0f);
  EXPECT_EQ(b.right, 36.0f);

  s->DrawExt(0, 30, 30, 2, 0.5f, 0, 0x0000FF, 0.5f);
  d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  b = BoxOf(d[0]);
  EXPECT_EQ(b.left, 18.0f);
  EXPECT_EQ(b.right, 42.0f);
  EXPECT_EQ(b.top, 26.0f);
  EXPECT_EQ(b.bottom, 34.0f);
  EXPECT_EQ(d[0].V24(0).colour, 0x7F0000FFu);

  // Stretched: origin ignored, the size given; nothing for an empty size.
  s->DrawStretched(0, 10, 10, 24, 8, 0xFFFFFF, 1);
  d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  b = BoxOf(d[0]);
  EXPECT_EQ(b.left, 10.0f);
  EXPECT_EQ(b.right, 34.0f);
  EXPECT_EQ(b.bottom, 18.0f);
  s->DrawStretched(0, 10, 10, 0, 8, 0xFFFFFF, 1);
  s->DrawStretched(0, 10, 10, 24, -1, 0xFFFFFF, 1);
  EXPECT_TRUE(Drawn().empty());

  // Frame numbers wrap: -1 is the last frame.
  s->DrawPart(-1, 0, 0, 4, 4, 0, 0, 1, 1, 0xFFFFFF, 1);
  d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(FrameOf(s, d[0]), 1);

  // Run-time frames have page entries of their own, so the corners draw too.
  s->DrawPos(0, 0, 0, 10, 0, 10, 10, 0, 10, 0xFFFFFF, 1);
  EXPECT_EQ(Drawn().size(), 1u);
}

TEST_F(SpriteDraw, AFrameWithoutAnEntryReportsTheSprite) {
  BATCH_DEVICE_OR_SKIP();
  int32_t index = -1;
  CSprite* s = MakeSprite(1, 4, 4, &index);
  // As a data-file sprite whose frame offset was 0.
  for (TPageEntry* e : s->m_frameList) delete e;
  s->m_frameList.assign(1, nullptr);
  s->m_ownsFrameList = false;
  console.lines.clear();
  s->DrawExt(0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
  EXPECT_TRUE(Drawn().empty());
  ASSERT_EQ(console.lines.size(), 1u);
  EXPECT_EQ(console.lines[0], "Error attempting to draw sprite __newsprite" + std::to_string(index) + "\n");
  s->m_frameList.clear();
}

TEST_F(SpriteDraw, CompiledCodeRoutines) {
  BATCH_DEVICE_OR_SKIP();
  int32_t index = -1;
  CSprite* s = MakeSprite(3, 4, 4, &index);
  CInstance inst(20, 30, 100000, -1, false);
  inst.m_spriteIndex = index;
  inst.SetImageIndex(2.7f);
  inst.m_imageBlend = 0x00FF00;
  inst.m_imageAlpha = 0.5f;
  Draw_Self(&inst);
  auto d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(FrameOf(s, d[0]), 2);
  EXPECT_EQ(d[0].V24(0).colour, 0x7F00FF00u);
  EXPECT_EQ(BoxOf(d[0]).left, 20.0f);
  EXPECT_EQ(g_CurrentDrawInstance, nullptr);

  // A negative image is the instance's, truncated; the colour keeps 24 bits.
  Draw_SpriteExt(&inst, index, -1, 5, 5, 1, 1, 0, static_cast<int32_t>(0xAB123456u), 1);
  d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(FrameOf(s, d[0]), 2);
  EXPECT_EQ(d[0].V24(0).colour, 0xFF123456u);
  Draw_Sprite(&inst, index, 4, 5, 5);
  d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(FrameOf(s, d[0]), 1);

  EXPECT_THROW(Draw_Sprite(&inst, 99, 0, 0, 0), QBTSLException);
  EXPECT_THROW(Draw_SpriteExt(&inst, -1, 0, 0, 0, 1, 1, 0, 0, 1), QBTSLException);
  inst.m_spriteIndex = 42;
  EXPECT_THROW(Draw_Self(&inst), QBTSLException);
  EXPECT_TRUE(Drawn().empty());
}
