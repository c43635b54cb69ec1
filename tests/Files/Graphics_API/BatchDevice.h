// A device on a hidden window with the batch's hooks in place and its message
// boxes kept, and small
// device textures the batch can bind, for the vertex batch and view-state tests.
// A fixture that asks for the null device gets it on the null window instead
// (no display, no OpenGL).
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Graphics_API/GR_Shader.h"
#include "Files/Graphics_API/GR_ShaderProgram.h"
#include "Files/Graphics_API/GR_Textures.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Linux/Window/NullWindow.h"
#include "Platform/Console.h"
#include "support/DeviceSkip.h"
#include "support/GPUTestWindow.h"
#include "support/ScriptedDisplay.h"

namespace batchtest {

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

class BatchDevice : public ::testing::Test {
 protected:
  static constexpr int kSize = 64;

  void SetUp() override {
    savedConsole = g_ReleaseConsole;
    g_ReleaseConsole = &console;
    Shader_FreeAll();
    GR_Matrices_Init();
    std::string why;
    if (UseNullDevice()) {
      nullWindow = std::make_unique<NullWindowScope>();
      display = std::make_unique<ScriptedDisplay>();
      EXPECT_TRUE(PlatformWindow_Create("null", -1, -1, kSize, kSize, PLATFORM_WINDOW_OPENGL));
      started = GR_D3D_Init(PlatformWindow_Handle(), kSize, kSize, 0);
      EXPECT_TRUE(started && g_GR.device->IsNull());
      if (!started) return;
    } else {
      display = std::make_unique<ScriptedDisplay>();
      window = GPUTest_CreateWindow(kSize, kSize, &why);
      if (!window) {
        skipReason = why;
        return;
      }
      started = GR_D3D_Init(window, kSize, kSize, 0);
      if (!started) return;
    }
    if (g_GR.device->IsNull() && !UseNullDevice()) {
      skipReason = "no OpenGL 3.3 core context (the null device stood in)";
      return;
    }
    g_GR.currentWidth = g_GR.currentHeight = kSize;
    GR_SetViewPort(0, 0, kSize, kSize);
    GR_SetTexFilter(false);
    GR_FlushBatch();
    g_GRDrawCalls = 0;
    g_GRTextureBinds = 0;
    console.lines.clear();
    display->boxes.clear();  // the tests look at their own boxes only
  }

  void TearDown() override {
    for (GR_D3DTexture* t : textures) GR_D3DTexture_Free(t);
    textures.clear();
    GR_VertexBatch_Shutdown();
    if (started) GR_Shutdown();
    g_GR = GR_DeviceState{};
    Shader_FreeAll();
    ShaderProgram_FreeAll();
    g_GRBatch = GR_BatchState{};
    GR_Matrices_Init();
    GPUTest_DestroyWindow(window);
    display.reset();
    nullWindow.reset();
    g_ReleaseConsole = savedConsole;
  }

  // A w x h RGBA texture, rows top first (w and h powers of two).
  GR_D3DTexture* MakeTexture(int w, int h, const std::vector<uint32_t>& pixels) {
    GR_D3DTexture* t =
        GR_D3DTexture_CreateFromPixels(reinterpret_cast<const uint8_t*>(pixels.data()), w, h, nullptr);
    textures.push_back(t);
    return t;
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

  // Draw on the null device (no display, no OpenGL) rather than on OpenGL.
  virtual bool UseNullDevice() const { return false; }

  PlatformWindowHandle* window = nullptr;
  std::unique_ptr<NullWindowScope> nullWindow;
  std::unique_ptr<ScriptedDisplay> display;  // keeps the message boxes
  bool started = false;
  std::string skipReason;
  std::vector<GR_D3DTexture*> textures;
  LinesConsole console;
  tagIConsole* savedConsole = nullptr;
};

#define BATCH_DEVICE_OR_SKIP()                                              \
  do {                                                                      \
    if (!window && !UseNullDevice()) SKIP_WITHOUT_DEVICE() << "no OpenGL window here: " << skipReason; \
    ASSERT_TRUE(started);                                                   \
    if (g_GR.device->IsNull() && !UseNullDevice()) SKIP_WITHOUT_DEVICE() << skipReason; \
  } while (0)

}  // namespace batchtest
