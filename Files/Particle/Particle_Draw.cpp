// Drawing particle systems: each particle a frame of its type's sprite, or one
// of the fourteen built-in 64 x 64 shapes (or the data file's image that
// replaces it) written straight into the vertex batch, with additive blending
// switched only where consecutive particles differ.
#include <cmath>

#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Graphics_API/GR_TexturedQuads.h"
#include "Files/Graphics_API/GR_Textures.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Files/Particle/Particle_Internal.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"

namespace {

constexpr float kDegToRad = 0.017453292f;

GR_D3DTexture* s_shapes[PARTICLE_SHAPE_COUNT] = {};
// Whether a shape's texture was made (or tried): shapes are made when a
// particle first draws one, so a game without particles keeps none.
bool s_shapeMade[PARTICLE_SHAPE_COUNT] = {};

GR_D3DTexture* ShapeTexture(int shape) {
  if (!s_shapeMade[shape]) {
    s_shapeMade[shape] = true;
    s_shapes[shape] = BuiltinImage_Texture(shape + 1);
  }
  return s_shapes[shape];
}
TPageEntry* s_overrides[PARTICLE_SHAPE_COUNT] = {};

constexpr const char* kShapeNames[PARTICLE_SHAPE_COUNT] = {
    "pt_shape_pixel", "pt_shape_disk",  "pt_shape_square", "pt_shape_line",      "pt_shape_star",
    "pt_shape_circle", "pt_shape_ring", "pt_shape_sphere", "pt_shape_flare",     "pt_shape_spark",
    "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke", "pt_shape_snow",
};

uint32_t VertexColour(int32_t colour, float alpha) {
  float a = alpha * 255.0f;
  int32_t byte = 0;
  if (a >= 255.0f)
    byte = 255;
  else if (a > 0.0f)
    byte = static_cast<int32_t>(a);
  return (static_cast<uint32_t>(colour) & 0xFFFFFFu) | (static_cast<uint32_t>(byte) << 24);
}

void DrawShape(GR_D3DTexture* texture, float x, float y, float xs, float ys, float angle, uint32_t colour) {
  auto* v = static_cast<GR_Vertex24*>(GR_AllocVerts(PR_TRIANGLELIST, texture, 24, 6));
  if (!v) return;
  const float ix = static_cast<float>(Particle_ToInt(x)), iy = static_cast<float>(Particle_ToInt(y));
  const float left = -32.0f * xs, right = 32.0f * xs, top = -32.0f * ys, bottom = 32.0f * ys;
  float cx[4] = {left, right, right, left}, cy[4] = {top, top, bottom, bottom};  // tl, tr, br, bl
  float px[4], py[4];
  if (std::fabs(angle) < 0.0001f) {
    for (int i = 0; i < 4; ++i) {
      px[i] = ix + cx[i];
      py[i] = iy + cy[i];
    }
  } else {
    const float a = angle * kDegToRad, c = std::cos(a), s = std::sin(a);
    for (int i = 0; i < 4; ++i) {
      px[i] = ix + c * cx[i] + s * cy[i];
      py[i] = iy - s * cx[i] + c * cy[i];
    }
  }
  const float z = g_GRView.depth2D;
  const GR_Vertex24 tl{0, 0, colour, px[0], py[0], z}, tr{1, 0, colour, px[1], py[1], z},
      br{1, 1, colour, px[2], py[2], z}, bl{0, 1, colour, px[3], py[3], z};
  v[0] = tl;
  v[1] = tr;
  v[2] = br;
  v[3] = br;
  v[4] = bl;
  v[5] = tl;
}

// One particle; false when it has nothing that can be drawn.
bool DrawParticle(const ParticleSystem& s, const ParticleType& t, const Particle& p, bool* additive) {
  // A particle made after the last update may have no life yet; a sprite
  // frame spread over its life would divide by it.
  if (p.life < 1) return false;
  CSprite* sprite = Sprite_Exists(t.sprite) ? Sprite_Data(t.sprite) : nullptr;
  if (sprite && sprite->m_frameCount <= 0) return false;
  if (!sprite && (t.shape < 0 || t.shape >= PARTICLE_SHAPE_COUNT)) return false;

  float angle = p.angle;
  if (t.angleRelative) angle += p.direction;
  angle += t.angleWiggle * Particle_Wave(p.age, p.wiggleSeed, 2, 16);
  const float size = p.size + t.sizeWiggle * Particle_Wave(p.age, p.wiggleSeed, 1, 16);
  const float xs = t.xScale * size, ys = t.yScale * size;
  if (t.additive && !*additive) {
    GR_SetBlendMode(1);
    *additive = true;
  } else if (!t.additive && *additive) {
    GR_SetBlendMode(0);
    *additive = false;
  }
  const float x = p.x + s.x, y = p.y + s.y;
  if (sprite) {
    int64_t frame = p.frameOffset;
    if (t.animate)
      frame += t.stretch ? int64_t{sprite->m_frameCount} * p.age / p.life : int64_t{p.age};
    sprite->DrawExt(static_cast<float>(frame), x, y, xs, ys, angle, static_cast<uint32_t>(p.colour) & 0xFFFFFFu,
                    p.alpha);
  } else if (TPageEntry* entry = s_overrides[t.shape]) {
    GR_TPE_Draw(entry, 32, 32, x, y, xs, ys, angle * kDegToRad, static_cast<uint32_t>(p.colour) & 0xFFFFFFu,
                p.alpha);
  } else {
    DrawShape(ShapeTexture(t.shape), x, y, xs, ys, angle, VertexColour(p.colour, p.alpha));
  }
  return true;
}

}  // namespace

void Particle_InitShapes() {
  for (int i = 0; i < PARTICLE_SHAPE_COUNT; ++i) {
    if (s_shapes[i]) GR_D3DTexture_Free(s_shapes[i]);
    s_shapes[i] = nullptr;
    s_shapeMade[i] = false;
  }
}

void Particle_BindShapeTextures() {
  for (int i = 0; i < PARTICLE_SHAPE_COUNT; ++i) {
    EmbeddedImage* image = EmbeddedImage_Find(kShapeNames[i], true);
    s_overrides[i] = image ? image->entry : nullptr;
  }
}

void Particle_FreeShapes() {
  for (int i = 0; i < PARTICLE_SHAPE_COUNT; ++i) {
    if (s_shapes[i]) GR_D3DTexture_Free(s_shapes[i]);
    s_shapes[i] = nullptr;
    s_shapeMade[i] = false;
    s_overrides[i] = nullptr;
  }
}

void ParticleSystem_Draw(int32_t index) {
  const ParticleSystem* s = ParticleSystem_Get(index);
  if (!s) return;
  bool additive = false;
  const size_t n = s->particles.size();
  for (size_t k = 0; k < n; ++k) {
    const Particle& p = s->particles[s->oldToNew ? k : n - 1 - k];
    const ParticleType* t = ParticleType_Get(p.type);
    if (t) DrawParticle(*s, *t, p, &additive);
  }
  GR_SetBlendMode(0);
}
