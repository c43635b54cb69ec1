// Stand-in for surfaces: none exists, so the render-target stack stays at
// level 0 with nothing in its slots, never holds a colour target of its own,
// there is no surface texture to free, and no pixels to read back or write.
#include "Files/Graphics_API/GR_RenderTargets.h"
#include "Files/Graphics_API/GR_Surface.h"
#include "Files/Stubs/StandIn.h"

int32_t g_ApplicationSurface = static_cast<int32_t>(0xFEEEDEADu);

namespace {
constinit StandIn s_standIn("Surfaces");
}  // namespace

int Surface_GetTargets(GPURenderTargetView*[4], GPUDepthStencilView**, int*, int*) {
  s_standIn.Missing();
  return 0;
}
void Surface_SelectTarget(int) {}
void Surface_FreeAllTextures() {}
int32_t Surface_Count() { return 0; }

bool Surface_Exists(int32_t) {
  s_standIn.Missing();
  return false;
}
int32_t Surface_GetTexture(int32_t) { return -1; }
int32_t Surface_GetWidth(int32_t) { return -1; }
int32_t Surface_GetHeight(int32_t) { return -1; }

uint8_t* GR_ReadTextureRect(GR_D3DTexture*, int, int, int, int) {
  s_standIn.Missing();
  return nullptr;
}
void GR_WriteTextureRect(const uint8_t*, GR_D3DTexture*, int, int, int, int) { s_standIn.Missing(); }

void GR_UnbindRenderTarget(GR_D3DTexture*) { s_standIn.Missing(); }
int GR_RenderTargets_Level() {
  s_standIn.Missing();
  return 0;
}
GR_D3DTexture* GR_RenderTargets_Slot(int, int) {
  s_standIn.Missing();
  return nullptr;
}
