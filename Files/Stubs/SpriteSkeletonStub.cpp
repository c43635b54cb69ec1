// STAND-IN skeleton sprites (see SpriteSkeletonStub.h): until the skeleton
// runtime exists no skeleton data loads (the sprite reader then reports the
// skeleton error), nothing is drawn, and no sprite has an atlas unless a
// test registers one.
#include "Files/Stubs/SpriteSkeletonStub.h"

#include <cstddef>
#include <map>

#include "Files/Animation/SkeletonSprite.h"
#include "Files/Sprite/SpriteSkeleton.h"
#include "Platform/Console.h"

namespace {
constexpr const char* kMissing = "Skeleton sprites: not available in this build";

// Writes the notice once. The flag is set only when a console exists, so a call made before then
// does not use up the notice.
void NoteMissing() {
  static bool noted = false;
  if (noted || !g_DebugConsole) return;
  noted = true;
  g_DebugConsole->Output("%s\n", kMissing);
}

// Built on first use, so a caller running during static initialization still finds a constructed
// map.
std::map<int, std::vector<int>>& Atlases() {
  static std::map<int, std::vector<int>> a;
  return a;
}
// Null means no atlas was registered, while a registered empty list gives a non-null pointer. The
// pointer goes into the map and dies with SpriteSkeletonStub_Clear.
const std::vector<int>* Find(int sprite) {
  NoteMissing();
  auto it = Atlases().find(sprite);
  return it == Atlases().end() ? nullptr : &it->second;
}
}  // namespace

bool CSkeletonSprite::LoadFromDataV1(const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t) {
  NoteMissing();
  return false;
}
bool CSkeletonSprite::LoadFromData(const uint8_t*, int32_t, int32_t, int32_t) {
  NoteMissing();
  return false;
}
bool CSkeletonSprite::LoadFromFile(const char*) {
  NoteMissing();
  return false;
}
bool CSkeletonSprite::IsLoaded() const { return false; }
void CSkeletonSprite::Free() {}
void CSkeletonSprite::DrawFrame(float, float, float, float, float, float, uint32_t, float) { NoteMissing(); }
const char* SkeletonSprite_LastError() { return kMissing; }

int Sprite_SkeletonAtlasPageCount(int spriteIndex) {
  const std::vector<int>* a = Find(spriteIndex);
  return a ? static_cast<int>(a->size()) : 0;
}

// A page out of range falls back to the first: with slots {4, 9}, page 1 gives 9, while pages 2
// and -1 give 4. The empty test must come first, because the fallback reads element 0.
int Sprite_SkeletonAtlasPageTexture(int spriteIndex, int page) {
  const std::vector<int>* a = Find(spriteIndex);
  if (!a || a->empty()) return -1;
  return page >= 0 && page < static_cast<int>(a->size()) ? (*a)[static_cast<size_t>(page)] : (*a)[0];
}

// Replaces the sprite's earlier list.
void SpriteSkeletonStub_SetAtlas(int spriteIndex, const std::vector<int>& pageSlots) { Atlases()[spriteIndex] = pageSlots; }
void SpriteSkeletonStub_Clear() { Atlases().clear(); }
