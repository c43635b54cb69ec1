// Vector sprites: the block read into shapes and a timeline (checked against
// damaged input), gradients and bitmap decoding, the frame drawn through the
// batch, clipping masks on the stencil buffer, and the fuzz seeds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Sprite/Sprite_Main.h"
#include "support/AssetFixture.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Sprite/SpriteVector.h"
#include "Files/Sprite/Sprite_Class.h"
#include "support/SeedCorpus.h"
#include "tests/Files/Graphics_API/DrawCapture.h"
#include "tools/datafile/FuzzSeeds.h"
#include "tools/datafile/VectorBlock.h"

namespace {

using datafile::VectorBlockRecord;
using datafile::VectorFillRecord;
using datafile::VectorFrameRecord;
using datafile::VectorItemRecord;
using datafile::VectorMeshRecord;
using datafile::VectorObjectRecord;
using datafile::VectorSubShapeRecord;

// A shape item: one solid rectangle (twentieths) of the colour, no line.
VectorItemRecord Rect(int32_t id, float x0, float y0, float x1, float y1, uint32_t colour) {
  // The quad is given as four corners, each an x, y pair, running round the rectangle from (x0,
  // y0). Its two triangles, 0-1-2 and 0-2-3, share the diagonal from corner 0 to corner 2. That
  // makes six indices, which is why the draw tests below expect a count of 6 for each rectangle.
  // The mesh's fill style 0 is an index into the sub-shape's own fills, so the single fill pushed
  // here has to be present.
  VectorItemRecord item;
  item.id = id;
  VectorSubShapeRecord sub;
  VectorFillRecord fill;
  fill.colour = colour;
  sub.fills.push_back(fill);
  VectorMeshRecord mesh;
  mesh.fillStyle = 0;
  mesh.fillVerts = {x0, y0, x1, y0, x1, y1, x0, y1};
  mesh.fillTris = {0, 1, 2, 0, 2, 3};
  sub.meshes.push_back(mesh);
  item.subShapes.push_back(sub);
  return item;
}

// Puts an item on the timeline. `shape` is the item's position in the block's item list, not its
// id: tests give an item the id 1 and still place it as 0. A clip depth of 0 leaves the object an
// ordinary one; a higher value turns it into a mask for the depths up to that value.
VectorObjectRecord Place(int32_t shape, int32_t depth, int32_t clipDepth = 0) {
  VectorObjectRecord o;
  o.shape = shape;
  o.depth = depth;
  o.clipDepth = clipDepth;
  return o;
}

// Encodes the record and loads it through the same byte reader the sprite uses for any block, with
// the origin at (0, 0). The encoded bytes are freed on return while callers go on using the
// sprite, so the loaded data must not point into them.
bool Load(CSprite& s, const VectorBlockRecord& v) {
  const std::vector<uint8_t> bytes = datafile::WriteVectorBlock(v);
  return s.LoadVectorData(bytes.data(), bytes.size(), 0, 0);
}

class VectorSprite : public batchtest::DrawCapture {
 protected:
  void SetUp() override {
    DrawCapture::SetUp();
    // The draw counts asserted in these tests are for plain fills, so the global antialias flag is
    // off while each test runs.
    g_SwfAntialias = false;
  }
  void TearDown() override {
    // The flag is shared by the whole process. It goes back to true, not to a remembered value.
    g_SwfAntialias = true;
    DrawCapture::TearDown();
  }
};

TEST_F(VectorSprite, PlainHeaderIsVersionFourWithBitmapDataAndNoFringes) {
  const datafile::SeedList seeds = datafile::VectorSpriteSeeds();
  // The seeds are picked by position: the first is the version 4 block, the second the version 6
  // one. Reordering the seed list breaks this test and the next.
  const std::vector<uint8_t>& v4 = seeds[0].second;
  uint32_t header;
  std::memcpy(&header, v4.data(), 4);
  EXPECT_EQ(header, 0u);  // top bit clear: no version word follows
  CSprite s;
  ASSERT_TRUE(s.LoadVectorData(v4.data(), v4.size(), 3, 4));
  const VectorData* v = s.Vector();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->version, 4);
  ASSERT_EQ(v->items.size(), 2u);
  const VectorMesh& mesh = v->items[0].subShapes[0].meshes[0];
  EXPECT_EQ(mesh.fillVerts.size(), 8u);
  EXPECT_TRUE(mesh.fillFringeEdges.empty() && mesh.lineFringeVecs.empty());
  // The bitmap's own 32-bit pixels made a texture at load.
  EXPECT_GE(v->items[1].textureSlot, 0);
  EXPECT_EQ(v->items[1].width, 2);
  // A run-time sprite: box from the timeline (pixels), the given origin.
  EXPECT_EQ(s.m_frameCount, 1);
  EXPECT_EQ(s.m_width, 10);
  EXPECT_EQ(s.m_bboxRight, 10);
  EXPECT_EQ(s.m_xOrigin, 3);
  EXPECT_FALSE(s.m_precise);
  EXPECT_EQ(s.m_boundingRadius, 9);  // corner (10, 10) from (3, 4): sqrt(85)
}

TEST_F(VectorSprite, ObjectsKeepTheirColourTransformInChannelOrderAndMasksAreBuilt) {
  const datafile::SeedList seeds = datafile::VectorSpriteSeeds();
  CSprite s;
  const std::vector<uint8_t>& v6 = seeds[1].second;
  ASSERT_TRUE(s.LoadVectorData(v6.data(), v6.size(), 0, 0));
  EXPECT_EQ(s.Vector()->version, 6);
  EXPECT_EQ(s.Vector()->items[1].subShapes[0].fills[1].bitmapItem, 0);
  EXPECT_EQ(s.m_maskCount, 1);
  EXPECT_TRUE(s.m_precise);
  EXPECT_EQ(s.m_masks[0].bits[0], 1);
  EXPECT_EQ(s.m_masks[0].bits[50], 0);

  VectorBlockRecord v;
  v.items.push_back(Rect(1, 0, 0, 20, 20, 0xFFFFFFFFu));
  VectorFrameRecord f;
  VectorObjectRecord o = Place(0, 1);
  // Four different values in each array, so that any swap of channels shows up in the comparison.
  const int32_t m[4] = {1, 2, 3, 4}, a[4] = {5, 6, 7, 8};
  std::memcpy(o.multiply, m, sizeof m);
  std::memcpy(o.add, a, sizeof a);
  f.objects.push_back(o);
  v.frames.push_back(f);
  // The same sprite is loaded a second time, and the items and frames of the seed block give way
  // to those of this one.
  ASSERT_TRUE(Load(s, v));
  const VectorObject& got = s.Vector()->frames[0].objects[0];
  // The first and third channels change places and alpha stays last: 1, 2, 3, 4 becomes 3, 2, 1,
  // 4. The outer add values are swapped the same way, but their first entry is 0 where the plain
  // add has 7.
  EXPECT_EQ(std::vector<int32_t>(got.multiply, got.multiply + 4), (std::vector<int32_t>{3, 2, 1, 4}));
  EXPECT_EQ(std::vector<int32_t>(got.add, got.add + 4), (std::vector<int32_t>{7, 6, 5, 8}));
  EXPECT_EQ(std::vector<int32_t>(got.outerAdd, got.outerAdd + 4), (std::vector<int32_t>{0, 6, 5, 8}));
}

TEST_F(VectorSprite, DamagedBlocksAreRefusedWithAMessage) {
  VectorBlockRecord good;
  good.version = 6;
  good.items.push_back(Rect(1, 0, 0, 20, 20, 0xFFFFFFFFu));
  // Two fringe vectors of two floats each, so 1 is the highest valid edge index. The fringe case
  // further down uses 2, the first one past the end.
  good.items[0].subShapes[0].meshes[0].fillEdges = {0, 1};
  good.items[0].subShapes[0].meshes[0].fillVecs = {0, 1, 0, 1};
  good.frames.push_back(VectorFrameRecord{{Place(0, 1)}, {}});
  good.maskWidth = good.maskHeight = 4;
  good.masks.push_back({0x8F});
  const std::vector<uint8_t> bytes = datafile::WriteVectorBlock(good);
  CSprite s;
  ASSERT_TRUE(s.LoadVectorData(bytes.data(), bytes.size(), 0, 0));
  // Every cut of the block is refused.
  for (size_t cut = 0; cut < bytes.size(); cut += 4) {
    // The loop stops short of the full size, so the intact block is not among the cuts, while the
    // cut at 0 hands over an empty block. The sprite held good data before the first cut, so the
    // null check also shows that a refused load drops the earlier shapes.
    SCOPED_TRACE(cut);
    const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
    EXPECT_FALSE(s.LoadVectorData(part.data(), part.size(), 0, 0));
    EXPECT_EQ(s.Vector(), nullptr);
  }
  struct Case {
    const char* what;
    void (*spoil)(VectorBlockRecord&);
  } cases[] = {
      {"triangle index past the vertices", [](VectorBlockRecord& v) { v.items[0].subShapes[0].meshes[0].fillTris[2] = 4; }},
      {"fringe edge past the fringe vectors",
       [](VectorBlockRecord& v) { v.items[0].subShapes[0].meshes[0].fillEdges = {0, 2}; }},
      {"line triangle without line vertices",
       [](VectorBlockRecord& v) { v.items[0].subShapes[0].meshes[0].lineTris = {0, 0, 0}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case spoils its own copy, so one kind of damage cannot hide or cause another.
    VectorBlockRecord v = good;
    c.spoil(v);
    const std::vector<uint8_t> b = datafile::WriteVectorBlock(v);
    // Cleared before each load so that the count of exactly one line belongs to this case alone.
    console.lines.clear();
    EXPECT_FALSE(s.LoadVectorData(b.data(), b.size(), 0, 0));
    EXPECT_EQ(s.Vector(), nullptr);
    ASSERT_EQ(console.lines.size(), 1u);
    EXPECT_NE(console.lines[0].find("Vector sprite data is damaged"), std::string::npos);
  }
  // Masks whose runs cannot cover them are not built; the shapes still load.
  VectorBlockRecord wide = good;
  // The mask data is still the one byte that served 4 x 4, now set against 10000 x 10000 =
  // 100000000 mask pixels.
  wide.maskWidth = wide.maskHeight = 10000;
  const std::vector<uint8_t> wideBytes = datafile::WriteVectorBlock(wide);
  EXPECT_TRUE(s.LoadVectorData(wideBytes.data(), wideBytes.size(), 0, 0));
  EXPECT_EQ(s.m_maskCount, 0);
  // A box from one end of the integer range to the other: its radius stops at
  // the largest integer.
  VectorBlockRecord vast = good;
  vast.masks.clear();
  vast.maskWidth = vast.maskHeight = 0;
  // Bounds are in twentieths of a pixel, so these come to -2000000000 and 2000000000 pixels, which
  // both fit in 32 bits. The distance from the origin to a corner, sqrt(2) x 2000000000 or about
  // 2.83e9, does not.
  vast.left = vast.top = -2.0e9f * 20;
  vast.right = vast.bottom = 2.0e9f * 20;
  const std::vector<uint8_t> vastBytes = datafile::WriteVectorBlock(vast);
  ASSERT_TRUE(s.LoadVectorData(vastBytes.data(), vastBytes.size(), 0, 0));
  EXPECT_EQ(s.m_boundingRadius, INT32_MAX);
  // An item count far beyond what the block holds.
  std::vector<uint8_t> b = bytes;
  const uint32_t huge = 0x7FFFFFFFu;
  // The item count sits at byte offset 8 in this version 6 block, and a change to the layout the
  // writer produces would move it. The value is the largest positive 32-bit integer, so a sign
  // check alone does not catch it; it has to be weighed against the bytes that are left.
  std::memcpy(b.data() + 8, &huge, 4);
  EXPECT_FALSE(s.LoadVectorData(b.data(), b.size(), 0, 0));
}

// The timeline's bounds are floats from the block: NaN, infinities and values
// past the 32-bit integers become the most negative integer (as the hardware
// truncation gives it, but without an undefined conversion), in the size and
// the box; the radius of such a box stops at the largest integer.
TEST_F(VectorSprite, TimelineBoundsOutsideTheIntegersAreTruncatedSafely) {
  const struct {
    const char* what;
    // For the two finite cases, 4.3e10 / 20 = 2.15e9, just past the largest integer 2147483647,
    // and the negative one falls just below the smallest.
    float bound;  // twentieths of a pixel
  } kCases[] = {
      {"NaN", NAN},
      {"infinity", INFINITY},
      {"minus infinity", -INFINITY},
      {"past the largest integer", 4.3e10f},
      {"past the smallest integer", -4.3e10f},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    VectorBlockRecord v;
    v.items.push_back(Rect(1, 0, 0, 20, 20, 0xFFFFFFFFu));
    v.frames.push_back(VectorFrameRecord{{Place(0, 1)}, {}});
    v.left = v.top = v.right = v.bottom = c.bound;
    CSprite s;
    const std::vector<uint8_t> bytes = datafile::WriteVectorBlock(v);
    ASSERT_TRUE(s.LoadVectorData(bytes.data(), bytes.size(), 5, 5));
    EXPECT_EQ(s.m_width, INT32_MIN);
    EXPECT_EQ(s.m_height, INT32_MIN);
    EXPECT_EQ(s.m_bboxLeft, INT32_MIN);
    EXPECT_EQ(s.m_bboxBottom, INT32_MIN);
    EXPECT_EQ(s.m_boundingRadius, INT32_MAX);  // sqrt(2) x 2^31 is past the integers
  }
  // Large bounds that fit are kept as they are.
  VectorBlockRecord v;
  v.items.push_back(Rect(1, 0, 0, 20, 20, 0xFFFFFFFFu));
  v.frames.push_back(VectorFrameRecord{{Place(0, 1)}, {}});
  v.left = v.top = -2e10f;
  v.right = v.bottom = 2e10f;
  CSprite s;
  ASSERT_TRUE(Load(s, v));
  EXPECT_EQ(s.m_bboxLeft, -1000000000);
  EXPECT_EQ(s.m_bboxRight, 1000000000);
  // The width equals the right bound, not the distance between left and right, which would be
  // 2000000000.
  EXPECT_EQ(s.m_width, 1000000000);
  // The exact value is sqrt(2) x 1000000000. Single-precision floats of this size are 128 apart,
  // so one rounding can shift the result by up to 64, and the tolerance leaves room for that.
  EXPECT_NEAR(s.m_boundingRadius, 1414213562, 100);
}

TEST_F(VectorSprite, GradientColoursClampAndInterpolate) {
  VectorFillStyle g;
  // A gradient without stops gives 0, fully clear, with no stop to read from.
  EXPECT_EQ(Vector_GradientColourAt(g, 10), 0u);
  g.stops = {{100, 0xFF000000u}, {200, 0xFFFFFFFFu}};
  EXPECT_EQ(Vector_GradientColourAt(g, 300), 0xFFFFFFFFu);  // clamped to 255: past the last stop
  EXPECT_EQ(Vector_GradientColourAt(g, 50), 0xFF000000u);   // before the first stop
  EXPECT_EQ(Vector_GradientColourAt(g, 150) & 0xFF, 127u);  // t = 128: 128 x 255 / 256
  // Two stops at one ratio leave a span of 100 - 100 = 0, which must not become the divisor of the
  // interpolation.
  g.stops = {{100, 0xFF000000u}, {100, 0xFF0000FFu}};
  EXPECT_EQ(Vector_GradientColourAt(g, 100), 0xFF0000FFu);  // equal ratios: the upper stop
}

TEST_F(VectorSprite, PaletteImagesSwapChannelsAndLeaveBadIndicesClear) {
  const uint8_t data[8] = {0, 1, 7, 0, 1, 0, 0, 0};  // 3 x 2, rows padded to 4
  const uint8_t palette[8] = {10, 20, 30, 255, 40, 50, 60, 128};
  int w = 0, h = 0;
  const std::vector<uint8_t> px =
      Vector_DecodeBitmap(5, 3, 2, data, sizeof data, nullptr, 0, palette, sizeof palette, nullptr, 0, &w, &h);
  ASSERT_EQ(px.size(), 24u);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(std::vector<uint8_t>(px.begin(), px.begin() + 4), (std::vector<uint8_t>{30, 20, 10, 255}));
  EXPECT_EQ(std::vector<uint8_t>(px.begin() + 4, px.begin() + 8), (std::vector<uint8_t>{60, 50, 40, 128}));
  EXPECT_EQ(std::vector<uint8_t>(px.begin() + 8, px.begin() + 12), (std::vector<uint8_t>{0, 0, 0, 0}));  // index 7
  // 32-bit pixels swap too; data that does not cover the image, or a kind
  // above 9, gives nothing.
  const uint8_t one[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(Vector_DecodeBitmap(7, 2, 1, one, 8, nullptr, 0, nullptr, 0, nullptr, 0, &w, &h),
            (std::vector<uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));
  EXPECT_TRUE(Vector_DecodeBitmap(7, 16384, 16384, one, 8, nullptr, 0, nullptr, 0, nullptr, 0, &w, &h).empty());
  // Six bytes would do for 3 x 2 indices packed tightly, but with rows padded to 4 the image needs
  // 8, so this is refused.
  EXPECT_TRUE(Vector_DecodeBitmap(5, 3, 2, data, 6, nullptr, 0, palette, 8, nullptr, 0, &w, &h).empty());
  EXPECT_TRUE(Vector_DecodeBitmap(10, 2, 1, one, 4, nullptr, 0, nullptr, 0, nullptr, 0, &w, &h).empty());
}

TEST_F(VectorSprite, NegativeFramesWrapAndTilingWithZeroScaleDrawsNothing) {
  VectorBlockRecord v;
  for (int i = 0; i < 10; ++i) {
    // Item i has the red value 20 x (i + 1) and stands alone in frame i, so the colour of a draw
    // tells which frame was shown. Frame -1 has to wrap to frame 9, whose red is 200.
    v.items.push_back(Rect(i, 0, 0, 200, 200, 0xFF000000u | static_cast<uint32_t>(20 * (i + 1))));
    v.frames.push_back(VectorFrameRecord{{Place(i, 1)}, {}});
  }
  v.right = v.bottom = 200;
  CSprite s;
  ASSERT_TRUE(Load(s, v));
  s.DrawVector(-1, 0, 0, 5, 6, 1, 1, 0, 0xFFFFFF, 1.0f);
  // Drawn() hands over the captured draws and leaves none behind; the emptiness check after the
  // tiled draw relies on this.
  std::vector<batchtest::CapturedDraw> d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  ASSERT_EQ(d[0].count, 6);
  // Frame 9's red 200 through white: ((200 x 255) >> 8) x 256 >> 8.
  EXPECT_EQ(d[0].V16(0).colour & 0xFF, 199u);
  EXPECT_FLOAT_EQ(d[0].V16(0).x, 5.0f);
  EXPECT_FLOAT_EQ(d[0].V16(2).x, 15.0f);  // 200 twentieths = 10 pixels
  // With an x scale of 0 a tile is 0 pixels wide, and stepping across the 64-pixel area by that
  // width would make no progress. The call has to return without drawing.
  s.DrawVectorTiled(0, 0, 0, 0, 0, 0.0f, 1.0f, true, true, 0, 0, 64, 64, 0xFFFFFF, 1.0f);
  EXPECT_TRUE(Drawn().empty());
}

TEST_F(VectorSprite, OversizedMeshIsSkippedWithAMessageAndTheRestDraws) {
  VectorBlockRecord v;
  v.items.push_back(Rect(1, 0, 0, 20, 20, 0xFFFFFFFFu));
  VectorMeshRecord big;
  big.fillStyle = 0;
  // 70000 vertices of two floats each, more than the 65536 that 16-bit indices can tell apart. The
  // loader accepts the mesh, and it is the draw that turns it down.
  big.fillVerts.assign(70000 * 2, 1.0f);
  big.fillTris = {0, 1, 2};
  // The oversized mesh goes in front of the good one, so the draw must carry on with the next mesh
  // after skipping it.
  v.items[0].subShapes[0].meshes.insert(v.items[0].subShapes[0].meshes.begin(), big);
  v.frames.push_back(VectorFrameRecord{{Place(0, 1)}, {}});
  CSprite s;
  ASSERT_TRUE(Load(s, v));
  console.lines.clear();
  s.DrawVector(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1.0f);
  const std::vector<batchtest::CapturedDraw> d = Drawn();
  ASSERT_EQ(console.lines.size(), 1u);
  EXPECT_EQ(console.lines[0], "SWF subshape has too many verts!!\n");
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].count, 6);
}

TEST_F(VectorSprite, ShapeIndicesOutsideTheItemsDrawNothing) {
  VectorBlockRecord v;
  v.items.push_back(Rect(1, 0, 0, 20, 20, 0xFFFFFFFFu));
  // One index past the single item, one negative, one valid. The valid one has the greatest depth,
  // so giving up at a bad index would leave nothing drawn. Such a block loads; the check belongs
  // to the draw.
  v.frames.push_back(VectorFrameRecord{{Place(5, 1), Place(-1, 2), Place(0, 3)}, {}});
  CSprite s;
  ASSERT_TRUE(Load(s, v));
  s.DrawVector(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1.0f);
  const std::vector<batchtest::CapturedDraw> d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].count, 6);
}

TEST_F(VectorSprite, DrawShapeMaskStackIsBoundedAndRestoresStates) {
  VectorBlockRecord v;
  v.items.push_back(Rect(1, 0, 0, 20, 20, 0xFFFFFFFFu));
  v.frames.push_back(VectorFrameRecord{{Place(0, 1)}, {}});
  CSprite s;
  ASSERT_TRUE(Load(s, v));
  // Known values for the states that masking changes, so that the checks at the end can tell
  // whether they were put back.
  GPUState_SetRenderState(GPURS_STENCILENABLE, 0);
  GPUState_SetRenderState(GPURS_COLORWRITEENABLE, 15);
  s.DrawShape(-1, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 0, 1.0f);
  // The first argument is the item's id, 1, though its index is 0. Each call is at depth 1 with
  // clip depth 1000, so no mask runs out before the next is pushed, and the 300 pushes run into
  // the stack's limit.
  for (int i = 0; i < 300; ++i) s.DrawShape(1, 1, 1000, 0, 0, 1, 1, 0, 0xFFFFFF, 0, 1.0f);
  EXPECT_EQ(s.Vector()->shapeMasks.size(), static_cast<size_t>(VECTOR_SHAPE_MASK_STACK));
  EXPECT_EQ(GPUState_GetRenderState(GPURS_STENCILREF), 256u);
  s.DrawShape(99, 1, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 0, 1.0f);  // no such item
  // The call with -2 closes the sequence that -1 opened: it empties the mask stack and brings back
  // the render states.
  s.DrawShape(-2, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 0, 1.0f);
  EXPECT_TRUE(s.Vector()->shapeMasks.empty());
  EXPECT_EQ(GPUState_GetRenderState(GPURS_STENCILENABLE), 0u);
  EXPECT_EQ(GPUState_GetRenderState(GPURS_COLORWRITEENABLE), 15u);
  Drawn();
}

TEST_F(VectorSprite, DrawShapeBuiltinDrawsTheItemOfAVectorSprite) {
  SpriteFixture_Set(0, 1);
  CSprite* s = Sprite_Data(0);
  VectorBlockRecord v;
  // The id 7 differs from the item's index 0, and the script call below passes 7. A lookup by
  // index would find nothing to draw.
  v.items.push_back(Rect(7, 0, 0, 20, 20, 0xFFFFFFFFu));
  v.frames.push_back(VectorFrameRecord{{Place(0, 1)}, {}});
  ASSERT_TRUE(Load(*s, v));
  s->m_kind = SPRITE_KIND_VECTOR;
  Function_Free();
  Function_Graphics_Register();
  int32_t id = -1;
  ASSERT_TRUE(Code_Function_Find("draw_shape", &id));
  // sprite, item id, depth, clip depth, x, y, scales, angle, colours, alpha
  RValue values[12];
  const double numbers[12] = {0, 7, 1, 0, 30, 40, 1, 1, 0, 0xFFFFFF, 0, 1};
  // The built-in receives pointers, so the values they point to must stay alive until the call
  // returns.
  RValue* args[12];
  for (int i = 0; i < 12; ++i) {
    values[i] = RValue_MakeReal(numbers[i]);
    args[i] = &values[i];
  }
  RValue result;
  RValue_SetUndefined(&result);
  Function_CallBuiltin(nullptr, nullptr, &result, 12, id, args);
  const std::vector<batchtest::CapturedDraw> d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].count, 6);
  EXPECT_FLOAT_EQ(d[0].V16(0).x, 30.0f);
  Function_Free();
  SpriteFixture_Clear();
}

// On the OpenGL device: the stencil really clips.
class VectorSpritePixels : public batchtest::BatchDevice {};

TEST_F(VectorSpritePixels, ClipDepthMasksObjectsUpToItsDepth) {
  // The skip comes before the antialias flag is touched, so a skipped run leaves no global state
  // to put back.
  BATCH_DEVICE_OR_SKIP();
  g_SwfAntialias = false;
  VectorBlockRecord v;
  // 1280 twentieths are 64 pixels, so the mask covers x from 0 to 32 over the full height.
  v.items.push_back(Rect(0, 0, 0, 640, 1280, 0xFFFFFFFFu));       // mask: left half
  v.items.push_back(Rect(1, 0, 0, 1280, 640, 0xFF0000FFu));       // red: top half
  v.items.push_back(Rect(2, 0, 640, 1280, 1280, 0xFF00FF00u));    // green: bottom half
  // The mask at depth 1 reaches up to depth 3. It therefore clips the red object at depth 2 and
  // has ended before the green one at depth 4.
  v.frames.push_back(VectorFrameRecord{{Place(0, 1, 3), Place(1, 2), Place(2, 4)}, {}});
  CSprite s;
  ASSERT_TRUE(Load(s, v));
  GPUState_SetRenderState(GPURS_ALPHABLENDENABLE, 0);
  GR_Clear(0xFF000000u, 1.0f, 0, 7);
  s.DrawVector(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1.0f);
  // Draws gather in a batch, so they must be flushed before the pixels are read back.
  GR_FlushBatch();
  // This fixture does not reset the flag itself, so it is restored here, ahead of the checks.
  g_SwfAntialias = true;
  EXPECT_EQ(Pixel(8, 8) & 0xFFFFFF, 0x0000FEu);   // red inside the mask (254 after the colour product)
  EXPECT_EQ(Pixel(48, 8), 0xFF000000u);           // red outside the mask: clipped
  EXPECT_EQ(Pixel(8, 48) & 0xFFFFFF, 0x00FE00u);  // depth 4: the mask was popped
  EXPECT_EQ(Pixel(48, 48) & 0xFFFFFF, 0x00FE00u);
}

TEST_F(VectorSprite, SeedCorpus) {
  const datafile::SeedList seeds = datafile::VectorSpriteSeeds();
  for (const auto& [name, bytes] : seeds) {
    SCOPED_TRACE(name);
    // A fresh sprite for each seed, so that nothing left by one block can help the next to load.
    CSprite s;
    EXPECT_TRUE(s.LoadVectorData(bytes.data(), bytes.size(), 0, 0));
  }
  CheckSeedCorpus("fuzz_vector_sprite", seeds);
}

}  // namespace
