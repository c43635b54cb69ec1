// The per-frame sequence: scene, frame copy onto the back buffer, present.
#include "Platform/Profiler.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_FrameOverlay.h"
#include "Files/Graphics_API/GR_FramePacing.h"
#include "Files/Graphics_API/GR_Textures.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Linux/Window/PlatformWindow.h"

GR_FrameOverlay g_GRFrameOverlay;

namespace {

// The frame copy draws one textured strip in the 24-byte vertex layout
// {u, v, colour, x, y, z}.
struct BlitVertex {
  float u, v;
  uint32_t colour;
  float x, y, z;
};

const char kBlitVS[] = R"(#version 330 core
layout(location = 0) in vec2 inUV;
layout(location = 1) in vec4 inColour;
layout(location = 2) in vec3 inPos;
out vec2 vUV;
out vec4 vColour;
void main() {
  gl_Position = vec4(inPos, 1.0);
  vUV = inUV;
  vColour = inColour;
}
)";

const char kBlitPS[] = R"(#version 330 core
in vec2 vUV;
in vec4 vColour;
out vec4 outColour;
uniform sampler2D Texture0;
void main() { outColour = texture(Texture0, vUV) * vColour; }
)";

struct BlitObjects {
  GPUShader* vs = nullptr;
  GPUShader* ps = nullptr;
  GPUInputLayout* layout = nullptr;
  GPUBuffer* vertices = nullptr;
  GPUBlendState* blend = nullptr;
  GPUDepthStencilState* depth = nullptr;
  GPURasterizerState* raster = nullptr;
  GPUSamplerState* sampler = nullptr;
} s_blit;

template <typename T>
void ReleaseObject(T*& o) {
  if (o) o->Release();
  o = nullptr;
}

bool EnsureBlitObjects() {
  if (s_blit.sampler) return true;
  GPUDevice* dev = g_GR.device;
  if (!dev) return false;
  GR_CHECK(dev->CreateVertexShader(kBlitVS, &s_blit.vs), "GR_D3D_Device->CreateVertexShader");
  GR_CHECK(dev->CreatePixelShader(kBlitPS, &s_blit.ps), "GR_D3D_Device->CreatePixelShader");
  const GPUInputElementDesc elements[] = {
      {"TEXCOORD", 0, GPUFormat::R32G32_Float, 0, 0},
      {"COLOR", 0, GPUFormat::R8G8B8A8_UNorm, 0, 8},
      {"POSITION", 0, GPUFormat::R32G32B32_Float, 0, 12},
  };
  GR_CHECK(dev->CreateInputLayout(elements, 3, &s_blit.layout), "GR_D3D_Device->CreateInputLayout");
  const BlitVertex quad[4] = {
      {0, 1, 0xFFFFFFFFu, -1, -1, 0},
      {0, 0, 0xFFFFFFFFu, -1, 1, 0},
      {1, 1, 0xFFFFFFFFu, 1, -1, 0},
      {1, 0, 0xFFFFFFFFu, 1, 1, 0},
  };
  GPUBufferDesc bd;
  bd.byteWidth = sizeof quad;
  bd.usage = GPUUsage::Immutable;
  bd.bindFlags = GPU_BIND_VERTEX_BUFFER;
  GR_CHECK(dev->CreateBuffer(bd, quad, &s_blit.vertices), "GR_D3D_Device->CreateBuffer");
  GPUBlendDesc blend;  // blending off, write mask 15
  GR_CHECK(dev->CreateBlendState(blend, &s_blit.blend), "GR_D3D_Device->CreateBlendState");
  GPUDepthStencilDesc depth;
  depth.depthEnable = false;
  depth.depthWriteAll = false;
  GR_CHECK(dev->CreateDepthStencilState(depth, &s_blit.depth), "GR_D3D_Device->CreateDepthStencilState");
  GPURasterizerDesc raster;
  raster.cullMode = GPUCullMode::None;
  GR_CHECK(dev->CreateRasterizerState(raster, &s_blit.raster), "GR_D3D_Device->CreateRasterizerState");
  GPUSamplerDesc sampler;
  sampler.filter = GPU_FILTER_MIN_MAG_MIP_LINEAR;
  sampler.maxLOD = 0.0f;
  GR_CHECK(dev->CreateSamplerState(sampler, &s_blit.sampler), "");
  return s_blit.vs && s_blit.ps && s_blit.layout && s_blit.vertices && s_blit.sampler;
}

}  // namespace

void GR_D3D_ReleaseBlitObjects() {
  ReleaseObject(s_blit.vs);
  ReleaseObject(s_blit.ps);
  ReleaseObject(s_blit.layout);
  ReleaseObject(s_blit.vertices);
  ReleaseObject(s_blit.blend);
  ReleaseObject(s_blit.depth);
  ReleaseObject(s_blit.raster);
  ReleaseObject(s_blit.sampler);
}

namespace {

// A frame target of the back buffer's size and format needs no filtering:
// the quad would only reproduce its texels, so the device copies them.
bool FrameMatchesBackBuffer() {
  if (!g_GR.frameTarget || !g_GR.backBuffer) return false;
  const GPUTexture2DDesc& f = g_GR.frameTarget->Desc();
  const GPUTexture2DDesc& b = g_GR.backBuffer->Desc();
  return f.width == b.width && f.height == b.height && f.format == b.format && f.sampleCount <= 1 &&
         b.sampleCount <= 1 && static_cast<int>(b.width) == g_GR.swapWidth &&
         static_cast<int>(b.height) == g_GR.swapHeight;
}

}  // namespace

// The frame target copied onto the back buffer: nothing to copy when the frame
// was drawn straight into it, a plain texel copy when the two are of one size,
// else one full-screen quad that scales it.
void GR_D3D_BlitFrame() {
  GPUContext* ctx = g_GR.context;
  if (ctx && g_GR.frameTarget && g_GR.frameTarget == g_GR.backBuffer) {
    GR_FlushBatch();
    return;
  }
  if (!ctx || !g_GR.backBufferView || !g_GR.frameTargetResource) return;
  if (FrameMatchesBackBuffer()) {
    GR_FlushBatch();
    ctx->CopyResource(g_GR.backBuffer, g_GR.frameTarget);
    return;
  }
  if (!EnsureBlitObjects()) return;
  GR_FlushBatch();
  ctx->OMSetRenderTargets(1, &g_GR.backBufferView, nullptr);
  ctx->OMSetBlendState(s_blit.blend, nullptr, 0xFFFFFFFFu);
  ctx->OMSetDepthStencilState(s_blit.depth, 0);
  ctx->RSSetState(s_blit.raster);
  GPUViewport vp{0, 0, static_cast<float>(g_GR.swapWidth), static_cast<float>(g_GR.swapHeight), 0, 1};
  ctx->RSSetViewports(1, &vp);
  ctx->IASetInputLayout(s_blit.layout);
  const uint32_t stride = sizeof(BlitVertex), offset = 0;
  ctx->IASetVertexBuffers(0, 1, &s_blit.vertices, &stride, &offset);
  ctx->IASetPrimitiveTopology(GPUPrimitive::TriangleStrip);
  ctx->VSSetShader(s_blit.vs);
  ctx->PSSetShader(s_blit.ps);
  ctx->PSSetShaderResources(0, 1, &g_GR.frameTargetResource);
  ctx->PSSetSamplers(0, 1, &s_blit.sampler);
  ctx->Draw(4, 0);

  // Put back what the engine's drawing had bound: its state objects, stage 0
  // sampler, an empty stage 0 and the frame targets with the full viewport.
  StateManagerM& m = g_StateManager;
  const float factor[4] = {0, 0, 0, 0};
  ctx->OMSetBlendState(m.blend, factor, 0xFFFFFFFFu);
  ctx->OMSetDepthStencilState(m.depthStencil, g_GRBackend.stencilRef);
  ctx->RSSetState(m.rasterizer);
  ctx->PSSetSamplers(0, 1, &m.samplers[0]);
  GR_ResetTextureStages();
  GR_D3D_SetStageBound(0, false);
  GR_D3D_SetViewport(0, 0, g_GR.currentWidth, g_GR.currentHeight);
  ctx->OMSetRenderTargets(1, &g_GR.frameTargetView, g_GR.frameDepthView);
}

void GR_D3D_Present() {
  if (g_GR.windowChangeCountdown == 1 || !g_GR.swapChain) return;
  const int interval = GR_D3D_ChooseSyncInterval();
  const GPUResult r = g_GR.swapChain->Present(static_cast<uint32_t>(interval));
  if (r == GPU_ERROR_DEVICE_REMOVED || r == GPU_ERROR_DEVICE_RESET) {
    GR_D3D_HandleDeviceLost();
  } else if (r == GPU_ERROR_INVALID_CALL) {
    if (g_GR.windowActive) {
      GR_D3D_CreateSwapChain(g_GR.window, g_GR.swapWidth, g_GR.swapHeight, g_GR.initFlags);
      GR_D3D_CreateFrameTarget();
      GR_Pacing_Platform().Sleep(1000000);
    }
  } else {
    GR_CHECK(r, "");
  }
}

// The events the showing brings are handled by the main loop's pump.
void GR_D3D_ShowWindowOnce() {
  if (!g_GR.windowNeverShown) return;
  PlatformWindow_Show();
  g_GR.windowNeverShown = false;
}

bool GR_D3D_PresentFrame() {
  GR_D3D_ShowWindowOnce();
  GR_D3D_BlitFrame();
  GR_D3D_Present();
  // A window that has reached the back buffer's size since the buffers were
  // made (a size change is applied to the swap chain before the window) takes
  // the frame directly from now on.
  if (g_GR.swapChain && g_GR.windowChangeCountdown == 0 && g_GR.swapChain->WindowBufferNowFits()) {
    GR_D3D_CreateSwapChain(g_GR.window, g_GR.swapWidth, g_GR.swapHeight, g_GR.initFlags);
    GR_D3D_CreateFrameTarget();
  }
  GR_UpdateRefreshRate();
  return true;
}

void GR_D3D_BeginScene() {
  if (g_GR.sceneOpen || !g_GR.device) return;
  GR_ResetTextureStages();
  if (g_GR.frameTargetView) g_GR.context->OMSetRenderTargets(1, &g_GR.frameTargetView, g_GR.frameDepthView);
  g_GR.sceneOpen = 1;
}

void GR_D3D_EndScene() {
  if (!g_GR.sceneOpen) return;
  if (g_GR.device) GR_FlushBatch();
  GR_EndFrameStats();
  g_GR.sceneOpen = 0;
}

bool GR_BeginScene() {
  if (!g_GR.device) return false;
  // The frame's own counts of draws and texture binds start here, whether or
  // not an overlay shows them.
  g_GRDrawCalls = 0;
  g_GRTextureBinds = 0;
  {
    ProfilerScope section(PROFILE_ENGINE, PROF_Start_Frame);
    GR_D3D_BeginScene();
  }
  if (g_GRFrameOverlay.beginFrame) g_GRFrameOverlay.beginFrame();
  return true;
}

bool GR_EndFrame(bool show) {
  if (!g_GR.device) return false;
  ProfilerScope section(PROFILE_ENGINE, PROF_End_Frame);
  if (g_GR.sceneOpen && g_GRFrameOverlay.endFrame) g_GRFrameOverlay.endFrame();
  GR_D3D_EndScene();
  if (show) {
    const int64_t start = GR_Pacing_Platform().Now();
    GR_D3D_PresentFrame();
    g_GR.presentTime = GR_Pacing_Platform().Now() - start - g_Pacing.lastVBlankWaitTime;
  } else {
    GR_D3D_WaitForVBlank();
    g_GR.presentTime = 0;
  }
  return true;
}
