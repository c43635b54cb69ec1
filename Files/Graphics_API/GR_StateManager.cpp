// The backend state block, the state manager that builds and binds device
// state objects and constant buffers from it, and the render-state setters.
#include <bit>
#include <cstring>

#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_Lights.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Graphics_API/GR_Textures.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Platform/EngineSettings.h"

// The wanted state. The functions below write here and mark groups in g_StateManager.flags; the
// device sees a change once StateManagerM::Flush runs.
GR_BackendStateBlock g_GRBackend;
GR_BackendStateBlock g_GRBackendSaved;
// Follows lightingEnable of the state block in GR_D3D_SetRenderState and GR_D3D_ResetRenderStates,
// so a new writer of that field has to set both.
bool g_GRLightingEnabled = false;
bool g_GR3DMode = false;
StateManagerM g_StateManager;

namespace {

// Options remembered by the setters.
bool s_hidden = true;
// Kept apart from the state block so that the getters and GR_ResetRenderStates can read what was
// asked for. Index 0 answers for all samplers in GR_GetTexFilter and GR_GetTexRepeat.
bool s_texFilter[GPU_SAMPLER_COUNT];
bool s_texRepeat[GPU_SAMPLER_COUNT];
bool s_fogOn = false;
uint32_t s_fogColour = 0;
float s_fogStart = 0.0f, s_fogEnd = 1.0f;
}  // namespace

// ---------------------------------------------------------------------------
uint32_t GR_D3D_MapBlendColour(uint32_t f) {
  if ((f >= 2 && f <= 11) || f == 14 || f == 15) return f;
  return 1;
}

// Accepts the same values as GR_D3D_MapBlendColour but replaces four of them: 3 by 5, 4 by 6, 9 by
// 7 and 10 by 8. So when colour and alpha are both given factor 4, colour keeps 4 and alpha uses
// 6.
uint32_t GR_D3D_MapBlendAlpha(uint32_t f) {
  switch (f) {
    case 3: return 5;
    case 4: return 6;
    case 9: return 7;
    case 10: return 8;
    case 2: case 5: case 6: case 7: case 8: case 11: case 14: case 15: return f;
    default: return 1;
  }
}

// Both functions keep the later enum casts in range: a stencil operation outside 2 to 8 becomes 1,
// and a comparison outside 1 to 7 becomes 8.
uint32_t GR_D3D_MapStencilOp(uint32_t op) { return (op >= 2 && op <= 8) ? op : 1; }
uint32_t GR_D3D_MapComparison(uint32_t func) { return (func >= 1 && func <= 7) ? func : 8; }

// Stores one value and marks each group that Flush must rebuild from it. Nothing is compared with
// the old value here: equal descriptions are caught later by CachedFor, and equal constants by
// Upload.
void GR_D3D_SetRenderState(int index, uint32_t v) {
  GR_BackendStateBlock& b = g_GRBackend;
  StateManagerM& m = g_StateManager;
  switch (index) {
    case 1:
      b.depthEnable = v != 0;
      // Depth writing follows the depth test here, so case 4 has to come after this one to set it
      // separately. In layer mode the write setting is left as it was.
      if (!g_LayerMode) b.depthWriteEnable = v != 0;
      m.flags |= SMF_DEPTHSTENCIL;
      break;
    case 2:
      b.fillMode = (v == 1 || v == 2) ? static_cast<uint32_t>(GPUFillMode::Wireframe)
                                      : static_cast<uint32_t>(GPUFillMode::Solid);
      m.flags |= SMF_RASTERIZER;
      break;
    case 4: b.depthWriteEnable = v != 0; m.flags |= SMF_DEPTHSTENCIL; break;
    case 5: b.alphaTestEnable = v != 0; m.flags |= SMF_ALPHATEST; break;
    case 6: b.srcBlend = GR_D3D_MapBlendColour(v); m.flags |= SMF_BLEND; break;
    case 7: b.destBlend = GR_D3D_MapBlendColour(v); m.flags |= SMF_BLEND; break;
    case 8:
      b.cullMode = v == 1   ? static_cast<uint32_t>(GPUCullMode::Front)
                   : v == 2 ? static_cast<uint32_t>(GPUCullMode::Back)
                            : static_cast<uint32_t>(GPUCullMode::None);
      m.flags |= SMF_RASTERIZER;
      break;
    case 9: b.depthFunc = GR_D3D_MapComparison(v); m.flags |= SMF_DEPTHSTENCIL; break;
    // Stored as given; RefreshConstantBuffers divides it by 255 for the shader.
    case 10: b.alphaRef = v; m.flags |= SMF_ALPHATEST; break;
    case 12: b.alphaBlendEnable = v != 0; m.flags |= SMF_BLEND; break;
    // The fog switch is part of two constant buffers, the vertex stage's fog buffer and the pixel
    // stage's alpha test buffer, so both are marked.
    case 13: b.fogEnable = v != 0; m.flags |= SMF_ALPHATEST | SMF_FOG; break;
    // The fog colour travels in the alpha test buffer, not in the fog buffer, which explains the
    // flag.
    case 15: b.fogColour = v; m.flags |= SMF_ALPHATEST; break;
    // Float states arrive as their bit pattern in a uint32_t: 0x3F800000 is read as 1.0. A numeric
    // cast would give a wrong distance.
    case 17: b.fogStart = std::bit_cast<float>(v); m.flags |= SMF_FOG; break;
    case 18: b.fogEnd = std::bit_cast<float>(v); m.flags |= SMF_FOG; break;
    case 21:
      b.lightingEnable = v != 0;
      g_GRLightingEnabled = v != 0;
      // The lighting switch is the first word of the fog constant buffer, so that is the group to
      // refresh.
      m.flags |= SMF_FOG;
      break;
    // Kept whole here; Flush uses the low four bits.
    case 24: b.colourWriteMask = v; m.flags |= SMF_BLEND; break;
    case 25: b.stencilEnable = v != 0; m.flags |= SMF_DEPTHSTENCIL; break;
    case 26: b.stencilFail = GR_D3D_MapStencilOp(v); m.flags |= SMF_DEPTHSTENCIL; break;
    case 27: b.stencilDepthFail = GR_D3D_MapStencilOp(v); m.flags |= SMF_DEPTHSTENCIL; break;
    case 28: b.stencilPass = GR_D3D_MapStencilOp(v); m.flags |= SMF_DEPTHSTENCIL; break;
    case 29: b.stencilFunc = (v >= 1 && v <= 8) ? v : 8; m.flags |= SMF_DEPTHSTENCIL; break;
    case 30: b.stencilRef = v; m.flags |= SMF_DEPTHSTENCIL; break;
    // The description's mask fields are 8 bits wide, so the higher bits are dropped at once.
    case 31: b.stencilReadMask = v & 0xFF; m.flags |= SMF_DEPTHSTENCIL; break;
    case 32: b.stencilWriteMask = v & 0xFF; m.flags |= SMF_DEPTHSTENCIL; break;
    case 34: b.srcBlendAlpha = GR_D3D_MapBlendAlpha(v); m.flags |= SMF_BLEND; break;
    case 35: b.destBlendAlpha = GR_D3D_MapBlendAlpha(v); m.flags |= SMF_BLEND; break;
    default: break;  // stored and stacked only
  }
}

void GR_D3D_SetSamplerState(int s, int state, uint32_t v) {
  if (s < 0 || s >= GPU_SAMPLER_COUNT || state < 0 || state > 8) return;
  GR_BackendStateBlock& b = g_GRBackend;
  switch (state) {
    case 0: b.magFilter[s] = v; break;
    case 1: b.minFilter[s] = v; break;
    case 2: b.addressU[s] = v; break;
    case 3: b.addressV[s] = v; break;
    case 4: b.mipFilter[s] = v; break;
    case 5: b.minLOD[s] = std::bit_cast<float>(v); break;
    case 6: b.maxLOD[s] = std::bit_cast<float>(v); break;
    case 7: b.lodBias[s] = std::bit_cast<float>(v); break;
    case 8: b.maxAnisotropy[s] = v; break;
  }
  // A change on an unbound stage just waits in the state block. GR_D3D_SetStageBound marks the
  // sampler when a texture stage becomes bound, and Flush then picks the value up.
  if (g_StateManager.stageBound[s]) g_StateManager.flags |= SMF_SAMPLER0 << s;
}

void GR_D3D_SetStageBound(int stage, bool bound) {
  if (stage < 0 || stage >= GPU_SAMPLER_COUNT) return;
  g_StateManager.stageBound[stage] = bound;
  if (bound) g_StateManager.flags |= SMF_SAMPLER0 << stage;
}

// Resets the fields named here directly in the block and leaves the others, such as the stencil,
// fog and sampler fields, at their current values. The flags make the next Flush send the groups
// in the mask, changed or not.
void GR_D3D_ResetRenderStates() {
  GR_BackendStateBlock& b = g_GRBackend;
  b.srcBlend = b.srcBlendAlpha = 2;
  b.destBlend = b.destBlendAlpha = 1;
  b.alphaBlendEnable = 0;
  b.depthEnable = 1;
  b.lightingEnable = 1;
  g_GRLightingEnabled = true;
  b.fillMode = static_cast<uint32_t>(GPUFillMode::Solid);
  b.cullMode = static_cast<uint32_t>(GPUCullMode::None);
  g_StateManager.flags |= 0x3FFE;
}

void GR_D3D_SaveStateBlock() { g_GRBackendSaved = g_GRBackend; }

// Copying the block back changes nothing on the device by itself; the flags cause the next Flush
// to apply it. A save must come first, and there is one save slot, so saves do not nest.
void GR_D3D_RestoreStateBlock() {
  g_GRBackend = g_GRBackendSaved;
  g_StateManager.flags |= 0x3FFE;
}

// ---------------------------------------------------------------------------
namespace {

// out must not overlap a or b, because it is written while both are still being read.
void Multiply(const float a[16], const float b[16], float out[16]) {
  // Row-vector convention: out = a * b.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += a[r * 4 + k] * b[k * 4 + c];
      out[r * 4 + c] = s;
    }
}

// The size counts just for the call that makes the buffer. The result is null when there is no
// device or creation left nothing, so callers test it before use.
GPUBuffer* EnsureBuffer(GPUBuffer*& buffer, uint32_t size) {
  if (buffer || !g_GR.device) return buffer;
  GPUBufferDesc d;
  d.byteWidth = size;
  d.usage = GPUUsage::Default;
  d.bindFlags = GPU_BIND_CONSTANT_BUFFER;
  GR_CHECK(g_GR.device->CreateBuffer(d, nullptr, &buffer), "GR_D3D_Device->CreateBuffer");
  return buffer;
}

// Gives the buffer the bytes unless it holds them already.
void Upload(GPUContext* ctx, GPUBuffer* cb, StateManagerM::Uploaded& last, const void* data, uint32_t size) {
  // A stored size of 0 never matches, so the first call after StateManagerM::ReleaseAll uploads
  // even when the bytes are the same as before.
  if (last.size == size && std::memcmp(last.bytes, data, size) == 0) return;
  ctx->UpdateSubresource(cb, data);
  last.size = size;
  std::memcpy(last.bytes, data, size);
}

// Fills and binds one constant buffer for each marked group: matrices, fog and lights at vertex
// slots 0, 1 and 2, alpha test at pixel slot 0. A buffer is bound even if Upload finds its bytes
// unchanged. The flags are left for Flush to clear.
void RefreshConstantBuffers(StateManagerM& m, uint32_t flags) {
  GPUContext* ctx = g_GR.context;
  const GR_BackendStateBlock& b = g_GRBackend;
  if (flags & SMF_MATRICES) {
    float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float view[16], proj[16];
    // All three start as the identity, so a matrix that GR_GetMatrices3 does not write still has a
    // usable value.
    std::memcpy(view, world, sizeof world);
    std::memcpy(proj, world, sizeof world);
    GR_GetMatrices3(world, view, proj);
    float data[48];
    std::memcpy(data, world, 64);
    // The buffer holds world, world * view and world * view * projection, 64 bytes each. The
    // second product reuses the first, so their order matters.
    Multiply(world, view, data + 16);
    Multiply(data + 16, proj, data + 32);
    if (GPUBuffer* cb = EnsureBuffer(m.matricesCB, 192)) {
      Upload(ctx, cb, m.matricesData, data, sizeof data);
      ctx->VSSetConstantBuffers(0, 1, &cb);
    }
  }
  if (flags & SMF_FOG) {
    uint8_t data[16];
    int32_t lighting = b.lightingEnable, fog = b.fogEnable;
    const float diff = b.fogEnd - b.fogStart;
    // The reciprocal of the fog range: start 100 and end 300 give 0.005. An end at or before the
    // start gives 1 instead of a division by zero or a negative scale.
    const float scale = diff > 0.0f ? 1.0f / diff : 1.0f;
    std::memcpy(data, &lighting, 4);
    std::memcpy(data + 4, &fog, 4);
    std::memcpy(data + 8, &b.fogStart, 4);
    std::memcpy(data + 12, &scale, 4);
    if (GPUBuffer* cb = EnsureBuffer(m.fogCB, 16)) {
      Upload(ctx, cb, m.fogData, data, sizeof data);
      ctx->VSSetConstantBuffers(1, 1, &cb);
    }
  }
  if (flags & SMF_LIGHTS) {
    float data[132];  // ambient, 8 directional entries, 8 point entries
    std::memset(data, 0, sizeof data);
    const GR_LightState* lights = GR_GetLightState();
    if (lights) std::memcpy(data, lights->ambient, 16);
    for (int kind = 0; kind < 2; ++kind)
      for (int i = 0; i < 8; ++i) {
        // The first 4 floats are the ambient colour, then each kind has 8 entries of 8 floats.
        // Light 2 of kind 1 starts at 4 + 64 + 16 = 84.
        float* e = data + 4 + kind * 64 + i * 8;
        const GR_LightState::Light* l = lights ? &lights->lights[i] : nullptr;
        // A light keeps its own index within the table of its kind, so the entry with that index
        // in the other table gets the filler below. A null light state gives fillers everywhere.
        if (l && l->enabled && l->kind == kind) {
          e[0] = l->xyz[0];
          e[1] = l->xyz[1];
          e[2] = l->xyz[2];
          e[3] = l->range;
          std::memcpy(e + 4, l->colour, 16);
        } else {
          // The filler has a non-zero vector and a range of 1, and its colour stays zero from the
          // memset.
          e[0] = 0;
          e[1] = 1;
          e[2] = 0;
          e[3] = 1;
        }
      }
    if (GPUBuffer* cb = EnsureBuffer(m.lightsCB, 528)) {
      Upload(ctx, cb, m.lightsData, data, sizeof data);
      ctx->VSSetConstantBuffers(2, 1, &cb);
    }
  }
  if (flags & SMF_ALPHATEST) {
    // Bytes 24 to 31 are never written, but Upload compares all 32. Without the zeroing, leftover
    // stack bytes could make equal settings look changed.
    uint8_t data[32] = {};
    int32_t fog = b.fogEnable, alpha = b.alphaTestEnable;
    // Red is the lowest byte: 0xFF8040 gives red 64 / 255, green 128 / 255 and blue 1.
    float rgb[3] = {static_cast<float>(b.fogColour & 0xFF) / 255.0f,
                    static_cast<float>((b.fogColour >> 8) & 0xFF) / 255.0f,
                    static_cast<float>((b.fogColour >> 16) & 0xFF) / 255.0f};
    float ref = static_cast<float>(b.alphaRef) / 255.0f;
    std::memcpy(data, &fog, 4);
    std::memcpy(data + 4, rgb, 12);
    std::memcpy(data + 16, &alpha, 4);
    std::memcpy(data + 20, &ref, 4);
    if (GPUBuffer* cb = EnsureBuffer(m.alphaTestCB, 32)) {
      Upload(ctx, cb, m.alphaTestData, data, sizeof data);
      ctx->PSSetConstantBuffers(0, 1, &cb);
    }
  }
}

template <typename T>
void ReleaseObject(T*& o) {
  if (o) o->Release();
  o = nullptr;
}

bool SameFloat(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

// This and the comparisons below decide whether a cached object is reused. A description field
// missing here would let Flush bind an object with the wrong value for it.
bool SameSampler(const GPUSamplerDesc& a, const GPUSamplerDesc& b) {
  for (int i = 0; i < 4; ++i)
    if (!SameFloat(a.borderColor[i], b.borderColor[i])) return false;
  return a.filter == b.filter && a.addressU == b.addressU && a.addressV == b.addressV && a.addressW == b.addressW &&
         SameFloat(a.mipLODBias, b.mipLODBias) && a.maxAnisotropy == b.maxAnisotropy &&
         a.comparisonFunc == b.comparisonFunc && SameFloat(a.minLOD, b.minLOD) && SameFloat(a.maxLOD, b.maxLOD);
}

bool SameBlend(const GPUBlendDesc& a, const GPUBlendDesc& b) {
  if (a.alphaToCoverageEnable != b.alphaToCoverageEnable || a.independentBlendEnable != b.independentBlendEnable)
    return false;
  // Every render target is compared although Flush fills in the first alone; the others keep their
  // defaults and match.
  for (int i = 0; i < 8; ++i) {
    const GPURenderTargetBlendDesc &x = a.renderTarget[i], &y = b.renderTarget[i];
    if (x.blendEnable != y.blendEnable || x.srcBlend != y.srcBlend || x.destBlend != y.destBlend ||
        x.blendOp != y.blendOp || x.srcBlendAlpha != y.srcBlendAlpha || x.destBlendAlpha != y.destBlendAlpha ||
        x.blendOpAlpha != y.blendOpAlpha || x.renderTargetWriteMask != y.renderTargetWriteMask)
      return false;
  }
  return true;
}

bool SameStencilOp(const GPUStencilOpDesc& a, const GPUStencilOpDesc& b) {
  return a.stencilFailOp == b.stencilFailOp && a.stencilDepthFailOp == b.stencilDepthFailOp &&
         a.stencilPassOp == b.stencilPassOp && a.stencilFunc == b.stencilFunc;
}

bool SameDepthStencil(const GPUDepthStencilDesc& a, const GPUDepthStencilDesc& b) {
  return a.depthEnable == b.depthEnable && a.depthWriteAll == b.depthWriteAll && a.depthFunc == b.depthFunc &&
         a.stencilEnable == b.stencilEnable && a.stencilReadMask == b.stencilReadMask &&
         a.stencilWriteMask == b.stencilWriteMask && SameStencilOp(a.frontFace, b.frontFace) &&
         SameStencilOp(a.backFace, b.backFace);
}

bool SameRasterizer(const GPURasterizerDesc& a, const GPURasterizerDesc& b) {
  return a.fillMode == b.fillMode && a.cullMode == b.cullMode && a.frontCounterClockwise == b.frontCounterClockwise &&
         a.depthBias == b.depthBias && SameFloat(a.depthBiasClamp, b.depthBiasClamp) &&
         SameFloat(a.slopeScaledDepthBias, b.slopeScaledDepthBias) && a.depthClipEnable == b.depthClipEnable &&
         a.scissorEnable == b.scissorEnable && a.multisampleEnable == b.multisampleEnable &&
         a.antialiasedLineEnable == b.antialiasedLineEnable;
}

// The overloads give the four creation calls one name, so that CachedFor can pick the right one
// from the description type.
GPUResult Create(GPUDevice* dev, const GPUSamplerDesc& d, GPUSamplerState** out) { return dev->CreateSamplerState(d, out); }
GPUResult Create(GPUDevice* dev, const GPUBlendDesc& d, GPUBlendState** out) { return dev->CreateBlendState(d, out); }
GPUResult Create(GPUDevice* dev, const GPUDepthStencilDesc& d, GPUDepthStencilState** out) {
  return dev->CreateDepthStencilState(d, out);
}
GPUResult Create(GPUDevice* dev, const GPURasterizerDesc& d, GPURasterizerState** out) {
  return dev->CreateRasterizerState(d, out);
}

// A state object of the description, with a reference for the caller: the
// kept one when there is one, else a new one that is kept (in place of the
// oldest when the cache is full).
template <typename State, typename Desc, int N>
State* CachedFor(State* (&cache)[N], int& next, GPUDevice* dev, const Desc& d, bool (*same)(const Desc&, const Desc&),
                 const char* what) {
  for (State* s : cache) {
    if (s && same(s->Desc(), d)) {
      // This reference belongs to the caller, apart from the one the cache holds, so the caller
      // releases its result the same way on a hit and on a miss.
      s->AddRef();
      return s;
    }
  }
  State* made = nullptr;
  GR_CHECK(Create(dev, d, &made), what);
  if (!made) return nullptr;
  State*& slot = cache[next];
  // Slots are reused in the order they were filled, not by last use. With 4 slots, the fifth new
  // object replaces the first.
  next = (next + 1) % N;
  ReleaseObject(slot);
  // Creation gave one reference, which goes to the caller; this second one is the cache's. An
  // object pushed out of the cache therefore lives on while the manager still holds it.
  made->AddRef();
  slot = made;
  return made;
}

}  // namespace

// Brings the device in line with the state block for the marked groups. Passing false leaves the
// constant buffers alone and keeps their flags for a later call.
void StateManagerM::Flush(bool updateConstantBuffers) {
  // Without a device or context the flags survive, so the changes are applied once both exist.
  if (flags == 0 || !g_GR.device || !g_GR.context) return;
  GPUDevice* dev = g_GR.device;
  GPUContext* ctx = g_GR.context;
  const GR_BackendStateBlock& b = g_GRBackend;
  if (updateConstantBuffers) RefreshConstantBuffers(*this, flags);

  if (flags & SMF_BLEND) {
    GPUBlendDesc d;
    GPURenderTargetBlendDesc& rt = d.renderTarget[0];
    rt.blendEnable = b.alphaBlendEnable != 0;
    rt.srcBlend = static_cast<GPUBlend>(b.srcBlend);
    rt.destBlend = static_cast<GPUBlend>(b.destBlend);
    rt.blendOp = GPUBlendOp::Add;
    rt.srcBlendAlpha = static_cast<GPUBlend>(b.srcBlendAlpha);
    rt.destBlendAlpha = static_cast<GPUBlend>(b.destBlendAlpha);
    rt.blendOpAlpha = GPUBlendOp::Add;
    rt.renderTargetWriteMask = static_cast<uint8_t>(b.colourWriteMask & 15);
    GPUBlendState* made = CachedFor(blendCache, blendCacheNext, dev, d, SameBlend, "GR_D3D_Device->CreateBlendState");
    ReleaseObject(blend);
    // Null when creation failed; it is bound all the same, and as the flag is cleared below, the
    // next attempt comes when the group is marked again.
    blend = made;
    const float factor[4] = {0, 0, 0, 0};
    ctx->OMSetBlendState(blend, factor, 0xFFFFFFFFu);
  }
  if (flags & SMF_DEPTHSTENCIL) {
    GPUDepthStencilDesc d;
    d.depthEnable = b.depthEnable != 0;
    d.depthWriteAll = b.depthWriteEnable != 0;
    d.depthFunc = static_cast<GPUComparison>(b.depthFunc);
    d.stencilEnable = b.stencilEnable != 0;
    d.stencilReadMask = static_cast<uint8_t>(b.stencilReadMask);
    d.stencilWriteMask = static_cast<uint8_t>(b.stencilWriteMask);
    GPUStencilOpDesc op;
    op.stencilFailOp = static_cast<GPUStencilOp>(b.stencilFail);
    op.stencilDepthFailOp = static_cast<GPUStencilOp>(b.stencilDepthFail);
    op.stencilPassOp = static_cast<GPUStencilOp>(b.stencilPass);
    op.stencilFunc = static_cast<GPUComparison>(b.stencilFunc);
    // Both faces get the same operations, as the state block has one set of stencil settings.
    d.frontFace = d.backFace = op;
    GPUDepthStencilState* made = CachedFor(depthStencilCache, depthStencilCacheNext, dev, d, SameDepthStencil,
                                           "GR_D3D_Device->CreateDepthStencilState");
    ReleaseObject(depthStencil);
    depthStencil = made;
    // The reference value is not part of the description. A change to it alone finds the same
    // cached object but still needs this call.
    ctx->OMSetDepthStencilState(depthStencil, b.stencilRef);
  }
  if (flags & SMF_RASTERIZER) {
    GPURasterizerDesc d;
    d.fillMode = static_cast<GPUFillMode>(b.fillMode);
    d.cullMode = static_cast<GPUCullMode>(b.cullMode);
    d.frontCounterClockwise = false;
    d.depthClipEnable = true;
    // The scissor test is on in every rasterizer state made here, so the current scissor rectangle
    // always clips drawing.
    d.scissorEnable = true;
    GPURasterizerState* made = CachedFor(rasterizerCache, rasterizerCacheNext, dev, d, SameRasterizer,
                                         "GR_D3D_Device->CreateRasterizerState");
    ReleaseObject(rasterizer);
    rasterizer = made;
    ctx->RSSetState(rasterizer);
  }
  if (flags & SMF_SAMPLERS) {
    int highest = -1;
    for (int s = 0; s < GPU_SAMPLER_COUNT; ++s) {
      if (!(flags & (SMF_SAMPLER0 << s))) continue;
      ReleaseObject(samplers[s]);
      GPUSamplerDesc d;
      // Mip value 2 selects anisotropic filtering and overrides the other two. Otherwise each
      // linear filter adds its bit: min and mag 1 with mip 0 give 0x14.
      if (b.mipFilter[s] == 2) {
        d.filter = GPU_FILTER_ANISOTROPIC;
      } else {
        d.filter = (b.minFilter[s] == 1 ? 0x10u : 0u) | (b.magFilter[s] == 1 ? 0x4u : 0u) |
                   (b.mipFilter[s] == 1 ? 0x1u : 0u);
      }
      // Zero means wrap and anything else clamp, in line with GR_SetTexRepeatExt, which passes 0
      // for repeat on.
      d.addressU = b.addressU[s] ? GPUTextureAddress::Clamp : GPUTextureAddress::Wrap;
      d.addressV = b.addressV[s] ? GPUTextureAddress::Clamp : GPUTextureAddress::Wrap;
      d.addressW = GPUTextureAddress::Clamp;
      d.mipLODBias = b.lodBias[s];
      d.maxAnisotropy = b.maxAnisotropy[s];
      d.comparisonFunc = GPUComparison::Never;
      for (float& c : d.borderColor) c = 0.0f;
      d.minLOD = b.minLOD[s];
      d.maxLOD = b.maxLOD[s];
      samplers[s] = CachedFor(samplerCache, samplerCacheNext, dev, d, SameSampler, "");
      flags &= ~(SMF_SAMPLER0 << s);
      highest = s;
    }
    // One call binds the range from 0 to the highest changed sampler. If just sampler 3 changed, 0
    // to 2 are bound again with the objects they already had.
    if (highest >= 0) ctx->PSSetSamplers(0, static_cast<uint32_t>(highest + 1), samplers);
  }
  // The loop above has cleared the sampler bits it handled, so they can stay in the mask. In the
  // other branch, constant buffer groups remain marked because they were not refreshed.
  if (updateConstantBuffers) flags &= SMF_SAMPLERS;
  else flags &= SMF_MATRICES | SMF_ALPHATEST | SMF_FOG | SMF_LIGHTS;
}

// Drops the manager's own references and those of the caches; an object in both places needs both
// releases. Pointers become null, so EnsureBuffer and CachedFor make new objects for the next
// device. The flags are not touched.
void StateManagerM::ReleaseAll() {
  ReleaseObject(matricesCB);
  ReleaseObject(alphaTestCB);
  ReleaseObject(fogCB);
  ReleaseObject(lightsCB);
  // New buffers will start without these bytes, so the record of what was uploaded must go with
  // the old ones.
  matricesData.size = alphaTestData.size = fogData.size = lightsData.size = 0;
  ReleaseObject(blend);
  ReleaseObject(depthStencil);
  ReleaseObject(rasterizer);
  for (GPUSamplerState*& s : samplers) ReleaseObject(s);
  for (GPUSamplerState*& s : samplerCache) ReleaseObject(s);
  for (GPUBlendState*& s : blendCache) ReleaseObject(s);
  for (GPUDepthStencilState*& s : depthStencilCache) ReleaseObject(s);
  for (GPURasterizerState*& s : rasterizerCache) ReleaseObject(s);
  samplerCacheNext = blendCacheNext = depthStencilCacheNext = rasterizerCacheNext = 0;
}

// ---------------------------------------------------------------------------
// Setters.
void GR_SetAlphaTest(bool enable) {
  if (g_GR.device) GPUState_SetRenderState(GPURS_ALPHATESTENABLE, enable ? 1 : 0);
}
void GR_SetAlphaTestRef(int ref) { GPUState_SetRenderState(GPURS_ALPHAREF, static_cast<uint32_t>(ref)); }

// Unknown modes, including 0, use the default pair of source 5 and destination 6.
void GR_SetBlendMode(int mode) {
  uint32_t src = 5, dest = 6;
  switch (mode) {
    case 1: src = 5; dest = 2; break;
    case 2: src = 5; dest = 4; break;
    case 3: src = 1; dest = 4; break;
    default: break;
  }
  GR_SetBlendModeExt(static_cast<int>(src), static_cast<int>(dest));
}

// Colour and alpha get the same factors, though the alpha mapping may still turn them into
// different ones.
void GR_SetBlendModeExt(int src, int dest) {
  GPUState_SetRenderState(GPURS_SRCBLEND, static_cast<uint32_t>(src));
  GPUState_SetRenderState(GPURS_SRCBLENDALPHA, static_cast<uint32_t>(src));
  GPUState_SetRenderState(GPURS_DESTBLEND, static_cast<uint32_t>(dest));
  GPUState_SetRenderState(GPURS_DESTBLENDALPHA, static_cast<uint32_t>(dest));
}

void GR_SetColourWriteEnable(bool red, bool green, bool blue, bool alpha) {
  // One bit per channel, red lowest: red and blue alone give 1 + 4 = 5.
  GPUState_SetRenderState(GPURS_COLORWRITEENABLE, (red ? 1u : 0u) + (green ? 2u : 0u) + (blue ? 4u : 0u) + (alpha ? 8u : 0u));
}

void GR_SetCulling(bool on) { GPUState_SetRenderState(GPURS_CULLMODE, on ? 2 : 0); }

// Remembers all arguments even when fog is off, so GR_ResetRenderStates can repeat the call. When
// off, the switch alone is written and the other fog states keep their values.
void GR_SetFog(bool on, uint32_t colour, double start, double end) {
  s_fogOn = on;
  s_fogColour = colour | 0xFF000000u;
  // Start and end pass through 16-bit signed integers.
  s_fogStart = static_cast<float>(static_cast<int16_t>(static_cast<int32_t>(start)));
  // Fractions are cut and large values wrap: 10.7 becomes 10, and 40000 becomes -25536.
  s_fogEnd = static_cast<float>(static_cast<int16_t>(static_cast<int32_t>(end)));
  if (on) {
    GPUState_SetRenderState(GPURS_FOGENABLE, 1);
    GPUState_SetRenderState(GPURS_FOGTABLEMODE, 3);
    GPUState_SetRenderState(GPURS_FOGCOLOR, s_fogColour);
    GPUState_SetRenderStateFloat(GPURS_FOGSTART, s_fogStart);
    GPUState_SetRenderStateFloat(GPURS_FOGEND, s_fogEnd);
  } else {
    GPUState_SetRenderState(GPURS_FOGENABLE, 0);
  }
}

void GR_SetLighting(bool on) { GPUState_SetRenderState(GPURS_LIGHTING, on ? 1 : 0); }
void GR_SetShading(bool smooth) { GPUState_SetRenderState(GPURS_SHADEMODE, smooth ? 2 : 1); }
void GR_SetZWriteEnable(bool on) { GPUState_SetRenderState(GPURS_ZWRITEENABLE, on ? 1 : 0); }

// Depth testing needs both this option and 3D mode. The option is remembered outside 3D mode too,
// where 0 is written, and GR_ResetRenderStates combines the two again.
void GR_SetHidden(bool on) {
  s_hidden = on;
  GPUState_SetRenderState(GPURS_ZENABLE, (g_GR3DMode && on) ? 1 : 0);
}

void GR_SetTexFilter(bool on) {
  for (int s = 0; s < GPU_SAMPLER_COUNT; ++s) GR_SetTexFilterExt(s, on);
}

void GR_SetTexFilterExt(int s, bool on) {
  if (s < 0 || s >= GPU_SAMPLER_COUNT) return;
  s_texFilter[s] = on;
  GPUState_SetSamplerState(s, GPUSS_MAGFILTER, on ? 1 : 0);
  GPUState_SetSamplerState(s, GPUSS_MINFILTER, on ? 1 : 0);
}

void GR_SetTexRepeat(bool on) {
  for (int s = 0; s < GPU_SAMPLER_COUNT; ++s) GR_SetTexRepeatExt(s, on);
}

void GR_SetTexRepeatExt(int s, bool on) {
  if (s < 0 || s >= GPU_SAMPLER_COUNT) return;
  s_texRepeat[s] = on;
  GPUState_SetSamplerState(s, GPUSS_ADDRESSU, on ? 0 : 1);
  GPUState_SetSamplerState(s, GPUSS_ADDRESSV, on ? 0 : 1);
}

bool GR_GetAlphaTest() { return GPUState_GetRenderState(GPURS_ALPHATESTENABLE) != 0; }
int GR_GetAlphaTestRef() { return static_cast<int>(GPUState_GetRenderState(GPURS_ALPHAREF)); }
bool GR_GetTexFilter() { return s_texFilter[0]; }
bool GR_GetTexRepeat() { return s_texRepeat[0]; }

// Changes no state; it just draws what has been batched so far.
void GR_SetTextureBlending() {
  GR_FlushBatch();
}

// Puts the device into the default state with the remembered options applied on top.
// GR_D3D_ResetRenderStates has to come first: it turns blending off and the depth test on, and the
// calls after it override both.
void GR_ResetRenderStates() {
  if (!g_GR.device) return;
  GR_D3D_ResetRenderStates();
  GPUState_SetRenderState(GPURS_ALPHABLENDENABLE, 1);
  GPUState_SetRenderState(GPURS_ZENABLE, (g_GR3DMode && s_hidden) ? 1 : 0);
  GR_SetFog(s_fogOn, s_fogColour, static_cast<double>(static_cast<int32_t>(s_fogStart)),
            static_cast<double>(static_cast<int32_t>(s_fogEnd)));
  if (g_GR.context) {
    GR_ResetTextureStages();
    GR_D3D_SetStageBound(0, false);
  }
  // The filter comes from the global interpolation setting, which replaces the remembered
  // per-sampler choices. Repeat instead spreads sampler 0's remembered choice to all samplers.
  GR_SetTexFilter(g_GR.textureInterpolation);
  GR_FlushBatch();
  GR_SetTexRepeat(s_texRepeat[0]);
  GPUState_Flush();
}

// Changes the remembered values alone. Device state follows when GR_ResetRenderStates next reads
// them, apart from the filter, which it takes from g_GR.textureInterpolation.
void GR_D3D_ResetRememberedOptions() {
  s_hidden = true;
  for (int s = 0; s < GPU_SAMPLER_COUNT; ++s) {
    s_texFilter[s] = true;
    s_texRepeat[s] = false;
  }
  s_fogOn = false;
  s_fogColour = 0;
  s_fogStart = 0.0f;
  s_fogEnd = 1.0f;
}
