/*
 * Stands in for a graphics device without drawing. The context remembers the bound target, layout,
 * index buffer, shaders and topology, and a draw call only checks them and adds to the counters.
 * Clears, texture uploads, copies and presents go to the same NullGPUCounters, which lives in the
 * device and is reached by pointer from both the context and the swap chain. NullDevice::Create
 * makes the device and its context together, and NullGPU_Counters gives access to the totals.
 * Buffer writes do reach memory, namely the buffer's shadow.
 */
#include "Linux/GPU/NullDevice.h"

#include <algorithm>

#include "Linux/Window/PlatformWindow.h"

// The context keeps only what Draw needs to tell whether a call would draw.
class NullContext final : public GPUContext {
 public:
  // Points into the device itself, so the context must not count anything once the device is gone.
  explicit NullContext(NullDevice* device) : m_counters(&device->counters) {}

  void OMSetRenderTargets(uint32_t count, GPURenderTargetView* const* views, GPUDepthStencilView* depth) override {
    // Of the colour views only slot 0 is looked at: {null, view} without depth leaves no target,
    // while a depth view alone is enough.
    m_targets = (count > 0 && views && views[0]) || depth;
  }
  void OMSetBlendState(GPUBlendState*, const float[4], uint32_t) override {}
  void OMSetDepthStencilState(GPUDepthStencilState*, uint32_t) override {}
  void RSSetState(GPURasterizerState*) override {}
  void RSSetViewports(uint32_t, const GPUViewport*) override {}
  void RSSetScissorRects(uint32_t, const GPURect*) override {}
  void IASetInputLayout(GPUInputLayout* layout) override { m_layout = layout; }
  void IASetVertexBuffers(uint32_t, uint32_t, GPUBuffer* const*, const uint32_t*, const uint32_t*) override {}
  void IASetIndexBuffer(GPUBuffer* buffer, GPUFormat, uint32_t) override { m_ib = buffer; }
  void IASetPrimitiveTopology(GPUPrimitive topology) override { m_topology = topology; }
  // A shader of the wrong stage is stored as null, so draws stop counting until a vertex shader is
  // set.
  void VSSetShader(GPUShader* shader) override { m_vs = (shader && shader->IsVertex()) ? shader : nullptr; }
  void PSSetShader(GPUShader* shader) override { m_ps = (shader && !shader->IsVertex()) ? shader : nullptr; }
  void VSSetConstantBuffers(uint32_t, uint32_t, GPUBuffer* const*) override {}
  void PSSetConstantBuffers(uint32_t, uint32_t, GPUBuffer* const*) override {}
  void PSSetShaderResources(uint32_t, uint32_t, GPUShaderResourceView* const*) override {}
  void PSSetSamplers(uint32_t, uint32_t, GPUSamplerState* const*) override {}

  void ClearRenderTargetView(GPURenderTargetView* view, const float rgba[4]) override {
    if (view && rgba) ++m_counters->clears;
  }
  void ClearDepthStencilView(GPUDepthStencilView* view, uint32_t flags, float, uint8_t) override {
    if (view && (flags & (GPU_CLEAR_DEPTH | GPU_CLEAR_STENCIL))) ++m_counters->clears;
  }
  void Draw(uint32_t vertexCount, uint32_t) override { Count(vertexCount, true); }
  void DrawIndexed(uint32_t indexCount, uint32_t, int32_t) override { Count(indexCount, m_ib != nullptr); }

  void UpdateSubresource(GPUBuffer*, const void*) override {}
  void UpdateBufferRange(GPUBuffer* buffer, uint32_t offset, uint32_t size, const void* data) override {
    if (!buffer || !data || buffer->m_shadow.empty()) return;
    const uint32_t width = buffer->m_desc.byteWidth;
    // Comparing with width - offset avoids the wrap that offset + size could have. With width 256,
    // offset 200 and size 100, 100 > 56 refuses the write; the first test keeps the subtraction
    // from going below zero.
    if (offset > width || size > width - offset) return;
    std::copy_n(static_cast<const uint8_t*>(data), size, buffer->m_shadow.data() + offset);
  }
  void UpdateTexture(GPUTexture2D* texture, uint32_t, const GPURect*, const void* data, uint32_t) override {
    if (texture && data) ++m_counters->textureUploads;
  }
  void GenerateMips(GPUShaderResourceView*) override {}
  void* Map(GPUBuffer* buffer, GPUMap) override {
    // Hands out the shadow memory itself, so what the caller writes is in place at once and Unmap
    // has nothing to carry over.
    return buffer && !buffer->m_shadow.empty() ? buffer->m_shadow.data() : nullptr;
  }
  void Unmap(GPUBuffer*) override {}
  void Unmap(GPUBuffer*, uint32_t, uint32_t) override {}
  void CopyResource(GPUTexture2D* dest, GPUTexture2D* src) override {
    if (dest && src && dest != src && dest->Desc().width == src->Desc().width &&
        dest->Desc().height == src->Desc().height)
      ++m_counters->copies;
  }
  bool ReadPixels(GPUTexture2D*, int, int, int, int, void*) override { return false; }
  void Flush() override {}

 protected:
  // Clears each remembered pointer equal to o, so a later draw that needs it is not counted and no
  // stale address is kept.
  void Forget(const GPUObject* o) override {
    if (m_layout == o) m_layout = nullptr;
    if (m_ib == o) m_ib = nullptr;
    if (m_vs == o) m_vs = nullptr;
    if (m_ps == o) m_ps = nullptr;
  }

 private:
  // A call draws when a real device would: a topology, shaders, a layout, a
  // target and something to draw.
  void Count(uint32_t count, bool ready) {
    // With everything bound, Draw of 36 vertices adds 1 to draws and 36 to vertices; DrawIndexed
    // without an index buffer arrives with ready false and adds nothing.
    if (!ready || count == 0 || m_topology == GPUPrimitive::Undefined || !m_vs || !m_ps || !m_layout || !m_targets)
      return;
    ++m_counters->draws;
    m_counters->vertices += count;
  }

  NullGPUCounters* m_counters;
  bool m_targets = false;
  GPUInputLayout* m_layout = nullptr;
  GPUBuffer* m_ib = nullptr;
  GPUShader* m_vs = nullptr;
  GPUShader* m_ps = nullptr;
  GPUPrimitive m_topology = GPUPrimitive::Undefined;
};

GPUResult WindowlessSwapChain::SetFullscreenState(bool fullscreen) {
  // The null window takes the state (its client size is the screen's in full screen).
  PlatformWindow_SetFullscreen(fullscreen);
  return GPU_OK;
}

// A negative client size becomes 0 instead of wrapping to a huge unsigned number.
void WindowlessSwapChain::DrawableSize(uint32_t* width, uint32_t* height) {
  int w = 0, h = 0;
  PlatformWindow_GetClientSize(&w, &h);
  *width = w > 0 ? static_cast<uint32_t>(w) : 0;
  *height = h > 0 ? static_cast<uint32_t>(h) : 0;
}

namespace {

// Counts the presents.
class NullSwapChain final : public WindowlessSwapChain {
 public:
  explicit NullSwapChain(NullDevice* device) : WindowlessSwapChain(device), m_counters(&device->counters) {}

 protected:
  GPUResult PresentFrame(uint32_t) override {
    ++m_counters->presents;
    return GPU_OK;
  }

 private:
  NullGPUCounters* m_counters;
};

}  // namespace

GPUResult NullDevice::Create(GPUDevice** device, GPUContext** context) {
  // Cleared before the argument check, so a refused call leaves no stale context pointer with the
  // caller.
  if (context) *context = nullptr;
  if (!device) return GPU_E_INVALIDARG;
  auto* d = new NullDevice();
  d->m_null = true;
  d->m_clipControl = true;
  d->m_renderer = "Null device";
  d->m_maxTextureSize = 16384;
  d->m_context = new NullContext(d);
  *device = d;
  if (context) *context = d->m_context;
  return GPU_OK;
}

// The source is not read and the log stays untouched: every call succeeds, and only the stage is
// kept for VSSetShader and PSSetShader to check.
GPUResult NullDevice::CompileShader(bool vertex, const char*, GPUShader** out, std::string*) {
  *out = NewShader(vertex);
  return GPU_OK;
}

GPUSwapChain* NullDevice::NewSwapChain() { return new NullSwapChain(this); }

NullGPUCounters* NullGPU_Counters(GPUDevice* device) {
  // The cast also gives null for a null device, so callers need no check of their own beforehand.
  auto* null = dynamic_cast<NullDevice*>(device);
  return null ? &null->counters : nullptr;
}
