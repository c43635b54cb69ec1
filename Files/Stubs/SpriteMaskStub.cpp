// STAND-IN for collision masks until the masks issue lands: no sprite builds
// masks, so a precise test cannot look at pixels and answers as though the
// mask filled the bounding box the caller has already found to be hit (or
// the answer a test set).
#include "Files/Stubs/SpriteMaskStub.h"

#include "Files/Sprite/SpriteMask.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Platform/Console.h"

namespace {

bool s_answer = true;
int32_t s_calls = 0;

void NoteMissing() {
  static bool noted = false;
  if (noted) return;
  noted = true;
  if (g_DebugConsole) g_DebugConsole->Output("Collision masks: not available in this build\n");
}

bool Answer() {
  NoteMissing();
  s_calls++;
  return s_answer;
}

}  // namespace

void CSprite::BuildMasksFromBitmaps() {
  FreeMasks();
  NoteMissing();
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
