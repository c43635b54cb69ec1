// The sprite routines that compiled game code calls directly (draw_self,
// draw_sprite, draw_sprite_ext) and the instance being drawn, which sprite
// and skeleton drawing read. The routines read the instance, so they are
// defined on the instances' side (Files/Instance/Instance_DrawSprites.cpp).
// Main thread only.
#pragma once

#include <cstdint>

class CInstance;

// The instance whose sprite is being drawn; null at every other time. The
// room drawing and Draw_Self set it for the length of one draw.
extern CInstance* g_CurrentDrawInstance;

// The instance's sprite at its position with its image index, scales, angle,
// blend colour and alpha; a missing sprite reports "Trying to draw
// non-existing sprite.".
void Draw_Self(CInstance* self);
// One frame unscaled at (x, y) less the origin, white in the draw alpha; a
// negative image means the instance's current one. A missing sprite reports
// "Unable to render sprite %d\n".
void Draw_Sprite(CInstance* self, int32_t sprite, int32_t image, float x, float y);
// The same with scale, angle in degrees, blend colour (low 24 bits) and alpha.
void Draw_SpriteExt(CInstance* self, int32_t sprite, int32_t image, float x, float y, float xscale, float yscale,
                    float angle, int32_t colour, float alpha);
