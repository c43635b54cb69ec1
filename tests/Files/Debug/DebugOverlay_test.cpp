// The debug overlay: the frame's bars and fps_real with every flag clear,
// text layout (tabs, spaces, the glyph quads) as it leaves the vertex batch,
// and its text and panel on a real device read back as pixels.
#include "Files/Debug/DebugOverlay.h"

#include <gtest/gtest.h>

#include "Files/Graphics/DrawState.h"
#include "Files/Run/Run_Main.h"
#include "Platform/EngineOptions.h"
#include "Platform/Timing.h"
#include "tests/Files/Graphics_API/DrawCapture.h"

namespace {

int64_t s_clock = 0;
int64_t Clock() { return s_clock; }

class DebugOverlay : public batchtest::DrawCapture {
 protected:
  void SetUp() override {
    DrawCapture::SetUp();
    Timing_SetBackend(Clock, nullptr);
    saved = g_EngineOptions.DebugOverlayFlags;
  }
  void TearDown() override {
    g_EngineOptions.DebugOverlayFlags = saved;
    Timing_SetBackend(nullptr, nullptr);
    DrawCapture::TearDown();
  }
  uint32_t saved = 0;
};

TEST_F(DebugOverlay, FpsRealIsMeasuredWithEveryFlagClearAndNothingIsDrawn) {
  BATCH_DEVICE_OR_SKIP();
  g_EngineOptions.DebugOverlayFlags = 0;
  s_clock = 1000;
  DebugOverlay_BeginTiming(0xFF0000FFu, "Update");  // opens "Total" first
  s_clock += 4000;
  DebugOverlay_EndTiming();
  ASSERT_EQ(DebugOverlay_BarCount(), 2);
  uint64_t start = 0, end = 0;
  uint32_t colour = 0;
  ASSERT_TRUE(DebugOverlay_Bar(0, &start, &end, &colour));
  EXPECT_EQ(colour, 0xFF000080u);
  s_clock += 1000;
  Drawn();
  DebugOverlay_Draw();
  EXPECT_FLOAT_EQ(g_FpsReal, 200.0f);  // "Total" ran 5 ms
  EXPECT_TRUE(Drawn().empty());
  ASSERT_TRUE(DebugOverlay_Bar(0, &start, &end, &colour));
  EXPECT_EQ(end - start, 5000u);

  // A frame without bars gets its "Total" from Draw itself.
  s_clock += 50;
  DebugOverlay_Draw();
  EXPECT_EQ(DebugOverlay_BarCount(), 1);
  EXPECT_FLOAT_EQ(g_FpsReal, 1000000.0f);
  // Closing more bars than were opened does nothing.
  DebugOverlay_EndTiming();
}

TEST_F(DebugOverlay, TextLaysOutGlyphsSpacesAndTabs) {
  BATCH_DEVICE_OR_SKIP();
  Drawn();
  // "A" then a space, then a tab from x 5 + 12 + 12 = 29 to 64, then "B".
  const float width = DebugOverlay_DrawText(5.7f, 3, 1, 1, 0xFF00FF00u, "A \tB", 100);
  EXPECT_FLOAT_EQ(width, 64 + 12 - 5);
  const auto drawn = Drawn();
  ASSERT_EQ(drawn.size(), 1u);
  ASSERT_EQ(drawn[0].count, 12);  // two glyphs; the space and tab gave theirs back
  EXPECT_EQ(drawn[0].kind, PR_TRIANGLELIST);
  EXPECT_FLOAT_EQ(drawn[0].V24(0).x, 5);  // whole pixels
  EXPECT_FLOAT_EQ(drawn[0].V24(2).x, 17);
  EXPECT_FLOAT_EQ(drawn[0].V24(2).y, 17);
  EXPECT_FLOAT_EQ(drawn[0].V24(6).x, 64);
  EXPECT_EQ(drawn[0].V24(6).colour, 0xFF00FF00u);
  // 'A' is code 65: cell 33 of the sheet (row 2, column 1).
  EXPECT_FLOAT_EQ(drawn[0].V24(0).u, 18 / 256.0f);
  EXPECT_FLOAT_EQ(drawn[0].V24(0).v, 33 / 128.0f);
  EXPECT_FLOAT_EQ(DebugOverlay_TextWidth("A \tB", 2), 24);
  EXPECT_FLOAT_EQ(DebugOverlay_LineHeight, 16);
}

TEST_F(DebugOverlay, FrameRateLineAndBarsWithFlag2) {
  BATCH_DEVICE_OR_SKIP();
  g_EngineOptions.DebugOverlayFlags = 2;
  DebugOverlay_TimingTotal();
  s_clock += 1000;
  Drawn();
  DebugOverlay_Draw();
  const auto drawn = Drawn();
  // Bars (one triangle list), ticks (a line list), the outlined text.
  ASSERT_GE(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].kind, PR_TRIANGLELIST);
  EXPECT_EQ(drawn[0].count, 6);
  EXPECT_EQ(drawn[0].V16(0).colour, 0xFF000080u);
  EXPECT_EQ(drawn[1].kind, PR_LINELIST);
  EXPECT_EQ(drawn[1].count, 10);
}

class DebugOverlayPixels : public batchtest::BatchDevice {};

TEST_F(DebugOverlayPixels, TextAndPanelReachTheirWindowPixels) {
  BATCH_DEVICE_OR_SKIP();
  Draw_InitState();
  Draw_ClearAlpha(0x000000, 1.0f);
  DebugOverlay_BeginDraw();
  DebugOverlay_DrawRect(0, 40, 64, 10, 0xFF0000FFu);
  DebugOverlay_PrintfAt(4, 4, 0xFF00FF00u, "##");
  DebugOverlay_EndDraw();
  // The band covers rows 40..49 from the top; nothing above or below it.
  EXPECT_EQ(Pixel(32, 44), 0xFF0000FFu);
  EXPECT_EQ(Pixel(32, 52), 0xFF000000u);
  EXPECT_EQ(Pixel(32, 38), 0xFF000000u);
  // The text lies within its glyph boxes from (4, 4): some green there, none right of them.
  int green = 0;
  for (int y = 4; y < 18; ++y)
    for (int x = 4; x < 28; ++x) green += Pixel(x, y) == 0xFF00FF00u;
  EXPECT_GT(green, 0);
  for (int y = 4; y < 18; ++y) EXPECT_EQ(Pixel(40, y), 0xFF000000u) << y;
}

}  // namespace
