// STAND-IN for the device render-target stack of surfaces (see
// Files/Graphics_API/GR_RenderTargets.h): no surface is ever a target, so the
// stack stays at level 0 with nothing in its slots. The surfaces issue
// replaces this file.
#include "Files/Graphics_API/GR_RenderTargets.h"
#include "Platform/Console.h"

namespace {
void NoteMissing() {
  static bool noted = false;
  if (noted) return;
  noted = true;
  if (g_DebugConsole) g_DebugConsole->Output("Surfaces are not available: the render-target stack stays at level 0\n");
}
}  // namespace

void GR_UnbindRenderTarget(GR_D3DTexture*) { NoteMissing(); }
int GR_RenderTargets_Level() {
  NoteMissing();
  return 0;
}
GR_D3DTexture* GR_RenderTargets_Slot(int, int) {
  NoteMissing();
  return nullptr;
}

uint32_t* GR_ReadTextureRect(GR_D3DTexture*, int, int, int, int) {
  NoteMissing();
  return nullptr;
}
