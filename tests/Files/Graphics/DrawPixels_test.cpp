// Primitive shapes read back from the frame target of the real OpenGL device:
// points, lines, outlines and fills light the pixels their coordinates name.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>

#include "Files/Graphics/DrawState.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "tests/Files/Graphics_API/BatchDevice.h"

namespace {

class DrawPixels : public batchtest::BatchDevice {
 protected:
  void SetUp() override {
    BatchDevice::SetUp();
    Draw_InitState();
    Draw_InitCirclePrecision();
  }
  void TearDown() override {
    Draw_InitState();
    BatchDevice::TearDown();
  }

  // The lit (white) pixels of the target, as one character per pixel.
  std::string Lit() {
    GR_FlushBatch();
    std::string s;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) s += (Pixel(x, y) & 0xFFFFFFu) == 0xFFFFFFu ? '#' : '.';
    return s;
  }
};

}  // namespace

TEST_F(DrawPixels, ShapesLightThePixelsTheirCoordinatesName) {
  BATCH_DEVICE_OR_SKIP();
  // The lit pixels after drawing on a cleared target.
  auto drawn = [&](const std::function<void()>& draw) {
    GR_D3D_ClearTargets(0xFF000000u, 1.0f, 0);
    Draw_SetColour(0xFFFFFF);
    draw();
    return Lit();
  };
  // Which pixels each shape must light, given as a rule on (x, y).
  using Rule = std::function<bool(int, int)>;
  auto box = [](int l, int t, int r, int b) { return [=](int x, int y) { return x >= l && x <= r && y >= t && y <= b; }; };
  auto border = [box](int l, int t, int r, int b) {
    return [=](int x, int y) { return box(l, t, r, b)(x, y) && !box(l + 1, t + 1, r - 1, b - 1)(x, y); };
  };
  // A disc: the pixels whose centres lie within r of the centre of pixel (cx, cy).
  auto disc = [](int cx, int cy, float r) {
    return [=](int x, int y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
  };
  struct Case {
    const char* what;
    std::function<void()> draw;
    Rule lit;
  } cases[] = {
      {"point", [] { Draw_Point(10, 10); }, box(10, 10, 10, 10)},
      {"point at the origin", [] { Draw_Point(0, 0); }, box(0, 0, 0, 0)},
      {"point at the last pixel", [] { Draw_Point(kSize - 1, kSize - 1); }, box(kSize - 1, kSize - 1, kSize - 1, kSize - 1)},
      // A line leaves its last pixel out, as the rasterisers do.
      {"horizontal line", [] { Draw_Line(10, 10, 20, 10); }, box(10, 10, 19, 10)},
      {"vertical line", [] { Draw_Line(10, 10, 10, 20); }, box(10, 10, 10, 19)},
      {"wide line, width 1", [] { Draw_LineWidth(10, 10, 20, 10, 1); }, box(10, 10, 19, 10)},
      {"wide line, width 3", [] { Draw_LineWidth(15, 10, 15, 20, 3); }, box(14, 10, 16, 19)},
      {"outlined rectangle", [] { Draw_Rectangle(10, 10, 20, 20, true); }, border(10, 10, 20, 20)},
      {"filled rectangle", [] { Draw_Rectangle(10, 10, 20, 20, false); }, box(10, 10, 20, 20)},
      // Only the second corner is offset: given the other way round, both
      // forms cover 11..19.
      {"outlined rectangle, corners swapped", [] { Draw_Rectangle(20, 20, 10, 10, true); }, border(11, 11, 19, 19)},
      {"filled rectangle, corners swapped", [] { Draw_Rectangle(20, 20, 10, 10, false); }, box(11, 11, 19, 19)},
      {"one-pixel rectangle", [] { Draw_Rectangle(5, 7, 5, 7, true); }, box(5, 7, 5, 7)},
      {"filled circle", [] { Draw_Circle(30, 30, 5, false); }, disc(30, 30, 5.5f)},
  };
  for (const Case& c : cases) {
    const std::string lit = drawn(c.draw);
    std::string want;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) want += c.lit(x, y) ? '#' : '.';
    int wrong = 0;
    for (int i = 0; i < kSize * kSize && wrong < 8; ++i)
      if (lit[i] != want[i]) {
        ++wrong;
        ADD_FAILURE() << c.what << ": pixel (" << i % kSize << "," << i / kSize << ") "
                      << (lit[i] == '#' ? "lit" : "not lit");
      }
  }

  // Outlines keep to the pixels their fills cover: a circle's outline spans
  // the filled circle's rows and columns; a triangle's outline runs through
  // the pixels its corners name, and its fill starts at the first corner.
  auto span = [](const std::string& lit) {
    int l = kSize, t = kSize, r = -1, b = -1;
    for (int i = 0; i < kSize * kSize; ++i)
      if (lit[i] == '#') l = std::min(l, i % kSize), r = std::max(r, i % kSize), t = std::min(t, i / kSize), b = std::max(b, i / kSize);
    return std::array<int, 4>{l, t, r, b};
  };
  const std::array<int, 4> circle{25, 25, 35, 35};
  EXPECT_EQ(span(drawn([] { Draw_Circle(30, 30, 5, true); })), circle);
  EXPECT_EQ(span(drawn([] { Draw_Circle(30, 30, 5, false); })), circle);
  const std::array<int, 4> tenToTwenty{10, 10, 20, 20};
  EXPECT_EQ(span(drawn([] { Draw_RoundRect(10, 10, 20, 20, 6, 6, true); })), tenToTwenty);
  EXPECT_EQ(span(drawn([] { Draw_RoundRect(10, 10, 20, 20, 6, 6, false); })), tenToTwenty);
  const std::string outline = drawn([] { Draw_Triangle(10, 10, 20, 10, 10, 20, true); });
  const std::string fill = drawn([] { Draw_Triangle(10, 10, 20, 10, 10, 20, false); });
  EXPECT_EQ(span(outline), tenToTwenty);
  for (auto [x, y] : {std::pair{10, 10}, {20, 10}, {10, 20}, {15, 15}})
    EXPECT_EQ(outline[y * kSize + x], '#') << "triangle outline at " << x << "," << y;
  EXPECT_EQ(span(fill), (std::array<int, 4>{10, 10, 19, 19}));
}
