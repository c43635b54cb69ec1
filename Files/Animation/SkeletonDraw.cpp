// Skeleton drawing: posed skeletons as textured triangle lists in the vertex
// batch, slot blend modes, clipping, the dark-colour uniform, and the draw
// entry points of sprites and the draw_skeleton* built-ins.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Animation/SkeletonInstance.h"
#include "Files/Animation/SkeletonSprite.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Draw_Sprites.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Graphics_API/GR_Shader.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Files/Sprite/Sprite_Class.h"

namespace {

// Blend factors in the render states' numbering.
constexpr uint32_t kOne = 2, kInvSrcColour = 4, kSrcAlpha = 5, kInvSrcAlpha = 6, kDestColour = 9;

// The shader whose tint uniform index is cached. It is compared by address, so the name lookup
// runs only when another shader is requested.
const Shader* s_lastShader = nullptr;
int s_tintUniform = -1;
// The tint last uploaded; s_tintUpload forces the next upload whatever this holds.
float s_tint[4] = {};
bool s_tintUpload = true;
std::vector<float> s_world;  // shared world-vertex work array

// Grows to a power of two and does not shrink: from empty, 10 floats make room for 16. A later
// call that grows the array ends the pointer, and old contents remain until overwritten.
float* WorldVertices(size_t n) {
  if (s_world.size() < n) {
    size_t size = 1;
    while (size < n) size <<= 1;
    s_world.resize(size);
  }
  return s_world.data();
}

// Poses a temporary or the given state with the animation and skin named.
void PrepareState(CSkeletonInstance& st, const sk::SkeletonData* data, const char* animation, const char* skin) {
  st.SetAnimation(animation && *animation ? animation : nullptr);
  if (skin && *skin) st.SetSkin(skin);
  else if (data && data->defaultSkin) st.SetSkin(data->defaultSkin->name.c_str());
  // Covers the case in which no skin was set above; SetSkin resets the slots itself.
  if (st.skeleton) st.skeleton->SetSlotsToSetupPose();
}

}  // namespace

// Multiply and screen ignore premultiplied. For normal blending, a source of 0.8 at alpha 0.5 over
// 0.2 gives 0.8 * 0.5 + 0.2 * 0.5 = 0.5; a premultiplied source already holds 0.4, and factor one
// gives the same 0.5. An unknown mode blends as normal with straight alpha.
void Skeleton_GetBlendFactors(int blendMode, bool premultiplied, uint32_t* source, uint32_t* destination) {
  switch (blendMode) {
    case sk::BLEND_NORMAL: *source = premultiplied ? kOne : kSrcAlpha, *destination = kInvSrcAlpha; return;
    case sk::BLEND_ADDITIVE: *source = premultiplied ? kOne : kSrcAlpha, *destination = kOne; return;
    case sk::BLEND_MULTIPLY: *source = kDestColour, *destination = kInvSrcAlpha; return;
    case sk::BLEND_SCREEN: *source = kOne, *destination = kInvSrcColour; return;
    default: *source = kSrcAlpha, *destination = kInvSrcAlpha; return;
  }
}

// Expects a posed skeleton with current world transforms. Each visible slot yields one triangle
// list, which is clipped if a clip is open and copied into the batch in pieces.
void CSkeletonSprite::RenderSkeleton(sk::Skeleton* skeleton, uint32_t colour, float alpha) {
  if (!skeleton) return;
  uint32_t saved[4] = {};
  // Taken once so that saving, setting and restoring agree for the whole call. When off, the
  // caller's blend state applies to every slot.
  const bool blendModes = g_SkeletonBlendModes;
  if (blendModes) {
    saved[0] = GPUState_GetRenderState(GPURS_SRCBLEND);
    saved[1] = GPUState_GetRenderState(GPURS_DESTBLEND);
    saved[2] = GPUState_GetRenderState(GPURS_SRCBLENDALPHA);
    saved[3] = GPUState_GetRenderState(GPURS_DESTBLENDALPHA);
  }
  const float r = static_cast<float>(colour & 0xFF) / 255.0f, g = static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
              b = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
  const Shader* shader = Shader_Requested();
  if (shader != s_lastShader) {
    s_lastShader = shader;
    s_tintUniform = shader ? Shader_GetUniformIndex(shader, "tq_SpineTintBlackColour") : -1;
    // The new shader has not been given the tint yet, even if the value is unchanged.
    s_tintUpload = true;
  }
  const float z = g_GRView.depth2D;
  for (const int index : skeleton->drawOrder) {
    sk::Slot& slot = skeleton->slots[static_cast<size_t>(index)];
    sk::Attachment* att = slot.attachment;
    if (!att) continue;
    if (blendModes) {
      uint32_t src = 0, dst = 0;
      Skeleton_GetBlendFactors(slot.data->blendMode, m_premultipliedAlpha, &src, &dst);
      GPUState_SetRenderState(GPURS_SRCBLEND, src);
      GPUState_SetRenderState(GPURS_DESTBLEND, dst);
      GPUState_SetRenderState(GPURS_SRCBLENDALPHA, src);
      GPUState_SetRenderState(GPURS_DESTBLENDALPHA, dst);
    }
    sk::Colour ac;
    if (att->type == sk::AttachmentType::Region) ac = static_cast<sk::RegionAttachment*>(att)->colour;
    else if (att->type == sk::AttachmentType::Mesh) ac = static_cast<sk::MeshAttachment*>(att)->colour;
    const sk::Colour& kc = skeleton->colour;
    const sk::Colour& sc = slot.colour;
    // The mask keeps a channel from spilling into its neighbours when they are joined. A product
    // of 0.2 becomes 51, or 0x33.
    auto byte = [](float v) { return static_cast<uint32_t>(sk::ToInt(v)) & 0xFFu; };
    const uint32_t vertexColour = byte(kc.r * sc.r * ac.r * r * 255.0f) | byte(kc.g * sc.g * ac.g * g * 255.0f) << 8 |
                                  byte(kc.b * sc.b * ac.b * b * 255.0f) << 16 |
                                  byte(kc.a * sc.a * ac.a * alpha * 255.0f) << 24;
    if (shader && s_tintUniform >= 0) {
      // A slot without a dark colour sends zeros, so the uniform does not keep the previous slot's
      // value.
      const sk::Colour dark = slot.hasDark ? slot.dark : sk::Colour{0, 0, 0, 0};
      const float tint[4] = {dark.r * r, dark.g * g, dark.b * b, alpha};
      if (s_tintUpload || std::memcmp(tint, s_tint, sizeof tint) != 0) {
        // The queued vertices belong to the old tint, so they are drawn before the uniform
        // changes; comparing first avoids breaking the batch at each slot. The shader is applied
        // before the upload so that the value reaches it.
        GR_FlushBatch();
        std::memcpy(s_tint, tint, sizeof tint);
        Shader_ApplyIfChanged();
        Shader_SetUniformFArray(s_tintUniform, 4, s_tint);
        s_tintUpload = false;
      }
    }
    const float* vertices = nullptr;
    const float* uvs = nullptr;
    const uint16_t* indices = nullptr;
    int indexCount = 0;
    // Stays -1 when the attachment has no atlas region, and then nothing is drawn for the slot.
    int texture = -1;
    static const uint16_t kQuad[6] = {0, 1, 2, 2, 3, 0};
    if (att->type == sk::AttachmentType::Region) {
      auto* region = static_cast<sk::RegionAttachment*>(att);
      float* out = WorldVertices(8);
      region->ComputeWorldVertices(skeleton->bones[static_cast<size_t>(slot.data->bone)], out);
      vertices = out;
      uvs = region->uvs;
      indices = kQuad;
      indexCount = 6;
      if (region->atlas && region->region)
        texture = static_cast<int>(region->atlas->pages[static_cast<size_t>(region->region->page)].rendererObject);
    } else if (att->type == sk::AttachmentType::Mesh) {
      auto* mesh = static_cast<sk::MeshAttachment*>(att);
      float* out = WorldVertices(static_cast<size_t>(mesh->worldVerticesLength));
      mesh->ComputeWorldVertices(*skeleton, slot, out);
      vertices = out;
      uvs = mesh->uvs.data();
      indices = mesh->triangles.data();
      indexCount = static_cast<int>(mesh->triangles.size());
      if (mesh->atlas && mesh->region)
        texture = static_cast<int>(mesh->atlas->pages[static_cast<size_t>(mesh->region->page)].rendererObject);
    } else if (att->type == sk::AttachmentType::Clipping) {
      if (!m_clipper) m_clipper = std::make_unique<sk::Clipper>();
      // A clipping attachment has nothing to draw; it sets the clip for the slots that follow.
      m_clipper->Start(*skeleton, slot, static_cast<sk::ClippingAttachment*>(att));
      continue;
    }
    if (m_clipper && m_clipper->IsClipping() && indexCount > 0) {
      // All three arrays and the count change together, because the clipped indices refer to the
      // clipped vertices.
      m_clipper->ClipTriangles(vertices, indices, indexCount / 3, uvs);
      vertices = m_clipper->clippedVertices.data();
      uvs = m_clipper->clippedUVs.data();
      indices = m_clipper->clippedTriangles.data();
      indexCount = static_cast<int>(m_clipper->clippedTriangles.size());
    }
    if (indexCount > 0 && texture >= 0) {
      // The batch takes at most its own size at once.
      const int chunk = GR_GetMaxBatchVerts() / 3 * 3;
      for (int start = 0; start < indexCount; start += chunk) {
        // chunk is a multiple of 3 so that no triangle is split: a limit of 100 gives 99, and 240
        // indices go out as 99, 99 and 42.
        const int n = std::min(chunk, indexCount - start);
        auto* v = static_cast<GR_Vertex24*>(GR_AllocVerts(PR_TRIANGLELIST, GR_Texture_Get(texture), 24, n));
        if (!v) break;
        for (int i = 0; i < n; ++i) {
          // The list is not indexed, so each index is expanded into a full vertex and shared
          // corners are repeated.
          const int k = indices[start + i];
          v[i] = {uvs[k * 2], uvs[k * 2 + 1], vertexColour, vertices[k * 2], vertices[k * 2 + 1], z};
        }
      }
    }
    if (m_clipper) m_clipper->EndSlot(slot);
  }
  // The clipper is kept for later calls, so a clip still open must not reach the next skeleton.
  if (m_clipper) m_clipper->End();
  if (blendModes) {
    GPUState_SetRenderState(GPURS_SRCBLEND, saved[0]);
    GPUState_SetRenderState(GPURS_DESTBLEND, saved[1]);
    GPUState_SetRenderState(GPURS_SRCBLENDALPHA, saved[2]);
    GPUState_SetRenderState(GPURS_DESTBLENDALPHA, saved[3]);
  }
}

void CSkeletonSprite::DrawFrame(float position, float x, float y, float xscale, float yscale, float angle,
                                uint32_t colour, float alpha) {
  sk::g_YDown = true;
  // The context instance takes precedence over the one being drawn. If the chosen instance has no
  // state, a temporary one shows the first animation.
  CInstance* inst = g_SkeletonContextInstance ? g_SkeletonContextInstance : g_CurrentDrawInstance;
  if (CSkeletonInstance* st = Skeleton_StateOf(inst)) {
    CInstance* previous = g_SkeletonContextInstance;
    // Animation events raised inside Update go to the context instance, so it is set for the draw
    // and put back afterwards, which keeps nested draws right.
    g_SkeletonContextInstance = inst;
    st->Update(position, x, y, xscale, yscale, angle, inst, nullptr);
    RenderSkeleton(st->skeleton.get(), colour, alpha);
    if (st->drawCollision) DrawBounds(st->bounds);
    g_SkeletonContextInstance = previous;
    return;
  }
  DrawAnimationFrame(nullptr, nullptr, position, x, y, xscale, yscale, angle, colour, alpha, nullptr);
}

void CSkeletonSprite::DrawAnimationFrame(const char* animation, const char* skin, float frame, float x, float y,
                                         float xscale, float yscale, float angle, uint32_t colour, float alpha,
                                         CInstance* instance) {
  sk::g_YDown = true;
  CSkeletonInstance* st = Skeleton_StateOf(instance);
  std::unique_ptr<CSkeletonInstance> temp;
  if (!st) {
    temp = std::make_unique<CSkeletonInstance>(this);
    st = temp.get();
  }
  if (!st->skeleton) return;
  if (animation && *animation) {
    // A live state keeps what is set here. A named animation already playing is not set again,
    // because that would restart it.
    if (std::strcmp(animation, st->GetAnimationName(0)) != 0) st->SetAnimation(animation);
  } else {
    st->SetAnimation(nullptr);
  }
  if (skin && *skin) {
    // SetSkin resets every slot to its setup pose, so setting the same skin again would lose
    // attachments and colours chosen since.
    if (std::strcmp(skin, st->GetSkin()) != 0) st->SetSkin(skin);
  } else if (m_skeletonData->defaultSkin) {
    st->SetSkin(m_skeletonData->defaultSkin->name.c_str());
  }
  st->Update(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
  RenderSkeleton(st->skeleton.get(), colour, alpha);
}

void CSkeletonSprite::DrawTime(const char* animation, const char* skin, float time, float x, float y, float xscale,
                               float yscale, float angle, uint32_t colour, float alpha) {
  sk::g_YDown = true;
  CSkeletonInstance st(this);
  if (!st.skeleton) return;
  PrepareState(st, m_skeletonData.get(), animation, skin);
  // Without this, a frame and placement equal to those the new state already holds would count as
  // unchanged, and the animation would not be applied.
  st.frameSet = true;
  st.UpdateAtTime(time, x, y, xscale, yscale, angle);
  RenderSkeleton(st.skeleton.get(), colour, alpha);
}

void CSkeletonSprite::DrawInstance(CSkeletonInstance* other, const char* animation, const char* skin, float frame,
                                   float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                                   float alpha) {
  if (!other || !other->skeleton) return;
  sk::g_YDown = true;
  CSkeletonInstance st(nullptr);
  // The changes below go to a copy, so the other instance keeps its own animation and pose.
  st.Clone(other);
  if (!st.skeleton) return;
  PrepareState(st, m_skeletonData.get(), animation, skin);
  st.frameSet = true;
  st.Update(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
  // PrepareState and Update can change what the slots show, so the visible attachments are copied
  // after them. With true only added sprite attachments are searched; the name of a skin's
  // attachment leaves the slot as posed.
  for (size_t i = 0; i < other->skeleton->slots.size() && i < st.skeleton->slots.size(); ++i) {
    const sk::Attachment* shown = other->skeleton->slots[i].attachment;
    const char* slotName = other->skeleton->slots[i].data->name.c_str();
    if (!shown) st.SetAttachment(slotName, nullptr, false);
    else st.SetAttachment(slotName, shown->name.c_str(), true);
  }
  st.skeleton->UpdateWorldTransform();
  RenderSkeleton(st.skeleton.get(), colour, alpha);
}

void CSkeletonSprite::DrawCollision(const char* animation, float frame, float x, float y, float xscale, float yscale,
                                    float angle, CSprite* sprite) {
  sk::g_YDown = true;
  CSkeletonInstance st(this);
  if (!st.skeleton) return;
  st.SetAnimation(animation && *animation ? animation : nullptr);
  st.frameSet = true;
  // The sprite supplies the playback speed that GetAnimationFrameCount uses in layer mode.
  st.Update(frame, x, y, xscale, yscale, angle, nullptr, sprite);
  DrawBounds(st.bounds);
}

namespace {

void DrawBoundsLine(float x1, float y1, float x2, float y2) {
  // A requested shader gets the line as textured vertices on the default texture; otherwise the
  // normal line routine serves.
  if (!Shader_Requested()) {
    Draw_Line(x1, y1, x2, y2);
    return;
  }
  GR_D3DTexture* white = GR_Texture_Get(g_GR.defaultTexture);
  if (!white) return;
  auto* v = static_cast<GR_Vertex24*>(GR_AllocVerts(PR_LINELIST, white, 24, 2));
  if (!v) return;
  const uint32_t c = Draw_GetColour() | static_cast<uint32_t>(Draw_GetAlpha() * 255.0f) << 24;
  const float z = g_GRView.depth2D;
  v[0] = {0, 0, c, x1, y1, z};
  v[1] = {0, 0, c, x2, y2, z};
}

}  // namespace

void CSkeletonSprite::DrawBounds(const sk::SkeletonBounds& bounds) {
  DrawBoundsLine(bounds.minX, bounds.minY, bounds.minX, bounds.maxY);
  DrawBoundsLine(bounds.minX, bounds.maxY, bounds.maxX, bounds.maxY);
  DrawBoundsLine(bounds.maxX, bounds.maxY, bounds.maxX, bounds.minY);
  DrawBoundsLine(bounds.maxX, bounds.minY, bounds.minX, bounds.minY);
  for (const auto& p : bounds.polygons) {
    const size_t n = p.size() / 2;
    for (size_t i = 0; i < n; ++i) {
      const size_t j = (i + 1) % n;
      DrawBoundsLine(p[i * 2], p[i * 2 + 1], p[j * 2], p[j * 2 + 1]);
    }
  }
}
