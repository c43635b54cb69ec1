// Textured quads: trimming of page entries, part rectangles, rotation
// thresholds, corner ids and tiling, as the quads leave the vertex batch on
// the null device; and the pixels of a turned, scaled, tinted sprite quad on
// OpenGL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Graphics_API/GR_TexturedQuads.h"
#include "tests/Files/Graphics_API/DrawCapture.h"

namespace {

using batchtest::CapturedDraw;

struct Box {
  float left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
};
Box BoxOf(const CapturedDraw& d) {
  Box b;
  for (int i = 0; i < d.count; ++i) {
    const GR_Vertex24& v = d.V24(i);
    b.left = std::min(b.left, v.x), b.right = std::max(b.right, v.x);
    b.top = std::min(b.top, v.y), b.bottom = std::max(b.bottom, v.y);
  }
  return b;
}

class TexturedQuads : public batchtest::DrawCapture {
 protected:
  void SetUp() override {
    DrawCapture::SetUp();
    if (!started) return;
    slot = Slot(64, 64);
    GR_SetViewArea(0, 0, kSize, kSize, 0);
    Drawn();
  }

  // An entry of the 64 x 64 slot: the stored image at (sx, sy) of size sw x sh
  // on the page, placed at (tx, ty) of a 64 x 64 frame, covering tw x th.
  TPageEntry Entry(int16_t sx, int16_t sy, int16_t sw, int16_t sh, int16_t tx, int16_t ty, int16_t tw,
                   int16_t th) const {
    return TPageEntry{sx, sy, sw, sh, tx, ty, tw, th, 64, 64, static_cast<int16_t>(slot)};
  }

  int slot = -1;
};

}  // namespace

TEST_F(TexturedQuads, TrimmedEntryIsPlacedInsideItsFullFrame) {
  BATCH_DEVICE_OR_SKIP();
  // The right half of a 64 x 64 frame, origin at the frame's centre.
  TPageEntry e = Entry(0, 0, 32, 64, 32, 0, 32, 64);
  EXPECT_TRUE(GR_TPE_Draw(&e, 32, 32, 100, 100, 1, 1, 0, 0xFFFFFF, 1));
  auto drawn = Drawn();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].kind, PR_TRIANGLELIST);
  ASSERT_EQ(drawn[0].count, 6);
  EXPECT_EQ(drawn[0].texture, GR_Texture_Get(slot));
  const Box b = BoxOf(drawn[0]);
  EXPECT_EQ(b.left, 100.0f);
  EXPECT_EQ(b.right, 132.0f);
  EXPECT_EQ(b.top, 68.0f);
  EXPECT_EQ(b.bottom, 132.0f);
  // Texture rectangle: the stored image (half the page), corner 0 first.
  EXPECT_EQ(drawn[0].V24(0).u, 0.0f);
  EXPECT_EQ(drawn[0].V24(1).u, 0.5f);
  EXPECT_EQ(drawn[0].V24(2).v, 1.0f);
  EXPECT_EQ(drawn[0].V24(0).colour, 0xFFFFFFFFu);

  // Parts are given in full-frame pixels: the left part lies in the trimmed
  // half; a part across the edge keeps its visible 8 pixels, 8 to the right.
  EXPECT_TRUE(GR_TPE_DrawPart(&e, 0, 0, 16, 16, 100, 100, 1, 1, 0, 0xFFFFFF, 1));
  EXPECT_TRUE(Drawn().empty());
  EXPECT_TRUE(GR_TPE_DrawPart(&e, 24, 0, 16, 16, 100, 100, 1, 1, 0, 0xFFFFFF, 1));
  drawn = Drawn();
  ASSERT_EQ(drawn.size(), 1u);
  const Box p = BoxOf(drawn[0]);
  EXPECT_EQ(p.left, 108.0f);
  EXPECT_EQ(p.right, 116.0f);
  EXPECT_EQ(p.bottom, 116.0f);
  EXPECT_EQ(drawn[0].V24(0).u, 0.0f);
  EXPECT_EQ(drawn[0].V24(1).u, 8.0f / 64);
}

TEST_F(TexturedQuads, PartOfAPagePackedAtHalfSize) {
  BATCH_DEVICE_OR_SKIP();
  // 16 stored texels stretched over 32 target pixels.
  TPageEntry e = Entry(0, 0, 16, 32, 32, 0, 32, 64);
  EXPECT_TRUE(GR_TPE_DrawPart(&e, 40, 0, 8, 8, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
  const auto drawn = Drawn();
  ASSERT_EQ(drawn.size(), 1u);
  // Triangles (0, 1, 3), (1, 2, 3): vertex 0 is corner 0, vertex 1 corner 1.
  EXPECT_EQ(drawn[0].V24(0).u, 4.0f / 64);
  EXPECT_EQ(drawn[0].V24(1).u, 8.0f / 64);
  EXPECT_EQ(drawn[0].V24(1).x, 8.0f);
}

TEST_F(TexturedQuads, TurningAndItsThresholds) {
  BATCH_DEVICE_OR_SKIP();
  // A quarter turn moves the top-right corner above the reference point.
  EXPECT_TRUE(GR_Texture_Draw(slot, 0, 0, 10, 10, 0.25f, 0.25f, static_cast<float>(M_PI / 2), 0xFFFFFF, 1));
  auto drawn = Drawn();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_NEAR(drawn[0].V24(1).x, 10.0f, 1e-5f);
  EXPECT_NEAR(drawn[0].V24(1).y, -6.0f, 1e-5f);
  EXPECT_NEAR(drawn[0].V24(2).x, 26.0f, 1e-5f);  // bottom-right: (16, 16) turned
  EXPECT_NEAR(drawn[0].V24(2).y, -6.0f, 1e-5f);

  // 0.0005 turns a general quad but not a plain one.
  GR_Texture_Draw(slot, 0, 0, 0, 0, 1, 1, 0.0005f, 0xFFFFFF, 1);
  GR_Texture_DrawGeneral(slot, 0, 0, 64, 64, 0, 0, 1, 1, 0.0005f, 1, 2, 3, 4, 1);
  drawn = Drawn();
  ASSERT_EQ(drawn.size(), 1u);  // one texture, one draw
  ASSERT_EQ(drawn[0].count, 12);
  EXPECT_EQ(drawn[0].V24(1).y, 0.0f);
  EXPECT_NE(drawn[0].V24(6 + 1).y, 0.0f);
  EXPECT_EQ(drawn[0].V24(6 + 2).colour, 0xFF000003u);  // corner colours in corner order
}

TEST_F(TexturedQuads, CornerIdsFollowTheCornersWhateverTheTriangleOrder) {
  BATCH_DEVICE_OR_SKIP();
  TPageEntry e = Entry(0, 0, 16, 16, 0, 0, 16, 16);
  Draw_SetCornerIds(true);
  const std::vector<std::pair<const char*, std::function<bool()>>> members = {
      {"TPE_Draw", [&] { return GR_TPE_Draw(&e, 0, 0, 10, 10, 1, 1, 0, 0x808080, 1); }},
      {"TPE_DrawPart", [&] { return GR_TPE_DrawPart(&e, 0, 0, 16, 16, 10, 10, 1, 1, 0, 0x808080, 1); }},
      {"TPE_DrawGeneral",
       [&] { return GR_TPE_DrawGeneral(&e, 0, 0, 16, 16, 10, 10, 1, 1, 0, 0x10001, 0x10001, 0, 0x808080, 0.5f); }},
      {"TPE_DrawPos", [&] { return GR_TPE_DrawPos(&e, 10, 10, 26, 10, 26, 26, 10, 26, 0xFFFFFF, 1); }},
      {"TPE_DrawSimple", [&] { return GR_TPE_DrawSimple(&e, 10, 10); }},
      {"Texture_DrawSimple", [&] { return GR_Texture_DrawSimple(slot, 10, 10); }},
      {"TPE_DrawTiled",
       [&] { return GR_TPE_DrawTiled(&e, 0, 0, 10, 10, 1, 1, false, true, 0, 0, 0, 0, 0xFFFFFF, 1); }},
  };
  for (const auto& [name, draw] : members) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(draw());
    const auto drawn = Drawn();
    ASSERT_FALSE(drawn.empty());
    for (const CapturedDraw& d : drawn) {
      ASSERT_EQ(d.count % 6, 0);
      for (int quad = 0; quad < d.count; quad += 6) {
        // Each quad is axis-aligned here: its corner from where the vertex lies.
        float left = INFINITY, top = INFINITY;
        for (int i = quad; i < quad + 6; ++i) left = std::min(left, d.V24(i).x), top = std::min(top, d.V24(i).y);
        for (int i = quad; i < quad + 6; ++i) {
          const GR_Vertex24& v = d.V24(i);
          const int corner = v.y != top ? (v.x != left ? 2 : 3) : (v.x != left ? 1 : 0);
          EXPECT_EQ(v.colour & 1u, static_cast<uint32_t>(corner & 1)) << i;
          EXPECT_EQ((v.colour >> 16) & 1u, static_cast<uint32_t>(corner >> 1)) << i;
        }
      }
    }
  }
  // The slot members never touch the colour's low bits.
  for (uint32_t colour : {0x000000u, 0x010001u}) {
    GR_Texture_Draw(slot, 0, 0, 0, 0, 1, 1, 0, colour, 1);
    const auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(drawn[0].V24(i).colour, 0xFF000000u | colour);
  }
}

TEST_F(TexturedQuads, InvalidImagesDrawNothing) {
  BATCH_DEVICE_OR_SKIP();
  TPageEntry e = Entry(0, 0, 16, 16, 0, 0, 16, 16);
  TPageEntry lost = e;
  lost.tp = static_cast<int16_t>(slot + 50);
  EXPECT_FALSE(GR_Texture_Draw(-1, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
  EXPECT_FALSE(GR_Texture_DrawSimple(slot + 50, 0, 0));
  EXPECT_FALSE(GR_TPE_Draw(nullptr, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
  EXPECT_FALSE(GR_TPE_DrawPart(&lost, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
  EXPECT_FALSE(GR_TPE_DrawTiled(&e, 0, 0, 0, 0, 0.00005f, 1, true, true, 0, 0, 0, 0, 0xFFFFFF, 1));
  EXPECT_TRUE(Drawn().empty());

  // A slot without a size draws as 8 x 8.
  GR_Texture* record = GR_Texture_GetEntry(slot);
  record->width = 0;
  EXPECT_TRUE(GR_Texture_Draw(slot, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
  EXPECT_EQ(record->width, 8);
  EXPECT_EQ(record->texelWidth, 0.125f);
  const auto drawn = Drawn();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(BoxOf(drawn[0]).right, 8.0f);
  EXPECT_EQ(drawn[0].V24(2).u, 1.0f);
}

TEST_F(TexturedQuads, TilingASlotStartsBeforeTheView) {
  BATCH_DEVICE_OR_SKIP();
  const int small = Slot(32, 16);
  // Across only, from x = 10 with a step of 32: columns at -22, 10 and 42.
  EXPECT_TRUE(GR_Texture_DrawTiled(small, 0, 0, 10, 5, 1, 1, true, false, 0, 0, 64, 64, 0xFFFFFF, 0.5f));
  auto drawn = Drawn();
  ASSERT_EQ(drawn.size(), 3u);  // one fan per tile
  const float columns[3] = {-22, 10, 42};
  for (int i = 0; i < 3; ++i) {
    drawn[i] = AsFan(drawn[i]);
    EXPECT_EQ(drawn[i].kind, PR_TRIANGLEFAN);
    ASSERT_EQ(drawn[i].count, 4);
    EXPECT_EQ(drawn[i].V24(0).x, columns[i]);
    EXPECT_EQ(drawn[i].V24(0).y, 5.0f);
    EXPECT_EQ(drawn[i].V24(2).y, 21.0f);
    EXPECT_EQ(drawn[i].V24(0).colour, 0x80FFFFFFu);  // 0.5 rounds to 128
  }
  // Both ways with an origin: 3 columns x 5 rows (16-pixel steps from -1).
  EXPECT_TRUE(GR_Texture_DrawTiled(small, 4, 4, 10, 15, 1, 1, true, true, 0, 0, 64, 64, 0xFFFFFF, 1));
  drawn = Drawn();
  ASSERT_EQ(drawn.size(), 15u);
  EXPECT_EQ(drawn[0].V24(0).x, -26.0f);
  EXPECT_EQ(drawn[0].V24(0).y, -5.0f);
  EXPECT_FALSE(GR_Texture_DrawTiled(small, 0, 0, 0, 0, 0.01f, 1, true, true, 0, 0, 64, 64, 0xFFFFFF, 1));
  GR_Texture_Free(small);
}

TEST_F(TexturedQuads, TilingAnEntryCoversTheCullRectangle) {
  BATCH_DEVICE_OR_SKIP();
  TPageEntry e = Entry(0, 0, 8, 8, 4, 2, 8, 8);
  e.fullWidth = e.fullHeight = 16;
  // Neither flag: exactly one quad, honouring the origin.
  EXPECT_TRUE(GR_TPE_DrawTiled(&e, 8, 8, 20, 20, 1, 1, false, false, 0, 0, 0, 0, 0xFFFFFF, 1));
  auto drawn = Drawn();
  ASSERT_EQ(drawn.size(), 1u);
  ASSERT_EQ(drawn[0].count, 6);
  EXPECT_EQ(BoxOf(drawn[0]).left, 16.0f);
  EXPECT_EQ(BoxOf(drawn[0]).top, 14.0f);

  // Both ways over the view (0, 0)-(64, 64): 6 x 6 tiles of 16 from -12.
  EXPECT_TRUE(GR_TPE_DrawTiled(&e, 8, 8, 4, 4, 1, 1, true, true, 0, 0, 0, 0, 0xFFFFFF, 1));
  drawn = Drawn();
  ASSERT_EQ(drawn.size(), 1u);
  ASSERT_EQ(drawn[0].count, 36 * 6);
  // Triangles (3, 0, 1), (1, 2, 3): the first vertex is the bottom-left corner.
  EXPECT_EQ(drawn[0].V24(0).x, -12.0f + 4);
  EXPECT_EQ(drawn[0].V24(0).y, -12.0f + 2 + 8);
  EXPECT_EQ(drawn[0].V24(1).y, -12.0f + 2);
  const Box b = BoxOf(drawn[0]);
  EXPECT_EQ(b.right, -12.0f + 5 * 16 + 4 + 8);

  // Many small tiles go in reservations of whole quads no larger than the
  // batch allows, merged into batches of whole quads.
  e.fullWidth = e.fullHeight = 1;
  EXPECT_TRUE(GR_TPE_DrawTiled(&e, 0, 0, 0, 0, 0.25f, 0.25f, true, true, 0, 0, 0, 0, 0xFFFFFF, 1));
  drawn = Drawn();
  int64_t total = 0;
  for (const CapturedDraw& d : drawn) {
    EXPECT_LE(d.count, GR_MAX_MERGED_VERTS);
    EXPECT_EQ(d.count % 6, 0);
    total += d.count;
  }
  EXPECT_GT(drawn.size(), 1u);
  EXPECT_EQ(total, int64_t{255} * 255 * 6);
}

// Sprites of one texture past what 16-bit indices number are one draw: the
// device reads every quad, the last ones included, as it was written, through
// a quad list of 32-bit indices; a frame of fewer quads after it draws through
// the same list.
TEST_F(TexturedQuads, OneDrawPassesTheSixteenBitIndexLimitWithEveryQuadAsWritten) {
  BATCH_DEVICE_OR_SKIP();
  const int page = Slot(4, 4);
  for (int quads : {100000, 20000, 10}) {
    SCOPED_TRACE(quads);
    for (int frame = 0; frame < 3; ++frame) {
      recording->maker.draws.clear();
      for (int i = 0; i < quads; ++i) {
        auto* v = static_cast<GR_Vertex24*>(GR_AllocVerts(PR_TRIANGLELIST, GR_Texture_Get(page), 24, 6));
        ASSERT_NE(v, nullptr);
        const float x = static_cast<float>(i % 1000), y = static_cast<float>(i / 1000);
        const GR_Vertex24 a{0, 0, 0xFFFFFFFFu, x, y, 0}, b{1, 0, 0xFFFFFFFFu, x + 1, y, 0},
            c{1, 1, 0xFFFFFFFFu, x + 1, y + 1, 0}, d{0, 1, 0xFFFFFFFFu, x, y + 1, 0};
        v[0] = a, v[1] = b, v[2] = c, v[3] = c, v[4] = d, v[5] = a;
      }
      GR_FlushBatch();
      GR_EndFrameStats();
    }
    // The last frame: the first ones grew the batch's arrays to the whole frame.
    const std::vector<RecordedDraw>& draws = recording->maker.draws;
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_TRUE(draws[0].indexed);
    EXPECT_EQ(draws[0].count, static_cast<uint32_t>(quads) * 6);
    EXPECT_EQ(recording->maker.outOfRange, 0u);
    ASSERT_EQ(draws[0].vertices.size(), static_cast<size_t>(quads) * 6 * sizeof(GR_Vertex24));
    const auto* v = reinterpret_cast<const GR_Vertex24*>(draws[0].vertices.data());
    for (int q : {0, quads / 2, quads - 1}) {
      const float x = static_cast<float>(q % 1000), y = static_cast<float>(q / 1000);
      EXPECT_EQ(v[q * 6].x, x) << "quad " << q;
      EXPECT_EQ(v[q * 6].y, y) << "quad " << q;
      EXPECT_EQ(v[q * 6 + 2].x, x + 1) << "quad " << q;
      EXPECT_EQ(v[q * 6 + 4].y, y + 1) << "quad " << q;
      EXPECT_EQ(v[q * 6 + 5].x, x) << "quad " << q;
    }
  }
}

// ---------------------------------------------------------------------------
namespace {

class TexturedQuadPixels : public batchtest::BatchDevice {};

}  // namespace

TEST_F(TexturedQuadPixels, TurnedScaledTintedSpriteQuad) {
  BATCH_DEVICE_OR_SKIP();
  // 4 x 4 texels in quadrants: red, green / blue, white.
  const uint32_t R = 0xFF0000FFu, G = 0xFF00FF00u, B = 0xFFFF0000u, W = 0xFFFFFFFFu;
  const std::vector<uint32_t> pixels = {R, R, G, G, R, R, G, G, B, B, W, W, B, B, W, W};
  const int slot =
      GR_Texture_CreateFromPixels(4, 4, reinterpret_cast<const uint8_t*>(pixels.data()), 4 * 4 * 4);
  ASSERT_GE(slot, 0);
  TPageEntry e{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(slot)};
  Draw_InitState();
  Draw_ClearAlpha(0x402010, 1.0f);
  // Centred at (32, 32), 16 x 16, a quarter turn counter-clockwise, tinted yellow.
  ASSERT_TRUE(GR_TPE_Draw(&e, 2, 2, 32, 32, 4, 4, static_cast<float>(M_PI / 2), 0x00FFFF, 1));
  // A rectangle covers both its corners' pixels.
  Draw_SetColour(0x0000FF);
  Draw_Rectangle(2, 2, 6, 6, false);
  GR_FlushBatch();

  struct Probe {
    int x, y;
    uint32_t expected;
  } probes[] = {
      {28, 28, 0xFF00FF00u},  // top-left: the green texels, tinted: green
      {36, 28, 0xFF00FFFFu},  // top-right: white, tinted: yellow
      {28, 36, 0xFF0000FFu},  // bottom-left: red
      {36, 36, 0xFF000000u},  // bottom-right: blue, tinted: black
      {20, 32, 0xFF402010u},  // outside: the clear colour
      {44, 32, 0xFF402010u},
      {2, 2, 0xFF0000FFu},
      {6, 6, 0xFF0000FFu},
      {7, 7, 0xFF402010u},
  };
  for (const Probe& p : probes) EXPECT_EQ(Pixel(p.x, p.y), p.expected) << p.x << "," << p.y;
  Draw_InitState();
}
