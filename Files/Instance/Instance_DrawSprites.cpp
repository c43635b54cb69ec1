// Draw_Self, Draw_Sprite and Draw_SpriteExt over the sprite table: the
// instances' side of Files/Graphics/Draw_Sprites.h.
#include "Files/Graphics/Draw_Sprites.h"

#include <cmath>

#include "Files/Code/Error.h"
#include "Files/Instance/Instance.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"

namespace {

// A negative image stands for the instance's current image, truncated toward
// zero (0 without an instance or for values no integer holds).
int32_t ImageFor(CInstance* self, int32_t image) {
  if (image >= 0) return image;
  if (!self) return 0;
  const float index = self->GetImageIndex();
  if (!(std::fabs(index) < 2147483648.0f)) return 0;
  return static_cast<int32_t>(index);
}

}  // namespace

void Draw_Self(CInstance* self) {
  CSprite* sprite = self ? Sprite_Data(self->m_spriteIndex) : nullptr;
  if (!sprite) {
    Error_Report("Trying to draw non-existing sprite.");
    return;
  }
  g_CurrentDrawInstance = self;
  sprite->DrawInstance(self);
  g_CurrentDrawInstance = nullptr;
}

void Draw_Sprite(CInstance* self, int32_t sprite, int32_t image, float x, float y) {
  image = ImageFor(self, image);
  CSprite* s = Sprite_Data(sprite);
  if (!s) {
    Error_Report("Unable to render sprite %d\n", sprite);
    return;
  }
  s->DrawSimple(image, x, y);
}

void Draw_SpriteExt(CInstance* self, int32_t sprite, int32_t image, float x, float y, float xscale, float yscale,
                    float angle, int32_t colour, float alpha) {
  image = ImageFor(self, image);
  CSprite* s = Sprite_Data(sprite);
  if (!s) {
    Error_Report("Unable to render sprite %d\n", sprite);
    return;
  }
  s->DrawExt(static_cast<float>(image), x, y, xscale, yscale, angle, static_cast<uint32_t>(colour) & 0xFFFFFFu,
             alpha);
}
