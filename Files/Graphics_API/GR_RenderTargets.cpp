// The device render-target stack and what the clear reads of it.
#include "Files/Graphics_API/GR_RenderTargets.h"

#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_Surface.h"
#include "Files/Graphics_API/GR_Textures.h"
#include "Files/Graphics_API/GR_VertexBatch.h"

namespace {

// Keeps a fixed stack of target sets and binds the top one on the device. Setting a slot or
// popping flushes the batch first, then changes the stack, then applies it; pushing only copies,
// so the device keeps its binding until a later call applies. The slots borrow their textures, so
// a texture has to be unbound here before it is destroyed.
struct Level {
  GR_D3DTexture* slots[GR_RENDER_TARGET_COLOUR_SLOTS + 1];  // four colours, then depth
};

Level s_levels[GR_RENDER_TARGET_LEVELS];
int s_level = 0;

// The current level's colour views (packed, in slot order) and depth view,
// each texture's device copy made current first; the size of the first.
struct Views {
  GPURenderTargetView* colour[GR_RENDER_TARGET_COLOUR_SLOTS] = {};
  int count = 0;
  GPUDepthStencilView* depth = nullptr;
  int w = 0, h = 0;
};

Views GatherViews() {
  Views v;
  const Level& l = s_levels[s_level];
  for (int slot = 0; slot < GR_RENDER_TARGET_COLOUR_SLOTS; ++slot) {
    GR_D3DTexture* t = l.slots[slot];
    if (!t) continue;
    GR_D3DTexture_EnsureDevice(t, false, -1);
    if (!t->device || !t->device->targetView) continue;
    if (v.count == 0) {
      v.w = t->width;
      v.h = t->height;
    }
    // Views are packed: with only slots 0 and 2 filled they land at 0 and 1, and this packed
    // position is the index Surface_SelectTarget takes.
    v.colour[v.count++] = t->device->targetView;
  }
  if (GR_D3DTexture* d = l.slots[GR_RENDER_TARGET_DEPTH_SLOT]) {
    GR_D3DTexture_EnsureDevice(d, false, -1);
    if (d->device) v.depth = d->device->depthView;
  }
  return v;
}

}  // namespace

bool GR_PushRenderTargets() {
  if (s_level >= GR_RENDER_TARGET_LEVELS - 1) return false;
  s_levels[s_level + 1] = s_levels[s_level];
  ++s_level;
  return true;
}

bool GR_PopRenderTargets() {
  // Vertices still gathered belong to the level about to go, so they are drawn while its views are
  // bound.
  GR_FlushBatch();
  if (s_level > 0) --s_level;
  GR_ApplyRenderTargets();
  return true;
}

bool GR_SetRenderTarget(int slot, GR_D3DTexture* texture) {
  GR_FlushBatch();
  if (slot < 0 || slot >= GR_RENDER_TARGET_COLOUR_SLOTS) return false;
  Level& l = s_levels[s_level];
  l.slots[slot] = texture;
  // A null texture in slot 0 therefore empties the depth slot as well.
  if (slot == 0) l.slots[GR_RENDER_TARGET_DEPTH_SLOT] = texture;
  GR_ApplyRenderTargets();
  return true;
}

void GR_UnbindRenderTarget(GR_D3DTexture* texture) {
  if (!texture) return;
  // Levels above the current one may keep old pointers: a push overwrites the whole level before
  // it is used, and GR_RenderTargets_Slot refuses to read them.
  for (int level = 0; level <= s_level; ++level)
    for (GR_D3DTexture*& slot : s_levels[level].slots)
      if (slot == texture) slot = nullptr;
}

void GR_ApplyRenderTargets() {
  if (!g_GR.context) return;
  GPURenderTargetView* views[GR_RENDER_TARGET_COLOUR_SLOTS] = {};
  bool any = false;
  const Level& l = s_levels[s_level];
  for (int slot = 0; slot < GR_RENDER_TARGET_COLOUR_SLOTS; ++slot) {
    GR_D3DTexture* t = l.slots[slot];
    if (!t) continue;
    GR_D3DTexture_EnsureDevice(t, false, -1);
    if (!t->device) continue;
    // Marked at binding time, before any draw, so the draws themselves need not track it.
    if (t->device->flags & GR_DEVF_MULTISAMPLED) t->device->flags |= GR_DEVF_UNRESOLVED;
    views[slot] = t->device->targetView;
    any = any || views[slot];
    // A texture being drawn into is not sampled at the same time.
    for (int stage = 0; stage < 8; ++stage)
      if (GR_GetStageTexture(stage) == t) GR_BindTexture(stage, nullptr, true);
  }
  GPUDepthStencilView* depth = nullptr;
  if (GR_D3DTexture* d = l.slots[GR_RENDER_TARGET_DEPTH_SLOT]) {
    GR_D3DTexture_EnsureDevice(d, false, -1);
    if (d->device) depth = d->device->depthView;
  }
  if (!any && !depth) {
    views[0] = g_GR.backBufferView;
    g_GR.context->OMSetRenderTargets(1, views, nullptr);
    return;
  }
  // Unlike in GatherViews each view keeps its slot number, so shader output 2 still reaches slot 2
  // when slot 1 is empty. Passing all four also unbinds what an earlier level had in the slots now
  // null.
  g_GR.context->OMSetRenderTargets(GR_RENDER_TARGET_COLOUR_SLOTS, views, depth);
}

int GR_RenderTargets_Level() { return s_level; }

GR_D3DTexture* GR_RenderTargets_Slot(int level, int slot) {
  if (level < 0 || level > s_level || slot < 0 || slot > GR_RENDER_TARGET_DEPTH_SLOT) return nullptr;
  return s_levels[level].slots[slot];
}

// Levels already pushed keep the copies they took; only level 0 changes.
void GR_RenderTargets_SetBase(GR_D3DTexture* frameTarget) {
  s_levels[0].slots[0] = frameTarget;
  s_levels[0].slots[GR_RENDER_TARGET_DEPTH_SLOT] = frameTarget;
}

void GR_RenderTargets_Reset() {
  for (Level& l : s_levels) l = Level{};
  s_level = 0;
}

// ---------------------------------------------------------------------------
int Surface_GetTargets(GPURenderTargetView* views[4], GPUDepthStencilView** depth, int* w, int* h) {
  const Views v = GatherViews();
  for (int i = 0; i < GR_RENDER_TARGET_COLOUR_SLOTS; ++i) views[i] = v.colour[i];
  if (depth) *depth = v.depth;
  if (w) *w = v.w;
  if (h) *h = v.h;
  return v.count;
}

void Surface_SelectTarget(int index) {
  if (!g_GR.context) return;
  // A negative index ends the one-by-one selection and binds the level's full set again.
  if (index < 0) {
    GR_ApplyRenderTargets();
    return;
  }
  const Views v = GatherViews();
  if (index >= v.count) return;
  g_GR.context->OMSetRenderTargets(1, &v.colour[index], v.depth);
}
