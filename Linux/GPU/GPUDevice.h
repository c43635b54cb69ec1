// The GPU layer: device, immediate context, swap chain, textures and views,
// state objects, buffers, input layouts and shaders with Direct3D 11 meanings.
// Two back ends stand behind this interface: OpenGL 3.3 core in the window's
// GL context (Linux/GPU/GLDevice.h, private to this layer), and the null
// device that keeps the objects and draws nothing (Linux/GPU/NullDevice.h).
// GPUDevice::Create makes them through the device maker in use: the layer's
// own, or another back end's maker installed with GPU_SetDeviceMaker.
//
// Conventions the engine can rely on:
// - Render targets, viewports, scissor rectangles and read-back rows have their
//   origin at the top-left; texture row 0 is the top row, texture coordinate
//   v = 0 is the top edge. The same holds for the window's own buffers (see
//   GPUTexture2D::IsWindow): the layer flips what the window's bottom-up rows
//   need, and pixel shaders see gl_FragCoord with y counted from the top on
//   every target.
// - Clip-space z runs from 0 to 1 (GL_ARB_clip_control when present, else the
//   vertex stage remaps it); clip-space y = +1 is the top of the target.
// - Front faces are clockwise on the target as seen on screen.
// - Clears ignore the scissor rectangle, the colour write mask and the depth
//   and stencil write masks.
// - Constant buffers are std140 uniform blocks. A uniform block named
//   "VSConstants<n>" reads vertex slot n, "PSConstants<n>" pixel slot n; a
//   sampler uniform "Texture<n>" reads pixel shader resource / sampler slot n.
//   Vertex inputs take their location from the input layout element index
//   (declare them with layout(location = i)).
// - Colours 0xAABBGGRR are RGBA bytes in memory (R8G8B8A8_UNORM).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PlatformWindowHandle;

// ---------------------------------------------------------------------------
// Results: HRESULT-shaped 32-bit codes, negative on failure. A failing GL call
// is reported as GPU_E_GL | the GL error code.
using GPUResult = int32_t;
constexpr GPUResult GPU_OK = 0;
constexpr GPUResult GPU_E_FAIL = static_cast<int32_t>(0x80004005u);
constexpr GPUResult GPU_E_INVALIDARG = static_cast<int32_t>(0x80070057u);
constexpr GPUResult GPU_E_OUTOFMEMORY = static_cast<int32_t>(0x8007000Eu);
constexpr GPUResult GPU_E_GL = static_cast<int32_t>(0x88860000u);
constexpr GPUResult GPU_ERROR_INVALID_CALL = static_cast<int32_t>(0x887A0001u);
constexpr GPUResult GPU_ERROR_DEVICE_REMOVED = static_cast<int32_t>(0x887A0005u);
constexpr GPUResult GPU_ERROR_DEVICE_RESET = static_cast<int32_t>(0x887A0007u);
constexpr GPUResult GPU_ERROR_NOT_CURRENTLY_AVAILABLE = static_cast<int32_t>(0x887A0022u);
constexpr GPUResult GPU_STATUS_OCCLUDED = static_cast<int32_t>(0x087A0001u);
inline bool GPU_Failed(GPUResult r) { return r < 0; }

// ---------------------------------------------------------------------------
// Enumerations (numeric values as in Direct3D 11).
enum class GPUFormat : uint32_t {
  Unknown = 0,
  R32G32B32A32_Float = 2,
  R32G32B32_Float = 6,
  R32G32_Float = 16,
  R8G8B8A8_UNorm = 28,
  D24_UNorm_S8_UInt = 45,
  R32_Float = 41,
  R16_Float = 54,
  B5G6R5_UNorm = 85,
  R16_UInt = 57,
  R32_UInt = 42,
  B8G8R8A8_UNorm = 87,
};

enum GPUBindFlag : uint32_t {
  GPU_BIND_VERTEX_BUFFER = 0x1,
  GPU_BIND_INDEX_BUFFER = 0x2,
  GPU_BIND_CONSTANT_BUFFER = 0x4,
  GPU_BIND_SHADER_RESOURCE = 0x8,
  GPU_BIND_RENDER_TARGET = 0x20,
  GPU_BIND_DEPTH_STENCIL = 0x40,
};

enum class GPUUsage : uint32_t { Default = 0, Immutable = 1, Dynamic = 2, Staging = 3 };

enum class GPUBlend : uint32_t {
  Zero = 1, One = 2, SrcColor = 3, InvSrcColor = 4, SrcAlpha = 5, InvSrcAlpha = 6,
  DestAlpha = 7, InvDestAlpha = 8, DestColor = 9, InvDestColor = 10, SrcAlphaSat = 11,
  BlendFactor = 14, InvBlendFactor = 15,
};
enum class GPUBlendOp : uint32_t { Add = 1, Subtract = 2, RevSubtract = 3, Min = 4, Max = 5 };
enum class GPUComparison : uint32_t {
  Never = 1, Less = 2, Equal = 3, LessEqual = 4, Greater = 5, NotEqual = 6, GreaterEqual = 7, Always = 8,
};
enum class GPUStencilOp : uint32_t {
  Keep = 1, Zero = 2, Replace = 3, IncrSat = 4, DecrSat = 5, Invert = 6, Incr = 7, Decr = 8,
};
enum class GPUFillMode : uint32_t { Wireframe = 2, Solid = 3 };
enum class GPUCullMode : uint32_t { None = 1, Front = 2, Back = 3 };
enum class GPUTextureAddress : uint32_t { Wrap = 1, Mirror = 2, Clamp = 3, Border = 4 };
// Filter: bit 0 mip linear, bit 2 magnification linear, bit 4 minification
// linear; 0x55 anisotropic (as Direct3D 11 numbers them).
enum GPUFilter : uint32_t {
  GPU_FILTER_MIN_MAG_MIP_POINT = 0x00,
  GPU_FILTER_MIN_MAG_MIP_LINEAR = 0x15,
  GPU_FILTER_ANISOTROPIC = 0x55,
};
enum class GPUPrimitive : uint32_t {
  Undefined = 0, PointList = 1, LineList = 2, LineStrip = 3, TriangleList = 4, TriangleStrip = 5,
};
enum GPUClearFlag : uint32_t { GPU_CLEAR_DEPTH = 0x1, GPU_CLEAR_STENCIL = 0x2 };
enum class GPUMap : uint32_t { WriteDiscard = 4, WriteNoOverwrite = 5 };

// ---------------------------------------------------------------------------
// Descriptions.
struct GPURenderTargetBlendDesc {
  bool blendEnable = false;
  GPUBlend srcBlend = GPUBlend::One, destBlend = GPUBlend::Zero;
  GPUBlendOp blendOp = GPUBlendOp::Add;
  GPUBlend srcBlendAlpha = GPUBlend::One, destBlendAlpha = GPUBlend::Zero;
  GPUBlendOp blendOpAlpha = GPUBlendOp::Add;
  uint8_t renderTargetWriteMask = 0xF;  // red 1, green 2, blue 4, alpha 8
};
struct GPUBlendDesc {
  bool alphaToCoverageEnable = false;
  bool independentBlendEnable = false;
  GPURenderTargetBlendDesc renderTarget[8];
};

struct GPUStencilOpDesc {
  GPUStencilOp stencilFailOp = GPUStencilOp::Keep;
  GPUStencilOp stencilDepthFailOp = GPUStencilOp::Keep;
  GPUStencilOp stencilPassOp = GPUStencilOp::Keep;
  GPUComparison stencilFunc = GPUComparison::Always;
};
struct GPUDepthStencilDesc {
  bool depthEnable = true;
  bool depthWriteAll = true;  // depth write mask: all (true) or zero
  GPUComparison depthFunc = GPUComparison::Less;
  bool stencilEnable = false;
  uint8_t stencilReadMask = 0xFF, stencilWriteMask = 0xFF;
  GPUStencilOpDesc frontFace, backFace;
};

struct GPURasterizerDesc {
  GPUFillMode fillMode = GPUFillMode::Solid;
  GPUCullMode cullMode = GPUCullMode::Back;
  bool frontCounterClockwise = false;
  int32_t depthBias = 0;
  float depthBiasClamp = 0.0f, slopeScaledDepthBias = 0.0f;
  bool depthClipEnable = true;
  bool scissorEnable = false;
  bool multisampleEnable = false;
  bool antialiasedLineEnable = false;
};

struct GPUSamplerDesc {
  uint32_t filter = GPU_FILTER_MIN_MAG_MIP_LINEAR;
  GPUTextureAddress addressU = GPUTextureAddress::Clamp;
  GPUTextureAddress addressV = GPUTextureAddress::Clamp;
  GPUTextureAddress addressW = GPUTextureAddress::Clamp;
  float mipLODBias = 0.0f;
  uint32_t maxAnisotropy = 1;
  GPUComparison comparisonFunc = GPUComparison::Never;
  float borderColor[4] = {1, 1, 1, 1};
  float minLOD = -3.402823466e+38f, maxLOD = 3.402823466e+38f;
};

struct GPUTexture2DDesc {
  uint32_t width = 0, height = 0;
  uint32_t mipLevels = 1;  // 0 means the full chain
  GPUFormat format = GPUFormat::R8G8B8A8_UNorm;
  uint32_t sampleCount = 1;
  GPUUsage usage = GPUUsage::Default;
  uint32_t bindFlags = GPU_BIND_SHADER_RESOURCE;
};

struct GPUBufferDesc {
  uint32_t byteWidth = 0;
  GPUUsage usage = GPUUsage::Default;
  uint32_t bindFlags = GPU_BIND_VERTEX_BUFFER;
};

struct GPUInputElementDesc {
  const char* semanticName;
  uint32_t semanticIndex;
  GPUFormat format;
  uint32_t inputSlot;
  uint32_t alignedByteOffset;
};

struct GPUViewport {
  float topLeftX = 0, topLeftY = 0, width = 0, height = 0, minDepth = 0, maxDepth = 1;
};
struct GPURect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// ---------------------------------------------------------------------------
// Objects. Every object is reference counted; Release() drops one reference
// and destroys the object (and unbinds it from the context) at zero.
class GPUDevice;
class GPUObject {
 public:
  void AddRef() { ++m_refs; }
  uint32_t Release();
  GPUDevice* Device() const { return m_device; }

 protected:
  explicit GPUObject(GPUDevice* device) : m_device(device) {}
  virtual ~GPUObject() = default;
  GPUDevice* m_device;

 private:
  uint32_t m_refs = 1;
};

class GPUTexture2D final : public GPUObject {
 public:
  const GPUTexture2DDesc& Desc() const { return m_desc; }
  // The back end's name of the texture (0 on the null device).
  uint32_t GLName() const { return m_name; }
  // One of the window's own buffers (the swap chain's back buffer or its
  // depth-stencil buffer): drawn into, cleared, copied and read like any
  // target, but never sampled (it has no shader-resource view).
  bool IsWindow() const { return m_window; }

 private:
  friend class GPUDevice;
  friend class GLDevice;
  friend class GLContext;
  GPUTexture2D(GPUDevice* d, const GPUTexture2DDesc& desc) : GPUObject(d), m_desc(desc) {}
  ~GPUTexture2D() override;
  GPUTexture2DDesc m_desc;
  uint32_t m_name = 0;
  bool m_window = false;
  // A depth-stencil texture's memory is taken when something first tests,
  // copies, samples or fills it, not when it is made (see GLDevice).
  bool m_storagePending = false;
};

// Views keep a reference to their texture.
class GPUView : public GPUObject {
 public:
  GPUTexture2D* Texture() const { return m_texture; }

 protected:
  GPUView(GPUDevice* d, GPUTexture2D* t) : GPUObject(d), m_texture(t) { t->AddRef(); }
  ~GPUView() override;
  GPUTexture2D* m_texture;
};
class GPURenderTargetView final : public GPUView {
  friend class GPUDevice;
  using GPUView::GPUView;
  ~GPURenderTargetView() override;
};
class GPUShaderResourceView final : public GPUView {
  friend class GPUDevice;
  using GPUView::GPUView;
  ~GPUShaderResourceView() override;
};
class GPUDepthStencilView final : public GPUView {
  friend class GPUDevice;
  using GPUView::GPUView;
  ~GPUDepthStencilView() override;
};

class GPUBuffer final : public GPUObject {
 public:
  const GPUBufferDesc& Desc() const { return m_desc; }

 private:
  friend class GPUDevice;
  friend class GLDevice;
  friend class GLContext;
  friend class NullContext;
  GPUBuffer(GPUDevice* d, const GPUBufferDesc& desc) : GPUObject(d), m_desc(desc) {}
  ~GPUBuffer() override;
  GPUBufferDesc m_desc;
  uint32_t m_name = 0;
  uint32_t m_target = 0;
  std::vector<uint8_t> m_shadow;  // CPU copy behind Map/Unmap
  GPUMap m_mapMode = GPUMap::WriteDiscard;
};

class GPUBlendState final : public GPUObject {
 public:
  const GPUBlendDesc& Desc() const { return m_desc; }

 private:
  friend class GPUDevice;
  GPUBlendState(GPUDevice* d, const GPUBlendDesc& desc) : GPUObject(d), m_desc(desc) {}
  ~GPUBlendState() override;
  GPUBlendDesc m_desc;
};
class GPUDepthStencilState final : public GPUObject {
 public:
  const GPUDepthStencilDesc& Desc() const { return m_desc; }

 private:
  friend class GPUDevice;
  GPUDepthStencilState(GPUDevice* d, const GPUDepthStencilDesc& desc) : GPUObject(d), m_desc(desc) {}
  ~GPUDepthStencilState() override;
  GPUDepthStencilDesc m_desc;
};
class GPURasterizerState final : public GPUObject {
 public:
  const GPURasterizerDesc& Desc() const { return m_desc; }

 private:
  friend class GPUDevice;
  GPURasterizerState(GPUDevice* d, const GPURasterizerDesc& desc) : GPUObject(d), m_desc(desc) {}
  ~GPURasterizerState() override;
  GPURasterizerDesc m_desc;
};
class GPUSamplerState final : public GPUObject {
 public:
  const GPUSamplerDesc& Desc() const { return m_desc; }
  uint32_t GLName() const { return m_name; }

 private:
  friend class GPUDevice;
  friend class GLDevice;
  GPUSamplerState(GPUDevice* d, const GPUSamplerDesc& desc) : GPUObject(d), m_desc(desc) {}
  ~GPUSamplerState() override;
  GPUSamplerDesc m_desc;
  uint32_t m_name = 0;
};

class GPUInputLayout final : public GPUObject {
 private:
  friend class GPUDevice;
  friend class GLDevice;
  friend class GLContext;
  GPUInputLayout(GPUDevice* d) : GPUObject(d) {}
  ~GPUInputLayout() override;
  struct Element {
    GPUFormat format;
    uint32_t slot, offset;
  };
  std::vector<Element> m_elements;
  uint32_t m_vao = 0;
  // What the vertex array's attributes and index buffer were last pointed at
  // (GL back end): per element the buffer's name, the stride and the start,
  // and the index buffer's name, each with the count of buffer deletions at
  // the time (a deleted buffer's name may come back for another one).
  struct Pointed {
    uint32_t buffer, stride, start;
  };
  std::vector<Pointed> m_pointed;
  uint64_t m_pointedDeletions = 0;
  uint32_t m_indexBuffer = 0;
  uint64_t m_indexDeletions = 0;
  // The one slot every element reads, or -1 when they read several: a single
  // slot lets a draw move through its buffer by a base vertex alone.
  int32_t m_singleSlot = -1;
};

// A compiled stage: GLSL 330 source; linked into programs per vertex/pixel pair.
class GPUShader final : public GPUObject {
 public:
  bool IsVertex() const { return m_vertex; }

 private:
  friend class GPUDevice;
  friend class GLDevice;
  friend class GLContext;
  GPUShader(GPUDevice* d, bool vertex) : GPUObject(d), m_vertex(vertex) {}
  ~GPUShader() override;
  bool m_vertex;
  uint32_t m_name = 0;
  // A pixel shader that reads gl_FragCoord or dFdy: the build used while the
  // window's bottom-up buffer is the target (0 when the shader needs none).
  uint32_t m_windowName = 0;
  uint64_t m_id = 0;
};
using GPUVertexShader = GPUShader;
using GPUPixelShader = GPUShader;

class GPUContext;
class GPUSwapChain;

// ---------------------------------------------------------------------------
// Hardware and Software make an OpenGL context (Software asks Mesa for its
// software rasteriser); Null makes the null device.
enum class GPUDriverType { Hardware, Software, Null };

struct GPUDeviceOptions {
  GPUDriverType driver = GPUDriverType::Hardware;
  // Ignore GL_ARB_clip_control and remap depth and flip y in the vertex stage
  // (the path taken on drivers without the extension).
  bool disableClipControl = false;
};

// How the OpenGL back end keeps a swap chain's back buffer, for the devices
// made from now on: the window's own buffer where its pixel format fits (the
// default), or always an off-screen texture copied to the window at present,
// as on a window whose pixel format does not fit.
enum class GPUBackBuffer { WindowWhereItFits, Offscreen };
void GPU_SetBackBuffer(GPUBackBuffer kind);
GPUBackBuffer GPU_BackBuffer();

// Makes the devices GPUDevice::Create hands out. The layer's own maker makes
// an OpenGL device for the Hardware and Software drivers and the null device
// for Null; another back end's maker, once installed, makes every device.
class GPUDeviceMaker {
 public:
  virtual ~GPUDeviceMaker() = default;
  virtual GPUResult Create(PlatformWindowHandle* window, const GPUDeviceOptions& options, GPUDevice** device,
                           GPUContext** context) = 0;
};
void GPU_SetDeviceMaker(GPUDeviceMaker* maker);  // null: the layer's own

class GPUDevice {
 public:
  // Makes a device and its immediate context through the maker in use. The
  // OpenGL drivers need the window created with OpenGL (GPU_E_INVALIDARG
  // otherwise, and for the null window); the null driver needs no window.
  static GPUResult Create(PlatformWindowHandle* window, const GPUDeviceOptions& options, GPUDevice** device,
                          GPUContext** context);
  void Release();

  GPUContext* ImmediateContext() const { return m_context; }
  bool IsSoftware() const { return m_software; }
  bool IsNull() const { return m_null; }
  bool HasClipControl() const { return m_clipControl; }
  const std::string& RendererName() const { return m_renderer; }
  uint32_t MaxTextureSize() const { return m_maxTextureSize; }
  // The reason a device stopped working; GPU_OK while it works.
  GPUResult GetDeviceRemovedReason() const { return m_removedReason; }
  void SetDeviceRemovedReason(GPUResult r) { m_removedReason = r; }

  // data: rows top first, tightly packed when pitch is 0.
  GPUResult CreateTexture2D(const GPUTexture2DDesc& desc, const void* data, uint32_t pitch, GPUTexture2D** out);
  GPUResult CreateRenderTargetView(GPUTexture2D* texture, GPURenderTargetView** out);
  GPUResult CreateShaderResourceView(GPUTexture2D* texture, GPUShaderResourceView** out);
  GPUResult CreateDepthStencilView(GPUTexture2D* texture, GPUDepthStencilView** out);
  GPUResult CreateBuffer(const GPUBufferDesc& desc, const void* data, GPUBuffer** out);
  GPUResult CreateBlendState(const GPUBlendDesc& desc, GPUBlendState** out);
  GPUResult CreateDepthStencilState(const GPUDepthStencilDesc& desc, GPUDepthStencilState** out);
  GPUResult CreateRasterizerState(const GPURasterizerDesc& desc, GPURasterizerState** out);
  GPUResult CreateSamplerState(const GPUSamplerDesc& desc, GPUSamplerState** out);
  // GLSL 330 source. On failure the compiler log is in *log (when given).
  GPUResult CreateVertexShader(const char* source, GPUShader** out, std::string* log = nullptr);
  GPUResult CreatePixelShader(const char* source, GPUShader** out, std::string* log = nullptr);
  GPUResult CreateInputLayout(const GPUInputElementDesc* elements, uint32_t count, GPUInputLayout** out);
  // Sample counts this device renders with (1 always; multisampled render
  // targets are not offered).
  GPUResult CheckMultisampleQualityLevels(GPUFormat format, uint32_t sampleCount, uint32_t* levels);

  // Makes the device's context current on this thread.
  virtual void MakeCurrent() {}

  // Asks for the window pixel format the OpenGL devices draw into directly
  // (8-bit colour and alpha, 24-bit depth, 8-bit stencil, OpenGL 3.3 core);
  // call it before the window is created.
  static void PrepareWindowPixelFormat();

 protected:
  friend class GPUObject;
  friend class GPUSwapChain;
  GPUDevice() = default;
  virtual ~GPUDevice();

  // What each back end adds to the checks above: the storage of a texture,
  // buffer or sampler just made (a failure releases the object), a compiled
  // shader, an input layout's vertex state, a new swap chain object.
  virtual GPUResult InitTexture(GPUTexture2D* texture, const void* data, uint32_t pitch) = 0;
  virtual GPUResult InitBuffer(GPUBuffer* buffer, const void* data) = 0;
  virtual GPUResult InitSampler(GPUSamplerState* sampler) = 0;
  virtual void InitInputLayout(GPUInputLayout* layout) = 0;
  virtual GPUResult CompileShader(bool vertex, const char* source, GPUShader** out, std::string* log) = 0;
  virtual GPUSwapChain* NewSwapChain() = 0;
  // A texture object standing for one of the window's own buffers.
  GPUTexture2D* NewWindowTexture(const GPUTexture2DDesc& desc);
  // A shader object of this device with the next shader id (the back end
  // fills in what it compiled).
  GPUShader* NewShader(bool vertex);
  // Deletes the immediate context (a back end does it while its own state
  // still exists).
  void DestroyContext();

  GPUContext* m_context = nullptr;
  bool m_software = false;
  bool m_null = false;
  bool m_clipControl = false;
  std::string m_renderer;
  uint32_t m_maxTextureSize = 2048;
  GPUResult m_removedReason = GPU_OK;
  uint64_t m_nextShaderId = 1;
};

// The immediate context. Bound objects are not referenced; destroying a bound
// object unbinds it.
class GPUContext {
 public:
  virtual void OMSetRenderTargets(uint32_t count, GPURenderTargetView* const* views, GPUDepthStencilView* depth) = 0;
  virtual void OMSetBlendState(GPUBlendState* state, const float blendFactor[4], uint32_t sampleMask) = 0;
  virtual void OMSetDepthStencilState(GPUDepthStencilState* state, uint32_t stencilRef) = 0;
  virtual void RSSetState(GPURasterizerState* state) = 0;
  virtual void RSSetViewports(uint32_t count, const GPUViewport* viewports) = 0;
  virtual void RSSetScissorRects(uint32_t count, const GPURect* rects) = 0;
  virtual void IASetInputLayout(GPUInputLayout* layout) = 0;
  virtual void IASetVertexBuffers(uint32_t slot, uint32_t count, GPUBuffer* const* buffers, const uint32_t* strides,
                                  const uint32_t* offsets) = 0;
  virtual void IASetIndexBuffer(GPUBuffer* buffer, GPUFormat format, uint32_t offset) = 0;
  virtual void IASetPrimitiveTopology(GPUPrimitive topology) = 0;
  virtual void VSSetShader(GPUShader* shader) = 0;
  virtual void PSSetShader(GPUShader* shader) = 0;
  virtual void VSSetConstantBuffers(uint32_t slot, uint32_t count, GPUBuffer* const* buffers) = 0;
  virtual void PSSetConstantBuffers(uint32_t slot, uint32_t count, GPUBuffer* const* buffers) = 0;
  virtual void PSSetShaderResources(uint32_t slot, uint32_t count, GPUShaderResourceView* const* views) = 0;
  virtual void PSSetSamplers(uint32_t slot, uint32_t count, GPUSamplerState* const* samplers) = 0;

  virtual void ClearRenderTargetView(GPURenderTargetView* view, const float rgba[4]) = 0;
  virtual void ClearDepthStencilView(GPUDepthStencilView* view, uint32_t flags, float depth, uint8_t stencil) = 0;
  virtual void Draw(uint32_t vertexCount, uint32_t startVertex) = 0;
  virtual void DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) = 0;

  // Whole-buffer update (data is byteWidth bytes), or a byte range of it.
  virtual void UpdateSubresource(GPUBuffer* buffer, const void* data) = 0;
  virtual void UpdateBufferRange(GPUBuffer* buffer, uint32_t offset, uint32_t size, const void* data) = 0;
  // Texture region update; rows top first; pitch 0 means tightly packed.
  virtual void UpdateTexture(GPUTexture2D* texture, uint32_t mip, const GPURect* box, const void* data,
                             uint32_t pitch) = 0;
  virtual void GenerateMips(GPUShaderResourceView* view) = 0;
  // Map for writing (dynamic buffers): returns the buffer's CPU copy; Unmap sends it.
  virtual void* Map(GPUBuffer* buffer, GPUMap mode) = 0;
  virtual void Unmap(GPUBuffer* buffer) = 0;
  // Unmap when the caller wrote only [offset, offset + size): only that range is
  // sent (after orphaning the old storage for a discard map).
  virtual void Unmap(GPUBuffer* buffer, uint32_t offset, uint32_t size) = 0;
  virtual void CopyResource(GPUTexture2D* dest, GPUTexture2D* src) = 0;
  // Reads a rectangle of a colour texture as RGBA bytes, top row first.
  // Returns false for a bad rectangle or format, and on the null device.
  virtual bool ReadPixels(GPUTexture2D* texture, int x, int y, int w, int h, void* rgba) = 0;
  virtual void Flush() = 0;

 protected:
  friend class GPUDevice;
  friend class GPUObject;
  GPUContext() = default;
  virtual ~GPUContext() = default;
  // An object is going away: unbind it.
  virtual void Forget(const GPUObject* object) = 0;
};

// The swap chain: one back buffer (a colour texture with its render-target
// view); Present shows it in the window. Where the window's own buffer can be
// the back buffer (an OpenGL device with clip control and the pixel format of
// PrepareWindowPixelFormat), it is: drawing into it draws into the window,
// Present only swaps, and the window's depth-stencil buffer comes with it
// (GetDepthBuffer). Otherwise the back buffer is an off-screen texture that
// Present copies to the window.
class GPUSwapChain {
 public:
  static GPUResult Create(GPUDevice* device, uint32_t width, uint32_t height, GPUSwapChain** out);
  void Release();
  GPUResult ResizeBuffers(uint32_t width, uint32_t height);
  GPUResult GetBuffer(GPUTexture2D** texture);  // adds a reference
  // The window's depth-stencil buffer (D24_UNorm_S8_UInt, the back buffer's
  // size) when the back buffer is the window's; else null and GPU_E_FAIL.
  GPUResult GetDepthBuffer(GPUTexture2D** texture);  // adds a reference
  bool BackBufferIsWindow() const { return m_backBuffer && m_backBuffer->IsWindow(); }
  // The back buffer is off-screen only because the window's buffer was of
  // another size when it was made, and now it is of the back buffer's size:
  // resizing the buffers again makes the window's buffer the back buffer.
  bool WindowBufferNowFits() { return m_backBuffer && !m_backBuffer->IsWindow() && WindowCanBeBackBuffer(m_width, m_height); }
  // syncInterval 0: no vertical sync, 1: one vertical blank.
  GPUResult Present(uint32_t syncInterval);
  virtual GPUResult SetFullscreenState(bool fullscreen) = 0;
  uint32_t Width() const { return m_width; }
  uint32_t Height() const { return m_height; }

 protected:
  explicit GPUSwapChain(GPUDevice* device) : m_device(device) {}
  virtual ~GPUSwapChain();
  // The window's drawable size (taken for a size of 0).
  virtual void DrawableSize(uint32_t* width, uint32_t* height) = 0;
  virtual GPUResult PresentFrame(uint32_t syncInterval) = 0;
  // Whether the window's own buffers can be the back buffer and its depth at
  // that size (the window's buffer is of that size now).
  virtual bool WindowCanBeBackBuffer(uint32_t, uint32_t) { return false; }

  GPUDevice* m_device = nullptr;
  GPUTexture2D* m_backBuffer = nullptr;
  GPUTexture2D* m_depthBuffer = nullptr;
  uint32_t m_width = 0, m_height = 0;
};
