// Collision masks: unpacking, building by alpha, runs and shape, and the
// precise tests against a brute-force reference over every room pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "Files/Collision/CollisionGeometry.h"
#include "Files/Graphics/Bitmap.h"
#include "Files/Sprite/SpriteMask.h"
#include "Files/Sprite/Sprite_Class.h"
#include "support/ProfilerSections.h"

namespace {

// A bitmap sprite of w x h whose masks come from `solid` (one per frame).
void MakeSprite(CSprite* s, int32_t w, int32_t h, int32_t xo, int32_t yo, int32_t frames,
                const std::function<bool(int32_t, int32_t, int32_t)>& solid) {
  s->m_width = w;
  s->m_height = h;
  s->m_xOrigin = xo;
  s->m_yOrigin = yo;
  s->m_frameCount = frames;
  s->m_bboxLeft = s->m_bboxTop = 0;
  s->m_bboxRight = w - 1;
  s->m_bboxBottom = h - 1;
  s->FreeMasks();
  s->m_masks = new SpriteMask[static_cast<size_t>(frames)];
  s->m_maskCount = frames;
  for (int32_t f = 0; f < frames; ++f) {
    s->m_masks[f].size = w * h;
    s->m_masks[f].bits = new uint8_t[static_cast<size_t>(w * h)];
    for (int32_t v = 0; v < h; ++v)
      for (int32_t u = 0; u < w; ++u) s->m_masks[f].bits[v * w + u] = solid(f, u, v) ? 1 : 0;
  }
  s->m_masksBuilt = true;
}

// Whether sprite pixel (u, v) of a frame is solid, written out plainly.
bool MaskAt(const CSprite& s, int32_t frame, int64_t u, int64_t v) {
  if (u < 0 || v < 0 || u >= s.m_width || v >= s.m_height) return false;
  int32_t m = ((frame % s.m_maskCount) + s.m_maskCount) % s.m_maskCount;
  return s.m_masks[m].bits[v * s.m_width + u] != 0;
}

struct Inst {
  int32_t x, y;
  float xs, ys, angle;
  int32_t frame;
};

// Room pixel (i, j) under a solid pixel of the sprite, by the two-sprite
// test's transform (mode chosen from both instances).
bool Covers(const CSprite& s, const Inst& a, int mode, int32_t i, int32_t j) {
  if (mode == 0) return MaskAt(s, a.frame, int64_t{s.m_xOrigin} + i - a.x, int64_t{s.m_yOrigin} + j - a.y);
  const int32_t x = a.xs < 0 ? a.x - 1 : a.x, y = a.ys < 0 ? a.y - 1 : a.y;
  if (mode == 1) {
    float fu = static_cast<float>(i - x) * (1.0f / a.xs) + static_cast<float>(s.m_xOrigin);
    float fv = static_cast<float>(j - y) * (1.0f / a.ys) + static_cast<float>(s.m_yOrigin);
    return MaskAt(s, a.frame, static_cast<int64_t>(std::trunc(fu)), static_cast<int64_t>(std::trunc(fv)));
  }
  const float r = a.angle * (-3.1415927f) / 180.0f;
  const float sn = std::sin(r), cs = std::cos(r);
  const float dx = static_cast<float>(i - x), dy = static_cast<float>(j - y);
  const float fu = (dy * sn + dx * cs) * (1.0f / a.xs) + static_cast<float>(s.m_xOrigin);
  const float fv = (dy * cs - dx * sn) * (1.0f / a.ys) + static_cast<float>(s.m_yOrigin);
  if (fu < 0 || fv < 0 || fu >= static_cast<float>(s.m_width) || fv >= static_cast<float>(s.m_height)) return false;
  return MaskAt(s, a.frame, static_cast<int64_t>(fu), static_cast<int64_t>(fv));
}

CollisionBox BoxOf(CSprite* s, const Inst& a) {
  bool precise = false;
  return Collision_ComputeBox(s->CollisionData(), static_cast<float>(a.x), static_cast<float>(a.y), a.xs, a.ys,
                              a.angle, &precise);
}

// Every pixel of the two boxes' overlap, one by one.
bool Reference(CSprite* s1, const Inst& a, CSprite* s2, const Inst& b) {
  if (a.xs == 0 || a.ys == 0 || b.xs == 0 || b.ys == 0) return false;
  const int mode = (a.angle != 0 || b.angle != 0) ? 2 : (a.xs != 1 || a.ys != 1 || b.xs != 1 || b.ys != 1) ? 1 : 0;
  const CollisionBox ba = BoxOf(s1, a), bb = BoxOf(s2, b);
  bool hit = false;
  for (int32_t j = std::max(ba.top, bb.top); j <= std::min(ba.bottom, bb.bottom); ++j)
    for (int32_t i = std::max(ba.left, bb.left); i <= std::min(ba.right, bb.right); ++i)
      hit = hit || (Covers(*s1, a, mode, i, j) && Covers(*s2, b, mode, i, j));
  return hit;
}

bool Precise(CSprite* s1, const Inst& a, CSprite* s2, const Inst& b) {
  return s1->PreciseCollision(a.frame, BoxOf(s1, a), a.x, a.y, a.xs, a.ys, a.angle, s2, b.frame, BoxOf(s2, b), b.x,
                              b.y, b.xs, b.ys, b.angle);
}

class SpriteMasks : public ::testing::Test {
 protected:
  void SetUp() override {
    // A ring (radius 12..20 around 20,20) and, as frame 1, its centre disc.
    MakeSprite(&ring, 41, 41, 20, 20, 2, [](int32_t f, int32_t u, int32_t v) {
      const int32_t d = (u - 20) * (u - 20) + (v - 20) * (v - 20);
      return f == 0 ? d >= 144 && d <= 400 : d < 64;
    });
    // A thin bar 30 x 3, origin on its left end.
    MakeSprite(&bar, 30, 3, 0, 1, 1, [](int32_t, int32_t, int32_t) { return true; });
    // Scattered pixels.
    std::mt19937 rng(11);
    std::vector<uint8_t> bits(17 * 13);
    for (auto& b : bits) b = (rng() % 5) == 0;
    MakeSprite(&dots, 17, 13, 3, 9, 1, [&](int32_t, int32_t u, int32_t v) { return bits[v * 17 + u] != 0; });
  }
  CSprite ring, bar, dots;
};

}  // namespace

TEST_F(SpriteMasks, PreciseCollisionMatchesThePixelByPixelReference) {
  CSprite* sprites[] = {&ring, &bar, &dots};
  std::mt19937 rng(5);
  const float scales[] = {1.0f, 1.0f, 2.0f, 0.5f, -1.0f, -1.5f, 1.25f};
  const float angles[] = {0.0f, 0.0f, 90.0f, 45.0f, -30.0f, 180.0f, 12.5f, 359.0f};
  int hits = 0, misses = 0;
  for (int n = 0; n < 3000; ++n) {
    CSprite* s1 = sprites[rng() % 3];
    CSprite* s2 = sprites[rng() % 3];
    Inst a{100, 100, scales[rng() % 7], scales[rng() % 7], angles[rng() % 8], static_cast<int32_t>(rng() % 4) - 1};
    if (rng() % 3 == 0) a.xs = a.ys = 1, a.angle = 0;
    Inst b{100 + static_cast<int32_t>(rng() % 61) - 30, 100 + static_cast<int32_t>(rng() % 61) - 30,
           scales[rng() % 7], scales[rng() % 7], angles[rng() % 8], static_cast<int32_t>(rng() % 3)};
    if (rng() % 3 == 0) b.xs = b.ys = 1, b.angle = 0;
    const bool want = Reference(s1, a, s2, b);
    ASSERT_EQ(Precise(s1, a, s2, b), want)
        << "case " << n << ": a " << a.xs << "," << a.ys << "@" << a.angle << " b (" << b.x << "," << b.y << ") "
        << b.xs << "," << b.ys << "@" << b.angle;
    (want ? hits : misses)++;
  }
  // The table exercises both answers.
  EXPECT_GT(hits, 300);
  EXPECT_GT(misses, 300);
}

TEST_F(SpriteMasks, UnscaledOverlapOfOnePixelNeedsBothPixelsSolid) {
  // Two 4x4 sprites, origin 0: instances at (0,0) and (3,3) share room pixel (3,3).
  CSprite a, b;
  MakeSprite(&a, 4, 4, 0, 0, 1, [](int32_t, int32_t u, int32_t v) { return u == 3 && v == 3; });
  MakeSprite(&b, 4, 4, 0, 0, 1, [](int32_t, int32_t u, int32_t v) { return u == 0 && v == 0; });
  const CollisionBox boxA{0, 0, 3, 3}, boxB{3, 3, 6, 6};
  EXPECT_TRUE(a.PreciseCollision(0, boxA, 0, 0, 1, 1, 0, &b, 0, boxB, 3, 3, 1, 1, 0));
  b.m_masks[0].bits[0] = 0;
  b.m_masks[0].bits[1] = 1;
  EXPECT_FALSE(a.PreciseCollision(0, boxA, 0, 0, 1, 1, 0, &b, 0, boxB, 3, 3, 1, 1, 0));
  EXPECT_EQ(ProfilerSectionsEntered([&] { a.PreciseCollision(0, boxA, 0, 0, 1, 1, 0, &b, 0, boxB, 3, 3, 1, 1, 0); }),
            std::set<std::string>{"PreciseCollision"});
  // Any scale of 0 never collides, a missing other sprite neither.
  EXPECT_FALSE(a.PreciseCollision(0, boxA, 0, 0, 0, 1, 0, &a, 0, boxA, 0, 0, 1, 1, 0));
  EXPECT_FALSE(a.PreciseCollision(0, boxA, 0, 0, 1, 1, 0, &a, 0, boxA, 0, 0, 1, 0, 0));
  EXPECT_FALSE(a.PreciseCollision(0, boxA, 0, 0, 1, 1, 0, nullptr, 0, boxA, 0, 0, 1, 1, 0));
}

TEST_F(SpriteMasks, PointTestSwitchesToRotationAboveTheAngleThreshold) {
  // Bar at (100,100): pixel u = floor(px - 99.5). A point straight below
  // the origin hits only once the bar is turned towards it.
  const CollisionBox box{0, 0, 1000, 1000};
  EXPECT_TRUE(bar.CollisionPoint(0, box, 100, 100, 1, 1, 0.00005f, 110, 100));
  EXPECT_FALSE(bar.CollisionPoint(0, box, 100, 100, 1, 1, 0.00005f, 100, 110));
  EXPECT_FALSE(bar.CollisionPoint(0, box, 100, 100, 1, 1, -90.0f, 110, 100));
  EXPECT_TRUE(bar.CollisionPoint(0, box, 100, 100, 1, 1, -90.0f, 100, 110));
  // Unrotated: (100, 98) - (99.5) = -1.5 + 1 -> v = floor(-0.5) = -1: outside.
  EXPECT_FALSE(bar.CollisionPoint(0, box, 100, 100, 1, 1, 0.00005f, 110, 98));
  // At 0.0002 degrees the rotated form runs: same answer on the bar's middle,
  // and a point off its end still misses.
  EXPECT_TRUE(bar.CollisionPoint(0, box, 100, 100, 1, 1, 0.0002f, 110, 100));
  EXPECT_FALSE(bar.CollisionPoint(0, box, 100, 100, 1, 1, 0.0002f, 130, 100));
  // Scaled by 2 the bar reaches 60 pixels.
  EXPECT_TRUE(bar.CollisionPoint(0, box, 100, 100, 2, 1, 0, 159, 100));
  EXPECT_FALSE(bar.CollisionPoint(0, box, 100, 100, 2, 1, 0, 160, 100));
}

TEST_F(SpriteMasks, RectangleEllipseAndLineFindTheRing) {
  // The ring at (100,100): its hole (radius < 12) is empty.
  const CollisionBox box{80, 80, 120, 120};
  struct {
    const char* what;
    bool rect, ellipse;
    CollisionBox r;
  } cases[] = {
      {"inside the hole", false, false, {95, 95, 105, 105}},
      {"across the ring", true, true, {70, 95, 130, 105}},
      {"outside the box", false, false, {130, 130, 140, 140}},
      {"the ring's corner, outside the ellipse", true, false, {70, 70, 86, 86}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ring.CollisionRectangle(0, box, 100, 100, 1, 1, 0, c.r), c.rect) << c.what;
    EXPECT_EQ(ring.CollisionEllipse(0, box, 100, 100, 1, 1, 0, c.r), c.ellipse) << c.what;
    if (c.r.left > 90 || c.r.right > 120) {  // symmetric cases keep their answer when turned
      EXPECT_EQ(ring.CollisionRectangle(0, box, 100, 100, 1, 1, 30, c.r), c.rect) << c.what << " rotated";
    }
  }
  // Frame 1 is the disc: the hole is solid there; frame -1 wraps to it.
  EXPECT_TRUE(ring.CollisionRectangle(1, box, 100, 100, 1, 1, 0, CollisionBox{98, 98, 102, 102}));
  EXPECT_TRUE(ring.CollisionRectangle(-1, box, 100, 100, 1, 1, 0, CollisionBox{98, 98, 102, 102}));
  // Lines: a diagonal through the hole crosses the ring; a short one inside the hole does not.
  EXPECT_TRUE(ring.CollisionLine(0, box, 100, 100, 1, 1, 0, 60, 61, 140, 139));
  EXPECT_FALSE(ring.CollisionLine(0, box, 100, 100, 1, 1, 0, 96, 97, 104, 103));
  EXPECT_FALSE(ring.CollisionLine(0, box, 100, 100, 1, 1, 0, 99, 95, 101, 105));  // steep
  EXPECT_TRUE(ring.CollisionLine(0, box, 100, 100, 1, 1, 0, 99, 60, 101, 140));
  // A horizontal line from right to left is the rectangle of its columns.
  EXPECT_TRUE(ring.CollisionLine(0, box, 100, 100, 1, 1, 0, 150, 100, 10, 100));
  EXPECT_FALSE(ring.CollisionLine(0, box, 100, 100, 1, 1, 0, 105, 100, 95, 100));
}

TEST_F(SpriteMasks, SpritesWithoutMasksAreSolidAndPackedMasksUnpackOnFirstUse) {
  CSprite s;
  s.m_width = 10;
  s.m_height = 2;
  s.m_frameCount = 4;
  const CollisionBox box{0, 0, 9, 1};
  EXPECT_TRUE(s.CollisionPoint(0, box, 0, 0, 1, 1, 0, 9, 1));  // nothing to read: solid
  // One packed mask for 4 frames: rows of 2 bytes, highest bit first.
  static const uint8_t packed[4] = {0x80, 0x40, 0x00, 0x00};  // (0,0) and (9,0) solid
  s.m_rawMasks = packed;
  s.m_rawMaskCount = 1;
  EXPECT_TRUE(s.CollisionPoint(3, box, 0, 0, 1, 1, 0, 0, 0));
  EXPECT_TRUE(s.m_masksBuilt);
  EXPECT_FALSE(s.m_separateMasks);
  EXPECT_TRUE(s.CollisionPoint(3, box, 0, 0, 1, 1, 0, 9, 0));
  EXPECT_FALSE(s.CollisionPoint(3, box, 0, 0, 1, 1, 0, 8, 0));
  EXPECT_FALSE(s.CollisionPoint(2, box, 0, 0, 1, 1, 0, 0, 1));
  s.m_rawMasks = nullptr;
}

TEST_F(SpriteMasks, RunsNeverWritePastTheMask) {
  CSprite s;
  s.m_width = 4;
  s.m_height = 2;
  s.m_frameCount = 2;
  // 0xFF asks for 128 solid pixels; the mask has 8. A run count larger than
  // the run data is cut at what is there.
  static const uint8_t a[] = {0x82, 0xFF, 0xFF};
  static const uint8_t b[] = {0x01, 0x80};
  const uint8_t* runs[2] = {a, b};
  const int32_t counts[2] = {3, 2};
  s.BuildMasksFromRuns(runs, counts, 2);
  ASSERT_TRUE(s.m_masksBuilt);
  ASSERT_EQ(s.m_maskCount, 2);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(s.m_masks[0].bits[k], 1) << k;
  const uint8_t want[8] = {0, 0, 1, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(s.m_masks[1].bits, want, 8), 0);
}

TEST_F(SpriteMasks, CollisionMaskShapesAndBoxes) {
  CSprite s;
  s.m_width = s.m_height = 32;
  s.m_frameCount = 2;
  s.m_ownsFrameList = true;
  // Manual boxes are clamped to the image.
  s.SetCollisionMask(true, 2, -5, -5, 1000, 1000, 1, 0);
  EXPECT_EQ(s.m_bboxLeft, 0);
  EXPECT_EQ(s.m_bboxTop, 0);
  EXPECT_EQ(s.m_bboxRight, 31);
  EXPECT_EQ(s.m_bboxBottom, 31);
  ASSERT_EQ(s.m_maskCount, 2);
  EXPECT_EQ(s.m_masks[1].bits[31 * 32 + 31], 1);
  // An ellipse in the box 0..9: centre 4, radius 4.5. Row 4 runs from 0 to
  // 8 (|i - 4| < 4.5), column 9 stays clear.
  s.SetCollisionMask(true, 2, 0, 0, 9, 9, 2, 0);
  const uint8_t* m = s.m_masks[0].bits;
  EXPECT_EQ(m[4 * 32 + 0], 1);
  EXPECT_EQ(m[4 * 32 + 8], 1);
  EXPECT_EQ(m[4 * 32 + 9], 0);
  EXPECT_EQ(m[0 * 32 + 4], 1);
  EXPECT_EQ(m[0 * 32 + 0], 0);
  // A diamond in the same box leaves the corners of the inner square clear.
  s.SetCollisionMask(false, 2, 0, 0, 9, 9, 3, 0);
  EXPECT_EQ(s.m_masks[0].bits[4 * 32 + 4], 1);
  EXPECT_EQ(s.m_masks[0].bits[1 * 32 + 1], 0);
  // Any other shape kind gives an empty mask.
  s.SetCollisionMask(true, 1, 0, 0, 0, 0, 7, 0);
  for (int k = 0; k < 32 * 32; ++k) ASSERT_EQ(s.m_masks[0].bits[k], 0);
}
