// The world's side of the cameras: following a target instance or the first
// live instance of a target object within the room, the camera scripts run on
// the room's camera-script instance, and that instance made and released as
// rooms start and end.
#include <algorithm>
#include <cmath>

#include "Files/Code/Error.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/Instance/Instance.h"
#include "Files/Javascript/Javascript.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Script/Script.h"

// Each update offers the work to the camera's update script first; when there is none, the camera
// finds its target, slides the view with FollowAxis and calls BuildAround on the view's centre.
// ResolveTarget takes a negative target as none, one below INSTANCE_ID_FIRST as an object whose
// first live instance counts, and a higher one as an instance id; a dead or unknown target gives
// null. Script numbers run on the instance RoomStart made, or on the global object when the script
// object library is on. RoomEnd drops that instance, the room's own cameras and the view table.
CInstance* CCamera::ResolveTarget() const {
  if (m_target < 0) return nullptr;
  if (m_target < INSTANCE_ID_FIRST) {
    CObject* object = Object_Get(m_target);
    if (!object) return nullptr;
    for (ObjectInstanceNode* n = object->m_instances.head; n; n = n->next)
      if (n->instance && n->instance->IsLive()) return n->instance;
    return nullptr;
  }
  CInstance* inst = Instance_Find(m_target);
  return inst && inst->IsLive() ? inst : nullptr;
}

namespace {

// One axis of the follow: the new position of a view edge.
float FollowAxis(float pos, float size, float border, float speed, float target, float roomSize, bool haveRoom) {
  // The view moves when the target comes within the border of an edge. With pos 100, size 640,
  // border 200, target 600 and speed 4, target + border is 800, past the edge at 740, so n becomes
  // 160 and the speed limit cuts it to 104.
  float n;
  if (2.0f * border >= size) n = target - size / 2.0f;
  else if (pos > target - border) n = target - border;
  else if (target + border > pos + size) n = target + border - size;
  else n = pos;
  n = std::max(0.0f, n);
  // This follows the clamp to 0, so the far edge wins in a room smaller than the view: size 640 in
  // a room of 320 gives -320.
  if (haveRoom && n + size > roomSize) n = roomSize - size;
  // A negative speed means no limit, while 0 holds the view where it is.
  if (speed >= 0.0f) {
    if (pos > n && pos - n > speed) n = pos - speed;
    if (n > pos && n - pos > speed) n = pos + speed;
  }
  return n;
}

}  // namespace

void CCamera::Update() {
  // A script replaces the follow altogether, and RunScript also answers true when it has no
  // instance to run a script number on.
  if (!RunScript(&m_updateScript)) {
    if (CInstance* inst = ResolveTarget()) {
      if (inst->m_instFlags & INSTANCE_FLAG_BBOX_DIRTY) inst->ComputeBoundingBox(true);
      const float px = std::floor(inst->m_x), py = std::floor(inst->m_y);
      const bool haveRoom = g_RunRoom != nullptr;
      const float rw = haveRoom ? static_cast<float>(g_RunRoom->m_width) : 0.0f;
      const float rh = haveRoom ? static_cast<float>(g_RunRoom->m_height) : 0.0f;
      const float nx = FollowAxis(m_viewX, m_viewWidth, m_hBorder, m_hSpeed, px, rw, haveRoom);
      const float ny = FollowAxis(m_viewY, m_viewHeight, m_vBorder, m_vSpeed, py, rh, haveRoom);
      m_viewX = nx;
      m_viewY = ny;
      BuildAround(nx + m_viewWidth / 2.0f, ny + m_viewHeight / 2.0f);
    }
  }
  if (m_dirty) Rebuild();
}

bool CCamera::RunScript(const RValue* value) {
  if (!value) return false;
  CInstance* scriptInstance = g_CameraManager.ScriptInstance();
  if (value->Kind() == VALUE_OBJECT) {
    RValue result;
    RValue_Init(&result);
    JS_Call(scriptInstance, &result, value, 0, nullptr);
    RValue_Free(&result);
    return true;
  }
  const int32_t script = RValue_ToInt32(value);
  if (script == -1) return false;
  CInstance* self = g_ScriptObjectLibrary ? reinterpret_cast<CInstance*>(g_GlobalObject) : scriptInstance;
  if (!self) return true;
  const int32_t savedObject = g_CurrentObjectIndex;
  // The script runs with the camera's id as the current object index, so the old value must be put
  // back afterwards.
  g_CurrentObjectIndex = m_id;
  RValue result;
  RValue_Init(&result);
  ScriptArgs args{0, nullptr};
  Script_Perform(script, self, self, 0, &result, &args);
  RValue_Free(&result);
  g_CurrentObjectIndex = savedObject;
  return true;
}

void CCameraManager::RoomStart() {
  if (!m_scriptInstance) {
    const int32_t internal = ObjectRegistry_InternalIndex();
    m_scriptInstance = new CInstance(0, 0, 0, internal >= 0 ? internal : 0, false);
    g_GCCameraScriptInstance = m_scriptInstance;
  }
  RefreshViewCameras();
}

void CCameraManager::RoomEnd() {
  if (m_scriptInstance) {
    CInstance* inst = m_scriptInstance;
    // Both references go before the instance does, so neither is left pointing at freed memory.
    m_scriptInstance = nullptr;
    g_GCCameraScriptInstance = nullptr;
    // With the collector on, the instance is only forgotten: no longer a
    // root, the collector frees it; otherwise it goes now.
    if (!g_GCEnabled) {
      GCObjectContainer_Remove(inst);
      delete inst;
    }
  }
  for (int32_t i = std::max(0, m_firstRoomSlot); i < Capacity(); i++) {
    CCamera* c = m_cameras[static_cast<size_t>(i)];
    // Room copies are freed unless marked as kept; slots below m_firstRoomSlot are not touched.
    if (c && c->m_roomCopy && !c->m_kept) FreeCamera(i);
  }
  for (CCamera*& v : m_viewCameras) v = nullptr;
}

// ---------------------------------------------------------------------------
// Cameras made for the views of a loaded room, and what the cameras read of
// the running room.

CCamera* CCameraManager::CreateFromView(const RoomView& view) {
  CCamera* c = CreateCamera();
  c->m_viewX = view.viewX;
  c->m_viewY = view.viewY;
  c->m_viewWidth = view.viewW;
  c->m_viewHeight = view.viewH;
  c->m_hSpeed = static_cast<float>(view.hspeed);
  c->m_vSpeed = static_cast<float>(view.vspeed);
  c->m_hBorder = static_cast<float>(view.hborder);
  c->m_vBorder = static_cast<float>(view.vborder);
  c->m_angle = 0;
  c->m_target = view.followObject;
  c->BuildOrthoView(c->m_viewX + c->m_viewWidth / 2.0f, c->m_viewY + c->m_viewHeight / 2.0f);
  return c;
}

int32_t CameraManager_CreateFromView(const RoomView& view) { return g_CameraManager.CreateFromView(view)->m_id; }

namespace {

// The size and view readers use g_RunRoom without a check, so ask the first entry whether a room
// is running before calling them.
const CameraRoomReader kRunningRoom = {
    [] { return g_RunRoom != nullptr; },
    [](float* width, float* height) {
      *width = static_cast<float>(g_RunRoom->m_width);
      *height = static_cast<float>(g_RunRoom->m_height);
    },
    [](int32_t view) { return g_RunRoom->m_views[view] ? g_RunRoom->m_views[view]->cameraId : -1; },
};

}  // namespace

void Room_InstallCameraReader() { Camera_SetRoomReader(&kRunningRoom); }
