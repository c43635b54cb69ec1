// Device start-up, swap chain creation and resizing, window changes, device
// loss, the failure reporter and shutdown.
#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GR_FrameOverlay.h"
#include "Files/Graphics_API/GR_Shader.h"
#include "Files/Graphics_API/GR_ShaderProgram.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_Display.h"
#include "Files/Graphics_API/GR_FramePacing.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Graphics_API/GR_RenderTargets.h"
#include "Files/Graphics_API/GR_Surface.h"
#include "Files/Graphics_API/GR_Textures.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Files/Graphics_API/GR_VertexBuffer.h"
#include "Linux/Window/PlatformWindow.h"
#include "Platform/Console.h"
#include "Platform/EngineSettings.h"

// Builds everything drawing needs around the one shared g_GR: a device, then a swap chain for the
// window, then the frame target, default textures, shaders and states. A window change runs later
// through a countdown that ends in GR_StartFrame and Window_Resize, which resizes the same swap
// chain. A lost device is torn down and rebuilt in the start-up order from the size, window and
// flags kept in g_GR. Objects made on the device have to be released before the device itself,
// both on loss and at shutdown.
GR_DeviceState g_GR;

namespace {

const char kOccluded[] = "Couldn't set app to fullscreen as it's occluded by something. Will try again later...\n";

}  // namespace

void GR_D3D_ShowMessage(const char* text) {
  // As every message box: a headless run or "-noerrors" writes it to the log.
  if (g_HeadlessRun || !g_ErrorDialogsEnabled || !PlatformWindow_ShowMessageBox(text, Window_GetCaption()))
    g_ReleaseConsole->Output("%s\n", text);
}

namespace {
void ShowMessage(const char* text) { GR_D3D_ShowMessage(text); }

// The size of the display showing the window, as it is now (the display's
// mode may have changed since the game started).
void ScreenSize(int* w, int* h) {
  // The position is asked for but not used. If the bounds can't be read, or either side is below
  // 1, the stored desktop size stands in.
  int x = 0, y = 0;
  if (!PlatformWindow_GetDisplayBounds(PlatformWindow_DisplayIndex(), &x, &y, w, h) || *w < 1 || *h < 1) {
    *w = g_GR.desktopWidth;
    *h = g_GR.desktopHeight;
  }
}

// An unreadable mode counts as 32 bits, a depth GR_D3D_Init accepts, so a failed query does not
// stop start-up.
int ColourDepth() {
  PlatformDisplayMode mode;
  if (!PlatformWindow_GetDisplayMode(0, true, &mode)) return 32;
  return mode.bitsPerPixel;
}

// Takes the pointer by reference so that the caller's own copy becomes null, which makes a second
// release do nothing.
template <typename T>
void ReleaseObject(T*& o) {
  if (o) o->Release();
  o = nullptr;
}

// The views go before the textures they were made from.
void ReleaseBackBuffer() {
  ReleaseObject(g_GR.backBufferDepthView);
  ReleaseObject(g_GR.backBufferDepth);
  ReleaseObject(g_GR.backBufferView);
  ReleaseObject(g_GR.backBuffer);
}

void UnbindTargets() {
  if (g_GR.context) g_GR.context->OMSetRenderTargets(0, nullptr, nullptr);
}

// A new device: texture copies made for an earlier one are stale, and the
// largest texture side follows the device.
void DeviceCreated() {
  // Counts successful creations only, so anything stamped with an older number can be told apart
  // from what this device owns.
  ++g_GR.deviceGeneration;
  const int side = static_cast<int>(g_GR.device->MaxTextureSize());
  GR_SetMaxTextureSize(side < GR_TEXTURE_SIDE_LIMIT ? side : GR_TEXTURE_SIDE_LIMIT);
}

}  // namespace

// ---------------------------------------------------------------------------
void GR_D3D_CheckHResult(GPUResult result, const char* call, const char* file, int line) {
  // Zero and positive results count as success. Once a loss has been reported, later failures stay
  // silent until GR_D3D_CreateDevice clears the flag, so one lost device does not bring a message
  // for every call that follows.
  if (result >= 0 || g_GR.deviceLostReported) return;
  const char* name = file ? file : "";
  // Cuts the path at its last separator and keeps that separator: "a/b.cpp" is reported as
  // "/b.cpp".
  for (const char* p = name; *p; ++p)
    if (*p == '/' || *p == '\\') name = p;
  char text[1024];
  std::snprintf(text, sizeof text, "Win32 function failed: HRESULT: 0x%x\n\nCall: %s at line %d in file %s",
                static_cast<unsigned>(result), call ? call : "", line, name);
  if (result == GPU_ERROR_DEVICE_REMOVED) {
    g_GR.deviceLostReported = true;
    const GPUResult reason = g_GR.device ? g_GR.device->GetDeviceRemovedReason() : GPU_ERROR_DEVICE_REMOVED;
    // The length is measured rather than taken from snprintf, whose result would be larger than
    // the buffer if the text had been cut.
    const size_t used = std::strlen(text);
    std::snprintf(text + used, sizeof text - used, "\nDevice lost - reason: 0x%x\n", static_cast<unsigned>(reason));
    // A reason that only repeats the general removed code goes to the log. A more specific reason
    // falls through to the message box.
    if (reason == GPU_ERROR_DEVICE_REMOVED) {
      g_ReleaseConsole->Output("%s", text);
      return;
    }
  }
  ShowMessage(text);
}

// ---------------------------------------------------------------------------
void GR_D3D_CreateDevice() {
  // Failures on the new device must be reported again, even when this call follows a loss.
  g_GR.deviceLostReported = false;
  GPUResult r = GPU_E_FAIL;
  // Tried in this order, and the first that works is kept. If both fail, r holds the software
  // driver's result, and that is the code shown in the message below.
  const GPUDriverType drivers[2] = {GPUDriverType::Hardware, GPUDriverType::Software};
  for (GPUDriverType driver : drivers) {
    GPUDeviceOptions opt;
    opt.driver = driver;
    r = GPUDevice::Create(g_GR.window, opt, &g_GR.device, &g_GR.context);
    if (!GPU_Failed(r)) {
      g_GR.softwareDevice = driver == GPUDriverType::Software;
      g_ReleaseConsole->Output(g_GR.softwareDevice ? "DirectX11: Using warp device\n"
                                                   : "DirectX11: Using hardware device\n");
      DeviceCreated();
      return;
    }
  }
  // No OpenGL context: the game runs on the null device, which draws nothing.
  char text[256];
  std::snprintf(text, sizeof text,
                "Unable to create an OpenGL 3.3 context (0x%x): running with the null graphics device, nothing "
                "will be drawn",
                static_cast<unsigned>(r));
  ShowMessage(text);
  GPUDeviceOptions opt;
  opt.driver = GPUDriverType::Null;
  g_GR.softwareDevice = false;
  r = GPUDevice::Create(g_GR.window, opt, &g_GR.device, &g_GR.context);
  GR_CHECK(r, "");
  // If even the null driver fails, the generation stays as it was, and GR_D3D_InitDisplay turns a
  // missing device into a failed start.
  if (!GPU_Failed(r)) DeviceCreated();
}

// Creates the swap chain when there is none and resizes it otherwise. Window, flags and size are
// stored before the device check, because GR_D3D_HandleDeviceLost rebuilds from these stored
// values.
void GR_D3D_CreateSwapChain(PlatformWindowHandle* window, int width, int height, uint32_t flags) {
  g_GR.window = window;
  g_GR.initFlags = flags;
  g_GR.currentWidth = g_GR.swapWidth = width;
  g_GR.currentHeight = g_GR.swapHeight = height;
  if (!g_GR.device) return;

  if (!g_GR.swapChain) {
    UnbindTargets();
    // Cleared without a release: when a device was lost, GR_D3D_HandleDeviceLost has already
    // released them before it gets here.
    g_GR.backBuffer = nullptr;
    g_GR.backBufferView = nullptr;
    g_GR.backBufferDepth = nullptr;
    g_GR.backBufferDepthView = nullptr;
    g_GR.context->Flush();
    g_GR.adapterDesc = g_GR.device->RendererName();
    GR_D3D_ReadDesktopSize();
    GPUResult r = GPUSwapChain::Create(g_GR.device, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                       &g_GR.swapChain);
    GR_CHECK(r, "pDXGIFactory->CreateSwapChain");
    if (g_GR.fullscreen && g_GR.swapChain) {
      r = g_GR.swapChain->SetFullscreenState(true);
      // Being refused fullscreen for now is not treated as an error. fullscreen keeps the wish
      // while fullscreenActive records what was really reached, and the two may differ from here
      // on.
      if (r == GPU_STATUS_OCCLUDED || r == GPU_ERROR_NOT_CURRENTLY_AVAILABLE) {
        g_ReleaseConsole->Output(kOccluded);
        g_GR.fullscreenActive = false;
      } else {
        g_GR.fullscreenActive = true;
      }
    } else {
      g_GR.fullscreenActive = false;
    }
  } else {
    g_ReleaseConsole->Output("Resizing swap chain...");
    // Stays set across both the fullscreen switch and the resize, and is cleared before either way
    // out of this branch.
    g_GR.resizingSwapChain = true;
    UnbindTargets();
    // The resize replaces the buffers, so the references held here have to go first. They are
    // fetched again at the end of the function.
    ReleaseBackBuffer();
    // Called for windowed mode too, since this is also how the swap chain leaves fullscreen.
    GPUResult r = g_GR.swapChain->SetFullscreenState(g_GR.fullscreen);
    if (g_GR.fullscreen && (r == GPU_ERROR_NOT_CURRENTLY_AVAILABLE || r == GPU_STATUS_OCCLUDED)) {
      g_ReleaseConsole->Output(kOccluded);
      g_GR.fullscreenActive = false;
    } else {
      g_GR.fullscreenActive = g_GR.fullscreen;
    }
    r = g_GR.swapChain->ResizeBuffers(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    g_GR.resizingSwapChain = false;
    // The handler calls this function again with no swap chain, so that inner call takes the
    // creating branch with the size stored above and finishes the job. Carrying on here would
    // fetch the buffers a second time.
    if (r == GPU_ERROR_DEVICE_REMOVED) {
      GR_D3D_HandleDeviceLost();
      return;
    }
    GR_CHECK(r, "");
  }

  if (!g_GR.swapChain) return;
  GR_CHECK(g_GR.swapChain->GetBuffer(&g_GR.backBuffer), "g_SwapChain->GetBuffer");
  GR_CHECK(g_GR.device->CreateRenderTargetView(g_GR.backBuffer, &g_GR.backBufferView),
           "GR_D3D_Device->CreateRenderTargetView");
  // The depth buffer is wanted only when the back buffer is the window's own. Otherwise, or when
  // fetching it fails, the depth view stays null and nothing is reported.
  if (g_GR.swapChain->BackBufferIsWindow() && !GPU_Failed(g_GR.swapChain->GetDepthBuffer(&g_GR.backBufferDepth)))
    GR_CHECK(g_GR.device->CreateDepthStencilView(g_GR.backBufferDepth, &g_GR.backBufferDepthView),
             "GR_D3D_Device->CreateDepthStencilView");
  // Uses the size the swap chain reports, not the one asked for.
  GR_D3D_SetViewport(0, 0, static_cast<int>(g_GR.swapChain->Width()), static_cast<int>(g_GR.swapChain->Height()));
  g_GR.context->OMSetRenderTargets(1, &g_GR.backBufferView, nullptr);
  const float black[4] = {0, 0, 0, 1};
  g_GR.context->ClearRenderTargetView(g_GR.backBufferView, black);
  // The request has been met; -1 stands for no pending size.
  g_GR.pendingWidth = g_GR.pendingHeight = -1;
}

void GR_D3D_ReadDesktopSize() {
  int x = 0, y = 0, w = 0, h = 0;
  // On failure the earlier desktop size is kept.
  if (!PlatformWindow_GetDisplayBounds(PlatformWindow_DisplayIndex(), &x, &y, &w, &h)) return;
  g_GR.desktopWidth = x + w;
  g_GR.desktopHeight = y + h;
}

void GR_D3D_CreateFrameTarget() { GR_D3DTexture_RecreateScreen(); }

void GR_D3D_ReleaseFrameTarget() { GR_D3DTexture_FreeScreen(); }

void GR_D3D_ClearTargets(uint32_t colour, float depth, uint8_t stencil) {
  if (!g_GR.context) return;
  // Red sits in the lowest byte and alpha in the highest: 0x800000FF gives red 1, green 0, blue 0
  // and alpha 128/255, about 0.5. The frame targets are cleared, not the back buffer.
  const float rgba[4] = {static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                         static_cast<float>((colour >> 16) & 0xFF) / 255.0f,
                         static_cast<float>((colour >> 24) & 0xFF) / 255.0f};
  if (g_GR.frameTargetView) g_GR.context->ClearRenderTargetView(g_GR.frameTargetView, rgba);
  if (g_GR.frameDepthView)
    g_GR.context->ClearDepthStencilView(g_GR.frameDepthView, GPU_CLEAR_DEPTH | GPU_CLEAR_STENCIL, depth, stencil);
}

// ---------------------------------------------------------------------------
bool GR_D3D_InitDisplay(PlatformWindowHandle* window, int width, int height, uint32_t flags) {
  g_GR.window = window;
  // Bit 1 starts in fullscreen. The requested size is then only remembered for a later return to a
  // window, while the buffers take the size of the display.
  if (flags & 1) {
    g_GR.savedWindowedWidth = width;
    g_GR.savedWindowedHeight = height;
    g_GR.fullscreen = g_GR.fullscreenActive = true;
    int sw = 0, sh = 0;
    ScreenSize(&sw, &sh);
    g_GR.currentWidth = g_GR.backBufferWidth = sw;
    g_GR.currentHeight = g_GR.backBufferHeight = sh;
  } else {
    g_GR.fullscreen = g_GR.fullscreenActive = false;
    g_GR.backBufferWidth = width;
    g_GR.backBufferHeight = height;
    g_GR.cachedWidth = width;
    g_GR.cachedHeight = height;
  }
  g_GR.multisampleCount = 0;
  g_GR.vsyncEnabled = (flags & 2) != 0;

  GR_D3D_CreateDevice();
  if (!g_GR.device) return false;
  if (flags & 1) GR_D3D_CreateSwapChain(window, g_GR.currentWidth, g_GR.currentHeight, flags);
  else GR_D3D_CreateSwapChain(window, width, height, flags);

  // These need the device and follow the swap chain. GR_D3D_HandleDeviceLost repeats the same
  // sequence, so a step added here is likely needed there too.
  GR_D3D_CreateFrameTarget();
  GR_D3DTexture_CreateDefaults();
  GR_CreateBuiltinShaders();
  ShaderProgram_RecreateAll();
  g_StateManager.SetAll();

  g_GR.textureInterpolation = (flags & 8) != 0;
  g_GR.keepAspectRatio = (flags & 16) != 0;

  // Each sample count is a power of two and serves as its own bit. The first loop adds the counts
  // the colour format can do, the second removes those the depth format cannot: colour 2, 4 and 8
  // gives 14, depth 2 and 4 leaves 6.
  g_GR.multisampleSupport = 0;
  const uint32_t counts[4] = {2, 4, 8, 16};
  for (uint32_t c : counts) {
    uint32_t levels = 0;
    GR_CHECK(g_GR.device->CheckMultisampleQualityLevels(GPUFormat::R8G8B8A8_UNorm, c, &levels),
             "GR_D3D_Device->CheckMultisampleQualityLevels");
    if (levels) g_GR.multisampleSupport |= c;
  }
  for (uint32_t c : counts) {
    uint32_t levels = 0;
    GR_CHECK(g_GR.device->CheckMultisampleQualityLevels(GPUFormat::D24_UNorm_S8_UInt, c, &levels),
             "GR_D3D_Device->CheckMultisampleQualityLevels");
    if (!levels) g_GR.multisampleSupport &= ~c;
  }
  return true;
}

bool GR_D3D_Init(PlatformWindowHandle* window, int width, int height, uint32_t flags) {
  // The requested size is capped by the back buffer size already in g_GR, so that must be set
  // before this call. GR_D3D_InitDisplay overwrites it, which is why the cap is taken first.
  g_GRView.defaultViewW = width < g_GR.backBufferWidth ? width : g_GR.backBufferWidth;
  g_GRView.defaultViewH = height < g_GR.backBufferHeight ? height : g_GR.backBufferHeight;
  const int depth = ColourDepth();
  if (depth != 16 && depth != 32) {
    ShowMessage(
        "This program requires 16-bit (High Color) or 32-bit (Full Color) mode. Please change this in your display "
        "properties and run again.");
    return false;
  }
  // Without any device nothing can be drawn: start-up fails.
  if (!GR_D3D_InitDisplay(window, g_GRView.defaultViewW, g_GRView.defaultViewH, flags)) return false;

  GR_Matrices_ResetView(g_GR.backBufferWidth, g_GR.backBufferHeight);
  GR_Texture_ResetTable();
  GPUState_Init();
  GR_ResetRenderStates();
  if (g_GRFrameOverlay.init) g_GRFrameOverlay.init();
  // GR_D3D_CreateSwapChain left the back buffer bound; drawing goes to the frame target from here.
  g_GR.context->OMSetRenderTargets(1, &g_GR.frameTargetView, g_GR.frameDepthView);
  GR_D3D_ClearTargets(0, 1.0f, 0);
  GR_FlushBatch();
  GR_D3D_SetViewport(0, 0, g_GR.currentWidth, g_GR.currentHeight);
  // A single white texel, made only while no default texture exists. GR_Shutdown puts the -1 back,
  // so a later start makes a new one.
  if (g_GR.defaultTexture == -1) {
    const uint32_t white = 0xFFFFFFFFu;
    g_GR.defaultTexture = GR_Texture_CreateFromPixels(1, 1, reinterpret_cast<const uint8_t*>(&white), 4);
  }
  return true;
}

namespace {
// The viewport last given to the device.
int s_viewport[4] = {0, 0, 0, 0};
}  // namespace

void GR_D3D_SetViewport(int x, int y, int width, int height) {
  // Remembered even without a context, so GR_D3D_GetViewport can still answer. GR_D3D_BlitFrame
  // sets its viewport directly on the context and calls this afterwards to bring both back in
  // step.
  s_viewport[0] = x;
  s_viewport[1] = y;
  s_viewport[2] = width;
  s_viewport[3] = height;
  if (!g_GR.context) return;
  const GPUViewport vp{static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                       static_cast<float>(height), 0.0f, 1.0f};
  g_GR.context->RSSetViewports(1, &vp);
  // The scissor takes edges, not a size: x 10 and width 100 end at 110. It follows the viewport,
  // so an older, smaller scissor can't clip the new area.
  const GPURect scissor{x, y, x + width, y + height};
  g_GR.context->RSSetScissorRects(1, &scissor);
}

void GR_D3D_GetViewport(int* x, int* y, int* width, int* height) {
  // A null pointer means the caller does not want that value.
  if (x) *x = s_viewport[0];
  if (y) *y = s_viewport[1];
  if (width) *width = s_viewport[2];
  if (height) *height = s_viewport[3];
}

// ---------------------------------------------------------------------------
void GR_D3D_RunWindowCountdown() {
  // Set to 10, the countdown asks for the window size on nine calls while it falls to 1, and the
  // tenth call applies the change. GR_D3D_Present shows nothing while it stands at 1.
  if (g_GR.windowChangeCountdown > 1) {
    GR_RestoreWindowSize();
    --g_GR.windowChangeCountdown;
  } else if (g_GR.windowChangeCountdown == 1) {
    GR_StartFrame();
    g_GR.windowChangeCountdown = 0;
  }
}

bool GR_StartFrame() {
  // Runs when a window change falls due, not once per frame. Surface textures are freed before the
  // buffers change size.
  Surface_FreeAllTextures();
  Window_Resize();
  GR_D3D_ClearTargets(0, 1.0f, 0);
  if (g_LayerMode) GPUState_Flush();
  else GR_ResetRenderStates();
  return true;
}

void Window_Resize() {
  GR_DeviceState& g = g_GR;
  g_Pacing.vblankReverted = false;
  // A saved windowed size while not in fullscreen means fullscreen was just left. That size
  // becomes the pending one unless the game asked for another meanwhile: 1024x768 saved before a
  // 1920x1080 fullscreen comes back as a pending 1024x768.
  const bool leaving = !g.fullscreen && g.savedWindowedWidth != -1;
  if (leaving) {
    if (g.pendingWidth == -1) {
      g.pendingWidth = g.savedWindowedWidth;
      g.pendingHeight = g.savedWindowedHeight;
    }
    g.savedWindowedWidth = g.savedWindowedHeight = -1;
  }
  const bool pending = g.pendingWidth != -1;
  const int targetW = pending ? g.pendingWidth : g.currentWidth;
  const int targetH = pending ? g.pendingHeight : g.currentHeight;
  const bool sizeChanged = targetW != g.currentWidth || targetH != g.currentHeight;
  // With the size unchanged, the window is neither resized nor centred below.
  if (!sizeChanged) g.windowRectSet = true;

  int screenW = 0, screenH = 0;
  ScreenSize(&screenW, &screenH);
  if (g.fullscreen) {
    if (g.savedWindowedWidth == -1) {  // entering fullscreen: remember the windowed size
      g.savedWindowedWidth = g.currentWidth;
      g.savedWindowedHeight = g.currentHeight;
    }
    g.currentWidth = g.backBufferWidth = screenW;
    g.currentHeight = g.backBufferHeight = screenH;
  } else if (!pending && sizeChanged) {
    g.backBufferWidth = g.cachedWidth;
    g.backBufferHeight = g.cachedHeight;
  }
  if (pending) {
    if (!g.fullscreen) {
      g.currentWidth = g.cachedWidth = g.pendingWidth;
      g.currentHeight = g.cachedHeight = g.pendingHeight;
    } else {
      // In fullscreen a requested size is only noted as the cached size; the buffers keep the
      // display's size.
      g.cachedWidth = g.pendingWidth;
      g.cachedHeight = g.pendingHeight;
    }
  }

  if (g.fullscreen) {
    if (!g.windowRectSet) {
      g_ReleaseConsole->Output("Resizing fullscreen window...");
      PlatformWindow_Centre();
    }
    GR_D3D_CreateSwapChain(g.window, g.currentWidth, g.currentHeight, g.initFlags);
  } else {
    if (sizeChanged) {
      g.backBufferWidth = g.currentWidth = pending ? targetW : g.cachedWidth;
      g.backBufferHeight = g.currentHeight = pending ? targetH : g.cachedHeight;
    }
    // The swap chain changes before the window, so its buffers may be made while the window still
    // has the old size. GR_D3D_PresentFrame checks for this later and makes them again once the
    // window fits.
    GR_D3D_CreateSwapChain(g.window, g.currentWidth, g.currentHeight, g.initFlags);
    if (!g.windowRectSet) {
      g_ReleaseConsole->Output("Resizing window...");
      PlatformWindow_SetClientSize(g.currentWidth, g.currentHeight);
      PlatformWindow_Centre();
    }
  }
  // Good for one resize only. Window_SetRectangle sets it so that the position it chose is not
  // lost to centring.
  g.windowRectSet = false;
  GR_D3D_CreateFrameTarget();
  if (g_GR.context && g_GR.frameTargetView)
    g_GR.context->OMSetRenderTargets(1, &g_GR.frameTargetView, g_GR.frameDepthView);
  GR_SetDefaultView(g.currentWidth, g.currentHeight);
  GR_D3D_ClearTargets(0, 1.0f, 0);
  // Cleared here as well, because GR_D3D_CreateSwapChain returns early when there is no device or
  // swap chain.
  g.pendingWidth = g.pendingHeight = -1;
}

// ---------------------------------------------------------------------------
namespace {
void ReleaseDeviceObjects() {
  GR_D3D_ReleaseFrameTarget();
  GR_D3DTexture_FlushAll(true);
  GR_DynVB_ReleaseAll();
  ShaderProgram_ReleaseAll();
  g_StateManager.ReleaseAll();
  GR_D3D_ReleaseBlitObjects();
}
}  // namespace

void GR_D3D_HandleDeviceLost() {
  // With the pointer null, GR_D3D_CreateSwapChain below creates a swap chain instead of resizing
  // one that belonged to the lost device.
  if (g_GR.swapChain) {
    ReleaseBackBuffer();
    g_GR.swapChain->Release();
    g_GR.swapChain = nullptr;
  }
  UnbindTargets();
  if (g_GR.context) g_GR.context->Flush();
  Surface_FreeAllTextures();
  // GL objects go while their context still exists.
  ReleaseDeviceObjects();
  if (g_GR.device) g_GR.device->Release();
  g_GR.device = nullptr;
  g_GR.context = nullptr;

  GR_D3D_CreateDevice();
  // Reuses the last requested size. If no device could be made, this returns early.
  GR_D3D_CreateSwapChain(g_GR.window, g_GR.swapWidth, g_GR.swapHeight, g_GR.initFlags);
  GR_D3D_CreateFrameTarget();
  GR_D3DTexture_CreateDefaults();
  GR_CreateBuiltinShaders();
  ShaderProgram_RecreateAll();
  g_StateManager.SetAll();
}

// Only forgets the pointers. GR_D3D_Shutdown has already released the device by the time it calls
// this.
void GR_D3D_ReleaseDevice() {
  g_GR.device = nullptr;
  g_GR.context = nullptr;
}

void GR_D3D_Shutdown() {
  // Deleting GL objects acts on the current context, so the device's own has to be current before
  // any are released.
  if (g_GR.device) g_GR.device->MakeCurrent();
  ReleaseDeviceObjects();
  ReleaseBackBuffer();
  if (g_GR.swapChain) g_GR.swapChain->Release();
  g_GR.swapChain = nullptr;
  if (g_GR.device && g_GR.context) {
    UnbindTargets();
    g_GR.context->Flush();
    Surface_FreeAllTextures();
    g_GR.device->Release();
  }
  GR_D3D_ReleaseDevice();
}

void GR_Shutdown() {
  // Everything built on the device is freed before GR_D3D_Shutdown takes the device away.
  VertexBuffer_ReleaseAll();
  GR_Texture_Free(g_GR.defaultTexture);
  g_GR.defaultTexture = -1;
  Surface_FreeAllTextures();
  GR_Texture_FreeAll();
  GR_D3DTexture_FreeDefaults();
  Shader_FreeAll();
  ShaderProgram_FreeAll();
  GR_D3D_Shutdown();
  GR_RenderTargets_Reset();
}

// ---------------------------------------------------------------------------
void Display_SetVsync(bool on) { g_GR.vsyncEnabled = on; }

void Display_SetAntialias(int count) {
  // A count is kept only if its bit is in the support mask: with a mask of 6, 4 is stored and 8
  // becomes 0. The value is just stored here.
  g_GR.multisampleCount =
      (count != 0 && (static_cast<uint32_t>(count) & g_GR.multisampleSupport) != 0) ? count : 0;
}

int GR_GetBackBufferWidth() { return g_GR.backBufferWidth; }
int GR_GetBackBufferHeight() { return g_GR.backBufferHeight; }
int Display_GetWidth() { return g_GR.desktopWidth; }
int Display_GetHeight() { return g_GR.desktopHeight; }
bool Shaders_AreSupported() { return true; }
