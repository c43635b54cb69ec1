// The render-state block: requested and applied render and sampler states with
// dirty bits and a 32-level stack, the backend state block they are handed to,
// and the state manager that builds device state objects from it.
#pragma once

#include <cstdint>

constexpr int GPU_RENDER_STATE_COUNT = 36;
constexpr int GPU_SAMPLER_COUNT = 8;
constexpr int GPU_SAMPLER_STATE_COUNT = 10;
constexpr int GPU_SAMPLER_FLAT_COUNT = GPU_SAMPLER_COUNT * GPU_SAMPLER_STATE_COUNT;
constexpr int GPU_STATE_STACK_DEPTH = 32;

// Render-state indices (D3D9-style numbering).
enum GPURenderState : int {
  GPURS_ZENABLE = 1, GPURS_FILLMODE = 2, GPURS_SHADEMODE = 3, GPURS_ZWRITEENABLE = 4,
  GPURS_ALPHATESTENABLE = 5, GPURS_SRCBLEND = 6, GPURS_DESTBLEND = 7, GPURS_CULLMODE = 8,
  GPURS_ZFUNC = 9, GPURS_ALPHAREF = 10, GPURS_ALPHAFUNC = 11, GPURS_ALPHABLENDENABLE = 12,
  GPURS_FOGENABLE = 13, GPURS_FOGCOLOR = 15, GPURS_FOGTABLEMODE = 16, GPURS_FOGSTART = 17,
  GPURS_FOGEND = 18, GPURS_LIGHTING = 21, GPURS_COLORWRITEENABLE = 24, GPURS_STENCILENABLE = 25,
  GPURS_STENCILFAIL = 26, GPURS_STENCILZFAIL = 27, GPURS_STENCILPASS = 28, GPURS_STENCILFUNC = 29,
  GPURS_STENCILREF = 30, GPURS_STENCILMASK = 31, GPURS_STENCILWRITEMASK = 32,
  GPURS_SEPARATEALPHABLENDENABLE = 33, GPURS_SRCBLENDALPHA = 34, GPURS_DESTBLENDALPHA = 35,
};
// Sampler-state indices.
enum GPUSamplerStateIndex : int {
  GPUSS_MAGFILTER = 0, GPUSS_MINFILTER = 1, GPUSS_ADDRESSU = 2, GPUSS_ADDRESSV = 3, GPUSS_MIPFILTER = 4,
  GPUSS_MINMIP = 5, GPUSS_MAXMIP = 6, GPUSS_MIPBIAS = 7, GPUSS_MAXANISO = 8, GPUSS_MIPENABLE = 9,
};

struct GPUStateRecord {
  uint64_t renderDirty;
  uint64_t samplerDirty[2];  // 80 bits: bit s * 10 + k
  uint32_t appliedRender[GPU_RENDER_STATE_COUNT];
  uint32_t appliedSampler[GPU_SAMPLER_FLAT_COUNT];
  uint32_t requestedRender[GPU_RENDER_STATE_COUNT];
  uint32_t requestedSampler[GPU_SAMPLER_FLAT_COUNT];
  bool combinedDirty;
  struct Level {
    uint32_t render[GPU_RENDER_STATE_COUNT];
    uint32_t sampler[GPU_SAMPLER_FLAT_COUNT];
  } stack[GPU_STATE_STACK_DEPTH];
  int stackDepth;
};
extern GPUStateRecord g_GPUState;

void GPUState_Init();
void GPUState_SetRenderState(int index, uint32_t value);
void GPUState_SetSamplerState(int sampler, int state, uint32_t value);
uint32_t GPUState_GetRenderState(int index);
uint32_t GPUState_GetSamplerState(int sampler, int state);
uint32_t GPUState_GetAppliedSamplerState(int sampler, int state);
void GPUState_SetRenderStateFloat(int index, float value);
float GPUState_GetRenderStateFloat(int index);
void GPUState_ApplyDirty();
void GPUState_Flush();
void GPUState_Push();
void GPUState_Pop();
inline bool GPUState_IsDirty() { return g_GPUState.combinedDirty; }

// ---------------------------------------------------------------------------
// Backend state block: device-level values the state objects are built from.
struct GR_BackendStateBlock {
  uint32_t srcBlend, destBlend, srcBlendAlpha, destBlendAlpha;  // device blend factors
  uint32_t colourWriteMask;
  uint8_t alphaBlendEnable, depthEnable;
  uint32_t depthFunc;  // device comparison
  uint8_t depthWriteEnable, lightingEnable;
  uint32_t cullMode, fillMode;  // device values
  uint32_t magFilter[GPU_SAMPLER_COUNT], minFilter[GPU_SAMPLER_COUNT], mipFilter[GPU_SAMPLER_COUNT];
  uint32_t addressU[GPU_SAMPLER_COUNT], addressV[GPU_SAMPLER_COUNT];
  float minLOD[GPU_SAMPLER_COUNT], maxLOD[GPU_SAMPLER_COUNT], lodBias[GPU_SAMPLER_COUNT];
  uint32_t maxAnisotropy[GPU_SAMPLER_COUNT];
  uint8_t alphaTestEnable;
  uint32_t alphaRef;
  uint8_t fogEnable;
  uint32_t fogColour;
  float fogStart, fogEnd;
  uint8_t stencilEnable;
  uint32_t stencilRef, stencilReadMask, stencilWriteMask;
  uint32_t stencilFunc, stencilFail, stencilDepthFail, stencilPass;  // device values
};
extern GR_BackendStateBlock g_GRBackend;
extern GR_BackendStateBlock g_GRBackendSaved;
extern bool g_GRLightingEnabled;  // read by the draw call

void GR_D3D_SetRenderState(int index, uint32_t value);
void GR_D3D_SetSamplerState(int sampler, int state, uint32_t value);
void GR_D3D_ResetRenderStates();
void GR_D3D_SaveStateBlock();
void GR_D3D_RestoreStateBlock();
// Texture binding tells the state manager which stages have a texture; a
// sampler object is only rebuilt for a stage with one.
void GR_D3D_SetStageBound(int stage, bool bound);

// Mapping of the engine's numbers to device values.
uint32_t GR_D3D_MapBlendColour(uint32_t factor);
uint32_t GR_D3D_MapBlendAlpha(uint32_t factor);
uint32_t GR_D3D_MapStencilOp(uint32_t op);
uint32_t GR_D3D_MapComparison(uint32_t func);

// ---------------------------------------------------------------------------
enum : uint32_t {
  SMF_MATRICES = 0x1, SMF_BLEND = 0x2, SMF_DEPTHSTENCIL = 0x4, SMF_RASTERIZER = 0x8, SMF_SAMPLER0 = 0x10,
  SMF_SAMPLERS = 0xFF0, SMF_ALPHATEST = 0x1000, SMF_FOG = 0x2000, SMF_LIGHTS = 0x4000,
  SMF_ALL = 0x7FFF,
};

// The light state the lights constant buffer is built from (kept by the light
// built-ins).
struct GR_LightState {
  struct Light {
    uint8_t enabled;
    int kind;  // 0 directional, 1 point
    float xyz[3];
    float range;
    float colour[4];
  } lights[8];
  float ambient[4];
};

// The constant buffers as GLSL 330 std140 blocks (byte layouts as filled here;
// matrices use the engine's row-vector order, so declare them row_major and
// multiply the vector on the left):
//   layout(std140, row_major) uniform VSConstants0 {   // 192 bytes
//     mat4 tq_World; mat4 tq_WorldView; mat4 tq_WorldViewProjection; };
//   layout(std140) uniform VSConstants1 {              // 16 bytes
//     int tq_LightingEnabled; int tq_FogEnabled; float tq_FogStart; float tq_FogScale; };
//   layout(std140) uniform VSConstants2 {              // 528 bytes
//     vec4 tq_AmbientColour;
//     vec4 tq_DirLights[16];    // per light: (x, y, z, range), colour
//     vec4 tq_PointLights[16]; };
//   layout(std140) uniform PSConstants0 {              // 32 bytes
//     int tq_PSFogEnabled; float tq_FogR; float tq_FogG; float tq_FogB;
//     int tq_AlphaTestEnabled; float tq_AlphaRef; };
//   e.g. gl_Position = vec4(inPos, 1.0) * tq_WorldViewProjection;
class GPUBlendState;
class GPUDepthStencilState;
class GPURasterizerState;
class GPUSamplerState;
class GPUBuffer;

struct StateManagerM {
  uint32_t flags = 0;
  GPUBlendState* blend = nullptr;
  GPUDepthStencilState* depthStencil = nullptr;
  GPURasterizerState* rasterizer = nullptr;
  GPUSamplerState* samplers[GPU_SAMPLER_COUNT] = {};
  GPUBuffer* matricesCB = nullptr;   // vertex slot 0, 192 bytes
  GPUBuffer* alphaTestCB = nullptr;  // pixel slot 0, 32 bytes
  GPUBuffer* fogCB = nullptr;        // vertex slot 1, 16 bytes
  GPUBuffer* lightsCB = nullptr;     // vertex slot 2, 528 bytes
  // What each of the four constant buffers was last given (size 0: nothing
  // yet): a refresh that computes the same bytes leaves the buffer alone.
  struct Uploaded {
    uint32_t size = 0;
    uint8_t bytes[528];
  } matricesData, alphaTestData, fogData, lightsData;
  bool stageBound[GPU_SAMPLER_COUNT] = {};
  // Sampler objects made so far, one per description, each holding a
  // reference: a stage is marked on every bind of a texture, and the same
  // description finds its object here instead of a device sampler being made
  // and deleted on each flush. The oldest entry gives way when all are taken.
  static constexpr int kSamplerCacheSize = 16;
  GPUSamplerState* samplerCache[kSamplerCacheSize] = {};
  int samplerCacheNext = 0;
  // The same for the blend, depth-stencil and rasterizer objects: a flush
  // that asks for a description met before binds the object made for it.
  static constexpr int kStateCacheSize = 16;
  GPUBlendState* blendCache[kStateCacheSize] = {};
  GPUDepthStencilState* depthStencilCache[kStateCacheSize] = {};
  GPURasterizerState* rasterizerCache[kStateCacheSize] = {};
  int blendCacheNext = 0, depthStencilCacheNext = 0, rasterizerCacheNext = 0;

  void Flush(bool updateConstantBuffers);
  void ReleaseAll();
  void SetAll() { flags |= SMF_ALL; }
};
extern StateManagerM g_StateManager;

// ---------------------------------------------------------------------------
// Setters used by the draw state and the graphics built-ins.
void GR_SetAlphaTest(bool enable);
void GR_SetAlphaTestRef(int ref);
void GR_SetBlendMode(int mode);
void GR_SetBlendModeExt(int src, int dest);
void GR_SetColourWriteEnable(bool red, bool green, bool blue, bool alpha);
void GR_SetCulling(bool on);
void GR_SetFog(bool on, uint32_t colour, double start, double end);
void GR_SetLighting(bool on);
void GR_SetShading(bool smooth);
void GR_SetZWriteEnable(bool on);
void GR_SetHidden(bool on);
void GR_SetTexFilter(bool on);
void GR_SetTexFilterExt(int sampler, bool on);
void GR_SetTexRepeat(bool on);
void GR_SetTexRepeatExt(int sampler, bool on);
bool GR_GetAlphaTest();
int GR_GetAlphaTestRef();
bool GR_GetTexFilter();
bool GR_GetTexRepeat();
void GR_SetTextureBlending();
void GR_ResetRenderStates();
// Filter on, repeat off for every sampler, fog off (part of GPUState_Init).
void GR_D3D_ResetRememberedOptions();
// 3D mode (perspective and hidden-surface use), owned by the matrices; the
// render-state reset reads it.
extern bool g_GR3DMode;
