// Stand-in for skeleton sprites: no skeleton is loaded, so the loader met no
// errors and no sprite has a skeleton atlas (unless a test gives it one
// through SkeletonStub.h).
#include "Files/Stubs/SkeletonStub.h"

#include <cstddef>
#include <map>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Sprite/SpriteSkeleton.h"
#include "Files/Stubs/StandIn.h"

namespace {

constinit StandIn s_standIn("Skeleton sprites");

std::map<int, std::vector<int>>& Atlases() {
  static std::map<int, std::vector<int>> atlases;
  return atlases;
}
const std::vector<int>* FindAtlas(int sprite) {
  s_standIn.Missing();
  auto it = Atlases().find(sprite);
  return it == Atlases().end() ? nullptr : &it->second;
}

}  // namespace

int32_t SkeletonAnimation_ErrorCount() {
  s_standIn.Missing();
  return 0;
}
const char* SkeletonAnimation_LastError() { return ""; }

int Sprite_SkeletonAtlasPageCount(int spriteIndex) {
  const std::vector<int>* atlas = FindAtlas(spriteIndex);
  return atlas ? static_cast<int>(atlas->size()) : 0;
}

int Sprite_SkeletonAtlasPageTexture(int spriteIndex, int page) {
  const std::vector<int>* atlas = FindAtlas(spriteIndex);
  if (!atlas || atlas->empty()) return -1;
  return page >= 0 && page < static_cast<int>(atlas->size()) ? (*atlas)[static_cast<size_t>(page)] : (*atlas)[0];
}

void SkeletonStub_SetAtlas(int spriteIndex, const std::vector<int>& pageSlots) { Atlases()[spriteIndex] = pageSlots; }
void SkeletonStub_Clear() { Atlases().clear(); }
