// Stand-in for collision masks: no sprite builds masks, so a precise test
// cannot look at pixels and every one answers as though the mask filled the
// bounding box that the caller has already found to be hit.
#include "Files/Sprite/SpriteMask.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Stubs/SpriteMaskStub.h"
#include "Files/Stubs/StandIn.h"

namespace {

constinit StandIn s_standIn("Collision masks");
bool s_answer = true;
int32_t s_calls = 0;

bool Answer() {
  s_standIn.Missing();
  s_calls++;
  return s_answer;
}

}  // namespace

void CSprite::BuildMasksFromBitmaps() {
  FreeMasks();
  s_standIn.Missing();
}

void CSprite::FreeMasks() {
  for (int32_t i = 0; m_masks && i < m_maskCount; ++i) delete[] m_masks[i].bits;
  delete[] m_masks;
  m_masks = nullptr;
  m_maskCount = 0;
  m_masksBuilt = false;
}

bool SpriteMask_Point(const CollisionSprite*, int32_t, const CollisionBox&, int32_t, int32_t, float, float, float,
                      int32_t, int32_t) {
  return Answer();
}
bool SpriteMask_Rectangle(const CollisionSprite*, int32_t, const CollisionBox&, int32_t, int32_t, float, float, float,
                          int32_t, int32_t, int32_t, int32_t) {
  return Answer();
}
bool SpriteMask_Line(const CollisionSprite*, int32_t, const CollisionBox&, int32_t, int32_t, float, float, float,
                     int32_t, int32_t, int32_t, int32_t) {
  return Answer();
}
bool SpriteMask_Ellipse(const CollisionSprite*, int32_t, const CollisionBox&, int32_t, int32_t, float, float, float,
                        int32_t, int32_t, int32_t, int32_t) {
  return Answer();
}
bool SpriteMask_Precise(const CollisionSprite*, int32_t, const CollisionBox&, int32_t, int32_t, float, float, float,
                        const CollisionSprite*, int32_t, const CollisionBox&, int32_t, int32_t, float, float, float) {
  return Answer();
}

void SpriteMaskStub_SetPreciseAnswer(bool answer) { s_answer = answer; }
int32_t SpriteMaskStub_PreciseCalls() { return s_calls; }
void SpriteMaskStub_Clear() {
  s_answer = true;
  s_calls = 0;
}
