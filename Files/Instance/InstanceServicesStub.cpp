// STAND-IN sprite, collision-tree and physics services (see InstanceServicesStub.h).
#include "Files/Instance/InstanceServicesStub.h"

#include <map>

#include "Files/Instance/Instance.h"

namespace {
// Keeps a map from sprite index to frame count, which SpriteStub_Set and SpriteStub_Clear change
// and the two query functions read; an index that was not set does not exist and has 0 frames.
std::map<int32_t, int32_t>& Sprites() {
  static std::map<int32_t, int32_t> s;
  return s;
}
}  // namespace

bool Sprite_Exists(int32_t index) { return Sprites().count(index) != 0; }
int32_t Sprite_GetFrameCount(int32_t index) {
  auto it = Sprites().find(index);
  return it == Sprites().end() ? 0 : it->second;
}
void SpriteStub_Set(int32_t index, int32_t frameCount) { Sprites()[index] = frameCount; }
void SpriteStub_Clear() { Sprites().clear(); }
