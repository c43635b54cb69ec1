// A back end of the GPU layer for tests that records every draw as the device
// receives it: the primitive, the vertex stride and the vertices read from the
// vertex buffer of slot 0 (through the index buffer for an indexed draw), the
// shader resource of pixel slot 0, the bytes of the vertex constant buffer of
// slot 0 (the built-in shaders' world, world-view and world-view-projection
// matrices) and the depth-stencil state with its reference. Like the null
// device it keeps every object and draws nothing (IsNull; read-back gives
// nothing). RecordingGPUScope installs its maker with GPU_SetDeviceMaker for
// the scope: every device made meanwhile, for any driver, is a recording one,
// and its draws go to the scope's list. Its swap chains count the presents
// and give the results the test scripts (a lost device, a failed present),
// then GPU_OK.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "Linux/GPU/GPUDevice.h"

struct RecordedDraw {
  GPUPrimitive topology = GPUPrimitive::Undefined;
  uint32_t stride = 0;
  uint32_t count = 0;              // vertices drawn (indices for an indexed draw)
  std::vector<uint8_t> vertices;   // count vertices of stride bytes, in the order drawn
  bool indexed = false;
  GPUShaderResourceView* view = nullptr;   // pixel slot 0
  std::vector<uint8_t> vertexConstants;    // vertex slot 0 (empty: none bound)
  bool hasDepthStencil = false;
  GPUDepthStencilDesc depthStencil;
  uint32_t stencilRef = 0;

  // The first 16 floats of the vertex constants (the built-in shaders' world
  // matrix, row-major); the identity when none are bound.
  void World(float out[16]) const;
};

class RecordingGPUMaker final : public GPUDeviceMaker {
 public:
  GPUResult Create(PlatformWindowHandle* window, const GPUDeviceOptions& options, GPUDevice** device,
                   GPUContext** context) override;

  // Every draw of every recording device made by this maker, in order.
  std::vector<RecordedDraw> draws;
  // Draws whose vertices lay outside their buffers (recorded without vertices).
  uint64_t outOfRange = 0;
  // The results the next presents give, one each, the first first; GPU_OK
  // once none is left.
  std::deque<GPUResult> presentResults;
  // Presents that reached a swap chain of these devices.
  uint64_t presents = 0;
  // Shader stages these devices compiled.
  uint32_t vertexShaders = 0, pixelShaders = 0;
};

class RecordingGPUScope {
 public:
  RecordingGPUScope() { GPU_SetDeviceMaker(&maker); }
  ~RecordingGPUScope() { GPU_SetDeviceMaker(nullptr); }
  RecordingGPUScope(const RecordingGPUScope&) = delete;
  RecordingGPUScope& operator=(const RecordingGPUScope&) = delete;

  RecordingGPUMaker maker;
};
