// Primitive shapes in the draw state's colours, appended to the vertex batch
// with the white default texture, so that consecutive shapes of one kind join
// one draw. Circles and ellipses read the precomputed unit circle.
//
// Where shapes land: a coordinate x names the pixel that spans x..x + 1, and
// the draw offset (1, 1) is its far corner. Points, lines and outlines run
// through the centres of the pixels they name, half a pixel before the far
// corner, rather than along pixel borders, where the device would have to
// choose between two pixels; a fill covers the pixels it names whole, from
// the near corner of the first to the far corner of the last. So
// draw_point(10, 10) lights pixel (10, 10), and an outlined and a filled
// draw_rectangle(10, 10, 20, 20) both span 10..20. A triangle, filled or not,
// has its corners on the centres of the pixels they name (a fill takes the
// pixels on its top and left edges, by the device's fill rule).
#include <algorithm>
#include <cmath>

#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/Colour.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Graphics_API/GR_VertexBatch.h"

namespace {

// The 1x1 white texture every untextured shape is batched with.
inline GR_D3DTexture* WhiteTexture() { return GR_Texture_Get(g_GR.defaultTexture); }

inline GR_Vertex16* Alloc16(int kind, int n) {
  return static_cast<GR_Vertex16*>(GR_AllocVerts(kind, WhiteTexture(), 16, n));
}
inline GR_Vertex24* Alloc24(int kind, int n) {
  return static_cast<GR_Vertex24*>(GR_AllocVerts(kind, WhiteTexture(), 24, n));
}

inline void Put16(GR_Vertex16* v, float x, float y, float z, uint32_t colour) { *v = {x, y, z, colour}; }
inline void Put24(GR_Vertex24* v, float x, float y, float z, uint32_t colour) { *v = {0, 0, colour, x, y, z}; }

inline float OffX() { return g_DrawState.offsetX; }
inline float OffY() { return g_DrawState.offsetY; }
// The offset of points, lines and outlines: the centre of the named pixel.
inline float LineX() { return g_DrawState.offsetX - 0.5f; }
inline float LineY() { return g_DrawState.offsetY - 0.5f; }

// A whole number gets 0.01 added, so that the far edge's pixels are covered.
inline float PastWhole(float v) { return v == std::floor(v) ? v + 0.01f : v; }

inline uint32_t WithDrawAlpha(int32_t colour) { return Draw_ColourWithDrawAlpha(static_cast<uint32_t>(colour)); }

void LineWords(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2) {
  GR_Vertex16* v = Alloc16(PR_LINELIST, 2);
  if (!v) return;
  const float z = g_GRView.depth2D;
  Put16(&v[0], x1 + LineX(), y1 + LineY(), z, c1);
  Put16(&v[1], x2 + LineX(), y2 + LineY(), z, c2);
}

void LineWidthWords(float x1, float y1, float x2, float y2, float width, uint32_t c1, uint32_t c2) {
  const float dx = x2 - x1, dy = y2 - y1;
  const float length = std::sqrt(dx * dx + dy * dy);
  if (length == 0) return;
  const float X1 = x1 + LineX(), Y1 = y1 + LineY(), X2 = x2 + LineX(), Y2 = y2 + LineY();
  const float h = width * 0.5f;
  const float px = (Y2 - Y1) * h / length, py = (X2 - X1) * h / length;
  GR_Vertex16* v = Alloc16(PR_TRIANGLEFAN, 4);
  if (!v) return;
  const float z = g_GRView.depth2D;
  Put16(&v[0], X1 - px, Y1 + py, z, c1);
  Put16(&v[1], X2 - px, Y2 + py, z, c2);
  Put16(&v[2], X2 + px, Y2 - py, z, c2);
  Put16(&v[3], X1 + px, Y1 - py, z, c1);
}

// Colour words c1..c4 already carry their alpha.
void RectangleWords(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                    bool outline) {
  // The fill runs from the first corner to the second corner's far edge; the
  // outline and its corner points run through the centres of the pixels that
  // fill covers, half a pixel inside it. So draw_rectangle(10, 10, 20, 20)
  // spans 10..20 either way; with the corners given the other way round,
  // (20, 20, 10, 10), both span 11..19.
  const float X2 = x2 + OffX(), Y2 = y2 + OffY();
  float left = std::min(x1, X2), right = std::max(x1, X2);
  float top = std::min(y1, Y2), bottom = std::max(y1, Y2);
  if (outline) {
    const float halfX = OffX() - LineX(), halfY = OffY() - LineY();
    left += halfX, right -= halfX, top += halfY, bottom -= halfY;
  } else {
    right = PastWhole(right);
    bottom = PastWhole(bottom);
  }
  GR_Vertex24* v = Alloc24(outline ? PR_LINESTRIP : PR_TRIANGLEFAN, 5);
  if (!v) return;
  const float z = g_GRView.depth2D;
  Put24(&v[0], left, top, z, c1);
  Put24(&v[1], right, top, z, c2);
  Put24(&v[2], right, bottom, z, c3);
  Put24(&v[3], left, bottom, z, c4);
  Put24(&v[4], left, top, z, c1);
  if (!outline) return;
  // The corners once more as points: a line strip may leave its last pixel out.
  GR_Vertex24 corners[4] = {v[0], v[1], v[2], v[3]};
  GR_Vertex24* p = Alloc24(PR_POINTLIST, 4);
  if (!p) return;
  std::copy(corners, corners + 4, p);
}

void TriangleWords(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2, uint32_t c3,
                   bool outline) {
  GR_Vertex24* v = Alloc24(outline ? PR_LINESTRIP : PR_TRIANGLELIST, outline ? 4 : 3);
  if (!v) return;
  const float z = g_GRView.depth2D;
  Put24(&v[0], x1 + LineX(), y1 + LineY(), z, c1);
  Put24(&v[1], x2 + LineX(), y2 + LineY(), z, c2);
  Put24(&v[2], x3 + LineX(), y3 + LineY(), z, c3);
  if (outline) v[3] = v[0];
}

void EllipseWords(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline) {
  // The outline runs through the centres of the box's edge pixels; the fill
  // reaches half a pixel further, to their outer edges.
  const float X1 = x1 + LineX(), X2 = x2 + LineX(), Y1 = y1 + LineY(), Y2 = y2 + LineY();
  const float cx = (X1 + X2) * 0.5f, cy = (Y1 + Y2) * 0.5f;
  const float grow = outline ? 0.0f : 0.5f;
  const float rx = std::fabs((X1 - X2) * 0.5f) + grow, ry = std::fabs((Y1 - Y2) * 0.5f) + grow;
  const int n = g_DrawState.circlePrecision;
  const float* X = g_DrawState.circleX;
  const float* Y = g_DrawState.circleY;
  const float z = g_GRView.depth2D;
  if (outline) {
    GR_Vertex16* v = Alloc16(PR_LINESTRIP, n + 1);
    if (!v) return;
    for (int i = 0; i <= n; ++i) Put16(&v[i], X[i] * rx + cx, Y[i] * ry + cy, z, edge);
    return;
  }
  GR_Vertex16* v = Alloc16(PR_TRIANGLELIST, 3 * n);
  if (!v) return;
  for (int i = 0; i < n; ++i, v += 3) {
    Put16(&v[0], cx, cy, z, centre);
    Put16(&v[1], X[i] * rx + cx, Y[i] * ry + cy, z, edge);
    Put16(&v[2], X[i + 1] * rx + cx, Y[i + 1] * ry + cy, z, edge);
  }
}

void RoundRectWords(float x1, float y1, float x2, float y2, float xRadius, float yRadius, uint32_t centre,
                    uint32_t edge, bool outline) {
  // Spans the pixels from the smaller corner to the larger, both included: a
  // fill from the near corner to the far corner, an outline through the
  // centres of the edge pixels.
  float left = std::min(x1, x2), top = std::min(y1, y2);
  float right = std::max(x1, x2), bottom = std::max(y1, y2);
  if (outline) {
    left += LineX(), right += LineX(), top += LineY(), bottom += LineY();
  } else {
    right = PastWhole(right + OffX());
    bottom = PastWhole(bottom + OffY());
  }
  const float W = std::fabs(right - left), H = std::fabs(bottom - top);
  const float rxc = std::min(W, xRadius), ryc = std::min(H, yRadius);
  const float cx = (left + right) * 0.5f, cy = (top + bottom) * 0.5f;
  const float hx = W / 2 - rxc / 2, hy = H / 2 - ryc / 2;
  const int n = g_DrawState.circlePrecision, q = n / 4;
  const float* X = g_DrawState.circleX;
  const float* Y = g_DrawState.circleY;
  const float z = g_GRView.depth2D;

  GR_Vertex24* v = Alloc24(outline ? PR_LINESTRIP : PR_TRIANGLEFAN, n + 6);
  if (!v) return;
  Put24(&v[0], cx, cy, z, centre);
  int k = 1;
  // Four quarter ellipses, each around its corner's centre; the joins repeat.
  const struct {
    float ax, ay;
    int from, to;
  } arcs[4] = {{cx + hx, cy + hy, 0, q}, {cx - hx, cy + hy, q, 2 * q}, {cx - hx, cy - hy, 2 * q, 3 * q},
               {cx + hx, cy - hy, 3 * q, n}};
  for (const auto& arc : arcs)
    for (int i = arc.from; i <= arc.to; ++i)
      Put24(&v[k++], arc.ax + X[i] * rxc * 0.5f, arc.ay + Y[i] * ryc * 0.5f, z, edge);
  v[k] = v[1];
  if (outline) v[0] = v[1];
}

}  // namespace

// ---------------------------------------------------------------------------
void Draw_Point(float x, float y) {
  GR_Vertex16* v = Alloc16(PR_POINTLIST, 1);
  if (v) Put16(v, x + LineX(), y + LineY(), g_GRView.depth2D, g_DrawState.colour);
}

void Draw_PointColour(float x, float y, int32_t colour) {
  GR_Vertex16* v = Alloc16(PR_POINTLIST, 1);
  if (v) Put16(v, x + LineX(), y + LineY(), g_GRView.depth2D, WithDrawAlpha(colour));
}

void Draw_Line(float x1, float y1, float x2, float y2) {
  LineWords(x1, y1, x2, y2, g_DrawState.colour, g_DrawState.colour);
}

void Draw_LineColour(float x1, float y1, float x2, float y2, int32_t colour1, int32_t colour2) {
  LineWords(x1, y1, x2, y2, WithDrawAlpha(colour1), WithDrawAlpha(colour2));
}

void Draw_LineWidth(float x1, float y1, float x2, float y2, float width) {
  LineWidthWords(x1, y1, x2, y2, width, g_DrawState.colour, g_DrawState.colour);
}

void Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, int32_t colour1, int32_t colour2) {
  LineWidthWords(x1, y1, x2, y2, width, WithDrawAlpha(colour1), WithDrawAlpha(colour2));
}

void Draw_Arrow(float x1, float y1, float x2, float y2, float size) {
  const float dx = x2 - x1, dy = y2 - y1;
  const float length = std::sqrt(dx * dx + dy * dy);
  if (length == 0) return;
  const float s = std::min(length, size);
  const float a = dx * s / length, b = dy * s / length;
  Draw_Line(x1, y1, x2, y2);
  GR_Vertex24* v = Alloc24(PR_TRIANGLELIST, 3);
  if (!v) return;
  const float z = g_GRView.depth2D;
  const uint32_t c = g_DrawState.colour;
  // The head sits on the shaft's end, at the centre of the end pixel.
  Put24(&v[0], x2 - a - b / 3 + LineX(), y2 - b + a / 3 + LineY(), z, c);
  Put24(&v[1], x2 + LineX(), y2 + LineY(), z, c);
  Put24(&v[2], x2 - a + b / 3 + LineX(), y2 - b - a / 3 + LineY(), z, c);
}

void Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline) {
  const uint32_t c = g_DrawState.colour;
  RectangleWords(x1, y1, x2, y2, c, c, c, c, outline);
}

void Draw_RectangleColour(float x1, float y1, float x2, float y2, int32_t colour1, int32_t colour2,
                          int32_t colour3, int32_t colour4, bool outline) {
  RectangleWords(x1, y1, x2, y2, WithDrawAlpha(colour1), WithDrawAlpha(colour2), WithDrawAlpha(colour3),
                 WithDrawAlpha(colour4), outline);
}

void Draw_RoundRect(float x1, float y1, float x2, float y2, float xRadius, float yRadius, bool outline) {
  RoundRectWords(x1, y1, x2, y2, xRadius, yRadius, g_DrawState.colour, g_DrawState.colour, outline);
}

void Draw_RoundRectColour(float x1, float y1, float x2, float y2, float xRadius, float yRadius,
                          int32_t centreColour, int32_t edgeColour, bool outline) {
  RoundRectWords(x1, y1, x2, y2, xRadius, yRadius, WithDrawAlpha(centreColour), WithDrawAlpha(edgeColour), outline);
}

void Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline) {
  const uint32_t c = g_DrawState.colour;
  TriangleWords(x1, y1, x2, y2, x3, y3, c, c, c, outline);
}

void Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, int32_t colour1,
                         int32_t colour2, int32_t colour3, bool outline) {
  TriangleWords(x1, y1, x2, y2, x3, y3, WithDrawAlpha(colour1), WithDrawAlpha(colour2), WithDrawAlpha(colour3),
                outline);
}

void Draw_Circle(float x, float y, float radius, bool outline) {
  EllipseWords(x - radius, y - radius, x + radius, y + radius, g_DrawState.colour, g_DrawState.colour, outline);
}

void Draw_CircleColour(float x, float y, float radius, int32_t centreColour, int32_t edgeColour, bool outline) {
  EllipseWords(x - radius, y - radius, x + radius, y + radius, WithDrawAlpha(centreColour), WithDrawAlpha(edgeColour),
               outline);
}

void Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline) {
  EllipseWords(x1, y1, x2, y2, g_DrawState.colour, g_DrawState.colour, outline);
}

void Draw_EllipseColour(float x1, float y1, float x2, float y2, int32_t centreColour, int32_t edgeColour,
                        bool outline) {
  EllipseWords(x1, y1, x2, y2, WithDrawAlpha(centreColour), WithDrawAlpha(edgeColour), outline);
}

void Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, int32_t backColour, int32_t minColour,
                    int32_t midColour, int32_t maxColour, int32_t direction, bool showBack, bool showBorder) {
  if (showBack) {
    Draw_RectangleColour(x1, y1, x2, y2, backColour, backColour, backColour, backColour, false);
    if (showBorder) Draw_RectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, true);
  }
  amount = std::isnan(amount) ? 0.0f : std::clamp(amount, 0.0f, 100.0f);
  if (amount == 0) return;
  const float f = amount / 100;
  float left = x1, top = y1, right = x2, bottom = y2;
  switch (direction) {
    case 1: left = x2 - (x2 - x1) * f; break;
    case 2: bottom = y1 + (y2 - y1) * f; break;
    case 3: top = y2 - (y2 - y1) * f; break;
    default: right = x1 + (x2 - x1) * f; break;
  }
  const int32_t colour = amount > 50 ? Colour_Merge(midColour, maxColour, (amount - 50) / 50)
                                     : Colour_Merge(minColour, midColour, amount / 50);
  Draw_RectangleColour(left, top, right, bottom, colour, colour, colour, colour, false);
  if (showBorder) Draw_RectangleColour(left, top, right, bottom, 0, 0, 0, 0, true);
}

void Draw_Button(float x1, float y1, float x2, float y2, bool up) {
  const int32_t light = up ? 0xFFFFFF : 0x808080, dark = up ? 0x808080 : 0xFFFFFF;
  Draw_TriangleColour(x1, y1, x2, y1, x1, y2, light, light, light, false);
  Draw_TriangleColour(x1, y2, x2, y1, x2, y2, dark, dark, dark, false);
  Draw_Rectangle(x1 + 2, y1 + 2, x2 - 2, y2 - 2, false);
}
