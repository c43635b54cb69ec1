// The immediate context over OpenGL: bindings, state application, clears,
// draws, updates and read-back.
#include <cstring>
#include <string>

#include "Linux/GPU/GLDevice.h"
#include "Linux/GPU/GLFunctions.h"
#include "Linux/GPU/GPUFormats.h"

namespace {
const GPUBlendDesc kDefaultBlend{};
const GPUDepthStencilDesc kDefaultDepth{};
const GPURasterizerDesc kDefaultRaster{};
const GPUDepthStencilDesc kNoDepth = [] {
  GPUDepthStencilDesc d;
  d.depthEnable = false;
  d.stencilEnable = false;
  return d;
}();
constexpr GLuint kPixelBlockBase = 8;  // uniform-buffer binding of pixel slot 0

bool ParseSlot(const char* name, const char* prefix, int* slot) {
  size_t n = std::strlen(prefix);
  if (std::strncmp(name, prefix, n) != 0) return false;
  const char* p = name + n;
  if (*p < '0' || *p > '7' || p[1] != '\0') return false;
  *slot = *p - '0';
  return true;
}
}  // namespace

GLContext::GLContext(GLDevice* device) : m_device(device), m_state(device->State()) {
  gl::GenFramebuffers(1, &m_drawFbo);
  gl::GenFramebuffers(1, &m_readFbo);
  gl::GenFramebuffers(1, &m_readFbo2);
  m_state.BindDrawFramebuffer(m_drawFbo);
  ApplyBlend();
  ApplyDepthStencil();
  ApplyRasterizer();
  // GL starts with the scissor box at the first window size; start from the
  // rectangle this context reports instead.
  ApplyScissor();
}

GLContext::~GLContext() {
  for (const Program& p : m_programs) {
    m_state.ForgetProgram(p.name);
    gl::DeleteProgram(p.name);
  }
  m_programs.clear();
  gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
  GLuint fbos[3] = {m_drawFbo, m_readFbo, m_readFbo2};
  gl::DeleteFramebuffers(3, fbos);
  m_state.Reset();
}

void GLContext::Forget(const GPUObject* o) {
  if (const auto* shader = dynamic_cast<const GPUShader*>(o)) ReleasePrograms(shader);
  for (uint32_t i = 0; i < 8; ++i) {
    if (m_rtv[i] == o) {
      m_rtv[i] = nullptr;
      m_targetsDirty = true;
    }
    if (m_vb[i].buffer == o) {
      m_vb[i].buffer = nullptr;
      m_vertexInputDirty = true;
    }
    if (m_vsCB[i] == o) m_vsCB[i] = nullptr;
    if (m_psCB[i] == o) m_psCB[i] = nullptr;
    if (m_srv[i] == o) m_srv[i] = nullptr;
    if (m_sampler[i] == o) {
      m_sampler[i] = nullptr;
      m_state.BindSampler(i, 0);
    }
  }
  if (m_dsv == o) {
    m_dsv = nullptr;
    m_targetsDirty = true;
  }
  for (size_t i = 0; i < m_pendingClears.size(); ++i)
    if (static_cast<const GPUObject*>(m_pendingClears[i].texture) == o) {
      m_pendingClears[i] = m_pendingClears.back();
      m_pendingClears.pop_back();
      break;
    }
  // A texture going away may still be attached to the draw framebuffer.
  for (uint32_t i = 0; i < 8; ++i)
    if (m_rtv[i] && static_cast<const GPUObject*>(m_rtv[i]->Texture()) == o) m_targetsDirty = true;
  if (m_ib == o) m_ib = nullptr;
  if (m_layout == o) {
    m_layout = nullptr;
    m_vertexInputDirty = true;
  }
  if (m_vs == o) m_vs = nullptr;
  if (m_ps == o) m_ps = nullptr;
  if (m_blend == o) {
    m_blend = nullptr;
    ApplyBlend();
  }
  if (m_depth == o) {
    m_depth = nullptr;
    ApplyDepthStencil();
  }
  if (m_raster == o) {
    m_raster = nullptr;
    ApplyRasterizer();
  }
}

// ---------------------------------------------------------------------------
// Output merger and rasterizer.
void GLContext::OMSetRenderTargets(uint32_t count, GPURenderTargetView* const* views, GPUDepthStencilView* depth) {
  if (count > 8) count = 8;
  for (uint32_t i = 0; i < 8; ++i) {
    GPURenderTargetView* v = (i < count && views) ? views[i] : nullptr;
    if (m_rtv[i] != v) {
      m_rtv[i] = v;
      m_targetsDirty = true;
    }
  }
  m_rtvCount = count;
  if (m_dsv != depth) {
    m_dsv = depth;
    m_targetsDirty = true;
  }
  ApplyRenderTargets();
}

void GLContext::ApplyRenderTargets() {
  if (!m_targetsDirty) return;
  // The window's buffer is drawn through the window's framebuffer, with the
  // window's own depth-stencil buffer (or none).
  GPUTexture2D* first = m_rtv[0] ? m_rtv[0]->Texture() : (m_dsv ? m_dsv->Texture() : nullptr);
  if (first && first->IsWindow()) {
    m_state.BindDrawFramebuffer(0);
    SetOnWindow(true, first->m_desc.height);
    ApplyDepthStencil();
    m_targetsDirty = false;
    return;
  }
  SetOnWindow(false, 0);
  m_state.BindDrawFramebuffer(m_drawFbo);
  GLuint colour[8];
  for (uint32_t i = 0; i < 8; ++i) colour[i] = m_rtv[i] ? m_rtv[i]->Texture()->GLName() : 0;
  // A depth-stencil buffer still without storage is attached once a draw
  // tests it (PrepareDraw); until then no draw reads or writes it.
  GPUTexture2D* depth = m_dsv ? m_dsv->Texture() : nullptr;
  m_state.AttachTargets(colour, depth && !depth->m_storagePending ? depth->GLName() : 0);
  m_targetsDirty = false;
  ApplyDepthStencil();
}

void GLContext::SetOnWindow(bool onWindow, uint32_t height) {
  if (onWindow == m_onWindow && (!onWindow || height == m_windowHeight)) return;
  m_onWindow = onWindow;
  m_windowHeight = onWindow ? height : 0;
  // Clip-space y = +1 stays the top: the upper-left origin puts it on row 0
  // of a target, the lower-left origin on the window's top row.
  if (m_device->HasClipControl()) m_state.ClipControl(onWindow ? GL_LOWER_LEFT : GL_UPPER_LEFT);
  ApplyViewport();
  ApplyScissor();
}

void GLContext::OMSetBlendState(GPUBlendState* state, const float blendFactor[4], uint32_t) {
  m_blend = state;
  for (int i = 0; i < 4; ++i) m_blendFactor[i] = blendFactor ? blendFactor[i] : 1.0f;
  ApplyBlend();
}

void GLContext::ApplyBlend() {
  const GPUBlendDesc& d = m_blend ? m_blend->Desc() : kDefaultBlend;
  const GPURenderTargetBlendDesc& rt = d.renderTarget[0];
  m_state.Enable(GL_BLEND, rt.blendEnable);
  if (rt.blendEnable) {
    m_state.BlendFunc(GPU_GLBlend(rt.srcBlend), GPU_GLBlend(rt.destBlend), GPU_GLBlend(rt.srcBlendAlpha),
                      GPU_GLBlend(rt.destBlendAlpha));
    m_state.BlendEquation(GPU_GLBlendOp(rt.blendOp), GPU_GLBlendOp(rt.blendOpAlpha));
  }
  m_state.BlendColor(m_blendFactor);
  const uint8_t m = rt.renderTargetWriteMask;
  m_state.ColorMask((m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
}

void GLContext::OMSetDepthStencilState(GPUDepthStencilState* state, uint32_t stencilRef) {
  m_depth = state;
  m_stencilRef = stencilRef;
  ApplyDepthStencil();
}

void GLContext::ApplyDepthStencil() {
  // The window's framebuffer always has its depth-stencil buffer: without the
  // window's depth view bound, neither test runs, as on a target without one.
  const bool noDepth = m_onWindow && !(m_dsv && m_dsv->Texture()->IsWindow());
  const GPUDepthStencilDesc& d = noDepth ? kNoDepth : m_depth ? m_depth->Desc() : kDefaultDepth;
  // Direct3D skips depth writes too when the depth test is off.
  m_state.Enable(GL_DEPTH_TEST, d.depthEnable);
  if (d.depthEnable) m_state.DepthFunc(GPU_GLCompare(d.depthFunc));
  m_state.DepthMask(d.depthEnable && d.depthWriteAll);
  m_state.Enable(GL_STENCIL_TEST, d.stencilEnable);
  if (d.stencilEnable) {
    const GPUStencilOpDesc* faces[2] = {&d.frontFace, &d.backFace};
    const GLenum glFaces[2] = {GL_FRONT, GL_BACK};
    for (int i = 0; i < 2; ++i) {
      m_state.StencilFunc(glFaces[i], GPU_GLCompare(faces[i]->stencilFunc), static_cast<GLint>(m_stencilRef & 0xFF),
                          d.stencilReadMask);
      m_state.StencilOp(glFaces[i], GPU_GLStencilOp(faces[i]->stencilFailOp),
                        GPU_GLStencilOp(faces[i]->stencilDepthFailOp), GPU_GLStencilOp(faces[i]->stencilPassOp));
    }
    m_state.StencilMask(d.stencilWriteMask);
  } else {
    m_state.StencilMask(0xFF);
  }
}

void GLContext::RSSetState(GPURasterizerState* state) {
  m_raster = state;
  ApplyRasterizer();
}

void GLContext::ApplyRasterizer() {
  const GPURasterizerDesc& d = m_raster ? m_raster->Desc() : kDefaultRaster;
  m_state.PolygonMode(d.fillMode == GPUFillMode::Wireframe ? GL_LINE : GL_FILL);
  m_state.Enable(GL_CULL_FACE, d.cullMode != GPUCullMode::None);
  if (d.cullMode != GPUCullMode::None) m_state.CullFace(d.cullMode == GPUCullMode::Front ? GL_FRONT : GL_BACK);
  // Clockwise on the target is front unless the state says counter-clockwise;
  // the GL winding that means depends on how y reaches the target.
  const bool glCW = m_device->HasClipControl() != d.frontCounterClockwise;
  m_state.FrontFace(glCW ? GL_CW : GL_CCW);
  const bool offset = d.depthBias != 0 || d.slopeScaledDepthBias != 0.0f;
  m_state.Enable(GL_POLYGON_OFFSET_FILL, offset);
  if (offset) m_state.PolygonOffset(d.slopeScaledDepthBias, static_cast<float>(d.depthBias));
  m_state.Enable(GL_DEPTH_CLAMP, !d.depthClipEnable);
  m_state.Enable(GL_SCISSOR_TEST, d.scissorEnable);
}

void GLContext::RSSetViewports(uint32_t count, const GPUViewport* viewports) {
  if (count == 0 || !viewports) return;
  m_viewport = viewports[0];
  ApplyViewport();
}

void GLContext::ApplyViewport() {
  // Target rows run top-down in texture memory, so the top-left viewport maps
  // straight onto GL window coordinates; the window's rows run bottom-up.
  const GLsizei h = static_cast<GLsizei>(m_viewport.height);
  GLint y = static_cast<GLint>(m_viewport.topLeftY);
  if (m_onWindow) y = static_cast<GLint>(m_windowHeight) - y - h;
  m_state.Viewport(static_cast<GLint>(m_viewport.topLeftX), y, static_cast<GLsizei>(m_viewport.width), h);
  m_state.DepthRange(m_viewport.minDepth, m_viewport.maxDepth);
}

void GLContext::RSSetScissorRects(uint32_t count, const GPURect* rects) {
  if (count == 0 || !rects) return;
  m_scissor = rects[0];
  ApplyScissor();
}

void GLContext::ApplyScissor() {
  int w = m_scissor.right - m_scissor.left, h = m_scissor.bottom - m_scissor.top;
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  const int y = m_onWindow ? static_cast<int>(m_windowHeight) - m_scissor.top - h : m_scissor.top;
  m_state.Scissor(m_scissor.left, y, w, h);
}

// ---------------------------------------------------------------------------
// Input assembler and shader stages.
void GLContext::IASetInputLayout(GPUInputLayout* layout) {
  if (m_layout != layout) {
    m_layout = layout;
    m_vertexInputDirty = true;
  }
}

void GLContext::IASetVertexBuffers(uint32_t slot, uint32_t count, GPUBuffer* const* buffers, const uint32_t* strides,
                                    const uint32_t* offsets) {
  for (uint32_t i = 0; i < count && slot + i < 8; ++i) {
    VertexBinding& b = m_vb[slot + i];
    GPUBuffer* buffer = buffers ? buffers[i] : nullptr;
    const uint32_t stride = strides ? strides[i] : 0;
    const uint32_t offset = offsets ? offsets[i] : 0;
    if (buffer != b.buffer || stride != b.stride) {
      m_vertexInputDirty = true;
    } else if (offset != b.offset) {
      // Within one buffer and stride, a move by whole vertices keeps the
      // attribute pointers of a one-slot layout where they are.
      if (stride == 0 || offset % stride != b.offset % stride)
        m_vertexInputDirty = true;
      else
        m_vertexOffsetMoved = true;
    }
    b.buffer = buffer;
    b.stride = stride;
    b.offset = offset;
  }
}

void GLContext::IASetIndexBuffer(GPUBuffer* buffer, GPUFormat format, uint32_t offset) {
  m_ib = buffer;
  m_ibFormat = format == GPUFormat::R32_UInt ? GPUFormat::R32_UInt : GPUFormat::R16_UInt;
  m_ibOffset = offset;
}

void GLContext::IASetPrimitiveTopology(GPUPrimitive topology) { m_topology = topology; }
void GLContext::VSSetShader(GPUShader* shader) { m_vs = (shader && shader->IsVertex()) ? shader : nullptr; }
void GLContext::PSSetShader(GPUShader* shader) { m_ps = (shader && !shader->IsVertex()) ? shader : nullptr; }

void GLContext::VSSetConstantBuffers(uint32_t slot, uint32_t count, GPUBuffer* const* buffers) {
  for (uint32_t i = 0; i < count && slot + i < 8; ++i) {
    m_vsCB[slot + i] = buffers ? buffers[i] : nullptr;
    m_state.BindUniformBuffer(slot + i, m_vsCB[slot + i] ? m_vsCB[slot + i]->m_name : 0);
  }
}

void GLContext::PSSetConstantBuffers(uint32_t slot, uint32_t count, GPUBuffer* const* buffers) {
  for (uint32_t i = 0; i < count && slot + i < 8; ++i) {
    m_psCB[slot + i] = buffers ? buffers[i] : nullptr;
    m_state.BindUniformBuffer(kPixelBlockBase + slot + i, m_psCB[slot + i] ? m_psCB[slot + i]->m_name : 0);
  }
}

void GLContext::PSSetShaderResources(uint32_t slot, uint32_t count, GPUShaderResourceView* const* views) {
  for (uint32_t i = 0; i < count && slot + i < 8; ++i) {
    GPUShaderResourceView* v = views ? views[i] : nullptr;
    m_srv[slot + i] = v;
    if (v) m_device->MakeStorage(v->Texture());
    if (v && !m_pendingClears.empty()) IssuePendingClear(v->Texture());
    m_state.BindTexture(slot + i, v ? v->Texture()->GLName() : 0);
  }
}

void GLContext::PSSetSamplers(uint32_t slot, uint32_t count, GPUSamplerState* const* samplers) {
  for (uint32_t i = 0; i < count && slot + i < 8; ++i) {
    m_sampler[slot + i] = samplers ? samplers[i] : nullptr;
    m_state.BindSampler(slot + i, m_sampler[slot + i] ? m_sampler[slot + i]->GLName() : 0);
  }
}

GLContext::Program* GLContext::ProgramFor(GPUShader* vs, GPUShader* ps) {
  const bool window = m_onWindow && ps->m_windowName != 0;
  auto matches = [&](const Program& p) { return p.vs == vs->m_id && p.ps == ps->m_id && p.window == window; };
  if (m_lastProgram < m_programs.size() && matches(m_programs[m_lastProgram])) return &m_programs[m_lastProgram];
  for (size_t i = 0; i < m_programs.size(); ++i)
    if (matches(m_programs[i])) {
      m_lastProgram = i;
      return &m_programs[i];
    }
  GLuint prog = gl::CreateProgram();
  gl::AttachShader(prog, vs->m_name);
  gl::AttachShader(prog, window ? ps->m_windowName : ps->m_name);
  gl::LinkProgram(prog);
  GLint ok = 0;
  gl::GetProgramiv(prog, GL_LINK_STATUS, &ok);
  if (!ok) {
    gl::DeleteProgram(prog);
    return nullptr;
  }
  // Constant-buffer blocks and texture units by name.
  GLint blocks = 0;
  gl::GetProgramiv(prog, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
  for (GLint b = 0; b < blocks; ++b) {
    char name[64] = {};
    gl::GetActiveUniformBlockName(prog, static_cast<GLuint>(b), sizeof name, nullptr, name);
    int slot = 0;
    if (ParseSlot(name, "VSConstants", &slot)) gl::UniformBlockBinding(prog, static_cast<GLuint>(b), slot);
    else if (ParseSlot(name, "PSConstants", &slot))
      gl::UniformBlockBinding(prog, static_cast<GLuint>(b), kPixelBlockBase + slot);
  }
  m_state.UseProgram(prog);
  GLint uniforms = 0;
  gl::GetProgramiv(prog, GL_ACTIVE_UNIFORMS, &uniforms);
  for (GLint u = 0; u < uniforms; ++u) {
    char name[64] = {};
    GLint size = 0;
    GLenum type = 0;
    gl::GetActiveUniform(prog, static_cast<GLuint>(u), sizeof name, nullptr, &size, &type, name);
    int slot = 0;
    if (type == GL_SAMPLER_2D && ParseSlot(name, "Texture", &slot))
      gl::Uniform1i(gl::GetUniformLocation(prog, name), slot);
  }
  Program made{vs->m_id, ps->m_id, prog, window};
  made.fillBias = gl::GetUniformLocation(prog, GL_FILL_BIAS_UNIFORM);
  m_programs.push_back(made);
  m_lastProgram = m_programs.size() - 1;
  return &m_programs.back();
}

void GLContext::ReleasePrograms(const GPUShader* shader) {
  for (size_t i = 0; i < m_programs.size();) {
    if (m_programs[i].vs == shader->m_id || m_programs[i].ps == shader->m_id) {
      m_state.ForgetProgram(m_programs[i].name);
      gl::DeleteProgram(m_programs[i].name);
      m_programs[i] = m_programs.back();
      m_programs.pop_back();
    } else {
      ++i;
    }
  }
  m_lastProgram = SIZE_MAX;
}

bool GLContext::PrepareDraw() {
  if (!m_vs || !m_ps || !m_layout) return false;
  if (m_rtvCount == 0 && !m_dsv) return false;
  if (m_dsv) {
    const GPUDepthStencilDesc& d = m_depth ? m_depth->Desc() : kDefaultDepth;
    if ((d.depthEnable || d.stencilEnable) && m_dsv->Texture()->m_storagePending) {
      m_device->MakeStorage(m_dsv->Texture());
      m_targetsDirty = true;
    }
  }
  ApplyRenderTargets();
  if (m_dsv && !m_pendingClears.empty()) {
    const GPUDepthStencilDesc& d = m_depth ? m_depth->Desc() : kDefaultDepth;
    if (d.depthEnable || d.stencilEnable) IssuePendingClear(m_dsv->Texture());
  }
  Program* program = ProgramFor(m_vs, m_ps);
  if (!program) return false;
  m_state.UseProgram(program->name);
  ApplyFillBias(*program);
  m_state.BindVertexArray(m_layout->m_vao);
  // A one-slot layout points its attributes at the bound offset's remainder
  // within a vertex; the whole vertices before it go to the draw as a base.
  const int32_t single = m_layout->m_singleSlot;
  if (m_vertexOffsetMoved && single < 0) m_vertexInputDirty = true;
  m_vertexOffsetMoved = false;
  if (single >= 0 && m_vb[single].stride)
    m_baseVertex = static_cast<int32_t>(m_vb[single].offset / m_vb[single].stride);
  else
    m_baseVertex = 0;
  if (m_vertexInputDirty) {
    PointAttributes();
    m_vertexInputDirty = false;
  }
  return true;
}

void GLContext::PointAttributes() {
  GPUInputLayout& l = *m_layout;
  const size_t n = l.m_elements.size();
  // The layout's vertex array keeps its attributes: when they already point
  // where the bindings say, nothing is set again.
  bool same = l.m_pointed.size() == n && l.m_pointedDeletions == m_state.BufferDeletions();
  for (size_t i = 0; i < n && same; ++i) {
    const VertexBinding& b = m_vb[l.m_elements[i].slot];
    const GPUInputLayout::Pointed& p = l.m_pointed[i];
    same = p.buffer == (b.buffer ? b.buffer->m_name : 0) && p.stride == b.stride &&
           p.start == b.offset - static_cast<uint32_t>(m_baseVertex) * b.stride;
  }
  if (same) return;
  l.m_pointed.resize(n);
  l.m_pointedDeletions = m_state.BufferDeletions();
  for (size_t i = 0; i < n; ++i) {
    const auto& e = l.m_elements[i];
    const VertexBinding& b = m_vb[e.slot];
    const uint32_t start = b.offset - static_cast<uint32_t>(m_baseVertex) * b.stride;
    l.m_pointed[i] = {b.buffer ? b.buffer->m_name : 0, b.stride, start};
    GPUVertexFormat vf{4, GL_FLOAT, GL_FALSE};
    GPU_VertexFormat(e.format, &vf);
    if (!b.buffer) {
      gl::DisableVertexAttribArray(static_cast<GLuint>(i));
      continue;
    }
    m_state.BindArrayBuffer(b.buffer->m_name);
    gl::VertexAttribPointer(static_cast<GLuint>(i), vf.components, vf.type, vf.normalized,
                            static_cast<GLsizei>(b.stride),
                            reinterpret_cast<const void*>(static_cast<uintptr_t>(start + e.offset)));
    gl::EnableVertexAttribArray(static_cast<GLuint>(i));
  }
}

// Direct3D's rules settle a pixel centre that lies exactly on an edge by
// taking it when the edge is a top or a left one. GL leaves that to the
// driver; Mesa, with the clip origin at the top as the layer sets it, takes
// the pixel below a horizontal edge instead (a rectangle from y = 10.5 to
// 20.5 filled rows 11..20, not 10..19). All drawing is therefore moved up by
// one sub-pixel step (1/256 of a pixel, the rasteriser's precision): every
// such tie then falls the Direct3D way whatever the driver's rule, and
// nothing moves by a whole pixel.
void GLContext::ApplyFillBias(Program& p) {
  if (p.fillBias < 0) return;
  // Clip space spans 2 over the viewport's height; y = +1 is the top row.
  const float bias = m_viewport.height > 0 ? 2.0f / (256.0f * m_viewport.height) : 0.0f;
  if (bias == p.bias) return;
  gl::Uniform1f(p.fillBias, bias);
  p.bias = bias;
}

namespace {
// GL_POINTS is 0, so "no topology" needs a value of its own.
constexpr GLenum kNoTopology = ~GLenum{0};

GLenum GLTopology(GPUPrimitive t) {
  switch (t) {
    case GPUPrimitive::PointList: return GL_POINTS;
    case GPUPrimitive::LineList: return GL_LINES;
    case GPUPrimitive::LineStrip: return GL_LINE_STRIP;
    case GPUPrimitive::TriangleList: return GL_TRIANGLES;
    case GPUPrimitive::TriangleStrip: return GL_TRIANGLE_STRIP;
    default: return kNoTopology;
  }
}
}  // namespace

void GLContext::Draw(uint32_t vertexCount, uint32_t startVertex) {
  GLenum mode = GLTopology(m_topology);
  if (mode == kNoTopology || vertexCount == 0 || !PrepareDraw()) return;
  gl::DrawArrays(mode, static_cast<GLint>(startVertex) + m_baseVertex, static_cast<GLsizei>(vertexCount));
}

void GLContext::DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) {
  GLenum mode = GLTopology(m_topology);
  if (mode == kNoTopology || indexCount == 0 || !m_ib || !PrepareDraw()) return;
  // The index buffer belongs to the bound vertex array, which keeps it.
  GPUInputLayout& l = *m_layout;
  if (l.m_indexBuffer != m_ib->m_name || l.m_indexDeletions != m_state.BufferDeletions()) {
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_ib->m_name);
    l.m_indexBuffer = m_ib->m_name;
    l.m_indexDeletions = m_state.BufferDeletions();
  }
  const bool wide = m_ibFormat == GPUFormat::R32_UInt;
  const uintptr_t offset = m_ibOffset + static_cast<uintptr_t>(startIndex) * (wide ? 4u : 2u);
  gl::DrawElementsBaseVertex(mode, static_cast<GLsizei>(indexCount), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(offset), baseVertex + m_baseVertex);
}

// ---------------------------------------------------------------------------
// Clears: whole view, whatever the scissor and write masks say.
void GLContext::ClearRenderTargetView(GPURenderTargetView* view, const float rgba[4]) {
  if (!view || !rgba) return;
  // The bound target is cleared where it is drawn: no framebuffer switch, so
  // the clear joins the drawing that follows instead of making a pass alone.
  ApplyRenderTargets();
  m_state.Enable(GL_SCISSOR_TEST, false);
  m_state.ColorMask(true, true, true, true);
  if (view->Texture()->IsWindow()) {
    m_state.BindDrawFramebuffer(0);
    gl::ClearBufferfv(GL_COLOR, 0, rgba);
  } else {
    uint32_t i = 0;
    while (i < m_rtvCount && i < 8 && !(m_rtv[i] == view && !m_onWindow)) ++i;
    if (i < m_rtvCount && i < 8) {
      gl::ClearBufferfv(GL_COLOR, static_cast<GLint>(i), rgba);
    } else {
      m_state.BindDrawFramebuffer(m_readFbo2);
      gl::FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, view->Texture()->GLName(), 0);
      GLenum buf = GL_COLOR_ATTACHMENT0;
      gl::DrawBuffers(1, &buf);
      gl::ClearBufferfv(GL_COLOR, 0, rgba);
      gl::FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    }
  }
  m_state.BindDrawFramebuffer(DrawFbo());
  ApplyBlend();
  ApplyRasterizer();
}

// A depth-stencil clear waits until something reads or draws with what it
// clears: a draw with the depth or stencil test on, a copy, or a view of the
// texture bound for sampling. Frames that never use their depth buffers (most
// 2D frames) then never fill them, and never switch targets to clear them.
void GLContext::ClearDepthStencilView(GPUDepthStencilView* view, uint32_t flags, float depth, uint8_t stencil) {
  if (!view || !(flags & (GPU_CLEAR_DEPTH | GPU_CLEAR_STENCIL))) return;
  GPUTexture2D* texture = view->Texture();
  PendingClear* c = nullptr;
  for (PendingClear& p : m_pendingClears)
    if (p.texture == texture) c = &p;
  if (!c) c = &m_pendingClears.emplace_back(PendingClear{texture, 0, 1.0f, 0});
  if (flags & GPU_CLEAR_DEPTH) c->depth = depth;
  if (flags & GPU_CLEAR_STENCIL) c->stencil = stencil;
  c->flags |= flags & (GPU_CLEAR_DEPTH | GPU_CLEAR_STENCIL);
}

void GLContext::IssuePendingClear(GPUTexture2D* texture) {
  size_t at = 0;
  while (at < m_pendingClears.size() && m_pendingClears[at].texture != texture) ++at;
  if (at == m_pendingClears.size()) return;
  const PendingClear c = m_pendingClears[at];
  m_pendingClears[at] = m_pendingClears.back();
  m_pendingClears.pop_back();
  if (c.texture->m_storagePending) {
    m_device->MakeStorage(c.texture);
    if (m_dsv && m_dsv->Texture() == c.texture) m_targetsDirty = true;
  }
  ApplyRenderTargets();
  const bool windowView = c.texture->IsWindow();
  const bool bound = windowView ? m_onWindow : (m_dsv && m_dsv->Texture() == c.texture && !m_onWindow);
  if (!bound && windowView) {
    m_state.BindDrawFramebuffer(0);
  } else if (!bound) {
    m_state.BindDrawFramebuffer(m_readFbo2);
    gl::FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, c.texture->GLName(), 0);
    GLenum none = GL_NONE;
    gl::DrawBuffers(1, &none);
  }
  m_state.Enable(GL_SCISSOR_TEST, false);
  m_state.DepthMask(true);
  m_state.StencilMask(0xFF);
  if ((c.flags & GPU_CLEAR_DEPTH) && (c.flags & GPU_CLEAR_STENCIL)) {
    gl::ClearBufferfi(GL_DEPTH_STENCIL, 0, c.depth, c.stencil);
  } else if (c.flags & GPU_CLEAR_DEPTH) {
    gl::ClearBufferfv(GL_DEPTH, 0, &c.depth);
  } else {
    GLint s = c.stencil;
    gl::ClearBufferiv(GL_STENCIL, 0, &s);
  }
  if (!bound) {
    if (!windowView) gl::FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    m_state.BindDrawFramebuffer(DrawFbo());
  }
  ApplyDepthStencil();
  ApplyRasterizer();
}

// ---------------------------------------------------------------------------
// Updates and copies.
void GLContext::UpdateSubresource(GPUBuffer* buffer, const void* data) {
  if (!buffer || !data) return;
  UpdateBufferRange(buffer, 0, buffer->m_desc.byteWidth, data);
}

void GLContext::UpdateBufferRange(GPUBuffer* buffer, uint32_t offset, uint32_t size, const void* data) {
  if (!buffer || !data || offset > buffer->m_desc.byteWidth || size > buffer->m_desc.byteWidth - offset) return;
  if (!buffer->m_shadow.empty()) std::memcpy(buffer->m_shadow.data() + offset, data, size);
  m_state.BindCopyWriteBuffer(buffer->m_name);
  gl::BufferSubData(GL_COPY_WRITE_BUFFER, offset, size, data);
}

void* GLContext::Map(GPUBuffer* buffer, GPUMap mode) {
  if (!buffer || buffer->m_shadow.empty()) return nullptr;
  buffer->m_mapMode = mode;
  return buffer->m_shadow.data();
}

void GLContext::Unmap(GPUBuffer* buffer, uint32_t offset, uint32_t size) {
  if (!buffer || buffer->m_shadow.empty()) return;
  const uint32_t width = buffer->m_desc.byteWidth;
  if (offset > width || size > width - offset) {
    Unmap(buffer);
    return;
  }
  m_state.BindCopyWriteBuffer(buffer->m_name);
  if (buffer->m_mapMode == GPUMap::WriteDiscard) {
    // The old content is not needed: orphan it so no pending draw is waited for.
    gl::BufferData(GL_COPY_WRITE_BUFFER, width, nullptr, GL_STREAM_DRAW);
  }
  if (size) gl::BufferSubData(GL_COPY_WRITE_BUFFER, offset, size, buffer->m_shadow.data() + offset);
}

void GLContext::Unmap(GPUBuffer* buffer) {
  if (!buffer || buffer->m_shadow.empty()) return;
  m_state.BindCopyWriteBuffer(buffer->m_name);
  // Orphan the old storage so a draw still reading it is not waited for.
  gl::BufferData(GL_COPY_WRITE_BUFFER, buffer->m_desc.byteWidth, buffer->m_shadow.data(), GL_STREAM_DRAW);
}

void GLContext::UpdateTexture(GPUTexture2D* texture, uint32_t mip, const GPURect* box, const void* data,
                               uint32_t pitch) {
  if (!texture || !data || mip >= texture->m_desc.mipLevels) return;
  GPUPixelFormat pf;
  if (!GPU_PixelFormat(texture->m_desc.format, &pf) || pf.depth) return;
  int32_t mw = static_cast<int32_t>(texture->m_desc.width >> mip), mh = static_cast<int32_t>(texture->m_desc.height >> mip);
  if (mw < 1) mw = 1;
  if (mh < 1) mh = 1;
  GPURect r = box ? *box : GPURect{0, 0, mw, mh};
  if (r.left < 0 || r.top < 0 || r.right > mw || r.bottom > mh || r.left >= r.right || r.top >= r.bottom) return;
  if (texture->IsWindow()) {
    // The window's buffer takes the rectangle through a texture of its own.
    if (mip != 0) return;
    GPUTexture2DDesc td;
    td.width = static_cast<uint32_t>(r.right - r.left);
    td.height = static_cast<uint32_t>(r.bottom - r.top);
    td.format = texture->m_desc.format;
    td.bindFlags = GPU_BIND_RENDER_TARGET;
    GPUTexture2D* staging = nullptr;
    if (GPU_Failed(m_device->CreateTexture2D(td, data, pitch, &staging)) || !staging) return;
    CopyRect(texture, r.left, r.top, staging, 0, 0, r.right - r.left, r.bottom - r.top, false);
    staging->Release();
    return;
  }
  m_device->MakeStorage(texture);
  gl::ActiveTexture(GL_TEXTURE15);
  gl::BindTexture(GL_TEXTURE_2D, texture->m_name);
  gl::PixelStorei(GL_UNPACK_ROW_LENGTH, pitch ? static_cast<GLint>(pitch / pf.bytesPerPixel) : 0);
  gl::TexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(mip), r.left, r.top, r.right - r.left, r.bottom - r.top,
                    pf.format, pf.type, data);
  gl::PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  gl::BindTexture(GL_TEXTURE_2D, 0);
  gl::ActiveTexture(GL_TEXTURE0);
}

void GLContext::GenerateMips(GPUShaderResourceView* view) {
  if (!view) return;
  gl::ActiveTexture(GL_TEXTURE15);
  gl::BindTexture(GL_TEXTURE_2D, view->Texture()->GLName());
  gl::GenerateMipmap(GL_TEXTURE_2D);
  gl::BindTexture(GL_TEXTURE_2D, 0);
  gl::ActiveTexture(GL_TEXTURE0);
}

void GLContext::CopyResource(GPUTexture2D* dest, GPUTexture2D* src) {
  if (!dest || !src || dest == src) return;
  const GPUTexture2DDesc &a = dest->m_desc, &b = src->m_desc;
  if (a.width != b.width || a.height != b.height) return;
  if (dest->IsWindow() && src->IsWindow()) return;  // one buffer
  GPUPixelFormat pa, pb;
  if (!GPU_PixelFormat(a.format, &pa) || !GPU_PixelFormat(b.format, &pb) || pa.depth != pb.depth) return;
  CopyRect(dest, 0, 0, src, 0, 0, static_cast<int>(a.width), static_cast<int>(a.height), pa.depth);
}

void GLContext::CopyRect(GPUTexture2D* dest, int dx, int dy, GPUTexture2D* src, int sx, int sy, int w, int h,
                         bool depth) {
  if (depth) {
    for (GPUTexture2D* t : {src, dest})
      if (t->m_storagePending) {
        m_device->MakeStorage(t);
        if (m_dsv && m_dsv->Texture() == t) m_targetsDirty = true;
      }
    IssuePendingClear(src);
    IssuePendingClear(dest);
  }
  const GLenum attach = depth ? GL_DEPTH_STENCIL_ATTACHMENT : GL_COLOR_ATTACHMENT0;
  const GLenum buf = depth ? GL_NONE : GL_COLOR_ATTACHMENT0;
  if (src->IsWindow()) {
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    if (!depth) gl::ReadBuffer(m_device->WindowBuffer());
  } else {
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo);
    gl::FramebufferTexture2D(GL_READ_FRAMEBUFFER, attach, GL_TEXTURE_2D, src->m_name, 0);
    gl::ReadBuffer(buf);
  }
  if (dest->IsWindow()) {
    m_state.BindDrawFramebuffer(0);
  } else {
    m_state.BindDrawFramebuffer(m_readFbo2);
    gl::FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attach, GL_TEXTURE_2D, dest->m_name, 0);
    gl::DrawBuffers(1, &buf);
  }
  m_state.Enable(GL_SCISSOR_TEST, false);
  // Top-down row r of the window's buffer is its GL row height - 1 - r.
  GLint s0 = sy, s1 = sy + h, d0 = dy, d1 = dy + h;
  if (src->IsWindow()) {
    s0 = static_cast<GLint>(src->m_desc.height) - sy;
    s1 = s0 - h;
  }
  if (dest->IsWindow()) {
    d0 = static_cast<GLint>(dest->m_desc.height) - dy;
    d1 = d0 - h;
  }
  gl::BlitFramebuffer(sx, s0, sx + w, s1, dx, d0, dx + w, d1,
                      depth ? (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT) : GL_COLOR_BUFFER_BIT, GL_NEAREST);
  if (!dest->IsWindow()) gl::FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attach, GL_TEXTURE_2D, 0, 0);
  if (!src->IsWindow()) gl::FramebufferTexture2D(GL_READ_FRAMEBUFFER, attach, GL_TEXTURE_2D, 0, 0);
  gl::BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  m_state.BindDrawFramebuffer(DrawFbo());
  ApplyRasterizer();
}

bool GLContext::ReadPixels(GPUTexture2D* texture, int x, int y, int w, int h, void* rgba) {
  if (!texture || !rgba || w <= 0 || h <= 0 || x < 0 || y < 0) return false;
  const GPUTexture2DDesc& d = texture->m_desc;
  if (static_cast<uint32_t>(x) > d.width || static_cast<uint32_t>(w) > d.width - static_cast<uint32_t>(x) ||
      static_cast<uint32_t>(y) > d.height || static_cast<uint32_t>(h) > d.height - static_cast<uint32_t>(y))
    return false;
  if (d.format != GPUFormat::R8G8B8A8_UNorm && d.format != GPUFormat::B8G8R8A8_UNorm) return false;
  if (texture->IsWindow()) {
    // The window's rows come bottom-up: read them so and turn the block over.
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl::ReadBuffer(m_device->WindowBuffer());
    gl::ReadPixels(x, static_cast<GLint>(d.height) - y - h, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    auto* rows = static_cast<uint8_t*>(rgba);
    const size_t pitch = static_cast<size_t>(w) * 4;
    std::string spare(pitch, '\0');
    for (int top = 0, bottom = h - 1; top < bottom; ++top, --bottom) {
      std::memcpy(spare.data(), rows + top * pitch, pitch);
      std::memcpy(rows + top * pitch, rows + bottom * pitch, pitch);
      std::memcpy(rows + bottom * pitch, spare.data(), pitch);
    }
    return true;
  }
  gl::BindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo);
  gl::FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->m_name, 0);
  gl::ReadBuffer(GL_COLOR_ATTACHMENT0);
  // Texture rows are stored top row first, so GL's rows come out top-down.
  gl::ReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  gl::FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  gl::BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return true;
}

void GLContext::Flush() { gl::Flush(); }
