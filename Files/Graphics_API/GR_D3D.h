// The graphics device: device and context, swap chain and back buffer, the
// frame render target, the window's fullscreen and size changes as far as they
// touch the swap chain, the per-frame sequence, device loss and the failure
// reporter.
#pragma once

#include <cstdint>
#include <string>

#include "Linux/GPU/GPUDevice.h"

struct GR_DeviceState {
  GPUDevice* device = nullptr;
  GPUContext* context = nullptr;
  bool softwareDevice = false;  // the fallback driver is in use
  GPUSwapChain* swapChain = nullptr;
  GPUTexture2D* backBuffer = nullptr;
  GPURenderTargetView* backBufferView = nullptr;
  // The window's depth-stencil buffer and its view, while the back buffer is
  // the window's own buffer (null otherwise).
  GPUTexture2D* backBufferDepth = nullptr;
  GPUDepthStencilView* backBufferDepthView = nullptr;
  std::string adapterDesc;  // renderer name of the device
  PlatformWindowHandle* window = nullptr;
  uint32_t initFlags = 0;  // bit 0 fullscreen, 1 vsync, 3 interpolate, 4 keep aspect, 14 borderless
  int swapWidth = 0, swapHeight = 0;
  int currentWidth = 640, currentHeight = 480;
  // Set by the window creation to the client size before GR_D3D_Init, which
  // limits the default view (the view state's, GR_GetDefaultViewSize) to it.
  int backBufferWidth = 640, backBufferHeight = 480;
  int cachedWidth = 640, cachedHeight = 480;
  int savedWindowedWidth = -1, savedWindowedHeight = -1;
  int pendingWidth = -1, pendingHeight = -1;
  int desktopWidth = 640, desktopHeight = 480;
  bool fullscreen = false;
  bool fullscreenActive = false;
  bool windowRectSet = false;
  int windowChangeCountdown = 0;
  bool windowActive = true;
  bool vsyncEnabled = false;
  int multisampleCount = 0;
  uint32_t multisampleSupport = 0;
  int64_t presentTime = 0;
  int sceneOpen = 0;
  bool deviceLostReported = false;
  uint64_t deviceGeneration = 0;  // rises each time a device is created
  bool windowNeverShown = true;
  int defaultTexture = -1;
  bool resizingSwapChain = false;  // the window's handler ignores size events meanwhile
  bool textureInterpolation = false;
  bool keepAspectRatio = false;

  // The frame render target: the scene is drawn here and copied to the back
  // buffer at present. Where the back buffer is the window's own buffer and
  // of the frame's size, the frame target is the back buffer itself (with the
  // window's depth-stencil buffer) and nothing is copied.
  GPUTexture2D* frameTarget = nullptr;
  GPURenderTargetView* frameTargetView = nullptr;
  GPUShaderResourceView* frameTargetResource = nullptr;
  GPUTexture2D* frameDepth = nullptr;
  GPUDepthStencilView* frameDepthView = nullptr;
};
extern GR_DeviceState g_GR;

// Start-up and shutdown.
bool GR_D3D_Init(PlatformWindowHandle* window, int width, int height, uint32_t flags);
bool GR_D3D_InitDisplay(PlatformWindowHandle* window, int width, int height, uint32_t flags);
void GR_D3D_CreateDevice();
void GR_D3D_CreateSwapChain(PlatformWindowHandle* window, int width, int height, uint32_t flags);
void GR_D3D_HandleDeviceLost();
void GR_Shutdown();
void GR_D3D_Shutdown();
void GR_D3D_ReleaseDevice();
// The frame render target at the back-buffer size (re-created on size changes).
void GR_D3D_CreateFrameTarget();
void GR_D3D_ReleaseFrameTarget();
// The shader, layout and states of the frame copy (made on first use).
void GR_D3D_ReleaseBlitObjects();

// Frames.
bool GR_StartFrame();
// Re-applies a pending window size while a size change counts down
// (Window_ApplyStoredSize of the window and display).
void GR_RestoreWindowSize();
void Window_Resize();
// desktopWidth, desktopHeight from the display showing the window, as it is now.
void GR_D3D_ReadDesktopSize();
// Step 1 of each frame: the window-change countdown.
void GR_D3D_RunWindowCountdown();
bool GR_BeginScene();
bool GR_EndFrame(bool show);
void GR_D3D_BeginScene();
void GR_D3D_EndScene();
bool GR_D3D_PresentFrame();
void GR_D3D_BlitFrame();
void GR_D3D_Present();
void GR_D3D_ShowWindowOnce();
// Sets the device viewport (depth 0 to 1) and the scissor rectangle that
// matches it, so drawing is clipped to the viewport at every target size.
void GR_D3D_SetViewport(int x, int y, int width, int height);
// The viewport last given to GR_D3D_SetViewport.
void GR_D3D_GetViewport(int* x, int* y, int* width, int* height);
// Clears the bound frame targets (colour word 0xAABBGGRR).
void GR_D3D_ClearTargets(uint32_t colour, float depth, uint8_t stencil);

// Shows a text in a modal box (the window layer's message box, or the release
// console when the window's back end shows none).
void GR_D3D_ShowMessage(const char* text);

// The failure reporter.
void GR_D3D_CheckHResult(GPUResult result, const char* call, const char* file, int line);
#define GR_CHECK(result, call) GR_D3D_CheckHResult((result), (call), __FILE__, __LINE__)

void Display_SetVsync(bool on);
void Display_SetAntialias(int count);
int GR_GetBackBufferWidth();
int GR_GetBackBufferHeight();
int Display_GetWidth();
int Display_GetHeight();
bool Shaders_AreSupported();

// Read-back of the frame render target: the rectangle (x, y, width, height),
// clipped to the target, as a new memory-manager block of RGBA bytes, top row
// first; its size goes to *outWidth and *outHeight. Pending drawing is
// flushed first. Null without a device or for an empty rectangle.
uint8_t* GR_ReadPixels(int width, int height, int x, int y, int* outWidth, int* outHeight);
