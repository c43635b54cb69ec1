// Stand-in for surfaces: none exists, so the render-target stack never holds
// a colour target of its own and there is no surface texture to free.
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
