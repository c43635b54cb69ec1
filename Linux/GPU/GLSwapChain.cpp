// The swap chain: an off-screen back buffer copied to the window at present.
#include <SDL2/SDL.h>

#include "Linux/GPU/GLDevice.h"
#include "Linux/GPU/GLFunctions.h"

void GLSwapChain::DrawableSize(uint32_t* width, uint32_t* height) {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(m_gl->Window(), &w, &h);
  *width = w > 0 ? static_cast<uint32_t>(w) : 0;
  *height = h > 0 ? static_cast<uint32_t>(h) : 0;
}

GPUResult GLSwapChain::SetFullscreenState(bool fullscreen) {
  SDL_Window* w = m_gl->Window();
  if (SDL_SetWindowFullscreen(w, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
    return fullscreen ? GPU_ERROR_NOT_CURRENTLY_AVAILABLE : GPU_E_FAIL;
  return GPU_OK;
}

GPUResult GLSwapChain::PresentFrame(uint32_t syncInterval) {
  m_gl->MakeCurrent();
  m_gl->TakeGLError();
  auto* ctx = static_cast<GLContext*>(m_gl->ImmediateContext());
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(m_gl->Window(), &dw, &dh);
  gl::BindFramebuffer(GL_READ_FRAMEBUFFER, ctx->m_readFbo);
  gl::FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_backBuffer->GLName(), 0);
  gl::ReadBuffer(GL_COLOR_ATTACHMENT0);
  gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  gl::Disable(GL_SCISSOR_TEST);
  const GLint w = static_cast<GLint>(m_width), h = static_cast<GLint>(m_height);
  // The back buffer's row 0 is the top; the window's row 0 is the bottom.
  gl::BlitFramebuffer(0, 0, w, h, 0, dh, dw, 0, GL_COLOR_BUFFER_BIT,
                      (dw == w && dh == h) ? GL_NEAREST : GL_LINEAR);
  gl::FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  gl::BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  const int interval = syncInterval ? 1 : 0;
  if (interval != m_interval) {
    SDL_GL_SetSwapInterval(interval);
    m_interval = interval;
  }
  SDL_GL_SwapWindow(m_gl->Window());
  gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, ctx->m_drawFbo);
  ctx->ApplyRasterizer();
  return m_gl->TakeGLError();
}
