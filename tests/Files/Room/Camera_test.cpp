// Cameras: following a target within borders at a speed, the update script,
// the orthographic and perspective views, applying a camera, the manager's
// slots and ids, saved games, and the camera and view built-ins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Room/Room.h"
#include "Files/Graphics/ScriptValuesProxy.h"
#include "support/BuiltinCall.h"
#include "support/InstanceFixture.h"

namespace {

// A buffer of 32-bit words for the saved-game record (s32 and f32).
class WordBuffer : public IBuffer {
 public:
  // Declaring the copy constructor below suppresses the implicit default one, so it has to be
  // asked for.
  WordBuffer() = default;
  // Buffers are not copied; this test's record is.
  WordBuffer(const WordBuffer& other) : IBuffer(), words(other.words), pos(other.pos) {}
  // Keeps the raw bits of each value in one word, so floats come back exactly. A type other than
  // s32 or f32 returns -1 and stores nothing, which would leave the record short.
  int Write(int32_t type, const RValue* value) override {
    uint32_t bits;
    if (type == BUFFER_S32) {
      const int32_t v = static_cast<int32_t>(value->val);
      std::memcpy(&bits, &v, 4);
    } else if (type == BUFFER_F32) {
      const float f = static_cast<float>(value->val);
      std::memcpy(&bits, &f, 4);
    } else {
      return -1;
    }
    words.push_back(bits);
    return 0;
  }
  int Read(int32_t type, RValue* out) override {
    // Gives the result a defined value and the real kind before anything can fail. The branches
    // below therefore need to set just the number, and a read past the end leaves 0.
    RValue_SetReal(out, 0);
    if (pos >= words.size()) return -2;
    const uint32_t bits = words[pos++];
    // Words carry no type of their own: the reader has to ask for the types in the order they were
    // written, and whatever is not s32 is decoded as a float.
    if (type == BUFFER_S32) {
      int32_t v;
      std::memcpy(&v, &bits, 4);
      out->val = v;
    } else {
      float f;
      std::memcpy(&f, &bits, 4);
      out->val = f;
    }
    return 0;
  }
  // Each word counts as four bytes. Loading relies on this to judge whether a slot count can be
  // true, and since Read stops at the end, the difference does not go below zero.
  int64_t BytesLeft() const override { return static_cast<int64_t>(words.size() - pos) * 4; }
  std::vector<uint32_t> words;
  size_t pos = 0;
};

class CameraTest : public InstanceFixture {
 protected:
  // Clearing the manager makes ids start at 0 again, which several tests count on. The room size
  // of 1000 by 800 is what the views are clamped to.
  void SetUp() override {
    InstanceFixture::SetUp();
    g_CameraManager.Clear();
    g_DefaultCameraId = -1;
    m_room->m_width = 1000;
    m_room->m_height = 800;
    AddObject(0, "obj");
    Link();
  }
  // Cameras are dropped while the room still exists, since the base class is torn down last.
  void TearDown() override {
    g_CameraManager.RoomEnd();
    g_CameraManager.Clear();
    InstanceFixture::TearDown();
  }
  // Sets the fields directly, which leaves the matrices behind, so Rebuild has to follow. The
  // manager owns the result; tests remove it through DestroyCamera or leave it to TearDown.
  CCamera* Camera(float x, float y, float w, float h) {
    CCamera* c = g_CameraManager.CreateCamera();
    c->m_viewX = x;
    c->m_viewY = y;
    c->m_viewWidth = w;
    c->m_viewHeight = h;
    c->Rebuild();
    return c;
  }
};

TEST_F(CameraTest, FollowingATargetWithinBordersAtASpeed) {
  // The border is the distance the target must keep from the view's edges. With a view from 100 to
  // 300 and a border of 32, a target at 110 is too far left, so the view moves to 110 - 32 = 78.
  // Past the right edge the sum is target + border - width, as in floor(100.7) + 0 - 50 = 50.
  struct Case {
    const char* what;
    float viewX, viewW, border, speed, targetX;
    float expectX;
  } cases[] = {
      {"border 0, jump: the position is floored", 0, 50, 0, -1, 100.7f, 50},
      {"inside the borders: no move", 100, 200, 32, -1, 150, 100},
      {"left of the border", 100, 200, 32, -1, 110, 78},
      {"border of half the view centres", 0, 200, 100, -1, 300, 200},
      {"speed 0 never moves", 0, 50, 0, 0, 100.7f, 0},
      {"speed 7 limits the step", 0, 50, 0, 7, 100.7f, 7},
      {"speed limits moving left", 500, 50, 0, 7, 10, 493},
      {"clamped at the room's left edge", 100, 200, 50, -1, 20, 0},
      {"clamped at the room's right edge", 700, 200, 50, -1, 990, 800},
      {"a view wider than the room", 0, 1200, 10, -1, 500, -200},
  };
  // A single target serves all the cases: each one moves it and builds its own camera, so no view
  // position carries over.
  CInstance* target = m_room->CreateInstance(0, 0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CCamera* cam = Camera(c.viewX, 0, c.viewW, 100);
    cam->m_hBorder = cam->m_vBorder = c.border;
    // A speed of -1 removes the limit, 0 stops the view, and a positive speed caps the move for
    // each update: the view at 500 wants to go to 10 but gets to 493.
    cam->m_hSpeed = cam->m_vSpeed = c.speed;
    cam->m_target = target->m_id;
    target->m_x = c.targetX;
    target->m_y = 10;
    cam->Update();
    // Clamping follows the move. A target at 990 asks for 990 + 50 - 200 = 840 and gets 1000 - 200
    // = 800. For a view wider than the room, the right edge decides: 1000 - 1200 = -200, not 0.
    EXPECT_EQ(cam->GetViewX(), c.expectX);
    // Update rebuilds the matrices after moving the view, so the camera must come out of it clean.
    EXPECT_FALSE(cam->IsDirty());
    g_CameraManager.DestroyCamera(cam->GetId());
  }
}

TEST_F(CameraTest, TargetsByObjectOrIdAndTheUpdateScript) {
  CInstance* first = m_room->CreateInstance(300, 300, 0);
  CInstance* second = m_room->CreateInstance(600, 300, 0);
  CCamera* cam = Camera(0, 0, 100, 100);
  cam->m_hBorder = cam->m_vBorder = 0;
  cam->m_hSpeed = cam->m_vSpeed = -1;
  // A target can be an object index as well as an instance id. The object is looked up again on
  // each update, so the followed instance may change between two of them.
  cam->m_target = 0;  // the object: its first live instance
  cam->Update();
  // With a border of 0 the target sits on the view's far edge: 300 - 100 = 200.
  EXPECT_EQ(cam->GetViewX(), 200.0f);
  EXPECT_EQ(cam->GetViewY(), 200.0f);
  first->m_instFlags |= INSTANCE_FLAG_DEACTIVATED;
  cam->Update();
  // The first instance is deactivated and skipped, so the second one is followed: 600 - 100 = 500.
  EXPECT_EQ(cam->GetViewX(), 500.0f);
  second->m_instFlags |= INSTANCE_FLAG_DELETED;
  cam->Update();  // no live instance: stays
  EXPECT_EQ(cam->GetViewX(), 500.0f);
  first->m_instFlags &= ~INSTANCE_FLAG_DEACTIVATED;
  // An update script (a script index of 0 or more) stops the following.
  RValue script = RValue_MakeReal(0);
  cam->SetUpdateScript(&script);
  // The first instance is live again at x = 300, left of the view at 500, so following would move
  // the view. That it stays shows the script index, even 0, has switched following off.
  cam->Update();
  EXPECT_EQ(cam->GetViewX(), 500.0f);
  script = RValue_MakeReal(-1);
  cam->SetUpdateScript(&script);
  cam->Update();
  EXPECT_EQ(cam->GetViewX(), 300.0f);  // the target at the left edge
}

TEST_F(CameraTest, OrthographicViewMapsTheRectangleToClipSpace) {
  CCamera* cam = Camera(10, 20, 320, 240);
  EXPECT_TRUE(cam->Is2D());
  Matrix vp;
  cam->GetViewProjMat(&vp);
  struct Point {
    // Input position and expected clip position. The rectangle runs from (10, 20) to (330, 260),
    // so its middle (170, 140) maps to 0, 0, and its edges to 1 and -1. The bottom edge at y = 260
    // maps to +1, so y is not flipped here.
    float x, y, cx, cy;
  } points[] = {{170, 140, 0, 0}, {330, 140, 1, 0}, {10, 140, -1, 0}, {170, 260, 0, 1}, {170, 20, 0, -1}};
  for (const Point& p : points) {
    float x = p.x, y = p.y, z = 0;
    Matrix_TransformPoint(vp, &x, &y, &z);
    EXPECT_NEAR(x, p.cx, 1e-5f) << p.x << "," << p.y;
    EXPECT_NEAR(y, p.cy, 1e-5f) << p.x << "," << p.y;
    EXPECT_NEAR(z, 0.5f, 1e-6f);  // depth runs from 0 to 1 over 32000 units
  }
  // Applying it gives the view area back.
  cam->Apply();
  EXPECT_NEAR(g_GRView.viewX, 10.0f, 1e-3f);
  EXPECT_NEAR(g_GRView.viewY, 20.0f, 1e-3f);
  EXPECT_NEAR(g_GRView.viewW, 320.0f, 1e-3f);
  EXPECT_NEAR(g_GRView.viewH, 240.0f, 1e-3f);
  EXPECT_NEAR(g_GRView.viewAngle, 0.0f, 1e-3f);
}

TEST_F(CameraTest, PerspectiveProjectionIsKeptOnRebuild) {
  CCamera* cam = Camera(0, 0, 200, 100);
  cam->BuildPerspectiveView(100, 50);
  // Element 11 makes w depend on depth. It is zero in an orthographic projection, so it tells the
  // two kinds apart.
  EXPECT_NE(cam->m_proj.m[11], 0.0f);
  EXPECT_FALSE(cam->Is2D());
  cam->m_viewX = 50;
  // A field written directly does not mark the camera, so the test does it; without the flag
  // Update would have no cause to rebuild.
  cam->m_dirty = true;
  cam->Update();  // a dirty camera is rebuilt, perspective again
  EXPECT_NE(cam->m_proj.m[11], 0.0f);
  // The middle of the moved view: x = 50 + 200 / 2 and y = 100 / 2. If the rebuild had kept the
  // old x, this point would be off the axis.
  float x = 150, y = 50, z = 0;
  Matrix vp;
  cam->GetViewProjMat(&vp);
  Matrix_TransformPoint(vp, &x, &y, &z);
  EXPECT_NEAR(x, 0.0f, 1e-4f);  // the centre is on the axis
  EXPECT_NEAR(cam->m_view.m[14], 200.0f, 1e-3f);  // eye at -width
  cam->Apply();
  // A camera that is not 2D has no flat rectangle to report, so the view area falls back to the
  // room's width of 1000 instead of the camera's 200.
  EXPECT_EQ(g_GRView.viewW, 1000.0f);  // the room's area
}

TEST_F(CameraTest, ManagerSlotsIdsAndTheActiveCamera) {
  CCamera* a = g_CameraManager.CreateCamera();
  CCamera* b = g_CameraManager.CreateCamera();
  CCamera* c = g_CameraManager.CreateCamera();
  EXPECT_EQ(a->GetId(), 0);
  EXPECT_EQ(b->GetId(), 1);
  EXPECT_EQ(c->GetId(), 2);
  // Three cameras in four slots: the capacity counts slots, not cameras.
  EXPECT_EQ(g_CameraManager.Capacity(), 4);
  g_CameraManager.SetActiveCamera(1);
  EXPECT_EQ(g_CameraManager.GetActiveCamera(), b);
  g_CameraManager.DestroyCamera(1);
  // Destroying the active camera also clears the active one, so no pointer to a deleted camera is
  // left behind.
  EXPECT_EQ(g_CameraManager.GetActiveCamera(), nullptr);
  EXPECT_EQ(g_CameraManager.GetCamera(1), nullptr);
  EXPECT_EQ(g_CameraManager.CreateCamera()->GetId(), 1);  // the free slot is reused
  auto* placed = new CCamera();
  g_CameraManager.AddCamera(placed, 40);
  // Placing a camera at 40 needs 41 slots; the table grows to 56 and so leaves 15 spare behind it.
  EXPECT_EQ(g_CameraManager.Capacity(), 56);
  EXPECT_EQ(g_CameraManager.GetCamera(40), placed);
  auto* replaced = new CCamera();
  // Adding at a taken id replaces the camera there. From this point the old pointer must not be
  // used, because the manager had taken it over.
  g_CameraManager.AddCamera(replaced, 40);
  EXPECT_EQ(g_CameraManager.GetCamera(40), replaced);
  auto* refused = new CCamera();
  g_CameraManager.AddCamera(refused, -5);
  EXPECT_EQ(refused->GetId(), -1);
  // A negative id is refused and the manager does not take the camera, so the caller still owns
  // it.
  delete refused;
  EXPECT_EQ(g_CameraManager.GetCamera(-1), nullptr);
  EXPECT_EQ(g_CameraManager.FindIndex(2), 2);
}

TEST_F(CameraTest, SavedGamesRestoreEveryCameraAtItsId) {
  CCamera* a = Camera(1, 2, 30, 40);
  a->m_target = 100123;
  a->m_hSpeed = 3;
  RValue script = RValue_MakeReal(5);
  a->SetBeginScript(&script);
  // Made and destroyed again to leave a hole between the two saved cameras; loading must keep the
  // hole and not close the ids up.
  const int32_t gone = g_CameraManager.CreateCamera()->GetId();
  CCamera* c = Camera(0, 0, 640, 480);
  // Saved in the dirty state on purpose, so the check after loading can show that the flag is part
  // of the record.
  c->m_dirty = true;
  g_CameraManager.DestroyCamera(gone);
  const int32_t aId = a->GetId(), cId = c->GetId();
  // A copy, because Clear below deletes the camera that holds the original.
  Matrix view = a->m_view;
  WordBuffer buffer;
  g_CameraManager.SaveState(&buffer);
  // The record opens with the slot count, empty slots included, which is how each camera can
  // return to its old id.
  EXPECT_EQ(buffer.words[0], static_cast<uint32_t>(g_CameraManager.Capacity()));
  g_CameraManager.Clear();
  // A camera already in place when the game is loaded. It takes id 0, which the first saved camera
  // had, so the checks below also show that loading replaces it.
  Camera(9, 9, 9, 9);
  // Works on a copy so that the saved words stay intact for the two damaged records further down;
  // the read position is copied too and is set to 0.
  WordBuffer in = buffer;
  in.pos = 0;
  ASSERT_TRUE(g_CameraManager.LoadState(&in));
  CCamera* ra = g_CameraManager.GetCamera(aId);
  ASSERT_NE(ra, nullptr);
  EXPECT_EQ(ra->GetViewX(), 1.0f);
  EXPECT_EQ(ra->GetViewHeight(), 40.0f);
  EXPECT_EQ(ra->m_target, 100123);
  EXPECT_EQ(ra->m_hSpeed, 3.0f);
  EXPECT_EQ(RValue_ToInt32(&ra->m_beginScript), 5);
  // A script that was not set reads back as -1, the same value that means no script elsewhere in
  // these tests.
  EXPECT_EQ(RValue_ToInt32(&ra->m_updateScript), -1);
  // Exact equality is fair because the matrices are saved as raw f32 bits and are not worked out
  // again on loading.
  for (int i = 0; i < 16; i++) EXPECT_EQ(ra->m_view.m[i], view.m[i]);
  EXPECT_EQ(g_CameraManager.GetCamera(gone), nullptr);
  ASSERT_NE(g_CameraManager.GetCamera(cId), nullptr);
  EXPECT_TRUE(g_CameraManager.GetCamera(cId)->IsDirty());
  // A cut record fails cleanly.
  WordBuffer cut = buffer;
  cut.words.resize(cut.words.size() / 2);
  cut.pos = 0;
  EXPECT_FALSE(g_CameraManager.LoadState(&cut));
  // A slot count that the bytes left cannot hold is refused at once.
  WordBuffer huge = buffer;
  huge.pos = 0;
  // The first word is the slot count. Over two thousand million slots cannot fit in the few bytes
  // left, so the load has to fail before it makes a table of that size.
  huge.words[0] = 0x7FFFFFFF;
  EXPECT_FALSE(g_CameraManager.LoadState(&huge));
}

TEST_F(CameraTest, AMethodScriptGetsACollectorProxyThatLeavesWithTheCamera) {
  CCamera* cam = Camera(0, 0, 10, 10);
  auto* method = new CScriptRef();
  RValue value;
  RValue_SetUndefined(&value);
  // Builds an object value by hand: the pointer goes in first, then the kind that says which
  // member of the value counts.
  value.pObj = method;
  value.kind = VALUE_OBJECT;
  RValue real = RValue_MakeReal(3);
  cam->SetBeginScript(&real);
  // A numeric script holds no reference to an object, so the collector has nothing to trace and no
  // proxy is made. The method below does bring one in.
  EXPECT_EQ(cam->m_proxy, nullptr);
  cam->SetEndScript(&value);
  ASSERT_NE(cam->m_proxy, nullptr);
  EXPECT_EQ(cam->m_proxy->m_kind, OBJECT_KIND_CONTAINER);
  EXPECT_EQ(cam->m_endScript.pObj, method);
  // The camera goes before the method it refers to. The test still deletes the method itself, so
  // the camera merely refers to it and does not own it.
  g_CameraManager.DestroyCamera(cam->GetId());
  delete method;
}

// ---------------------------------------------------------------------------
// Built-ins

class CameraBuiltinTest : public CameraTest {
 protected:
  // Empties the function table before registering, so that the count of 47 covers the camera and
  // view built-ins alone.
  void SetUp() override {
    CameraTest::SetUp();
    Function_Free();
    Camera_RegisterFunctions();
  }
  void TearDown() override {
    Function_Free();
    CameraTest::TearDown();
  }
  static RValue R(double d) { return RValue_MakeReal(d); }
  // Takes the value over and frees it, so a call's result can be passed straight in; a caller must
  // not free it a second time.
  static double Real(RValue v) {
    const double d = RValue_ToReal(&v);
    RValue_Free(&v);
    return d;
  }
  // An array of n reals counting up from first: ArrayOf(15, 1) holds 1 to 15. Distinct entries let
  // a test see if any were swapped or lost.
  static RValue ArrayOf(int n, float first) {
    RValue v;
    RValue_SetUndefined(&v);
    v.pArray = Array_Create();
    v.kind = VALUE_ARRAY;
    Array_Resize(v.pArray, n);
    for (int i = 0; i < n; i++) RValue_SetReal(&v.pArray->m_items[i], first + i);
    return v;
  }
};

TEST_F(CameraBuiltinTest, RegistersAllFortySevenOnce) {
  EXPECT_EQ(Function_GetCount(), 47);
  // Registering a second time must not add duplicates, so the count stays as it was.
  Camera_RegisterFunctions();
  EXPECT_EQ(Function_GetCount(), 47);
}

TEST_F(CameraBuiltinTest, CreateViewDefaultsAndTheViewFields) {
  // With just the rectangle given, the rest takes defaults: no target (-1), no speed limit (-1),
  // and angle and borders of 0.
  const double id = Real(CallBuiltinReleasing("camera_create_view", {R(10), R(20), R(320), R(240)}));
  EXPECT_GE(id, 0);
  EXPECT_EQ(Real(CallBuiltinReleasing("camera_get_view_angle", {R(id)})), 0);
  EXPECT_EQ(Real(CallBuiltinReleasing("camera_get_view_target", {R(id)})), -1);
  EXPECT_EQ(Real(CallBuiltinReleasing("camera_get_view_speed_x", {R(id)})), -1);
  EXPECT_EQ(Real(CallBuiltinReleasing("camera_get_view_speed_y", {R(id)})), -1);
  EXPECT_EQ(Real(CallBuiltinReleasing("camera_get_view_border_x", {R(id)})), 0);
  EXPECT_EQ(Real(CallBuiltinReleasing("camera_get_view_width", {R(id)})), 320);
  // View positions are kept as given, with fractions and negative values. The setter marks the
  // camera dirty, so the matrices lag behind until the next rebuild.
  CallBuiltinReleasing("camera_set_view_pos", {R(id), R(55.5), R(-7)});
  EXPECT_EQ(Real(CallBuiltinReleasing("camera_get_view_x", {R(id)})), 55.5);
  EXPECT_EQ(Real(CallBuiltinReleasing("camera_get_view_y", {R(id)})), -7);
  EXPECT_TRUE(g_CameraManager.GetCamera(static_cast<int32_t>(id))->IsDirty());
  // After the rectangle come the angle, the target, two speeds and two borders. The eleventh
  // argument, 99, is one too many and is ignored without an error.
  const double full = Real(CallBuiltinReleasing("camera_create_view", {R(0), R(0), R(10), R(10), R(15), R(100001), R(4), R(5),
                                                        R(6), R(7), R(99)}));
  EXPECT_EQ(Real(CallBuiltinReleasing("camera_get_view_target", {R(full)})), 100001);
  EXPECT_EQ(Real(CallBuiltinReleasing("camera_get_view_border_y", {R(full)})), 7);
  CallBuiltinReleasing("camera_destroy", {R(id)});
  EXPECT_EQ(Real(CallBuiltinReleasing("camera_get_view_x", {R(id)})), -1);  // no camera: -1, no error
}

TEST_F(CameraBuiltinTest, ArgumentCountAndMatrixErrors) {
  struct Case {
    const char* name;
    int args;
    const char* message;
  } cases[] = {
      {"camera_get_view_x", 0, "camera_get_view_x() - wrong number of arguments"},
      {"camera_set_view_pos", 2, "camera_set_view_pos() - wrong number of arguments"},
      {"camera_create", 1, "camera_create() - doesn't take any arguments"},
      {"camera_create_view", 3, "camera_create_view() - must have at least 4 arguments"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A wrong count has to do two things, throw and leave its text as the last report, so both are
    // checked.
    EXPECT_THROW(CallBuiltinReleasing(c.name, std::vector<RValue>(static_cast<size_t>(c.args), R(0))), QBTSLException);
    EXPECT_STREQ(Error_LastReportText(), c.message);
  }
  const double id = Real(CallBuiltinReleasing("camera_create", {}));
  Matrix before = g_CameraManager.GetCamera(static_cast<int32_t>(id))->m_view;
  // One entry short of 16. The call must throw before it writes anything, since a half-filled
  // matrix would leave the camera unusable.
  EXPECT_THROW(CallBuiltinReleasing("camera_set_view_mat", {R(id), ArrayOf(15, 1)}), QBTSLException);
  EXPECT_STREQ(Error_LastReportText(), "camera_set_view_mat() - must be 16 entries in array");
  EXPECT_THROW(CallBuiltinReleasing("camera_set_proj_mat", {R(id), R(3)}), QBTSLException);
  EXPECT_STREQ(Error_LastReportText(), "camera_set_proj_mat() - array invalid (has it been created properly?)");
  const Matrix& after = g_CameraManager.GetCamera(static_cast<int32_t>(id))->m_view;
  // Compares with the copy taken before the failed calls, entry by entry.
  for (int i = 0; i < 16; i++) EXPECT_EQ(after.m[i], before.m[i]);
}

TEST_F(CameraBuiltinTest, ProjectionComesBackWithItsSecondColumnNegated) {
  const double id = Real(CallBuiltinReleasing("camera_create", {}));
  CallBuiltinReleasing("camera_set_proj_mat", {R(id), ArrayOf(16, 1)});
  RValue m = CallBuiltinReleasing("camera_get_proj_mat", {R(id)});
  ASSERT_EQ(m.Kind(), VALUE_ARRAY);
  ASSERT_EQ(m.pArray->m_length, 16);
  for (int i = 0; i < 16; i++) {
    // With the entries 1 to 16 set, indices 1, 5, 9 and 13 come back as -2, -6, -10 and -14. A
    // script that reads a projection and sets it again therefore has to allow for the sign.
    const double expect = (i % 4 == 1) ? -(1.0 + i) : 1.0 + i;
    EXPECT_EQ(RValue_ToReal(&m.pArray->m_items[i]), expect) << i;
  }
  // The returned array belongs to the caller, so each result kept in a variable is freed by hand.
  RValue_Free(&m);
  RValue v = CallBuiltinReleasing("camera_get_view_mat", {R(id)});
  EXPECT_EQ(RValue_ToReal(&v.pArray->m_items[0]), 1.0);  // identity for a new camera
  RValue_Free(&v);
}

TEST_F(CameraBuiltinTest, DefaultActiveAndScripts) {
  const double a = Real(CallBuiltinReleasing("camera_create", {}));
  EXPECT_EQ(Real(CallBuiltinReleasing("camera_get_default", {})), -1);
  CallBuiltinReleasing("camera_set_default", {R(a)});
  EXPECT_EQ(Real(CallBuiltinReleasing("camera_get_default", {})), a);
  // An unknown id must not overwrite the default, or later lookups would find no camera.
  CallBuiltinReleasing("camera_set_default", {R(77)});  // no such camera: unchanged
  EXPECT_EQ(Real(CallBuiltinReleasing("camera_get_default", {})), a);
  EXPECT_EQ(Real(CallBuiltinReleasing("camera_get_active", {})), -1);
  CallBuiltinReleasing("camera_apply", {R(a)});
  CallBuiltinReleasing("camera_set_update_script", {R(a), R(12)});
  EXPECT_EQ(Real(CallBuiltinReleasing("camera_get_update_script", {R(a)})), 12);
  EXPECT_EQ(Real(CallBuiltinReleasing("camera_get_end_script", {R(a)})), -1);
}

TEST_F(CameraBuiltinTest, ViewBuiltinsReadAndWriteTheCurrentRoomsViews) {
  CallBuiltinReleasing("view_set_visible", {R(0), R(1)});
  EXPECT_TRUE(m_room->m_views[0]->visible);
  // Numbers are read as truth values here: 0.4 counts as false, although it is not zero.
  CallBuiltinReleasing("view_set_visible", {R(0), R(0.4)});
  EXPECT_FALSE(m_room->m_views[0]->visible);
  // The view was just hidden, so its turning visible proves that index 9 was sent to view 0 and
  // not dropped.
  CallBuiltinReleasing("view_set_visible", {R(9), R(1)});  // outside 0..7: view 0
  EXPECT_TRUE(m_room->m_views[0]->visible);
  CallBuiltinReleasing("view_set_camera", {R(3), R(2.5)});  // halves to even
  EXPECT_EQ(m_room->m_views[3]->cameraId, 2);
  EXPECT_EQ(Real(CallBuiltinReleasing("view_get_camera", {R(3)})), 2);
  // Sizes are rounded too: 99.5 becomes 100, the even neighbour, by the same rule that turned 2.5
  // into 2 above.
  CallBuiltinReleasing("view_set_wport", {R(1), R(99.5)});
  EXPECT_EQ(Real(CallBuiltinReleasing("view_get_wport", {R(1)})), 100);
  EXPECT_EQ(View_GetCamera(3), 2);
  // The plain function treats an index outside the range as the built-ins do: -1 also lands on
  // view 0.
  View_SetCamera(-1, 7);
  EXPECT_EQ(m_room->m_views[0]->cameraId, 7);
}

}  // namespace
