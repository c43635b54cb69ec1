// Cameras of layer-mode rooms and the program-wide camera manager: view and
// projection matrices with their products and inverses, following a target
// within borders at a speed, the camera scripts, and the cameras of the
// current room's views.
#pragma once

#include <cstdint>
#include <vector>

#include "Files/Code/RValue.h"
#include "Files/Graphics_API/Matrix.h"

class CInstance;
class Camera_GCProxy;
struct IBuffer;
struct RoomView;

class CCamera {
 public:
  CCamera();
  ~CCamera();
  CCamera(const CCamera&) = delete;
  CCamera& operator=(const CCamera&) = delete;

  int32_t GetId() const { return m_id; }
  float GetViewX() const { return m_viewX; }
  float GetViewY() const { return m_viewY; }
  float GetViewWidth() const { return m_viewWidth; }
  float GetViewHeight() const { return m_viewHeight; }
  float GetViewAngle() const { return m_angle; }
  bool Is2D() const { return m_is2D; }
  bool IsDirty() const { return m_dirty; }
  void SetViewX(float v) { m_viewX = v; }
  void SetViewY(float v) { m_viewY = v; }
  void SetViewWidth(float v) { m_viewWidth = v; }
  void SetViewHeight(float v) { m_viewHeight = v; }
  void SetViewAngle(float v) { m_angle = v; }

  void GetViewMat(Matrix* out) const { *out = m_view; }
  void GetProjMat(Matrix* out) const { *out = m_proj; }
  void GetViewProjMat(Matrix* out) const { *out = m_viewProj; }
  void GetInvViewProjMatrix(Matrix* out) const { *out = m_invViewProj; }
  void SetViewMat(const Matrix& m);
  void SetProjMat(const Matrix& m);
  void CopyViewFrom(const CCamera& other);

  void BuildOrthoView(float cx, float cy);
  void BuildPerspectiveView(float cx, float cy);
  void Rebuild();
  void Update();
  void Apply();

  void SetBeginScript(const RValue* value) { SetScript(&m_beginScript, value); }
  void SetEndScript(const RValue* value) { SetScript(&m_endScript, value); }
  void SetUpdateScript(const RValue* value) { SetScript(&m_updateScript, value); }
  bool RunScript(const RValue* value);
  bool RunBeginScript() { return RunScript(&m_beginScript); }
  bool RunEndScript() { return RunScript(&m_endScript); }

  Matrix m_proj, m_view, m_viewProj, m_invProj, m_invView, m_invViewProj;
  float m_viewX = 0, m_viewY = 0, m_viewWidth = 0, m_viewHeight = 0;
  float m_hSpeed = 0, m_vSpeed = 0;
  float m_hBorder = 0, m_vBorder = 0;
  float m_angle = 0;
  int32_t m_target = -1;
  int32_t m_id = -1;
  RValue m_beginScript, m_endScript, m_updateScript;
  bool m_is2D = true;
  bool m_dirty = false;
  bool m_roomCopy = false;
  bool m_kept = false;
  Camera_GCProxy* m_proxy = nullptr;  // made when a script value is a method

 private:
  void SetScript(RValue* slot, const RValue* value);
  void Recompute();
  void BuildAround(float cx, float cy);
  CInstance* ResolveTarget() const;
};

constexpr int32_t CAMERA_VIEW_SLOTS = 9;

class CCameraManager {
 public:
  CCameraManager() = default;
  ~CCameraManager();
  CCameraManager(const CCameraManager&) = delete;
  CCameraManager& operator=(const CCameraManager&) = delete;

  CCamera* CreateCamera();
  void AddCamera(CCamera* camera, int32_t id);
  int32_t FindIndex(int32_t id);
  CCamera* GetCamera(int32_t id);
  void DestroyCamera(int32_t id);
  CCamera* SetActiveCamera(int32_t id);
  CCamera* GetActiveCamera() const { return m_active; }
  void RefreshViewCameras();
  CCamera* CreateFromView(const RoomView& view);
  CCamera* CloneCamera(int32_t id);
  void RoomStart();
  void RoomEnd();
  void Clear();
  void SaveState(IBuffer* buffer);
  bool LoadState(IBuffer* buffer);

  int32_t Capacity() const { return static_cast<int32_t>(m_cameras.size()); }
  CCamera* ViewCamera(int32_t slot) const {
    return slot >= 0 && slot < CAMERA_VIEW_SLOTS ? m_viewCameras[slot] : nullptr;
  }
  void SetFirstRoomSlot(int32_t slot) { m_firstRoomSlot = slot; }
  int32_t LastFound() const { return m_lastFound; }
  CInstance* ScriptInstance() const { return m_scriptInstance; }

 private:
  int32_t FreeSlot();
  void FreeCamera(int32_t slot);
  CCamera* m_active = nullptr;
  CInstance* m_scriptInstance = nullptr;
  std::vector<CCamera*> m_cameras = std::vector<CCamera*>(1, nullptr);
  CCamera* m_viewCameras[CAMERA_VIEW_SLOTS] = {};
  int32_t m_firstRoomSlot = 0;
  int32_t m_lastFound = -1;
};

extern CCameraManager g_CameraManager;
extern int32_t g_DefaultCameraId;

// Loading: the manager cleared and, in layer mode, the default camera made.
void Camera_CreateDefault();
// Room loading: a camera for a loaded view (its id), a room copy of a camera
// (-1 when there is none) and the end of the ROOM chunk.
int32_t CameraManager_CreateFromView(const RoomView& view);
int32_t CameraManager_CopyCamera(int32_t cameraId);
void CameraManager_MarkRoomCamerasMade();

// The camera and view built-ins (the world's, Files/Room/Camera_Functions.cpp).
void Camera_RegisterFunctions();

// Accessors for the built-in variables view_camera etc. of the current room
// (index outside 0..7 reads and writes view 0; values rounded half to even).
int32_t View_GetCamera(int32_t view);
void View_SetCamera(int32_t view, double value);

// The camera manager's reset of a full load, with the default camera (layer mode).
void CameraManager_ResetWithDefault();

// What the cameras read of the running room: whether one runs, its size and
// the camera of each of its eight views. The room area installs its reader
// when it makes a room record (no room runs before one is made); without a
// reader no room runs.
struct CameraRoomReader {
  bool (*running)();
  void (*size)(float* width, float* height);
  // The camera id of view 0..7; -1 for none.
  int32_t (*viewCamera)(int32_t view);
};
void Camera_SetRoomReader(const CameraRoomReader* reader);
