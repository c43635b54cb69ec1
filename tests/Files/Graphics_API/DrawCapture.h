// The null device with every draw of the vertex batch recorded as it leaves
// the batch (kind, format, texture and the vertices as written), for tests of
// code that draws through the batch. The draw state starts fresh.
#pragma once

#include <cstring>
#include <vector>

#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "tests/Files/Graphics_API/BatchDevice.h"

namespace batchtest {

struct CapturedDraw {
  int kind = 0, format = 0, count = 0;
  GR_D3DTexture* texture = nullptr;
  std::vector<uint8_t> bytes;

  template <class V>
  const V& At(int i) const {
    EXPECT_EQ(static_cast<size_t>(format), sizeof(V));
    EXPECT_LT(i, count);
    return reinterpret_cast<const V*>(bytes.data())[i];
  }
  const GR_Vertex16& V16(int i) const { return At<GR_Vertex16>(i); }
  const GR_Vertex24& V24(int i) const { return At<GR_Vertex24>(i); }
  const GR_Vertex36& V36(int i) const { return At<GR_Vertex36>(i); }
};

class DrawCapture : public BatchDevice {
 protected:
  bool UseNullDevice() const override { return true; }

  void SetUp() override {
    BatchDevice::SetUp();
    current = this;
    // Called by every flush that draws, while the batch still holds the draw.
    g_GRBatchDrawObserver = [] {
      const GR_BatchState& b = g_GRBatch;
      CapturedDraw d;
      d.kind = b.kind;
      d.format = b.format;
      d.count = b.count;
      d.texture = b.texture;
      d.bytes.assign(b.staging, b.staging + static_cast<size_t>(b.count) * static_cast<size_t>(b.stride));
      current->draws.push_back(std::move(d));
    };
    Draw_InitState();
    Draw_InitCirclePrecision();
  }

  void TearDown() override {
    Draw_InitState();
    g_GRBatchDrawObserver = nullptr;
    current = nullptr;
    BatchDevice::TearDown();
  }

  // Flushes and hands over what was drawn since the last call.
  std::vector<CapturedDraw> Drawn() {
    GR_FlushBatch();
    std::vector<CapturedDraw> out;
    out.swap(draws);
    return out;
  }

  // A slot of w x h pixels, each the given colour.
  static int Slot(int w, int h, uint32_t pixel = 0xFFFFFFFFu) {
    std::vector<uint32_t> px(static_cast<size_t>(w) * static_cast<size_t>(h), pixel);
    return GR_Texture_CreateFromPixels(w, h, reinterpret_cast<const uint8_t*>(px.data()),
                                       static_cast<uint32_t>(px.size() * 4));
  }

  static GR_D3DTexture* WhiteTexture() { return GR_Texture_Get(g_GR.defaultTexture); }

  std::vector<CapturedDraw> draws;
  static inline DrawCapture* current = nullptr;
};

}  // namespace batchtest
