// CCamera and CCameraManager: matrices, views, the camera table, saved state.
// The world's side (following, camera scripts, room start and end) is
// Files/Room/Room_Cameras.cpp.
#include "Files/Graphics/Graphics_Support.h"

#include <algorithm>
#include <cmath>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Graphics/ScriptValuesProxy.h"

CCameraManager g_CameraManager;
int32_t g_DefaultCameraId = -1;

namespace {
// Null until a reader is installed, and until then no room counts as running.
const CameraRoomReader* s_room = nullptr;
bool RoomRunning() { return s_room && s_room->running(); }
}  // namespace

void Camera_SetRoomReader(const CameraRoomReader* reader) { s_room = reader; }

// ---------------------------------------------------------------------------
// CCamera

CCamera::CCamera() {
  // The products stay unset until SetViewMat or SetProjMat computes them.
  m_proj = m_view = m_invProj = m_invView = MATRIX_IDENTITY;
  m_viewProj = m_invViewProj = Matrix{};
  m_beginScript = m_endScript = m_updateScript = RValue_MakeReal(-1);
}

CCamera::~CCamera() {
  // The proxy holds the addresses of the three script slots, so it is detached before they are
  // freed. It is not deleted here.
  if (m_proxy) m_proxy->Detach();
  m_proxy = nullptr;
  RValue_Free(&m_beginScript);
  RValue_Free(&m_endScript);
  RValue_Free(&m_updateScript);
}

void CCamera::SetScript(RValue* slot, const RValue* value) {
  if (!value) return;
  const bool method = value->Kind() == VALUE_OBJECT && value->pObj;
  if (method && !m_proxy) m_proxy = new Camera_GCProxy({&m_beginScript, &m_endScript, &m_updateScript});
  QBObjectBase* root = m_proxy;
  // Keeps the proxy rooted while values are copied and freed.
  if (root) GC_PushRoot(root);
  RValue copy;
  RValue_Init(&copy);
  // The copy is made before the old value is freed, so passing the slot's own value works too.
  RValue_Copy(&copy, value);
  RValue_Free(slot);
  *slot = copy;
  // Tells the collector that the proxy now leads to a new object.
  if (method) GC_WriteBarrier(m_proxy, value->pObj);
  if (root) GC_PopRoot();
}

void CCamera::Recompute() {
  // The view is the left factor, so points go through it first and then through the projection.
  Matrix_Multiply(&m_viewProj, m_view, m_proj);
  m_invViewProj = m_viewProj;
  Matrix_Inverse(&m_invViewProj);
  // A camera is 2D when x, y and z do not mix in the projection, depth does not reach w, and x and
  // y do not change the view's depth. Turning about the z axis keeps it 2D.
  const float* p = m_proj.m;
  const float* v = m_view.m;
  m_is2D = p[1] == 0 && p[2] == 0 && p[4] == 0 && p[6] == 0 && p[8] == 0 && p[9] == 0 && p[11] == 0 && v[2] == 0 &&
           v[6] == 0;
}

void CCamera::SetViewMat(const Matrix& m) {
  m_view = m;
  // Matrix_Inverse works in place, so the matrix is copied first. The view rectangle fields are
  // not changed by a matrix set directly.
  m_invView = m;
  Matrix_Inverse(&m_invView);
  Recompute();
}

void CCamera::SetProjMat(const Matrix& m) {
  m_proj = m;
  m_invProj = m;
  Matrix_Inverse(&m_invProj);
  Recompute();
}

void CCamera::CopyViewFrom(const CCamera& o) {
  // Copies the finished matrices and the rectangle, with no inverse worked out again. The id,
  // target, speeds, borders and scripts remain this camera's own.
  m_proj = o.m_proj;
  m_view = o.m_view;
  m_viewProj = o.m_viewProj;
  m_invProj = o.m_invProj;
  m_invView = o.m_invView;
  m_invViewProj = o.m_invViewProj;
  m_viewX = o.m_viewX;
  m_viewY = o.m_viewY;
  m_viewWidth = o.m_viewWidth;
  m_viewHeight = o.m_viewHeight;
  m_angle = o.m_angle;
}

void CCamera::BuildOrthoView(float cx, float cy) {
  // Turns degrees into radians with the sign reversed. The up vector is (0, 1) at 0 degrees and
  // (-1, 0) at 90.
  const float a = m_angle * -0.017453292f;
  const float eye[3] = {cx, cy, -16000.0f};
  const float target[3] = {cx, cy, 0.0f};
  const float up[3] = {std::sin(a), std::cos(a), 0.0f};
  Matrix view, proj;
  Matrix_BuildLookAt(&view, eye, target, up);
  // With the eye at z -16000 and a depth of 32000, depths from -16000 to 16000 are visible and z 0
  // lies in the middle.
  Matrix_BuildOrtho(&proj, m_viewWidth, m_viewHeight, 0.0f, 32000.0f);
  SetViewMat(view);
  SetProjMat(proj);
  m_dirty = false;
}

void CCamera::BuildPerspectiveView(float cx, float cy) {
  const float a = m_angle * -0.017453292f;
  // The eye stands back by the view's width. The projection is 1 wide at distance 1, so a 640 by
  // 480 view shows exactly 640 by 480 at z 0. The width must not be 0, as it divides the height.
  const float eye[3] = {cx, cy, -m_viewWidth};
  const float target[3] = {cx, cy, 0.0f};
  const float up[3] = {std::sin(a), std::cos(a), 0.0f};
  Matrix view, proj;
  Matrix_BuildLookAt(&view, eye, target, up);
  Matrix_BuildPerspective(&proj, 1.0f, -(m_viewHeight / m_viewWidth), 1.0f, 32000.0f);
  SetViewMat(view);
  SetProjMat(proj);
  m_dirty = false;
}

void CCamera::BuildAround(float cx, float cy) {
  // Element 11 is non-zero only when depth feeds w, which marks a perspective projection. A
  // rebuild thus keeps the kind of projection the camera had; a new camera starts from the
  // identity and becomes orthographic.
  if (m_proj.m[11] != 0.0f) BuildPerspectiveView(cx, cy);
  else BuildOrthoView(cx, cy);
}

// The builders take the centre: a view at x 100 that is 640 wide is built around 420.
void CCamera::Rebuild() { BuildAround(m_viewX + m_viewWidth / 2.0f, m_viewY + m_viewHeight / 2.0f); }

void CCamera::Apply() {
  // The matrices must match the rectangle before anything is read from them.
  if (m_dirty) Rebuild();
  if (m_proj.m[11] != 0.0f) {
    // A perspective view has no single rectangle, so the whole room is given, or 1 by 1 when no
    // room runs.
    float w = 1.0f, h = 1.0f;
    if (RoomRunning()) s_room->size(&w, &h);
    GR_SetViewRect(0, 0, w, h, 0);
  } else {
    // The rectangle is worked out from the matrices, not the view fields, so it is also right for
    // matrices set directly. The middles of the four screen edges are carried back to the world,
    // and the distances between opposite ones are the width and height.
    const Matrix& m = m_invViewProj;
    auto transform = [&m](float x, float y, float out[3]) {
      out[0] = x;
      out[1] = y;
      out[2] = 0;
      Matrix_TransformPoint(m, &out[0], &out[1], &out[2]);
    };
    float a[3], b[3], c[3], d[3];
    transform(1, 0, a);
    transform(-1, 0, b);
    transform(0, 1, c);
    transform(0, -1, d);
    const float ux0 = a[0] - b[0], ux1 = a[1] - b[1], ux2 = a[2] - b[2];
    float width = std::sqrt(ux0 * ux0 + ux1 * ux1 + ux2 * ux2);
    // Written as a negated test so that NaN becomes 0 too.
    if (!(width > 0.0f)) width = 0.0f;
    float u[3] = {c[0] - d[0], c[1] - d[1], c[2] - d[2]};
    const float height = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    // The inverse view's translation is the camera's position, the centre of the view. At (320,
    // 240) with 640 by 480 the corner is (0, 0).
    const float x = m_invView.m[12] - width / 2.0f;
    const float y = m_invView.m[13] - height / 2.0f;
    float angle = 0.0f;
    if (height > 0.0f) {
      for (float& k : u) k /= height;
      // After the division u[1] is the cosine of the angle; the clamp keeps rounding from pushing
      // it past 1, where acos gives NaN.
      angle = std::acos(std::clamp(u[1], -1.0f, 1.0f));
      // acos covers only half a turn, so a negative x takes the other half: (-1, 0) gives 270
      // degrees, not 90.
      if (u[0] < 0.0f) angle = 6.2831855f - angle;
    }
    angle = angle / 6.2831855f * 360.0f;
    GR_SetViewRect(x, y, width, height, angle);
  }
  Matrix proj = m_proj;
  // Negates y in the projection handed to the device, while the camera's own matrix stays as it
  // is.
  Matrix flip = MATRIX_IDENTITY;
  flip.m[5] = -1.0f;
  Matrix_Multiply(&proj, m_proj, flip);
  GR_SetMatrices(nullptr, &m_view, &proj);
}

// ---------------------------------------------------------------------------
// CCameraManager

CCameraManager::~CCameraManager() { Clear(); }

int32_t CCameraManager::FreeSlot() {
  const int32_t n = Capacity();
  // The search starts at the first room slot, so free slots below it are not handed out.
  for (int32_t i = std::max(0, m_firstRoomSlot); i < n; i++)
    if (!m_cameras[static_cast<size_t>(i)]) return i;
  // A full table doubles and the first new slot is used: 1 becomes 2 and slot 1 is returned. The
  // table is never empty, so doubling always adds room.
  m_cameras.resize(static_cast<size_t>(n) * 2, nullptr);
  return n;
}

CCamera* CCameraManager::CreateCamera() {
  auto* camera = new CCamera();
  const int32_t slot = FreeSlot();
  m_cameras[static_cast<size_t>(slot)] = camera;
  camera->m_id = slot;
  // The next look-up of this id is answered at once, and CameraManager_MarkRoomCamerasMade reads
  // this value.
  m_lastFound = slot;
  return camera;
}

void CCameraManager::AddCamera(CCamera* camera, int32_t id) {
  if (!camera) return;
  if (id == -1) {
    const int32_t slot = FreeSlot();
    m_cameras[static_cast<size_t>(slot)] = camera;
    camera->m_id = slot;
    m_lastFound = slot;
    return;
  }
  if (id < -1) return;
  if (id >= Capacity()) {
    int32_t grown = Capacity() * 2;
    // Doubling may not reach the id: with 8 slots and id 20, 16 is too few, so the table grows to
    // 36.
    if (grown <= id) grown = id + 16;
    m_cameras.resize(static_cast<size_t>(grown), nullptr);
  }
  // The manager owns the cameras in its table, so the one being replaced is deleted first.
  if (m_cameras[static_cast<size_t>(id)]) FreeCamera(id);
  m_cameras[static_cast<size_t>(id)] = camera;
  camera->m_id = id;
}

int32_t CCameraManager::FindIndex(int32_t id) {
  if (id == -1) return -1;
  if (m_lastFound >= 0 && m_lastFound < Capacity() && m_cameras[static_cast<size_t>(m_lastFound)] &&
      m_cameras[static_cast<size_t>(m_lastFound)]->m_id == id)
    return m_lastFound;
  for (int32_t i = 0; i < Capacity(); i++) {
    CCamera* c = m_cameras[static_cast<size_t>(i)];
    if (c && c->m_id == id) {
      m_lastFound = i;
      return i;
    }
  }
  return -1;
}

CCamera* CCameraManager::GetCamera(int32_t id) {
  // Three places are tried in turn: the last camera found, the view cameras, then the whole table.
  if (m_lastFound >= 0 && m_lastFound < Capacity()) {
    CCamera* c = m_cameras[static_cast<size_t>(m_lastFound)];
    if (c && c->m_id == id) return c;
  }
  for (CCamera* c : m_viewCameras)
    if (c && c->m_id == id) return c;
  if (id == -1) return nullptr;
  const int32_t slot = FindIndex(id);
  return slot >= 0 ? m_cameras[static_cast<size_t>(slot)] : nullptr;
}

void CCameraManager::FreeCamera(int32_t slot) {
  CCamera* c = m_cameras[static_cast<size_t>(slot)];
  if (!c) return;
  // Every pointer the manager holds to the camera is cleared before it is deleted. The argument is
  // a table slot, not a camera id.
  if (m_active == c) m_active = nullptr;
  for (CCamera*& v : m_viewCameras)
    if (v == c) v = nullptr;
  delete c;
  m_cameras[static_cast<size_t>(slot)] = nullptr;
  if (m_lastFound == slot) m_lastFound = -1;
}

void CCameraManager::DestroyCamera(int32_t id) {
  const int32_t slot = FindIndex(id);
  if (slot < 0) return;
  FreeCamera(slot);
  // FreeCamera may have emptied view slots, so they are looked up again.
  RefreshViewCameras();
}

CCamera* CCameraManager::SetActiveCamera(int32_t id) {
  // An unknown id leaves no camera active.
  m_active = GetCamera(id);
  return m_active;
}

void CCameraManager::RefreshViewCameras() {
  if (!RoomRunning()) return;
  // Slot 0 holds the default camera and slots 1 to 8 hold views 0 to 7.
  m_viewCameras[0] = GetCamera(g_DefaultCameraId);
  for (int32_t i = 0; i < 8; i++) {
    const int32_t id = s_room->viewCamera(i);
    // The view slots are refreshed one by one, so a look-up must not find a
    // stale camera through them.
    m_viewCameras[i + 1] = nullptr;
    m_viewCameras[i + 1] = id == -1 ? nullptr : GetCamera(id);
  }
}

CCamera* CCameraManager::CloneCamera(int32_t id) {
  CCamera* src = GetCamera(id);
  if (!src) return nullptr;
  // Creating a camera may grow the table, but src stays valid because the table holds pointers.
  CCamera* c = CreateCamera();
  c->m_viewX = src->m_viewX;
  c->m_viewY = src->m_viewY;
  c->m_viewWidth = src->m_viewWidth;
  c->m_viewHeight = src->m_viewHeight;
  c->m_hSpeed = src->m_hSpeed;
  c->m_vSpeed = src->m_vSpeed;
  c->m_hBorder = src->m_hBorder;
  c->m_vBorder = src->m_vBorder;
  c->m_angle = src->m_angle;
  c->m_target = src->m_target;
  // The setters give the clone its own copies of the values and, for methods, its own proxy.
  c->SetBeginScript(&src->m_beginScript);
  c->SetEndScript(&src->m_endScript);
  c->SetUpdateScript(&src->m_updateScript);
  c->SetViewMat(src->m_view);
  c->SetProjMat(src->m_proj);
  // Set whatever the source was, while the kept flag is taken from the source.
  c->m_roomCopy = true;
  c->m_kept = src->m_kept;
  return c;
}

void CCameraManager::Clear() {
  // The cameras go but the table keeps its size.
  for (int32_t i = 0; i < Capacity(); i++) {
    delete m_cameras[static_cast<size_t>(i)];
    m_cameras[static_cast<size_t>(i)] = nullptr;
  }
  for (CCamera*& v : m_viewCameras) v = nullptr;
  m_active = nullptr;
  // The script instance is forgotten, not deleted (its room owns the clean-up).
  m_scriptInstance = nullptr;
  g_GCCameraScriptInstance = nullptr;
  m_lastFound = -1;
}

// ---------------------------------------------------------------------------
// Saved games

namespace {

void PutS32(IBuffer* b, int32_t v) {
  RValue r = RValue_MakeReal(v);
  b->Write(BUFFER_S32, &r);
}
void PutF32(IBuffer* b, float v) {
  RValue r = RValue_MakeReal(v);
  b->Write(BUFFER_F32, &r);
}
bool GetS32(IBuffer* b, int32_t* out) {
  RValue r;
  RValue_Init(&r);
  // A failed read gives 0 and false, so the output is always set.
  const bool ok = b->Read(BUFFER_S32, &r) == 0;
  *out = ok ? RValue_ToInt32(&r) : 0;
  RValue_Free(&r);
  return ok;
}
bool GetF32(IBuffer* b, float* out) {
  RValue r;
  RValue_Init(&r);
  const bool ok = b->Read(BUFFER_F32, &r) == 0;
  *out = ok ? static_cast<float>(RValue_ToReal(&r)) : 0;
  RValue_Free(&r);
  return ok;
}
// A method has no index that could be saved, so it is stored as -1.
int32_t ScriptIndexOf(const RValue& v) { return v.Kind() == VALUE_OBJECT ? -1 : RValue_ToInt32(&v); }

}  // namespace

void CCameraManager::SaveState(IBuffer* buffer) {
  // The slot count comes first, then one presence word per slot, followed by the camera's values
  // if there is one. LoadState reads the same order, so both must change together.
  PutS32(buffer, Capacity());
  for (CCamera* c : m_cameras) {
    PutS32(buffer, c ? 1 : 0);
    if (!c) continue;
    PutS32(buffer, c->m_id);
    for (const Matrix* m : {&c->m_proj, &c->m_view, &c->m_viewProj, &c->m_invProj, &c->m_invView, &c->m_invViewProj})
      for (float f : m->m) PutF32(buffer, f);
    for (float f : {c->m_viewX, c->m_viewY, c->m_viewWidth, c->m_viewHeight, c->m_hSpeed, c->m_vSpeed, c->m_hBorder,
                    c->m_vBorder, c->m_angle})
      PutF32(buffer, f);
    PutS32(buffer, c->m_target);
    PutS32(buffer, ScriptIndexOf(c->m_beginScript));
    PutS32(buffer, ScriptIndexOf(c->m_endScript));
    PutS32(buffer, ScriptIndexOf(c->m_updateScript));
    PutS32(buffer, c->m_is2D ? 1 : 0);
    PutS32(buffer, c->m_dirty ? 1 : 0);
  }
}

bool CCameraManager::LoadState(IBuffer* buffer) {
  // The old cameras go before anything is read, so a refused buffer does not bring them back.
  // Cameras already loaded when a later one fails stay in the table.
  for (int32_t i = 0; i < Capacity(); i++)
    if (m_cameras[static_cast<size_t>(i)]) DestroyCamera(m_cameras[static_cast<size_t>(i)]->m_id);
  int32_t count = 0;
  // Each slot takes at least its presence word: a count past the bytes left is refused.
  if (!GetS32(buffer, &count) || count < 0 || static_cast<int64_t>(count) * 4 > buffer->BytesLeft()) return false;
  for (int32_t i = 0; i < count; i++) {
    int32_t present = 0;
    if (!GetS32(buffer, &present)) return false;
    if (present != 1) continue;
    auto* c = new CCamera();
    // Once a read fails, ok stops all further reads for this camera.
    bool ok = GetS32(buffer, &c->m_id);
    for (Matrix* m : {&c->m_proj, &c->m_view, &c->m_viewProj, &c->m_invProj, &c->m_invView, &c->m_invViewProj})
      for (float& f : m->m) ok = ok && GetF32(buffer, &f);
    for (float* f : {&c->m_viewX, &c->m_viewY, &c->m_viewWidth, &c->m_viewHeight, &c->m_hSpeed, &c->m_vSpeed,
                     &c->m_hBorder, &c->m_vBorder, &c->m_angle})
      ok = ok && GetF32(buffer, f);
    int32_t scripts[3] = {-1, -1, -1}, is2D = 1, dirty = 0;
    ok = ok && GetS32(buffer, &c->m_target);
    for (int32_t& s : scripts) ok = ok && GetS32(buffer, &s);
    ok = ok && GetS32(buffer, &is2D) && GetS32(buffer, &dirty);
    // A camera id far past the saved count is refused rather than grown to.
    if (!ok || c->m_id < 0 || c->m_id >= count) {
      // The camera is not in the table yet, so it must be deleted here.
      delete c;
      return false;
    }
    c->m_beginScript = RValue_MakeReal(scripts[0]);
    c->m_endScript = RValue_MakeReal(scripts[1]);
    c->m_updateScript = RValue_MakeReal(scripts[2]);
    // The matrices were filled in directly, without Recompute, so this flag comes from the saved
    // state.
    c->m_is2D = is2D != 0;
    c->m_dirty = dirty != 0;
    // The camera goes back under its saved id, and the table grows if needed.
    AddCamera(c, c->m_id);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Loading hooks

void Camera_CreateDefault() { g_DefaultCameraId = g_CameraManager.CreateCamera()->m_id; }


int32_t CameraManager_CopyCamera(int32_t cameraId) {
  CCamera* c = g_CameraManager.CloneCamera(cameraId);
  return c ? c->m_id : -1;
}

// Relies on the last camera found or created being the last one made for the rooms; later searches
// for a free slot start there.
void CameraManager_MarkRoomCamerasMade() { g_CameraManager.SetFirstRoomSlot(g_CameraManager.LastFound()); }

void CameraManager_ResetWithDefault() {
  g_CameraManager.Clear();
  // Clear has deleted the old default camera, so its id is dropped before the new one is made.
  g_DefaultCameraId = -1;
  Camera_CreateDefault();
}
