// Particles drawn as sprite frames, as the draws leave the vertex batch on
// the null device: selection by type mask and category, corners from the
// frame's trim and origin, colours, and the rotation threshold.
#include <cmath>

#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Physics/PhysicsParticles.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "tests/Files/Sprite/SpriteTestSupport.h"

namespace {

class PhysicsParticleDraw : public spritetest::SpriteTest {
 protected:
  void Add(uint32_t flags, float x, float y, int32_t category, uint8_t red) {
    const uint8_t colour[4] = {red, 2, 3, 128};
    world.Particles()->Create(flags, x * 0.1f, y * 0.1f, 0, 0, colour, category);
  }
  CPhysicsWorld world{0.1f, 60};
};

TEST_F(PhysicsParticleDraw, SelectionCornersAndColours) {
  BATCH_DEVICE_OR_SKIP();
  int32_t sprite = -1;
  CSprite* s = MakeSprite(2, 4, 6, &sprite);
  s->m_xOrigin = 2;
  s->m_yOrigin = 3;
  Add(0, 10, 10, 1, 10);  // flags 0 pass every mask
  Add(4, 20, 20, 2, 20);
  Add(8, 30, 30, 1, 30);

  world.DrawParticles(4, 0, sprite, 3);  // frame 3 mod 2 = 1
  std::vector<batchtest::CapturedDraw> d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  ASSERT_EQ(d[0].count, 12);  // particles 0 and 1
  EXPECT_EQ(FrameOf(s, d[0]), 1);
  const GR_Vertex24& tl = d[0].V24(0);
  const GR_Vertex24& br = d[0].V24(2);
  EXPECT_NEAR(tl.x, 10 - 2 + s->m_frameList[1]->xOffset, 1e-3);
  EXPECT_NEAR(tl.y, 10 - 3 + s->m_frameList[1]->yOffset, 1e-3);
  EXPECT_NEAR(br.x - tl.x, s->m_frameList[1]->cropWidth, 1e-3);
  EXPECT_NEAR(br.y - tl.y, s->m_frameList[1]->cropHeight, 1e-3);
  EXPECT_EQ(tl.colour, 0x80030200u | 10u);  // each particle's own colour
  EXPECT_EQ(d[0].V24(6).colour, 0x80030200u | 20u);
  EXPECT_EQ(d[0].V24(0).z, g_GRView.depth2D);

  world.DrawParticles(0xFF, 1, sprite, -1);  // category 1: particles 0 and 2; frame -1 wraps to 1
  d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].count, 12);
  EXPECT_EQ(FrameOf(s, d[0]), 1);
  world.DrawParticles(16, 2, sprite, 0);  // particle 1 has flags 4: nothing
  EXPECT_TRUE(Drawn().empty());

  // The ext form: one colour, scaled, and unrotated below 0.001 radians.
  world.DrawParticlesExt(0xFF, 0, sprite, 0, 2, 2, 0.0005f, 0x0000FF, 2.0f);
  d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  ASSERT_EQ(d[0].count, 18);
  EXPECT_EQ(d[0].V24(0).colour, 0xFF0000FFu);
  EXPECT_EQ(d[0].V24(0).y, d[0].V24(1).y);
  EXPECT_NEAR(d[0].V24(2).x - d[0].V24(0).x, 2 * s->m_frameList[0]->cropWidth, 1e-3);
  world.DrawParticlesExt(0xFF, 0, sprite, 0, 1, 1, 0.5f, 0xFFFFFF, 1);
  d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_NE(d[0].V24(0).y, d[0].V24(1).y);

  world.DrawParticles(0xFF, 0, sprite + 50, 0);  // no such sprite
  EXPECT_TRUE(Drawn().empty());
}

}  // namespace
