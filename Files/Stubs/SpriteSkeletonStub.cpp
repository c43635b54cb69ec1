// STAND-IN skeleton atlases of sprites (see SpriteSkeletonStub.h).
#include "Files/Stubs/SpriteSkeletonStub.h"

#include <cstddef>
#include <map>

#include "Files/Sprite/SpriteSkeleton.h"
#include "Platform/Console.h"

namespace {
std::map<int, std::vector<int>>& Atlases() {
  static std::map<int, std::vector<int>> a;
  return a;
}
const std::vector<int>* Find(int sprite) {
  static bool noted = false;
  if (!noted && g_DebugConsole) {
    noted = true;
    g_DebugConsole->Output("Skeleton sprites are not available: no sprite has an atlas\n");
  }
  auto it = Atlases().find(sprite);
  return it == Atlases().end() ? nullptr : &it->second;
}
}  // namespace

int Sprite_SkeletonAtlasPageCount(int spriteIndex) {
  const std::vector<int>* a = Find(spriteIndex);
  return a ? static_cast<int>(a->size()) : 0;
}

int Sprite_SkeletonAtlasPageTexture(int spriteIndex, int page) {
  const std::vector<int>* a = Find(spriteIndex);
  if (!a || a->empty()) return -1;
  return page >= 0 && page < static_cast<int>(a->size()) ? (*a)[static_cast<size_t>(page)] : (*a)[0];
}

void SpriteSkeletonStub_SetAtlas(int spriteIndex, const std::vector<int>& pageSlots) { Atlases()[spriteIndex] = pageSlots; }
void SpriteSkeletonStub_Clear() { Atlases().clear(); }
