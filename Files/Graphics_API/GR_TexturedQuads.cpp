// Textured quads written straight into the vertex batch: six 24-byte
// vertices per quad, nothing allocated per quad, sin and cos at most once per
// call.
#include "Files/Graphics_API/GR_TexturedQuads.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Platform/EngineSettings.h"

namespace {

// Below these angles (radians) a quad is placed without turning it.
constexpr float kTurnThreshold = 0.001f;
constexpr float kTurnThresholdFine = 0.0001f;

// The corners 0 (top-left), 1 (top-right), 2 (bottom-right), 3 (bottom-left).
struct Corners {
  float x[4], y[4];
};

// Triangle orders, as corner numbers (compile-time, so that writing a quad is
// six straight vertex stores).
template <int A, int B, int C, int D, int E, int F>
struct Order {};
using OrderDefault = Order<0, 1, 2, 2, 3, 0>;
using OrderPart = Order<0, 1, 3, 1, 2, 3>;
using OrderTiled = Order<3, 0, 1, 1, 2, 3>;

// In single precision: half the cost of double, and well inside the thresholds.
inline void SinCos(float angle, float* s, float* c) {
  *s = std::sin(angle);
  *c = std::cos(angle);
}

// A corner at offset (dx, dy) from (X, Y), turned by the angle whose sine and
// cosine are s and c.
inline void Turn(Corners* q, int i, float X, float Y, float dx, float dy, float s, float c) {
  q->x[i] = X + dx * c + dy * s;
  q->y[i] = Y - dx * s + dy * c;
}

// The box with offsets left, top, right, bottom from (X, Y), turned about
// (X, Y) by an angle with the given sine and cosine.
inline void PlaceTurned(Corners* q, float X, float Y, float l, float t, float r, float b, float s, float c) {
  Turn(q, 0, X, Y, l, t, s, c);
  Turn(q, 1, X, Y, r, t, s, c);
  Turn(q, 2, X, Y, r, b, s, c);
  Turn(q, 3, X, Y, l, b, s, c);
}

inline void PlaceStraight(Corners* q, float X, float Y, float l, float t, float r, float b) {
  q->x[0] = X + l, q->y[0] = Y + t;
  q->x[1] = X + r, q->y[1] = Y + t;
  q->x[2] = X + r, q->y[2] = Y + b;
  q->x[3] = X + l, q->y[3] = Y + b;
}

// The box turned when |angle| reaches the threshold (sin and cos only then).
inline void Place(Corners* q, float X, float Y, float l, float t, float r, float b, float angle, float threshold) {
  if (std::fabs(angle) < threshold) {
    PlaceStraight(q, X, Y, l, t, r, b);
  } else {
    float s, c;
    SinCos(angle, &s, &c);
    PlaceTurned(q, X, Y, l, t, r, b, s, c);
  }
}

// One vertex of corner k (texture corners: 0 (uL, vT), 1 (uR, vT), 2 (uR, vB), 3 (uL, vB)).
template <int K>
inline void PutCorner(GR_Vertex24* v, const Corners& q, float uL, float vT, float uR, float vB,
                      const uint32_t colours[4], float z) {
  *v = {K == 1 || K == 2 ? uR : uL, K >= 2 ? vB : vT, colours[K], q.x[K], q.y[K], z};
}

template <int A, int B, int C, int D, int E, int F>
inline void WriteQuad(GR_Vertex24* v, const Corners& q, float uL, float vT, float uR, float vB,
                      const uint32_t colours[4], Order<A, B, C, D, E, F>, float z) {
  PutCorner<A>(v + 0, q, uL, vT, uR, vB, colours, z);
  PutCorner<B>(v + 1, q, uL, vT, uR, vB, colours, z);
  PutCorner<C>(v + 2, q, uL, vT, uR, vB, colours, z);
  PutCorner<D>(v + 3, q, uL, vT, uR, vB, colours, z);
  PutCorner<E>(v + 4, q, uL, vT, uR, vB, colours, z);
  PutCorner<F>(v + 5, q, uL, vT, uR, vB, colours, z);
}

template <class O>
inline void Emit(GR_D3DTexture* texture, const Corners& q, float uL, float vT, float uR, float vB,
                 const uint32_t colours[4], O order) {
  auto* v = static_cast<GR_Vertex24*>(GR_AllocVerts(PR_TRIANGLELIST, texture, 24, 6));
  if (!v) return;
  WriteQuad(v, q, uL, vT, uR, vB, colours, order, g_GRView.depth2D);
}

// Alpha byte, truncated; alpha byte, rounded to the nearest (halves to even).
inline uint32_t AlphaTruncated(float alpha) { return Colour_AlphaByte(alpha); }
inline uint32_t AlphaRounded(float alpha) {
  const float f = alpha * 255.0f;
  if (!(f > 0.0f)) return 0;
  if (f >= 255.0f) return 255;
  return static_cast<uint32_t>(std::nearbyint(f));
}

inline void SameColour(uint32_t colours[4], uint32_t word) { colours[0] = colours[1] = colours[2] = colours[3] = word; }

// The slot of a page entry, when the entry and its slot are valid.
inline GR_Texture* EntrySlot(const TPageEntry* entry) {
  return entry ? GR_Texture_GetEntry(entry->tp) : nullptr;
}

// The entry's source rectangle in texture coordinates of its slot.
inline void SourceRect(const TPageEntry* e, const GR_Texture* t, float* uL, float* vT, float* uR, float* vB) {
  *uL = static_cast<float>(e->x) * t->texelWidth;
  *vT = static_cast<float>(e->y) * t->texelHeight;
  *uR = static_cast<float>(e->x + e->w) * t->texelWidth;
  *vB = static_cast<float>(e->y + e->h) * t->texelHeight;
}

// A target size of 0 becomes 1 (in the entry), so the quad has a size.
inline void FixEmptyTarget(TPageEntry* e) {
  if (e->cropWidth == 0) e->cropWidth = 1;
  if (e->cropHeight == 0) e->cropHeight = 1;
}

// Steps shared by the part members of page entries: trimming, clipping to the
// stored image and the texture rectangle. False when nothing is left.
struct PartQuad {
  Corners corners;
  float uL, vT, uR, vB;
};
bool TrimPart(const TPageEntry* e, const GR_Texture* t, float left, float top, float width, float height, float x,
              float y, float xScale, float yScale, float angle, float threshold, PartQuad* out) {
  float s, c;
  SinCos(angle, &s, &c);
  const float targetX = e->xOffset, targetY = e->yOffset;
  if (left < targetX) {
    const float d = targetX - left;
    width -= d;
    x += std::trunc(d * c * xScale);
    y -= std::trunc(d * s * yScale);
    left = 0;
  } else {
    left -= targetX;
  }
  if (top < targetY) {
    const float d = targetY - top;
    height -= d;
    x += std::trunc(d * s * xScale);
    y += std::trunc(d * c * yScale);
    top = 0;
  } else {
    top -= targetY;
  }
  const float targetW = e->cropWidth, targetH = e->cropHeight;
  if (left + width > targetW) width = targetW - left;
  if (top + height > targetH) height = targetH - top;
  if (!(width > 0) || !(height > 0)) return false;

  const float W = width * xScale, H = height * yScale;
  if (std::fabs(angle) < threshold)
    PlaceStraight(&out->corners, x, y, 0, 0, W, H);
  else
    PlaceTurned(&out->corners, x, y, 0, 0, W, H, s, c);
  // A page packed at reduced size: the stored texels stretch over the target size.
  const float rx = targetW != 0 ? static_cast<float>(e->w) / targetW : 0.0f;
  const float ry = targetH != 0 ? static_cast<float>(e->h) / targetH : 0.0f;
  const float sx = e->x, sy = e->y;
  out->uL = (sx + rx * left) * t->texelWidth;
  out->vT = (sy + ry * top) * t->texelHeight;
  out->uR = (sx + rx * left + rx * width) * t->texelWidth;
  out->vB = (sy + ry * top + ry * height) * t->texelHeight;
  return true;
}

// The first tile position at or before the view's start: the position rounded
// to the nearest integer and, when tiling, moved back by whole steps. Kept in
// 64 bits so that far positions and large steps cannot overflow.
int64_t FirstTile(float position, int64_t step, float viewStart, bool tiling) {
  constexpr double kLimit = 1e15;
  double rounded = std::nearbyint(static_cast<double>(position));
  if (std::isnan(rounded)) rounded = 0;
  int64_t p = static_cast<int64_t>(std::clamp(rounded, -kLimit, kLimit));
  if (!tiling) return p;
  const int64_t r = p % step;
  p = r >= 1 ? r - step : r;
  // Whole steps up to the view's start at once, then the exact test.
  const double gap = std::floor((static_cast<double>(viewStart) - static_cast<double>(p + step)) / static_cast<double>(step));
  if (gap > 1) p += static_cast<int64_t>(std::min(gap - 1, kLimit / static_cast<double>(step))) * step;
  while (static_cast<float>(p + step) < viewStart) p += step;
  return p;
}

// A whole, non-negative count from a float: NaN and negatives give 0, and
// the count is capped so that columns x rows x 6 stays a 64-bit number.
int CountOf(double v) {
  constexpr int kCap = 1 << 30;
  if (!(v > 0)) return 0;
  if (v >= kCap) return kCap;
  return static_cast<int>(v);
}

}  // namespace

// ---------------------------------------------------------------------------
void GR_EmitQuad(GR_D3DTexture* texture, float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                 float y3, float uL, float vT, float uR, float vB, uint32_t colour0, uint32_t colour1,
                 uint32_t colour2, uint32_t colour3) {
  const Corners q{{x0, x1, x2, x3}, {y0, y1, y2, y3}};
  const uint32_t colours[4] = {colour0, colour1, colour2, colour3};
  Emit(texture, q, uL, vT, uR, vB, colours, OrderDefault{});
}

bool GR_Texture_Draw(int slot, float originX, float originY, float x, float y, float xScale, float yScale,
                     float angle, uint32_t colour, float alpha) {
  GR_Texture* t = GR_Texture_GetEntry(slot);
  if (!t) return false;
  if (t->width == 0 || t->height == 0) {
    t->width = t->height = 8;
    t->texelWidth = t->texelHeight = 0.125f;
  }
  const float w = t->width, h = t->height;
  const float left = -originX * xScale, top = -originY * yScale;
  Corners q;
  Place(&q, x, y, left, top, left + w * xScale, top + h * yScale, angle, kTurnThreshold);
  uint32_t colours[4];
  SameColour(colours, Colour_MakeARGB(colour, AlphaTruncated(alpha)));
  Emit(t->texture, q, 0, 0, w * t->texelWidth, h * t->texelHeight, colours, OrderDefault{});
  return true;
}

bool GR_TPE_Draw(TPageEntry* entry, float originX, float originY, float x, float y, float xScale, float yScale,
                 float angle, uint32_t colour, float alpha) {
  GR_Texture* t = EntrySlot(entry);
  if (!t) return false;
  FixEmptyTarget(entry);
  const float left = (static_cast<float>(entry->xOffset) - originX) * xScale;
  const float top = (static_cast<float>(entry->yOffset) - originY) * yScale;
  Corners q;
  Place(&q, x, y, left, top, left + static_cast<float>(entry->cropWidth) * xScale,
        top + static_cast<float>(entry->cropHeight) * yScale, angle, kTurnThreshold);
  float uL, vT, uR, vB;
  SourceRect(entry, t, &uL, &vT, &uR, &vB);
  Emit(t->texture, q, uL, vT, uR, vB, Draw_GetQuadColours(colour, alpha), OrderDefault{});
  return true;
}

bool GR_Texture_DrawPart(int slot, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, float angle, uint32_t colour, float alpha) {
  GR_Texture* t = GR_Texture_GetEntry(slot);
  if (!t) return false;
  Corners q;
  Place(&q, x, y, 0, 0, width * xScale, height * yScale, angle, kTurnThreshold);
  uint32_t colours[4];
  SameColour(colours, Colour_MakeARGB(colour, AlphaTruncated(alpha)));
  Emit(t->texture, q, left * t->texelWidth, top * t->texelHeight, (left + width) * t->texelWidth,
       (top + height) * t->texelHeight, colours, OrderDefault{});
  return true;
}

bool GR_TPE_DrawPart(TPageEntry* entry, float left, float top, float width, float height, float x, float y,
                     float xScale, float yScale, float angle, uint32_t colour, float alpha) {
  GR_Texture* t = EntrySlot(entry);
  if (!t) return false;
  PartQuad p;
  if (!TrimPart(entry, t, left, top, width, height, x, y, xScale, yScale, angle, kTurnThreshold, &p)) return true;
  Emit(t->texture, p.corners, p.uL, p.vT, p.uR, p.vB, Draw_GetQuadColours(colour, alpha), OrderPart{});
  return true;
}

bool GR_Texture_DrawGeneral(int slot, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, uint32_t colour0, uint32_t colour1,
                            uint32_t colour2, uint32_t colour3, float alpha) {
  GR_Texture* t = GR_Texture_GetEntry(slot);
  if (!t) return false;
  Corners q;
  Place(&q, x, y, 0, 0, width * xScale, height * yScale, angle, kTurnThresholdFine);
  const uint32_t a = AlphaTruncated(alpha);
  const uint32_t colours[4] = {Colour_MakeARGB(colour0, a), Colour_MakeARGB(colour1, a), Colour_MakeARGB(colour2, a),
                               Colour_MakeARGB(colour3, a)};
  Emit(t->texture, q, left * t->texelWidth, top * t->texelHeight, (left + width) * t->texelWidth,
       (top + height) * t->texelHeight, colours, OrderDefault{});
  return true;
}

bool GR_TPE_DrawGeneral(TPageEntry* entry, float left, float top, float width, float height, float x, float y,
                        float xScale, float yScale, float angle, uint32_t colour0, uint32_t colour1,
                        uint32_t colour2, uint32_t colour3, float alpha) {
  GR_Texture* t = EntrySlot(entry);
  if (!t) return false;
  const uint32_t a = AlphaRounded(alpha);
  uint32_t colours[4] = {Colour_MakeARGB(colour0, a), Colour_MakeARGB(colour1, a), Colour_MakeARGB(colour2, a),
                         Colour_MakeARGB(colour3, a)};
  if (Draw_GetCornerIds()) {
    // Corner number: bit 0 in red's low bit, bit 1 in blue's low bit.
    static constexpr uint32_t kIds[4] = {0, 0x1, 0x10000, 0x10001};
    for (int i = 0; i < 4; ++i) colours[i] = (colours[i] & ~0x10001u) | kIds[i];
  }
  PartQuad p;
  if (!TrimPart(entry, t, left, top, width, height, x, y, xScale, yScale, angle, kTurnThresholdFine, &p)) return true;
  Emit(t->texture, p.corners, p.uL, p.vT, p.uR, p.vB, colours, OrderDefault{});
  return true;
}

bool GR_TPE_DrawPos(TPageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                    float y4, uint32_t colour, float alpha) {
  GR_Texture* t = EntrySlot(entry);
  if (!t) return false;
  const Corners q{{x1, x2, x3, x4}, {y1, y2, y3, y4}};
  float uL, vT, uR, vB;
  SourceRect(entry, t, &uL, &vT, &uR, &vB);
  Emit(t->texture, q, uL, vT, uR, vB, Draw_GetQuadColours(colour, alpha), OrderDefault{});
  return true;
}

bool GR_Texture_DrawSimple(int slot, float x, float y) {
  GR_Texture* t = GR_Texture_GetEntry(slot);
  if (!t) return false;
  const float w = t->width, h = t->height;
  Corners q;
  PlaceStraight(&q, x, y, 0, 0, w, h);
  Emit(t->texture, q, 0, 0, w * t->texelWidth, h * t->texelHeight, Draw_GetQuadColours(0xFFFFFF, Draw_GetAlpha()),
       OrderDefault{});
  return true;
}

bool GR_TPE_DrawSimple(TPageEntry* entry, float x, float y) {
  GR_Texture* t = EntrySlot(entry);
  if (!t) return false;
  FixEmptyTarget(entry);
  Corners q;
  PlaceStraight(&q, x + static_cast<float>(entry->xOffset), y + static_cast<float>(entry->yOffset), 0, 0,
                entry->cropWidth, entry->cropHeight);
  float uL, vT, uR, vB;
  SourceRect(entry, t, &uL, &vT, &uR, &vB);
  Emit(t->texture, q, uL, vT, uR, vB, Draw_GetQuadColours(0xFFFFFF, Draw_GetAlpha()), OrderDefault{});
  return true;
}

bool GR_Texture_DrawTiled(int slot, float originX, float originY, float x, float y, float xScale, float yScale,
                          bool tileAcross, bool tileDown, float viewLeft, float viewTop, float viewWidth,
                          float viewHeight, uint32_t colour, float alpha) {
  GR_Texture* t = GR_Texture_GetEntry(slot);
  if (!t) return false;
  const float w = t->width, h = t->height;
  const double stepX = std::trunc(static_cast<double>(w * xScale)), stepY = std::trunc(static_cast<double>(h * yScale));
  if (!(stepX > 0) || !(stepY > 0)) return false;
  const int64_t tw = stepX < 1e15 ? static_cast<int64_t>(stepX) : int64_t{1000000000000000};
  const int64_t th = stepY < 1e15 ? static_cast<int64_t>(stepY) : int64_t{1000000000000000};
  const uint32_t word = Colour_MakeARGB(colour, AlphaRounded(alpha));
  const float ox = originX * xScale, oy = originY * yScale;
  const float uR = w * t->texelWidth, vB = h * t->texelHeight;
  const float z = g_GRView.depth2D;
  const float viewRight = viewLeft + viewWidth, viewBottom = viewTop + viewHeight;
  // A view without finite edges has no tiles to count.
  if (!std::isfinite(viewLeft) || !std::isfinite(viewTop) || !std::isfinite(viewRight) || !std::isfinite(viewBottom))
    return true;

  for (int64_t sx = FirstTile(x, tw, viewLeft, tileAcross); static_cast<float>(sx) < viewRight; sx += tw) {
    for (int64_t sy = FirstTile(y, th, viewTop, tileDown); static_cast<float>(sy) < viewBottom; sy += th) {
      auto* v = static_cast<GR_Vertex24*>(GR_AllocVerts(PR_TRIANGLEFAN, t->texture, 24, 4));
      if (!v) return true;
      const float l = static_cast<float>(sx) - ox, tp = static_cast<float>(sy) - oy;
      const float r = static_cast<float>(sx) + w * xScale - ox, b = static_cast<float>(sy) + h * yScale - oy;
      v[0] = {0, 0, word, l, tp, z};
      v[1] = {uR, 0, word, r, tp, z};
      v[2] = {uR, vB, word, r, b, z};
      v[3] = {0, vB, word, l, b, z};
      if (!tileDown) break;
    }
    if (!tileAcross) break;
  }
  return true;
}

bool GR_TPE_DrawTiled(TPageEntry* entry, float originX, float originY, float x, float y, float xScale,
                      float yScale, bool tileAcross, bool tileDown, float, float, float, float, uint32_t colour,
                      float alpha) {
  if (!entry || xScale < 0.0001f || yScale < 0.0001f) return false;
  GR_Texture* t = EntrySlot(entry);
  if (!t) return false;
  bool once = !tileAcross && !tileDown;
  if (!once && g_LayerMode) {
    const CCamera* camera = g_CameraManager.GetActiveCamera();
    once = camera && !camera->Is2D();
  }
  if (once) {
    GR_TPE_Draw(entry, originX, originY, x, y, xScale, yScale, 0, colour, alpha);
    return true;
  }
  const int* cull = g_GRView.cullRect;  // left, top, right, bottom
  const float TW = static_cast<float>(entry->fullWidth) * xScale;
  const float TH = static_cast<float>(entry->fullHeight) * yScale;
  if (!(TW > 0) || !(TH > 0)) return true;  // an empty image covers nothing

  float startX = x, startY = y;
  int columns = 1, rows = 1;
  if (tileAcross) {
    startX = std::fmod(x - static_cast<float>(cull[0]), TW) + static_cast<float>(cull[0]) - TW;
    columns = CountOf((static_cast<double>(cull[2] - cull[0]) + TW - 1) / TW) + 2;
  }
  if (tileDown) {
    startY = std::fmod(y - static_cast<float>(cull[1]), TH) + static_cast<float>(cull[1]) - TH;
    rows = CountOf((static_cast<double>(cull[3] - cull[1]) + TH - 1) / TH) + 2;
  }
  const uint32_t* c = Draw_GetQuadColours(colour, alpha);
  const uint32_t colours[4] = {c[0], c[1], c[2], c[3]};
  float uL, vT, uR, vB;
  SourceRect(entry, t, &uL, &vT, &uR, &vB);
  const float qw = static_cast<float>(entry->cropWidth) * xScale, qh = static_cast<float>(entry->cropHeight) * yScale;
  const float z = g_GRView.depth2D;

  int64_t remaining = static_cast<int64_t>(columns) * rows * 6;
  GR_Vertex24* v = nullptr;
  int64_t left = 0;  // vertices still free in the current chunk
  float rowTop = startY + static_cast<float>(entry->yOffset) * yScale;
  for (int row = 0; row < rows; ++row, rowTop += TH) {
    float quadLeft = startX + static_cast<float>(entry->xOffset) * xScale;
    for (int col = 0; col < columns; ++col, quadLeft += TW) {
      if (left == 0) {
        int64_t chunk = remaining < GR_GetMaxBatchVerts() ? remaining : GR_GetMaxBatchVerts();
        if (chunk > 6) chunk -= chunk % 6;
        v = static_cast<GR_Vertex24*>(GR_AllocVerts(PR_TRIANGLELIST, t->texture, 24, static_cast<int>(chunk)));
        if (!v) return true;
        left = chunk;
      }
      Corners q;
      PlaceStraight(&q, quadLeft, rowTop, 0, 0, qw, qh);
      WriteQuad(v, q, uL, vT, uR, vB, colours, OrderTiled{}, z);
      v += 6;
      left -= 6;
      remaining -= 6;
    }
  }
  return true;
}
