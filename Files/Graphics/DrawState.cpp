// The draw state, the quad colours made from it, circle precision and the
// clear.
#include "Files/Graphics/DrawState.h"

#include <cmath>

#include "Files/Font/Font_Main.h"
#include "Files/Graphics/Draw_Sprites.h"
#include "Files/Graphics_API/GR_VertexBatch.h"

// Keeps the state that 2D drawing reads and packs colours with alpha into words. The draw alpha
// lives twice, as a number and in the draw colour's top byte, so Draw_SetColour reads the number
// and Draw_SetAlpha rewrites both. Quad colours come from a separate static cache, where the
// corner-id flag picks between two ready sets. Clearing bypasses the batch, which is flushed
// first.
DrawState g_DrawState;
bool g_SwfAntialias = false;  // vector antialiasing is off until switched on
float g_SwfAntialiasLevel = 1.0f;
bool g_SkeletonBlendModes = true;
CInstance* g_CurrentDrawInstance = nullptr;  // Draw_Sprites.h

namespace {

// The four corner colours of one colour word: plain, and with corner ids
// (corner 0 none, 1 red's low bit, 2 blue's low bit, 3 both).
void FillQuadSets(uint32_t word, uint32_t plain[4], uint32_t ids[4]) {
  plain[0] = plain[1] = plain[2] = plain[3] = word;
  // Bits 0 and 16 are cleared first so that adding an id can't carry into the next bit: 0xFFFFFFFF
  // becomes 0xFFFEFFFE, and corner 1 gets 0xFFFEFFFF.
  const uint32_t c = word & ~0x10001u;
  ids[0] = c;
  ids[1] = c + 1;
  ids[2] = c + 0x10000;
  ids[3] = word | 0x10001u;
}

// White (the common case) is cached per alpha; any other colour is built into
// one shared set.
struct QuadColourCache {
  float whiteAlpha = 1.0f;
  uint32_t whitePlain[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  uint32_t whiteIds[4] = {0xFFFEFFFEu, 0xFFFEFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu};
  uint32_t last[4] = {};
  uint32_t lastIds[4] = {};
} s_quad;

}  // namespace

const uint32_t* Draw_GetQuadColours(uint32_t colour, float alpha) {
  if ((colour & 0xFFFFFFu) == 0xFFFFFFu) {
    // The tolerance is far below one alpha step (1/255, about 0.0039), so a reused set is at most
    // one step off.
    if (std::fabs(alpha - s_quad.whiteAlpha) > 0.0001f) {
      s_quad.whiteAlpha = alpha;
      FillQuadSets(Colour_WithAlpha(colour, alpha), s_quad.whitePlain, s_quad.whiteIds);
    }
    return g_DrawState.cornerIds ? s_quad.whiteIds : s_quad.whitePlain;
  }
  FillQuadSets(Colour_WithAlpha(colour, alpha), s_quad.last, s_quad.lastIds);
  return g_DrawState.cornerIds ? s_quad.lastIds : s_quad.last;
}

// ---------------------------------------------------------------------------
void Draw_SetColour(int32_t colour) {
  g_DrawState.colour = Draw_ColourWithDrawAlpha(static_cast<uint32_t>(colour));
}

void Draw_SetAlpha(float alpha) {
  g_DrawState.alpha = static_cast<int32_t>(Colour_UnitToByte(alpha));
  g_DrawState.colour = Colour_MakeARGB(g_DrawState.colour, static_cast<uint32_t>(g_DrawState.alpha));
}

void Draw_SetHalign(int32_t align) { g_DrawState.halign = align == 1 || align == 2 ? align : 0; }
void Draw_SetValign(int32_t align) { g_DrawState.valign = align == 1 || align == 2 ? align : 0; }
void Draw_SetFont(int32_t font) { g_DrawState.font = Font_Exists(font) ? font : -1; }

void Draw_SetCirclePrecision(int32_t count) {
  // Clamping comes before rounding, so 30 gives 28 and 3 gives 4. Rounded rectangles rely on the
  // multiple of 4 to take n / 4 segments a corner.
  int n = count < 4 ? 4 : count > DRAW_MAX_CIRCLE_PRECISION ? DRAW_MAX_CIRCLE_PRECISION : count;
  n &= ~3;
  g_DrawState.circlePrecision = n;
  // Point n repeats point 0 (within rounding), so that a shape can read i + 1 without wrapping.
  for (int i = 0; i <= n; ++i) {
    const float angle = static_cast<float>(2 * i) * 3.1415927f / static_cast<float>(n);
    g_DrawState.circleX[i] = static_cast<float>(std::cos(static_cast<double>(angle)));
    g_DrawState.circleY[i] = static_cast<float>(std::sin(static_cast<double>(angle)));
  }
}

void Draw_InitCirclePrecision() { Draw_SetCirclePrecision(24); }

void Draw_SetCornerIds(bool on) { g_DrawState.cornerIds = on; }

void Draw_SetDefaultColour(uint32_t colour) {
  g_DrawState.colour = colour;
  g_DrawState.resetColour = colour;
}

void Draw_ResetState() {
  g_DrawState.font = -1;
  g_DrawState.halign = 0;
  g_DrawState.valign = 0;
  g_DrawState.colour = g_DrawState.resetColour;
  g_DrawState.alpha = 255;
}

void Draw_InitState() {
  // Saved because the assignment below resets the precision to 24 and zeroes the unit circle,
  // which must then be rebuilt.
  const int32_t precision = g_DrawState.circlePrecision;
  g_DrawState = DrawState{};
  Draw_SetCirclePrecision(precision);
  s_quad = QuadColourCache{};
  Draw_PrimitiveBegin(0, -1);
}

// ---------------------------------------------------------------------------
void Draw_Clear(uint32_t colour) {
  // Shapes still queued would otherwise be drawn after the clear and show on top of it.
  GR_FlushBatch();
  GR_Clear(colour, 1.0f, 0, 7);
}

void Draw_ClearAlpha(int32_t colour, float alpha) {
  Draw_Clear(Colour_MakeARGB(static_cast<uint32_t>(colour), Colour_UnitToByte(alpha)));
}
