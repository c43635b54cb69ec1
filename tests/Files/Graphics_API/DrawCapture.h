// A device that records every draw it receives (tests/support/RecordingGPU.h)
// on the null window, with each draw read back as the vertex batch handed it
// over (primitive, stride, the texture bound, the vertices as written), for
// tests of code that draws through the batch. The draw state starts fresh.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GR_Textures.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "support/RecordingGPU.h"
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

// The texture whose device view is bound, or null for the untextured white.
inline GR_D3DTexture* TextureOfView(const GPUShaderResourceView* view) {
  if (!view) return nullptr;
  for (GR_D3DTexture* t = GR_D3DTexture_First(); t; t = t->next)
    if (t->device && t->device->view == view) return t == GR_D3DTexture_White() ? nullptr : t;
  return nullptr;
}

// A triangle list that a fan was drawn as (each triangle the fan's first
// vertex and two neighbours, in order) turned back into the fan; a draw of
// kind 0 when the list is not one.
inline CapturedDraw AsFan(const CapturedDraw& list) {
  CapturedDraw fan;
  if (list.kind != PR_TRIANGLELIST || list.count < 3 || list.count % 3 != 0 || list.format <= 0) return fan;
  const size_t s = static_cast<size_t>(list.format);
  const uint8_t* v = list.bytes.data();
  auto same = [&](int a, int b) { return std::memcmp(v + a * s, v + b * s, s) == 0; };
  for (int t = 0; t < list.count / 3; ++t) {
    if (!same(3 * t, 0)) return fan;
    if (t > 0 && !same(3 * t + 1, 3 * t - 1)) return fan;
  }
  fan.kind = PR_TRIANGLEFAN;
  fan.format = list.format;
  fan.texture = list.texture;
  fan.count = list.count / 3 + 2;
  fan.bytes.assign(v, v + 3 * s);
  for (int t = 1; t < list.count / 3; ++t) fan.bytes.insert(fan.bytes.end(), v + (3 * t + 2) * s, v + (3 * t + 3) * s);
  return fan;
}

class DrawCapture : public BatchDevice {
 protected:
  bool UseNullDevice() const override { return true; }

  void SetUp() override {
    recording = std::make_unique<RecordingGPUScope>();
    BatchDevice::SetUp();
    Draw_InitState();
    Draw_InitCirclePrecision();
    recording->maker.draws.clear();
  }

  void TearDown() override {
    Draw_InitState();
    BatchDevice::TearDown();
    recording.reset();
  }

  // Flushes and hands over what the device drew since the last call.
  std::vector<CapturedDraw> Drawn() {
    GR_FlushBatch();
    std::vector<CapturedDraw> out;
    for (const RecordedDraw& r : recording->maker.draws) {
      CapturedDraw d;
      d.kind = static_cast<int>(r.topology);
      d.format = static_cast<int>(r.stride);
      d.count = static_cast<int>(r.count);
      d.texture = TextureOfView(r.view);
      d.bytes = r.vertices;
      out.push_back(std::move(d));
    }
    recording->maker.draws.clear();
    return out;
  }

  // A slot of w x h pixels, each the given colour.
  static int Slot(int w, int h, uint32_t pixel = 0xFFFFFFFFu) {
    std::vector<uint32_t> px(static_cast<size_t>(w) * static_cast<size_t>(h), pixel);
    return GR_Texture_CreateFromPixels(w, h, reinterpret_cast<const uint8_t*>(px.data()),
                                       static_cast<uint32_t>(px.size() * 4));
  }

  static GR_D3DTexture* WhiteTexture() { return GR_Texture_Get(g_GR.defaultTexture); }

  std::unique_ptr<RecordingGPUScope> recording;
};

}  // namespace batchtest
