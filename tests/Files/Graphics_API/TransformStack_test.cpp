// View area, projections, cull rectangles, the world transform and its stack.
#include "Files/Graphics_API/TransformStack.h"

#include <cmath>
#include <cstring>

#include "Files/Graphics_API/GR_Matrices.h"
#include "Platform/EngineSettings.h"
#include "tests/Files/Graphics_API/BatchDevice.h"

namespace {

using batchtest::BatchDevice;

// Gives these tests their own suite name over the shared device fixture. The ViewCull tests below
// use plain TEST instead, so no fixture starts a device for them.
class ViewState : public BatchDevice {};

// Returns a copy, so a matrix fetched before a state change can still be compared with the one in
// force afterwards.
Matrix Get(int index) {
  Matrix m;
  GR_GetMatrix(index, &m);
  return m;
}

// With the default eps of 0 the elements must match exactly, so a caller that leaves it out is
// asserting that both matrices come from the same arithmetic, not merely from equivalent
// arithmetic.
void ExpectSame(const Matrix& a, const Matrix& b, float eps = 0) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], eps) << "element " << i;
}

TEST(ViewCull, RectangleOfTheViewArea) {
  // l, t, r, b are the expected integer edges. They fit an outward margin of 0.999 before
  // truncation: a top of 2.25 gives 1.251 and so 1, and its bottom of 12.25 gives 13.249 and so
  // 13. A 100 x 50 area turned by 90 degrees keeps its centre (50, 25) and becomes 50 x 100, hence
  // 25, -25, 75, 75. The turned cases allow 1 because trigonometric rounding can tip a truncation.
  struct Case {
    float x, y, w, h, angle;
    int l, t, r, b;
    int tolerance;
  } cases[] = {
      {10, 10, 100, 100, 0, 9, 9, 110, 110, 0},
      {0, 0, 640, 480, 0, 0, 0, 640, 480, 0},        // -0.999 truncates to 0
      {-5.5f, 2.25f, 10, 10, 0.0005f, -6, 1, 5, 13, 0},  // below 0.001 counts as no angle
      {0, 0, 100, 50, 90, 25, -25, 75, 75, 1},      // turned: height by width about the centre
      {0, 0, 100, 50, -90, 25, -25, 75, 75, 1},
      {0, 0, 100, 100, 45, -20, -20, 120, 120, 1},
  };
  for (const Case& c : cases) {
    GR_SetCullRect(c.x, c.y, c.w, c.h, c.angle);
    // The four entries are left, top, right and bottom, not a position with a size.
    const int* r = g_GRView.cullRect;
    EXPECT_NEAR(r[0], c.l, c.tolerance) << c.x << "," << c.y << " angle " << c.angle;
    EXPECT_NEAR(r[1], c.t, c.tolerance) << c.x << "," << c.y << " angle " << c.angle;
    EXPECT_NEAR(r[2], c.r, c.tolerance) << c.x << "," << c.y << " angle " << c.angle;
    EXPECT_NEAR(r[3], c.b, c.tolerance) << c.x << "," << c.y << " angle " << c.angle;
  }
}

// Relies on no device being live when it runs: the translation by 5 must be ignored, leaving the
// identity that GR_Matrices_Init stored.
TEST(ViewCull, SettersNeedADevice) {
  GR_Matrices_Init();
  Matrix t;
  Matrix_BuildTranslation(&t, 5, 5, 5);
  GR_SetMatrix(GR_MATRIX_WORLD, t);
  EXPECT_TRUE(Matrix_IsIdentity(Get(GR_MATRIX_WORLD)));
  // The view area still keeps its rectangle and cull rectangle.
  GR_SetViewArea(10, 10, 100, 100, 0);
  EXPECT_EQ(g_GRView.viewW, 100.0f);
  // 10 + 100, the right edge, so the rectangle was worked out although the view matrix stayed
  // untouched.
  EXPECT_EQ(g_GRView.cullRect[2], 110);
  EXPECT_TRUE(Matrix_IsIdentity(Get(GR_MATRIX_VIEW)));
}

TEST_F(ViewState, ViewAreaMatricesAndProducts) {
  BATCH_DEVICE_OR_SKIP();
  // Start-up set the world to identity and the view to the whole window.
  EXPECT_TRUE(Matrix_IsIdentity(Get(GR_MATRIX_WORLD)));
  EXPECT_EQ(g_GRView.viewW, static_cast<float>(kSize));
  GR_SetViewArea(100, 50, 64, 32, 0);
  // 2D: room (100, 50) is the top-left corner of clip space, y grows downwards.
  const Matrix wvp = Get(GR_MATRIX_WORLD_VIEW_PROJECTION);
  // Room position and expected clip position. The third probe is the middle of the 64 x 32 area:
  // 100 + 32 and 50 + 16 must land on 0, 0.
  struct Probe {
    float x, y, cx, cy;
  } probes[] = {{100, 50, -1, 1}, {164, 82, 1, -1}, {132, 66, 0, 0}};
  for (const Probe& p : probes) {
    // Matrix_TransformPoint overwrites its arguments, so the probe's values are copied first.
    float x = p.x, y = p.y, z = 0;
    Matrix_TransformPoint(wvp, &x, &y, &z);
    EXPECT_NEAR(x, p.cx, 1e-5f);
    EXPECT_NEAR(y, p.cy, 1e-5f);
    EXPECT_GE(z, 0.0f);
    EXPECT_LE(z, 1.0f);
  }
  EXPECT_TRUE(g_GRView.projectionOrtho);
  EXPECT_EQ(g_GRView.projectionFar, 32000.0f);

  // The products follow world x view x projection.
  Matrix world;
  // Different factors for x and y, so swapped axes would show up in the products.
  Matrix_BuildScaling(&world, 2, 3, 1);
  GR_SetMatrix(GR_MATRIX_WORLD, world);
  Matrix wv, all;
  // Grouped as (world x view) x projection. The comparison below has no tolerance, so a different
  // grouping could fail on rounding alone.
  Matrix_Multiply(&wv, world, Get(GR_MATRIX_VIEW));
  Matrix_Multiply(&all, wv, Get(GR_MATRIX_PROJECTION));
  ExpectSame(Get(GR_MATRIX_WORLD_VIEW), wv);
  ExpectSame(Get(GR_MATRIX_WORLD_VIEW_PROJECTION), all);
  EXPECT_TRUE(g_StateManager.flags & SMF_MATRICES);
}

TEST_F(ViewState, ThreeDModeAndPerspective) {
  BATCH_DEVICE_OR_SKIP();
  // Perspective takes effect only together with 3D mode; the first case asks for it in 2D and must
  // still get an orthographic projection.
  struct Case {
    bool mode3d, perspective;
    bool ortho;
    float m11sign;  // sign of projection m11: y up (+) or down (-)
  } cases[] = {{false, true, true, -1}, {true, false, true, 1}, {true, true, false, 1}};
  for (const Case& c : cases) {
    GR_Set3DMode(c.mode3d);
    GR_SetPerspective(c.perspective);
    // Set after both modes, so the projection checked below is the one built with them in force.
    GR_SetViewArea(0, 0, 64, 48, 0);
    EXPECT_EQ(g_GRView.projectionOrtho, c.ortho);
    EXPECT_GT(Get(GR_MATRIX_PROJECTION)(1, 1) * c.m11sign, 0.0f);
    // The area's corner reaches the clip corner in every projection.
    float x = 64, y = 48, z = 0;
    const Matrix wvp = Get(GR_MATRIX_WORLD_VIEW_PROJECTION);
    // The w of the corner as a row vector, without the z term because z is 0. It has to be
    // computed before the next call overwrites x and y, and the checks divide by it themselves.
    float w = x * wvp(0, 3) + y * wvp(1, 3) + wvp(3, 3);
    Matrix_TransformPoint(wvp, &x, &y, &z);
    EXPECT_NEAR(x / w, 1.0f, 1e-5f);
    EXPECT_NEAR(y / w, c.m11sign, 1e-5f);  // the bottom edge: -1 when y grows downwards
  }
  GR_Set3DMode(false);
  // Leaving 3D mode must also switch the depth test off, or it would stay on for later 2D drawing.
  EXPECT_EQ(GPUState_GetRenderState(GPURS_ZENABLE), 0u);
}

// The odd 10 x 10 view is there to be noticed: if applying the start-up size again rebuilt the
// default view, viewX and viewW would change.
TEST_F(ViewState, TheStartUpSizeIsTheDefaultViewSize) {
  BATCH_DEVICE_OR_SKIP();
  int w = 0, h = 0;
  GR_GetDefaultViewSize(&w, &h);
  EXPECT_EQ(w, kSize);
  EXPECT_EQ(h, kSize);
  // The start-up size applied again (a resize to the same size) changes nothing.
  GR_SetViewArea(5, 5, 10, 10, 0);
  GR_SetDefaultView(kSize, kSize);
  EXPECT_EQ(g_GRView.viewX, 5.0f);
  EXPECT_EQ(g_GRView.viewW, 10.0f);
}

TEST_F(ViewState, DefaultView) {
  BATCH_DEVICE_OR_SKIP();
  GR_SetDefaultView(32, 24);
  int w, h;
  GR_GetDefaultViewSize(&w, &h);
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 24);
  EXPECT_EQ(g_GRView.viewportW, 32);
  EXPECT_EQ(g_GRView.viewW, 32.0f);
  // The same size again changes nothing, not even the view.
  GR_SetViewArea(5, 5, 10, 10, 0);
  const Matrix view = Get(GR_MATRIX_VIEW);
  // Repeats the size already in force, so the view at (5, 5) has to survive with an identical
  // matrix.
  GR_SetDefaultView(32, 24);
  ExpectSame(Get(GR_MATRIX_VIEW), view);
  EXPECT_EQ(g_GRView.viewX, 5.0f);
  // Clamped to the back buffer.
  GR_SetDefaultView(1000, 1000);
  GR_GetDefaultViewSize(&w, &h);
  EXPECT_EQ(w, kSize);
  EXPECT_EQ(h, kSize);
}

TEST_F(ViewState, ProjectionWorkers) {
  BATCH_DEVICE_OR_SKIP();
  const float eye[3] = {0, 0, -100}, target[3] = {0, 0, 0}, up[3] = {0, 1, 0};
  // Cleared by hand so that the check after the call proves that the projection setter raised it.
  g_GRView.localCullInvalid = false;
  GR_SetProjectionExt(eye, target, up, 90, 1.0f, 1, 1000);
  EXPECT_FALSE(g_GRView.projectionOrtho);
  EXPECT_EQ(g_GRView.projectionFar, 1000.0f);
  // A vertical field of 90 degrees gives the cotangent of 45 degrees, which is 1.
  EXPECT_NEAR(Get(GR_MATRIX_PROJECTION)(1, 1), 1.0f, 1e-5f);
  EXPECT_TRUE(g_GRView.localCullInvalid);

  GR_SetProjectionOrtho(0, 0, 64, 64, 0);
  EXPECT_TRUE(g_GRView.ortho2D);
  EXPECT_LT(Get(GR_MATRIX_PROJECTION)(1, 1), 0.0f);
  GR_SetProjectionPerspective(0, 0, 64, 64, 0);
  EXPECT_FALSE(g_GRView.ortho2D);
  // Element (2, 3) copies z into w, which is what marks a perspective matrix in this row-vector
  // layout.
  EXPECT_EQ(Get(GR_MATRIX_PROJECTION)(2, 3), 1.0f);

  const Matrix proj = Get(GR_MATRIX_PROJECTION);
  GR_SetProjection(eye, target, up);  // only the view changes
  ExpectSame(Get(GR_MATRIX_PROJECTION), proj);
  Matrix t;
  // An eye at z = -100 looking along +z with y up needs no rotation, so the view is just a shift
  // by +100.
  Matrix_BuildTranslation(&t, 0, 0, 100);
  ExpectSame(Get(GR_MATRIX_VIEW), t);
}

TEST_F(ViewState, Depth) {
  BATCH_DEVICE_OR_SKIP();
  // g_LayerMode is a global that outlives the test, so it is saved here and put back at the end.
  const bool layerMode = g_LayerMode;
  g_LayerMode = false;
  GR_SetDepth(50);
  // With neither 3D mode nor layer mode on, the requested 50 is dropped and the depth is 0.
  EXPECT_EQ(g_GRView.depth2D, 0.0f);
  GR_Set3DMode(true);
  GR_SetDepth(20000);
  // 3D mode keeps the depth but clamps it to 16000 either way; layer mode alone is enough for 12.5
  // to be accepted.
  EXPECT_EQ(g_GRView.depth2D, 16000.0f);
  GR_SetDepth(-20000);
  EXPECT_EQ(g_GRView.depth2D, -16000.0f);
  GR_Set3DMode(false);
  g_LayerMode = true;
  GR_SetDepth(12.5f);
  EXPECT_EQ(g_GRView.depth2D, 12.5f);
  g_LayerMode = layerMode;
}

TEST_F(ViewState, WorldTransformsApplyInOrder) {
  BATCH_DEVICE_OR_SKIP();
  GR_Transform_SetTranslation(10, 0, 0);
  // (1, 0) is moved to (11, 0) and then turned to (0, -11), a positive angle taking +x towards -y.
  // Turning first would have given (10, -1).
  GR_Transform_AddRotationZ(90);  // after the translation
  float x = 1, y = 0, z = 0;
  GR_TransformVertex(&x, &y, &z);
  EXPECT_NEAR(x, 0.0f, 1e-5f);
  EXPECT_NEAR(y, -11.0f, 1e-5f);

  // The axis has length 2, so matching the plain z rotation shows that it is normalised.
  GR_Transform_SetRotationAxis(0, 0, 2, 30);
  Matrix axis = Get(GR_MATRIX_WORLD);
  GR_Transform_SetRotationZ(30);
  ExpectSame(axis, Get(GR_MATRIX_WORLD), 1e-6f);

  // Set replaces the rotation left above, while Add applies after the scaling: 1 x 2 + 1 = 3, then
  // 4 and 5.
  GR_Transform_SetScaling(2, 2, 2);
  GR_Transform_AddTranslation(1, 2, 3);
  x = 1, y = 1, z = 1;
  GR_TransformVertex(&x, &y, &z);
  EXPECT_EQ(x, 3.0f);
  EXPECT_EQ(y, 4.0f);
  EXPECT_EQ(z, 5.0f);
  GR_Transform_SetIdentity();
  EXPECT_TRUE(Matrix_IsIdentity(Get(GR_MATRIX_WORLD)));
}

TEST_F(ViewState, LocalCullRectangleFollowsTheWorld) {
  BATCH_DEVICE_OR_SKIP();
  GR_SetCullRect(10, 10, 100, 100, 0);  // 9, 9, 110, 110
  GR_Transform_SetTranslation(5, -3, 0);
  EXPECT_TRUE(g_GRView.localCullInvalid);
  GR_UpdateCullRect();
  EXPECT_FALSE(g_GRView.localCullInvalid);
  // The world shift is undone: 9 - 5, 9 + 3, 110 - 5, 110 + 3.
  const int want[4] = {4, 12, 105, 113};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(g_GRView.localCullRect[i], want[i]);

  GR_Transform_SetScaling(2, 2, 1);
  GR_UpdateCullRect();
  EXPECT_EQ(g_GRView.localCullRect[0], 4);  // 9 / 2 truncated
  EXPECT_EQ(g_GRView.localCullRect[2], 55);

  // A singular world matrix is used as it is.
  GR_Transform_SetScaling(0, 1, 1);
  GR_UpdateCullRect();
  // Using the matrix itself instead of an inverse multiplies x by 0 and leaves y at 9 and 110.
  EXPECT_EQ(g_GRView.localCullRect[0], 0);
  EXPECT_EQ(g_GRView.localCullRect[2], 0);
  EXPECT_EQ(g_GRView.localCullRect[1], 9);
  EXPECT_EQ(g_GRView.localCullRect[3], 110);
}

TEST_F(ViewState, WorldStack) {
  BATCH_DEVICE_OR_SKIP();
  GR_TransformStack_Clear();
  EXPECT_TRUE(GR_TransformStack_Empty());
  EXPECT_FALSE(GR_TransformStack_Pop());
  EXPECT_FALSE(GR_TransformStack_Top());
  EXPECT_FALSE(GR_TransformStack_Discard());
  // Fills indices 0 to 50, each entry holding its own index as the x translation so that later
  // reads identify it.
  for (int i = 0; i < 51; ++i) {
    GR_Transform_SetTranslation(static_cast<float>(i), 0, 0);
    EXPECT_TRUE(GR_TransformStack_Push()) << i;
  }
  EXPECT_FALSE(GR_TransformStack_Push());  // the 52nd
  EXPECT_EQ(g_GRView.worldStackTop, 50);

  GR_Transform_SetIdentity();
  // Top loads entry 50 into the world matrix but keeps it on the stack. Discard then drops it
  // without loading, so the Pop after that yields 49 and leaves 48 as the top index.
  EXPECT_TRUE(GR_TransformStack_Top());
  EXPECT_EQ(Get(GR_MATRIX_WORLD)(3, 0), 50.0f);
  EXPECT_EQ(g_GRView.worldStackTop, 50);
  EXPECT_TRUE(GR_TransformStack_Discard());
  g_GRView.localCullInvalid = false;
  EXPECT_TRUE(GR_TransformStack_Pop());
  EXPECT_EQ(Get(GR_MATRIX_WORLD)(3, 0), 49.0f);
  EXPECT_TRUE(g_GRView.localCullInvalid);
  EXPECT_EQ(g_GRView.worldStackTop, 48);
  EXPECT_FALSE(GR_TransformStack_Empty());
  GR_TransformStack_Clear();
  EXPECT_TRUE(GR_TransformStack_Empty());
}

// Queued vertices belong to the matrix they were queued under, so a new world matrix has to draw
// them first. Otherwise the waiting triangle would move too.
TEST_F(ViewState, MatrixChangeFlushesQueuedVertices) {
  BATCH_DEVICE_OR_SKIP();
  std::memset(GR_AllocVerts(PR_TRIANGLELIST, nullptr, 16, 3), 0, 48);
  GR_Transform_SetTranslation(1, 0, 0);
  EXPECT_EQ(g_GRDrawCalls, 1);
  EXPECT_EQ(g_GRBatch.count, 0);
}

}  // namespace
