// The built-in shader pairs and input layouts, input layouts for user formats,
// and the device draw.
#include <cstring>
#include <string>
#include <vector>

#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_Shader.h"
#include "Files/Graphics_API/GR_Textures.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Files/Graphics_API/VertexFormat.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// Vertex constants shared by every pair: the matrices (slot 0) and the material
// switches (slot 1). Matrices are row-major and points row vectors.
#define GR_VS_HEADER                                                                 \
  "#version 330 core\n"                                                              \
  "layout(std140, row_major) uniform VSConstants0 {\n"                               \
  "  mat4 worldmat;\n  mat4 worldviewmat;\n  mat4 worldviewprojmat;\n};\n"           \
  "layout(std140) uniform VSConstants1 {\n"                                          \
  "  int lightingenable;\n  int fogenable;\n  float fogstart;\n  float rcpfogrange;\n} vsMaterial;\n"

#define GR_VS_FOG \
  "  vFog = vsMaterial.fogenable != 0 ? ((p * worldviewmat).z - vsMaterial.fogstart) * vsMaterial.rcpfogrange : 0.0;\n"

const char kVS1[] = GR_VS_HEADER
    "layout(location = 0) in vec3 inPos;\n"
    "layout(location = 1) in vec3 inNormal;\n"
    "layout(location = 2) in vec4 inColour;\n"
    "layout(location = 3) in vec2 inUV;\n"
    "out vec4 vColour;\nout vec2 vUV;\nout float vFog;\n"
    "void main() {\n"
    "  vec4 p = vec4(inPos, 1.0);\n"
    "  gl_Position = p * worldviewprojmat;\n"
    "  vColour = inColour;\n  vUV = inUV;\n" GR_VS_FOG "}\n";

const char kVS2[] = GR_VS_HEADER
    "layout(std140) uniform VSConstants2 {\n"
    "  vec4 ambientcol;\n  vec4 dirlights[16];\n  vec4 pointlights[16];\n};\n"
    "layout(location = 0) in vec3 inPos;\n"
    "layout(location = 1) in vec3 inNormal;\n"
    "layout(location = 2) in vec4 inColour;\n"
    "layout(location = 3) in vec2 inUV;\n"
    "out vec4 vColour;\nout vec2 vUV;\nout float vFog;\n"
    "void main() {\n"
    "  vec4 p = vec4(inPos, 1.0);\n"
    "  gl_Position = p * worldviewprojmat;\n"
    "  vColour = inColour;\n"
    "  if (vsMaterial.lightingenable != 0) {\n"
    "    vec3 n = normalize(inNormal * mat3(worldmat));\n"
    "    vec3 wp = (p * worldmat).xyz;\n"
    "    vec3 light = vec3(0.0);\n"
    "    for (int i = 0; i < 8; ++i)\n"
    "      light += max(0.0, dot(-n, dirlights[2 * i].xyz)) * dirlights[2 * i + 1].rgb;\n"
    "    for (int i = 0; i < 8; ++i) {\n"
    "      vec3 d = wp - pointlights[2 * i].xyz;\n"
    "      float len = length(d);\n"
    "      if (len < pointlights[2 * i].w)\n"
    "        light += max(0.0, dot(-n, d / len)) * pointlights[2 * i + 1].rgb;\n"
    "    }\n"
    "    vColour = vec4(min(light * inColour.rgb + ambientcol.rgb, vec3(1.0)), inColour.a);\n"
    "  }\n"
    "  vUV = inUV;\n" GR_VS_FOG "}\n";

const char kVS3[] = GR_VS_HEADER
    "layout(location = 0) in vec3 inPos;\n"
    "layout(location = 1) in vec4 inColour;\n"
    "out vec4 vColour;\nout float vFog;\n"
    "void main() {\n"
    "  vec4 p = vec4(inPos, 1.0);\n"
    "  gl_Position = p * worldviewprojmat;\n"
    "  vColour = inColour;\n" GR_VS_FOG "}\n";

const char kVS4[] = GR_VS_HEADER
    "layout(location = 0) in vec3 inPos;\n"
    "layout(location = 1) in vec4 inColour;\n"
    "layout(location = 2) in vec2 inUV;\n"
    "out vec4 vColour;\nout vec2 vUV;\nout float vFog;\n"
    "void main() {\n"
    "  vec4 p = vec4(inPos, 1.0);\n"
    "  gl_Position = p * worldviewprojmat;\n"
    "  vColour = inColour;\n  vUV = inUV;\n" GR_VS_FOG "}\n";

#define GR_PS_HEADER                                                                         \
  "#version 330 core\n"                                                                      \
  "layout(std140) uniform PSConstants0 {\n"                                                  \
  "  int fogenable;\n  float fogcolr;\n  float fogcolg;\n  float fogcolb;\n"                 \
  "  int alphatestenable;\n  float alpharef;\n} psMaterial;\n"                                          \
  "in vec4 vColour;\nin float vFog;\nout vec4 outColour;\n"

#define GR_PS_TAIL                                                                            \
  "  if (psMaterial.alphatestenable != 0 && c.a <= psMaterial.alpharef) discard;\n"                                 \
  "  if (psMaterial.fogenable != 0)\n"                                                         \
  "    c.rgb = c.rgb + clamp(vFog, 0.0, 1.0) * (vec3(psMaterial.fogcolr, psMaterial.fogcolg, psMaterial.fogcolb) - c.rgb);\n" \
  "  outColour = c;\n}\n"

const char kPSTextured[] = GR_PS_HEADER
    "in vec2 vUV;\nuniform sampler2D Texture0;\n"
    "void main() {\n"
    "  vec4 c = texture(Texture0, vUV) * vColour;\n" GR_PS_TAIL;

const char kPSColour[] = GR_PS_HEADER
    "void main() {\n"
    "  vec4 c = vColour;\n" GR_PS_TAIL;

// The same two pixel stages with alpha test and fog both off, the state
// nearly every 2D draw runs in: the written colour is the same, and the
// rasteriser runs no per-pixel test or blend of its own for them.
const char kPSTexturedPlain[] =
    "#version 330 core\nin vec4 vColour;\nin vec2 vUV;\nout vec4 outColour;\nuniform sampler2D Texture0;\n"
    "void main() { outColour = texture(Texture0, vUV) * vColour; }\n";
const char kPSColourPlain[] =
    "#version 330 core\nin vec4 vColour;\nout vec4 outColour;\nvoid main() { outColour = vColour; }\n";
// Indices of s_quadIndexQuads quads of four vertices: {0, 1, 2, 2, 3, 0} + 4k,
// 16-bit up to GR_MAX_INDEXED_QUADS quads, 32-bit once a batch of more quads
// has needed a longer list. The first list is short (most frames draw few
// quads a batch; the software renderer keeps a copy of every list) and is
// made longer when a batch first needs it.
constexpr int kFirstQuadIndexList = 1024;
GPUBuffer* s_quadIndices = nullptr;
int s_quadIndexQuads = 0;
GPUFormat s_quadIndexFormat = GPUFormat::R16_UInt;
GPUShader* s_psTexturedPlain = nullptr;
GPUShader* s_psColourPlain = nullptr;

struct Pair {
  const char* vsSource;
  uint32_t vsSize;
  const char* psSource;
  GR_ShaderInput inputs[4];
  int inputCount;
  GPUShader* vs;
  GPUShader* ps;
  GR_InputLayoutCache cache;
  bool vsCompiled, psCompiled;  // compiled (or tried) on this device
};

Pair s_pairs[5] = {
    {},
    {kVS1, sizeof kVS1 - 1, kPSTextured, {{1, 0}, {3, 0}, {2, 0}, {4, 0}}, 4, nullptr, nullptr, {}, false, false},
    {kVS2, sizeof kVS2 - 1, kPSTextured, {{1, 0}, {3, 0}, {2, 0}, {4, 0}}, 4, nullptr, nullptr, {}, false, false},
    {kVS3, sizeof kVS3 - 1, kPSColour, {{1, 0}, {2, 0}}, 2, nullptr, nullptr, {}, false, false},
    {kVS4, sizeof kVS4 - 1, kPSTextured, {{1, 0}, {2, 0}, {4, 0}}, 3, nullptr, nullptr, {}, false, false},
};
bool s_blobsKept = false;
bool s_plainCompiled[2] = {false, false};  // the textured and the colour pixel stage without fog or alpha test

GPUInputLayout* s_layout36 = nullptr;
GPUInputLayout* s_layout16 = nullptr;
GPUInputLayout* s_layout24 = nullptr;
// The 36-byte layout as pair 3 reads it (position and colour only): vertex
// inputs are matched by position in the layout, not by name.
GPUInputLayout* s_layout36Colour = nullptr;

template <typename T>
void ReleaseObject(T*& o) {
  if (o) o->Release();
  o = nullptr;
}

GPUPrimitive Topology(int prim) {
  switch (prim) {
    case PR_LINELIST: return GPUPrimitive::LineList;
    case PR_LINESTRIP: return GPUPrimitive::LineStrip;
    case PR_TRIANGLELIST: return GPUPrimitive::TriangleList;
    case PR_TRIANGLESTRIP: return GPUPrimitive::TriangleStrip;
    default: return GPUPrimitive::PointList;
  }
}

GPUInputLayout* MakeLayout(const GPUInputElementDesc* e, uint32_t n) {
  GPUInputLayout* layout = nullptr;
  if (g_GR.device)
    GR_CHECK(g_GR.device->CreateInputLayout(e, n, &layout), "GR_D3D_Device->CreateInputLayout");
  return layout;
}

// The shaders are compiled when a draw first needs them: a game that never
// lights, never draws untextured or never fogs never builds those stages (a
// software renderer spends memory on every program it builds).
GPUShader* PairStage(int index, bool vertex) {
  Pair& p = s_pairs[index];
  bool& compiled = vertex ? p.vsCompiled : p.psCompiled;
  GPUShader*& shader = vertex ? p.vs : p.ps;
  if (!compiled && g_GR.device) {
    compiled = true;
    std::string log;
    if (vertex)
      GR_CHECK(g_GR.device->CreateVertexShader(p.vsSource, &shader, &log), "GR_D3D_Device->CreateVertexShader");
    else
      GR_CHECK(g_GR.device->CreatePixelShader(p.psSource, &shader, &log), "GR_D3D_Device->CreatePixelShader");
    if (!shader) g_DebugConsole->Output("%s\n", log.c_str());
  }
  return shader;
}

GPUShader* PlainPixelShader(bool colour) {
  GPUShader*& shader = colour ? s_psColourPlain : s_psTexturedPlain;
  bool& compiled = s_plainCompiled[colour ? 1 : 0];
  if (!compiled && g_GR.device) {
    compiled = true;
    std::string log;
    GR_CHECK(g_GR.device->CreatePixelShader(colour ? kPSColourPlain : kPSTexturedPlain, &shader, &log),
             "GR_D3D_Device->CreatePixelShader");
  }
  return shader;
}

// The quad index list for `quads` quads (in place of the one there was); its
// indices are 32-bit where 16 bits cannot number the vertices.
template <typename Index>
std::vector<Index> QuadIndices(int quads) {
  std::vector<Index> indices(static_cast<size_t>(quads) * 6);
  for (int q = 0; q < quads; ++q) {
    const auto v = static_cast<Index>(q * 4);
    Index* i = indices.data() + static_cast<size_t>(q) * 6;
    i[0] = v;
    i[1] = static_cast<Index>(v + 1);
    i[2] = static_cast<Index>(v + 2);
    i[3] = static_cast<Index>(v + 2);
    i[4] = static_cast<Index>(v + 3);
    i[5] = v;
  }
  return indices;
}

bool MakeQuadIndices(int quads) {
  GPUDevice* dev = g_GR.device;
  if (!dev || quads <= 0) return false;
  const bool wide = quads > GR_MAX_INDEXED_QUADS;
  std::vector<uint16_t> narrow;
  std::vector<uint32_t> broad;
  if (wide) broad = QuadIndices<uint32_t>(quads);
  else narrow = QuadIndices<uint16_t>(quads);
  GPUBufferDesc d;
  d.byteWidth = static_cast<uint32_t>(wide ? broad.size() * sizeof(uint32_t) : narrow.size() * sizeof(uint16_t));
  d.usage = GPUUsage::Immutable;
  d.bindFlags = GPU_BIND_INDEX_BUFFER;
  GPUBuffer* made = nullptr;
  GR_CHECK(dev->CreateBuffer(d, wide ? static_cast<const void*>(broad.data()) : narrow.data(), &made),
           "GR_D3D_Device->CreateBuffer");
  if (!made) return false;
  ReleaseObject(s_quadIndices);
  s_quadIndices = made;
  s_quadIndexQuads = quads;
  s_quadIndexFormat = wide ? GPUFormat::R32_UInt : GPUFormat::R16_UInt;
  return true;
}

// The element a plain layout gives a usage: false when it has none.
bool PlainElement(int format, int usage, GPUFormat* fmt, uint32_t* offset) {
  struct E {
    int format, usage;
    GPUFormat f;
    uint32_t offset;
  };
  static const E kPlain[] = {
      {16, VU_POSITION, GPUFormat::R32G32B32_Float, 0},  {16, VU_COLOUR, GPUFormat::R8G8B8A8_UNorm, 12},
      {24, VU_POSITION, GPUFormat::R32G32B32_Float, 12}, {24, VU_COLOUR, GPUFormat::R8G8B8A8_UNorm, 8},
      {24, VU_TEXCOORD, GPUFormat::R32G32_Float, 0},     {36, VU_POSITION, GPUFormat::R32G32B32_Float, 0},
      {36, VU_NORMAL, GPUFormat::R32G32B32_Float, 12},   {36, VU_COLOUR, GPUFormat::R8G8B8A8_UNorm, 24},
      {36, VU_TEXCOORD, GPUFormat::R32G32_Float, 28},
  };
  for (const E& e : kPlain)
    if (e.format == format && e.usage == usage) {
      *fmt = e.f;
      *offset = e.offset;
      return true;
    }
  return false;
}

}  // namespace

void GR_InputLayoutCache_Release(GR_InputLayoutCache* cache) {
  for (int i = 0; i < cache->count; ++i) ReleaseObject(cache->entries[i].layout);
  if (cache->entries) MEM_FREE(cache->entries);
  cache->entries = nullptr;
  cache->count = 0;
  cache->last = -1;
}

GPUInputLayout* GR_CreateInputLayout(int format, GR_InputLayoutCache* cache, const GR_ShaderInput* inputs,
                                     int inputCount, const void* vsBlob, uint32_t vsBlobSize) {
  if (!cache || !inputs || !vsBlob) return nullptr;
  if (cache->last >= 0 && cache->last < cache->count && cache->entries[cache->last].format == format)
    return cache->entries[cache->last].layout;
  for (int i = 0; i < cache->count; ++i)
    if (cache->entries[i].format == format) {
      cache->last = i;
      return cache->entries[i].layout;
    }

  GPUInputElementDesc elements[16];
  uint32_t n = 0;
  const bool user = (format & VERTEX_FORMAT_USER_BIT) != 0;
  const VertexFormat* vf = user ? VertexFormat_Get(format) : nullptr;
  for (int i = 0; i < inputCount && n < 16; ++i) {
    const int usage = inputs[i].usage;
    const char* name = VertexFormat_UsageName(usage);
    if (!name) continue;
    if (user) {
      if (!vf || !vf->inputs) continue;
      for (int k = 0; k < vf->elementCount; ++k) {
        const VertexInputDesc& d = vf->inputs[k];
        if (d.usage == usage && d.semanticIndex == inputs[i].semanticIndex) {
          elements[n++] = GPUInputElementDesc{name, inputs[i].semanticIndex, d.format, 0, d.byteOffset};
          break;
        }
      }
    } else if (inputs[i].semanticIndex == 0) {
      GPUFormat f;
      uint32_t offset;
      if (PlainElement(format, usage, &f, &offset)) elements[n++] = GPUInputElementDesc{name, 0, f, 0, offset};
    }
  }
  GPUInputLayout* layout = nullptr;
  if (n > 0 && g_GR.device) {
    if (GPU_Failed(g_GR.device->CreateInputLayout(elements, n, &layout)) || !layout) {
      g_ReleaseConsole->Output(
          "Could not generate input layout (is there a mismatch between your shader and vertex format?)\n");
      layout = nullptr;
    }
  }
  cache->entries = static_cast<GR_InputLayoutCache::Entry*>(
      MEM_REALLOC(cache->entries, sizeof(GR_InputLayoutCache::Entry) * static_cast<size_t>(cache->count + 1)));
  cache->entries[cache->count++] = GR_InputLayoutCache::Entry{format, layout};
  return layout;
}

void GR_DynVB_ReleaseAll() {
  GR_VertexBatch_ReleaseRing();
  ReleaseObject(s_layout36);
  ReleaseObject(s_layout16);
  ReleaseObject(s_layout24);
  ReleaseObject(s_layout36Colour);
  for (Pair& p : s_pairs) {
    ReleaseObject(p.vs);
    ReleaseObject(p.ps);
    GR_InputLayoutCache_Release(&p.cache);
    p.vsCompiled = p.psCompiled = false;
  }
  ReleaseObject(s_quadIndices);
  s_quadIndexQuads = 0;
  ReleaseObject(s_psTexturedPlain);
  ReleaseObject(s_psColourPlain);
  s_plainCompiled[0] = s_plainCompiled[1] = false;
  s_blobsKept = false;
}

void GR_CreateBuiltinShaders() {
  GR_DynVB_ReleaseAll();
  GPUDevice* dev = g_GR.device;
  if (!dev) return;
  MakeQuadIndices(kFirstQuadIndexList);
  s_blobsKept = true;
  const GPUInputElementDesc l36[] = {
      {"POSITION", 0, GPUFormat::R32G32B32_Float, 0, 0},
      {"NORMAL", 0, GPUFormat::R32G32B32_Float, 0, 12},
      {"COLOR", 0, GPUFormat::R8G8B8A8_UNorm, 0, 24},
      {"TEXCOORD", 0, GPUFormat::R32G32_Float, 0, 28},
  };
  const GPUInputElementDesc l16[] = {
      {"POSITION", 0, GPUFormat::R32G32B32_Float, 0, 0},
      {"COLOR", 0, GPUFormat::R8G8B8A8_UNorm, 0, 12},
  };
  const GPUInputElementDesc l24[] = {
      {"POSITION", 0, GPUFormat::R32G32B32_Float, 0, 12},
      {"COLOR", 0, GPUFormat::R8G8B8A8_UNorm, 0, 8},
      {"TEXCOORD", 0, GPUFormat::R32G32_Float, 0, 0},
  };
  const GPUInputElementDesc l36c[] = {
      {"POSITION", 0, GPUFormat::R32G32B32_Float, 0, 0},
      {"COLOR", 0, GPUFormat::R8G8B8A8_UNorm, 0, 24},
  };
  s_layout36 = MakeLayout(l36, 4);
  s_layout16 = MakeLayout(l16, 2);
  s_layout24 = MakeLayout(l24, 3);
  s_layout36Colour = MakeLayout(l36c, 2);
}

namespace {
// Binds what a draw of format's vertices from buffer needs and draws: count
// vertices, or count indices of the quad index list when indexed.
bool DrawWith(int prim, int count, uint32_t byteOffset, int format, GPUBuffer* buffer, bool indexed) {
  GPUContext* ctx = g_GR.context;
  if (!ctx) return false;
  const uint32_t stride = static_cast<uint32_t>(GR_FormatStride(format));
  GPUShader* vs = nullptr;
  GPUShader* ps = nullptr;
  GPUInputLayout* layout = nullptr;
  bool builtin = false;
  bool hasProgram = false;
  if (Shader_CurrentForDraw(format, &hasProgram, &vs, &ps, &layout)) {
    if (hasProgram) {
      g_StateManager.flags |= 0x7001;
    } else {
      vs = PairStage(3, true);
      ps = PairStage(3, false);
      layout = s_layout36Colour;
    }
  } else {
    builtin = true;
    int pair = 3;
    if (format == 16) {
      layout = s_layout16;
    } else if (format == 24) {
      layout = s_layout24;
      pair = 4;
    } else if (format == 36) {
      layout = s_layout36;
      pair = g_GRLightingEnabled ? 2 : 1;
    } else if (!(format & VERTEX_FORMAT_USER_BIT)) {
      layout = s_layout36Colour;
    } else {
      const VertexFormat* vf = VertexFormat_Get(format);
      const int mask = vf ? vf->usageMask : 0;
      int cached = 0;
      if (mask == 6) {
        cached = 3;
      } else if (mask == 22) {
        cached = pair = 4;
      } else if (mask == 30) {
        cached = pair = g_GRLightingEnabled ? 2 : 1;
      }
      if (cached) {
        Pair& p = s_pairs[cached];
        layout = GR_CreateInputLayout(format, &p.cache, p.inputs, p.inputCount, s_blobsKept ? p.vsSource : nullptr,
                                      p.vsSize);
      } else {
        layout = s_layout36Colour;
      }
    }
    // Without alpha test and fog the plain pixel stage does the same work; the
    // full one stands in where the plain one did not compile.
    const bool plain = !g_GRBackend.alphaTestEnable && !g_GRBackend.fogEnable;
    ps = nullptr;
    if (plain && pair == 3) {
      // An untextured draw samples the white texture through the textured
      // stages: the same colour (the texture coordinate its vertices lack
      // reads as 0), and the renderer builds no programs for the colour pair.
      vs = PairStage(4, true);
      ps = vs ? PlainPixelShader(false) : nullptr;
      if (ps) GR_SetTexture(0, nullptr);
    }
    if (!ps) {
      vs = PairStage(pair, true);
      if (plain) ps = PlainPixelShader(pair == 3);
    }
    if (!ps) ps = PairStage(pair, false);
  }
  if (!layout) {
    g_ReleaseConsole->Output("Draw failed due to invalid input layout\n");
    return false;
  }
  ctx->IASetVertexBuffers(0, 1, &buffer, &stride, &byteOffset);
  ctx->IASetPrimitiveTopology(Topology(prim));
  ctx->IASetInputLayout(layout);
  ctx->VSSetShader(vs);
  ctx->PSSetShader(ps);
  g_StateManager.Flush(builtin);
  if (indexed) {
    ctx->IASetIndexBuffer(s_quadIndices, s_quadIndexFormat, 0);
    ctx->DrawIndexed(static_cast<uint32_t>(count), 0, 0);
  } else {
    ctx->Draw(static_cast<uint32_t>(count), 0);
  }
  return true;
}
}  // namespace

void GR_DrawPrimitive(int prim, int count, uint32_t byteOffset, int format, GPUBuffer* buffer) {
  DrawWith(prim, count, byteOffset, format, buffer, false);
}

bool GR_HasQuadIndices() { return s_quadIndices != nullptr; }

bool GR_DrawQuadsIndexed(int quads, uint32_t byteOffset, int format, GPUBuffer* buffer) {
  if (!s_quadIndices || quads <= 0 || quads > GR_MAX_BATCH_QUADS) return false;
  // A longer list is made once, twice as long as the batch needs, so that a
  // batch growing frame by frame does not make one every frame.
  if (quads > s_quadIndexQuads && !MakeQuadIndices(quads > GR_MAX_BATCH_QUADS / 2 ? GR_MAX_BATCH_QUADS : quads * 2))
    return false;
  return DrawWith(PR_TRIANGLELIST, quads * 6, byteOffset, format, buffer, true);
}

void GR_DrawVertexBuffer(int prim, int count, uint32_t byteOffset, int format, GR_D3DTexture* texture,
                         GR_DynVB* vb) {
  if (!vb) return;
  GR_FlushBatch();
  if (const int stage = Shader_BaseTextureStage(); stage >= 0) GR_SetTexture(stage, texture);
  GR_DrawPrimitive(prim, count, byteOffset, format, vb->buffer);
  ++g_GRDrawCalls;
}
