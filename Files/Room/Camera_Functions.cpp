// The camera_* and view_* built-ins.
#include <cmath>
#include <cstring>

#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/Function_Rows.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Room/Room.h"

namespace {


// The common start of the camera built-ins: result -1, the count checked,
// the camera found (null: nothing more to do).
CCamera* Begin(RValue* result, int32_t argc, RValue* args, int32_t count, const char* name) {
  // Set before anything can fail, so each early return leaves -1 for the script. A wrong count is
  // reported, while an unknown camera id ends the call silently.
  RValue_SetReal(result, -1);
  if (argc != count) {
    Error_Report("%s() - wrong number of arguments", name);
    return nullptr;
  }
  return g_CameraManager.GetCamera(Arg_GetInt32(args, 0));
}

void ArrayResult(RValue* result, const Matrix& m) {
  // Releases what the result held before its fields are overwritten.
  RValue_Free(result);
  result->pArray = Array_Create();
  result->flags = 0;
  result->kind = VALUE_ARRAY;
  // The array needs its 16 entries before the loop writes into them.
  Array_Resize(result->pArray, 16);
  for (int32_t i = 0; i < 16; i++) RValue_SetReal(&result->pArray->m_items[i], m.m[i]);
}

// Argument 1 as a 16-entry matrix; false after reporting.
bool MatrixArg(RValue* args, const char* name, Matrix* out) {
  // Reading args[1] needs Begin's count check first. Until both tests below pass, out is left
  // untouched.
  const RValue& a = args[1];
  if (a.Kind() != VALUE_ARRAY || !a.pArray) {
    Error_Report("%s() - array invalid (has it been created properly?)", name);
    return false;
  }
  if (a.pArray->m_length != 16) {
    Error_Report("%s() - must be 16 entries in array", name);
    return false;
  }
  for (int32_t i = 0; i < 16; i++) out->m[i] = static_cast<float>(RValue_ToReal(&a.pArray->m_items[i]));
  return true;
}

TESSARO_BUILTIN(F_CameraCreate) {
  // Checks its own count, as there is no camera id for Begin to look up.
  RValue_SetReal(result, -1);
  if (argc != 0) {
    Error_Report("camera_create() - doesn't take any arguments");
    return;
  }
  RValue_SetReal(result, g_CameraManager.CreateCamera()->GetId());
}

TESSARO_BUILTIN(F_CameraCreateView) {
  RValue_SetReal(result, -1);
  // Tested before the camera is made, so a failed call leaves no stray camera behind.
  if (argc < 4) {
    Error_Report("camera_create_view() - must have at least 4 arguments");
    return;
  }
  CCamera* c = g_CameraManager.CreateCamera();
  c->m_viewX = Arg_GetFloat(args, 0);
  c->m_viewY = Arg_GetFloat(args, 1);
  c->m_viewWidth = Arg_GetFloat(args, 2);
  c->m_viewHeight = Arg_GetFloat(args, 3);
  // Optional arguments are known only by position: to pass a target, the angle must be given too.
  // With five arguments the angle is taken and the rest get their defaults.
  c->m_angle = argc > 4 ? Arg_GetFloat(args, 4) : 0.0f;
  c->m_target = argc > 5 ? Arg_GetInt32(args, 5) : -1;
  c->m_hSpeed = argc > 6 ? Arg_GetFloat(args, 6) : -1.0f;
  c->m_vSpeed = argc > 7 ? Arg_GetFloat(args, 7) : -1.0f;
  c->m_hBorder = argc > 8 ? Arg_GetFloat(args, 8) : 0.0f;
  c->m_vBorder = argc > 9 ? Arg_GetFloat(args, 9) : 0.0f;
  // Built at once, where the setters below only mark the camera dirty.
  c->Rebuild();
  RValue_SetReal(result, c->GetId());
}

TESSARO_BUILTIN(F_CameraDestroy) {
  CCamera* c = Begin(result, argc, args, 1, "camera_destroy");
  // The result stays -1 on success as well.
  if (c) g_CameraManager.DestroyCamera(c->GetId());
}

TESSARO_BUILTIN(F_CameraApply) {
  if (CCamera* c = Begin(result, argc, args, 1, "camera_apply")) c->Apply();
}

TESSARO_BUILTIN(F_CameraGetActive) {
  // Needs no argument and ignores any given; -1 means no camera is active.
  CCamera* c = g_CameraManager.GetActiveCamera();
  RValue_SetReal(result, c ? c->GetId() : -1);
}

TESSARO_BUILTIN(F_CameraGetDefault) {
  // The default is kept as an id, not a pointer, so it is looked up each time; an id whose camera
  // is gone reads as -1.
  RValue_SetReal(result, g_CameraManager.GetCamera(g_DefaultCameraId) ? g_DefaultCameraId : -1);
}

TESSARO_BUILTIN(F_CameraSetDefault) {
  if (argc < 1) return;
  const int32_t id = Arg_GetInt32(args, 0);
  // An unknown id leaves the old default in place, without a message.
  if (g_CameraManager.GetCamera(id)) g_DefaultCameraId = id;
}

TESSARO_BUILTIN(F_CameraSetViewMat) {
  CCamera* c = Begin(result, argc, args, 2, "camera_set_view_mat");
  Matrix m;
  // The camera is tested first, so an unknown id never leads to a complaint about the array. m is
  // uninitialised until MatrixArg succeeds.
  if (!c || !MatrixArg(args, "camera_set_view_mat", &m)) return;
  // Field changes still waiting are built in first, so the rebuild they call for doesn't come
  // after the given matrix is set.
  if (c->IsDirty()) c->Rebuild();
  c->SetViewMat(m);
}

TESSARO_BUILTIN(F_CameraSetProjMat) {
  CCamera* c = Begin(result, argc, args, 2, "camera_set_proj_mat");
  Matrix m;
  if (!c || !MatrixArg(args, "camera_set_proj_mat", &m)) return;
  // The same order as for the view matrix: pending changes first, then the script's matrix.
  if (c->IsDirty()) c->Rebuild();
  c->SetProjMat(m);
}

TESSARO_BUILTIN(F_CameraSetUpdateScript) {
  // The script value is passed on as it came, with no conversion or check here.
  if (CCamera* c = Begin(result, argc, args, 2, "camera_set_update_script")) c->SetUpdateScript(&args[1]);
}
TESSARO_BUILTIN(F_CameraSetBeginScript) {
  if (CCamera* c = Begin(result, argc, args, 2, "camera_set_begin_script")) c->SetBeginScript(&args[1]);
}
TESSARO_BUILTIN(F_CameraSetEndScript) {
  if (CCamera* c = Begin(result, argc, args, 2, "camera_set_end_script")) c->SetEndScript(&args[1]);
}

TESSARO_BUILTIN(F_CameraSetViewPos) {
  if (CCamera* c = Begin(result, argc, args, 3, "camera_set_view_pos")) {
    c->m_viewX = Arg_GetFloat(args, 1);
    c->m_viewY = Arg_GetFloat(args, 2);
    // Only marks the camera; the matrices are rebuilt when something next needs them, so several
    // setters in a row can share one rebuild.
    c->m_dirty = true;
  }
}
TESSARO_BUILTIN(F_CameraSetViewSize) {
  if (CCamera* c = Begin(result, argc, args, 3, "camera_set_view_size")) {
    c->m_viewWidth = Arg_GetFloat(args, 1);
    c->m_viewHeight = Arg_GetFloat(args, 2);
    c->m_dirty = true;
  }
}
TESSARO_BUILTIN(F_CameraSetViewSpeed) {
  if (CCamera* c = Begin(result, argc, args, 3, "camera_set_view_speed")) {
    // Speed, border and target are stored without marking the camera dirty, unlike position, size
    // and angle.
    c->m_hSpeed = Arg_GetFloat(args, 1);
    c->m_vSpeed = Arg_GetFloat(args, 2);
  }
}
TESSARO_BUILTIN(F_CameraSetViewBorder) {
  if (CCamera* c = Begin(result, argc, args, 3, "camera_set_view_border")) {
    c->m_hBorder = Arg_GetFloat(args, 1);
    c->m_vBorder = Arg_GetFloat(args, 2);
  }
}
TESSARO_BUILTIN(F_CameraSetViewAngle) {
  if (CCamera* c = Begin(result, argc, args, 2, "camera_set_view_angle")) {
    c->m_angle = Arg_GetFloat(args, 1);
    c->m_dirty = true;
  }
}
TESSARO_BUILTIN(F_CameraSetViewTarget) {
  if (CCamera* c = Begin(result, argc, args, 2, "camera_set_view_target")) c->m_target = Arg_GetInt32(args, 1);
}

TESSARO_BUILTIN(F_CameraGetViewMat) {
  CCamera* c = Begin(result, argc, args, 1, "camera_get_view_mat");
  if (!c) return;
  // Brings the matrix up to date with fields set since the last rebuild.
  if (c->IsDirty()) c->Rebuild();
  ArrayResult(result, c->m_view);
}

TESSARO_BUILTIN(F_CameraGetProjMat) {
  CCamera* c = Begin(result, argc, args, 1, "camera_get_proj_mat");
  if (!c) return;
  if (c->IsDirty()) c->Rebuild();
  Matrix flip = MATRIX_IDENTITY, out;
  // Entry 5 is the second on the diagonal, so the product has y negated. Only the copy given to
  // the script is flipped; m_proj stays as it is.
  flip.m[5] = -1.0f;
  Matrix_Multiply(&out, c->m_proj, flip);
  ArrayResult(result, out);
}

void ScriptResult(RValue* result, const RValue* script) {
  // Begin left -1 in the result; it is released and reset before the script value is copied in.
  RValue_Free(result);
  RValue_Init(result);
  RValue_Copy(result, script);
}

TESSARO_BUILTIN(F_CameraGetUpdateScript) {
  if (CCamera* c = Begin(result, argc, args, 1, "camera_get_update_script")) ScriptResult(result, &c->m_updateScript);
}
TESSARO_BUILTIN(F_CameraGetBeginScript) {
  if (CCamera* c = Begin(result, argc, args, 1, "camera_get_begin_script")) ScriptResult(result, &c->m_beginScript);
}
TESSARO_BUILTIN(F_CameraGetEndScript) {
  if (CCamera* c = Begin(result, argc, args, 1, "camera_get_end_script")) ScriptResult(result, &c->m_endScript);
}

// expr is written in terms of c, which the macro body declares, so that variable can't be renamed
// on its own. An unknown camera gives -1, which a field may also hold, such as a speed left at its
// default.
#define CAMERA_FIELD_GETTER(fn, name, expr)                     \
  TESSARO_BUILTIN(fn) {                                          \
    if (CCamera* c = Begin(result, argc, args, 1, name))        \
      RValue_SetReal(result, static_cast<double>(expr));        \
  }
// Fields are read as they stand, with no rebuild: the setters write them directly, and only the
// matrices lag behind.
CAMERA_FIELD_GETTER(F_CameraGetViewX, "camera_get_view_x", c->m_viewX)
CAMERA_FIELD_GETTER(F_CameraGetViewY, "camera_get_view_y", c->m_viewY)
CAMERA_FIELD_GETTER(F_CameraGetViewWidth, "camera_get_view_width", c->m_viewWidth)
CAMERA_FIELD_GETTER(F_CameraGetViewHeight, "camera_get_view_height", c->m_viewHeight)
CAMERA_FIELD_GETTER(F_CameraGetViewSpeedX, "camera_get_view_speed_x", c->m_hSpeed)
CAMERA_FIELD_GETTER(F_CameraGetViewSpeedY, "camera_get_view_speed_y", c->m_vSpeed)
CAMERA_FIELD_GETTER(F_CameraGetViewBorderX, "camera_get_view_border_x", c->m_hBorder)
CAMERA_FIELD_GETTER(F_CameraGetViewBorderY, "camera_get_view_border_y", c->m_vBorder)
CAMERA_FIELD_GETTER(F_CameraGetViewAngle, "camera_get_view_angle", c->m_angle)
CAMERA_FIELD_GETTER(F_CameraGetViewTarget, "camera_get_view_target", c->m_target)
#undef CAMERA_FIELD_GETTER

// ---------------------------------------------------------------------------
// view_*

enum class ViewVar { Camera, Visible, XPort, YPort, WPort, HPort, SurfaceId };

RoomView* ViewOf(int32_t index) {
  if (!g_RunRoom) return nullptr;
  // An index out of range means view 0, so -1 reads and writes the first view without an error.
  if (index < 0 || index >= ROOM_VIEW_COUNT) index = 0;
  return g_RunRoom->m_views[index];
}

double ViewGet(int32_t index, ViewVar var) {
  RoomView* v = ViewOf(index);
  // Without a running room all view values read as 0.
  if (!v) return 0;
  switch (var) {
    case ViewVar::Camera: return v->cameraId;
    case ViewVar::Visible: return v->visible ? 1 : 0;
    case ViewVar::XPort: return v->portX;
    case ViewVar::YPort: return v->portY;
    case ViewVar::WPort: return v->portW;
    case ViewVar::HPort: return v->portH;
    case ViewVar::SurfaceId: return v->surfaceId;
  }
  // None of the listed values gets here.
  return 0;
}

void ViewSet(int32_t index, ViewVar var, double value) {
  RoomView* v = ViewOf(index);
  if (!v) return;
  // Rounded to the nearest integer, halves to even.
  const double r = std::nearbyint(value);
  // Clamped before the cast, since converting a double outside the int32 range is undefined. 3e9
  // becomes INT32_MAX.
  const int32_t n = r >= 2147483647.0 ? INT32_MAX : r <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(r);
  switch (var) {
    case ViewVar::Camera: v->cameraId = n; break;
    // Tested after rounding: 0.6 becomes 1 and shows the view, 0.5 rounds to 0 and hides it, and
    // negative values hide it too.
    case ViewVar::Visible: v->visible = r >= 1.0; break;
    case ViewVar::XPort: v->portX = n; break;
    case ViewVar::YPort: v->portY = n; break;
    case ViewVar::WPort: v->portW = n; break;
    case ViewVar::HPort: v->portH = n; break;
    case ViewVar::SurfaceId: v->surfaceId = n; break;
  }
  // A changed port makes the stored cull rectangle out of date; camera, visibility and surface id
  // leave it valid.
  if (var == ViewVar::XPort || var == ViewVar::YPort || var == ViewVar::WPort || var == ViewVar::HPort)
    GR_InvalidateCullRect();
}

// The field is a template argument, so one body serves all the view_get_* names, each as its own
// function.
template <ViewVar V>
TESSARO_BUILTIN(F_ViewGet) {
  // Called without arguments, it reads view 0.
  RValue_SetReal(result, ViewGet(argc > 0 ? Arg_GetInt32(args, 0) : 0, V));
}

template <ViewVar V>
TESSARO_BUILTIN(F_ViewSet) {
  // Missing arguments are not reported: no index means view 0 and no value writes 0.
  ViewSet(argc > 0 ? Arg_GetInt32(args, 0) : 0, V, argc > 1 ? Arg_GetReal(args, 1) : 0.0);
}

// The row of camera_create_view holds its 4 required arguments, though the function reads up to
// 10. The name in the first row also serves as the mark for "already registered" below.
const BuiltinRow kRows[] = {
    {"camera_create", F_CameraCreate, 0},
    {"camera_create_view", F_CameraCreateView, 4},
    {"camera_destroy", F_CameraDestroy, 1},
    {"camera_apply", F_CameraApply, 1},
    {"camera_get_active", F_CameraGetActive, 0},
    {"camera_get_default", F_CameraGetDefault, 0},
    {"camera_set_default", F_CameraSetDefault, 1},
    {"camera_set_view_mat", F_CameraSetViewMat, 2},
    {"camera_set_proj_mat", F_CameraSetProjMat, 2},
    {"camera_set_update_script", F_CameraSetUpdateScript, 2},
    {"camera_set_begin_script", F_CameraSetBeginScript, 2},
    {"camera_set_end_script", F_CameraSetEndScript, 2},
    {"camera_set_view_pos", F_CameraSetViewPos, 3},
    {"camera_set_view_size", F_CameraSetViewSize, 3},
    {"camera_set_view_speed", F_CameraSetViewSpeed, 3},
    {"camera_set_view_border", F_CameraSetViewBorder, 3},
    {"camera_set_view_angle", F_CameraSetViewAngle, 2},
    {"camera_set_view_target", F_CameraSetViewTarget, 2},
    {"camera_get_view_mat", F_CameraGetViewMat, 1},
    {"camera_get_proj_mat", F_CameraGetProjMat, 1},
    {"camera_get_update_script", F_CameraGetUpdateScript, 1},
    {"camera_get_begin_script", F_CameraGetBeginScript, 1},
    {"camera_get_end_script", F_CameraGetEndScript, 1},
    {"camera_get_view_x", F_CameraGetViewX, 1},
    {"camera_get_view_y", F_CameraGetViewY, 1},
    {"camera_get_view_width", F_CameraGetViewWidth, 1},
    {"camera_get_view_height", F_CameraGetViewHeight, 1},
    {"camera_get_view_speed_x", F_CameraGetViewSpeedX, 1},
    {"camera_get_view_speed_y", F_CameraGetViewSpeedY, 1},
    {"camera_get_view_border_x", F_CameraGetViewBorderX, 1},
    {"camera_get_view_border_y", F_CameraGetViewBorderY, 1},
    {"camera_get_view_angle", F_CameraGetViewAngle, 1},
    {"camera_get_view_target", F_CameraGetViewTarget, 1},
    {"view_get_camera", F_ViewGet<ViewVar::Camera>, 1},
    {"view_get_visible", F_ViewGet<ViewVar::Visible>, 1},
    {"view_get_xport", F_ViewGet<ViewVar::XPort>, 1},
    {"view_get_yport", F_ViewGet<ViewVar::YPort>, 1},
    {"view_get_wport", F_ViewGet<ViewVar::WPort>, 1},
    {"view_get_hport", F_ViewGet<ViewVar::HPort>, 1},
    {"view_get_surface_id", F_ViewGet<ViewVar::SurfaceId>, 1},
    {"view_set_camera", F_ViewSet<ViewVar::Camera>, 2},
    {"view_set_visible", F_ViewSet<ViewVar::Visible>, 2},
    {"view_set_xport", F_ViewSet<ViewVar::XPort>, 2},
    {"view_set_yport", F_ViewSet<ViewVar::YPort>, 2},
    {"view_set_wport", F_ViewSet<ViewVar::WPort>, 2},
    {"view_set_hport", F_ViewSet<ViewVar::HPort>, 2},
    {"view_set_surface_id", F_ViewSet<ViewVar::SurfaceId>, 2},
};

}  // namespace

void Camera_RegisterFunctions() {
  // Registered once per function table (the engine start runs again on a restart).
  for (int32_t i = 0; i < Function_GetCount(); i++) {
    const char* name = nullptr;
    Function_GetInfo(i, &name, nullptr, nullptr);
    // One match is enough, because the rows are added together. A second call on the same table
    // adds nothing, while a fresh table gets them all.
    if (name && std::strcmp(name, kRows[0].name) == 0) return;
  }
  Function_AddRows(kRows);
}

// The id passes through a double, which holds any int32 exactly, so the cast back loses nothing.
// Gives 0 without a room.
int32_t View_GetCamera(int32_t view) { return static_cast<int32_t>(ViewGet(view, ViewVar::Camera)); }
// Goes through the same rounding, clamping and index rule as view_set_camera: 2.6 selects camera
// 3.
void View_SetCamera(int32_t view, double value) { ViewSet(view, ViewVar::Camera, value); }
