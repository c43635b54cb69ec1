// The swap chain: an off-screen back buffer copied to the window at present.
#include <SDL2/SDL.h>

#include "Linux/GPU/GLFunctions.h"
#include "Linux/GPU/GPUDevice.h"

// Keeps an off-screen colour texture as the back buffer and copies it to the SDL window when a
// frame is presented. Creation goes through ResizeBuffers, so the first texture is made the same
// way as later ones. The chain holds one reference to the texture and GetBuffer adds one for its
// caller, who must release it and fetch the buffer again after a resize. Presenting borrows the
// context's framebuffers, then binds its draw framebuffer again and reapplies the rasterizer
// state.
GPUResult GPUSwapChain::Create(GPUDevice* device, uint32_t width, uint32_t height, GPUSwapChain** out) {
  if (!out) return GPU_E_INVALIDARG;
  *out = nullptr;
  if (!device) return GPU_E_INVALIDARG;
  auto* s = new GPUSwapChain();
  s->m_device = device;
  GPUResult r = s->ResizeBuffers(width, height);
  if (GPU_Failed(r)) {
    delete s;
    return r;
  }
  *out = s;
  return GPU_OK;
}

GPUSwapChain::~GPUSwapChain() {
  if (m_backBuffer) m_backBuffer->Release();
}

// Not reference counted: the first call destroys the chain.
void GPUSwapChain::Release() { delete this; }

GPUResult GPUSwapChain::ResizeBuffers(uint32_t width, uint32_t height) {
  // Size 0 takes the window's drawable size, as a swap chain does.
  if (width == 0 || height == 0) {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(m_device->Window(), &w, &h);
    // Each side is filled in on its own: (0, 720) with a 1280x800 drawable gives 1280x720. An
    // empty drawable gives 1, so the texture never has a zero side.
    if (width == 0) width = w > 0 ? static_cast<uint32_t>(w) : 1;
    if (height == 0) height = h > 0 ? static_cast<uint32_t>(h) : 1;
  }
  GPUTexture2DDesc desc;
  desc.width = width;
  desc.height = height;
  desc.format = GPUFormat::R8G8B8A8_UNorm;
  desc.bindFlags = GPU_BIND_RENDER_TARGET | GPU_BIND_SHADER_RESOURCE;
  GPUTexture2D* t = nullptr;
  // Made before the old buffer is let go, so a failure leaves the previous buffer and size in use.
  GPUResult r = m_device->CreateTexture2D(desc, nullptr, 0, &t);
  if (GPU_Failed(r)) return r;
  if (m_backBuffer) m_backBuffer->Release();
  m_backBuffer = t;
  m_width = width;
  m_height = height;
  return GPU_OK;
}

GPUResult GPUSwapChain::GetBuffer(GPUTexture2D** texture) {
  if (!texture) return GPU_E_INVALIDARG;
  *texture = m_backBuffer;
  if (!m_backBuffer) return GPU_E_FAIL;
  m_backBuffer->AddRef();
  return GPU_OK;
}

GPUResult GPUSwapChain::SetFullscreenState(bool fullscreen) {
  SDL_Window* w = m_device->Window();
  if (SDL_SetWindowFullscreen(w, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
    return fullscreen ? GPU_ERROR_NOT_CURRENTLY_AVAILABLE : GPU_E_FAIL;
  return GPU_OK;
}

GPUResult GPUSwapChain::Present(uint32_t syncInterval) {
  // A stored result is returned once in place of a present; that frame is not shown.
  if (m_injected != GPU_OK) {
    GPUResult r = m_injected;
    m_injected = GPU_OK;
    return r;
  }
  if (!m_backBuffer) return GPU_ERROR_INVALID_CALL;
  m_device->MakeCurrent();
  m_device->TakeGLError();
  GPUContext* ctx = m_device->ImmediateContext();
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(m_device->Window(), &dw, &dh);
  gl::BindFramebuffer(GL_READ_FRAMEBUFFER, ctx->m_readFbo);
  gl::FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_backBuffer->GLName(), 0);
  gl::ReadBuffer(GL_COLOR_ATTACHMENT0);
  gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // The scissor test clips blits too, so a leftover rectangle would cut the frame.
  gl::Disable(GL_SCISSOR_TEST);
  const GLint w = static_cast<GLint>(m_width), h = static_cast<GLint>(m_height);
  // The back buffer's row 0 is the top; the window's row 0 is the bottom.
  gl::BlitFramebuffer(0, 0, w, h, 0, dh, dw, 0, GL_COLOR_BUFFER_BIT,
                      (dw == w && dh == h) ? GL_NEAREST : GL_LINEAR);
  // Detached so that the read framebuffer does not keep the texture's storage alive once the
  // texture is deleted.
  gl::FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  gl::BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // Intervals above 1 count as 1, and SDL is told only when the value changes.
  const int interval = syncInterval ? 1 : 0;
  if (interval != m_interval) {
    SDL_GL_SetSwapInterval(interval);
    m_interval = interval;
  }
  SDL_GL_SwapWindow(m_device->Window());
  gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, ctx->m_drawFbo);
  ctx->ApplyRasterizer();
  return m_device->TakeGLError();
}
