// The engine's five matrices (view, projection, world and the two products),
// the 2D view area and its projections, the 3D switches, the viewport and the
// cull rectangles that sprite, tile and background drawing test against.
#pragma once

#include <cstdint>

#include "Files/Graphics_API/Matrix.h"

enum GR_MatrixIndex : int {
  GR_MATRIX_VIEW = 0,
  GR_MATRIX_PROJECTION = 1,
  GR_MATRIX_WORLD = 2,
  GR_MATRIX_WORLD_VIEW = 3,
  GR_MATRIX_WORLD_VIEW_PROJECTION = 4,
};

constexpr float GR_VIEW_NEAR = 1.0f;
constexpr float GR_VIEW_FAR = 32000.0f;
constexpr int GR_WORLD_STACK_SIZE = 51;

struct GR_ViewState {
  Matrix matrices[5] = {MATRIX_IDENTITY, MATRIX_IDENTITY, MATRIX_IDENTITY, MATRIX_IDENTITY, MATRIX_IDENTITY};
  // The view area last given to GR_SetViewArea.
  float viewX = 0, viewY = 0, viewW = 0, viewH = 0, viewAngle = 0;
  // The default view size: set by the device start-up (limited to the back
  // buffer) and by GR_SetDefaultView; the one copy of it.
  int defaultViewW = 640, defaultViewH = 480;
  // The viewport last set (viewportSet false: none yet, the whole target).
  int viewportX = 0, viewportY = 0, viewportW = 0, viewportH = 0;
  bool viewportSet = false;
  // Projection description (read by the splash screen and the debug overlay).
  bool projectionOrtho = true;
  float projectionNear = GR_VIEW_NEAR, projectionFar = GR_VIEW_FAR;
  // Set when GR_SetProjectionOrtho last set the projection.
  bool ortho2D = false;
  bool perspective = true;
  // Depth given to every 2D vertex.
  float depth2D = 0.0f;
  // View cull rectangle: left, top, right, bottom in room space.
  int cullRect[4] = {0, 0, 0, 0};
  // Local cull rectangle: min x, min y, max x, max y before the world transform.
  int localCullRect[4] = {0, 0, 0, 0};
  bool localCullInvalid = true;
  Matrix worldStack[GR_WORLD_STACK_SIZE];
  int worldStackTop = -1;
};
extern GR_ViewState g_GRView;

// Identity matrices and state of a fresh start (no device calls).
void GR_Matrices_Init();
// The start-up reset after the device is made: world := identity, then the
// view area 0, 0, width, height.
void GR_Matrices_ResetView(int width, int height);

void GR_SetMatrix(int index, const Matrix& m);
void GR_SetMatrices(const Matrix* world, const Matrix* view, const Matrix* projection);
void GR_GetMatrix(int index, Matrix* out);
// The world, view and projection matrices (the state manager's source).
void GR_GetMatrices3(float world[16], float view[16], float projection[16]);

// The view area (read by culling and the window-to-room mapping) and the cull
// rectangle made from it, leaving the matrices alone.
void GR_SetViewRect(float x, float y, float w, float h, float angle);
// The view area and the view and projection matrices made from it.
void GR_SetViewArea(float x, float y, float w, float h, float angle);
void GR_SetDefaultView(int w, int h);
void GR_GetDefaultViewSize(int* w, int* h);
void GR_SetViewPort(int x, int y, int w, int h);
void GR_SetPerspective(bool on);
void GR_Set3DMode(bool on);
bool GR_Get3DMode();
void GR_SetDepth(float depth);
void GR_SetProjection(const float eye[3], const float target[3], const float up[3]);
void GR_SetProjectionExt(const float eye[3], const float target[3], const float up[3], float angle, float aspect,
                         float zNear, float zFar);
void GR_SetProjectionOrtho(float x, float y, float w, float h, float angle);
void GR_SetProjectionPerspective(float x, float y, float w, float h, float angle);

void GR_SetCullRect(float x, float y, float w, float h, float angle);
void GR_InvalidateCullRect();
void GR_UpdateCullRect();
