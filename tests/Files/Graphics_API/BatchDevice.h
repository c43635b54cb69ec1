// A device on a hidden window with the batch's hooks in place, and small
// textures the batch can bind, for the vertex batch and view-state tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Files/Stubs/ShaderStub.h"
#include "Files/Stubs/TextureStub.h"
#include "Platform/Console.h"
#include "support/GPUTestWindow.h"

namespace batchtest {

// The test's stand-in for a device texture.
struct TestTexture {
  GPUTexture2D* texture = nullptr;
  GPUShaderResourceView* view = nullptr;
};

inline GR_D3DTexture* AsDevice(TestTexture* t) { return reinterpret_cast<GR_D3DTexture*>(t); }

// Collects what is written to a console.
struct LinesConsole : tagIConsole {
  std::vector<std::string> lines;
  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3))) {
    char buf[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    lines.emplace_back(buf);
  }
};

inline std::vector<GR_D3DTexture*>* s_binds = nullptr;

class BatchDevice : public ::testing::Test {
 protected:
  static constexpr int kSize = 64;

  void SetUp() override {
    savedConsole = g_ReleaseConsole;
    g_ReleaseConsole = &console;
    s_binds = &binds;
    g_GRHooks = GR_DeviceHooks{};
    g_GRHooks.showMessage = [](const char*) {};
    TextureStub_SetBinder([](int stage, GR_D3DTexture* t) {
      s_binds->push_back(t);
      GPUShaderResourceView* view = t ? reinterpret_cast<TestTexture*>(t)->view : nullptr;
      g_GR.context->PSSetShaderResources(static_cast<uint32_t>(stage), 1, &view);
      GR_D3D_SetStageBound(stage, view != nullptr);
    });
    ShaderStub_ClearCurrent();
    GR_Matrices_Init();
    std::string why;
    window = GPUTest_CreateWindow(kSize, kSize, &why);
    if (!window) {
      skipReason = why;
      return;
    }
    started = GR_D3D_Init(window, kSize, kSize, 0);
    if (!started) return;
    g_GR.currentWidth = g_GR.currentHeight = kSize;
    GR_SetViewPort(0, 0, kSize, kSize);
    GR_SetTexFilter(false);
    GR_FlushBatch();
    g_GRDrawCalls = 0;
    binds.clear();
    console.lines.clear();
  }

  void TearDown() override {
    for (TestTexture& t : textures) {
      if (t.view) t.view->Release();
      if (t.texture) t.texture->Release();
    }
    textures.clear();
    GR_VertexBatch_Shutdown();
    if (started) GR_Shutdown();
    g_GR = GR_DeviceState{};
    g_GRHooks = GR_DeviceHooks{};
    TextureStub_SetBinder(nullptr);
    ShaderStub_ClearCurrent();
    g_GRBatch = GR_BatchState{};
    GR_Matrices_Init();
    GPUTest_DestroyWindow(window);
    s_binds = nullptr;
    g_ReleaseConsole = savedConsole;
  }

  // A w x h RGBA texture, rows top first.
  GR_D3DTexture* MakeTexture(int w, int h, const std::vector<uint32_t>& pixels) {
    TestTexture t;
    GPUTexture2DDesc d;
    d.width = static_cast<uint32_t>(w);
    d.height = static_cast<uint32_t>(h);
    EXPECT_FALSE(GPU_Failed(g_GR.device->CreateTexture2D(d, pixels.data(), 0, &t.texture)));
    EXPECT_FALSE(GPU_Failed(g_GR.device->CreateShaderResourceView(t.texture, &t.view)));
    textures.reserve(16);
    textures.push_back(t);
    return AsDevice(&textures.back());
  }

  uint32_t Pixel(int x, int y) {
    uint32_t p = 0;
    EXPECT_TRUE(g_GR.context->ReadPixels(g_GR.frameTarget, x, y, 1, 1, &p));
    return p;
  }

  // Six vertices of two triangles covering (x0, y0)-(x1, y1) in the 24-byte layout.
  static void Quad24(GR_Vertex24* v, float x0, float y0, float x1, float y1, uint32_t colour) {
    const GR_Vertex24 tl{0, 0, colour, x0, y0, 0}, tr{1, 0, colour, x1, y0, 0}, br{1, 1, colour, x1, y1, 0},
        bl{0, 1, colour, x0, y1, 0};
    v[0] = tl, v[1] = tr, v[2] = br, v[3] = br, v[4] = bl, v[5] = tl;
  }

  SDL_Window* window = nullptr;
  bool started = false;
  std::string skipReason;
  std::vector<TestTexture> textures;
  std::vector<GR_D3DTexture*> binds;
  LinesConsole console;
  tagIConsole* savedConsole = nullptr;
};

#define BATCH_DEVICE_OR_SKIP()                                              \
  do {                                                                      \
    if (!window) GTEST_SKIP() << "no OpenGL window here: " << skipReason;  \
    ASSERT_TRUE(started);                                                   \
  } while (0)

}  // namespace batchtest
