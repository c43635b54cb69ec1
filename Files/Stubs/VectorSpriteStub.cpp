// Stand-in for vector sprites: no vector block is read, so a vector sprite
// keeps no frames and draws nothing.
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Stubs/StandIn.h"

namespace {
constinit StandIn s_standIn("Vector sprites");
}  // namespace

bool CSprite::LoadVectorData(const uint8_t*, uint64_t, int32_t, int32_t) {
  s_standIn.Missing();
  return false;
}

void CSprite::FreeVectorData() {}

void CSprite::DrawVector(int32_t, int32_t, int32_t, float, float, float, float, float, uint32_t, float) {
  s_standIn.Missing();
}

void CSprite::DrawVectorTiled(int32_t, int32_t, int32_t, float, float, float, float, bool, bool, float, float, float,
                              float, uint32_t, float) {
  s_standIn.Missing();
}
