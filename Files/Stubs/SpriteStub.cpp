// Stand-in for the sprite table: the SPRT chunk is not read, so no sprite
// exists and every query gives the answer for a missing sprite. Tests
// register sprites through SpriteStub.h.
#include <map>

#include "Files/Collision/CollisionGeometry.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Stubs/SpriteStub.h"
#include "Files/Stubs/StandIn.h"

namespace {

constinit StandIn s_standIn("Sprites");

// One registered sprite. Its origin is kept inside collision, and hasCollision tells whether a
// test supplied that data or the entry came from another setter.
struct Registered {
  int32_t frameCount = 0;
  int32_t width = 0, height = 0;
  bool hasCollision = false;
  CollisionSprite collision;
};

std::map<int32_t, Registered>& Sprites() {
  static std::map<int32_t, Registered> sprites;
  return sprites;
}

// The lookup behind the per-sprite queries; null makes each give its missing-sprite answer. The
// pointer refers to the map's own entry, so it stays good while other sprites are added, until
// SpriteStub_Clear.
const Registered* Find(int32_t index) {
  s_standIn.Missing();
  auto it = Sprites().find(index);
  return it == Sprites().end() ? nullptr : &it->second;
}

}  // namespace

void Sprite_Clear() { s_standIn.Missing(); }
bool Sprite_Load(uint8_t*, uint32_t, uint8_t*) { return s_standIn.IgnoreChunk("SPRT"); }
void Sprite_InitTextures() { s_standIn.Missing(); }

bool Sprite_Exists(int32_t index) { return Find(index) != nullptr; }
int32_t Sprite_GetFrameCount(int32_t index) {
  const Registered* s = Find(index);
  return s ? s->frameCount : 0;
}
int32_t Sprite_GetWidth(int32_t index) {
  const Registered* s = Find(index);
  return s ? s->width : 0;
}
int32_t Sprite_GetHeight(int32_t index) {
  const Registered* s = Find(index);
  return s ? s->height : 0;
}
int32_t Sprite_GetXOrigin(int32_t index) {
  const Registered* s = Find(index);
  return s ? s->collision.originX : 0;
}
int32_t Sprite_GetYOrigin(int32_t index) {
  const Registered* s = Find(index);
  return s ? s->collision.originY : 0;
}
// Counts entries, however little of each was set.
int32_t Sprite_CountUsed() { return static_cast<int32_t>(Sprites().size()); }
// Null also for a sprite that exists but was given only a size or frame count.
const CollisionSprite* Sprite_CollisionData(int32_t index) {
  const Registered* s = Find(index);
  return s && s->hasCollision ? &s->collision : nullptr;
}

// Indexing creates a missing entry, so any setter makes the sprite exist and leaves the fields it
// does not set alone. After only SpriteStub_SetSize(3, 16, 8), sprite 3 exists with width 16 and
// frame count 0.
void SpriteStub_Set(int32_t index, int32_t frameCount) { Sprites()[index].frameCount = frameCount; }
void SpriteStub_SetSize(int32_t index, int32_t width, int32_t height) {
  Registered& s = Sprites()[index];
  s.width = width;
  s.height = height;
}
void SpriteStub_SetCollision(int32_t index, const CollisionSprite& sprite) {
  Registered& s = Sprites()[index];
  s.collision = sprite;
  s.hasCollision = true;
}
void SpriteStub_Clear() { Sprites().clear(); }
