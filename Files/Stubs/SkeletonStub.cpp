// Stand-in for skeleton sprites: no skeleton data loads (a load's failure
// leaves the runtime's last error saying why), nothing is drawn, the loader
// met no errors of its own, and no sprite has a skeleton atlas (unless a test
// gives it one through SkeletonStub.h).
#include "Files/Stubs/SkeletonStub.h"

#include <cstddef>
#include <map>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Animation/SkeletonSprite.h"
#include "Files/Sprite/SpriteSkeleton.h"
#include "Files/Stubs/StandIn.h"

namespace {

constinit StandIn s_standIn("Skeleton sprites");
const char* s_lastError = "";

bool RefuseLoad() {
  s_standIn.Missing();
  s_lastError = "Skeleton sprites: not available in this build";
  return false;
}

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
const char* SkeletonAnimation_LastError() { return s_lastError; }

bool CSkeletonSprite::LoadFromDataV1(const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t) {
  return RefuseLoad();
}
bool CSkeletonSprite::LoadFromData(const uint8_t*, int32_t, int32_t, int32_t) { return RefuseLoad(); }
bool CSkeletonSprite::LoadFromFile(const char*) { return RefuseLoad(); }
bool CSkeletonSprite::IsLoaded() const { return false; }
void CSkeletonSprite::Free() {}
void CSkeletonSprite::DrawFrame(float, float, float, float, float, float, uint32_t, float) { s_standIn.Missing(); }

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
