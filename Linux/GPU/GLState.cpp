// The GL context's state as last set: each setter calls GL on a change only.
#include "Linux/GPU/GLState.h"

#include <bit>
#include <cstring>

#include "Linux/GPU/GLFunctions.h"

namespace {
// A capability's position here is its slot in m_caps, so the list must stay kCaps entries long:
// CapIndex walks exactly that many.
constexpr GLenum kCapNames[] = {GL_BLEND,         GL_DEPTH_TEST,  GL_STENCIL_TEST, GL_CULL_FACE,
                                GL_POLYGON_OFFSET_FILL, GL_DEPTH_CLAMP, GL_SCISSOR_TEST};

// Stores v in slot and answers whether it differed (a set that must reach GL).
template <typename T>
bool Store(T& slot, T v) {
  if (slot == v) return false;
  slot = v;
  return true;
}

// The same for a group of values set by one call.
template <typename T, size_t N>
bool StoreAll(T (&slot)[N], const T (&v)[N]) {
  // Both parameters are references to whole arrays, so sizeof v covers all N values; the bytes are
  // compared, which is why float callers pass bit patterns.
  if (std::memcmp(slot, v, sizeof v) == 0) return false;
  std::memcpy(slot, v, sizeof v);
  return true;
}

// A rectangle, which starts unknown (every value is a valid one).
bool StoreRect(int32_t (&slot)[4], bool& known, GLint x, GLint y, GLsizei w, GLsizei h) {
  const int32_t v[4] = {x, y, w, h};
  // StoreAll comes first so that it runs even while the rectangle is unknown; with the test of
  // known in front, the first set would skip the store and leave old numbers in the slot. The test
  // of known then forces the call even if those old numbers happen to match.
  const bool changed = StoreAll(slot, v) || !known;
  known = true;
  return changed;
}

// Floats are compared by pattern, not by value: 0.0 and -0.0 count as different, which costs one
// extra call, while a NaN equals itself. The pattern of kUnknown is itself a NaN, so an ordinary
// number cannot match it.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }
}  // namespace

// Makes no GL call, so it can run from the constructor. The count of buffer deletions is left as
// it is, so it does not run backwards for a caller comparing it.
void GLState::Reset() {
  // A byte fill works because each slot is a single byte. Enable stores only 0 or 1, so 2 differs
  // from both.
  std::memset(m_caps, 2, sizeof m_caps);
  for (uint32_t& v : m_blendFunc) v = kUnknown;
  for (uint32_t& v : m_blendEquation) v = kUnknown;
  for (uint32_t& v : m_blendColor) v = kUnknown;
  m_colorMask = m_depthFunc = m_depthMask = m_stencilMask = kUnknown;
  for (auto& face : m_stencilFunc)
    for (uint32_t& v : face) v = kUnknown;
  for (auto& face : m_stencilOp)
    for (uint32_t& v : face) v = kUnknown;
  m_polygonMode = m_cullFace = m_frontFace = kUnknown;
  m_polygonOffset[0] = m_polygonOffset[1] = kUnknown;
  // The rectangles keep their old numbers; these flags alone make the next set go through.
  m_viewportKnown = m_scissorKnown = false;
  m_depthRange[0] = m_depthRange[1] = kUnknown;
  m_clipOrigin = kUnknown;
  // Zero would not do as the unknown mark, since it is a real value here: the window's own
  // framebuffer.
  m_drawFbo = kUnknown;
  for (uint32_t& v : m_attached) v = kUnknown;
  m_attachedDepth = m_drawBuffers = kUnknown;
  for (uint32_t& v : m_texture) v = kUnknown;
  for (uint32_t& v : m_sampler) v = kUnknown;
  for (uint32_t& v : m_uniformBuffer) v = kUnknown;
  m_program = m_vao = m_copyWrite = m_arrayBuffer = kUnknown;
}

int GLState::CapIndex(GLenum cap) {
  for (int i = 0; i < kCaps; ++i)
    if (kCapNames[i] == cap) return i;
  return -1;
}

void GLState::Enable(GLenum cap, bool on) {
  const int i = CapIndex(cap);
  // A capability outside the table gives -1 and has no slot, so it goes to GL on every call.
  if (i >= 0 && !Store(m_caps[i], static_cast<uint8_t>(on ? 1 : 0))) return;
  if (on) gl::Enable(cap);
  else gl::Disable(cap);
}

void GLState::BlendFunc(GLenum src, GLenum dst, GLenum srcAlpha, GLenum dstAlpha) {
  const uint32_t v[4] = {src, dst, srcAlpha, dstAlpha};
  if (StoreAll(m_blendFunc, v)) gl::BlendFuncSeparate(src, dst, srcAlpha, dstAlpha);
}

void GLState::BlendEquation(GLenum rgb, GLenum alpha) {
  const uint32_t v[2] = {rgb, alpha};
  if (StoreAll(m_blendEquation, v)) gl::BlendEquationSeparate(rgb, alpha);
}

void GLState::BlendColor(const float rgba[4]) {
  const uint32_t v[4] = {Bits(rgba[0]), Bits(rgba[1]), Bits(rgba[2]), Bits(rgba[3])};
  if (StoreAll(m_blendColor, v)) gl::BlendColor(rgba[0], rgba[1], rgba[2], rgba[3]);
}

void GLState::ColorMask(bool r, bool g, bool b, bool a) {
  // Packs the four flags into one word to compare: red, green and blue without alpha give 1 + 2 +
  // 4 = 7, and all four give 15.
  const uint32_t v = (r ? 1u : 0u) | (g ? 2u : 0u) | (b ? 4u : 0u) | (a ? 8u : 0u);
  if (Store(m_colorMask, v)) gl::ColorMask(r, g, b, a);
}

void GLState::DepthFunc(GLenum func) {
  if (Store(m_depthFunc, static_cast<uint32_t>(func))) gl::DepthFunc(func);
}

void GLState::DepthMask(bool on) {
  if (Store(m_depthMask, on ? 1u : 0u)) gl::DepthMask(on ? GL_TRUE : GL_FALSE);
}

void GLState::StencilFunc(GLenum face, GLenum func, GLint ref, GLuint mask) {
  const uint32_t v[3] = {func, static_cast<uint32_t>(ref), mask};
  // Front and back have a slot each (0 and 1), so setting one face does not hide a later change to
  // the other.
  if (StoreAll(m_stencilFunc[face == GL_BACK ? 1 : 0], v)) gl::StencilFuncSeparate(face, func, ref, mask);
}

void GLState::StencilOp(GLenum face, GLenum fail, GLenum depthFail, GLenum pass) {
  const uint32_t v[3] = {fail, depthFail, pass};
  if (StoreAll(m_stencilOp[face == GL_BACK ? 1 : 0], v)) gl::StencilOpSeparate(face, fail, depthFail, pass);
}

void GLState::StencilMask(GLuint mask) {
  if (Store(m_stencilMask, static_cast<uint32_t>(mask))) gl::StencilMask(mask);
}

void GLState::PolygonMode(GLenum mode) {
  if (Store(m_polygonMode, static_cast<uint32_t>(mode))) gl::PolygonMode(GL_FRONT_AND_BACK, mode);
}

void GLState::CullFace(GLenum face) {
  if (Store(m_cullFace, static_cast<uint32_t>(face))) gl::CullFace(face);
}

void GLState::FrontFace(GLenum winding) {
  if (Store(m_frontFace, static_cast<uint32_t>(winding))) gl::FrontFace(winding);
}

void GLState::PolygonOffset(float factor, float units) {
  const uint32_t v[2] = {Bits(factor), Bits(units)};
  if (StoreAll(m_polygonOffset, v)) gl::PolygonOffset(factor, units);
}

void GLState::Viewport(GLint x, GLint y, GLsizei w, GLsizei h) {
  if (StoreRect(m_viewport, m_viewportKnown, x, y, w, h)) gl::Viewport(x, y, w, h);
}

void GLState::DepthRange(float nearZ, float farZ) {
  const uint32_t v[2] = {Bits(nearZ), Bits(farZ)};
  if (StoreAll(m_depthRange, v)) gl::DepthRange(nearZ, farZ);
}

void GLState::Scissor(GLint x, GLint y, GLsizei w, GLsizei h) {
  if (StoreRect(m_scissor, m_scissorKnown, x, y, w, h)) gl::Scissor(x, y, w, h);
}

void GLState::ClipControl(GLenum origin) {
  // The depth mode is the same constant on each call, so the origin is the only part worth
  // remembering.
  if (Store(m_clipOrigin, static_cast<uint32_t>(origin))) gl::ClipControl(origin, GL_ZERO_TO_ONE);
}

void GLState::BindDrawFramebuffer(GLuint fbo) {
  if (Store(m_drawFbo, static_cast<uint32_t>(fbo))) gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
}

// The slots describe the attachments of one framebuffer and are not kept per framebuffer. Calling
// this with another one bound would put the textures there and still record them as attached to
// the target.
void GLState::AttachTargets(const GLuint colour[8], GLuint depthStencil) {
  uint32_t drawn = 0;
  for (uint32_t i = 0; i < 8; ++i) {
    // Textures at 0 and 2 alone give drawn = 1 | 4 = 5. The list below then reads attachment 0,
    // none, attachment 2 and none for the rest, so each output keeps its own index.
    if (colour[i]) drawn |= 1u << i;
    if (Store(m_attached[i], static_cast<uint32_t>(colour[i])))
      gl::FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, colour[i], 0);
  }
  // Compares only which attachments are filled, so replacing one texture by another at the same
  // index needs no new draw-buffer list.
  if (Store(m_drawBuffers, drawn)) {
    GLenum bufs[8];
    for (uint32_t i = 0; i < 8; ++i) bufs[i] = (drawn >> i & 1) ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
    gl::DrawBuffers(8, bufs);
  }
  if (Store(m_attachedDepth, static_cast<uint32_t>(depthStencil)))
    gl::FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, depthStencil, 0);
}

void GLState::BindTexture(uint32_t unit, GLuint texture) {
  // The range test stands before Store, so a unit past the last slot is dropped without touching
  // the array.
  if (unit >= kUnits || !Store(m_texture[unit], static_cast<uint32_t>(texture))) return;
  // Unit 0 is already active by convention and needs no switch; a change on unit 3 takes three
  // calls.
  if (unit != 0) gl::ActiveTexture(GL_TEXTURE0 + unit);
  gl::BindTexture(GL_TEXTURE_2D, texture);
  // Without this the next bind on unit 0, which does not select its unit, would land on this one.
  if (unit != 0) gl::ActiveTexture(GL_TEXTURE0);
}

void GLState::BindSampler(uint32_t unit, GLuint sampler) {
  // A sampler is bound by plain unit number, so the active texture unit plays no part.
  if (unit < kUnits && Store(m_sampler[unit], static_cast<uint32_t>(sampler))) gl::BindSampler(unit, sampler);
}

void GLState::BindUniformBuffer(uint32_t index, GLuint buffer) {
  // The indexed bind also moves GL's general GL_UNIFORM_BUFFER binding, for which no slot is kept
  // here.
  if (index < kUniformBuffers && Store(m_uniformBuffer[index], static_cast<uint32_t>(buffer)))
    gl::BindBufferBase(GL_UNIFORM_BUFFER, index, buffer);
}

void GLState::UseProgram(GLuint program) {
  if (Store(m_program, static_cast<uint32_t>(program))) gl::UseProgram(program);
}

void GLState::BindVertexArray(GLuint vao) {
  if (Store(m_vao, static_cast<uint32_t>(vao))) gl::BindVertexArray(vao);
}

void GLState::BindCopyWriteBuffer(GLuint buffer) {
  if (Store(m_copyWrite, static_cast<uint32_t>(buffer))) gl::BindBuffer(GL_COPY_WRITE_BUFFER, buffer);
}

void GLState::BindArrayBuffer(GLuint buffer) {
  // This binding belongs to the context and not to the vertex array, so the slot stays right when
  // BindVertexArray switches arrays.
  if (Store(m_arrayBuffer, static_cast<uint32_t>(buffer))) gl::BindBuffer(GL_ARRAY_BUFFER, buffer);
}

// A deleted name may come back for a new object: its slots go unknown.
void GLState::ForgetTexture(GLuint texture) {
  // One texture can sit on several units, so the walk does not stop at the first match.
  for (uint32_t& v : m_texture)
    if (v == texture) v = kUnknown;
  for (uint32_t& v : m_attached)
    if (v == texture) v = kUnknown;
  if (m_attachedDepth == texture) m_attachedDepth = kUnknown;
}

void GLState::ForgetSampler(GLuint sampler) {
  for (uint32_t& v : m_sampler)
    if (v == sampler) v = kUnknown;
}

void GLState::ForgetBuffer(GLuint buffer) {
  // Counted even if no slot below holds the buffer, so a caller that kept an earlier count can
  // tell that some buffer has gone since.
  ++m_bufferDeletions;
  for (uint32_t& v : m_uniformBuffer)
    if (v == buffer) v = kUnknown;
  if (m_copyWrite == buffer) m_copyWrite = kUnknown;
  if (m_arrayBuffer == buffer) m_arrayBuffer = kUnknown;
}

void GLState::ForgetVertexArray(GLuint vao) {
  if (m_vao == vao) m_vao = kUnknown;
}

void GLState::ForgetProgram(GLuint program) {
  if (m_program != program) return;
  // GL keeps a deleted program alive while it is in use, so it is taken out of use first. This
  // needs the context current and the call made before the delete. The slot then holds 0, a known
  // value, because this call has just set it.
  gl::UseProgram(0);
  m_program = 0;
}
