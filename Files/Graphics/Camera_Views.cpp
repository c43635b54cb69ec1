// The views cameras show: the 2D camera cache and the set-up of a camera for
// a room rectangle (the room drawing and the surface target stack call it).
#include "Files/Graphics/Camera_Views.h"

#include <cmath>

#include "Files/Code/RValue.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Platform/RunState.h"

namespace {

// A 2D camera's view as the cache keeps it.
struct CachedCamera {
  // -1 marks a free entry; otherwise this is the frame counter at the last hit or store, so the
  // smallest stamp belongs to the entry unused longest.
  int64_t stamp = -1;
  float x = 0, y = 0, w = 0, h = 0, angle = 0;
  Matrix proj, view, viewProj, invProj, invView, invViewProj;
};
CachedCamera s_cameraCache[CAMERA_CACHE_SIZE];

}  // namespace

// A linear search that hits when all five numbers lie within g_MathEpsilon of an entry's. The
// camera receives the entry's own rectangle, not the one asked for, so that its fields agree with
// the matrices copied beside them. A miss leaves the camera untouched.
bool Camera_CacheFind(float x, float y, float w, float h, float angle, CCamera* into) {
  const double eps = g_MathEpsilon;
  auto near = [eps](float a, float b) { return std::fabs(static_cast<double>(a) - static_cast<double>(b)) <= eps; };
  for (CachedCamera& c : s_cameraCache) {
    if (c.stamp == -1 || !near(c.x, x) || !near(c.y, y) || !near(c.w, w) || !near(c.h, h) || !near(c.angle, angle))
      continue;
    // A hit counts as use, which keeps a view shown again and again from being the one
    // Camera_CacheStore overwrites.
    c.stamp = static_cast<int64_t>(g_FrameCounter);
    into->m_proj = c.proj;
    into->m_view = c.view;
    into->m_viewProj = c.viewProj;
    into->m_invProj = c.invProj;
    into->m_invView = c.invView;
    into->m_invViewProj = c.invViewProj;
    into->m_viewX = c.x;
    into->m_viewY = c.y;
    into->m_viewWidth = c.w;
    into->m_viewHeight = c.h;
    into->m_angle = c.angle;
    return true;
  }
  return false;
}

// Doesn't look for an entry with the same rectangle, so call it only after Camera_CacheFind has
// missed; otherwise duplicates take up slots.
void Camera_CacheStore(const CCamera* camera) {
  CachedCamera* slot = nullptr;
  for (CachedCamera& c : s_cameraCache)
    if (c.stamp == -1) {
      slot = &c;
      break;
    }
  // With no free slot the oldest stamp is overwritten. On a tie the lowest index goes: stamps 9,
  // 4, 4 and then 9 in the rest give up entry 1.
  if (!slot) {
    slot = &s_cameraCache[0];
    for (CachedCamera& c : s_cameraCache)
      if (c.stamp < slot->stamp) slot = &c;
  }
  slot->stamp = static_cast<int64_t>(g_FrameCounter);
  slot->x = camera->m_viewX;
  slot->y = camera->m_viewY;
  slot->w = camera->m_viewWidth;
  slot->h = camera->m_viewHeight;
  slot->angle = camera->m_angle;
  slot->proj = camera->m_proj;
  slot->view = camera->m_view;
  slot->viewProj = camera->m_viewProj;
  slot->invProj = camera->m_invProj;
  slot->invView = camera->m_invView;
  slot->invViewProj = camera->m_invViewProj;
}

void Camera_CacheClear() {
  for (CachedCamera& c : s_cameraCache) c.stamp = -1;
}

int64_t Camera_CacheStamp(int i) { return i >= 0 && i < CAMERA_CACHE_SIZE ? s_cameraCache[i].stamp : -1; }

void Room_SetupView(float x, float y, float w, float h, float angle, CCamera* camera) {
  if (!camera) return;
  if (camera->Is2D()) {
    if (!Camera_CacheFind(x, y, w, h, angle, camera)) {
      camera->SetViewX(x);
      camera->SetViewY(y);
      camera->SetViewWidth(w);
      camera->SetViewHeight(h);
      camera->SetViewAngle(angle);
      camera->BuildOrthoView(x + w / 2, y + h / 2);
      Camera_CacheStore(camera);
    }
    // Needed on a hit too, since the cache only fills in the camera's fields.
    camera->Apply();
    return;
  }
  camera->SetViewX(x);
  camera->SetViewY(y);
  camera->SetViewWidth(w);
  camera->SetViewHeight(h);
  camera->SetViewAngle(angle);
  camera->BuildPerspectiveView(x + w / 2, y + h / 2);
  camera->Apply();
  GR_SetViewRect(x, y, w, h, angle);
  GR_InvalidateCullRect();
}

void Room_SetupViewForCamera(float x, float y, float width, float height, float angle) {
  if (CCamera* camera = g_CameraManager.GetCamera(g_DefaultCameraId))
    Room_SetupView(x, y, width, height, angle, camera);
  else
    GR_SetViewArea(x, y, width, height, angle);
  // Also runs when there is no default camera and the view area was set directly.
  g_CameraManager.SetActiveCamera(g_DefaultCameraId);
}
