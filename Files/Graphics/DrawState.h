// The draw state every 2D draw consults (draw colour and alpha, font,
// alignment, circle precision, the corner-id flag), the colour words built
// from it, and the primitive shapes drawn with it: points, lines, wide lines,
// arrows, rectangles, rounded rectangles, triangles, circles and ellipses,
// health bars, buttons, user-built primitives and the clear. Shapes are
// appended to the vertex batch; nothing draws at once except the clear.
// Main thread only.
//
// Colour words: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31. Script
// colours are the low 24 bits; wherever a colour is combined with an alpha,
// its top byte is replaced.
#pragma once

#include <cstdint>

constexpr int DRAW_MAX_CIRCLE_PRECISION = 64;
constexpr int DRAW_PRIMITIVE_MAX_VERTICES = 1001;

struct DrawState {
  uint32_t colour = 0xFF000000u;       // with the draw alpha in its top byte
  int32_t alpha = 255;                 // 0..255
  uint32_t resetColour = 0xFFFFFFFFu;  // what the game-end reset restores
  float offsetX = 1.0f, offsetY = 1.0f;  // added to the shapes' vertices
  int32_t font = -1;                   // -1: the default font
  int32_t halign = 0, valign = 0;
  int32_t circlePrecision = 24;
  // Unit circle: X[i] = cos(2 i pi / n), Y[i] = sin(2 i pi / n), i = 0..n.
  float circleX[DRAW_MAX_CIRCLE_PRECISION + 1] = {};
  float circleY[DRAW_MAX_CIRCLE_PRECISION + 1] = {};
  bool cornerIds = false;
};
extern DrawState g_DrawState;

// Settings of the asset drawing that the drawing built-ins switch.
extern bool g_SwfAntialias;        // draw_enable_swf_aa (vector sprites); off at start
extern float g_SwfAntialiasLevel;  // draw_set_swf_aa_level, 0..1; 1 at start
extern bool g_SkeletonBlendModes;  // draw_enable_skeleton_blendmodes; on at start

// ---------------------------------------------------------------------------
// Colours.
// blue * 65536 + green * 256 + red, the inputs unmasked.
inline int32_t Colour_MakeRGBFast(int32_t red, int32_t green, int32_t blue) {
  return static_cast<int32_t>(static_cast<uint32_t>(blue) * 65536u + static_cast<uint32_t>(green) * 256u +
                              static_cast<uint32_t>(red));
}
// Each channel masked to 8 bits.
inline int32_t Colour_MakeRGB(int32_t red, int32_t green, int32_t blue) {
  return static_cast<int32_t>(((static_cast<uint32_t>(blue) & 0xFFu) << 16) |
                              ((static_cast<uint32_t>(green) & 0xFFu) << 8) | (static_cast<uint32_t>(red) & 0xFFu));
}
// An alpha 0..1 as a byte: alpha x 255 truncated toward zero, limited to 0..255
// (NaN gives 0).
inline uint32_t Colour_AlphaByte(float alpha) {
  const float f = alpha * 255.0f;
  if (!(f > 0.0f)) return 0;
  if (f >= 255.0f) return 255;
  return static_cast<uint32_t>(f);
}
// The same, the alpha first clamped to 0..1.
inline uint32_t Colour_UnitToByte(float alpha) {
  if (!(alpha > 0.0f)) return 0;
  if (alpha >= 1.0f) return 255;
  return static_cast<uint32_t>(alpha * 255.0f);
}
// alpha << 24 | the colour's low 24 bits.
inline uint32_t Colour_MakeARGB(uint32_t colour, uint32_t alphaByte) {
  return (alphaByte << 24) | (colour & 0xFFFFFFu);
}
// The colour's low 24 bits with the alpha byte of an alpha 0..1 (truncated).
inline uint32_t Colour_WithAlpha(uint32_t colour, float alpha) {
  return Colour_MakeARGB(colour, Colour_AlphaByte(alpha));
}
// The colour's low 24 bits with the draw alpha.
inline uint32_t Draw_ColourWithDrawAlpha(uint32_t colour) {
  return Colour_MakeARGB(colour, static_cast<uint32_t>(g_DrawState.alpha));
}

// The four corner colours (top-left, top-right, bottom-right, bottom-left) of
// a textured quad in a colour and an alpha 0..1, with corner ids in the low
// bits of red and blue when the corner-id flag is on. The words stay valid
// until the next call.
const uint32_t* Draw_GetQuadColours(uint32_t colour, float alpha);

// ---------------------------------------------------------------------------
// The draw state.
void Draw_SetColour(int32_t colour);
void Draw_SetAlpha(float alpha);
void Draw_SetHalign(int32_t align);
void Draw_SetValign(int32_t align);
// The current font: the index when that font exists, else -1 (the default font).
void Draw_SetFont(int32_t font);
inline uint32_t Draw_GetColour() { return g_DrawState.colour; }
inline float Draw_GetAlpha() { return static_cast<float>(g_DrawState.alpha) / 255.0f; }
inline int32_t Draw_GetHalign() { return g_DrawState.halign; }
inline int32_t Draw_GetValign() { return g_DrawState.valign; }
inline int32_t Draw_GetFont() { return g_DrawState.font; }
inline int32_t Draw_GetCirclePrecision() { return g_DrawState.circlePrecision; }
// The count clamped to 4..64 and rounded down to a multiple of 4; rebuilds the
// unit circle.
void Draw_SetCirclePrecision(int32_t count);
// Engine start: circle precision 24.
void Draw_InitCirclePrecision();
// Corner ids in the quad colours (shader_enable_corner_id).
void Draw_SetCornerIds(bool on);
inline bool Draw_GetCornerIds() { return g_DrawState.cornerIds; }
// The game's default draw colour (the options' "@@DrawColour"): becomes the
// draw colour and the colour the reset restores, alpha byte included; the
// draw alpha stays.
void Draw_SetDefaultColour(uint32_t colour);
// Game end: font -1, both alignments 0, the draw colour the reset colour,
// alpha 255; circle precision and the corner-id flag stay.
void Draw_ResetState();
// The state of a fresh load (also forgets the primitive under construction).
void Draw_InitState();

// ---------------------------------------------------------------------------
// Clear: flushes the batch, then clears the render target's colour to the
// colour word, depth to 1 and stencil to 0.
void Draw_Clear(uint32_t colour);
void Draw_ClearAlpha(int32_t colour, float alpha);

// Shapes. Coordinates get the draw offset (the rectangle only on its second
// corner); colours take the draw alpha.
void Draw_Point(float x, float y);
void Draw_PointColour(float x, float y, int32_t colour);
void Draw_Line(float x1, float y1, float x2, float y2);
void Draw_LineColour(float x1, float y1, float x2, float y2, int32_t colour1, int32_t colour2);
void Draw_LineWidth(float x1, float y1, float x2, float y2, float width);
void Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, int32_t colour1, int32_t colour2);
void Draw_Arrow(float x1, float y1, float x2, float y2, float size);
void Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline);
void Draw_RectangleColour(float x1, float y1, float x2, float y2, int32_t colour1, int32_t colour2,
                          int32_t colour3, int32_t colour4, bool outline);
void Draw_RoundRect(float x1, float y1, float x2, float y2, float xRadius, float yRadius, bool outline);
void Draw_RoundRectColour(float x1, float y1, float x2, float y2, float xRadius, float yRadius,
                          int32_t centreColour, int32_t edgeColour, bool outline);
void Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, int32_t colour1,
                         int32_t colour2, int32_t colour3, bool outline);
void Draw_Circle(float x, float y, float radius, bool outline);
void Draw_CircleColour(float x, float y, float radius, int32_t centreColour, int32_t edgeColour, bool outline);
void Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline);
void Draw_EllipseColour(float x1, float y1, float x2, float y2, int32_t centreColour, int32_t edgeColour,
                        bool outline);
// Direction 0 grows from the left, 1 from the right, 2 from the top, 3 from
// the bottom; amount 0..100.
void Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, int32_t backColour, int32_t minColour,
                    int32_t midColour, int32_t maxColour, int32_t direction, bool showBack, bool showBorder);
void Draw_Button(float x1, float y1, float x2, float y2, bool up);

// User primitives: up to 1001 vertices of one kind (1..6) between begin and
// end, with no draw offset. The texture is a texture handle: -1 none, a slot
// in use, or a texture-page entry; anything else reports "Illegal texture
// supplied." and the primitive stays begun without a texture.
void Draw_PrimitiveBegin(int32_t kind, intptr_t texture);
void Draw_Vertex(float x, float y);
void Draw_VertexColour(float x, float y, int32_t colour, float alpha);
void Draw_VertexTexture(float x, float y, float u, float v);
void Draw_VertexTextureColour(float x, float y, float u, float v, int32_t colour, float alpha);
// Sends the whole primitives gathered (a list's incomplete last line or
// triangle stays behind); may be called again to send the same vertices.
void Draw_PrimitiveEnd();
// The primitive under construction (for tests and the debugger).
int32_t Draw_PrimitiveVertexCount();
