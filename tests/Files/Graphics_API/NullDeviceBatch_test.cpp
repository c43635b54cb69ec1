// The vertex batch and the frame sequence on the null window and the null
// device: the drawing logic runs without a display or an OpenGL context, and
// the device sees the draws a real one would.
#include <cstring>
#include <vector>

#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Linux/GPU/NullDevice.h"
#include "tests/Files/Graphics_API/BatchDevice.h"

namespace {

using batchtest::BatchDevice;

class NullDeviceBatch : public BatchDevice {
 protected:
  bool UseNullDevice() const override { return true; }
  NullGPUCounters& Counters() { return *NullGPU_Counters(g_GR.device); }
};

TEST_F(NullDeviceBatch, StartsWithoutADisplayAndKeepsTheWindowSize) {
  BATCH_DEVICE_OR_SKIP();
  EXPECT_EQ(g_GR.device->RendererName(), "Null device");
  EXPECT_EQ(g_GR.swapChain->Width(), static_cast<uint32_t>(kSize));
  EXPECT_EQ(g_GR.frameTarget->Desc().height, static_cast<uint32_t>(kSize));
  // Read-back has nothing to give.
  uint32_t p = 0;
  EXPECT_FALSE(g_GR.context->ReadPixels(g_GR.frameTarget, 0, 0, 1, 1, &p));
}

TEST_F(NullDeviceBatch, MergedAndSplitDrawsReachTheDevice) {
  BATCH_DEVICE_OR_SKIP();
  GR_D3DTexture* a = MakeTexture(1, 1, {0xFFFFFFFFu});
  GR_D3DTexture* b = MakeTexture(1, 1, {0xFF0000FFu});
  const NullGPUCounters before = Counters();
  Quad24(static_cast<GR_Vertex24*>(GR_AllocVerts(PR_TRIANGLELIST, a, 24, 6)), 0, 0, 8, 8, 0xFFFFFFFFu);
  Quad24(static_cast<GR_Vertex24*>(GR_AllocVerts(PR_TRIANGLELIST, a, 24, 6)), 8, 0, 16, 8, 0xFFFFFFFFu);
  EXPECT_EQ(Counters().draws, before.draws);  // still gathering
  Quad24(static_cast<GR_Vertex24*>(GR_AllocVerts(PR_TRIANGLELIST, b, 24, 6)), 16, 0, 24, 8, 0xFFFFFFFFu);
  GR_FlushBatch();
  EXPECT_EQ(g_GRDrawCalls, 2);
  EXPECT_EQ(Counters().draws - before.draws, 2u);
  EXPECT_EQ(Counters().vertices - before.vertices, 18u);
  EXPECT_EQ(g_GRTextureBinds, 2);  // a, then b
  // The vertices were written where a real device would read them, four a
  // quad (drawn through the quad index list).
  EXPECT_EQ(g_GRBatch.ringCurrent->used, 12u * 24u);
  const auto* ring = static_cast<const GR_Vertex24*>(g_GR.context->Map(g_GRBatch.ringCurrent->buffer,
                                                                        GPUMap::WriteNoOverwrite));
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring[8].x, 16.0f);
}

TEST_F(NullDeviceBatch, FansAndTooShortPrimitives) {
  BATCH_DEVICE_OR_SKIP();
  struct Case {
    int kind, n;
    uint64_t vertices;  // what reaches the device
  } cases[] = {{PR_TRIANGLEFAN, 5, 9}, {PR_TRIANGLEFAN, 2, 0}, {PR_TRIANGLESTRIP, 4, 4},
               {PR_LINESTRIP, 1, 0},   {PR_POINTLIST, 3, 3},   {PR_TRIANGLELIST, 0, 0}};
  for (const Case& c : cases) {
    const uint64_t before = Counters().vertices;
    void* p = GR_AllocVerts(c.kind, nullptr, 16, c.n);
    ASSERT_NE(p, nullptr);
    std::memset(p, 0, static_cast<size_t>(c.n) * 16u);
    GR_FlushBatch();
    EXPECT_EQ(Counters().vertices - before, c.vertices) << c.kind << " with " << c.n;
  }
}

TEST_F(NullDeviceBatch, FramesClearDrawCopyAndPresent) {
  BATCH_DEVICE_OR_SKIP();
  struct Frames {
    uint64_t draws, copies;
  };
  auto frames = [this] {
    const NullGPUCounters before = Counters();
    for (int frame = 0; frame < 3; ++frame) {
      EXPECT_TRUE(GR_BeginScene());
      GR_Clear(0xFF000000u, 1.0f, 0, 3);
      std::memset(GR_AllocVerts(PR_TRIANGLELIST, nullptr, 16, 3), 0, 48);
      EXPECT_TRUE(GR_EndFrame(true));
    }
    EXPECT_EQ(Counters().presents - before.presents, 3u);
    EXPECT_GE(Counters().clears - before.clears, 3u);
    return Frames{Counters().draws - before.draws, Counters().copies - before.copies};
  };
  // A frame of the back buffer's size is drawn straight into it: each frame
  // draws only its triangle, and nothing is copied.
  ASSERT_EQ(g_GR.frameTarget, g_GR.backBuffer);
  Frames same = frames();
  EXPECT_EQ(same.draws, 3u);
  EXPECT_EQ(same.copies, 0u);
  // A smaller frame is scaled onto the back buffer by one more draw.
  GR_D3D_CreateSwapChain(g_GR.window, kSize * 2, kSize * 2, g_GR.initFlags);
  g_GR.currentWidth = g_GR.currentHeight = kSize;
  GR_D3D_CreateFrameTarget();
  EXPECT_EQ(g_GR.frameTarget->Desc().width, static_cast<uint32_t>(kSize));
  EXPECT_EQ(g_GR.swapChain->Width(), static_cast<uint32_t>(kSize * 2));
  Frames scaled = frames();
  EXPECT_EQ(scaled.draws, 6u);
  EXPECT_EQ(scaled.copies, 0u);
}

}  // namespace
