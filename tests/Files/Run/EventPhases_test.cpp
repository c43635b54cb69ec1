#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Files/Code/Error.h"
#include "Files/Collision/CollisionFixture.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/Object/EventDispatch.h"
#include "Files/Room/Room.h"
#include "Files/Instance/Instance_Command.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Run/Run_EventPhases.h"
#include "Platform/EngineOptions.h"
#include "Platform/GameData.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/IO/IO_Main.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Linux/Input/LegacyJoystick.h"
#include "Linux/Window/NullWindow.h"
#include "Linux/Window/PlatformWindow.h"
#include "Platform/EngineSettings.h"
#include "support/InputMessages.h"
#include "support/TimelineFile.h"
#include "support/VirtualJoystick.h"

using namespace input_messages;

namespace {

class EventPhasesTest : public CollisionFixture {
 protected:
  void SetUp() override {
    CollisionFixture::SetUp();
    ASSERT_TRUE(PlatformWindow_Create("", 0, 0, 640, 480, 0));
    g_GR.backBufferWidth = g_GR.currentWidth = 640;
    g_GR.backBufferHeight = g_GR.currentHeight = 480;
    IO_Clear();
    IO_InitKeyMap();
    Run_ResetJoystickPhase();
    g_GameOptionFlags2 = 0;
    g_LayerMode = false;
    g_EngineOptions.NoDirectInput = false;
    m_room->m_width = 640;
    m_room->m_height = 480;
  }
  void TearDown() override {
    Object_FreeEventLists();
    IO_Clear();
    Frame();
    Run_ResetJoystickPhase();
    LegacyJoystick_Shutdown();
    PlatformWindow_Destroy();
    g_GR = GR_DeviceState{};
    g_GameOptionFlags2 = -1;
    CollisionFixture::TearDown();
  }
  void Build() {
    Link();
    Object_RebuildEventLists();
  }
  NullWindowScope m_window;
  std::vector<int32_t> Listed(int32_t type, int32_t subtype) {
    const int32_t* o = EventList_Objects(type, subtype);
    return std::vector<int32_t>(o, o + EventList_Count(type, subtype));
  }
  // An event that logs "<tag>:<instance id - 100000>".
  void OnId(int32_t object, int32_t type, int32_t subtype, const std::string& tag) {
    On(object, type, subtype, "", [this, tag](CInstance* self, CInstance*) {
      m_log.push_back(tag + ":" + std::to_string(self->m_id - INSTANCE_ID_FIRST));
    });
  }
};

TEST_F(EventPhasesTest, ListsHoldObjectsInIndexOrderWithInheritedEvents) {
  AddObject(0, "parent");
  AddObject(1, "plain");
  AddObject(2, "child", 0);
  On(0, EVENT_STEP, 0, "step");
  On(1, EVENT_KEYBOARD, 186, "semicolon");
  On(1, EVENT_KEYPRESS, 65, "a");
  Build();
  EXPECT_EQ(Listed(EVENT_STEP, 0), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(Listed(EVENT_KEYPRESS, 65), (std::vector<int32_t>{1}));
  // Keyboard lists stop at subtype 128.
  EXPECT_TRUE(Listed(EVENT_KEYBOARD, 186).empty());

  // A child instance gets its inherited step event once per step.
  Make(2, 0, 0);
  Make(0, 0, 0);
  Run_StepEvents(0);
  EXPECT_EQ(Log(), "step step");

  // The keyboard phase looks at code 186 but no object is listed for it.
  ClearLog();
  KeyDown(186);
  Frame();
  Make(1, 0, 0);
  Run_KeyboardEvents();
  EXPECT_EQ(Log(), "");
}

TEST_F(EventPhasesTest, CollisionPairsAndTheCollisionFlag) {
  struct Case {
    int64_t flags2;
    bool physics;
    std::vector<std::pair<int32_t, int32_t>> pairs;
  };
  const Case cases[] = {
      {0, false, {}},
      {int64_t(1) << 57, false, {{0, 2}, {3, 1}}},
      {-1, false, {{0, 2}, {3, 1}}},
      {0, true, {{0, 2}, {3, 1}}},
  };
  for (const Case& c : cases) {
    ObjectRegistry_Free();
    ObjectRegistry_Init();
    AddObject(0, "a");
    AddObject(1, "b");
    AddObject(2, "c");
    AddObject(3, "d");
    AddObject(4, "loner");
    On(0, EVENT_COLLISION, 2, "");
    On(2, EVENT_COLLISION, 0, "");  // both have it: one record, lower first
    On(3, EVENT_COLLISION, 1, "");  // only the higher one has it: it comes first
    Object_Get(0)->m_usesPhysics = c.physics;
    g_GameOptionFlags2 = c.flags2;
    Build();
    std::vector<std::pair<int32_t, int32_t>> got;
    for (int32_t i = 0; i < g_ObjectCollisionPairs.count; i++) {
      const ObjectCollisionPair& p = g_ObjectCollisionPairs.pairs[i];
      got.emplace_back(p.objectA, p.objectB);
      EXPECT_EQ(p.pObjectA, Object_Get(p.objectA));
      EXPECT_EQ(p.pObjectB, Object_Get(p.objectB));
      EXPECT_EQ(p.active, 1);
    }
    EXPECT_EQ(got, c.pairs) << "flags2 " << c.flags2 << " physics " << c.physics;
    for (int32_t i = 0; i < 4; i++) EXPECT_TRUE(Object_Get(i)->m_flags & OBJECT_FLAG_COLLISIONS) << i;
    EXPECT_FALSE(Object_Get(4)->m_flags & OBJECT_FLAG_COLLISIONS);
    EXPECT_EQ(EventList_Count(EVENT_COLLISION, 2), 0);
    // A rebuild does not list a pair twice.
    Object_RebuildEventLists();
    EXPECT_EQ(g_ObjectCollisionPairs.count, static_cast<int32_t>(c.pairs.size()));
  }
}

TEST_F(EventPhasesTest, AlarmsCountDownOnlyWithAnEvent) {
  AddObject(0, "timed");
  AddObject(1, "untimed");
  OnId(0, EVENT_ALARM, 0, "alarm0");
  OnId(0, EVENT_ALARM, 11, "alarm11");
  Build();
  CInstance* one = Make(0, 0, 0);
  CInstance* three = Make(0, 0, 0);
  CInstance* zero = Make(0, 0, 0);
  CInstance* other = Make(1, 0, 0);
  one->SetAlarm(0, 1);
  three->SetAlarm(11, 3);
  zero->SetAlarm(0, 0);
  other->SetAlarm(0, 2);
  std::vector<std::string> perPhase;
  for (int i = 0; i < 4; i++) {
    Run_AlarmEvents();
    perPhase.push_back(Log());
    ClearLog();
  }
  EXPECT_EQ(perPhase, (std::vector<std::string>{"alarm0:0", "", "alarm11:1", ""}));
  EXPECT_EQ(one->GetAlarm(0), -1);
  EXPECT_EQ(three->GetAlarm(11), -1);
  EXPECT_EQ(zero->GetAlarm(0), -1);  // 0 became -1 without firing
  EXPECT_EQ(other->GetAlarm(0), 2);  // no event: no count-down
}

TEST_F(EventPhasesTest, InstancesMadeDuringAPhaseMissItsEvent) {
  AddObject(0, "spawner");
  int made = 0;
  On(0, EVENT_STEP, 2, "", [this, &made](CInstance* self, CInstance*) {
    m_log.push_back("end:" + std::to_string(self->m_id - INSTANCE_ID_FIRST));
    if (made++ == 0) Make(0, 0, 0);
  });
  Build();
  Make(0, 0, 0);
  Run_StepEvents(2);
  EXPECT_EQ(Log(), "end:0");
  ClearLog();
  Run_StepEvents(2);
  EXPECT_EQ(Log(), "end:0 end:1");
}

TEST_F(EventPhasesTest, OutsideRoomOncePerExitBoundaryEveryStep) {
  AddObject(0, "walker");
  Obj(1, "boxed");
  OnId(0, EVENT_OTHER, 0, "outside");
  OnId(0, EVENT_OTHER, 1, "boundary");
  OnId(1, EVENT_OTHER, 0, "outside");
  OnId(1, EVENT_OTHER, 1, "boundary");
  Build();
  CInstance* point = Make(0, 10, 100);
  CInstance* box = Make(1, 20, 100);  // 32x32 box, origin in the middle
  // x of the point, x of the box per step.
  const float steps[][2] = {{5, 10}, {-1, -10}, {-5, -15}, {-8, -20}, {3, 20}, {-2, -17}};
  // Per step: the Outside Room pass, then the boundary pass.
  std::vector<std::string> got;
  for (const auto& s : steps) {
    point->SetPosition(s[0], 100);
    box->SetPosition(s[1], 100);
    Run_OtherEvents();
    got.push_back(Log());
    ClearLog();
  }
  EXPECT_EQ(got, (std::vector<std::string>{
                     "boundary:1",                       // box straddles the left edge
                     "outside:0 boundary:0 boundary:1",  // point leaves; box still straddles
                     "boundary:0 boundary:1",            // no second Outside Room
                     "outside:1 boundary:0 boundary:1",  // box wholly outside now
                     "",                                 // both back inside
                     "outside:0 outside:1 boundary:0 boundary:1",  // a new exit of each
                 }));
  EXPECT_TRUE(point->m_instFlags & INSTANCE_FLAG_OUTSIDE_ROOM);
}

TEST_F(EventPhasesTest, KeyboardHeldPressedReleasedAndTheAnyKeyEvents) {
  AddObject(0, "keys");
  for (int32_t s : {0, 1, 65, 66}) {
    OnId(0, EVENT_KEYBOARD, s, "k" + std::to_string(s));
    OnId(0, EVENT_KEYPRESS, s, "p" + std::to_string(s));
    OnId(0, EVENT_KEYRELEASE, s, "r" + std::to_string(s));
  }
  Build();
  Make(0, 0, 0);
  Run_KeyboardEvents();
  EXPECT_EQ(Log(), "k0:0 p0:0 r0:0");
  ClearLog();
  // A tap of A between two frames: pressed and released, never held; B goes up.
  KeyDown(66);
  Frame();
  Run_KeyboardEvents();
  ClearLog();
  KeyDown(65);
  KeyUp(65);
  KeyUp(66);
  Frame();
  Run_KeyboardEvents();
  EXPECT_EQ(Log(), "k65:0 p65:0 r65:0 r66:0 k1:0 p1:0 r1:0");
  ClearLog();
  KeyDown(65);
  Frame();
  Frame();  // held from the frame before: no new press
  Run_KeyboardEvents();
  EXPECT_EQ(Log(), "k65:0 k1:0 p0:0 r0:0");
  ClearLog();
  // A key with no event of its own still makes the any-key event.
  IO_Clear();
  KeyDown(90);
  Frame();
  Frame();
  Run_KeyboardEvents();
  EXPECT_EQ(Log(), "k1:0 p0:0 r0:0");
}

TEST_F(EventPhasesTest, LeftPressOverAnInstanceGivesHeldThenPressEventsInOrder) {
  Obj(0, "button");
  const int32_t subtypes[] = {0, 3, 4, 7, 12, 13, 50, 53, 56, 60, 61};
  for (int32_t s : subtypes) OnId(0, EVENT_MOUSE, s, "m" + std::to_string(s));
  Build();
  Make(0, 100, 100);  // under the mouse
  Make(0, 300, 300);  // elsewhere
  Move(105, 95);
  Frame();

  Run_MouseEvents();
  EXPECT_EQ(Log(), "m3:0");  // no button: No Button of the instance under the mouse
  ClearLog();

  ButtonDown(1, 105, 95);
  Frame();
  Run_MouseEvents();
  EXPECT_EQ(Log(), "m0:0 m50:0 m50:1 m4:0 m12:0 m12:1 m53:0 m53:1");
  ClearLog();

  ButtonUp(1, 105, 95);
  Wheel(-1);
  Frame();
  Run_MouseEvents();
  EXPECT_EQ(Log(), "m3:0 m7:0 m13:0 m13:1 m56:0 m56:1 m61:0 m61:1");
  ClearLog();

  // In layer mode the held events come after the press events.
  g_LayerMode = true;
  ButtonDown(1, 105, 95);
  Frame();
  Run_MouseEvents();
  g_LayerMode = false;
  EXPECT_EQ(Log(), "m4:0 m12:0 m12:1 m53:0 m53:1 m0:0 m50:0 m50:1");
  ClearLog();

  // Nothing while the window is not shown.
  PlatformWindow_Destroy();
  Run_MouseEvents();
  EXPECT_EQ(Log(), "");
}

TEST_F(EventPhasesTest, MouseEnterAndLeave) {
  Obj(0, "hover");
  OnId(0, EVENT_MOUSE, 10, "enter");
  OnId(0, EVENT_MOUSE, 11, "leave");
  Build();
  Move(50, 50);
  Frame();
  Run_MouseEvents();
  CInstance* inst = Make(0, 50, 50);  // appears under the resting mouse
  EXPECT_EQ(inst->m_reserved16, 2);
  Run_MouseEvents();
  EXPECT_EQ(Log(), "enter:0");
  ClearLog();
  Run_MouseEvents();
  EXPECT_EQ(Log(), "");
  Move(200, 50);
  Frame();
  Run_MouseEvents();
  EXPECT_EQ(Log(), "leave:0");
  ClearLog();
  Run_MouseEvents();
  EXPECT_EQ(Log(), "");
}

TEST_F(EventPhasesTest, JoystickDirectionsAndButtons) {
  AddObject(0, "pad");
  for (int32_t s = 16; s <= 43; s++) OnId(0, EVENT_MOUSE, s, "j" + std::to_string(s));
  Build();
  Make(0, 0, 0);
  VirtualJoystick first;
  ASSERT_TRUE(first.Ok());
  first.Set(32768, 32768, 1u << 1);  // button 2 held, stick centred
  Run_JoystickEvents();
  EXPECT_EQ(Log(), "j22:0");
  ClearLog();
  first.Set(100, 60000, 1u << 7);
  VirtualJoystick second;
  second.Set(50000, 10000, 1u);  // not polled: connections were noted once
  Run_JoystickEvents();
  EXPECT_EQ(Log(), "j16:0 j19:0 j28:0");
  ClearLog();
  Run_JoystickDeviceChange();  // joystick 2 is found by the next poll
  Run_JoystickEvents();
  EXPECT_EQ(Log(), "j16:0 j19:0 j28:0 j32:0 j33:0 j36:0");
  ClearLog();
  second.Detach();
  first.Detach();
  Run_JoystickDeviceChange();
  Run_JoystickEvents();
  EXPECT_EQ(Log(), "");
  ClearLog();
  g_EngineOptions.NoDirectInput = true;
  Run_JoystickEvents();
  EXPECT_EQ(Log(), "");
}

TEST_F(EventPhasesTest, AsyncEventsOnlyForAsyncSubtypesAndWhileARoomChangeIsPending) {
  AddObject(0, "async");
  OnId(0, EVENT_OTHER, 62, "http");
  OnId(0, EVENT_OTHER, 65, "notasync");
  OnId(0, EVENT_STEP, 0, "step");
  Build();
  Make(0, 0, 0);
  g_NewRoom = 3;
  Run_DispatchAsyncEvent(62);
  Run_DispatchAsyncEvent(65);
  Run_StepEvents(0);  // gated by the pending room change
  g_NewRoom = -1;
  EXPECT_EQ(Log(), "http:0");
}

TEST_F(EventPhasesTest, TimeLinePhaseStepsRunningInstancesWithATimeline) {
  AddObject(0, "tl");
  // Moments 0, 5 and 10 of a timeline loaded from a file, their compiled code logging "<time>:<instance>".
  const int32_t code = AddCode("", [this](CInstance* self, CInstance*) {
    m_log.push_back(std::to_string(g_CurrentEventNumber) + ":" + std::to_string(self->m_id - INSTANCE_ID_FIRST));
  });
  Build();
  TimeLine_Init();
  TimelineFile file;
  ASSERT_TRUE(file.Load({{"tl_steps", {{0, code}, {5, code}, {10, code}}}}));
  const int32_t t = 0;
  CInstance* running = Make(0, 0, 0);
  CInstance* noTimeline = Make(0, 0, 0);
  CInstance* stopped = Make(0, 0, 0);
  running->m_instFlags |= INSTANCE_FLAG_TIMELINE_RUNNING | INSTANCE_FLAG_TIMELINE_LOOPS;
  running->GetPathState()->timelineIndex = t;
  noTimeline->m_instFlags |= INSTANCE_FLAG_TIMELINE_RUNNING;
  stopped->GetPathState()->timelineIndex = t;
  std::vector<int> steps;
  std::string ran;
  for (int step = 1; step <= 12; step++) {
    Run_TimeLines();
    if (!m_log.empty()) steps.push_back(step);
    ran += Log() + "|";
    ClearLog();
  }
  TimeLine_Free();
  g_GameData = GameDataState{};
  // Moments 0, 5 and 10 in steps 1, 6 and 11; looping runs moment 0 again in step 12.
  EXPECT_EQ(steps, (std::vector<int>{1, 6, 11, 12}));
  EXPECT_EQ(ran, "0:0|||||5:0|||||10:0|0:0|");
}

TEST_F(EventPhasesTest, OutsideAndBoundaryOfViews) {
  Obj(0, "boxed");       // 32x32 box about its position
  AddObject(1, "point");  // no sprite: its position stands for it
  for (int32_t o : {0, 1}) {
    OnId(o, EVENT_OTHER, 40, "out0");
    OnId(o, EVENT_OTHER, 50, "edge0");
    OnId(o, EVENT_OTHER, 43, "out3");
    OnId(o, EVENT_OTHER, 53, "edge3");
  }
  Build();
  // View 0: (100, 100, 200 x 100), plain; view 3: the square (0, 0, 100 x 100) turned by 45 degrees.
  m_room->m_viewsEnabled = true;
  *m_room->m_views[0] = RoomView();
  m_room->m_views[0]->visible = true;
  m_room->m_views[0]->viewX = m_room->m_views[0]->viewY = 100;
  m_room->m_views[0]->viewW = 200;
  m_room->m_views[0]->viewH = 100;
  RoomView* turned = m_room->m_views[3];
  *turned = RoomView();
  turned->visible = true;
  turned->viewW = turned->viewH = 100;
  turned->angle = 45;
  PhaseViewArea area;
  ASSERT_TRUE(Run_ViewArea(0, &area));
  EXPECT_FALSE(area.rotated);
  ASSERT_TRUE(Run_ViewArea(3, &area));
  ASSERT_TRUE(area.rotated);
  EXPECT_NEAR(area.left, 50 - 50 * std::sqrt(2.0), 1e-3);
  EXPECT_FALSE(Run_ViewArea(1, &area));  // not visible

  struct Case {
    int32_t object;
    float x, y;
    const char* events;
  };
  const Case cases[] = {
      {0, 200, 150, "out3"},                // well inside view 0; beyond view 3's rotated area
      {0, 110, 150, "edge0 out3"},          // crosses view 0's left edge
      {0, 50, 150, "out0 out3"},            // left of view 0, below the diamond's bounds
      {1, 100, 150, "out3"},                // a point on the edge gets no boundary event
      {0, 50, 50, "out0"},                  // wholly inside the diamond
      {0, 50, -10, "out0 edge3"},           // straddles the diamond's upper edges
      {0, -10, -10, "out0 out3"},           // in the bounds' corner, wholly beyond the diamond's edge
  };
  for (const Case& c : cases) {
    CInstance* inst = Make(c.object, c.x, c.y);
    Run_OtherEvents();
    std::string got;
    for (const std::string& t : m_log)
      if (!t.empty()) got += (got.empty() ? "" : " ") + t.substr(0, t.find(':'));
    EXPECT_EQ(got, c.events) << c.object << " at " << c.x << "," << c.y;
    ClearLog();
    Command_InstanceDestroy(inst);
  }
  turned->visible = false;
  Make(0, 50, 150);
  Run_OtherEvents();
  EXPECT_EQ(Log(), "out0:7");
  ClearLog();
  // Layer mode: the area is the rectangle of the view's camera.
  g_LayerMode = true;
  CCamera* camera = g_CameraManager.CreateCamera();
  camera->SetViewX(-100);
  camera->SetViewY(100);
  camera->SetViewWidth(140);
  camera->SetViewHeight(100);
  m_room->m_views[0]->cameraId = -1;
  EXPECT_FALSE(Run_ViewArea(0, &area));  // no camera
  m_room->m_views[0]->cameraId = camera->GetId();
  ASSERT_TRUE(Run_ViewArea(0, &area));
  EXPECT_EQ(area.left, -100.0f);
  EXPECT_EQ(area.right, 40.0f);
  Run_OtherEvents();
  EXPECT_EQ(Log(), "edge0:7");  // the box about (50, 150) crosses the camera area's right edge
  ClearLog();
  g_CameraManager.DestroyCamera(camera->GetId());
  g_LayerMode = false;
  // Views off: no view events.
  m_room->m_viewsEnabled = false;
  Run_OtherEvents();
  EXPECT_EQ(Log(), "");
}

}  // namespace
