// Drawing vector sprites: a frame's objects placed by their matrices, their
// meshes turned into batched triangles (fills, lines and screen-constant
// antialiasing fringes), clipping masks through the stencil buffer, tiled
// drawing and draw_shape's single shapes. Allocates nothing per draw.
#include <algorithm>
#include <cmath>

#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Graphics_API/GR_Shader.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Files/Sprite/SpriteVector.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Platform/Console.h"

namespace {

// Transformed vertices and fringe points of one mesh.
float s_inner[VECTOR_MAX_MESH_VERTS * 2];
// Paired with s_inner by index: entry i is inner vertex i pushed outwards along its fringe vector.
// Both arrays are shared scratch that each DrawPart call overwrites, so their contents mean
// nothing once that call returns.
float s_outer[VECTOR_MAX_MESH_VERTS * 2];

// The render states a frame saves and restores: stencil reference, stencil
// enable, comparison, pass operation, colour write mask, depth writing.
constexpr int kSavedStates[6] = {GPURS_STENCILREF,  GPURS_STENCILENABLE,     GPURS_STENCILFUNC,
                                 GPURS_STENCILPASS, GPURS_COLORWRITEENABLE, GPURS_ZWRITEENABLE};

// The slots follow the order of kSavedStates. MaskTestStates reads slots 4 and 5 directly, so
// reordering that table means changing it as well.
void SaveStates(uint32_t out[6]) {
  for (int i = 0; i < 6; ++i) out[i] = GPUState_GetRenderState(kSavedStates[i]);
}
void RestoreStates(const uint32_t saved[6]) {
  for (int i = 0; i < 6; ++i) GPUState_SetRenderState(kSavedStates[i], saved[i]);
}

// The six values are two rows of an affine transform: x' = w[0]*x + w[1]*y + w[2] and y' = w[3]*x
// + w[4]*y + w[5]. They are spread so that the translation lands in elements 12 and 13, where
// Apply reads it.
Matrix FromSix(const float w[6]) {
  Matrix m = MATRIX_IDENTITY;
  m.m[0] = w[0];
  m.m[4] = w[1];
  m.m[12] = w[2];
  m.m[1] = w[3];
  m.m[5] = w[4];
  m.m[13] = w[5];
  return m;
}

uint8_t Clamp255(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Component 0 goes into the lowest byte, the same order in which SplitColour and the line styles
// take packed colours apart.
uint32_t Pack(const uint8_t c[4]) {
  return uint32_t{c[0]} | uint32_t{c[1]} << 8 | uint32_t{c[2]} << 16 | uint32_t{c[3]} << 24;
}

// Makes the two ends of an antialiasing fringe: the colour with its alpha, and the same first
// three components with a fourth of 0. Keeping those three equal makes the fringe fade out without
// shifting in hue.
void SplitColour(uint32_t colour, float alpha, uint8_t withAlpha[4], uint8_t zero[4]) {
  const uint32_t c = Colour_WithAlpha(colour, alpha);
  for (int k = 0; k < 4; ++k) withAlpha[k] = static_cast<uint8_t>(c >> (8 * k));
  for (int k = 0; k < 3; ++k) zero[k] = withAlpha[k];
  zero[3] = 0;
}

// Shape coordinates are 20 to the pixel, hence the 0.05. The left factor of each product applies
// first: origin shift, scale, rotation, then the move to x, y. The origin is in pixels, so it is
// divided by 0.05 to match the unscaled coordinates: an origin of 16 becomes a shift of -320,
// which the scaling turns into -16 * xscale.
Matrix WorldMatrix(int32_t xOrigin, int32_t yOrigin, float x, float y, float xscale, float yscale, float angle) {
  Matrix a, b, c, t;
  Matrix_BuildTranslation(&a, -static_cast<float>(xOrigin) / 0.05f, -static_cast<float>(yOrigin) / 0.05f, 0.0f);
  Matrix_BuildScaling(&b, 0.05f * xscale, 0.05f * yscale, 1.0f);
  Matrix_Multiply(&t, a, b);
  Matrix_BuildRotationZ(&c, angle);
  Matrix_Multiply(&a, t, c);
  Matrix_BuildTranslation(&b, x, y, 0.0f);
  Matrix_Multiply(&t, a, b);
  return t;
}

// Maps the gradient square, -16384 to 16384 on both axes, onto texture coordinates 0 to 1: -16384
// / 32768 + 0.5 = 0 and 16384 / 32768 + 0.5 = 1.
Matrix GradientMatrix() {
  Matrix m = MATRIX_IDENTITY;
  m.m[0] = 1.0f / 32768.0f;
  m.m[5] = 1.0f / 32768.0f;
  m.m[12] = 0.5f;
  m.m[13] = 0.5f;
  return m;
}

void Apply(const Matrix& m, float x, float y, float* ox, float* oy) {
  *ox = m.m[0] * x + m.m[4] * y + m.m[12];
  *oy = m.m[1] * x + m.m[5] * y + m.m[13];
}

// How a part of a mesh is coloured and textured.
struct PartPaint {
  // inner colours the mesh's own vertices and outer the pushed-out fringe vertices; the blend
  // between them across a fringe quad is what softens the edge.
  uint32_t inner = 0, outer = 0;
  GR_D3DTexture* texture = nullptr;
  bool textured = false;
  Matrix uv = MATRIX_IDENTITY;  // local position to texture coordinates
};

// One mesh part: fringe quads first, then the triangles.
void DrawPart(const std::vector<float>& verts, const std::vector<uint16_t>& tris, const std::vector<uint16_t>& edges,
              const std::vector<float>& fringe, int32_t vertCount, int32_t fringeCount, bool fringeOn, float scale,
              const Matrix& m, const PartPaint& paint) {
  const float depth = g_GRView.depth2D;
  // vertCount must not exceed VECTOR_MAX_MESH_VERTS, the capacity of the scratch arrays.
  // DrawShapeItem ensures this by dropping oversized fills and cutting oversized lines.
  for (int32_t i = 0; i < vertCount; ++i) Apply(m, verts[2 * i], verts[2 * i + 1], &s_inner[2 * i], &s_inner[2 * i + 1]);
  const bool withFringe = fringeOn && fringeCount > 0 && !edges.empty();
  if (withFringe)
    for (int32_t i = 0; i < fringeCount; ++i) {
      const float fx = fringe[2 * i], fy = fringe[2 * i + 1];
      // A fringe vector is a direction, so it goes through the matrix without the translation;
      // adding that again would throw the outer vertex far from its edge.
      s_outer[2 * i] = s_inner[2 * i] + scale * (m.m[0] * fx + m.m[4] * fy);
      s_outer[2 * i + 1] = s_inner[2 * i + 1] + scale * (m.m[1] * fx + m.m[5] * fy);
    }
  // Batches are counted in whole triangles so that none is split between two allocations.
  const int maxTris = GR_GetMaxBatchVerts() / 3;
  // Writes vertex n of the current allocation. Texture coordinates come from the untransformed
  // mesh position, since paint.uv maps local space. An outer vertex is first moved by the same
  // scaled fringe vector as its screen position, so the texture runs on evenly through the fringe.
  auto put = [&](void* out, int n, uint16_t index, bool outer) {
    const float* p = outer ? s_outer : s_inner;
    const float x = p[2 * index], y = p[2 * index + 1];
    const uint32_t colour = outer ? paint.outer : paint.inner;
    if (paint.textured) {
      float lx = verts[2 * index], ly = verts[2 * index + 1];
      if (outer) {
        lx += scale * fringe[2 * index];
        ly += scale * fringe[2 * index + 1];
      }
      float u, v;
      Apply(paint.uv, lx, ly, &u, &v);
      static_cast<GR_Vertex24*>(out)[n] = GR_Vertex24{u, v, colour, x, y, depth};
    } else {
      static_cast<GR_Vertex16*>(out)[n] = GR_Vertex16{x, y, depth, colour};
    }
  };
  // Must agree with the struct that put writes, GR_Vertex24 when textured and GR_Vertex16
  // otherwise, because the batch is allocated with this format and put indexes it by that struct's
  // size.
  const int format = paint.textured ? 24 : 16;
  if (withFringe) {
    // edges holds pairs of vertex indices, one pair for each boundary edge, and each edge becomes
    // a quad of six vertices.
    const int32_t quads = static_cast<int32_t>(edges.size() / 2);
    const int perChunk = GR_GetMaxBatchVerts() / 6;
    for (int32_t first = 0; first < quads; first += perChunk) {
      const int n = std::min(perChunk, quads - first);
      void* out = GR_AllocVerts(PR_TRIANGLELIST, paint.texture, format, n * 6);
      // Without batch space the rest of the part is given up, including the triangles that would
      // follow the fringe.
      if (!out) return;
      // An outer vertex needs both a mesh position and a fringe vector. Past vertCount, s_inner
      // still holds values of an earlier mesh, so the lower of the two counts is the bound.
      const int32_t limit = std::min(vertCount, fringeCount);
      int done = 0;
      for (int q = 0; q < n; ++q) {
        const uint16_t i = edges[2 * (first + q)], k = edges[2 * (first + q) + 1];
        if (i >= limit || k >= limit) continue;  // outside a mesh cut to the scratch size
        // Two triangles share the diagonal from k on the edge to i on the outside: (i, k, i outer)
        // and (i outer, k, k outer).
        put(out, done++, i, false);
        put(out, done++, k, false);
        put(out, done++, i, true);
        put(out, done++, i, true);
        put(out, done++, k, false);
        put(out, done++, k, true);
      }
      // Space was reserved for all n quads, so what skipped edges left unused goes back; otherwise
      // the batch would draw stale vertices. With 10 quads and 3 skipped, done is 42 and 18
      // vertices are returned.
      if (done < n * 6) GR_ReturnVerts(n * 6 - done);
    }
  }
  const int32_t triCount = static_cast<int32_t>(tris.size() / 3);
  for (int32_t first = 0; first < triCount; first += maxTris) {
    const int n = std::min(maxTris, triCount - first);
    void* out = GR_AllocVerts(PR_TRIANGLELIST, paint.texture, format, n * 3);
    if (!out) return;
    int put_n = 0;
    for (int t = 0; t < n; ++t) {
      const uint16_t* idx = &tris[3 * static_cast<size_t>(first + t)];
      // A line mesh cut to the scratch size keeps only the triangles inside it.
      if (idx[0] >= vertCount || idx[1] >= vertCount || idx[2] >= vertCount) continue;
      for (int k = 0; k < 3; ++k) put(out, put_n++, idx[k], false);
    }
    if (put_n < n * 3) GR_ReturnVerts(n * 3 - put_n);
  }
}

// What stays the same for all meshes of one item. The pointers are borrowed from the caller of
// DrawItemWith and must outlive the DrawShapeItem call. The colour, multiply and add arrays have
// four components each.
struct ShapeDraw {
  const CSprite* sprite;
  const Matrix* matrix;
  float scale;
  bool fringe;
  bool pageTexture;
  GR_D3DTexture* page;
  float pageU, pageV;
  const Matrix* gradient;
  const uint8_t* colour;
  const uint8_t* colourZero;
  const int32_t* multiply;
  const int32_t* add;
  const int32_t* outerAdd;
};

// Style times draw colour, then the object's multiply, where 256 means unchanged, then its add.
// The shifts divide by 256, so full values lose a step: 255 * 255 >> 8 = 254, which a multiply of
// 256 and an add of 0 leave at 254. Clamping comes last, so an add can bring back a component that
// the multiply pushed out of range.
uint32_t SolidColour(const uint8_t style[4], const uint8_t colour[4], const int32_t* mul, const int32_t* add) {
  uint8_t out[4];
  for (int c = 0; c < 4; ++c)
    out[c] = Clamp255(((((style[c] * colour[c]) >> 8) * mul[c]) >> 8) + add[c]);
  return Pack(out);
}

// The variant for textured fills, where the texture supplies the style's colour. With a multiply
// of 256 and an add of 0 the colour passes through exactly: 255 * 256 / 256 = 255. With colourZero
// the fourth component is simply the clamped outerAdd[3].
uint32_t TintColour(const uint8_t colour[4], const int32_t* mul, const int32_t* add) {
  uint8_t out[4];
  for (int c = 0; c < 4; ++c) out[c] = Clamp255(colour[c] * mul[c] / 256 + add[c]);
  return Pack(out);
}

// The page texture and size of a frame-list entry (null when none).
GR_D3DTexture* EntryTexture(const CSprite* sprite, int32_t index, const TPageEntry** entry, float* pw, float* ph) {
  if (index < 0 || static_cast<size_t>(index) >= sprite->m_frameList.size()) return nullptr;
  const TPageEntry* e = sprite->m_frameList[static_cast<size_t>(index)];
  if (!e) return nullptr;
  const GR_Texture* t = GR_Texture_GetEntry(e->tp);
  // Callers divide by the page size, so a page without a positive size counts as no texture. The
  // out parameters are written only on success.
  if (!t || !t->texture || t->width <= 0 || t->height <= 0) return nullptr;
  *entry = e;
  *pw = t->width;
  *ph = t->height;
  return t->texture;
}

// Fill paint by style; false when the style draws nothing.
bool FillPaint(const ShapeDraw& d, const VectorData& v, const VectorFillStyle& style, PartPaint* paint) {
  switch (style.type) {
    case VECTOR_FILL_SOLID:
      paint->inner = SolidColour(style.colour, d.colour, d.multiply, d.add);
      paint->outer = SolidColour(style.colour, d.colourZero, d.multiply, d.outerAdd);
      if (d.pageTexture && d.page) {
        paint->textured = true;
        paint->texture = d.page;
        Matrix m = MATRIX_IDENTITY;
        // With the scale terms at zero, every position maps to the one point (pageU, pageV). The
        // solid fill thus goes through the textured vertex format while sampling a single spot of
        // the page.
        m.m[0] = m.m[5] = 0.0f;
        m.m[12] = d.pageU;
        m.m[13] = d.pageV;
        paint->uv = m;
      }
      return true;
    case VECTOR_FILL_GRADIENT: {
      paint->inner = TintColour(d.colour, d.multiply, d.add);
      paint->outer = TintColour(d.colourZero, d.multiply, d.outerAdd);
      Matrix t;
      // The style matrix takes mesh positions into the gradient square, and d.gradient then takes
      // that to 0..1.
      Matrix_Multiply(&t, FromSix(style.matrix), *d.gradient);
      if (style.pageEntry >= 0) {
        const TPageEntry* e = nullptr;
        float pw = 0, ph = 0;
        paint->texture = EntryTexture(d.sprite, style.pageEntry, &e, &pw, &ph);
        if (!paint->texture) return false;
        Matrix s, tr, a;
        // Squeezes 0..1 into the entry's rectangle on its page. For an entry 256 wide at x 512 on
        // a page 1024 wide, 0 maps to 0.5 and 1 to 0.5 + 255 / 1024, about 0.749; the -1 keeps the
        // end of the ramp inside the entry.
        Matrix_BuildScaling(&s, (e->w - 1) / pw, (e->h - 1) / ph, 1.0f);
        Matrix_BuildTranslation(&tr, e->x / pw, e->y / ph, 0.0f);
        Matrix_Multiply(&a, t, s);
        Matrix_Multiply(&t, a, tr);
      } else {
        paint->texture = GR_Texture_Get(style.textureSlot);
        if (!paint->texture) return false;
      }
      paint->uv = t;
      paint->textured = true;
      // Sampler states are global and outlast this fill; DrawVector saves them before its first
      // object and puts them back at the end.
      GPUState_SetSamplerState(0, GPUSS_ADDRESSU, 1);
      GPUState_SetSamplerState(0, GPUSS_ADDRESSV, 1);
      return true;
    }
    case VECTOR_FILL_BITMAP: {
      if (style.bitmapItem < 0 || static_cast<size_t>(style.bitmapItem) >= v.items.size()) return false;
      const VectorItem& item = v.items[static_cast<size_t>(style.bitmapItem)];
      paint->inner = TintColour(d.colour, d.multiply, d.add);
      paint->outer = TintColour(d.colourZero, d.multiply, d.outerAdd);
      const Matrix sm = FromSix(style.matrix);
      Matrix t;
      if (item.pageEntry >= 0) {
        const TPageEntry* e = nullptr;
        float pw = 0, ph = 0;
        paint->texture = EntryTexture(d.sprite, item.pageEntry, &e, &pw, &ph);
        if (!paint->texture || e->fullWidth == 0 || e->fullHeight == 0) return false;
        // The entry may be stored smaller than the bitmap it stands for, and sx and sy are that
        // reduction. The offset is divided by it because the scaling after it multiplies by it
        // again. With w 64, fullWidth 128, x 32 and a page of 1024, sx is 0.5: bitmap column 0
        // maps to (0 + 64) * 0.5 / 1024 = 32 / 1024 and column 128 to 96 / 1024, the entry's two
        // edges.
        const float sx = static_cast<float>(e->w) / e->fullWidth, sy = static_cast<float>(e->h) / e->fullHeight;
        Matrix tr, s, a;
        Matrix_BuildTranslation(&tr, e->x / sx, e->y / sy, 0.0f);
        Matrix_BuildScaling(&s, sx / pw, sy / ph, 1.0f);
        Matrix_Multiply(&a, sm, tr);
        Matrix_Multiply(&t, a, s);
      } else {
        paint->texture = GR_Texture_Get(item.textureSlot);
        if (!paint->texture || item.width <= 0 || item.height <= 0) return false;
        Matrix s;
        // The bitmap has a texture of its own here, so dividing by its pixel size is enough to
        // reach 0..1.
        Matrix_BuildScaling(&s, 1.0f / item.width, 1.0f / item.height, 1.0f);
        Matrix_Multiply(&t, sm, s);
      }
      paint->uv = t;
      paint->textured = true;
      const uint32_t address = (style.fillMode == 0 || style.fillMode == 2) ? 0 : 1;
      GPUState_SetSamplerState(0, GPUSS_ADDRESSU, address);
      GPUState_SetSamplerState(0, GPUSS_ADDRESSV, address);
      return true;
    }
    default: return false;
  }
}

// Meshes are drawn in stored order, each one's fill before its line, so an outline lies over its
// own fill and later meshes lie over earlier ones.
void DrawShapeItem(const ShapeDraw& d, const VectorData& v, const VectorItem& item) {
  if (item.type != VECTOR_ITEM_SHAPE) return;
  for (const VectorSubShape& sub : item.subShapes)
    for (const VectorMesh& mesh : sub.meshes) {
      const int32_t fillVerts = static_cast<int32_t>(mesh.fillVerts.size() / 2);
      const int32_t fillVecs = static_cast<int32_t>(mesh.fillFringeVecs.size() / 2);
      if (mesh.fillStyle >= 0 && !mesh.fillTris.empty() && static_cast<size_t>(mesh.fillStyle) < sub.fills.size()) {
        // An oversized fill is dropped whole, and the continue skips the mesh's line as well.
        // Lines further down are cut to the scratch size instead.
        if (fillVerts > VECTOR_MAX_MESH_VERTS) {
          g_ReleaseConsole->Output("SWF subshape has too many verts!!\n");
          continue;
        }
        // The fringe vectors matter only when fringes are drawn, since s_outer is not filled
        // otherwise.
        if (d.fringe && fillVecs > VECTOR_MAX_MESH_VERTS) {
          g_ReleaseConsole->Output("SWF subshape has too many aa verts!!\n");
          continue;
        }
        PartPaint paint;
        if (FillPaint(d, v, sub.fills[static_cast<size_t>(mesh.fillStyle)], &paint))
          DrawPart(mesh.fillVerts, mesh.fillTris, mesh.fillFringeEdges, mesh.fillFringeVecs, fillVerts, fillVecs,
                   d.fringe, d.scale, *d.matrix, paint);
      }
      if (mesh.lineStyle >= 0 && !mesh.lineTris.empty() &&
          static_cast<size_t>(mesh.lineStyle) < sub.lineColours.size()) {
        const uint32_t c = sub.lineColours[static_cast<size_t>(mesh.lineStyle)];
        const uint8_t style[4] = {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16),
                                  static_cast<uint8_t>(c >> 24)};
        // The paint keeps its untextured default, so lines go out as plain coloured vertices.
        PartPaint paint;
        paint.inner = SolidColour(style, d.colour, d.multiply, d.add);
        paint.outer = SolidColour(style, d.colourZero, d.multiply, d.outerAdd);
        // Cutting keeps the scratch arrays in bounds, and DrawPart leaves out triangles that reach
        // past the cut. If the fringe vectors had to be cut too, the line is drawn without a
        // fringe.
        const int32_t lineVerts = std::min<int32_t>(static_cast<int32_t>(mesh.lineVerts.size() / 2), VECTOR_MAX_MESH_VERTS);
        const int32_t lineVecs = std::min<int32_t>(static_cast<int32_t>(mesh.lineFringeVecs.size() / 2), VECTOR_MAX_MESH_VERTS);
        DrawPart(mesh.lineVerts, mesh.lineTris, mesh.lineFringeEdges, mesh.lineFringeVecs, lineVerts, lineVecs,
                 d.fringe && lineVecs == static_cast<int32_t>(mesh.lineFringeVecs.size() / 2), d.scale, *d.matrix,
                 paint);
      }
    }
}

// The fringe scale that makes fringes one screen pixel wide.
float FringeScale(const Matrix& m) {
  const float level = g_SwfAntialiasLevel;
  Matrix wvp;
  GR_GetMatrix(GR_MATRIX_WORLD_VIEW_PROJECTION, &wvp);
  Matrix full;
  Matrix_Multiply(&full, m, wvp);
  // Uses the viewport size when one has been set, otherwise the default view's.
  int vw = g_GRView.viewportSet ? g_GRView.viewportW : g_GRView.defaultViewW;
  int vh = g_GRView.viewportSet ? g_GRView.viewportH : g_GRView.defaultViewH;
  float sx[3], sy[3];
  // Projects the local origin and one unit along each axis, to measure how many pixels a local
  // unit covers under the full transform.
  const float pts[3][2] = {{0, 0}, {1, 0}, {0, 1}};
  for (int i = 0; i < 3; ++i) {
    const float x = pts[i][0], y = pts[i][1], z = g_GRView.depth2D;
    const float cx = x * full.m[0] + y * full.m[4] + z * full.m[8] + full.m[12];
    const float cy = x * full.m[1] + y * full.m[5] + z * full.m[9] + full.m[13];
    float w = x * full.m[3] + y * full.m[7] + z * full.m[11] + full.m[15];
    // Avoids dividing by zero for a point that projects to w = 0.
    if (w == 0.0f) w = 1.0f;
    sx[i] = cx / w * static_cast<float>(vw);
    sy[i] = cy / w * static_cast<float>(vh);
  }
  const float l1 = std::hypot(sx[1] - sx[0], sy[1] - sy[0]), l2 = std::hypot(sx[2] - sx[0], sy[2] - sy[0]);
  // Clip space is 2 wide across the viewport, so multiplying by the viewport size gives twice the
  // pixel length; the half corrects that. If a local unit covers 0.05 pixels, the result is level
  // * 20, so a fringe vector of length 1 reaches about level pixels. The longer axis decides when
  // the scales differ.
  const float half = std::max(l1, l2) * 0.5f;
  // A matrix that collapses the shape to a point would divide by zero, so the plain level is
  // returned.
  return half > 0.0f ? level * (1.0f / half) : level;
}

void DrawItemWith(const CSprite* sprite, const VectorData& v, const VectorItem& item, const Matrix& matrix,
                  const Matrix& gradient, const uint8_t colour[4], const uint8_t zero[4], const int32_t* mul,
                  const int32_t* add, const int32_t* outerAdd, bool fringe) {
  ShapeDraw d{};
  d.sprite = sprite;
  d.matrix = &matrix;
  d.fringe = fringe;
  d.scale = fringe ? FringeScale(matrix) : 0.0f;
  // Only with a shader set are solid fills given a texture, from the sprite's first page entry. If
  // that entry has no usable page, they stay untextured.
  if (Shader_Current() && !sprite->m_frameList.empty() && sprite->m_frameList[0]) {
    const TPageEntry* e = nullptr;
    float pw = 0, ph = 0;
    d.page = EntryTexture(sprite, 0, &e, &pw, &ph);
    if (d.page) {
      d.pageTexture = true;
      d.pageU = e->x / pw;
      d.pageV = e->y / ph;
    }
  }
  d.gradient = &gradient;
  d.colour = colour;
  d.colourZero = zero;
  d.multiply = mul;
  d.add = add;
  d.outerAdd = outerAdd;
  DrawShapeItem(d, v, item);
}

// Mask stencil states: writing a mask (increment) or taking one away.
void MaskWriteStates(uint32_t passOp) {
  // The mask's shape must reach only the stencil, so colour and depth writes are turned off.
  // MaskTestStates has to follow before anything visible is drawn.
  GPUState_SetRenderState(GPURS_STENCILENABLE, 1);
  GPUState_SetRenderState(GPURS_STENCILFUNC, 8);
  GPUState_SetRenderState(GPURS_STENCILPASS, passOp);
  GPUState_SetRenderState(GPURS_COLORWRITEENABLE, 0);
  GPUState_SetRenderState(GPURS_ZWRITEENABLE, 0);
}
void MaskTestStates(size_t stackSize, const uint32_t saved[6]) {
  // The reference is the number of masks in force. Each mask adds one inside its shape, so with
  // two nested masks it is 2, the count reached where both overlap.
  GPUState_SetRenderState(GPURS_STENCILREF, static_cast<uint32_t>(stackSize));
  GPUState_SetRenderState(GPURS_STENCILFUNC, 3);
  GPUState_SetRenderState(GPURS_STENCILPASS, 1);
  // Slots 4 and 5 of the saved states are the colour write mask and depth writing that the mask
  // pass switched off. The stencil test stays enabled, even at a stack size of 0.
  GPUState_SetRenderState(GPURS_COLORWRITEENABLE, saved[4]);
  GPUState_SetRenderState(GPURS_ZWRITEENABLE, saved[5]);
}

// The neutral object transform for draw_shape, whose shapes carry no multiply or add of their own:
// 256 is a factor of one.
constexpr int32_t kUnitMul[4] = {256, 256, 256, 256};
constexpr int32_t kZeroAdd[4] = {0, 0, 0, 0};

}  // namespace

void CSprite::DrawVectorObject(const VectorObject& object, const Matrix& world, const Matrix& gradient,
                               const uint8_t colour[4], const uint8_t colourZero[4], bool fringe) {
  if (!m_vector || object.visible == 0) return;
  // The shape index names an item the sprite has.
  if (object.shape < 0 || static_cast<size_t>(object.shape) >= m_vector->items.size()) return;
  Matrix m;
  // The object's own placement applies first, within the frame, and the sprite's world matrix
  // after it.
  Matrix_Multiply(&m, FromSix(object.matrix), world);
  DrawItemWith(this, *m_vector, m_vector->items[static_cast<size_t>(object.shape)], m, gradient, colour, colourZero,
               object.multiply, object.add, object.outerAdd, fringe);
}

void CSprite::DrawVector(int32_t frame, int32_t xOrigin, int32_t yOrigin, float x, float y, float xscale,
                         float yscale, float angle, uint32_t colour, float alpha) {
  if (!m_vector || m_vector->items.empty() || m_vector->frames.empty()) return;
  // Fills change the sampler addressing and masks change the stencil, colour and depth states, so
  // both sets are captured before the first object and restored after the last mask is gone.
  const uint32_t savedU = GPUState_GetSamplerState(0, GPUSS_ADDRESSU);
  const uint32_t savedV = GPUState_GetSamplerState(0, GPUSS_ADDRESSV);
  uint32_t saved[6];
  SaveStates(saved);
  const int32_t count = static_cast<int32_t>(m_vector->frames.size());
  // Wraps any frame number into range. The remainder of a negative number is not positive, hence
  // the correction: with 10 frames, 23 gives 3 and -1 gives 9.
  frame %= count;
  if (frame < 0) frame += count;
  uint8_t c[4], zero[4];
  SplitColour(colour, alpha, c, zero);
  const Matrix world = WorldMatrix(xOrigin, yOrigin, x, y, xscale, yscale, angle);
  const Matrix gradient = GradientMatrix();
  // The masks in force: indices into the frame's objects.
  const std::vector<VectorObject>& objects = m_vector->frames[static_cast<size_t>(frame)].objects;
  int32_t stack[VECTOR_SHAPE_MASK_STACK];
  size_t depth = 0;
  // Takes the top mask away by drawing the same shape again with the reverse operation. It must
  // cover the pixels it covered when written, so matrix and object are the same and the fringe is
  // off. depth drops after the draw, which still needs the entry, and before the test states,
  // which need the new count.
  auto pop = [&]() {
    MaskWriteStates(8);
    DrawVectorObject(objects[static_cast<size_t>(stack[depth - 1])], world, gradient, c, zero, false);
    --depth;
    MaskTestStates(depth, saved);
  };
  for (size_t i = 0; i < objects.size(); ++i) {
    // A mask covers objects up to its clipDepth: one with clipDepth 5 still clips an object at
    // depth 5 and is removed before one at depth 6. Only the top of the stack is checked, so a
    // mask lower down waits until those above it are gone.
    const VectorObject& o = objects[i];
    while (depth > 0 && objects[static_cast<size_t>(stack[depth - 1])].clipDepth < o.depth) pop();
    // Masks nest no deeper than the stencil can count.
    const bool isMask = o.clipDepth > 0 && depth < static_cast<size_t>(VECTOR_SHAPE_MASK_STACK);
    // A mask that does not fit is skipped entirely, and the objects after it are clipped by the
    // masks already in force.
    if (o.clipDepth > 0 && !isMask) continue;
    if (isMask) {
      stack[depth++] = static_cast<int32_t>(i);
      MaskWriteStates(7);
    }
    // Popping the last mask leaves the stencil test enabled, so it is switched off here for
    // unmasked objects. A mask has already raised depth by this point, so the first one keeps its
    // stencil writes.
    if (depth == 0) GPUState_SetRenderState(GPURS_STENCILENABLE, 0);
    // Fringes are drawn only when no mask is in force, which also leaves them off for the masks
    // themselves.
    DrawVectorObject(o, world, gradient, c, zero, depth == 0 && g_SwfAntialias);
    if (isMask) MaskTestStates(depth, saved);
  }
  while (depth > 0) pop();
  RestoreStates(saved);
  GPUState_SetSamplerState(0, GPUSS_ADDRESSU, savedU);
  GPUState_SetSamplerState(0, GPUSS_ADDRESSV, savedV);
}

void CSprite::DrawVectorTiled(int32_t frame, int32_t xOrigin, int32_t yOrigin, float x, float y, float xscale,
                              float yscale, bool tileAcross, bool tileDown, float areaLeft, float areaTop,
                              float areaWidth, float areaHeight, uint32_t colour, float alpha) {
  // A zero scale gives tiles without size, which can neither be seen nor stepped by.
  if (xscale == 0.0f || yscale == 0.0f) return;
  const float tw = std::fabs(xscale) * static_cast<float>(m_width);
  const float th = std::fabs(yscale) * static_cast<float>(m_height);
  // ox and oy become the distance from a tile's left and top edge to its drawing position. A
  // negative scale mirrors the sprite about its origin, which moves that edge: width 32, origin 8
  // and xscale -1 give -8 + 32 = 24, and the sprite does span x - 24 to x + 8.
  float ox = static_cast<float>(xOrigin) * xscale, oy = static_cast<float>(yOrigin) * yscale;
  if (xscale < 0) ox += tw;
  if (yscale < 0) oy += th;
  auto axis = [](bool tiled, float pos, float area, float origin, float size, float extent, float* first, int* n) {
    if (!tiled || size <= 0.0f) {
      *first = pos;
      *n = 1;
      return;
    }
    // Finds the first tile that starts at or before the area's edge. With pos 100, size 32 and
    // area and origin 0, e is 100, wraps to 4 and becomes -28, so tiles start at -28. For an
    // extent of 320 that is 10 cells plus one, 11 tiles reaching 324; the extra one makes up for
    // the early start.
    float e = pos - area - origin;
    e = (e / size - std::floor(e / size)) * size;
    if (e > 0.0f) e -= size;
    *first = origin + area + e;
    // The count is capped while still a float, because converting a huge value to int would
    // overflow.
    const float cells = std::ceil(extent / size);
    *n = cells > 100000.0f ? 100001 : static_cast<int>(cells) + 1;
  };
  float fx, fy;
  int nx, ny;
  axis(tileAcross, x, areaLeft, ox, tw, areaWidth, &fx, &nx);
  axis(tileDown, y, areaTop, oy, th, areaHeight, &fy, &ny);
  for (int i = 0; i < nx; ++i)
    for (int k = 0; k < ny; ++k)
      DrawVector(frame, xOrigin, yOrigin, fx + static_cast<float>(i) * (tileAcross ? tw : 0.0f),
                 fy + static_cast<float>(k) * (tileDown ? th : 0.0f), xscale, yscale, 0.0f, colour, alpha);
}

// Command -1 opens a sequence of shapes and -2 closes it; other values are item ids. Masks stay on
// the vector data between calls, and savedStates, filled by -1, is what each mask falls back on,
// so -1 has to come before the first mask.
void CSprite::DrawShape(int32_t command, int32_t depth, int32_t clipDepth, float x, float y, float xscale,
                        float yscale, float angle, uint32_t colour, uint32_t colour2, float alpha) {
  (void)colour2;
  if (!m_vector) return;
  VectorData& v = *m_vector;
  const Matrix gradient = GradientMatrix();
  // The item is looked up by id each time, because a mask on the stack is drawn again in a later
  // call when it is removed.
  auto drawMask = [&](const VectorShapeMask& mask, uint32_t passOp) {
    VectorItem* item = FindVectorItem(mask.id);
    if (!item) return;
    MaskWriteStates(passOp);
    DrawItemWith(this, v, *item, mask.world, gradient, mask.colour, mask.colourZero, kUnitMul, kZeroAdd, kZeroAdd,
                 false);
  };
  // The mask is drawn while still on the stack, since drawMask works on a reference to it, and
  // removed before the test states take the new count.
  auto popMask = [&]() {
    drawMask(v.shapeMasks.back(), 8);
    v.shapeMasks.pop_back();
    MaskTestStates(v.shapeMasks.size(), v.savedStates);
  };
  if (command == -1) {
    SaveStates(v.savedStates);
    return;
  }
  // Masks left in force are taken out of the stencil first; restoring earlier would be undone by
  // the states each removal sets.
  if (command == -2) {
    while (!v.shapeMasks.empty()) popMask();
    RestoreStates(v.savedStates);
    return;
  }
  VectorItem* item = FindVectorItem(command);
  if (!item) return;
  while (!v.shapeMasks.empty() && v.shapeMasks.back().clipDepth < depth) popMask();
  // The mask keeps its full world matrix, so its removal draws the same pixels whatever position
  // later calls pass. The origin is the sprite's own, as draw_shape passes none.
  VectorShapeMask mask{command, depth, clipDepth, WorldMatrix(m_xOrigin, m_yOrigin, x, y, xscale, yscale, angle),
                       {}, {}};
  SplitColour(colour, alpha, mask.colour, mask.colourZero);
  if (clipDepth > 0) {
    // The stack holds a fixed number of masks; a mask beyond it is not drawn.
    if (v.shapeMasks.size() >= static_cast<size_t>(VECTOR_SHAPE_MASK_STACK)) return;
    // Pushed before drawing, so that the test states below count this mask too.
    v.shapeMasks.push_back(mask);
    drawMask(mask, 7);
    MaskTestStates(v.shapeMasks.size(), v.savedStates);
    return;
  }
  // Removing the last mask leaves the stencil test on, and an unmasked shape must not be clipped
  // by it.
  if (v.shapeMasks.empty()) GPUState_SetRenderState(GPURS_STENCILENABLE, 0);
  DrawItemWith(this, v, *item, mask.world, gradient, mask.colour, mask.colourZero, kUnitMul, kZeroAdd, kZeroAdd,
               v.shapeMasks.empty() && g_SwfAntialias);
}
