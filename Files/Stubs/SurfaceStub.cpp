// STAND-IN for the surfaces (Files/Graphics_API/GR_Surface.h): no surface
// exists, so there is nothing to read back or write. The surfaces issue
// replaces this file.
#include "Files/Graphics_API/GR_Surface.h"
#include "Files/Stubs/StandIn.h"

namespace {
StandIn s_surfaces("Surfaces");
}  // namespace

bool Surface_Exists(int) {
  s_surfaces.Missing();
  return false;
}
int Surface_GetTexture(int) { return -1; }
int Surface_GetWidth(int) { return -1; }
int Surface_GetHeight(int) { return -1; }

void* GR_ReadTextureRect(GR_D3DTexture*, int, int, int, int) {
  s_surfaces.Missing();
  return nullptr;
}
void GR_WriteTextureRect(const void*, GR_D3DTexture*, int, int, int, int) { s_surfaces.Missing(); }
