/*
 * Keeps the engine's matrices, view area, viewport and cull rectangles in g_GRView and passes
 * matrix changes on to the shaders and the state manager. The projection setters build a view and
 * a projection, and GR_SetMatrices or GR_SetMatrix stores them, recomputes the products and
 * publishes the result. Both flush the vertex batch first, so vertices already queued are drawn
 * with the matrices they were meant for. The local cull rectangle is worked out only on request,
 * by GR_UpdateCullRect after an invalidation.
 */
#include "Files/Graphics_API/GR_Matrices.h"

#include <cmath>
#include <cstring>

#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_Shader.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Platform/EngineSettings.h"

GR_ViewState g_GRView;

namespace {

// Truncation towards zero into an int, saturating outside the int range.
int TruncToInt(float v) {
  // Only NaN differs from itself; converting it, or a value outside the int range, would be
  // undefined. The float constant below is really 2147483648, the first value that no longer fits.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0f) return 2147483647;
  if (v <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int>(v);
}

void Publish() {
  const Matrix* m = g_GRView.matrices;
  Shader_SetMatrices(m);
  g_StateManager.flags |= SMF_MATRICES;
}

// Eye and target share the area's centre, so the view looks straight along z and only the up
// vector turns. An angle of 90 gives an up vector of about (-1, 0, 0).
void ProjectionView(float x, float y, float w, float h, float angle, float eyeZ, Matrix* view) {
  const float cx = x + 0.5f * w, cy = y + 0.5f * h;
  const float a = angle * -MATRIX_DEG_TO_RAD;
  const float eye[3] = {cx, cy, eyeZ}, target[3] = {cx, cy, 0.0f}, up[3] = {std::sin(a), std::cos(a), 0.0f};
  Matrix_BuildLookAt(view, eye, target, up);
}

// The perspective view of a w x h area: the eye at distance w from z = 0.
void BuildPerspectiveArea(float x, float y, float w, float h, float angle, Matrix* view, Matrix* proj) {
  ProjectionView(x, y, w, h, angle, -w, view);
  // The near plane at distance 1 is 1 wide and h / w high, so at distance w the view has grown to
  // w by h. A 640 x 480 area thus exactly fills the view at z = 0, as in the orthographic case.
  Matrix_BuildPerspective(proj, 1.0f, h / w, GR_VIEW_NEAR, GR_VIEW_FAR);
  g_GRView.projectionOrtho = false;
  g_GRView.projectionNear = GR_VIEW_NEAR;
  g_GRView.projectionFar = GR_VIEW_FAR;
}

void BuildOrthoArea(float x, float y, float w, float h, float angle, bool yUp, Matrix* view, Matrix* proj) {
  // With the eye at -16000, the near and far distances of 1 and 32000 cover z from -15999 to
  // 16000.
  ProjectionView(x, y, w, h, angle, -16000.0f, view);
  // The negative height flips y, so that it grows downwards in 2D.
  Matrix_BuildOrtho(proj, w, yUp ? h : -h, GR_VIEW_NEAR, GR_VIEW_FAR);
  g_GRView.projectionOrtho = true;
  g_GRView.projectionNear = 1.0f;
  g_GRView.projectionFar = 32000.0f;
}

}  // namespace

void GR_Matrices_Init() {
  GR_ViewState& s = g_GRView;
  s = GR_ViewState();
}

void GR_Matrices_ResetView(int width, int height) {
  Matrix identity;
  Matrix_SetIdentity(&identity);
  GR_SetMatrix(GR_MATRIX_WORLD, identity);
  GR_SetViewArea(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f);
}

void GR_SetMatrix(int index, const Matrix& m) {
  // Only the three source matrices can be set; indices 3 and 4 are products and would be
  // overwritten below.
  if (!g_GR.device || index < 0 || index > 2) return;
  GR_FlushBatch();
  Matrix* mats = g_GRView.matrices;
  mats[index] = m;
  Matrix_Multiply(&mats[GR_MATRIX_WORLD_VIEW], mats[GR_MATRIX_WORLD], mats[GR_MATRIX_VIEW]);
  Matrix_Multiply(&mats[GR_MATRIX_WORLD_VIEW_PROJECTION], mats[GR_MATRIX_WORLD_VIEW], mats[GR_MATRIX_PROJECTION]);
  Publish();
}

void GR_SetMatrices(const Matrix* world, const Matrix* view, const Matrix* projection) {
  if (!g_GR.device) return;
  GR_FlushBatch();
  Matrix* mats = g_GRView.matrices;
  if (world) mats[GR_MATRIX_WORLD] = *world;
  if (view) mats[GR_MATRIX_VIEW] = *view;
  if (projection) mats[GR_MATRIX_PROJECTION] = *projection;
  // A new projection alone leaves world-view valid. The full product builds on world-view, so it
  // has to come second.
  if (world || view) Matrix_Multiply(&mats[GR_MATRIX_WORLD_VIEW], mats[GR_MATRIX_WORLD], mats[GR_MATRIX_VIEW]);
  Matrix_Multiply(&mats[GR_MATRIX_WORLD_VIEW_PROJECTION], mats[GR_MATRIX_WORLD_VIEW], mats[GR_MATRIX_PROJECTION]);
  Publish();
}

void GR_GetMatrix(int index, Matrix* out) {
  if (index < 0 || index > 4) return;
  *out = g_GRView.matrices[index];
}

void GR_GetMatrices3(float world[16], float view[16], float projection[16]) {
  std::memcpy(world, g_GRView.matrices[GR_MATRIX_WORLD].m, 64);
  std::memcpy(view, g_GRView.matrices[GR_MATRIX_VIEW].m, 64);
  std::memcpy(projection, g_GRView.matrices[GR_MATRIX_PROJECTION].m, 64);
}

void GR_SetViewRect(float x, float y, float w, float h, float angle) {
  GR_ViewState& s = g_GRView;
  s.viewX = x;
  s.viewY = y;
  s.viewW = w;
  s.viewH = h;
  s.viewAngle = angle;
  GR_SetCullRect(x, y, w, h, angle);
}

void GR_SetViewArea(float x, float y, float w, float h, float angle) {
  GR_ViewState& s = g_GRView;
  GR_SetViewRect(x, y, w, h, angle);
  Matrix view, proj;
  // Both switches are read only here, so a change of either shows in the matrices at the next
  // call. 3D mode without perspective gives an orthographic view with y upwards.
  if (g_GR3DMode && s.perspective)
    BuildPerspectiveArea(x, y, w, h, angle, &view, &proj);
  else
    BuildOrthoArea(x, y, w, h, angle, g_GR3DMode, &view, &proj);
  GR_SetMatrices(nullptr, &view, &proj);
}

void GR_SetDefaultView(int w, int h) {
  const int bw = GR_GetBackBufferWidth(), bh = GR_GetBackBufferHeight();
  if (w > bw) w = bw;
  if (h > bh) h = bh;
  GR_ViewState& s = g_GRView;
  // Compared after the limit to the back buffer: asking for 800 on a 640 wide buffer counts as
  // 640. An unchanged size leaves the current viewport and view area alone.
  if (w == s.defaultViewW && h == s.defaultViewH) return;
  s.defaultViewW = w;
  s.defaultViewH = h;
  if (g_GR.device) {
    GR_FlushBatch();
    GR_SetViewPort(0, 0, w, h);
  }
  GR_SetViewArea(0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h), 0.0f);
}

void GR_GetDefaultViewSize(int* w, int* h) {
  *w = g_GRView.defaultViewW;
  *h = g_GRView.defaultViewH;
}

void GR_SetViewPort(int x, int y, int w, int h) {
  if (!g_GR.device) return;
  GR_FlushBatch();
  GR_ViewState& s = g_GRView;
  s.viewportX = x;
  s.viewportY = y;
  s.viewportW = w;
  s.viewportH = h;
  s.viewportSet = true;
  GR_D3D_SetViewport(x, y, w, h);
}

void GR_SetPerspective(bool on) { g_GRView.perspective = on; }

// Overrides an earlier GR_SetPerspective. The matrices are not rebuilt here; that waits for the
// next GR_SetViewArea.
void GR_Set3DMode(bool on) {
  if (g_GR3DMode == on) return;
  GR_FlushBatch();
  g_GR3DMode = on;
  g_GRView.perspective = on;
  GR_SetHidden(on);
}

bool GR_Get3DMode() { return g_GR3DMode; }

void GR_SetDepth(float depth) {
  if (g_LayerMode || g_GR3DMode) {
    if (depth < -16000.0f) depth = -16000.0f;
    if (depth > 16000.0f) depth = 16000.0f;
    g_GRView.depth2D = depth;
  } else {
    // Without layers or 3D mode the requested depth is dropped, and 2D vertices lie at z = 0.
    g_GRView.depth2D = 0.0f;
  }
}

// Replaces the view matrix only; the projection and its near, far and ortho description stay as
// they were.
void GR_SetProjection(const float eye[3], const float target[3], const float up[3]) {
  Matrix view;
  Matrix_BuildLookAt(&view, eye, target, up);
  GR_SetMatrix(GR_MATRIX_VIEW, view);
  GR_InvalidateCullRect();
}

void GR_SetProjectionExt(const float eye[3], const float target[3], const float up[3], float angle, float aspect,
                         float zNear, float zFar) {
  Matrix view, proj;
  Matrix_BuildLookAt(&view, eye, target, up);
  Matrix_BuildPerspectiveFOV(&proj, angle * MATRIX_DEG_TO_RAD, aspect, zNear, zFar);
  GR_SetMatrices(nullptr, &view, &proj);
  GR_ViewState& s = g_GRView;
  s.projectionOrtho = false;
  s.projectionNear = zNear;
  s.projectionFar = zFar;
  s.ortho2D = false;
  GR_InvalidateCullRect();
}

// Unlike GR_SetViewArea, this keeps the stored view area and cull rectangle and has y downwards
// even in 3D mode.
void GR_SetProjectionOrtho(float x, float y, float w, float h, float angle) {
  Matrix view, proj;
  BuildOrthoArea(x, y, w, h, angle, false, &view, &proj);
  GR_SetMatrices(nullptr, &view, &proj);
  g_GRView.ortho2D = true;
  GR_InvalidateCullRect();
}

void GR_SetProjectionPerspective(float x, float y, float w, float h, float angle) {
  Matrix view, proj;
  BuildPerspectiveArea(x, y, w, h, angle, &view, &proj);
  GR_SetMatrices(nullptr, &view, &proj);
  g_GRView.ortho2D = false;
  GR_InvalidateCullRect();
}

void GR_SetCullRect(float x, float y, float w, float h, float angle) {
  int* r = g_GRView.cullRect;
  if (std::fabs(angle) < 0.001f) {
    // The margin of 0.999 before truncation widens the rectangle to whole units: x = 10 and w =
    // 100 give 9 and 110, x = 10.5 gives 9 and 111.
    r[0] = TruncToInt(x - 0.999f);
    r[1] = TruncToInt(y - 0.999f);
    r[2] = TruncToInt(x + w + 0.999f);
    r[3] = TruncToInt(y + h + 0.999f);
    return;
  }
  const float a = angle * MATRIX_DEG_TO_RAD;
  const float s = std::fabs(std::sin(a)), c = std::fabs(std::cos(a));
  // W and H are the size of the upright box around the turned area, centred on the same point. For
  // 640 x 480 at 90 degrees they are about 480 and 640, so the box runs from about 80 to 560
  // across and -80 to 560 down.
  const float W = c * w + s * h, H = s * w + c * h;
  r[0] = TruncToInt(x + (w - W) / 2.0f);
  r[1] = TruncToInt(y + (h - H) / 2.0f);
  r[2] = TruncToInt(x + (w + W) / 2.0f);
  r[3] = TruncToInt(y + (h + H) / 2.0f);
}

void GR_InvalidateCullRect() { g_GRView.localCullInvalid = true; }

void GR_UpdateCullRect() {
  GR_ViewState& s = g_GRView;
  if (!s.localCullInvalid) return;
  Matrix inv = s.matrices[GR_MATRIX_WORLD];
  Matrix_Inverse(&inv);  // a singular world matrix is used as it is
  const int* r = s.cullRect;
  const float corners[4][2] = {{static_cast<float>(r[0]), static_cast<float>(r[1])},
                               {static_cast<float>(r[2]), static_cast<float>(r[1])},
                               {static_cast<float>(r[2]), static_cast<float>(r[3])},
                               {static_cast<float>(r[0]), static_cast<float>(r[3])}};
  // The limits start reversed so that the first corner replaces them all. All four corners are
  // needed, since under a rotation any of them may be the outermost.
  int minX = 2147483647, minY = 2147483647, maxX = -2147483647 - 1, maxY = -2147483647 - 1;
  for (const auto& c : corners) {
    // Row-vector transform with z taken as 0; row 3 holds the translation. With a world shift of
    // 100 in x, a corner at 150 becomes 50 in local space.
    const int tx = TruncToInt(c[0] * inv(0, 0) + c[1] * inv(1, 0) + inv(3, 0));
    const int ty = TruncToInt(c[0] * inv(0, 1) + c[1] * inv(1, 1) + inv(3, 1));
    if (tx < minX) minX = tx;
    if (tx > maxX) maxX = tx;
    if (ty < minY) minY = ty;
    if (ty > maxY) maxY = ty;
  }
  s.localCullRect[0] = minX;
  s.localCullRect[1] = minY;
  s.localCullRect[2] = maxX;
  s.localCullRect[3] = maxY;
  s.localCullInvalid = false;
}
