// Drawing particle systems: the quads of the built-in shapes as they leave the
// vertex batch (size and scale, whole-pixel centres, turning, the order, the
// blend switches, particles that cannot be drawn), sprites, and a burst drawn
// on OpenGL and read back.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Draw.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/ByteRead.h"
#include "Platform/EngineSettings.h"
#include "Platform/Random.h"
#include "tests/Files/Graphics_API/DrawCapture.h"

namespace {

struct Box {
  float left, top, right, bottom;
};

// Bounds of one quad, which is six vertices; `first` is a vertex index, so the second quad of a
// draw starts at 6. The box begins inside out, so the first vertex replaces all four sides.
Box BoxOf(const batchtest::CapturedDraw& d, int first) {
  Box b{1e9f, 1e9f, -1e9f, -1e9f};
  for (int i = first; i < first + 6; ++i) {
    const GR_Vertex24& v = d.V24(i);
    b.left = std::min(b.left, v.x), b.right = std::max(b.right, v.x);
    b.top = std::min(b.top, v.y), b.bottom = std::max(b.bottom, v.y);
  }
  return b;
}

class ParticleDraw : public batchtest::DrawCapture {
 protected:
  // Returns early when the base could not start, leaving ps at -1. The built-in images are loaded
  // before Particle_InitShapes, which sets up the shapes drawn from them. The last Drawn() throws
  // away whatever setting up has put in the capture, so a test sees only its own draws.
  void SetUp() override {
    DrawCapture::SetUp();
    if (!started) return;
    GR_SetViewArea(0, 0, kSize, kSize, 0);
    BuiltinImages_Init(BuiltinImages_Blob());
    Particle_Init();
    Particle_InitShapes();
    Random_SetSeed(7);
    ps = ParticleSystem_Create(-1, true);
    Drawn();
  }
  // The systems are freed before the base shuts down what it started.
  void TearDown() override {
    ParticleSystem_FreeAll();
    DrawCapture::TearDown();
  }

  // A type of one shape that neither moves nor changes: life 100, size `size`.
  static int32_t Shape(int32_t shape, float size = 1, bool additive = false) {
    const int32_t t = ParticleType_Create();
    ParticleType_SetShape(t, shape);
    // Equal minimum and maximum leave nothing to chance, so the tests can compute the quads
    // exactly.
    ParticleType_SetSize(t, size, size, 0, 0);
    ParticleType_SetBlend(t, additive);
    return t;
  }

  int32_t ps = -1;
};

TEST_F(ParticleDraw, ShapeQuadsAreScaledAndCentredOnWholePixels) {
  // A shape image is 64 pixels square, so the first case is 64 * 0.5 * 2 = 64 wide and 64 * 0.5 *
  // 1 = 32 high around (100, 50): 68 to 132 and 34 to 66. In the third case -10.7 becomes -10, not
  // -11, which gives -42 to 22.
  struct Case {
    float x, y, size, xScale, yScale;
    Box expect;
  } cases[] = {
      {100, 50, 0.5f, 2, 1, {68, 34, 132, 66}},      // 64 x 32
      {10.7f, 0, 1, 1, 1, {-22, -32, 42, 32}},       // centred on 10
      {-10.7f, 5.9f, 1, 1, 1, {-42, -27, 22, 37}},   // truncated toward zero
      {0, 0, 0.25f, 1, 3, {-8, -24, 8, 24}},
  };
  for (const Case& c : cases) {
    const int32_t t = Shape(PT_SHAPE_DISK, c.size);
    ParticleType_SetScale(t, c.xScale, c.yScale);
    ParticleSystem_CreateParticlesColour(ps, c.x, c.y, t, 0x204080, 1);
    ParticleSystem_Draw(ps);
    const auto draws = Drawn();
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(draws[0].count, 6);
    const Box b = BoxOf(draws[0], 0);
    EXPECT_FLOAT_EQ(b.left, c.expect.left) << c.x;
    EXPECT_FLOAT_EQ(b.top, c.expect.top) << c.x;
    EXPECT_FLOAT_EQ(b.right, c.expect.right) << c.x;
    EXPECT_FLOAT_EQ(b.bottom, c.expect.bottom) << c.x;
    // The colour keeps its byte order and gets the full alpha on top. Vertices 0 and 2 are
    // opposite corners, so u and v show that the whole image is used.
    EXPECT_EQ(draws[0].V24(0).colour, 0xFF204080u);
    EXPECT_FLOAT_EQ(draws[0].V24(0).u, 0.0f);
    EXPECT_FLOAT_EQ(draws[0].V24(2).u, 1.0f);
    EXPECT_FLOAT_EQ(draws[0].V24(2).v, 1.0f);
    // All cases share one system; without this the next draw would hold 12 vertices instead of 6.
    ParticleSystem_ClearParticles(ps);
  }
}

TEST_F(ParticleDraw, FarAwayParticlesAreHeldToTheRangeOfPixels) {
  const int32_t t = Shape(PT_SHAPE_DISK);
  // Converting a float beyond the range of int is undefined in C++, so the centre has to be
  // limited to the 32-bit range first. Floats of this size lie more than 100 apart, so taking off
  // the half size of 32 is lost in rounding.
  ParticleSystem_CreateParticles(ps, 1e30f, -1e30f, t, 1);
  ParticleSystem_Draw(ps);
  const auto draws = Drawn();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_FLOAT_EQ(draws[0].V24(0).x, 2147483647.0f - 32);
  EXPECT_FLOAT_EQ(draws[0].V24(0).y, -2147483648.0f - 32);
}

TEST_F(ParticleDraw, TheSystemOffsetAlphaAndTurningOfAShape) {
  const int32_t t = Shape(PT_SHAPE_LINE);
  ParticleType_SetOrientation(t, 90, 90, 0, 0, false);
  ParticleType_SetAlpha1(t, 0.5f);
  ParticleSystem_CreateParticles(ps, 0, 0, t, 1);
  // The particle is at (0, 0) and the system at (20, 30), so the quad's centre is (20, 30) and its
  // half size 32.
  ParticleSystem_SetPosition(ps, 20, 30);
  ParticleSystem_Draw(ps);
  auto draws = Drawn();
  ASSERT_EQ(draws.size(), 1u);
  // A quarter turn: the texture's top edge (u from 0 to 1) now runs upward
  // along the quad's left side, so the line stands upright.
  EXPECT_NEAR(draws[0].V24(0).x, 20 - 32, 1e-4);
  EXPECT_NEAR(draws[0].V24(0).y, 30 + 32, 1e-4);
  EXPECT_NEAR(draws[0].V24(1).x, 20 - 32, 1e-4);
  EXPECT_NEAR(draws[0].V24(1).y, 30 - 32, 1e-4);
  // 0.5 * 255 is 127.5, cut down to 127.
  EXPECT_EQ(draws[0].V24(0).colour >> 24, 127u);

  // Under the threshold the corners stay axis-aligned.
  ParticleType_SetOrientation(t, 0.00005f, 0.00005f, 0, 0, false);
  // The particle carries an angle of its own, so it is set here as well as on the type.
  ParticleSystem_Get(ps)->particles[0].angle = 0.00005f;
  ParticleSystem_Draw(ps);
  draws = Drawn();
  ASSERT_EQ(draws.size(), 1u);
  // 20 - 32 = -12 and 30 - 32 = -2. Vertices 0 and 1 share the same y, so the top edge is level
  // again.
  EXPECT_FLOAT_EQ(draws[0].V24(0).x, -12.0f);
  EXPECT_FLOAT_EQ(draws[0].V24(0).y, -2.0f);
  EXPECT_FLOAT_EQ(draws[0].V24(1).y, -2.0f);
}

TEST_F(ParticleDraw, NewestFirstDrawsTheLastParticleUnderneath) {
  const int32_t t = Shape(PT_SHAPE_SQUARE, 0.125f);
  ParticleSystem_CreateParticles(ps, 10, 10, t, 1);
  ParticleSystem_CreateParticles(ps, 40, 40, t, 1);
  ParticleSystem_Draw(ps);
  auto draws = Drawn();
  ASSERT_EQ(draws.size(), 1u);
  // Same image and same blend, so both quads share one draw, and their place in it is the drawing
  // order.
  ASSERT_EQ(draws[0].count, 12);
  // The quads are 64 * 0.125 = 8 wide, so the first particle begins at 10 - 4 = 6. With the order
  // reversed the quad at 40 - 4 = 36 comes first and lies underneath.
  EXPECT_FLOAT_EQ(BoxOf(draws[0], 0).left, 6.0f);
  ParticleSystem_SetDrawOrder(ps, false);
  ParticleSystem_Draw(ps);
  draws = Drawn();
  ASSERT_EQ(draws[0].count, 12);
  EXPECT_FLOAT_EQ(BoxOf(draws[0], 0).left, 36.0f);
}

TEST_F(ParticleDraw, AlternatingBlendsSwitchAtEveryParticleAndEndNormal) {
  const int32_t add = Shape(PT_SHAPE_DISK, 0.1f, true), normal = Shape(PT_SHAPE_DISK, 0.1f, false);
  // Even particles are additive and odd ones normal, so every neighbour differs and four particles
  // need four draws.
  for (int i = 0; i < 4; ++i) ParticleSystem_CreateParticles(ps, 10.0f * i, 0, i % 2 ? normal : add, 1);
  ParticleSystem_Draw(ps);
  EXPECT_EQ(GPUState_GetRenderState(GPURS_DESTBLEND), 6u);
  EXPECT_EQ(Drawn().size(), 4u);
  // One blend throughout: one draw.
  ParticleSystem_ClearParticles(ps);
  ParticleSystem_CreateParticles(ps, 0, 0, add, 3);
  ParticleSystem_Draw(ps);
  // This is the telling check of the blend state: the particles are all additive, so the normal
  // value can only come from the reset after the last one. In the first half the last particle was
  // normal anyway.
  EXPECT_EQ(GPUState_GetRenderState(GPURS_DESTBLEND), 6u);
  EXPECT_EQ(Drawn().size(), 1u);
}

TEST_F(ParticleDraw, ParticlesThatCannotBeDrawnAreSkippedAndDrawingGoesOn) {
  const int32_t add = Shape(PT_SHAPE_DISK, 0.1f, true);
  const int32_t lifeless = Shape(PT_SHAPE_DISK, 0.1f);
  // A life of 0 is one of the reasons for a particle to be skipped, next to a shape without an
  // image and a type that is gone.
  ParticleType_SetLife(lifeless, 0, 0);
  const int32_t badShape = Shape(20, 0.1f);
  const int32_t notASprite = Shape(PT_SHAPE_SQUARE, 0.1f);
  ParticleType_SetSprite(notASprite, 999, true, false, false);  // no such sprite: the shape stays
  const int32_t gone = Shape(PT_SHAPE_DISK, 0.1f);
  ParticleSystem_CreateParticles(ps, 0, 0, add, 1);
  ParticleSystem_CreateParticles(ps, 0, 0, lifeless, 1);
  ParticleSystem_CreateParticles(ps, 0, 0, badShape, 1);
  ParticleSystem_CreateParticles(ps, 0, 0, gone, 1);
  ParticleSystem_CreateParticles(ps, 30, 30, notASprite, 1);
  // Destroyed only after its particle was made, so the system holds a particle whose type no
  // longer exists.
  ParticleType_Destroy(gone);
  ParticleSystem_Draw(ps);
  const auto draws = Drawn();
  ASSERT_EQ(draws.size(), 2u);  // the additive disk, then the square in normal blending
  EXPECT_EQ(draws[1].count, 6);
  // The square is 64 * 0.1 = 6.4 wide, half of which is 3.2. That it is drawn at all shows that
  // the three skipped particles before it did not end the loop.
  EXPECT_FLOAT_EQ(BoxOf(draws[1], 0).left, 30 - 3.2f);
  EXPECT_EQ(GPUState_GetRenderState(GPURS_DESTBLEND), 6u);
}

TEST_F(ParticleDraw, SpritesAreCentredWhereTheParticleIs) {
  const int32_t sprite = Sprite_AddEmpty();
  // A strip 16 wide and 4 high, cut into four frames. The origin at (2, 2) is the middle of a
  // frame, which puts the particle's position at the centre of the quad.
  std::vector<uint32_t> pixels(16 * 4, 0xFFFFFFFFu);  // four 4 x 4 frames
  SpriteLoadOptions o;
  o.frameCount = 4;
  o.xOrigin = o.yOrigin = 2;
  ASSERT_TRUE(Sprite_Data(sprite)->LoadFromPixels(reinterpret_cast<const uint8_t*>(pixels.data()), 16, 4, o));
  const int32_t t = ParticleType_Create();
  ParticleType_SetSprite(t, sprite, true, false, false);
  ParticleSystem_CreateParticles(ps, 10.7f, 0, t, 1);
  ParticleSystem_CreateParticles(ps, 40.3f, 0, t, 1);  // sprites are culled by the view: both inside it
  ParticleSystem_Draw(ps);
  const auto draws = Drawn();
  ASSERT_EQ(draws.size(), 1u);
  ASSERT_EQ(draws[0].count, 12);
  const Box a = BoxOf(draws[0], 0), b = BoxOf(draws[0], 6);
  // Unlike the shapes, sprites keep the fraction: the centre is 10.7 and not 10.
  EXPECT_NEAR((a.left + a.right) / 2, 10.7f, 1e-4);
  EXPECT_NEAR(a.right - a.left, 4.0f, 1e-4);
  EXPECT_NEAR((b.left + b.right) / 2, 40.3f, 1e-4);
  Sprite_Delete(sprite);
}

TEST_F(ParticleDraw, ASystemOnALayerIsDrawnWithItsLayerWhileAutomaticDrawIsOn) {
  Layers_ResetIds();
  g_LayerMode = true;
  auto room = std::make_unique<CRoom>();
  room->AddLayer(1, 0, "Below");
  g_RunRoom = room.get();
  // The first argument is the layer's id. The fixture's own system was made with -1 and has no
  // particles, so it adds nothing to the draws counted here.
  const int32_t onLayer = ParticleSystem_Create(1, true);
  const int32_t t = Shape(PT_SHAPE_DISK, 0.25f);
  ParticleSystem_CreateParticles(onLayer, 16, 16, t, 1);
  VisibleArea area;
  area.right = area.bottom = kSize;
  Layers_Draw(area);
  auto draws = Drawn();
  ASSERT_EQ(draws.size(), 1u);
  // 64 * 0.25 = 16 wide around 16, so the left side is at 8.
  EXPECT_FLOAT_EQ(BoxOf(draws[0], 0).left, 8.0f);
  ParticleSystem_SetAutomaticDraw(onLayer, false);
  Layers_Draw(area);
  EXPECT_TRUE(Drawn().empty());
  // part_system_drawit draws it all the same.
  ParticleSystem_Draw(onLayer);
  EXPECT_EQ(Drawn().size(), 1u);
  // The system on the layer has to go before the room that owns the layer does.
  Particle_Init();
  g_RunRoom = nullptr;
  room.reset();
  g_LayerMode = false;
  Layers_ResetIds();
}

// ---------------------------------------------------------------------------
// On OpenGL: a burst read back from the frame.

class ParticlePixels : public batchtest::BatchDevice {
 protected:
  // Without a real device there are no pixels to read, so nothing is set up and the tests skip
  // themselves through BATCH_DEVICE_OR_SKIP.
  void SetUp() override {
    BatchDevice::SetUp();
    if (!started || g_GR.device->IsNull()) return;
    GR_SetViewArea(0, 0, kSize, kSize, 0);
    BuiltinImages_Init(BuiltinImages_Blob());
    Particle_Init();
    Particle_InitShapes();
    Draw_InitState();
    Random_SetSeed(99);
  }
  void TearDown() override {
    ParticleSystem_FreeAll();
    Draw_InitState();
    BatchDevice::TearDown();
  }
};

TEST_F(ParticlePixels, ABurstOfDisksLandsInsideItsRegion) {
  BATCH_DEVICE_OR_SKIP();
  Draw_ClearAlpha(0x000000, 1.0f);
  const int32_t ps = ParticleSystem_Create(-1, true);
  const int32_t t = ParticleType_Create();
  ParticleType_SetShape(t, PT_SHAPE_DISK);
  ParticleType_SetSize(t, 0.125f, 0.125f, 0, 0);  // 8 x 8 quads
  ParticleType_SetColour1(t, 0x0000FF);           // red
  const int32_t em = ParticleEmitter_Create(ps);
  // Centres fall within 20 to 44, and an 8 x 8 quad reaches 4 further, so pixels 16 to 47 can be
  // touched. The bounds checked below, 15 to 48, leave one pixel to spare on each side.
  ParticleEmitter_SetRegion(ps, em, 20, 44, 20, 44, PS_SHAPE_ELLIPSE, PS_DISTR_LINEAR);
  ParticleEmitter_Burst(ps, em, t, 12);
  ParticleSystem_Draw(ps);
  // The quads wait in the batch until it is flushed; pixels read before that would still show the
  // cleared frame.
  GR_FlushBatch();

  // Every particle's centre pixel is red; nothing lies outside the region's reach.
  for (const Particle& p : ParticleSystem_Get(ps)->particles)
    EXPECT_EQ(Pixel(static_cast<int>(p.x), static_cast<int>(p.y)), 0xFF0000FFu) << p.x << "," << p.y;
  int red = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      // Pixels read as alpha, blue, green, red from the top byte down, so opaque red is
      // 0xFF0000FF. The mask below picks out blue and green, and lets the darker reds of soft
      // edges pass.
      const uint32_t px = Pixel(x, y);
      if (px == 0xFF000000u) continue;
      ++red;
      EXPECT_TRUE(x >= 15 && x <= 48 && y >= 15 && y <= 48) << x << "," << y;
      EXPECT_EQ(px & 0xFFFF00u, 0u) << x << "," << y;  // only red
    }
  // A disk 8 across covers about 50 pixels, so 12 of them could reach 600. The low limit allows
  // for the disks overlapping.
  EXPECT_GT(red, 12 * 10);

  // A disk's corner is clear: the shape is in the texture's alpha.
  ParticleSystem_ClearParticles(ps);
  // Clearing the particles does not touch the frame, where the earlier disks are still to be seen.
  Draw_ClearAlpha(0x000000, 1.0f);
  ParticleSystem_CreateParticles(ps, 32, 32, t, 1);
  ParticleSystem_Draw(ps);
  GR_FlushBatch();
  EXPECT_EQ(Pixel(32, 32), 0xFF0000FFu);
  // The quad runs from 28 to 36, so this is its corner pixel, which a square would have coloured.
  EXPECT_EQ(Pixel(28, 28), 0xFF000000u);
}

TEST_F(ParticlePixels, AdditiveParticlesAddToWhatIsBeneath) {
  BATCH_DEVICE_OR_SKIP();
  Draw_ClearAlpha(0x000000, 1.0f);
  const int32_t ps = ParticleSystem_Create(-1, true);
  const int32_t blue = ParticleType_Create(), red = ParticleType_Create();
  for (int32_t t : {blue, red}) {
    ParticleType_SetShape(t, PT_SHAPE_SQUARE);
    // 64 * 0.25 = 16 wide: blue covers x from 24 to 40 and red from 28 to 44. So 34 lies in both,
    // 25 in blue only and 42 in red only.
    ParticleType_SetSize(t, 0.25f, 0.25f, 0, 0);
  }
  ParticleType_SetColour1(blue, 0xFF0000);
  ParticleType_SetColour1(red, 0x0000FF);
  ParticleType_SetBlend(red, true);
  ParticleSystem_CreateParticles(ps, 32, 32, blue, 1);
  // Made second and so drawn second. The other way round the opaque blue would cover the red
  // instead of being added to.
  ParticleSystem_CreateParticles(ps, 36, 32, red, 1);
  ParticleSystem_Draw(ps);
  GR_FlushBatch();
  EXPECT_EQ(Pixel(34, 32), 0xFFFF00FFu);  // blue + red
  EXPECT_EQ(Pixel(25, 32), 0xFFFF0000u);  // blue alone
  EXPECT_EQ(Pixel(42, 32), 0xFF0000FFu);  // red alone
}

}  // namespace

namespace {

// The fourteen shape images as the blob holds them: white, the picture in alpha.
TEST(ParticleShapes, EachImageHasItsShape) {
  const uint8_t* blob = BuiltinImages_Blob();
  auto alpha = [&](int shape, int x, int y) {
    // The table of 8-byte entries begins at byte 8, and a shape uses the entry after its own
    // number: shape 0 reads its image offset at byte 16. In the image 16 bytes come before the
    // pixels, 64 to a row and 4 bytes each, with alpha as the fourth.
    const uint32_t offset = Bytes_U32(blob + 8 + 8 * (shape + 1));
    return static_cast<int>(blob[offset + 16 + (y * 64 + x) * 4 + 3]);
  };
  struct Shape {
    int shape;
    int maxAlpha;       // the brightest pixel
    int centre;         // alpha at (32, 32): -1 for "clear", 255 for "opaque", 0 not checked
    bool cornersClear;  // (1, 1) and (62, 62)
  } shapes[] = {
      {PT_SHAPE_PIXEL, 255, 255, true},     {PT_SHAPE_DISK, 255, 255, true},   {PT_SHAPE_SQUARE, 255, 255, false},
      {PT_SHAPE_LINE, 255, 255, true},      {PT_SHAPE_STAR, 222, 0, true},     {PT_SHAPE_CIRCLE, 206, -1, true},
      {PT_SHAPE_RING, 239, -1, true},       {PT_SHAPE_SPHERE, 239, 0, true},   {PT_SHAPE_FLARE, 255, 255, true},
      {PT_SHAPE_SPARK, 255, 255, true},     {PT_SHAPE_EXPLOSION, 255, 0, true}, {PT_SHAPE_CLOUD, 92, 0, true},
      {PT_SHAPE_SMOKE, 206, 0, true},       {PT_SHAPE_SNOW, 255, 255, true},
  };
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.shape);
    int max = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) max = std::max(max, alpha(s.shape, x, y));
    EXPECT_LE(max, s.maxAlpha);
    // The peak may fall short of the listed value by up to a third: for the star, 222 * 2 / 3 =
    // 148 is still enough.
    EXPECT_GE(max, s.maxAlpha * 2 / 3);
    if (s.centre == 255) { EXPECT_EQ(alpha(s.shape, 32, 32), 255); }
    if (s.centre == -1) { EXPECT_EQ(alpha(s.shape, 32, 32), 0); }
    // The square fills its corners and is the one shape exempt from this.
    if (s.cornersClear) {
      EXPECT_EQ(alpha(s.shape, 1, 1), 0);
      EXPECT_EQ(alpha(s.shape, 62, 62), 0);
    }
  }
  // The pixel is a few pixels only; the line lies flat; the sphere fades outward.
  EXPECT_EQ(alpha(PT_SHAPE_PIXEL, 35, 32), 0);
  EXPECT_GT(alpha(PT_SHAPE_LINE, 20, 32), 200);
  // Twelve pixels from the centre along x the line is bright, and twelve along y it is clear.
  EXPECT_EQ(alpha(PT_SHAPE_LINE, 32, 20), 0);
  EXPECT_GT(alpha(PT_SHAPE_SPHERE, 32, 32), alpha(PT_SHAPE_SPHERE, 32, 45));
  EXPECT_GT(alpha(PT_SHAPE_SNOW, 32, 8), 200);  // a lobe toward the top
  EXPECT_EQ(alpha(PT_SHAPE_SNOW, 12, 12), 0);   // none on the diagonals
}

}  // namespace
