// The splash picture: where it is fitted and what one drawn frame shows.
#include <gtest/gtest.h>

#include <string>

#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Files/Run/Run_Main.h"
#include "Platform/GameData.h"
#include "Linux/GPU/NullDevice.h"
#include "support/DeviceSkip.h"
#include "support/GPUTestWindow.h"

namespace {

// The expected rectangles hold edges, not a position and a size. With an 800x200 window and a
// 256x128 image the height limits the scale: 200 high gives 400 wide, and the 400 columns left
// over split into 200 on each side, so left is 200 and right is 600.
TEST(Splash, FitKeepsTheAspectWithEqualMargins) {
  struct Case {
    int ww, wh, iw, ih;
    SplashRect expected;
  } cases[] = {
      {800, 400, 256, 128, {0, 0, 800, 400}},      // same aspect: the whole window
      {800, 200, 256, 128, {200, 0, 600, 200}},    // wider window: margins left and right
      {200, 400, 256, 128, {0, 150, 200, 250}},    // taller window: margins above and below
      {640, 480, 0, 128, {0, 0, 640, 480}},        // an image without size fills the window
  };
  for (const Case& c : cases) {
    const SplashRect r = Splash_FitRect(c.ww, c.wh, c.iw, c.ih);
    EXPECT_FLOAT_EQ(r.left, c.expected.left) << c.ww << "x" << c.wh;
    EXPECT_FLOAT_EQ(r.top, c.expected.top) << c.ww << "x" << c.wh;
    EXPECT_FLOAT_EQ(r.right, c.expected.right) << c.ww << "x" << c.wh;
    EXPECT_FLOAT_EQ(r.bottom, c.expected.bottom) << c.ww << "x" << c.wh;
  }
}

TEST(Splash, BuiltinImageIsDrawnInsideBlackMargins) {
  std::string why;
  PlatformWindowHandle* window = GPUTest_CreateWindow(128, 32, &why);
  GPU_TEST_SKIP_IF_NULL(window, why);
  const bool started = GR_D3D_Init(window, 128, 32, 0);
  // A null device gives no real pixels to read back, so it counts as no device. Device state and
  // window are released before the skip, which ends the test ahead of the clean-up at its end.
  if (!started || !g_GR.device || g_GR.device->IsNull()) {
    GR_Shutdown();
    g_GR = GR_DeviceState{};
    GPUTest_DestroyWindow(window);
    SKIP_WITHOUT_DEVICE() << "no OpenGL 3.3 core context";
  }
  const uint32_t flags = g_GameOptionFlags;
  g_GameOptionFlags |= OPTION_BUILTIN_SPLASH;
  BuiltinImages_Init(BuiltinImages_Blob());
  ASSERT_TRUE(Splash_Check());

  ASSERT_TRUE(GR_BeginScene());
  GR_D3D_ClearTargets(0xFF000000u, 1.0f, 0);
  Splash_Draw(0);
  GR_FlushBatch();
  ASSERT_TRUE(GR_EndFrame(true));
  // The 256x128 image fits a 64x32 middle: 32 black columns each side.
  uint32_t left = 1, right = 1, middle = 0;
  // Columns 5 and 122 lie in the margins 0 to 31 and 96 to 127.
  EXPECT_TRUE(g_GR.context->ReadPixels(g_GR.backBuffer, 5, 16, 1, 1, &left));
  EXPECT_TRUE(g_GR.context->ReadPixels(g_GR.backBuffer, 122, 16, 1, 1, &right));
  EXPECT_EQ(left, 0xFF000000u);
  EXPECT_EQ(right, 0xFF000000u);
  bool drawn = false;
  // Samples every fourth pixel inside the middle and stops at the first that is not black, since
  // the image may hold black pixels itself. The mask drops alpha, which is 0xFF on cleared pixels
  // too.
  for (int x = 34; x < 94 && !drawn; x += 4)
    for (int y = 2; y < 30 && !drawn; y += 4) {
      EXPECT_TRUE(g_GR.context->ReadPixels(g_GR.backBuffer, x, y, 1, 1, &middle));
      drawn = (middle & 0x00FFFFFFu) != 0;
    }
  EXPECT_TRUE(drawn) << "the splash image left the middle black";

  Splash_Draw(-1);
  // These globals outlive the test, so the option flags, the image blob and the device state are
  // put back for later tests in the process.
  g_GameOptionFlags = flags;
  BuiltinImages_Init(nullptr);
  GR_Shutdown();
  g_GR = GR_DeviceState{};
  GPUTest_DestroyWindow(window);
}

}  // namespace
