// The swap chain: the window's own buffer as the back buffer, or an off-screen
// back buffer copied to the window at present.
#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <cstdint>

#include "Linux/GPU/GLDevice.h"
#include "Linux/GPU/GLFunctions.h"
#include "Linux/Window/PlatformWindow.h"

void GLSwapChain::DrawableSize(uint32_t* width, uint32_t* height) {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(m_gl->Window(), &w, &h);
  *width = w > 0 ? static_cast<uint32_t>(w) : 0;
  *height = h > 0 ? static_cast<uint32_t>(h) : 0;
}

GPUResult GLSwapChain::SetFullscreenState(bool fullscreen) {
  // The window layer makes the change (it knows whether a window manager
  // will).
  if (!PlatformWindow_SetFullscreen(fullscreen))
    return fullscreen ? GPU_ERROR_NOT_CURRENTLY_AVAILABLE : GPU_E_FAIL;
  return GPU_OK;
}

namespace {
// The window systems' own answers for the surface a context draws into,
// looked up in whichever library the process already has loaded. An
// off-screen window's surface keeps the size it was made with, whatever size
// the window is given later.
using EglGetCurrent = void* (*)();
using EglGetCurrentSurface = void* (*)(int32_t);
using EglQuerySurface = unsigned (*)(void*, void*, int32_t, int32_t*);
using GlxGetCurrentDisplay = void* (*)();
using GlxGetCurrentDrawable = unsigned long (*)();
using GlxQueryDrawable = void (*)(void*, unsigned long, int, unsigned*);
constexpr int32_t kEglDraw = 0x3059, kEglWidth = 0x3057, kEglHeight = 0x3056;
constexpr int kGlxWidth = 0x801D, kGlxHeight = 0x801E;

template <typename F>
F Lookup(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

bool EglSurfaceSize(int* w, int* h) {
  static const auto context = Lookup<EglGetCurrent>("eglGetCurrentContext");
  static const auto display = Lookup<EglGetCurrent>("eglGetCurrentDisplay");
  static const auto surface = Lookup<EglGetCurrentSurface>("eglGetCurrentSurface");
  static const auto query = Lookup<EglQuerySurface>("eglQuerySurface");
  if (!context || !display || !surface || !query || !context()) return false;
  void* dpy = display();
  void* draw = surface(kEglDraw);
  int32_t sw = 0, sh = 0;
  if (!dpy || !draw || !query(dpy, draw, kEglWidth, &sw) || !query(dpy, draw, kEglHeight, &sh)) return false;
  *w = sw;
  *h = sh;
  return true;
}

bool GlxSurfaceSize(int* w, int* h) {
  static const auto display = Lookup<GlxGetCurrentDisplay>("glXGetCurrentDisplay");
  static const auto drawable = Lookup<GlxGetCurrentDrawable>("glXGetCurrentDrawable");
  static const auto query = Lookup<GlxQueryDrawable>("glXQueryDrawable");
  if (!display || !drawable || !query) return false;
  void* dpy = display();
  const unsigned long draw = drawable();
  if (!dpy || !draw) return false;
  unsigned sw = 0, sh = 0;
  query(dpy, draw, kGlxWidth, &sw);
  query(dpy, draw, kGlxHeight, &sh);
  if (sw == 0 || sh == 0) return false;
  *w = static_cast<int>(sw);
  *h = static_cast<int>(sh);
  return true;
}
}  // namespace

void GLSwapChain::SurfaceSize(int* width, int* height) {
  m_gl->MakeCurrent();
  if (EglSurfaceSize(width, height) || GlxSurfaceSize(width, height)) return;
  SDL_GL_GetDrawableSize(m_gl->Window(), width, height);
}

bool GLSwapChain::WindowCanBeBackBuffer(uint32_t width, uint32_t height) {
  if (!m_gl->WindowBackBuffer()) return false;
  int w = 0, h = 0, dw = 0, dh = 0;
  SurfaceSize(&w, &h);
  SDL_GL_GetDrawableSize(m_gl->Window(), &dw, &dh);
  return w == dw && h == dh && static_cast<uint32_t>(w) == width && static_cast<uint32_t>(h) == height;
}

GLSwapChain::~GLSwapChain() {
  if (m_scratch) {
    m_gl->MakeCurrent();
    gl::DeleteTextures(1, &m_scratch);
  }
}

void GLSwapChain::PresentScaled(int dw, int dh) {
  auto* ctx = static_cast<GLContext*>(m_gl->ImmediateContext());
  const GLint w = static_cast<GLint>(m_width), h = static_cast<GLint>(m_height);
  if (!m_scratch) gl::GenTextures(1, &m_scratch);
  gl::ActiveTexture(GL_TEXTURE15);
  gl::BindTexture(GL_TEXTURE_2D, m_scratch);
  gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  gl::BindTexture(GL_TEXTURE_2D, 0);
  gl::ActiveTexture(GL_TEXTURE0);
  GLState& state = m_gl->State();
  state.Enable(GL_SCISSOR_TEST, false);
  // The picture (bottom-up rows 0..h of the window) into the scratch texture,
  // scaled over the drawable for the swap, and back after it.
  gl::BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  gl::ReadBuffer(m_gl->WindowBuffer());
  state.BindDrawFramebuffer(ctx->m_readFbo2);
  gl::FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_scratch, 0);
  const GLenum buf = GL_COLOR_ATTACHMENT0;
  gl::DrawBuffers(1, &buf);
  gl::BlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  gl::BindFramebuffer(GL_READ_FRAMEBUFFER, ctx->m_readFbo2);
  gl::ReadBuffer(GL_COLOR_ATTACHMENT0);
  state.BindDrawFramebuffer(0);
  gl::BlitFramebuffer(0, 0, w, h, 0, 0, dw, dh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  SDL_GL_SwapWindow(m_gl->Window());
  gl::BlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  gl::BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  state.BindDrawFramebuffer(ctx->m_readFbo2);
  gl::FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
}

GPUResult GLSwapChain::PresentFrame(uint32_t syncInterval) {
  PlatformWindow_FrameReady();
  m_gl->MakeCurrent();
  m_gl->TakeGLError();
  auto* ctx = static_cast<GLContext*>(m_gl->ImmediateContext());
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(m_gl->Window(), &dw, &dh);
  const int interval = syncInterval ? 1 : 0;
  if (interval != m_interval) {
    SDL_GL_SetSwapInterval(interval);
    m_interval = interval;
  }
  const GLint w = static_cast<GLint>(m_width), h = static_cast<GLint>(m_height);
  if (m_backBuffer->IsWindow()) {
    // The frame is already in the window's buffer: the swap alone shows it.
    // No flush of our own: a window system's swap flushes by itself, and an
    // off-screen window shows nothing, so the renderer may carry the frame
    // out whenever it needs to (a read-back always waits for it).
    if (dw == w && dh == h) {
      SDL_GL_SwapWindow(m_gl->Window());
      return m_gl->TakeGLError();
    }
    PresentScaled(dw, dh);
  } else {
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, ctx->m_readFbo);
    gl::FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_backBuffer->GLName(), 0);
    gl::ReadBuffer(GL_COLOR_ATTACHMENT0);
    m_gl->State().BindDrawFramebuffer(0);
    m_gl->State().Enable(GL_SCISSOR_TEST, false);
    // The back buffer's row 0 is the top; the window's row 0 is the bottom.
    gl::BlitFramebuffer(0, 0, w, h, 0, dh, dw, 0, GL_COLOR_BUFFER_BIT, (dw == w && dh == h) ? GL_NEAREST : GL_LINEAR);
    gl::FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    SDL_GL_SwapWindow(m_gl->Window());
  }
  m_gl->State().BindDrawFramebuffer(ctx->DrawFbo());
  ctx->ApplyRasterizer();
  return m_gl->TakeGLError();
}
