// STAND-IN sprite collision data and mask tests (see SpriteMaskStub.h).
#include "Files/Stubs/SpriteMaskStub.h"

#include <map>

namespace {
std::map<int32_t, CollisionSprite>& Sprites() {
  static std::map<int32_t, CollisionSprite> s;
  return s;
}
bool s_answer = true;
int32_t s_calls = 0;
bool Answer() {
  s_calls++;
  return s_answer;
}
}  // namespace

const CollisionSprite* Sprite_CollisionData(int32_t index) {
  auto it = Sprites().find(index);
  return it == Sprites().end() ? nullptr : &it->second;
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

void SpriteMaskStub_Set(int32_t index, const CollisionSprite& sprite) { Sprites()[index] = sprite; }
void SpriteMaskStub_Clear() {
  Sprites().clear();
  s_answer = true;
  s_calls = 0;
}
void SpriteMaskStub_SetPreciseAnswer(bool answer) { s_answer = answer; }
int32_t SpriteMaskStub_PreciseCalls() { return s_calls; }
