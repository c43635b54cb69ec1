// The null device: every object is made and checked as on a real device, and
// nothing is drawn. Tests of logic that draws run on it without an OpenGL
// context, and the engine falls back to it when no context can be made. Its
// context counts what it was asked to do; read-back gives nothing.
#pragma once

#include <cstdint>

#include "Linux/GPU/GPUDevice.h"

// What a null device's context was asked to do since it was made.
struct NullGPUCounters {
  uint64_t draws = 0;         // Draw and DrawIndexed calls that had something to draw
  uint64_t vertices = 0;      // vertices (or indices) of those calls
  uint64_t clears = 0;        // render-target and depth-stencil clears
  uint64_t textureUploads = 0;
  uint64_t copies = 0;        // CopyResource calls between two textures of one size
  uint64_t presents = 0;
};

class NullDevice final : public GPUDevice {
 public:
  static GPUResult Create(GPUDevice** device, GPUContext** context);

  NullGPUCounters counters;

 protected:
  GPUResult InitTexture(GPUTexture2D*, const void*, uint32_t) override { return GPU_OK; }
  GPUResult InitBuffer(GPUBuffer*, const void*) override { return GPU_OK; }
  GPUResult InitSampler(GPUSamplerState*) override { return GPU_OK; }
  void InitInputLayout(GPUInputLayout*) override {}
  GPUResult CompileShader(bool vertex, const char* source, GPUShader** out, std::string* log) override;
  GPUSwapChain* NewSwapChain() override;

 private:
  NullDevice() = default;
};

// A swap chain whose back buffer goes nowhere: the drawable size is the
// window's client size and the full-screen state goes to the window. The null
// device's, and that of any back end that draws nothing.
class WindowlessSwapChain : public GPUSwapChain {
 public:
  explicit WindowlessSwapChain(GPUDevice* device) : GPUSwapChain(device) {}
  GPUResult SetFullscreenState(bool fullscreen) override;

 protected:
  void DrawableSize(uint32_t* width, uint32_t* height) override;
  GPUResult PresentFrame(uint32_t) override { return GPU_OK; }
};

// The counters of a null device; null for any other device.
NullGPUCounters* NullGPU_Counters(GPUDevice* device);
