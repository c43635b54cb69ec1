// Surfaces: records, the application surface, drawing, and the script-level
// target stack over the device render-target stack.
#include "Files/Graphics_API/GR_Surface.h"

#include <algorithm>

#include "Files/Code/Error.h"
#include "Files/Graphics/Camera_Views.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Graphics_API/GR_RenderTargets.h"
#include "Files/Graphics_API/GR_TexturedQuads.h"
#include "Files/Graphics_API/GR_Textures.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Platform/Console.h"
#include "Platform/EngineSettings.h"
#include "Platform/Hash.h"

// Keeps surfaces as records in a hash map keyed by id, each holding a texture slot and a size, and
// passes drawing on to the texture functions. Creation, release and resize go through the shared
// Create and Surface_FreeRecord, which also keep the application surface's stored size and the
// current targets in step. Setting a slot 0 target saves port, view and target ids in an entry,
// and resetting pops it; the device stack gains a level just when the slot 0 id really changes.
// Batched drawing is flushed before a target changes or a texture is freed through Surface_Free
// and Surface_ReleaseTexture.
int32_t g_ApplicationSurface = SURFACE_NONE;
bool g_ApplicationSurfaceEnabled = true;
bool g_ApplicationSurfaceDrawEnabled = true;

namespace {
int32_t s_appSizeRequestW = 0, s_appSizeRequestH = 0;  // 0: no request
// What puts the GUI transform back while the room draws its GUI pass.
void (*s_guiPassRestore)() = nullptr;
}  // namespace

void Surface_SetGUIPass(void (*restoreGUITransform)()) { s_guiPassRestore = restoreGUITransform; }

// One request is held at a time: a later one overwrites an earlier one that has not been taken,
// and a width or height of 0 or less cancels it.
void Surface_RequestApplicationSize(int32_t width, int32_t height) {
  s_appSizeRequestW = width;
  s_appSizeRequestH = height;
}

bool Surface_TakeApplicationSizeRequest(int32_t* width, int32_t* height) {
  // Without a valid request the caller's width and height are left untouched.
  if (s_appSizeRequestW <= 0 || s_appSizeRequestH <= 0) return false;
  *width = s_appSizeRequestW;
  *height = s_appSizeRequestH;
  // Clearing the request here hands each one out once, so the next call returns false until a new
  // request comes in.
  s_appSizeRequestW = s_appSizeRequestH = 0;
  return true;
}

namespace {

// Pi / 180: callers give degrees and the texture drawing gets radians, so 90 becomes about 1.5708.
constexpr float kDegToRad = 0.017453292f;

// The records by id: 128 buckets, each a list in insertion order.
CHash<GR_Surface>* s_map = nullptr;
// Only ever counts up, even across Surface_FreeAll, so an old id kept by a script does not come to
// mean a newer surface.
int32_t s_nextId = 0;
// The application surface's stored size.
int32_t s_appWidth = -1, s_appHeight = -1;

// What a slot-0 target saved.
struct TargetEntry {
  // The viewport in the order GR_D3D_GetViewport fills it and GR_SetViewPort takes it back.
  int port[4];
  float view[5];  // x, y, w, h, angle
  bool camera;    // the view is an active camera's, with its matrices
  Matrix viewMatrix, projMatrix;
  bool ortho2D;
  int32_t targets[4];
};
// Entries 0 to s_depth - 1 are live. Each holds the state from before its target was set, while
// s_targets holds what is set now, with -1 for an empty slot.
TargetEntry s_stack[SURFACE_STACK_SIZE];
int s_depth = 0;
int32_t s_targets[4] = {-1, -1, -1, -1};

// Made on first use. Lookups that go through s_map directly treat a null map as having no surfaces
// and so do not allocate it.
CHash<GR_Surface>& Map() {
  if (!s_map) s_map = new CHash<GR_Surface>(128);
  return *s_map;
}

void SetAppSize(int32_t id, int32_t w, int32_t h) {
  // Other surfaces keep their size in the record alone. The second test matters while there is no
  // application surface, when SURFACE_NONE would equal the global.
  if (id != g_ApplicationSurface || id == SURFACE_NONE) return;
  s_appWidth = w;
  s_appHeight = h;
}

bool IsCurrentTarget(int32_t id) {
  // An empty slot holds -1, so asking with -1 gives true whenever a slot is free.
  for (int32_t t : s_targets)
    if (t == id) return true;
  return false;
}

// Cameras take the view in layer mode (the active one, when there is one).
bool CamerasActive() { return g_LayerMode; }

// A current target leaves before its texture goes: once through the stack as
// a reset does; a target the stack never saw (a slot above 0 set with no
// entry) just leaves its slot.
void LeaveTargets(int32_t id) {
  if (!IsCurrentTarget(id)) return;
  if (s_depth > 0) {
    Surface_ResetTarget();
    return;
  }
  for (int slot = 0; slot < 4; ++slot)
    if (s_targets[slot] == id) {
      s_targets[slot] = -1;
      GR_SetRenderTarget(slot, nullptr);
    }
}

int32_t Create(int32_t width, int32_t height, int32_t id, int32_t kind) {
  GR_Surface* record = nullptr;
  // Any negative id asks for a new surface, SURFACE_NONE included. Ids already in the map are
  // skipped: with s_nextId at 5 and a record 5 inserted from outside, the new surface gets 6 and
  // the counter moves on to 7.
  if (id < 0) {
    while (Map().Find(s_nextId)) ++s_nextId;
    id = s_nextId++;
    record = new GR_Surface;
    record->id = id;
    SurfaceMap_Insert(id, record);
  } else {
    // The record's texture slot is overwritten further down without being freed, so its old
    // texture must be released first, as Surface_Resize does.
    record = Map().Find(id);
    if (!record) return -1;
  }
  // The sizes the device takes, and a format it has: refused now, never
  // later when the device copy would be made.
  const int limit = std::min(GR_GetMaxTextureSize(), GR_TEXTURE_SIDE_LIMIT);
  int slot = -1;
  // Both sides must lie in 1..limit; a zero or negative size is refused before a texture slot is
  // taken.
  bool made = width >= 1 && height >= 1 && width <= limit && height <= limit;
  if (made) {
    slot = GR_Texture_CreateRenderTarget(width, height, true, kind);
    GR_D3DTexture* texture = GR_Texture_Get(slot);
    if (!texture || !GR_D3DTexture_FormatSupported(texture->format)) {
      g_ReleaseConsole->Output("Surface format kind %d has no format on this device: no surface is made\n", kind);
      made = false;
    } else if (g_GR.device) {
      // Having the device copy made now shows a refusal at once: a texture without a target view
      // could not be drawn into. With no device this step is skipped and the surface still counts
      // as made.
      GR_D3DTexture_EnsureDevice(texture, false, -1);
      made = texture->device && texture->device->targetView;
    }
  }
  // A failure undoes everything, including a record that existed before the call, so the id is
  // gone afterwards. The application surface then answers 1 x 1, which keeps sizes read from it
  // above zero.
  if (!made) {
    if (slot >= 0) GR_Texture_Free(slot);
    SetAppSize(id, 1, 1);
    SurfaceMap_Remove(id, true);
    return -1;
  }
  record->texture = slot;
  record->width = width;
  record->height = height;
  SetAppSize(id, width, height);
  return id;
}

GR_D3DTexture* TextureOf(const GR_Surface* s) { return s ? GR_Texture_Get(s->texture) : nullptr; }

}  // namespace

// ---------------------------------------------------------------------------
void SurfaceMap_Insert(int32_t id, GR_Surface* record) { Map().Insert(id, record); }

bool SurfaceMap_Remove(int32_t id, bool deleteRecord) {
  // The pointer is fetched before the entry goes, because the id no longer leads to the record
  // afterwards. With deleteRecord false the record lives on and its owner has to delete it.
  GR_Surface* record = Map().Find(id);
  if (!record) return false;
  Map().Delete(id);
  if (deleteRecord) delete record;
  return true;
}

void SurfaceMap_Clear(bool deleteRecords) {
  if (s_map) s_map->Clear(deleteRecords ? CHash<GR_Surface>::kDelete : CHash<GR_Surface>::kKeep);
}

int32_t Surface_Create(int32_t width, int32_t height, int32_t id) { return Create(width, height, id, 0); }

int32_t Surface_CreateExt(int32_t width, int32_t height, int32_t id, int32_t kind) {
  return Create(width, height, id, kind);
}

bool Surface_Exists(int32_t id) { return Surface_Get(id) != nullptr; }

GR_Surface* Surface_Get(int32_t id) { return s_map ? s_map->Find(id) : nullptr; }

int32_t Surface_GetTexture(int32_t id) {
  const GR_Surface* s = Surface_Get(id);
  return s ? s->texture : -1;
}

int32_t Surface_GetWidth(int32_t id) {
  // The stored size answers even after the record has been removed by a failed creation, where
  // other surfaces would give -1.
  if (id == g_ApplicationSurface && id != SURFACE_NONE) return s_appWidth;
  const GR_Surface* s = Surface_Get(id);
  return s ? s->width : -1;
}

int32_t Surface_GetHeight(int32_t id) {
  if (id == g_ApplicationSurface && id != SURFACE_NONE) return s_appHeight;
  const GR_Surface* s = Surface_Get(id);
  return s ? s->height : -1;
}

void Surface_Free(int32_t id, bool force) {
  if (id == g_ApplicationSurface && !force) return;
  // Quads still waiting in the batch may use this texture, so they are drawn before it is freed.
  GR_FlushBatch();
  if (Surface_FreeRecord(id)) SurfaceMap_Remove(id, true);
}

// The returned record still carries the freed slot number. The caller must delete the record or
// set its texture to -1, as Surface_Free and Surface_ReleaseTexture do.
GR_Surface* Surface_FreeRecord(int32_t id) {
  GR_Surface* s = Surface_Get(id);
  if (!s) return nullptr;
  LeaveTargets(id);
  GR_Texture_Free(s->texture);
  return s;
}

bool Surface_ReleaseTexture(int32_t id) {
  GR_FlushBatch();
  GR_Surface* s = Surface_FreeRecord(id);
  if (!s) return false;
  s->texture = -1;
  s->width = s->height = 0;
  SetAppSize(id, 1, 1);
  return true;
}

bool Surface_Resize(int32_t id, int32_t width, int32_t height) {
  // Saved entries count as well as current targets. With surface 3 set and then surface 5 on top,
  // 3 is still refused, since the next reset makes it the target again.
  if (Surface_IsOnTargetStack(id)) {
    Error_Report(
        "Surface in use via surface_set_target(). It can not be resized until it has been removed from the surface "
        "stack.");
    return false;
  }
  Surface_ReleaseTexture(id);
  // The id and record survive a successful resize. If creation fails the record is removed, so
  // false can also mean that the surface no longer exists.
  return Surface_Create(width, height, id) >= 0;
}

bool Surface_IsOnTargetStack(int32_t id) {
  if (IsCurrentTarget(id)) return true;
  for (int i = 0; i < s_depth; ++i)
    for (int32_t t : s_stack[i].targets)
      if (t == id) return true;
  return false;
}

void Surface_FreeAll() {
  if (s_map) {
    // The records are deleted after the walk, by SurfaceMap_Clear, so the bucket lists stay intact
    // while they are read.
    for (int b = 0; b < s_map->BucketCount(); ++b)
      for (auto* n = s_map->GetBucket(b).head; n; n = n->next) {
        const GR_Surface* s = n->value;
        LeaveTargets(s->id);
        // Whatever the stack still holds of it goes too: freeing never stops here.
        GR_UnbindRenderTarget(GR_Texture_Get(s->texture));
        GR_Texture_Free(s->texture);
      }
    SurfaceMap_Clear(true);
  }
  g_ApplicationSurface = SURFACE_NONE;
}

int32_t Surface_Count() { return s_map ? s_map->Count() : 0; }

std::vector<int32_t> Surface_Ids() {
  std::vector<int32_t> ids;
  if (s_map)
    for (int b = 0; b < s_map->BucketCount(); ++b)
      for (auto* n = s_map->GetBucket(b).head; n; n = n->next) ids.push_back(n->value->id);
  // Walking the buckets gives hash order, so the ids are sorted to make the result ascending.
  std::sort(ids.begin(), ids.end());
  return ids;
}

void Surface_SetApplicationSurface(int32_t id) {
  g_ApplicationSurface = id;
  // An id without a record still becomes the application surface, but the stored size keeps its
  // previous value.
  if (const GR_Surface* s = Surface_Get(id)) {
    s_appWidth = s->texture >= 0 ? s->width : 1;
    s_appHeight = s->texture >= 0 ? s->height : 1;
  }
}

// ---------------------------------------------------------------------------
void Surface_Draw(int32_t id, float x, float y) {
  if (const GR_Surface* s = Surface_Get(id)) GR_Texture_DrawSimple(s->texture, x, y);
}

void Surface_DrawExt(int32_t id, float x, float y, float xScale, float yScale, float angle, uint32_t colour,
                     float alpha) {
  if (const GR_Surface* s = Surface_Get(id))
    GR_Texture_Draw(s->texture, 0, 0, x, y, xScale, yScale, angle * kDegToRad, colour, alpha);
}

void Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha) {
  const GR_Surface* s = Surface_Get(id);
  // Sizes of 0 are turned away before the division below; a record whose texture was released has
  // size 0 x 0.
  if (!s || width <= 0 || height <= 0 || s->width <= 0 || s->height <= 0) return;
  // The wanted size becomes a scale: a 100 x 50 surface drawn at 200 x 25 gets 2 and 0.5.
  GR_Texture_Draw(s->texture, 0, 0, x, y, width / static_cast<float>(s->width), height / static_cast<float>(s->height),
                  0, colour, alpha);
}

bool Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xScale,
                      float yScale, uint32_t colour, float alpha) {
  const GR_Surface* s = Surface_Get(id);
  if (!s) {
    Error_Report("Trying to use non-existing surface.");
    return false;
  }
  return GR_Texture_DrawPart(s->texture, left, top, width, height, x, y, xScale, yScale, 0, colour, alpha);
}

void Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, float angle, uint32_t colour0, uint32_t colour1,
                         uint32_t colour2, uint32_t colour3, float alpha) {
  if (const GR_Surface* s = Surface_Get(id))
    GR_Texture_DrawGeneral(s->texture, left, top, width, height, x, y, xScale, yScale, angle * kDegToRad, colour0,
                           colour1, colour2, colour3, alpha);
}

void Surface_DrawTiled(int32_t id, float x, float y, float xScale, float yScale, bool tileAcross, bool tileDown,
                       float viewLeft, float viewTop, float viewWidth, float viewHeight, uint32_t colour,
                       float alpha) {
  if (const GR_Surface* s = Surface_Get(id))
    GR_Texture_DrawTiled(s->texture, 0, 0, x, y, xScale, yScale, tileAcross, tileDown, viewLeft, viewTop, viewWidth,
                         viewHeight, colour, alpha);
}

// ---------------------------------------------------------------------------
bool Surface_SetTarget(int32_t slot, int32_t id) {
  if (slot < 0 || slot > 3) return false;
  // What is batched belongs to the old target and must be drawn before the switch. Setting the id
  // already in the slot changes nothing on the device, so it needs neither a flush nor a device.
  if (id != s_targets[slot]) {
    if (!g_GR.device) return false;
    GR_FlushBatch();
  }
  const GR_Surface* s = Surface_Get(id);
  if (!s) {
    Error_Report("Trying to set a surface target that does not exist.");
    return false;
  }
  GR_D3DTexture* texture = TextureOf(s);
  if (!texture) return false;
  // With 17 entries live, at indices 0 to 16, the next set is refused, for slots 1 to 3 too.
  if (s_depth >= SURFACE_STACK_SIZE) {
    Error_Report("Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
    return false;
  }
  // These slots push no entry of their own. They go back when an enclosing slot 0 entry is popped,
  // because each entry saves all four ids: setting slot 0, then slot 1, then resetting once
  // returns both.
  if (slot != 0) {
    if (id == s_targets[slot]) return true;
    s_targets[slot] = id;
    return GR_SetRenderTarget(slot, texture);
  }

  TargetEntry& e = s_stack[s_depth];
  GR_D3D_GetViewport(&e.port[0], &e.port[1], &e.port[2], &e.port[3]);
  const GR_ViewState& v = g_GRView;
  // In layer mode the view belongs to the active camera, so its view and matrices are saved;
  // otherwise the values come from g_GRView.
  CCamera* camera = CamerasActive() ? g_CameraManager.GetActiveCamera() : nullptr;
  e.camera = camera != nullptr;
  if (camera) {
    e.view[0] = camera->GetViewX();
    e.view[1] = camera->GetViewY();
    e.view[2] = camera->GetViewWidth();
    e.view[3] = camera->GetViewHeight();
    e.view[4] = camera->GetViewAngle();
    camera->GetViewMat(&e.viewMatrix);
    camera->GetProjMat(&e.projMatrix);
  } else {
    e.view[0] = v.viewX;
    e.view[1] = v.viewY;
    e.view[2] = v.viewW;
    e.view[3] = v.viewH;
    e.view[4] = v.viewAngle;
  }
  e.ortho2D = v.ortho2D;
  // The ids are copied before s_targets[0] changes, so the entry describes the state to return to.
  std::copy(s_targets, s_targets + 4, e.targets);
  ++s_depth;
  if (id == s_targets[0]) return true;  // the same target: only the entry, so each set still has its reset

  if (!GR_PushRenderTargets()) {
    // Nothing was changed for this entry: it goes again, so the stack stays balanced.
    --s_depth;
    Error_Report("surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
    return false;
  }
  GR_SetRenderTarget(0, texture);
  // The new target starts with a port and view covering the whole surface, origin at its top left,
  // unrotated.
  GR_SetViewPort(0, 0, s->width, s->height);
  if (CamerasActive())
    Room_SetupViewForCamera(0, 0, static_cast<float>(s->width), static_cast<float>(s->height), 0);
  else
    GR_SetViewArea(0, 0, static_cast<float>(s->width), static_cast<float>(s->height), 0);
  s_targets[0] = id;
  GR_InvalidateCullRect();
  return true;
}

bool Surface_ResetTarget() {
  if (s_depth == 0) {
    Error_Report("Unbalanced surface stack. you are trying to pop a surface that has not been set.");
    return false;
  }
  const TargetEntry& e = s_stack[s_depth - 1];
  bool changes = false;
  // Comparing ids tells whether the device has anything to undo. After setting 5 twice, the first
  // reset finds 5 in both places and leaves the device alone; the second goes from 5 back to -1
  // and pops a device level.
  for (int i = 0; i < 4; ++i) changes = changes || s_targets[i] != e.targets[i];
  if (changes) {
    // This comes before the depth is lowered, so without a device the entry stays on the stack.
    if (!g_GR.device) return false;
    GR_FlushBatch();
    GR_PopRenderTargets();
  }
  // The reference e stays valid after this, since the array is static and the entry is not
  // overwritten until the next push.
  --s_depth;
  std::copy(e.targets, e.targets + 4, s_targets);
  g_GRView.ortho2D = e.ortho2D;
  // Applies to the outermost entry alone, whether or not the target changed; nested resets during
  // the GUI pass still get their saved port and view.
  if (s_guiPassRestore && s_depth == 0) {
    s_guiPassRestore();
  } else if (changes) {
    GR_SetViewPort(e.port[0], e.port[1], e.port[2], e.port[3]);
    if (CamerasActive()) {
      Room_SetupViewForCamera(e.view[0], e.view[1], e.view[2], e.view[3], e.view[4]);
      CCamera* camera = g_CameraManager.GetActiveCamera();
      // The matrices were filled in only if a camera was active when the entry was made. They are
      // set after Room_SetupViewForCamera so that the exact saved ones are what Apply uses.
      if (camera && e.camera) {
        camera->SetViewMat(e.viewMatrix);
        camera->SetProjMat(e.projMatrix);
        camera->Apply();
      }
    } else {
      GR_SetViewArea(e.view[0], e.view[1], e.view[2], e.view[3], e.view[4]);
    }
  }
  if (changes) GR_InvalidateCullRect();
  return true;
}

int32_t Surface_GetTarget() { return s_targets[0]; }

// A slot outside 0..3 gives -1, the same answer as an empty slot.
int32_t Surface_GetTargetExt(int32_t slot) { return slot >= 0 && slot < 4 ? s_targets[slot] : -1; }

int Surface_StackDepth() { return s_depth; }
