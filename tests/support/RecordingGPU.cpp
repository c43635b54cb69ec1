/*
 * Stands in for a graphics device by keeping buffer contents in ordinary memory and turning draws
 * into records. The device creates a byte array for each buffer, and its context writes updates
 * into those arrays, remembers the few bindings a record needs, and resolves them to vertex bytes
 * when a draw arrives. Records and counters go to the maker, which device, context and swap chain
 * reach through a plain pointer, so the maker must outlive them. State that no record needs is
 * accepted and dropped.
 */
#include "support/RecordingGPU.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "Linux/GPU/NullDevice.h"

// Fewer than 64 bytes of constants (16 floats of 4 bytes) also give the identity, not just an
// empty array.
void RecordedDraw::World(float out[16]) const {
  static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  if (vertexConstants.size() >= sizeof(float) * 16) std::memcpy(out, vertexConstants.data(), sizeof(float) * 16);
  else std::memcpy(out, kIdentity, sizeof kIdentity);
}

namespace {

class RecordingDevice;

// What the device keeps of each buffer: its bytes, as the engine wrote them.
using BufferBytes = std::unordered_map<const GPUObject*, std::vector<uint8_t>>;

// Shares the device's byte map instead of owning one: the device fills in new buffers, the context
// updates, reads and erases them.
class RecordingContext final : public GPUContext {
 public:
  RecordingContext(BufferBytes* bytes, RecordingGPUMaker* maker) : m_bytes(bytes), m_maker(maker) {}

  void OMSetRenderTargets(uint32_t, GPURenderTargetView* const*, GPUDepthStencilView*) override {}
  void OMSetBlendState(GPUBlendState*, const float[4], uint32_t) override {}
  // With a null state the record has hasDepthStencil false, but the reference is still kept and
  // recorded.
  void OMSetDepthStencilState(GPUDepthStencilState* state, uint32_t stencilRef) override {
    m_depthStencil = state;
    m_stencilRef = stencilRef;
  }
  void RSSetState(GPURasterizerState*) override {}
  void RSSetViewports(uint32_t, const GPUViewport*) override {}
  void RSSetScissorRects(uint32_t, const GPURect*) override {}
  void IASetInputLayout(GPUInputLayout*) override {}
  void IASetVertexBuffers(uint32_t slot, uint32_t count, GPUBuffer* const* buffers, const uint32_t* strides,
                          const uint32_t* offsets) override {
    // A call that starts at another slot leaves the slot 0 binding as it was. Missing strides or
    // offsets count as 0.
    if (slot != 0 || count == 0 || !buffers) return;
    m_vb = buffers[0];
    m_stride = strides ? strides[0] : 0;
    m_vbOffset = offsets ? offsets[0] : 0;
  }
  void IASetIndexBuffer(GPUBuffer* buffer, GPUFormat format, uint32_t offset) override {
    m_ib = buffer;
    m_ibFormat = format;
    m_ibOffset = offset;
  }
  void IASetPrimitiveTopology(GPUPrimitive topology) override { m_topology = topology; }
  void VSSetShader(GPUShader*) override {}
  void PSSetShader(GPUShader*) override {}
  void VSSetConstantBuffers(uint32_t slot, uint32_t count, GPUBuffer* const* buffers) override {
    if (slot == 0 && count > 0 && buffers) m_vsConstants = buffers[0];
  }
  void PSSetConstantBuffers(uint32_t, uint32_t, GPUBuffer* const*) override {}
  void PSSetShaderResources(uint32_t slot, uint32_t count, GPUShaderResourceView* const* views) override {
    if (slot == 0 && count > 0 && views) m_view = views[0];
  }
  void PSSetSamplers(uint32_t, uint32_t, GPUSamplerState* const*) override {}

  void ClearRenderTargetView(GPURenderTargetView*, const float[4]) override {}
  void ClearDepthStencilView(GPUDepthStencilView*, uint32_t, float, uint8_t) override {}
  // Copies one contiguous run of vertices. With offset 40, stride 20 and start vertex 3 the run
  // begins at byte 40 + 60 = 100; six vertices take 120 bytes, so the buffer must hold at least
  // 220. A run past the end, or no known buffer, still gives a record, but without vertices, and
  // adds to outOfRange. The sums are made in 64 bits so that large counts cannot wrap past the
  // check.
  void Draw(uint32_t vertexCount, uint32_t startVertex) override {
    if (vertexCount == 0) return;
    RecordedDraw d = Begin(vertexCount, false);
    const std::vector<uint8_t>* vb = Bytes(m_vb);
    const uint64_t first = m_vbOffset + static_cast<uint64_t>(startVertex) * m_stride;
    const uint64_t size = static_cast<uint64_t>(vertexCount) * m_stride;
    if (vb && first + size <= vb->size()) d.vertices.assign(vb->begin() + first, vb->begin() + first + size);
    else ++m_maker->outOfRange;
    m_maker->draws.push_back(std::move(d));
  }
  // Flattens the indices, so the record holds the vertices in drawing order with repeats. With
  // base vertex 4, index 2, stride 16 and offset 0, vertex 6 is copied from bytes 96 to 111. A
  // negative base is allowed as long as the sum is not: base -3 with index 2 gives -1 and ends the
  // loop.
  void DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) override {
    if (indexCount == 0) return;
    RecordedDraw d = Begin(indexCount, true);
    const std::vector<uint8_t>* vb = Bytes(m_vb);
    const std::vector<uint8_t>* ib = Bytes(m_ib);
    const uint32_t indexSize = m_ibFormat == GPUFormat::R32_UInt ? 4 : 2;
    const uint64_t firstIndex = m_ibOffset + static_cast<uint64_t>(startIndex) * indexSize;
    bool inRange = vb && ib && firstIndex + static_cast<uint64_t>(indexCount) * indexSize <= ib->size();
    for (uint32_t i = 0; inRange && i < indexCount; ++i) {
      uint32_t index = 0;
      // A 16-bit index fills the two low bytes of the zeroed variable, which relies on a
      // little-endian host.
      std::memcpy(&index, ib->data() + firstIndex + static_cast<uint64_t>(i) * indexSize, indexSize);
      const int64_t vertex = static_cast<int64_t>(baseVertex) + index;
      const int64_t at = static_cast<int64_t>(m_vbOffset) + vertex * m_stride;
      inRange = vertex >= 0 && at + m_stride <= static_cast<int64_t>(vb->size());
      if (inRange) d.vertices.insert(d.vertices.end(), vb->begin() + at, vb->begin() + at + m_stride);
    }
    if (!inRange) {
      // One bad index discards the vertices gathered before it, so a record has all its vertices
      // or none.
      d.vertices.clear();
      ++m_maker->outOfRange;
    }
    m_maker->draws.push_back(std::move(d));
  }

  // Copies the buffer's full size, so `data` must hold that many bytes.
  void UpdateSubresource(GPUBuffer* buffer, const void* data) override {
    if (std::vector<uint8_t>* b = Bytes(buffer); b && data)
      std::memcpy(b->data(), data, b->size());
  }
  void UpdateBufferRange(GPUBuffer* buffer, uint32_t offset, uint32_t size, const void* data) override {
    std::vector<uint8_t>* b = Bytes(buffer);
    // The offset is tested first so that the subtraction cannot wrap. In a 100-byte buffer, offset
    // 90 with size 10 is written; size 11 is dropped whole, not clipped.
    if (!b || !data || offset > b->size() || size > b->size() - offset) return;
    std::memcpy(b->data() + offset, data, size);
  }
  void UpdateTexture(GPUTexture2D*, uint32_t, const GPURect*, const void*, uint32_t) override {}
  void GenerateMips(GPUShaderResourceView*) override {}
  // Hands out the stored bytes themselves, whatever the map mode: old contents stay, writes take
  // effect at once, and Unmap has nothing to do.
  void* Map(GPUBuffer* buffer, GPUMap) override {
    std::vector<uint8_t>* b = Bytes(buffer);
    return b && !b->empty() ? b->data() : nullptr;
  }
  void Unmap(GPUBuffer*) override {}
  void Unmap(GPUBuffer*, uint32_t, uint32_t) override {}
  void CopyResource(GPUTexture2D*, GPUTexture2D*) override {}
  bool ReadPixels(GPUTexture2D*, int, int, int, int, void*) override { return false; }
  void Flush() override {}

 protected:
  // Bytes and bindings are keyed by address, so both must go with the object; otherwise a new
  // object at the same address could be taken for the old one. The view pointers in draws already
  // recorded are left alone.
  void Forget(const GPUObject* o) override {
    m_bytes->erase(o);
    if (m_vb == o) m_vb = nullptr;
    if (m_ib == o) m_ib = nullptr;
    if (m_vsConstants == o) m_vsConstants = nullptr;
    if (m_view == o) m_view = nullptr;
    if (m_depthStencil == o) m_depthStencil = nullptr;
  }

 private:
  std::vector<uint8_t>* Bytes(const GPUBuffer* buffer) {
    if (!buffer) return nullptr;
    auto it = m_bytes->find(buffer);
    return it == m_bytes->end() ? nullptr : &it->second;
  }

  // A record of the state the draw runs with.
  RecordedDraw Begin(uint32_t count, bool indexed) {
    RecordedDraw d;
    d.topology = m_topology;
    d.stride = m_stride;
    d.count = count;
    d.indexed = indexed;
    d.view = m_view;
    // Constants and the depth-stencil description are copied, so later updates do not alter an
    // earlier record; the view stays a pointer.
    if (const std::vector<uint8_t>* cb = Bytes(m_vsConstants)) d.vertexConstants = *cb;
    if (m_depthStencil) {
      d.hasDepthStencil = true;
      d.depthStencil = m_depthStencil->Desc();
    }
    d.stencilRef = m_stencilRef;
    return d;
  }

  BufferBytes* m_bytes;
  RecordingGPUMaker* m_maker;
  GPUBuffer* m_vb = nullptr;
  uint32_t m_stride = 0, m_vbOffset = 0;
  GPUBuffer* m_ib = nullptr;
  GPUFormat m_ibFormat = GPUFormat::R16_UInt;
  uint32_t m_ibOffset = 0;
  GPUPrimitive m_topology = GPUPrimitive::Undefined;
  GPUBuffer* m_vsConstants = nullptr;
  GPUShaderResourceView* m_view = nullptr;
  GPUDepthStencilState* m_depthStencil = nullptr;
  uint32_t m_stencilRef = 0;
};

// A swap chain whose presents give the results the maker holds.
class RecordingSwapChain final : public WindowlessSwapChain {
 public:
  RecordingSwapChain(GPUDevice* device, RecordingGPUMaker* maker) : WindowlessSwapChain(device), m_maker(maker) {}

 protected:
  // Counts the present even when its scripted result is a failure. With one failure queued, the
  // first present gives it, the second gives GPU_OK, and `presents` is 2.
  GPUResult PresentFrame(uint32_t) override {
    ++m_maker->presents;
    if (m_maker->presentResults.empty()) return GPU_OK;
    const GPUResult r = m_maker->presentResults.front();
    m_maker->presentResults.pop_front();
    return r;
  }

 private:
  RecordingGPUMaker* m_maker;
};

class RecordingDevice final : public GPUDevice {
 public:
  explicit RecordingDevice(RecordingGPUMaker* maker) : m_maker(maker) {
    m_null = true;
    m_clipControl = true;
    m_renderer = "Recording device";
    m_maxTextureSize = 16384;
    m_context = new RecordingContext(&m_bytes, maker);
  }

 protected:
  // The context holds a pointer to m_bytes, so it is destroyed here, while that member still
  // exists.
  ~RecordingDevice() override { DestroyContext(); }
  GPUResult InitTexture(GPUTexture2D*, const void*, uint32_t) override { return GPU_OK; }
  // Starts the buffer at zero over its whole byteWidth; `data`, when given, must be that long.
  GPUResult InitBuffer(GPUBuffer* buffer, const void* data) override {
    std::vector<uint8_t>& bytes = m_bytes[buffer];
    bytes.assign(buffer->Desc().byteWidth, 0);
    if (data) std::memcpy(bytes.data(), data, bytes.size());
    return GPU_OK;
  }
  GPUResult InitSampler(GPUSamplerState*) override { return GPU_OK; }
  void InitInputLayout(GPUInputLayout*) override {}
  GPUResult CompileShader(bool vertex, const char*, GPUShader** out, std::string*) override {
    ++(vertex ? m_maker->vertexShaders : m_maker->pixelShaders);
    *out = NewShader(vertex);
    return GPU_OK;
  }
  GPUSwapChain* NewSwapChain() override { return new RecordingSwapChain(this, m_maker); }

 private:
  RecordingGPUMaker* m_maker;
  BufferBytes m_bytes;
};

}  // namespace

// Window and options are ignored. The context is nulled first, so a call without a device pointer
// leaves it null and makes nothing.
GPUResult RecordingGPUMaker::Create(PlatformWindowHandle*, const GPUDeviceOptions&, GPUDevice** device,
                                    GPUContext** context) {
  if (context) *context = nullptr;
  if (!device) return GPU_E_INVALIDARG;
  auto* d = new RecordingDevice(this);
  *device = d;
  if (context) *context = d->ImmediateContext();
  return GPU_OK;
}
