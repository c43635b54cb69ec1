// What every back end of the GPU layer shares: object lifetimes, the checks of
// each creation, views and state objects, and the swap chain's back buffer.
#include "Linux/GPU/GPUDevice.h"

#include <cstring>

#include "Linux/GPU/GLDevice.h"
#include "Linux/GPU/GPUFormats.h"
#include "Linux/GPU/NullDevice.h"
#include "Linux/Window/WindowHandle.h"

// ---------------------------------------------------------------------------
uint32_t GPUObject::Release() {
  // The object reads m_device on its last release, so that release has to come while the device
  // still exists.
  if (--m_refs == 0) {
    // The context is told before the delete, while the pointer is still valid to compare. After
    // DestroyContext there is no context left to tell.
    if (m_device && m_device->m_context) m_device->m_context->Forget(this);
    delete this;
    return 0;
  }
  return m_refs;
}

// ---------------------------------------------------------------------------
namespace {
GPUBackBuffer s_backBuffer = GPUBackBuffer::WindowWhereItFits;
}  // namespace

// Only records the choice for the whole process; a swap chain that already exists is not changed
// here.
void GPU_SetBackBuffer(GPUBackBuffer kind) { s_backBuffer = kind; }
GPUBackBuffer GPU_BackBuffer() { return s_backBuffer; }

namespace {
struct OwnDeviceMaker final : GPUDeviceMaker {
  GPUResult Create(PlatformWindowHandle* window, const GPUDeviceOptions& options, GPUDevice** device,
                   GPUContext** context) override {
    // The null driver needs no window and ignores the one given. For GL, a null handle is passed
    // on as a null SDL window.
    if (options.driver == GPUDriverType::Null) return NullDevice::Create(device, context);
    return GLDevice::Create(window ? window->sdl : nullptr, options, device, context);
  }
};
OwnDeviceMaker s_ownMaker;
GPUDeviceMaker* s_maker = &s_ownMaker;
}  // namespace

// The maker is borrowed, not owned: it must outlive its use here. Null puts the built-in one back,
// so s_maker is never null.
void GPU_SetDeviceMaker(GPUDeviceMaker* maker) { s_maker = maker ? maker : &s_ownMaker; }

GPUResult GPUDevice::Create(PlatformWindowHandle* window, const GPUDeviceOptions& options, GPUDevice** device,
                            GPUContext** context) {
  return s_maker->Create(window, options, device, context);
}

// The derived part is already gone when this runs. DestroyContext clears its pointer, so a derived
// destructor can call it earlier and this second call does nothing.
GPUDevice::~GPUDevice() { DestroyContext(); }

void GPUDevice::DestroyContext() {
  delete m_context;
  m_context = nullptr;
}

// A device is not counted: one call ends it. Its GL context is made current first, because GL
// calls made during the teardown act on whichever context is current.
void GPUDevice::Release() {
  MakeCurrent();
  delete this;
}

GPUResult GPUDevice::CreateTexture2D(const GPUTexture2DDesc& desc, const void* data, uint32_t pitch,
                                     GPUTexture2D** out) {
  if (!out) return GPU_E_INVALIDARG;
  *out = nullptr;
  GPUPixelFormat pf;
  if (!GPU_PixelFormat(desc.format, &pf)) return GPU_E_INVALIDARG;
  if (desc.width == 0 || desc.height == 0 || desc.width > m_maxTextureSize || desc.height > m_maxTextureSize)
    return GPU_E_INVALIDARG;
  // Depth textures are created empty; initial pixels are accepted for colour formats only.
  if (pf.depth && data) return GPU_E_INVALIDARG;
  uint32_t levels = desc.mipLevels;
  uint32_t full = 1;
  // Counts the halvings of the longer side down to 1, plus the top level: 256 x 64 halves eight
  // times, so the full chain has 9 levels.
  for (uint32_t m = desc.width > desc.height ? desc.width : desc.height; m > 1; m >>= 1) ++full;
  // Zero asks for the whole chain, and a count beyond it is cut: 12 levels for 256 x 64 become 9.
  if (levels == 0 || levels > full) levels = full;

  auto* t = new GPUTexture2D(this, desc);
  // The resolved count is stored before InitTexture, so the back end sees real levels and not the
  // 0 that was asked for.
  t->m_desc.mipLevels = levels;
  // Whatever sample count was asked for becomes 1, in step with CheckMultisampleQualityLevels,
  // which offers no other.
  t->m_desc.sampleCount = 1;
  const GPUResult r = InitTexture(t, data, pitch);
  if (GPU_Failed(r)) {
    t->Release();
    return r;
  }
  *out = t;
  return GPU_OK;
}

GPUResult GPUDevice::CreateRenderTargetView(GPUTexture2D* texture, GPURenderTargetView** out) {
  if (!out) return GPU_E_INVALIDARG;
  *out = nullptr;
  if (!texture || !(texture->m_desc.bindFlags & GPU_BIND_RENDER_TARGET)) return GPU_E_INVALIDARG;
  GPUPixelFormat pf;
  // A depth format is refused even if the texture carries the render-target flag.
  if (!GPU_PixelFormat(texture->m_desc.format, &pf) || pf.depth) return GPU_E_INVALIDARG;
  *out = new GPURenderTargetView(this, texture);
  return GPU_OK;
}

GPUResult GPUDevice::CreateShaderResourceView(GPUTexture2D* texture, GPUShaderResourceView** out) {
  if (!out) return GPU_E_INVALIDARG;
  *out = nullptr;
  // Only the bind flag decides here; unlike the two target views, the format is not looked at.
  if (!texture || !(texture->m_desc.bindFlags & GPU_BIND_SHADER_RESOURCE)) return GPU_E_INVALIDARG;
  *out = new GPUShaderResourceView(this, texture);
  return GPU_OK;
}

GPUResult GPUDevice::CreateDepthStencilView(GPUTexture2D* texture, GPUDepthStencilView** out) {
  if (!out) return GPU_E_INVALIDARG;
  *out = nullptr;
  if (!texture || !(texture->m_desc.bindFlags & GPU_BIND_DEPTH_STENCIL)) return GPU_E_INVALIDARG;
  GPUPixelFormat pf;
  // The reverse of the render-target test: the format must be a depth one.
  if (!GPU_PixelFormat(texture->m_desc.format, &pf) || !pf.depth) return GPU_E_INVALIDARG;
  *out = new GPUDepthStencilView(this, texture);
  return GPU_OK;
}

GPUResult GPUDevice::CreateBuffer(const GPUBufferDesc& desc, const void* data, GPUBuffer** out) {
  if (!out) return GPU_E_INVALIDARG;
  *out = nullptr;
  if (desc.byteWidth == 0) return GPU_E_INVALIDARG;
  // Constant buffers come in blocks of 16 bytes: 32 passes, 20 is refused.
  if ((desc.bindFlags & GPU_BIND_CONSTANT_BUFFER) && (desc.byteWidth % 16) != 0) return GPU_E_INVALIDARG;
  // An immutable buffer cannot be written later, so its contents must come now.
  if (desc.usage == GPUUsage::Immutable && !data) return GPU_E_INVALIDARG;
  auto* b = new GPUBuffer(this, desc);
  // Only dynamic buffers get a copy in memory, zeroed when no data is given. As byteWidth is not 0
  // here, an empty shadow means any other usage, which is what the next test relies on.
  if (desc.usage == GPUUsage::Dynamic) b->m_shadow.assign(desc.byteWidth, 0);
  if (data && !b->m_shadow.empty()) std::memcpy(b->m_shadow.data(), data, desc.byteWidth);
  // Runs after the shadow is filled, so the back end finds it complete.
  const GPUResult r = InitBuffer(b, data);
  if (GPU_Failed(r)) {
    b->Release();
    return r;
  }
  *out = b;
  return GPU_OK;
}

// The description is stored unchecked and the back end is not called, so a null out is the only
// failure. Depth-stencil and rasterizer states work the same way.
GPUResult GPUDevice::CreateBlendState(const GPUBlendDesc& desc, GPUBlendState** out) {
  if (!out) return GPU_E_INVALIDARG;
  *out = new GPUBlendState(this, desc);
  return GPU_OK;
}

GPUResult GPUDevice::CreateDepthStencilState(const GPUDepthStencilDesc& desc, GPUDepthStencilState** out) {
  if (!out) return GPU_E_INVALIDARG;
  *out = new GPUDepthStencilState(this, desc);
  return GPU_OK;
}

GPUResult GPUDevice::CreateRasterizerState(const GPURasterizerDesc& desc, GPURasterizerState** out) {
  if (!out) return GPU_E_INVALIDARG;
  *out = new GPURasterizerState(this, desc);
  return GPU_OK;
}

GPUResult GPUDevice::CreateSamplerState(const GPUSamplerDesc& desc, GPUSamplerState** out) {
  if (!out) return GPU_E_INVALIDARG;
  *out = nullptr;
  auto* s = new GPUSamplerState(this, desc);
  // Unlike the other state objects, a sampler needs the back end, which can fail.
  const GPUResult r = InitSampler(s);
  if (GPU_Failed(r)) {
    s->Release();
    return r;
  }
  *out = s;
  return GPU_OK;
}

GPUResult GPUDevice::CreateInputLayout(const GPUInputElementDesc* elements, uint32_t count, GPUInputLayout** out) {
  if (!out) return GPU_E_INVALIDARG;
  *out = nullptr;
  // An empty layout is valid, and elements may then be null.
  if ((count && !elements) || count > 16) return GPU_E_INVALIDARG;
  auto* l = new GPUInputLayout(this);
  for (uint32_t i = 0; i < count; ++i) {
    GPUVertexFormat vf;
    // Slots run from 0 to 7. A bad element part way through drops the whole layout, including the
    // elements already added.
    if (!GPU_VertexFormat(elements[i].format, &vf) || elements[i].inputSlot >= 8) {
      l->Release();
      return GPU_E_INVALIDARG;
    }
    l->m_elements.push_back({elements[i].format, elements[i].inputSlot, elements[i].alignedByteOffset});
  }
  if (count) {
    // Holds the slot if all elements share one, otherwise -1: slots 1, 1, 1 give 1, and 0, 1, 0
    // give -1. With no elements the member keeps its initial value.
    l->m_singleSlot = static_cast<int32_t>(elements[0].inputSlot);
    for (uint32_t i = 1; i < count; ++i)
      if (elements[i].inputSlot != elements[0].inputSlot) l->m_singleSlot = -1;
  }
  // Must come last, since it is handed the finished element list and slot.
  InitInputLayout(l);
  *out = l;
  return GPU_OK;
}

GPUResult GPUDevice::CheckMultisampleQualityLevels(GPUFormat format, uint32_t sampleCount, uint32_t* levels) {
  if (!levels) return GPU_E_INVALIDARG;
  GPUPixelFormat pf;
  // An unknown format fails and leaves *levels unwritten; a known one succeeds even with 0 levels,
  // so callers must look at both.
  if (!GPU_PixelFormat(format, &pf)) return GPU_E_INVALIDARG;
  *levels = sampleCount == 1 ? 1 : 0;
  return GPU_OK;
}

GPUResult GPUDevice::CreateVertexShader(const char* source, GPUShader** out, std::string* log) {
  if (!out) return GPU_E_INVALIDARG;
  *out = nullptr;
  if (!source) return GPU_E_INVALIDARG;
  // The first argument picks the stage: true for vertex, false for pixel. A failure before this
  // point writes nothing to log.
  return CompileShader(true, source, out, log);
}

GPUResult GPUDevice::CreatePixelShader(const char* source, GPUShader** out, std::string* log) {
  if (!out) return GPU_E_INVALIDARG;
  *out = nullptr;
  if (!source) return GPU_E_INVALIDARG;
  return CompileShader(false, source, out, log);
}

// ---------------------------------------------------------------------------
GPUResult GPUSwapChain::Create(GPUDevice* device, uint32_t width, uint32_t height, GPUSwapChain** out) {
  if (!out) return GPU_E_INVALIDARG;
  *out = nullptr;
  if (!device) return GPU_E_INVALIDARG;
  GPUSwapChain* s = device->NewSwapChain();
  // The first sizing is an ordinary resize that finds no old buffers to release.
  GPUResult r = s->ResizeBuffers(width, height);
  if (GPU_Failed(r)) {
    delete s;
    return r;
  }
  *out = s;
  return GPU_OK;
}

// Gives up only the chain's own references; a texture handed out by GetBuffer lives on until its
// holder releases it.
GPUSwapChain::~GPUSwapChain() {
  if (m_backBuffer) m_backBuffer->Release();
  if (m_depthBuffer) m_depthBuffer->Release();
}

GPUTexture2D* GPUDevice::NewWindowTexture(const GPUTexture2DDesc& desc) {
  auto* t = new GPUTexture2D(this, desc);
  // Marks a texture that stands for the window's own buffer. InitTexture is not called, so no
  // storage is made for it.
  t->m_window = true;
  return t;
}

GPUShader* GPUDevice::NewShader(bool vertex) {
  auto* s = new GPUShader(this, vertex);
  // Numbers are handed out in order by this device, and a deleted shader's number is not returned.
  s->m_id = m_nextShaderId++;
  return s;
}

void GPUSwapChain::Release() { delete this; }

GPUResult GPUSwapChain::ResizeBuffers(uint32_t width, uint32_t height) {
  // Size 0 takes the window's drawable size, as a swap chain does.
  if (width == 0 || height == 0) {
    // Only the side given as 0 is replaced: 0 x 480 in an 800 x 600 window becomes 800 x 480. A
    // drawable side of 0 becomes 1, because CreateTexture2D refuses 0.
    uint32_t w = 0, h = 0;
    DrawableSize(&w, &h);
    if (width == 0) width = w > 0 ? w : 1;
    if (height == 0) height = h > 0 ? h : 1;
  }
  GPUTexture2DDesc desc;
  desc.width = width;
  desc.height = height;
  desc.format = GPUFormat::R8G8B8A8_UNorm;
  GPUTexture2D* t = nullptr;
  GPUTexture2D* depth = nullptr;
  if (WindowCanBeBackBuffer(width, height)) {
    // The window's buffers cannot be sampled, so the shader-resource flag is absent and
    // CreateShaderResourceView will refuse them.
    desc.bindFlags = GPU_BIND_RENDER_TARGET;
    t = m_device->NewWindowTexture(desc);
    GPUTexture2DDesc dd = desc;
    dd.format = GPUFormat::D24_UNorm_S8_UInt;
    dd.bindFlags = GPU_BIND_DEPTH_STENCIL;
    depth = m_device->NewWindowTexture(dd);
  } else {
    // An off-screen back buffer can also be sampled. It brings no depth texture, so depth stays
    // null.
    desc.bindFlags = GPU_BIND_RENDER_TARGET | GPU_BIND_SHADER_RESOURCE;
    GPUResult r = m_device->CreateTexture2D(desc, nullptr, 0, &t);
    // Leaves before anything is replaced, so after a failed resize the old buffers and size still
    // hold.
    if (GPU_Failed(r)) return r;
  }
  // The old pair goes only once the new one exists, so for a moment both are alive.
  if (m_backBuffer) m_backBuffer->Release();
  if (m_depthBuffer) m_depthBuffer->Release();
  m_backBuffer = t;
  m_depthBuffer = depth;
  m_width = width;
  m_height = height;
  return GPU_OK;
}

GPUResult GPUSwapChain::GetBuffer(GPUTexture2D** texture) {
  if (!texture) return GPU_E_INVALIDARG;
  *texture = m_backBuffer;
  if (!m_backBuffer) return GPU_E_FAIL;
  // The caller gets a reference of its own and must release it.
  m_backBuffer->AddRef();
  return GPU_OK;
}

GPUResult GPUSwapChain::GetDepthBuffer(GPUTexture2D** texture) {
  if (!texture) return GPU_E_INVALIDARG;
  *texture = m_depthBuffer;
  // This is the normal answer when the back buffer is off-screen: the caller then has to make its
  // own depth texture.
  if (!m_depthBuffer) return GPU_E_FAIL;
  m_depthBuffer->AddRef();
  return GPU_OK;
}

GPUResult GPUSwapChain::Present(uint32_t syncInterval) {
  if (!m_backBuffer) return GPU_ERROR_INVALID_CALL;
  return PresentFrame(syncInterval);
}
