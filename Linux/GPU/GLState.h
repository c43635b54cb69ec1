// The GL context's state as the GPU layer last set it: every setter issues
// its GL call only when the value differs from the one set before, so that a
// state block bound again, a clear that puts the masks back or an unbind of
// an empty slot costs no call into the driver. Everything starts unknown (the
// first set always reaches GL). Private to Linux/GPU.
//
// The layer sets these states only through here. Conventions it keeps
// besides: the active texture unit rests at unit 0 (the units the engine
// binds are 0..7; the layer's own texture work uses a scratch unit and puts
// unit 0 back), and the read framebuffer is bound directly by the copies and
// read-backs that need it. A GL object that is deleted is forgotten here
// (ForgetTexture and so on) before its name can be given out again.
#pragma once

#include <GL/glcorearb.h>

#include <cstdint>

class GLState {
 public:
  GLState() { Reset(); }
  // Forgets every value (the next set of each reaches GL).
  void Reset();

  // GL_BLEND, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_CULL_FACE,
  // GL_POLYGON_OFFSET_FILL, GL_DEPTH_CLAMP and GL_SCISSOR_TEST.
  void Enable(GLenum cap, bool on);
  void BlendFunc(GLenum src, GLenum dst, GLenum srcAlpha, GLenum dstAlpha);
  void BlendEquation(GLenum rgb, GLenum alpha);
  void BlendColor(const float rgba[4]);
  void ColorMask(bool r, bool g, bool b, bool a);
  void DepthFunc(GLenum func);
  void DepthMask(bool on);
  // face: GL_FRONT or GL_BACK.
  void StencilFunc(GLenum face, GLenum func, GLint ref, GLuint mask);
  void StencilOp(GLenum face, GLenum fail, GLenum depthFail, GLenum pass);
  void StencilMask(GLuint mask);
  void PolygonMode(GLenum mode);
  void CullFace(GLenum face);
  void FrontFace(GLenum winding);
  void PolygonOffset(float factor, float units);
  void Viewport(GLint x, GLint y, GLsizei w, GLsizei h);
  void DepthRange(float nearZ, float farZ);
  void Scissor(GLint x, GLint y, GLsizei w, GLsizei h);
  void ClipControl(GLenum origin);  // depth always zero to one

  void BindDrawFramebuffer(GLuint fbo);
  // The attachments of the context's own target framebuffer, which must be
  // the bound draw framebuffer: eight colour textures (0 for none, each drawn
  // to the output of its index) and the depth-stencil texture.
  void AttachTargets(const GLuint colour[8], GLuint depthStencil);
  // Units 0..7.
  void BindTexture(uint32_t unit, GLuint texture);
  void BindSampler(uint32_t unit, GLuint sampler);
  // Uniform-buffer binding points 0..15.
  void BindUniformBuffer(uint32_t index, GLuint buffer);
  void UseProgram(GLuint program);
  void BindVertexArray(GLuint vao);
  void BindCopyWriteBuffer(GLuint buffer);
  void BindArrayBuffer(GLuint buffer);

  // GL unbinds a deleted object from the context's bindings: these follow it.
  void ForgetTexture(GLuint texture);
  void ForgetSampler(GLuint sampler);
  void ForgetBuffer(GLuint buffer);
  // How many buffers were forgotten so far.
  uint64_t BufferDeletions() const { return m_bufferDeletions; }
  void ForgetVertexArray(GLuint vao);
  // A program about to be deleted: no longer in use if it was.
  void ForgetProgram(GLuint program);

 private:
  static constexpr int kCaps = 7;
  static constexpr int kUnits = 8;
  static constexpr int kUniformBuffers = 16;
  static constexpr uint32_t kUnknown = 0xFFFFFFFFu;
  static int CapIndex(GLenum cap);

  uint8_t m_caps[kCaps];  // 0 off, 1 on, 2 unknown
  uint32_t m_blendFunc[4];
  uint32_t m_blendEquation[2];
  uint32_t m_blendColor[4];  // bit patterns
  uint32_t m_colorMask;
  uint32_t m_depthFunc;
  uint32_t m_depthMask;
  uint32_t m_stencilFunc[2][3];
  uint32_t m_stencilOp[2][3];
  uint32_t m_stencilMask;
  uint32_t m_polygonMode;
  uint32_t m_cullFace;
  uint32_t m_frontFace;
  uint32_t m_polygonOffset[2];
  int32_t m_viewport[4];
  uint32_t m_depthRange[2];
  int32_t m_scissor[4];
  bool m_scissorKnown, m_viewportKnown;
  uint32_t m_clipOrigin;
  uint32_t m_drawFbo;
  uint32_t m_attached[8];
  uint32_t m_attachedDepth;
  uint32_t m_drawBuffers;  // bit i: colour attachment i is drawn
  uint32_t m_texture[kUnits];
  uint32_t m_sampler[kUnits];
  uint32_t m_uniformBuffer[kUniformBuffers];
  uint32_t m_program;
  uint32_t m_vao;
  uint32_t m_copyWrite;
  uint32_t m_arrayBuffer;
  uint64_t m_bufferDeletions = 0;
};
