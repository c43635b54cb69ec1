// Device start-up, frames, window changes, device loss and the failure
// reporter on a hidden window's GL context.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_FramePacing.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Graphics_API/GR_Textures.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Files/Graphics_API/Matrix.h"
#include "Linux/GPU/GLFunctions.h"
#include "Linux/GPU/NullDevice.h"
#include "Linux/Window/NullWindow.h"
#include "Linux/Window/PlatformWindow.h"
#include "Platform/MemoryManager.h"
#include "Platform/EngineSettings.h"
#include "support/CaptureConsole.h"
#include "support/DeviceSkip.h"
#include "support/GPUTestWindow.h"
#include "support/RecordingGPU.h"
#include "support/ScriptedDisplay.h"

namespace {

// Pacing whose sleeps take no time and are added up.
struct CountedSleeps : GR_PacingPlatform {
  int64_t slept = 0;
  void Sleep(int64_t micros) override { slept += micros; }
};

class GRDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    GR_Pacing_SetPlatform(&pacing);
    g_Pacing.timingMethodSleep = true;  // no own vertical-blank wait in these tests
  }
  void TearDown() override {
    GR_Shutdown();
    g_GR = GR_DeviceState{};
    GPU_SetBackBuffer(GPUBackBuffer::WindowWhereItFits);
    GR_Pacing_SetPlatform(nullptr);
    GR_Pacing_Reset();
    GPUTest_DestroyWindow(window);
  }

  // Starts the device on a hidden window of the given size.
  bool Start(int w, int h, uint32_t flags = 0) {
    std::string why;
    window = GPUTest_CreateWindow(w, h, &why);
    if (!window) {
      skipReason = why;
      return false;
    }
    return GR_D3D_Init(window, w, h, flags);
  }

  uint32_t BackBufferPixel(int x, int y) {
    uint32_t p = 0;
    EXPECT_TRUE(g_GR.context->ReadPixels(g_GR.backBuffer, x, y, 1, 1, &p));
    return p;
  }

  // Presents a frame cleared to 0xFF336699 with one pixel of `colour` at (0,0)
  // of the frame target.
  static void PresentClearedFrameWithTopLeft(uint32_t colour) {
    ASSERT_TRUE(GR_BeginScene());
    GR_D3D_ClearTargets(0xFF336699u, 1.0f, 0);
    GPURect one{0, 0, 1, 1};
    g_GR.context->UpdateTexture(g_GR.frameTarget, 0, &one, &colour, 0);
    ASSERT_TRUE(GR_EndFrame(true));
  }

  PlatformWindowHandle* window = nullptr;
  CountedSleeps pacing;
  std::string skipReason;
  ScriptedDisplay display;  // keeps the message boxes
  std::vector<std::string>& messages = display.boxes;
};

#define START_OR_SKIP(w, h)                                              \
  do {                                                                   \
    bool ok_ = Start(w, h);                                              \
    if (!window) SKIP_WITHOUT_DEVICE() << "no OpenGL window here: " << skipReason; \
    if (!ok_ && !g_GR.device) SKIP_WITHOUT_DEVICE() << "no OpenGL 3.3 core context"; \
    if (g_GR.device && g_GR.device->IsNull()) SKIP_WITHOUT_DEVICE() << "no OpenGL 3.3 core context"; \
    ASSERT_TRUE(ok_);                                                    \
  } while (0)

TEST_F(GRDevice, StartUpMakesDeviceSwapChainAndFrameTarget) {
  CaptureConsole log(&g_ReleaseConsole);
  START_OR_SKIP(64, 48);
  ASSERT_NE(g_GR.device, nullptr);
  ASSERT_NE(g_GR.swapChain, nullptr);
  EXPECT_EQ(g_GR.swapChain->Width(), 64u);
  EXPECT_EQ(g_GR.swapChain->Height(), 48u);
  ASSERT_NE(g_GR.frameTarget, nullptr);
  EXPECT_EQ(g_GR.frameTarget->Desc().width, 64u);
  EXPECT_EQ(GR_GetBackBufferWidth(), 64);
  EXPECT_EQ(GR_GetBackBufferHeight(), 48);
  EXPECT_EQ(g_GR.pendingWidth, -1);
  EXPECT_FALSE(g_GR.device->RendererName().empty());
  const std::string line =
      g_GR.softwareDevice ? "DirectX11: Using warp device\n" : "DirectX11: Using hardware device\n";
  EXPECT_NE(log.text.find(line), std::string::npos) << log.text;
  EXPECT_EQ(g_GR.multisampleSupport, 0u);
  Display_SetAntialias(4);
  EXPECT_EQ(g_GR.multisampleCount, 0);
  EXPECT_TRUE(messages.empty());
}

TEST_F(GRDevice, ClearedFrameReadsBackExactlyAfterPresentAndKeepsTopLeft) {
  START_OR_SKIP(32, 24);
  const uint32_t red = 0xFF0000FFu;
  ASSERT_NO_FATAL_FAILURE(PresentClearedFrameWithTopLeft(red));
  EXPECT_EQ(BackBufferPixel(0, 0), red);
  EXPECT_EQ(BackBufferPixel(1, 0), 0xFF336699u);
  EXPECT_EQ(BackBufferPixel(0, 23), 0xFF336699u);
  EXPECT_EQ(BackBufferPixel(31, 23), 0xFF336699u);
  EXPECT_FALSE(g_GR.windowNeverShown);
  EXPECT_EQ(g_GR.sceneOpen, 0);

  // The window shows the same picture, top row at the top.
  gl::BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  gl::ReadBuffer(GL_FRONT);
  uint32_t top = 0, bottom = 0;
  gl::ReadPixels(0, 23, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &top);
  gl::ReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &bottom);
  EXPECT_EQ(top, red);
  EXPECT_EQ(bottom, 0xFF336699u);

  // A second frame with another colour.
  ASSERT_TRUE(GR_BeginScene());
  GR_D3D_ClearTargets(0x80FFFFFFu, 1.0f, 0);
  ASSERT_TRUE(GR_EndFrame(true));
  EXPECT_EQ(BackBufferPixel(5, 5), 0x80FFFFFFu);
}

// A frame of another size than the back buffer is copied onto it, scaled to
// the window.
TEST_F(GRDevice, AFrameOfAnotherSizeIsScaledOntoTheBackBuffer) {
  START_OR_SKIP(32, 24);
  GR_D3D_CreateSwapChain(g_GR.window, 64, 48, g_GR.initFlags);
  g_GR.currentWidth = 32;
  g_GR.currentHeight = 24;
  GR_D3D_CreateFrameTarget();
  ASSERT_EQ(g_GR.frameTarget->Desc().width, 32u);
  const uint32_t red = 0xFF0000FFu;
  ASSERT_NO_FATAL_FAILURE(PresentClearedFrameWithTopLeft(red));
  // The frame's top-left texel fills the top-left corner of the larger back buffer.
  EXPECT_EQ(BackBufferPixel(0, 0), red);
  EXPECT_EQ(BackBufferPixel(63, 47), 0xFF336699u);
  EXPECT_EQ(BackBufferPixel(63, 0), 0xFF336699u);
}

// Where the back buffer is the window's own buffer of the frame's size, the
// frame is drawn straight into it: nothing is copied at present, and what the
// game reads back (the frame, the back buffer) is what the frame drawn into an
// off-screen back buffer gives: a rectangle in its place, a culled triangle,
// drawing clipped to a viewport, blending over the cleared colour.
TEST_F(GRDevice, FrameDrawnStraightIntoTheWindowReadsAsTheCopiedFrame) {
  constexpr int kW = 48, kH = 32;
  auto frame = [&](bool direct, std::vector<uint32_t>* read, std::vector<uint32_t>* shown) {
    GPU_SetBackBuffer(direct ? GPUBackBuffer::WindowWhereItFits : GPUBackBuffer::Offscreen);
    GR_Matrices_Init();
    START_OR_SKIP(kW, kH);
    if (direct && !g_GR.swapChain->BackBufferIsWindow()) GTEST_SKIP() << "the window's pixel format is not the frame's";
    // Either back buffer of the frame's size is the frame target itself.
    EXPECT_EQ(g_GR.backBuffer->IsWindow(), direct);
    EXPECT_EQ(g_GR.frameTarget, g_GR.backBuffer);
    ASSERT_TRUE(GR_BeginScene());
    GPUState_SetRenderState(GPURS_ALPHABLENDENABLE, 0);
    GR_Clear(0x80203040u, 1.0f, 0, 7);
    auto quad = [](float x0, float y0, float x1, float y1, uint32_t c) {
      auto* v = static_cast<GR_Vertex16*>(GR_AllocVerts(PR_TRIANGLESTRIP, nullptr, 16, 4));
      v[0] = {x0, y0, 0, c};
      v[1] = {x1, y0, 0, c};
      v[2] = {x0, y1, 0, c};
      v[3] = {x1, y1, 0, c};
    };
    quad(5, 3, 20, 10, 0xFF00FF00u);
    // Two triangles of opposite winding with back faces culled.
    GPUState_SetRenderState(GPURS_CULLMODE, 2);
    auto* t = static_cast<GR_Vertex16*>(GR_AllocVerts(PR_TRIANGLELIST, nullptr, 16, 6));
    t[0] = {24, 2, 0, 0xFF0000FFu};  // clockwise on screen
    t[1] = {34, 2, 0, 0xFF0000FFu};
    t[2] = {24, 12, 0, 0xFF0000FFu};
    t[3] = {36, 2, 0, 0xFFFF0000u};  // counter-clockwise on screen
    t[4] = {36, 12, 0, 0xFFFF0000u};
    t[5] = {46, 2, 0, 0xFFFF0000u};
    GR_FlushBatch();
    GPUState_SetRenderState(GPURS_CULLMODE, 0);
    // A viewport (and its scissor) in the lower right quarter; then blending.
    GR_D3D_SetViewport(30, 20, 12, 8);
    quad(0, 0, kW, kH, 0xFFFFFF00u);
    GR_FlushBatch();
    GR_D3D_SetViewport(0, 0, kW, kH);
    GPUState_SetRenderState(GPURS_ALPHABLENDENABLE, 1);
    quad(0, 20, 10, 30, 0x80FFFFFFu);
    GR_FlushBatch();
    int w = 0, h = 0;
    uint8_t* pixels = GR_ReadPixels(kW, kH, 0, 0, &w, &h);
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(w * h, kW * kH);
    read->assign(reinterpret_cast<uint32_t*>(pixels), reinterpret_cast<uint32_t*>(pixels) + kW * kH);
    MEM_FREE(pixels);
    ASSERT_TRUE(GR_EndFrame(true));
    shown->assign(static_cast<size_t>(kW) * kH, 0);
    ASSERT_TRUE(g_GR.context->ReadPixels(g_GR.backBuffer, 0, 0, kW, kH, shown->data()));
    TearDown();
    window = nullptr;
    SetUp();
  };
  std::vector<uint32_t> directRead, directShown, offscreenRead, offscreenShown;
  frame(true, &directRead, &directShown);
  if (IsSkipped() || HasFatalFailure()) return;
  frame(false, &offscreenRead, &offscreenShown);
  if (IsSkipped() || HasFatalFailure()) return;
  auto at = [&](const std::vector<uint32_t>& px, int x, int y) { return px[static_cast<size_t>(y) * kW + x]; };
  EXPECT_EQ(at(directRead, 5, 3), 0xFF00FF00u);
  EXPECT_EQ(at(directRead, 19, 9), 0xFF00FF00u);
  EXPECT_EQ(at(directRead, 20, 9), 0x80203040u);
  EXPECT_EQ(at(directRead, 4, 3), 0x80203040u);
  EXPECT_EQ(at(directRead, 26, 4), 0xFF0000FFu);  // clockwise: the front face
  EXPECT_EQ(at(directRead, 44, 4), 0x80203040u);  // counter-clockwise: culled
  EXPECT_EQ(at(directRead, 2, 22), 0x809098A0u);  // blended over the clear colour
  EXPECT_EQ(at(directRead, 30, 20), 0xFFFFFF00u);
  EXPECT_EQ(at(directRead, 41, 27), 0xFFFFFF00u);
  EXPECT_EQ(at(directRead, 29, 20), 0x80203040u);
  EXPECT_EQ(at(directRead, 42, 27), 0x80203040u);
  EXPECT_EQ(directRead, offscreenRead);
  EXPECT_EQ(directShown, directRead);
  EXPECT_EQ(offscreenShown, offscreenRead);
}

// A target's depth-stencil buffer takes its memory with the first draw that
// tests it: frames that clear it and draw without depth never fill it, and the
// draw that first tests it finds the value the last clear gave it.
TEST_F(GRDevice, DepthBufferIsMadeByTheFirstDrawThatTestsItAndHoldsTheLastClear) {
  GPU_SetBackBuffer(GPUBackBuffer::Offscreen);
  START_OR_SKIP(32, 24);
  ASSERT_NE(g_GR.frameDepth, nullptr);
  using LevelQuery = void (*)(GLenum, GLint, GLenum, GLint*);
  const auto levelQuery = reinterpret_cast<LevelQuery>(SDL_GL_GetProcAddress("glGetTexLevelParameteriv"));
  ASSERT_NE(levelQuery, nullptr);
  auto storedWidth = [&](GPUTexture2D* t) {
    GLint w = -1;
    gl::ActiveTexture(GL_TEXTURE15);
    gl::BindTexture(GL_TEXTURE_2D, t->GLName());
    levelQuery(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    gl::BindTexture(GL_TEXTURE_2D, 0);
    gl::ActiveTexture(GL_TEXTURE0);
    return w;
  };
  // Vertices in clip space: x and y from -1 to 1 (y = 1 the top row), z the depth.
  Matrix identity;
  Matrix_SetIdentity(&identity);
  GR_SetMatrices(&identity, &identity, &identity);
  auto quad = [](float x0, float x1, float z, uint32_t c) {
    auto* v = static_cast<GR_Vertex16*>(GR_AllocVerts(PR_TRIANGLESTRIP, nullptr, 16, 4));
    v[0] = {x0, 1, z, c};
    v[1] = {x1, 1, z, c};
    v[2] = {x0, -1, z, c};
    v[3] = {x1, -1, z, c};
    GR_FlushBatch();
  };
  auto pixel = [](int x, int y) {
    uint32_t p = 0;
    EXPECT_TRUE(g_GR.context->ReadPixels(g_GR.frameTarget, x, y, 1, 1, &p));
    return p;
  };
  const uint32_t clear = 0xFF203040u, red = 0xFF0000FFu, green = 0xFF00FF00u;
  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_TRUE(GR_BeginScene());
    GR_Clear(clear, 0.5f, 0, 7);
    GPUState_SetRenderState(GPURS_ALPHABLENDENABLE, 0);
    GPUState_SetRenderState(GPURS_ZENABLE, 0);
    quad(-1, 1, 0.75f, red);
    EXPECT_EQ(pixel(28, 12), red);
    ASSERT_TRUE(GR_EndFrame(true));
  }
  EXPECT_EQ(storedWidth(g_GR.frameDepth), 0) << "no draw tested depth: the buffer holds no memory";

  ASSERT_TRUE(GR_BeginScene());
  GR_Clear(clear, 0.5f, 0, 7);
  GPUState_SetRenderState(GPURS_ALPHABLENDENABLE, 0);
  GPUState_SetRenderState(GPURS_ZENABLE, 1);
  GPUState_SetRenderState(GPURS_ZWRITEENABLE, 1);
  GPUState_SetRenderState(GPURS_ZFUNC, 2);  // less
  quad(-1, 1, 0.75f, red);   // behind the cleared depth: hidden
  quad(-1, 0, 0.25f, green);  // in front of it: drawn on the left half
  EXPECT_EQ(storedWidth(g_GR.frameDepth), 32);
  EXPECT_EQ(pixel(4, 12), green);
  EXPECT_EQ(pixel(28, 12), clear);
  // What the first draw wrote is tested by the next one.
  quad(-1, 1, 0.4f, red);  // in front of the cleared half, behind the green one
  EXPECT_EQ(pixel(4, 12), green);
  EXPECT_EQ(pixel(28, 12), red);
  ASSERT_TRUE(GR_EndFrame(true));
  GPUState_SetRenderState(GPURS_ZENABLE, 0);
}

// A frame smaller than a back buffer that is the window's own buffer is
// scaled onto it with the frame copy's quad, top row at the top.
TEST_F(GRDevice, ASmallerFrameIsScaledOntoTheWindowsBuffer) {
  START_OR_SKIP(64, 48);
  if (!g_GR.swapChain->BackBufferIsWindow()) GTEST_SKIP() << "the window's pixel format is not the frame's";
  g_GR.backBufferWidth = 32;
  g_GR.backBufferHeight = 24;
  g_GR.currentWidth = 32;
  g_GR.currentHeight = 24;
  GR_D3D_CreateFrameTarget();
  ASSERT_EQ(g_GR.frameTarget->Desc().width, 32u);
  ASSERT_NE(g_GR.frameTarget, g_GR.backBuffer);
  const uint32_t red = 0xFF0000FFu;
  ASSERT_NO_FATAL_FAILURE(PresentClearedFrameWithTopLeft(red));
  EXPECT_EQ(BackBufferPixel(0, 0), red);
  EXPECT_EQ(BackBufferPixel(63, 47), 0xFF336699u);
  EXPECT_EQ(BackBufferPixel(0, 47), 0xFF336699u);
  EXPECT_EQ(BackBufferPixel(63, 0), 0xFF336699u);
}

TEST_F(GRDevice, RenderStatesReachGLAsStateObjects) {
  START_OR_SKIP(16, 16);
  GPUState_SetRenderState(GPURS_ALPHABLENDENABLE, 1);
  GR_SetBlendModeExt(2, 4);  // one, inverse source colour
  GPUState_SetRenderState(GPURS_DESTBLENDALPHA, 9);  // destination colour -> destination alpha for alpha
  GPUState_SetRenderState(GPURS_ZENABLE, 1);
  GPUState_SetRenderState(GPURS_ZFUNC, 7);
  GPUState_SetRenderState(GPURS_ZWRITEENABLE, 0);
  GPUState_SetRenderState(GPURS_CULLMODE, 1);
  GPUState_SetRenderState(GPURS_COLORWRITEENABLE, 1 | 4);
  GPUState_SetRenderState(GPURS_STENCILENABLE, 1);
  GPUState_SetRenderState(GPURS_STENCILFUNC, 3);
  GPUState_SetRenderState(GPURS_STENCILPASS, 3);
  GPUState_SetRenderState(GPURS_STENCILREF, 5);
  GPUState_SetSamplerState(0, GPUSS_MAGFILTER, 0);
  GPUState_SetSamplerState(0, GPUSS_MINFILTER, 1);
  GPUState_SetSamplerState(0, GPUSS_MIPFILTER, 0);
  GPUState_SetSamplerState(0, GPUSS_ADDRESSU, 0);
  GPUState_ApplyDirty();
  GR_D3D_SetStageBound(0, true);
  g_StateManager.Flush(true);
  EXPECT_EQ(g_StateManager.flags, 0u);

  GLint v = 0;
  EXPECT_TRUE(gl::IsEnabled(GL_BLEND));
  gl::GetIntegerv(GL_BLEND_SRC_RGB, &v);
  EXPECT_EQ(v, GL_ONE);
  gl::GetIntegerv(GL_BLEND_DST_RGB, &v);
  EXPECT_EQ(v, GL_ONE_MINUS_SRC_COLOR);
  gl::GetIntegerv(GL_BLEND_DST_ALPHA, &v);
  EXPECT_EQ(v, GL_DST_ALPHA);
  EXPECT_TRUE(gl::IsEnabled(GL_DEPTH_TEST));
  gl::GetIntegerv(GL_DEPTH_FUNC, &v);
  EXPECT_EQ(v, GL_GEQUAL);
  GLboolean b[4] = {};
  gl::GetBooleanv(GL_DEPTH_WRITEMASK, b);
  EXPECT_FALSE(b[0]);
  EXPECT_TRUE(gl::IsEnabled(GL_CULL_FACE));
  gl::GetIntegerv(GL_CULL_FACE_MODE, &v);
  EXPECT_EQ(v, GL_FRONT);  // culling clockwise faces culls the front faces
  gl::GetBooleanv(GL_COLOR_WRITEMASK, b);
  EXPECT_TRUE(b[0]);
  EXPECT_FALSE(b[1]);
  EXPECT_TRUE(b[2]);
  EXPECT_FALSE(b[3]);
  EXPECT_TRUE(gl::IsEnabled(GL_STENCIL_TEST));
  gl::GetIntegerv(GL_STENCIL_FUNC, &v);
  EXPECT_EQ(v, GL_EQUAL);
  gl::GetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &v);
  EXPECT_EQ(v, GL_REPLACE);
  // The reference reads back clamped to the stencil bits of the draw
  // framebuffer as last validated; validate it first.
  gl::CheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
  gl::GetIntegerv(GL_STENCIL_REF, &v);
  EXPECT_EQ(v, 5);
  EXPECT_TRUE(gl::IsEnabled(GL_SCISSOR_TEST));
  ASSERT_NE(g_StateManager.samplers[0], nullptr);
  const GLuint s = g_StateManager.samplers[0]->GLName();
  gl::GetSamplerParameteriv(s, GL_TEXTURE_MAG_FILTER, &v);
  EXPECT_EQ(v, GL_NEAREST);
  gl::GetSamplerParameteriv(s, GL_TEXTURE_MIN_FILTER, &v);
  EXPECT_EQ(v, GL_LINEAR_MIPMAP_NEAREST);
  gl::GetSamplerParameteriv(s, GL_TEXTURE_WRAP_S, &v);
  EXPECT_EQ(v, GL_REPEAT);
  gl::GetSamplerParameteriv(s, GL_TEXTURE_WRAP_T, &v);
  EXPECT_EQ(v, GL_CLAMP_TO_EDGE);
  gl::GetIntegerv(GL_SAMPLER_BINDING, &v);
  EXPECT_EQ(static_cast<GLuint>(v), s);

  // Without constant-buffer updates their flags stay for the next flush.
  g_StateManager.flags = SMF_BLEND | SMF_FOG;
  g_StateManager.Flush(false);
  EXPECT_EQ(g_StateManager.flags, static_cast<uint32_t>(SMF_FOG));
  // A frame copy leaves the engine's state objects bound.
  GR_BeginScene();
  GR_EndFrame(true);
  EXPECT_TRUE(gl::IsEnabled(GL_STENCIL_TEST));
  gl::GetIntegerv(GL_DEPTH_FUNC, &v);
  EXPECT_EQ(v, GL_GEQUAL);
}

// Every bind of a texture marks its stage, so a frame flushes the sampler
// stage many times over with the same description: the sampler object made
// for a description is taken again (not a device sampler made and deleted per
// flush, which churns the driver's heap frame after frame), a new description
// gets its own object, and going back finds the first one. The test holds a
// reference to each, so an address freed and handed out again cannot pass.
TEST_F(GRDevice, SamplerObjectsAreMadeOncePerDescription) {
  START_OR_SKIP(16, 16);
  auto flushStage0 = [](uint32_t magFilter) {
    GPUState_SetSamplerState(0, GPUSS_MAGFILTER, magFilter);
    GPUState_ApplyDirty();
    GR_D3D_SetStageBound(0, true);
    g_StateManager.Flush(true);
    GPUSamplerState* s = g_StateManager.samplers[0];
    if (s) s->AddRef();
    return s;
  };
  GPUSamplerState* nearest = flushStage0(0);
  ASSERT_NE(nearest, nullptr);
  std::vector<GPUSamplerState*> held{nearest};
  for (int i = 0; i < 1000; ++i) {
    held.push_back(flushStage0(0));
    ASSERT_EQ(held.back(), nearest) << "flush " << i;
  }
  GPUSamplerState* linear = flushStage0(1);
  held.push_back(linear);
  ASSERT_NE(linear, nullptr);
  EXPECT_NE(linear, nearest);
  GLint v = 0;
  gl::GetSamplerParameteriv(linear->GLName(), GL_TEXTURE_MAG_FILTER, &v);
  EXPECT_EQ(v, GL_LINEAR);
  gl::GetIntegerv(GL_SAMPLER_BINDING, &v);
  EXPECT_EQ(static_cast<GLuint>(v), linear->GLName());
  held.push_back(flushStage0(0));
  EXPECT_EQ(held.back(), nearest);
  gl::GetIntegerv(GL_SAMPLER_BINDING, &v);
  EXPECT_EQ(static_cast<GLuint>(v), nearest->GLName());
  for (GPUSamplerState* s : held) s->Release();
}

// The engine's constant buffers read in GLSL as the blocks GPUState.h shows.
TEST_F(GRDevice, ConstantBuffersReachShadersAsDeclared) {
  START_OR_SKIP(8, 8);
  const char* vsText = R"(#version 330 core
layout(location = 0) in vec3 inPos;
layout(std140, row_major) uniform VSConstants0 {
  mat4 tq_World; mat4 tq_WorldView; mat4 tq_WorldViewProjection; };
layout(std140) uniform VSConstants1 {
  int tq_LightingEnabled; int tq_FogEnabled; float tq_FogStart; float tq_FogScale; };
out float vFogScale;
void main() {
  gl_Position = vec4(inPos, 1.0) * tq_WorldViewProjection;
  vFogScale = tq_FogScale;
}
)";
  const char* psText = R"(#version 330 core
in float vFogScale;
out vec4 outColour;
layout(std140) uniform PSConstants0 {
  int tq_PSFogEnabled; float tq_FogR; float tq_FogG; float tq_FogB;
  int tq_AlphaTestEnabled; float tq_AlphaRef; };
void main() { outColour = vec4(tq_FogR, tq_FogG, vFogScale * 0.25, tq_AlphaRef); }
)";
  GPUShader *vs = nullptr, *ps = nullptr;
  std::string log;
  ASSERT_EQ(g_GR.device->CreateVertexShader(vsText, &vs, &log), GPU_OK) << log;
  ASSERT_EQ(g_GR.device->CreatePixelShader(psText, &ps, &log), GPU_OK) << log;
  const GPUInputElementDesc element{"POSITION", 0, GPUFormat::R32G32B32_Float, 0, 0};
  GPUInputLayout* layout = nullptr;
  ASSERT_EQ(g_GR.device->CreateInputLayout(&element, 1, &layout), GPU_OK);
  // A quad over the left half of clip space; the projection moves it right.
  const float quad[] = {-1, -1, 0.5f, -1, 1, 0.5f, 0, -1, 0.5f, 0, 1, 0.5f};
  GPUBufferDesc bd;
  bd.byteWidth = sizeof quad;
  GPUBuffer* vb = nullptr;
  ASSERT_EQ(g_GR.device->CreateBuffer(bd, quad, &vb), GPU_OK);

  Matrix identity, moved;
  Matrix_SetIdentity(&identity);
  Matrix_SetIdentity(&moved);
  moved.m[12] = 1.0f;  // row-vector translation by +1 in x
  GR_SetMatrix(GR_MATRIX_WORLD, identity);
  GR_SetMatrix(GR_MATRIX_VIEW, identity);
  GR_SetMatrix(GR_MATRIX_PROJECTION, moved);
  GR_SetFog(true, 0x0000FF, 10.0, 10.0);  // end not above start: fog scale 1
  GPUState_SetRenderState(GPURS_ALPHAREF, 51);
  GPUState_SetRenderState(GPURS_ALPHABLENDENABLE, 0);
  GPUState_SetRenderState(GPURS_CULLMODE, 0);
  GPUState_ApplyDirty();
  g_StateManager.SetAll();
  g_StateManager.Flush(true);

  GR_BeginScene();
  GR_D3D_ClearTargets(0xFF000000u, 1.0f, 0);
  GPUContext* ctx = g_GR.context;
  ctx->IASetInputLayout(layout);
  const uint32_t stride = 12, offset = 0;
  ctx->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
  ctx->IASetPrimitiveTopology(GPUPrimitive::TriangleStrip);
  ctx->VSSetShader(vs);
  ctx->PSSetShader(ps);
  ctx->Draw(4, 0);
  uint32_t row[8] = {};
  ASSERT_TRUE(ctx->ReadPixels(g_GR.frameTarget, 0, 3, 8, 1, row));
  EXPECT_EQ(row[0], 0xFF000000u);
  EXPECT_EQ(row[7], 0x334000FFu);  // red 255 from the fog colour, blue 0.25 * 255, alpha 51
  GR_EndFrame(true);
  GR_SetFog(false, 0, 0, 0);
  vb->Release();
  layout->Release();
  vs->Release();
  ps->Release();
}

TEST_F(GRDevice, SizeChangeIsAppliedThroughTheCountdown) {
  START_OR_SKIP(64, 48);
  g_GR.pendingWidth = 40;
  g_GR.pendingHeight = 30;
  g_GR.windowChangeCountdown = 10;
  for (int frame = 0; frame < 9; ++frame) {
    GR_D3D_RunWindowCountdown();
    EXPECT_EQ(g_GR.swapChain->Width(), 64u) << frame;
  }
  EXPECT_EQ(g_GR.windowChangeCountdown, 1);
  GR_BeginScene();
  GR_EndFrame(true);
  GPUSwapChain* chain = g_GR.swapChain;
  GR_D3D_RunWindowCountdown();
  EXPECT_EQ(g_GR.windowChangeCountdown, 0);
  EXPECT_EQ(g_GR.swapChain, chain);  // resized in place
  EXPECT_EQ(g_GR.swapChain->Width(), 40u);
  EXPECT_EQ(g_GR.swapChain->Height(), 30u);
  EXPECT_EQ(g_GR.currentWidth, 40);
  EXPECT_EQ(g_GR.cachedHeight, 30);
  EXPECT_EQ(GR_GetBackBufferWidth(), 40);
  EXPECT_EQ(g_GR.frameTarget->Desc().width, 40u);
  EXPECT_EQ(g_GR.pendingWidth, -1);

  GR_BeginScene();
  GR_D3D_ClearTargets(0xFF00FF00u, 1.0f, 0);
  GR_EndFrame(true);
  EXPECT_EQ(BackBufferPixel(39, 29), 0xFF00FF00u);
}

TEST_F(GRDevice, LeavingFullscreenRestoresTheRememberedWindowedSize) {
  START_OR_SKIP(64, 48);
  g_GR.fullscreen = true;
  g_GR.windowChangeCountdown = 1;
  GR_D3D_RunWindowCountdown();
  EXPECT_EQ(g_GR.savedWindowedWidth, 64);
  EXPECT_EQ(g_GR.currentWidth, g_GR.desktopWidth);
  g_GR.fullscreen = false;
  g_GR.windowChangeCountdown = 1;
  GR_D3D_RunWindowCountdown();
  EXPECT_EQ(g_GR.currentWidth, 64);
  EXPECT_EQ(g_GR.currentHeight, 48);
  EXPECT_EQ(g_GR.savedWindowedWidth, -1);
  EXPECT_EQ(g_GR.swapChain->Width(), 64u);
  EXPECT_FALSE(g_GR.fullscreenActive);
}

TEST_F(GRDevice, LostDeviceIsReportedOnce) {
  CaptureConsole log(&g_ReleaseConsole);
  START_OR_SKIP(32, 32);
  g_GR.device->SetDeviceRemovedReason(GPU_ERROR_DEVICE_RESET);
  GR_CHECK(GPU_ERROR_DEVICE_REMOVED, "pSwapChain->Present");
  GR_CHECK(GPU_ERROR_DEVICE_REMOVED, "pSwapChain->Present");
  GR_CHECK(GPU_E_FAIL, "later");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("\nDevice lost - reason: 0x887a0007\n"), std::string::npos) << messages[0];
}

TEST_F(GRDevice, ReporterTextNamesCallLineAndFile) {
  g_GR.deviceLostReported = false;
  GR_D3D_CheckHResult(GPU_OK, "fine", "a/b.cpp", 1);
  GR_D3D_CheckHResult(1, "positive", "a/b.cpp", 1);
  EXPECT_TRUE(messages.empty());
  GR_D3D_CheckHResult(GPU_E_INVALIDARG, "GR_D3D_Device->CreateBuffer", "/src/Files/Graphics_API/x.cpp", 42);
  GR_D3D_CheckHResult(GPU_E_GL | 0x502, "", "C:\\dev\\y.cpp", 7);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0],
            "Win32 function failed: HRESULT: 0x80070057\n\nCall: GR_D3D_Device->CreateBuffer at line 42 in file /x.cpp");
  EXPECT_EQ(messages[1], "Win32 function failed: HRESULT: 0x88860502\n\nCall:  at line 7 in file \\y.cpp");
}

TEST_F(GRDevice, AHeadlessOrNoErrorsRunWritesTheReportToTheLog) {
  struct Case {
    const char* what;
    bool headless, dialogs;
  } cases[] = {{"-noerrors", false, false}, {"-headless", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_GR.deviceLostReported = false;
    g_HeadlessRun = c.headless;
    g_ErrorDialogsEnabled = c.dialogs;
    CaptureConsole log(&g_ReleaseConsole);
    GR_D3D_CheckHResult(GPU_E_INVALIDARG, "pDXGIFactory->CreateSwapChain", "x.cpp", 9);
    g_HeadlessRun = false;
    g_ErrorDialogsEnabled = true;
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(log.text, "Win32 function failed: HRESULT: 0x80070057\n\nCall: pDXGIFactory->CreateSwapChain at line 9 in file x.cpp\n");
  }
}

TEST_F(GRDevice, WithoutAGLContextTheNullDeviceStandsInAndSaysSo) {
  std::string why;
  // A window without GL: neither OpenGL driver gives a device.
  window = GPUTest_CreateWindow(16, 16, &why, false);
  if (!window) SKIP_WITHOUT_DEVICE() << why;
  ASSERT_TRUE(GR_D3D_Init(window, 16, 16, 0));
  ASSERT_NE(g_GR.device, nullptr);
  EXPECT_TRUE(g_GR.device->IsNull());
  EXPECT_FALSE(g_GR.softwareDevice);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "Unable to create an OpenGL 3.3 context (0x80070057): running with the null graphics device, nothing "
            "will be drawn");
  // Frames run on it: the swap chain and the frame target exist, nothing is read back.
  ASSERT_NE(g_GR.swapChain, nullptr);
  EXPECT_EQ(g_GR.swapChain->Width(), 16u);
  ASSERT_NE(g_GR.frameTarget, nullptr);
  ASSERT_TRUE(GR_BeginScene());
  ASSERT_TRUE(GR_EndFrame(true));
  EXPECT_EQ(NullGPU_Counters(g_GR.device)->presents, 1u);
  int w = 0, h = 0;
  EXPECT_EQ(GR_ReadPixels(1, 1, 0, 0, &w, &h), nullptr);
  EXPECT_EQ(messages.size(), 1u);
}

TEST_F(GRDevice, StartUpFailsWithoutAUsableColourDepth) {
  std::string why;
  window = GPUTest_CreateWindow(16, 16, &why, false);
  if (!window) SKIP_WITHOUT_DEVICE() << why;
  display.colourDepth = 24;
  EXPECT_FALSE(GR_D3D_Init(window, 16, 16, 0));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "This program requires 16-bit (High Color) or 32-bit (Full Color) mode. Please change this in your "
            "display properties and run again.");
}

}  // namespace

namespace {

// The same start-up on the null window, every device made by the recording
// back end (support/RecordingGPU.h): its presents are counted and give the
// results a test scripts.
class GRDeviceTwin : public GRDevice {
 protected:
  void Start(int w, int h) {
    ASSERT_TRUE(PlatformWindow_Create("null", -1, -1, w, h, PLATFORM_WINDOW_OPENGL));
    ASSERT_TRUE(GR_D3D_Init(PlatformWindow_Handle(), w, h, 0));
    ASSERT_TRUE(g_GR.device->IsNull());
  }
  void TearDown() override {
    GRDevice::TearDown();
    PlatformWindow_Destroy();
  }
  static void Frame(bool show = true) {
    GR_BeginScene();
    GR_EndFrame(show);
  }

  NullWindowScope nullWindow;
  RecordingGPUScope recording;
  std::deque<GPUResult>& results = recording.maker.presentResults;
  uint64_t& presents = recording.maker.presents;
};

}  // namespace

TEST_F(GRDeviceTwin, FrameEndedAtCountdownOneIsNotPresented) {
  Start(64, 48);
  g_GR.pendingWidth = 40;
  g_GR.pendingHeight = 30;
  g_GR.windowChangeCountdown = 10;
  for (int frame = 0; frame < 9; ++frame) GR_D3D_RunWindowCountdown();
  ASSERT_EQ(g_GR.windowChangeCountdown, 1);
  results = {GPU_ERROR_DEVICE_REMOVED};
  const uint64_t before = presents;
  Frame();
  EXPECT_EQ(presents, before);
  EXPECT_EQ(results.size(), 1u);  // still waiting for a present
  results.clear();
  GR_D3D_RunWindowCountdown();
  EXPECT_EQ(g_GR.swapChain->Width(), 40u);
  Frame();
  EXPECT_EQ(presents, before + 1);
}

TEST_F(GRDeviceTwin, PresentThatFindsTheDeviceGoneRecreatesEverything) {
  CaptureConsole log(&g_ReleaseConsole);
  Start(32, 32);
  log.text.clear();
  for (GPUResult lost : {GPU_ERROR_DEVICE_RESET, GPU_ERROR_DEVICE_REMOVED}) {
    SCOPED_TRACE(lost);
    results = {lost};
    g_GR.deviceLostReported = true;
    Frame();
    EXPECT_TRUE(results.empty());
    EXPECT_FALSE(g_GR.deviceLostReported);
    ASSERT_NE(g_GR.device, nullptr);
    ASSERT_NE(g_GR.swapChain, nullptr);
    EXPECT_EQ(g_GR.swapChain->Width(), 32u);
    EXPECT_EQ(g_GR.frameTarget->Desc().width, 32u);
    EXPECT_NE(log.text.find("DirectX11: Using"), std::string::npos);
    EXPECT_EQ(g_StateManager.flags & SMF_BLEND, static_cast<uint32_t>(SMF_BLEND));
    log.text.clear();
    // The new device shows the next frame.
    const uint64_t before = presents;
    Frame();
    EXPECT_EQ(presents, before + 1);
  }
  EXPECT_TRUE(messages.empty());

  // The new device reports its own loss; one whose reason is the removal
  // itself is only logged.
  g_GR.device->SetDeviceRemovedReason(GPU_ERROR_DEVICE_REMOVED);
  GR_CHECK(GPU_ERROR_DEVICE_REMOVED, "x");
  EXPECT_TRUE(messages.empty());
  EXPECT_NE(log.text.find("Device lost - reason: 0x887a0005"), std::string::npos);
}

TEST_F(GRDeviceTwin, InvalidPresentResizesInPlaceOnlyWhileActive) {
  Start(32, 32);
  pacing.slept = 0;
  GPUTexture2D* before = g_GR.backBuffer;
  GPUDevice* device = g_GR.device;
  g_GR.windowActive = false;
  results = {GPU_ERROR_INVALID_CALL};
  Frame();
  EXPECT_EQ(g_GR.backBuffer, before);
  EXPECT_EQ(pacing.slept, 0);
  g_GR.windowActive = true;
  results = {GPU_ERROR_INVALID_CALL};
  Frame();
  EXPECT_NE(g_GR.backBuffer, before);  // buffers made again
  EXPECT_EQ(g_GR.device, device);      // on the same device
  EXPECT_EQ(pacing.slept, 1000000);
  EXPECT_TRUE(messages.empty());

  // A frame that is not shown is only paced.
  g_GR.presentTime = 5;
  results = {GPU_ERROR_DEVICE_REMOVED};
  const uint64_t presented = presents;
  GR_BeginScene();
  EXPECT_TRUE(GR_EndFrame(false));
  EXPECT_EQ(g_GR.presentTime, 0);
  EXPECT_EQ(presents, presented);
  EXPECT_EQ(results.size(), 1u);  // nothing presented
}

// The built-in shader stages are compiled by the first draw that needs each,
// once per device: start-up compiles none, and a device made again after a
// loss compiles again only what is drawn with.
TEST_F(GRDeviceTwin, BuiltinShadersAreCompiledByTheFirstDrawThatUsesThem) {
  Start(32, 32);
  uint32_t& vs = recording.maker.vertexShaders;
  uint32_t& ps = recording.maker.pixelShaders;
  EXPECT_EQ(vs, 0u);
  EXPECT_EQ(ps, 0u);
  auto draw = [](int stride) {
    std::memset(GR_AllocVerts(PR_TRIANGLELIST, nullptr, stride, 3), 0, static_cast<size_t>(stride) * 3);
    GR_FlushBatch();
  };
  struct Step {
    const char* what;
    int stride;
    bool fog;
    uint32_t vs, ps;  // compiled so far
  };
  const Step steps[] = {
      {"untextured: the textured pair's vertex stage and plain pixel stage", 16, false, 1, 1},
      {"untextured again: nothing new", 16, false, 1, 1},
      {"textured: the same stages, nothing new", 24, false, 1, 1},
      {"textured with fog: the full pixel stage of the pair", 24, true, 1, 2},
      {"untextured with fog: the colour pair's own stages", 16, true, 2, 3},
      {"textured without fog again: nothing new", 24, false, 2, 3},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    GPUState_SetRenderState(GPURS_FOGENABLE, s.fog ? 1 : 0);
    const size_t before = recording.maker.draws.size();
    draw(s.stride);
    EXPECT_EQ(recording.maker.draws.size(), before + 1);
    EXPECT_EQ(vs, s.vs);
    EXPECT_EQ(ps, s.ps);
  }
  GPUState_SetRenderState(GPURS_FOGENABLE, 0);

  results = {GPU_ERROR_DEVICE_REMOVED};
  Frame();
  ASSERT_NE(g_GR.device, nullptr);
  EXPECT_EQ(vs, 2u);
  EXPECT_EQ(ps, 3u);
  const size_t before = recording.maker.draws.size();
  draw(16);
  EXPECT_EQ(recording.maker.draws.size(), before + 1);
  EXPECT_EQ(vs, 3u);
  EXPECT_EQ(ps, 4u);
}

// An untextured draw runs through the textured stages: whatever texture a
// batch of its vertices names, it samples the white texture, so the colour
// drawn is the vertices' own.
TEST_F(GRDeviceTwin, UntexturedDrawsSampleTheWhiteTexture) {
  Start(32, 32);
  GR_D3DTexture* texture = GR_D3DTexture_Create(4, 4, 1, 0, GR_TF_RGBA8);
  ASSERT_NE(texture, nullptr);
  GR_D3DTexture_EnsureDevice(texture, true, -1);
  GR_D3DTexture* white = GR_D3DTexture_White();
  ASSERT_TRUE(white && white->device && texture->device);
  struct Case {
    const char* what;
    int stride;
    bool fog;
    GR_D3DTexture* named;
    GPUShaderResourceView* sampled;
  };
  const Case cases[] = {
      {"textured", 24, false, texture, texture->device->view},
      {"untextured, a texture named", 16, false, texture, white->device->view},
      {"untextured, none named", 16, false, nullptr, white->device->view},
      {"untextured with fog, a texture named", 16, true, texture, texture->device->view},
      {"textured after an untextured draw", 24, false, texture, texture->device->view},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GPUState_SetRenderState(GPURS_FOGENABLE, c.fog ? 1 : 0);
    const size_t before = recording.maker.draws.size();
    std::memset(GR_AllocVerts(PR_TRIANGLELIST, c.named, c.stride, 3), 0, static_cast<size_t>(c.stride) * 3);
    GR_FlushBatch();
    ASSERT_EQ(recording.maker.draws.size(), before + 1);
    EXPECT_EQ(recording.maker.draws.back().view, c.sampled);
  }
  GPUState_SetRenderState(GPURS_FOGENABLE, 0);
  GR_D3DTexture_Free(texture);
}
