// The OpenGL 3.3 core back end of the GPU layer: private to Linux/GPU (the
// engine sees only Linux/GPU/GPUDevice.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Linux/GPU/GLState.h"
#include "Linux/GPU/GPUDevice.h"

struct SDL_Window;

// The vertex-stage uniform that moves drawing a fraction of a pixel up, so
// that a pixel centre on an edge falls as Direct3D's fill rule puts it (set
// by GLContext::ApplyFillBias).
#define GL_FILL_BIAS_UNIFORM "tessaro_fillBias"

class GLDevice final : public GPUDevice {
 public:
  // Makes a GL 3.3 core context for the window (created with SDL_WINDOW_OPENGL).
  // The software driver asks Mesa for its software rasteriser.
  static GPUResult Create(SDL_Window* window, const GPUDeviceOptions& options, GPUDevice** device,
                          GPUContext** context);

  SDL_Window* Window() const { return m_window; }
  // The window's own buffers serve as the swap chain's back buffer and depth.
  bool WindowBackBuffer() const { return m_windowBackBuffer; }
  // The window framebuffer's colour buffer: the back buffer, or the only one
  // of a single-buffered (off-screen) window.
  uint32_t WindowBuffer() const { return m_windowBuffer; }
  void MakeCurrent() override;
  // The most recent GL error as a result (GPU_OK when none).
  GPUResult TakeGLError();
  // The GL context's state as the layer set it last.
  GLState& State() { return m_state; }
  // Gives a depth-stencil texture made without storage its storage (contents
  // undefined, as a new texture's are); nothing for any other texture.
  void MakeStorage(GPUTexture2D* texture);

 protected:
  GPUResult InitTexture(GPUTexture2D* texture, const void* data, uint32_t pitch) override;
  GPUResult InitBuffer(GPUBuffer* buffer, const void* data) override;
  GPUResult InitSampler(GPUSamplerState* sampler) override;
  void InitInputLayout(GPUInputLayout* layout) override;
  GPUResult CompileShader(bool vertex, const char* source, GPUShader** out, std::string* log) override;
  GPUSwapChain* NewSwapChain() override;

 private:
  GLDevice() = default;
  ~GLDevice() override;

  SDL_Window* m_window = nullptr;
  void* m_gl = nullptr;  // SDL_GLContext
  bool m_anisotropy = false;
  bool m_windowBackBuffer = false;
  uint32_t m_windowBuffer = 0;
  GLState m_state;
};

class GLContext final : public GPUContext {
 public:
  explicit GLContext(GLDevice* device);
  ~GLContext() override;

  void OMSetRenderTargets(uint32_t count, GPURenderTargetView* const* views, GPUDepthStencilView* depth) override;
  void OMSetBlendState(GPUBlendState* state, const float blendFactor[4], uint32_t sampleMask) override;
  void OMSetDepthStencilState(GPUDepthStencilState* state, uint32_t stencilRef) override;
  void RSSetState(GPURasterizerState* state) override;
  void RSSetViewports(uint32_t count, const GPUViewport* viewports) override;
  void RSSetScissorRects(uint32_t count, const GPURect* rects) override;
  void IASetInputLayout(GPUInputLayout* layout) override;
  void IASetVertexBuffers(uint32_t slot, uint32_t count, GPUBuffer* const* buffers, const uint32_t* strides,
                          const uint32_t* offsets) override;
  void IASetIndexBuffer(GPUBuffer* buffer, GPUFormat format, uint32_t offset) override;
  void IASetPrimitiveTopology(GPUPrimitive topology) override;
  void VSSetShader(GPUShader* shader) override;
  void PSSetShader(GPUShader* shader) override;
  void VSSetConstantBuffers(uint32_t slot, uint32_t count, GPUBuffer* const* buffers) override;
  void PSSetConstantBuffers(uint32_t slot, uint32_t count, GPUBuffer* const* buffers) override;
  void PSSetShaderResources(uint32_t slot, uint32_t count, GPUShaderResourceView* const* views) override;
  void PSSetSamplers(uint32_t slot, uint32_t count, GPUSamplerState* const* samplers) override;

  void ClearRenderTargetView(GPURenderTargetView* view, const float rgba[4]) override;
  void ClearDepthStencilView(GPUDepthStencilView* view, uint32_t flags, float depth, uint8_t stencil) override;
  void Draw(uint32_t vertexCount, uint32_t startVertex) override;
  void DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) override;

  void UpdateSubresource(GPUBuffer* buffer, const void* data) override;
  void UpdateBufferRange(GPUBuffer* buffer, uint32_t offset, uint32_t size, const void* data) override;
  void UpdateTexture(GPUTexture2D* texture, uint32_t mip, const GPURect* box, const void* data,
                     uint32_t pitch) override;
  void GenerateMips(GPUShaderResourceView* view) override;
  void* Map(GPUBuffer* buffer, GPUMap mode) override;
  void Unmap(GPUBuffer* buffer) override;
  void Unmap(GPUBuffer* buffer, uint32_t offset, uint32_t size) override;
  void CopyResource(GPUTexture2D* dest, GPUTexture2D* src) override;
  bool ReadPixels(GPUTexture2D* texture, int x, int y, int w, int h, void* rgba) override;
  void Flush() override;

 protected:
  void Forget(const GPUObject* object) override;

 private:
  friend class GLSwapChain;
  void ApplyRenderTargets();
  void ApplyBlend();
  void ApplyDepthStencil();
  void ApplyRasterizer();
  void ApplyViewport();
  void ApplyScissor();
  bool PrepareDraw();
  // Points the bound layout's attributes at the bound vertex buffers.
  void PointAttributes();
  // The draw framebuffer of the bound targets: 0 while the window's buffer is
  // the target, else the context's own.
  uint32_t DrawFbo() const { return m_onWindow ? 0u : m_drawFbo; }
  // Switches the clip origin, viewport, scissor and depth test between the
  // window's bottom-up rows and the targets' top-down rows.
  void SetOnWindow(bool onWindow, uint32_t height);
  // Copies a rectangle between two targets, either of which may be the
  // window's buffer (rows flipped between the two orders); colour or depth.
  void CopyRect(GPUTexture2D* dest, int dx, int dy, GPUTexture2D* src, int sx, int sy, int w, int h, bool depth);
  // Carries out the depth-stencil clear waiting on the texture, if any.
  void IssuePendingClear(GPUTexture2D* texture);
  void ReleasePrograms(const GPUShader* shader);

  GLDevice* m_device;
  GLState& m_state;
  uint32_t m_drawFbo = 0, m_readFbo = 0, m_readFbo2 = 0;
  // Depth-stencil clears not carried out yet, one per texture.
  struct PendingClear {
    GPUTexture2D* texture = nullptr;  // the depth-stencil texture to clear
    uint32_t flags = 0;               // GPU_CLEAR_DEPTH, GPU_CLEAR_STENCIL
    float depth = 1.0f;
    uint8_t stencil = 0;
  };
  std::vector<PendingClear> m_pendingClears;
  bool m_onWindow = false;       // the bound colour target is the window's buffer
  uint32_t m_windowHeight = 0;   // its height (rows are flipped against it)
  GPURenderTargetView* m_rtv[8] = {};
  uint32_t m_rtvCount = 0;
  GPUDepthStencilView* m_dsv = nullptr;
  bool m_targetsDirty = true;
  GPUBlendState* m_blend = nullptr;
  float m_blendFactor[4] = {0, 0, 0, 0};
  GPUDepthStencilState* m_depth = nullptr;
  uint32_t m_stencilRef = 0;
  GPURasterizerState* m_raster = nullptr;
  GPUViewport m_viewport;
  GPURect m_scissor{0, 0, 16384, 16384};
  GPUInputLayout* m_layout = nullptr;
  struct VertexBinding {
    GPUBuffer* buffer = nullptr;
    uint32_t stride = 0, offset = 0;
  } m_vb[8];
  bool m_vertexInputDirty = true;
  // A bound offset changed by whole vertices only (attributes need not move
  // when the layout reads one slot: the draw adds m_baseVertex instead).
  bool m_vertexOffsetMoved = false;
  int32_t m_baseVertex = 0;
  GPUBuffer* m_ib = nullptr;
  GPUFormat m_ibFormat = GPUFormat::R16_UInt;
  uint32_t m_ibOffset = 0;
  GPUPrimitive m_topology = GPUPrimitive::Undefined;
  GPUShader* m_vs = nullptr;
  GPUShader* m_ps = nullptr;
  GPUBuffer* m_vsCB[8] = {};
  GPUBuffer* m_psCB[8] = {};
  GPUShaderResourceView* m_srv[8] = {};
  GPUSamplerState* m_sampler[8] = {};
  struct Program {
    uint64_t vs, ps;
    uint32_t name;
    bool window;  // linked with the pixel shader's window build
    int32_t fillBias = -1;  // location of the fill-rule bias uniform
    float bias = 0.0f;      // its value
  };
  // Sets the fill-rule bias of the program for the bound target and viewport.
  void ApplyFillBias(Program& program);
  // The program that links the pair (made on first use; null when it fails).
  Program* ProgramFor(GPUShader* vs, GPUShader* ps);
  std::vector<Program> m_programs;
  size_t m_lastProgram = SIZE_MAX;  // where the last pair was found
};

// The swap chain: the window's own buffer as the back buffer (Present swaps),
// or an off-screen back buffer copied to the window at present.
class GLSwapChain final : public GPUSwapChain {
 public:
  explicit GLSwapChain(GLDevice* device) : GPUSwapChain(device), m_gl(device) {}
  ~GLSwapChain() override;
  GPUResult SetFullscreenState(bool fullscreen) override;

 protected:
  void DrawableSize(uint32_t* width, uint32_t* height) override;
  GPUResult PresentFrame(uint32_t syncInterval) override;
  bool WindowCanBeBackBuffer(uint32_t width, uint32_t height) override;

 private:
  // The window's buffer shown at a drawable size other than its own: the
  // picture is scaled to the drawable for the swap and put back after it.
  void PresentScaled(int dw, int dh);
  // The size of the surface GL draws the window into (the window system's
  // answer; SDL's drawable size where none is known).
  void SurfaceSize(int* width, int* height);
  GLDevice* m_gl;
  int m_interval = -1;
  uint32_t m_scratch = 0;  // texture of the scaled present
};
