// Particles drawn as sprite frames straight into the vertex batch.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Files/Physics/PhysicsParticles.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"

namespace {

// Draws a physics world's particles as copies of one sprite frame, two triangles each, written
// straight into batch memory. Both public methods first resolve the sprite to a Frame and stop if
// there are no particles or no usable texture. They then pass corner offsets and a colour function
// to DrawSelected, which filters the particles, reserves vertices in chunks and has PutQuad fill
// them. The methods differ in the colour source, per particle or one word for all, and in scaling
// and rotation.
struct Frame {
  GR_D3DTexture* texture;
  float uL, vT, uR, vB;
  float left, top, right, bottom;  // corner offsets before scaling
};

// Sub-images wrap in both directions: with 4 frames, 5 gives frame 1, and -1 leaves remainder -1,
// which becomes 3. A false return leaves out unfilled, so callers must not read it.
bool FrameOf(int32_t sprite, int32_t subImage, Frame* out) {
  CSprite* s = Sprite_Data(sprite);
  if (!s || s->m_frameList.empty()) return false;
  const int32_t n = static_cast<int32_t>(s->m_frameList.size());
  int32_t frame = subImage % n;
  if (frame < 0) frame += n;
  TPageEntry* e = s->m_frameList[static_cast<size_t>(frame)];
  GR_Texture* t = e ? GR_Texture_GetEntry(e->tp) : nullptr;
  if (!t || !t->texture) return false;
  // A zero crop size is raised to 1 in the shared texture page entry itself, so the change
  // outlasts this call.
  if (e->cropWidth == 0) e->cropWidth = 1;
  if (e->cropHeight == 0) e->cropHeight = 1;
  out->texture = t->texture;
  out->uL = e->x * t->texelWidth;
  out->uR = (e->x + e->w) * t->texelWidth;
  out->vT = e->y * t->texelHeight;
  out->vB = (e->y + e->h) * t->texelHeight;
  out->left = static_cast<float>(e->xOffset - s->m_xOrigin);
  out->top = static_cast<float>(e->yOffset - s->m_yOrigin);
  out->right = out->left + e->cropWidth;
  out->bottom = out->top + e->cropHeight;
  return true;
}

// A particle with no flags passes whatever the mask, and category 0 accepts particles of every
// category.
bool Selected(const PhysicsParticleSystem& p, int32_t i, uint32_t typeMask, int32_t category) {
  const uint32_t flags = p.m_flags[static_cast<size_t>(i)];
  return (flags == 0 || (flags & typeMask)) && (category == 0 || p.m_userData[static_cast<size_t>(i)] == category);
}

// The batch's colour word (red, green, blue, alpha bytes in memory).
uint32_t ParticleColour(uint32_t rgba) {
  const uint32_t r = rgba & 0xFF, g = (rgba >> 8) & 0xFF, b = (rgba >> 16) & 0xFF, a = rgba >> 24;
  return a << 24 | b << 16 | g << 8 | r;
}

void PutQuad(GR_Vertex24* v, const Frame& f, float px, float py, float l, float t, float r, float b, float angle,
             uint32_t colour) {
  // Corners run top left, top right, bottom right, bottom left; the texture coordinates below must
  // keep the same order.
  float xs[4] = {l, r, r, l}, ys[4] = {t, t, b, b};
  float cx[4], cy[4];
  if (std::fabs(angle) >= 0.001f) {
    const float c = std::cos(angle), s = std::sin(angle);
    for (int k = 0; k < 4; k++) {
      // The angle is in radians. A quarter turn takes the offset (1, 0) to (0, -1), towards
      // smaller y.
      cx[k] = px + xs[k] * c + ys[k] * s;
      cy[k] = py - xs[k] * s + ys[k] * c;
    }
  } else {
    for (int k = 0; k < 4; k++) cx[k] = px + xs[k], cy[k] = py + ys[k];
  }
  const float u[4] = {f.uL, f.uR, f.uR, f.uL}, vv[4] = {f.vT, f.vT, f.vB, f.vB};
  const float z = g_GRView.depth2D;
  // Corners 0 and 2 are used twice, so the two triangles share that diagonal.
  static constexpr int kOrder[6] = {0, 1, 2, 2, 3, 0};
  for (int k = 0; k < 6; k++) {
    const int c = kOrder[k];
    v[k] = GR_Vertex24{u[c], vv[c], colour, cx[c], cy[c], z};
  }
}

// The selected particles in chunks the batch can take (whole quads each).
template <class ColourOf>
void DrawSelected(const PhysicsParticleSystem& p, const Frame& f, uint32_t typeMask, int32_t category, float scale,
                  float l, float t, float r, float b, float angle, ColourOf colourOf) {
  std::vector<int32_t> chosen;
  for (int32_t i = 0; i < p.Count(); i++)
    if (Selected(p, i, typeMask, category)) chosen.push_back(i);
  // Dividing by 6 keeps a quad from being split between chunks: with room for 100 vertices, 40
  // particles go out as 16, 16 and 8.
  const size_t chunk = static_cast<size_t>(GR_GetMaxBatchVerts() / 6);
  for (size_t start = 0; start < chosen.size(); start += chunk) {
    const size_t count = std::min(chosen.size() - start, chunk);
    auto* v = static_cast<GR_Vertex24*>(GR_AllocVerts(PR_TRIANGLELIST, f.texture, 24, static_cast<int>(count * 6)));
    if (!v) return;
    for (size_t k = 0; k < count; k++) {
      const int32_t i = chosen[start + k];
      PutQuad(v + 6 * k, f, p.m_x[i] / scale, p.m_y[i] / scale, l, t, r, b, angle, colourOf(i));
    }
  }
}

}  // namespace

void CPhysicsWorld::DrawParticles(uint32_t typeMask, int32_t category, int32_t sprite, int32_t subImage) {
  Frame f;
  if (!m_particles || !FrameOf(sprite, subImage, &f)) return;
  const PhysicsParticleSystem& p = *m_particles;
  DrawSelected(p, f, typeMask, category, m_pixelsToMetres, f.left, f.top, f.right, f.bottom, 0.0f,
               [&](int32_t i) { return ParticleColour(p.m_colour[static_cast<size_t>(i)]); });
}

void CPhysicsWorld::DrawParticlesExt(uint32_t typeMask, int32_t category, int32_t sprite, int32_t subImage,
                                     float xScale, float yScale, float angle, int32_t colour, float alpha) {
  Frame f;
  if (!m_particles || !FrameOf(sprite, subImage, &f)) return;
  // Clamped before the cast, since converting a negative float to unsigned is undefined; alpha 0.5
  // gives 127.
  const uint32_t a = static_cast<uint32_t>(std::clamp(alpha * 255.0f, 0.0f, 255.0f));
  const uint32_t word = a << 24 | (static_cast<uint32_t>(colour) & 0xFFFFFF);
  // The width is scaled separately, so a left of -8 and a right of 8 at scale 2 give -16 and 16. A
  // negative scale puts r left of l and mirrors the frame.
  const float l = f.left * xScale, r = l + (f.right - f.left) * xScale;
  const float t = f.top * yScale, b = t + (f.bottom - f.top) * yScale;
  DrawSelected(*m_particles, f, typeMask, category, m_pixelsToMetres, l, t, r, b, angle,
               [&](int32_t) { return word; });
}
