// Surfaces: ids, the script-level target stack over the device render-target
// stack with its limits and messages, resizing, special formats and device
// resets on the null device; drawing into surfaces, reading and writing their
// pixels, copying, grabbing the screen and the viewport's scissor on OpenGL.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Code/Error.h"
#include "Files/Graphics/Bitmap.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GR_Display.h"
#include "Files/Graphics_API/GR_RenderTargets.h"
#include "Files/Graphics_API/GR_Surface.h"
#include "Files/Graphics_API/GR_TexturedQuads.h"
#include "Platform/EngineSettings.h"
#include "Platform/MemoryManager.h"
#include "tests/Files/Graphics_API/BatchDevice.h"

namespace {

using batchtest::BatchDevice;

// Exercises surfaces through two linked stacks: Surface_SetTarget adds a script-level entry and,
// when the target changes, a level on the device's render-target stack, and Surface_ResetTarget
// takes both back. SurfaceBase gives each test a known view, suppresses errors and empties the
// stack afterwards. SurfaceStack uses the null device for ids, limits and messages, while
// SurfacePixels draws on OpenGL and compares the pixels it reads back. Each successful set on slot
// 0 needs one reset, or the view, the viewport and the targets stay those of the surface. The
// texts below are compared with the last reported error.
const char kStackFull[] =
    "Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().";
// Differs from kStackFull only in its small first letter, which tells which of the two stacks
// refused the set.
const char kDeviceStackFull[] =
    "surface stack is full - ensure surface_reset_target() is called for each surface_set_target().";
const char kUnbalanced[] = "Unbalanced surface stack. you are trying to pop a surface that has not been set.";
// Expected for a surface anywhere on the stack, not just for the current target.
const char kInUse[] =
    "Surface in use via surface_set_target(). It can not be resized until it has been removed from the surface "
    "stack.";

class SurfaceBase : public BatchDevice {
 protected:
  void SetUp() override {
    BatchDevice::SetUp();
    savedLayerMode = g_LayerMode;
    g_LayerMode = false;
    g_ErrorSuppress = true;
    // The view spans the kSize square at its own size, so the coordinates drawn at in the pixel
    // tests are also the pixels read.
    if (started) GR_SetViewArea(0, 0, kSize, kSize, 0);
  }
  // A test that stops at a failed ASSERT can leave surfaces set, so the stack is emptied before
  // the base fixture is torn down. The loop ends only because each reset lowers the depth.
  void TearDown() override {
    while (Surface_StackDepth() > 0) Surface_ResetTarget();
    // Lifted only after the loop, so errors from those resets are suppressed too.
    g_ErrorSuppress = false;
    g_LayerMode = savedLayerMode;
    BatchDevice::TearDown();
  }

  // Returns the newest report only, so a check has to follow the failing call directly.
  std::string LastError() const { return Error_LastReportText(); }

  bool savedLayerMode = false;
};

// The stack's logic on the null device: it runs wherever the tests run.
class SurfaceStack : public SurfaceBase {
 protected:
  bool UseNullDevice() const override { return true; }
};

// Pixels on OpenGL.
class SurfacePixels : public SurfaceBase {
 protected:
  // Fills (x0, y0)-(x1, y1) of the current view with an opaque colour.
  static void Fill(float x0, float y0, float x1, float y1, uint32_t colour) {
    // The corners run clockwise from the top left with one colour at each. The flush makes sure
    // the quad lands on the current target before a caller changes it.
    GR_EmitQuad(nullptr, x0, y0, x1, y0, x1, y1, x0, y1, 0, 0, 1, 1, colour, colour, colour, colour);
    GR_FlushBatch();
  }
  // A surface of w x h: red, with a green square at (4, 4)-(8, 8).
  int32_t PatternSurface(int w, int h) {
    // The last argument of -1 asks for a new id; giving an existing id makes that surface again.
    const int32_t id = Surface_Create(w, h, -1);
    EXPECT_GE(id, 0);
    EXPECT_TRUE(Surface_SetTarget(0, id));
    GR_Clear(kRed, 1.0f, 0, 1);
    Fill(4, 4, 8, 8, kGreen);
    // Leaves the target stack as the caller had it, so the helper can be used while another target
    // is current.
    EXPECT_TRUE(Surface_ResetTarget());
    return id;
  }
  GR_D3DTexture* TextureOf(int32_t id) { return GR_Texture_Get(Surface_GetTexture(id)); }
  // Reads one pixel from a block whose rows are w * 4 bytes with no padding. With w = 16, pixel
  // (4, 4) starts at byte (4 * 16 + 4) * 4 = 272. Nothing checks the range, so x and y must lie in
  // the block.
  static uint32_t At(const uint8_t* block, int w, int x, int y) {
    uint32_t p = 0;
    std::memcpy(&p, block + (static_cast<size_t>(y) * w + x) * 4, 4);
    return p;
  }

  // Alpha is in the top byte and red in the lowest, so 0xFF0000FF is opaque red.
  static constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u;
};

}  // namespace

TEST_F(SurfaceStack, IdsOnlyGrow) {
  BATCH_DEVICE_OR_SKIP();
  const int32_t a = Surface_Create(8, 8, -1), b = Surface_Create(8, 8, -1), c = Surface_Create(8, 8, -1);
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(c, a + 2);
  const int32_t count = Surface_Count();
  Surface_Free(b, false);
  EXPECT_FALSE(Surface_Exists(b));
  EXPECT_EQ(Surface_Count(), count - 1);
  EXPECT_EQ(Surface_Create(8, 8, -1), c + 1);  // the freed id is not given again
  // An id without a record answers -1 for its width and its texture. The application surface is
  // the exception and answers 1 for its size.
  EXPECT_EQ(Surface_GetWidth(b), -1);
  EXPECT_EQ(Surface_GetTexture(b), -1);
  // An id that has no record cannot be re-made.
  EXPECT_EQ(Surface_Create(8, 8, b), -1);
}

TEST_F(SurfaceStack, SeventeenNestedSetsThenTheStackIsFull) {
  BATCH_DEVICE_OR_SKIP();
  const int32_t s = Surface_Create(16, 16, -1);
  // Each repeated set takes a script-level entry, seventeen in all, although the target never
  // changes.
  for (int i = 0; i < SURFACE_STACK_SIZE; ++i) ASSERT_TRUE(Surface_SetTarget(0, s)) << i;
  EXPECT_EQ(GR_RenderTargets_Level(), 1);  // the same target pushes the device stack once
  // The eighteenth set is refused and leaves the depth where it was, so seventeen resets still
  // balance.
  EXPECT_FALSE(Surface_SetTarget(0, s));
  EXPECT_EQ(LastError(), kStackFull);
  EXPECT_EQ(Surface_StackDepth(), SURFACE_STACK_SIZE);
  for (int i = 0; i < SURFACE_STACK_SIZE; ++i) ASSERT_TRUE(Surface_ResetTarget()) << i;
  EXPECT_EQ(GR_RenderTargets_Level(), 0);
  EXPECT_EQ(Surface_GetTarget(), -1);
  // With the stack empty, one reset more is an error and changes no target.
  EXPECT_FALSE(Surface_ResetTarget());
  EXPECT_EQ(LastError(), kUnbalanced);
}

TEST_F(SurfaceStack, NineDifferentSurfacesOverflowTheDeviceStackAndLeaveItBalanced) {
  BATCH_DEVICE_OR_SKIP();
  std::vector<int32_t> ids;
  for (int i = 0; i < 9; ++i) ids.push_back(Surface_Create(8, 8, -1));
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(Surface_SetTarget(0, ids[i])) << i;
  EXPECT_EQ(GR_RenderTargets_Level(), 8);
  // The script stack has room for seventeen entries, so it is the device stack, with eight levels
  // above its base, that refuses the ninth surface. The text checked next is therefore the
  // device's.
  EXPECT_FALSE(Surface_SetTarget(0, ids[8]));
  EXPECT_EQ(LastError(), kDeviceStackFull);
  // The refused set leaves nothing behind: eight resets balance the eight sets.
  EXPECT_EQ(Surface_StackDepth(), 8);
  EXPECT_EQ(Surface_GetTarget(), ids[7]);
  EXPECT_FALSE(Surface_IsOnTargetStack(ids[8]));
  // Each reset brings back the surface set before it: at i = 7 the target becomes ids[6], and at i
  // = 0 it becomes -1 for no surface.
  for (int i = 7; i >= 0; --i) {
    ASSERT_TRUE(Surface_ResetTarget()) << i;
    EXPECT_EQ(Surface_GetTarget(), i > 0 ? ids[i - 1] : -1);
  }
  EXPECT_EQ(GR_RenderTargets_Level(), 0);
  EXPECT_EQ(GR_RenderTargets_Slot(0, 0), GR_D3DTexture_Screen());
  EXPECT_FALSE(Surface_ResetTarget());
  EXPECT_EQ(LastError(), kUnbalanced);
}

TEST_F(SurfaceStack, SettingTheSameSurfaceTwiceRestoresPortAndViewAfterBothResets) {
  BATCH_DEVICE_OR_SKIP();
  const int32_t s = Surface_Create(20, 10, -1);
  // The port and the view get values that differ from each other and from the 20 x 10 surface, so
  // a mix-up between them would show.
  GR_SetViewPort(3, 4, 50, 40);
  GR_SetViewArea(100, 200, 320, 240, 0);
  ASSERT_TRUE(Surface_SetTarget(0, s));
  int port[4];
  GR_D3D_GetViewport(&port[0], &port[1], &port[2], &port[3]);
  EXPECT_EQ(port[2], 20);
  EXPECT_EQ(port[3], 10);
  // Setting the target also moves the view to the surface's own origin and size.
  EXPECT_EQ(g_GRView.viewX, 0.0f);
  EXPECT_EQ(g_GRView.viewW, 20.0f);
  // The second set must not replace the saved port and view with the surface's own, or the last
  // reset would restore 20 x 10 instead of 50 x 40.
  ASSERT_TRUE(Surface_SetTarget(0, s));
  EXPECT_EQ(GR_RenderTargets_Level(), 1);
  ASSERT_TRUE(Surface_ResetTarget());
  EXPECT_EQ(Surface_GetTarget(), s);  // still the target after the first reset
  EXPECT_EQ(GR_RenderTargets_Level(), 1);
  ASSERT_TRUE(Surface_ResetTarget());
  EXPECT_EQ(Surface_GetTarget(), -1);
  EXPECT_EQ(GR_RenderTargets_Level(), 0);
  GR_D3D_GetViewport(&port[0], &port[1], &port[2], &port[3]);
  EXPECT_EQ(port[0], 3);
  EXPECT_EQ(port[1], 4);
  EXPECT_EQ(port[2], 50);
  EXPECT_EQ(port[3], 40);
  EXPECT_EQ(g_GRView.viewX, 100.0f);
  EXPECT_EQ(g_GRView.viewY, 200.0f);
  EXPECT_EQ(g_GRView.viewW, 320.0f);
  EXPECT_FALSE(Surface_ResetTarget());
  EXPECT_EQ(LastError(), kUnbalanced);
}

TEST_F(SurfaceStack, ASurfaceOnTheStackIsNotResized) {
  BATCH_DEVICE_OR_SKIP();
  const int32_t a = Surface_Create(16, 16, -1), b = Surface_Create(16, 16, -1);
  ASSERT_TRUE(Surface_SetTarget(0, a));
  ASSERT_TRUE(Surface_SetTarget(0, b));  // a is now saved in the entry below
  for (int32_t id : {a, b}) {
    // Both the current target and the one saved beneath it are refused, and a refusal leaves the
    // old size and the record in place.
    EXPECT_FALSE(Surface_Resize(id, 32, 32));
    EXPECT_EQ(LastError(), kInUse);
    EXPECT_EQ(Surface_GetWidth(id), 16);
    EXPECT_TRUE(Surface_Exists(id));
  }
  ASSERT_TRUE(Surface_ResetTarget());
  ASSERT_TRUE(Surface_ResetTarget());
  // Once off the stack, the surface is resized under the same id, and its texture takes the new
  // size as well.
  EXPECT_TRUE(Surface_Resize(a, 32, 24));
  EXPECT_EQ(Surface_GetWidth(a), 32);
  EXPECT_EQ(Surface_GetHeight(a), 24);
  EXPECT_EQ(GR_Texture_Get(Surface_GetTexture(a))->width, 32);
}

TEST_F(SurfaceStack, SizesAndFormatsTheDeviceCannotMakeAreRefusedAtCreation) {
  BATCH_DEVICE_OR_SKIP();
  const int32_t before = Surface_Count();
  // The special kinds have no format here: no surface, and no box later.
  EXPECT_EQ(Surface_CreateExt(8, 8, -1, 1), -1);
  EXPECT_EQ(Surface_CreateExt(8, 8, -1, 2), -1);
  // One line for each of the two refused kinds.
  ASSERT_EQ(console.lines.size(), 2u);
  EXPECT_EQ(console.lines[0], "Surface format kind 1 has no format on this device: no surface is made\n");
  // Zero, a negative side and one past the device's limit are all refused without adding a record,
  // as the count shows.
  for (int side : {0, -4, GR_GetMaxTextureSize() + 1}) EXPECT_EQ(Surface_Create(side, 8, -1), -1) << side;
  EXPECT_EQ(Surface_Count(), before);
  // Kind 4 is accepted and ends up as plain RGBA8.
  const int32_t plain = Surface_CreateExt(8, 8, -1, 4);
  ASSERT_GE(plain, 0);
  GR_D3DTexture* t = GR_Texture_Get(Surface_GetTexture(plain));
  EXPECT_EQ(t->format, GR_TF_RGBA8);
  ASSERT_NE(t->device, nullptr);  // made at creation
  // The target view exists as soon as the surface does, so a device that cannot make it is found
  // out at creation and not at the first Surface_SetTarget.
  EXPECT_NE(t->device->targetView, nullptr);
  EXPECT_TRUE(Surface_SetTarget(0, plain));
  EXPECT_TRUE(Surface_ResetTarget());
  EXPECT_EQ(display->Text(), "");
}

TEST_F(SurfaceStack, TheApplicationSurfaceAnswersItsStoredSize) {
  BATCH_DEVICE_OR_SKIP();
  const int32_t app = Surface_Create(40, 30, -1);
  Surface_SetApplicationSurface(app);
  EXPECT_EQ(Surface_GetWidth(app), 40);
  // Releasing the texture keeps the record: the texture id becomes -1 and the size reads 1 x 1
  // until the surface is made again.
  EXPECT_TRUE(Surface_ReleaseTexture(app));
  EXPECT_EQ(Surface_GetTexture(app), -1);
  EXPECT_EQ(Surface_GetWidth(app), 1);
  EXPECT_EQ(Surface_GetHeight(app), 1);
  // The id still has a record, so the surface is made again under the same id. IdsOnlyGrow shows
  // the opposite for an id without one.
  EXPECT_EQ(Surface_Create(50, 20, app), app);
  EXPECT_EQ(Surface_GetWidth(app), 50);
  EXPECT_EQ(Surface_Create(0, 20, app), -1);  // a failed creation removes it
  EXPECT_FALSE(Surface_Exists(app));
  // Even with its record gone, the application surface answers 1 and not the -1 of other missing
  // ids.
  EXPECT_EQ(Surface_GetWidth(app), 1);
  Surface_Free(app, false);  // never without force
  // The global outlives the test and would otherwise still name the removed surface.
  g_ApplicationSurface = SURFACE_NONE;
}

TEST_F(SurfaceStack, FreeingTheCurrentTargetResetsItFirst) {
  BATCH_DEVICE_OR_SKIP();
  const int32_t s = Surface_Create(8, 8, -1);
  ASSERT_TRUE(Surface_SetTarget(0, s));
  // The surface has to leave both stacks before its texture goes, because a texture that is still
  // a render target is not freed.
  Surface_Free(s, false);
  EXPECT_FALSE(Surface_Exists(s));
  EXPECT_EQ(Surface_StackDepth(), 0);
  EXPECT_EQ(Surface_GetTarget(), -1);
  EXPECT_EQ(GR_RenderTargets_Level(), 0);
  // Passes when no error was raised or when the last text is some other one; only a refused free
  // fails it.
  EXPECT_FALSE(g_ErrorRaised && LastError().find("Cannot free") != std::string::npos) << LastError();
}

TEST_F(SurfaceStack, OtherColourSlotsPushNoEntry) {
  BATCH_DEVICE_OR_SKIP();
  const int32_t a = Surface_Create(8, 8, -1), b = Surface_Create(8, 8, -1);
  ASSERT_TRUE(Surface_SetTarget(0, a));
  // A slot other than 0 changes the targets of the current level and adds no entry, so the depth
  // stays 1.
  ASSERT_TRUE(Surface_SetTarget(2, b));
  EXPECT_EQ(Surface_StackDepth(), 1);
  EXPECT_EQ(Surface_GetTargetExt(2), b);
  // The colour slots are 0 to 3: asking for slot 4 gives -1 and setting it fails.
  EXPECT_EQ(Surface_GetTargetExt(4), -1);
  EXPECT_FALSE(Surface_SetTarget(4, b));
  EXPECT_EQ(GR_RenderTargets_Slot(1, 2), GR_Texture_Get(Surface_GetTexture(b)));
  // A surface counts as being on the stack even when it is only in an extra slot.
  EXPECT_TRUE(Surface_IsOnTargetStack(b));
  // The reset takes both back: slot 2 was set on the level the entry pushed.
  ASSERT_TRUE(Surface_ResetTarget());
  EXPECT_EQ(Surface_GetTargetExt(2), -1);
  EXPECT_EQ(GR_RenderTargets_Level(), 0);
  EXPECT_EQ(GR_RenderTargets_Slot(0, 2), nullptr);
}

TEST_F(SurfaceStack, SurfacesDoNotOutliveTheDevice) {
  BATCH_DEVICE_OR_SKIP();
  const int32_t s = Surface_Create(8, 8, -1);
  Surface_SetApplicationSurface(Surface_Create(64, 64, -1));
  // Surfaces are dropped and not rebuilt here, unlike shader programs, which keep their index and
  // values through a device loss.
  GR_D3D_HandleDeviceLost();
  ASSERT_NE(g_GR.device, nullptr);
  EXPECT_FALSE(Surface_Exists(s));
  EXPECT_EQ(Surface_Count(), 0);
  EXPECT_EQ(g_ApplicationSurface, SURFACE_NONE);
  EXPECT_EQ(GR_RenderTargets_Slot(0, 0), GR_D3DTexture_Screen());
  // Scripts make them again, on the new device.
  const int32_t again = Surface_Create(8, 8, -1);
  // The id counter is not reset by the loss, so a stale id held by a script cannot come to mean a
  // new surface.
  EXPECT_GT(again, s);
  EXPECT_TRUE(Surface_SetTarget(0, again));
  EXPECT_TRUE(Surface_ResetTarget());
  // A window change at a frame start frees them as well.
  g_GR.windowChangeCountdown = 1;
  GR_D3D_RunWindowCountdown();
  EXPECT_FALSE(Surface_Exists(again));
}

TEST_F(SurfaceStack, DeviceRenderTargetStack) {
  BATCH_DEVICE_OR_SKIP();
  GR_D3DTexture* screen = GR_D3DTexture_Screen();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(GR_RenderTargets_Slot(0, 0), screen);
  EXPECT_EQ(GR_RenderTargets_Slot(0, GR_RENDER_TARGET_DEPTH_SLOT), screen);
  GR_D3DTexture* t = GR_D3DTexture_Create(8, 8, 0, GR_TEXC_TARGET | GR_TEXC_DEPTH, GR_TF_RGBA8);
  textures.push_back(t);
  // There are nine levels counting the base, so eight pushes fill the stack and the top level is
  // 8.
  for (int i = 1; i < GR_RENDER_TARGET_LEVELS; ++i) ASSERT_TRUE(GR_PushRenderTargets()) << i;
  EXPECT_FALSE(GR_PushRenderTargets());  // a ninth level above the base
  EXPECT_EQ(GR_RenderTargets_Slot(8, 0), screen);  // each level starts as a copy
  EXPECT_TRUE(GR_SetRenderTarget(0, t));
  // Setting slot 0 also replaces the depth slot, which until now held the screen copied up from
  // the level below.
  EXPECT_EQ(GR_RenderTargets_Slot(8, GR_RENDER_TARGET_DEPTH_SLOT), t);  // its own depth buffer
  EXPECT_FALSE(GR_SetRenderTarget(4, t));
  GPURenderTargetView* views[4];
  GPUDepthStencilView* depth = nullptr;
  int w = 0, h = 0;
  // Returns the number of colour targets in use; the size comes from the 8 x 8 texture and not
  // from the screen.
  EXPECT_EQ(Surface_GetTargets(views, &depth, &w, &h), 1);
  EXPECT_EQ(views[0], t->device->targetView);
  EXPECT_EQ(depth, t->device->depthView);
  EXPECT_EQ(w, 8);
  // A texture being drawn into does not stay bound for sampling.
  GR_BindTexture(0, t, false);
  EXPECT_EQ(GR_GetStageTexture(0), nullptr);
  // Freeing it while it is a target is refused; flushing takes it out of every level.
  g_ErrorRaised = false;
  GR_D3DTexture_Free(t);
  EXPECT_TRUE(g_ErrorRaised);
  // The texture now sits in slots 0 and 1, and the flush has to empty both.
  GR_SetRenderTarget(1, t);
  GR_D3DTexture_Flush(t);
  EXPECT_EQ(GR_RenderTargets_Slot(8, 0), nullptr);
  EXPECT_EQ(GR_RenderTargets_Slot(8, 1), nullptr);
  // Eleven pops against eight pushed levels, so the last three happen at the base.
  for (int i = 0; i < GR_RENDER_TARGET_LEVELS + 2; ++i) GR_PopRenderTargets();
  EXPECT_EQ(GR_RenderTargets_Level(), 0);  // popping at the base stays there
  EXPECT_EQ(GR_RenderTargets_Slot(0, 0), screen);
}

// ---------------------------------------------------------------------------
TEST_F(SurfacePixels, DrawnIntoReadBackAndDrawnOnTheFrame) {
  BATCH_DEVICE_OR_SKIP();
  // The frame is blue before the surface is drawn, so any red or green that missed the surface
  // would show on it.
  GR_Clear(kBlue, 1.0f, 0, 1);
  const int32_t s = PatternSurface(16, 16);
  EXPECT_EQ(Pixel(0, 0), kBlue);  // the frame kept its own picture
  // The caller owns the returned block and gives it back with MEM_FREE.
  uint8_t* block = GR_ReadTextureRect(TextureOf(s), 0, 0, 16, 16);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(At(block, 16, 0, 0), kRed);
  EXPECT_EQ(At(block, 16, 4, 4), kGreen);
  EXPECT_EQ(At(block, 16, 7, 7), kGreen);
  // The square covers 4 to 7 and stops before 8, so (8, 8) is red again.
  EXPECT_EQ(At(block, 16, 8, 8), kRed);
  MEM_FREE(block);

  Surface_Draw(s, 10, 20);
  Surface_DrawStretched(s, 40, 40, 32, 32, 0xFFFFFF, 1.0f);
  // The draws are batched, so they must be flushed before the frame is read.
  GR_FlushBatch();
  EXPECT_EQ(Pixel(10, 20), kRed);
  // Surface pixel (4, 4) drawn with its corner at (10, 20) lands at (14, 24).
  EXPECT_EQ(Pixel(14, 24), kGreen);
  EXPECT_EQ(Pixel(9, 20), kBlue);
  EXPECT_EQ(Pixel(48, 48), kGreen);  // twice the size: (4, 4) lands at (8, 8)
  EXPECT_EQ(Pixel(47, 47), kRed);
}

TEST_F(SurfacePixels, ReadBackOffTheTopLeftIsZeroWhereTheSurfaceIsNot) {
  BATCH_DEVICE_OR_SKIP();
  const int32_t s = PatternSurface(16, 16);
  // Block pixel (x, y) is surface pixel (x - 10, y - 10), so the first ten rows and columns lie
  // off the surface and the green square shows at 14 to 17.
  uint8_t* block = GR_D3D_ReadbackRenderTarget(TextureOf(s), -10, -10, 20, 20);
  ASSERT_NE(block, nullptr);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const uint32_t expected = (x < 10 || y < 10) ? 0u : (x >= 14 && x < 18 && y >= 14 && y < 18) ? kGreen : kRed;
      ASSERT_EQ(At(block, 20, x, y), expected) << x << "," << y;
    }
  MEM_FREE(block);
  // Nothing on the texture, or a block larger than any texture: nothing read.
  EXPECT_EQ(GR_D3D_ReadbackRenderTarget(TextureOf(s), 16, 0, 4, 4), nullptr);
  EXPECT_EQ(GR_D3D_ReadbackRenderTarget(TextureOf(s), -20, -20, 10, 10), nullptr);
  // Multiplying these sides overflows 32 bits, so the size has to be refused before a block is
  // allocated.
  EXPECT_EQ(GR_D3D_ReadbackRenderTarget(TextureOf(s), 0, 0, 0x7FFFFFFF, 0x7FFFFFFF), nullptr);
  // The smallest int has no positive counterpart, so clipping that negates x would overflow.
  EXPECT_EQ(GR_D3D_ReadbackRenderTarget(TextureOf(s), -2147483647 - 1, 0, 4, 4), nullptr);
}

TEST_F(SurfacePixels, TheViewportSetsTheScissorRectangle) {
  BATCH_DEVICE_OR_SKIP();
  const int32_t s = Surface_Create(128, 128, -1);
  ASSERT_TRUE(Surface_SetTarget(0, s));
  GR_Clear(0xFF000000u, 1.0f, 0, 1);
  // Covers columns 10 to 109 and rows 20 to 69, well within the 128 x 128 surface.
  GR_D3D_SetViewport(10, 20, 100, 50);
  int vp[4];
  GR_D3D_GetViewport(&vp[0], &vp[1], &vp[2], &vp[3]);
  EXPECT_EQ(vp[0] + vp[2], 110);
  // Drawn with the whole target as viewport: only the scissor rectangle clips.
  const GPUViewport whole{0, 0, 128, 128, 0, 1};
  // Set on the context directly and not through GR_D3D_SetViewport, so the scissor rectangle from
  // the call above stays in force.
  g_GR.context->RSSetViewports(1, &whole);
  const Matrix identity = MATRIX_IDENTITY;
  // With identity matrices the corners at -1 and 1 are clip coordinates, so the quad covers the
  // whole viewport.
  GR_SetMatrices(&identity, &identity, &identity);
  auto* v = static_cast<GR_Vertex16*>(GR_AllocVerts(PR_TRIANGLESTRIP, nullptr, 16, 4));
  const float xy[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
  for (int i = 0; i < 4; ++i) v[i] = GR_Vertex16{xy[i][0], xy[i][1], 0, kGreen};
  GR_FlushBatch();
  ASSERT_TRUE(Surface_ResetTarget());
  uint8_t* block = GR_ReadTextureRect(TextureOf(s), 0, 0, 128, 128);
  ASSERT_NE(block, nullptr);
  // The probes take the first and last pixel inside, then one pixel beyond each of the four edges.
  const struct {
    int x, y;
    bool inside;
  } probes[] = {{10, 20, true}, {109, 69, true}, {9, 20, false}, {10, 19, false}, {110, 69, false}, {109, 70, false}};
  for (const auto& p : probes) EXPECT_EQ(At(block, 128, p.x, p.y), p.inside ? kGreen : 0xFF000000u) << p.x << "," << p.y;
  MEM_FREE(block);
}

TEST_F(SurfacePixels, WrittenRectanglesAreClippedToTheTexture) {
  BATCH_DEVICE_OR_SKIP();
  const int32_t s = PatternSurface(16, 16);
  std::vector<uint32_t> px(16);
  // Each source pixel carries its own index in the low byte, so a wrong offset shows as a wrong
  // number.
  for (uint32_t i = 0; i < 16; ++i) px[i] = 0xFF000000u | i;
  GR_WriteTextureRect(reinterpret_cast<const uint8_t*>(px.data()), TextureOf(s), -2, -2, 4, 4);
  GR_WriteTextureRect(reinterpret_cast<const uint8_t*>(px.data()), TextureOf(s), 8, 8, 4, 4);
  uint8_t* block = GR_ReadTextureRect(TextureOf(s), 0, 0, 16, 16);
  ASSERT_NE(block, nullptr);
  // Writing at (-2, -2) cuts two rows and two columns, so surface (0, 0) gets source pixel 2 * 4 +
  // 2 = 10.
  EXPECT_EQ(At(block, 16, 0, 0), px[10]);  // source (2, 2)
  EXPECT_EQ(At(block, 16, 1, 1), px[15]);
  EXPECT_EQ(At(block, 16, 2, 2), kRed);
  EXPECT_EQ(At(block, 16, 8, 8), px[0]);
  EXPECT_EQ(At(block, 16, 11, 11), px[15]);
  EXPECT_EQ(At(block, 16, 12, 12), kRed);
  MEM_FREE(block);
}

TEST_F(SurfacePixels, ARectangleIsCopiedIntoTheTargetKeepingMatricesAndViewport) {
  BATCH_DEVICE_OR_SKIP();
  const int32_t src = PatternSurface(16, 16);
  const int32_t dst = Surface_Create(32, 32, -1);
  ASSERT_TRUE(Surface_SetTarget(0, dst));
  GR_Clear(kBlue, 1.0f, 0, 1);
  Matrix view;
  GR_GetMatrix(GR_MATRIX_VIEW, &view);
  // The destination corner comes first and then the source rectangle: the 8 x 8 block at (2, 2)
  // goes to (20, 2).
  GR_CopyTextureRect(TextureOf(dst), 20, 2, TextureOf(src), 2, 2, 8, 8);
  Matrix after;
  GR_GetMatrix(GR_MATRIX_VIEW, &after);
  // The copy may set a view of its own while it draws, but the caller's must be back bit for bit.
  EXPECT_EQ(std::memcmp(&view, &after, sizeof view), 0);
  ASSERT_TRUE(Surface_ResetTarget());
  uint8_t* block = GR_ReadTextureRect(TextureOf(dst), 0, 0, 32, 32);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(At(block, 32, 19, 2), kBlue);
  EXPECT_EQ(At(block, 32, 20, 2), kRed);     // source (2, 2)
  // The copy moves pixels 18 to the right and none down, so source (4, 4) arrives at (22, 4).
  EXPECT_EQ(At(block, 32, 22, 4), kGreen);   // source (4, 4)
  EXPECT_EQ(At(block, 32, 27, 9), kRed);     // source (9, 9)
  EXPECT_EQ(At(block, 32, 28, 10), kBlue);
  MEM_FREE(block);
}

TEST_F(SurfacePixels, GrabbingASurfaceOutsideItsBoundsSaysSo) {
  BATCH_DEVICE_OR_SKIP();
  const int32_t s = PatternSurface(16, 16);
  std::unique_ptr<TBitmap> inside(Surface_GrabToBitmap(s, 4, 4, 8, 8));
  ASSERT_NE(inside, nullptr);
  EXPECT_EQ(inside->GetWidth(), 8);
  EXPECT_TRUE(console.lines.empty());
  // Asks for columns 12 to 19 and rows -2 to 5. The bitmap is still made and what lies off the
  // surface is zero, but a line on the console says so.
  std::unique_ptr<TBitmap> outside(Surface_GrabToBitmap(s, 12, -2, 8, 8));
  ASSERT_NE(outside, nullptr);
  ASSERT_EQ(console.lines.size(), 1u);
  EXPECT_EQ(console.lines[0], "Trying to grab data from outside surface bounds: x = 12, y = -2, w = 8, h = 8\n");
  uint8_t* row = nullptr;
  outside->ScanLine(2, &row, nullptr);  // surface row 0
  ASSERT_NE(row, nullptr);
  uint32_t p[8];
  std::memcpy(p, row, sizeof p);
  EXPECT_EQ(p[0], kRed);
  EXPECT_EQ(p[4], 0u);  // column 16 lies off the surface
  // Bitmap row 0 is surface row -2, which does not exist, so it is zero throughout.
  outside->ScanLine(0, &row, nullptr);
  std::memcpy(p, row, sizeof p);
  EXPECT_EQ(p[0], 0u);
  // An id with no surface gives no bitmap at all.
  EXPECT_EQ(Surface_GrabToBitmap(s + 1000, 0, 0, 4, 4), nullptr);
}

TEST_F(SurfacePixels, ScreenGrabsTakeOnlyWhatLiesOnThePicture) {
  BATCH_DEVICE_OR_SKIP();
  GR_Clear(kBlue, 1.0f, 0, 1);
  Fill(0, 0, 5, 5, kGreen);
  EXPECT_EQ(GR_GetPixel(4, 4), kGreen);
  EXPECT_EQ(GR_GetPixel(5, 5), kBlue);
  // Off the picture a pixel reads as 0, which no opaque colour can equal.
  EXPECT_EQ(GR_GetPixel(-1, 0), 0u);
  EXPECT_EQ(GR_GetPixel(kSize, 0), 0u);
  // Screen grabs are cut to the picture, whereas surface grabs keep the size asked for. Starting
  // at -10, 30 pixels reach 20, so 20 remain; starting at 50 on a picture 64 wide, 14 remain.
  struct Case {
    int x, y, w, h;
    int outW, outH;
  } cases[] = {
      {-10, -10, 30, 30, 20, 20},  // the part right of and below the corner
      {50, 50, 30, 30, 14, 14},    // cut at the picture's edge
      {10, 10, 8, 4, 8, 4},
      {70, 70, 5, 5, 0, 0},        // wholly outside
      {-40, 0, 30, 10, 0, 0},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TBitmap> b(GR_GrabScreenToBitmap(c.x, c.y, c.w, c.h));
    // An expected width of 0 means that nothing was on the picture, and then the result is null
    // and not an empty bitmap.
    if (c.outW == 0) {
      EXPECT_EQ(b, nullptr) << c.x;
      continue;
    }
    ASSERT_NE(b, nullptr) << c.x;
    EXPECT_EQ(b->GetWidth(), c.outW) << c.x;
    EXPECT_EQ(b->GetHeight(), c.outH) << c.x;
    EXPECT_EQ(b->GetPixelFormat(), BPF_32BIT);
  }
  std::unique_ptr<TBitmap> corner(GR_GrabScreenToBitmap(-10, -10, 30, 30));
  uint8_t* row = nullptr;
  // The ten rows above the picture were cut off, so bitmap row 4 is picture row 4 and not row -6.
  corner->ScanLine(4, &row, nullptr);
  uint32_t p[6];
  std::memcpy(p, row, sizeof p);
  EXPECT_EQ(p[4], kGreen);  // picture (4, 4)
  EXPECT_EQ(p[5], kBlue);
}

TEST_F(SurfacePixels, ALevelWithoutTargetsDrawsToTheBackBuffer) {
  BATCH_DEVICE_OR_SKIP();
  ASSERT_TRUE(GR_PushRenderTargets());
  // The pushed level starts as a copy holding the screen, so slot 0 has to be emptied to get a
  // level without a target.
  ASSERT_TRUE(GR_SetRenderTarget(0, nullptr));
  const Matrix identity = MATRIX_IDENTITY;
  GR_SetMatrices(&identity, &identity, &identity);
  auto* v = static_cast<GR_Vertex16*>(GR_AllocVerts(PR_TRIANGLESTRIP, nullptr, 16, 4));
  const float xy[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
  for (int i = 0; i < 4; ++i) v[i] = GR_Vertex16{xy[i][0], xy[i][1], 0, kGreen};
  // Flushed before the pop, so that the quad is drawn while the empty level is still current.
  GR_FlushBatch();
  GR_PopRenderTargets();
  uint32_t p = 0;
  // Reads the back buffer itself, because the frame target can be a separate texture, which the
  // last check covers.
  ASSERT_TRUE(g_GR.context->ReadPixels(g_GR.backBuffer, 3, 3, 1, 1, &p));
  EXPECT_EQ(p, kGreen);
  // A frame target that is the back buffer itself took the drawing too.
  if (g_GR.frameTarget != g_GR.backBuffer) {
    EXPECT_NE(Pixel(3, 3), kGreen);
  }
}
