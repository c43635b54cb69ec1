// The null device: the same checks as a real device, no context, and counts
// of what it was asked to draw.
#include <gtest/gtest.h>

#include <cstring>

#include "Linux/GPU/NullDevice.h"

namespace {

// Creates a null device for each test and drives it through the ordinary GPUDevice and GPUContext
// calls. SetUp has to create the device before it can take the counters from it. The tests then
// judge the device by its return codes, by mapped buffer memory and by the counts, since it gives
// no pixels back. Every test releases what it created before TearDown releases the device.
class NullDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GPUDeviceOptions opt;
    opt.driver = GPUDriverType::Null;
    ASSERT_EQ(GPUDevice::Create(nullptr, opt, &dev, &ctx), GPU_OK);
    ASSERT_NE(ctx, nullptr);
    // Fetched once and read again after later calls, so the pointer must lead to the live counts
    // and not to a snapshot.
    counters = NullGPU_Counters(dev);
    ASSERT_NE(counters, nullptr);
  }
  void TearDown() override {
    // TearDown also runs when an assertion in SetUp fails, and dev may then still be null.
    if (dev) dev->Release();
  }

  GPUDevice* dev = nullptr;
  GPUContext* ctx = nullptr;
  NullGPUCounters* counters = nullptr;
};

TEST_F(NullDeviceTest, RefusesWhatARealDeviceRefuses) {
  EXPECT_TRUE(dev->IsNull());
  EXPECT_FALSE(dev->IsSoftware());
  GPUTexture2D* t = nullptr;
  GPUTexture2DDesc td;
  td.width = 0;
  td.height = 4;
  EXPECT_EQ(dev->CreateTexture2D(td, nullptr, 0, &t), GPU_E_INVALIDARG);
  td.width = dev->MaxTextureSize() + 1;
  EXPECT_EQ(dev->CreateTexture2D(td, nullptr, 0, &t), GPU_E_INVALIDARG);
  // Width is valid again and height is still 4, which leaves the format as the reason for the
  // refusal.
  td.width = 4;
  td.format = GPUFormat::R16_UInt;
  EXPECT_EQ(dev->CreateTexture2D(td, nullptr, 0, &t), GPU_E_INVALIDARG);
  td.format = GPUFormat::D24_UNorm_S8_UInt;
  // The texture itself is accepted, but it is bound for depth only, so a render target view of it
  // must fail.
  td.bindFlags = GPU_BIND_DEPTH_STENCIL;
  ASSERT_EQ(dev->CreateTexture2D(td, nullptr, 0, &t), GPU_OK);
  GPURenderTargetView* rtv = nullptr;
  EXPECT_EQ(dev->CreateRenderTargetView(t, &rtv), GPU_E_INVALIDARG);
  t->Release();

  GPUBufferDesc cb;
  // 20 bytes is one 16-byte constant register and 4 bytes over.
  cb.byteWidth = 20;
  cb.bindFlags = GPU_BIND_CONSTANT_BUFFER;
  GPUBuffer* b = nullptr;
  EXPECT_EQ(dev->CreateBuffer(cb, nullptr, &b), GPU_E_INVALIDARG);
  GPUBufferDesc immutable;
  immutable.byteWidth = 16;
  // Immutable contents can't be written later, so creation without initial data is refused.
  immutable.usage = GPUUsage::Immutable;
  EXPECT_EQ(dev->CreateBuffer(immutable, nullptr, &b), GPU_E_INVALIDARG);
  GPUShader* s = nullptr;
  EXPECT_EQ(dev->CreateVertexShader(nullptr, &s), GPU_E_INVALIDARG);
  // Differs from the accepted element in the next test only in its slot, 8 instead of 0.
  const GPUInputElementDesc badSlot{"POSITION", 0, GPUFormat::R32G32B32_Float, 8, 0};
  GPUInputLayout* l = nullptr;
  EXPECT_EQ(dev->CreateInputLayout(&badSlot, 1, &l), GPU_E_INVALIDARG);
  EXPECT_EQ(l, nullptr);
}

TEST_F(NullDeviceTest, CountsOnlyDrawsARealDeviceWouldMake) {
  GPUTexture2DDesc td;
  td.width = td.height = 8;
  td.bindFlags = GPU_BIND_RENDER_TARGET;
  GPUTexture2D* target = nullptr;
  GPURenderTargetView* rtv = nullptr;
  ASSERT_EQ(dev->CreateTexture2D(td, nullptr, 0, &target), GPU_OK);
  ASSERT_EQ(dev->CreateRenderTargetView(target, &rtv), GPU_OK);
  GPUShader *vs = nullptr, *ps = nullptr;
  // Any non-null source passes here; nothing is compiled.
  ASSERT_EQ(dev->CreateVertexShader("any", &vs), GPU_OK);
  ASSERT_EQ(dev->CreatePixelShader("any", &ps), GPU_OK);
  const GPUInputElementDesc pos{"POSITION", 0, GPUFormat::R32G32B32_Float, 0, 0};
  GPUInputLayout* layout = nullptr;
  ASSERT_EQ(dev->CreateInputLayout(&pos, 1, &layout), GPU_OK);

  ctx->Draw(3, 0);  // nothing bound
  ctx->IASetPrimitiveTopology(GPUPrimitive::TriangleList);
  ctx->VSSetShader(vs);
  ctx->PSSetShader(vs);  // a vertex stage is no pixel shader
  ctx->IASetInputLayout(layout);
  ctx->OMSetRenderTargets(1, &rtv, nullptr);
  // All but a valid pixel shader is bound now, so that alone keeps the count at 0.
  ctx->Draw(3, 0);
  EXPECT_EQ(counters->draws, 0u);
  ctx->PSSetShader(ps);
  ctx->Draw(3, 0);
  ctx->Draw(0, 0);
  ctx->DrawIndexed(6, 0, 0);  // no index buffer
  // Of the last three calls only Draw(3, 0) counts, giving 1 draw and 3 vertices.
  EXPECT_EQ(counters->draws, 1u);
  EXPECT_EQ(counters->vertices, 3u);

  // A released shader is unbound: the next draw draws nothing.
  ps->Release();
  ctx->Draw(3, 0);
  EXPECT_EQ(counters->draws, 1u);

  const float black[4] = {0, 0, 0, 1};
  ctx->ClearRenderTargetView(rtv, black);
  ctx->ClearRenderTargetView(nullptr, black);
  EXPECT_EQ(counters->clears, 1u);
  uint32_t pixel = 0;
  EXPECT_FALSE(ctx->ReadPixels(target, 0, 0, 1, 1, &pixel));
  layout->Release();
  vs->Release();
  rtv->Release();
  target->Release();
}

TEST_F(NullDeviceTest, DynamicBuffersKeepWhatIsWrittenWithinBounds) {
  GPUBufferDesc d;
  d.byteWidth = 16;
  d.usage = GPUUsage::Dynamic;
  const uint8_t initial[16] = {1, 2, 3, 4};
  GPUBuffer* b = nullptr;
  ASSERT_EQ(dev->CreateBuffer(d, initial, &b), GPU_OK);
  auto* p = static_cast<uint8_t*>(ctx->Map(b, GPUMap::WriteDiscard));
  ASSERT_NE(p, nullptr);
  // The initial bytes are still there after a discarding map.
  EXPECT_EQ(p[3], 4);
  const uint8_t more[4] = {9, 9, 9, 9};
  // 12 + 4 = 16 just fits; 13 + 4 = 17 does not.
  ctx->UpdateBufferRange(b, 12, 4, more);
  ctx->UpdateBufferRange(b, 13, 4, more);  // past the end: refused
  ctx->Unmap(b);
  // Read through the pointer from Map, after Unmap, so the storage must stay in place until
  // Release.
  EXPECT_EQ(p[12], 9);
  EXPECT_EQ(p[11], 0);
  b->Release();

  GPUSwapChain* chain = nullptr;
  ASSERT_EQ(GPUSwapChain::Create(dev, 32, 16, &chain), GPU_OK);
  EXPECT_EQ(chain->Present(0), GPU_OK);
  EXPECT_EQ(chain->Present(1), GPU_OK);
  EXPECT_EQ(counters->presents, 2u);
  chain->Release();
}

}  // namespace
