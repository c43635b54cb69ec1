// STAND-IN for vector sprites until their issue lands: no vector block is
// read (a vector sprite keeps no frames and draws nothing).
#include "Files/Sprite/Sprite_Class.h"
#include "Platform/Console.h"

namespace {
void NoteMissing() {
  static bool noted = false;
  if (noted) return;
  noted = true;
  if (g_DebugConsole) g_DebugConsole->Output("Vector sprites: not available in this build\n");
}
}  // namespace

bool CSprite::LoadVectorData(const uint8_t*, uint64_t, int32_t, int32_t) {
  NoteMissing();
  return false;
}

void CSprite::FreeVectorData() {}

void CSprite::DrawVector(int32_t, int32_t, int32_t, float, float, float, float, float, uint32_t, float) {
  NoteMissing();
}

void CSprite::DrawVectorTiled(int32_t, int32_t, int32_t, float, float, float, float, bool, bool, float, float, float,
                              float, uint32_t, float) {
  NoteMissing();
}
