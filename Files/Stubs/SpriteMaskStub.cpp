// Stand-in for collision masks: without masks a precise test cannot look at
// pixels, so every one answers as though the mask filled the bounding box
// that the caller has already found to be hit.
#include "Files/Sprite/SpriteMask.h"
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
