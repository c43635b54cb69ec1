// Touch gestures driven by the mouse of device 0 and a scripted clock: taps,
// double taps, drags and flicks delivered as global gesture events, and the
// two-finger detectors over hand-made touch tracks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Files/Code/Function.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_ScreenMapping.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Run/Run_Gesture.h"
#include "Files/Run/Run_InputMapping.h"
#include "Files/Run/Run_Main.h"
#include "Files/Runner/Entry.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsPools.h"
#include "Linux/Window/NullWindow.h"
#include "Linux/Window/PlatformWindow.h"
#include "Platform/EngineSettings.h"
#include "Platform/Timing.h"
#include "support/BuiltinCall.h"
#include "support/InstanceFixture.h"

namespace {

int64_t s_now = 0;
int64_t Clock() { return s_now; }

constexpr const char* kNames[] = {"tap",        "double",  "dragstart", "dragging",    "dragend",  "flick",
                                  "pinchstart", "pinchin", "pinchout",  "pinchend",    "rotstart", "rotating",
                                  "rotend"};

class GestureTest : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    Entry_RecordMainThread();
    ASSERT_TRUE(PlatformWindow_Create("", 0, 0, 640, 480, 0));
    g_GR.currentWidth = g_GR.backBufferWidth = 640;
    g_GR.currentHeight = g_GR.backBufferHeight = 480;
    s_now = 1000000;
    Timing_SetBackend(Clock, nullptr);
    m_layerMode = g_LayerMode;
    g_LayerMode = true;
    g_GestureSettings = GestureSettings();
    AddObject(0, "watcher");
    for (int32_t e = GESTURE_TAP; e <= GESTURE_ROTATE_END; e++) {
      On(0, EVENT_GESTURE, e + GESTURE_GLOBAL_OFFSET, "", [this, e](CInstance*, CInstance*) {
        std::string entry = kNames[e];
        CDS_Map* map = DS_Map(g_EventDataMap);
        for (const char* key : {"tapcount", "isflick", "relativescale", "absolutescale", "touch2"})
          if (const DsMapEntry* v = map ? map->FindText(key) : nullptr)
            entry += ":" + std::to_string(int(RValue_ToReal(&v->value)));
        m_log.push_back(entry);
      });
    }
    Link();
    Object_RebuildEventLists();
    m_room->CreateInstance(0, 0, 0);
    IO_SetScreenMapping(&Run_InputMapping());  // as the run loop hands it in
    IO_Init();
    IO_Update();
  }
  void TearDown() override {
    Gesture_Reset();
    IO_Shutdown();
    IO_SetScreenMapping(nullptr);
    DS_FreeAll();
    Object_FreeEventLists();
    PlatformWindow_Destroy();
    g_GR = GR_DeviceState{};
    Timing_SetBackend(nullptr, nullptr);
    g_LayerMode = m_layerMode;
    g_GestureSettings = GestureSettings();
    InstanceFixture::TearDown();
  }
  // Advances the clock and runs one frame's input update and gesture step;
  // answers the events delivered in it.
  std::string Step(int64_t microseconds) {
    s_now += microseconds;
    IO_Update();
    ClearLog();
    Gesture_ProcessFrame();
    return Log();
  }
  void Down(int x, int y) {
    IO_OnMouseMove(x, y);
    IO_OnMouseDown(1, x, y);
  }
  void Up(int x, int y) {
    IO_OnMouseMove(x, y);
    IO_OnMouseUp(1, x, y);
  }
  void Move(int x, int y) { IO_OnMouseMove(x, y); }

  NullWindowScope m_window;
  bool m_layerMode = false;
};

TEST_F(GestureTest, AQuickClickIsOneTapTheFrameAfterTheRelease) {
  Down(100, 100);
  EXPECT_EQ(Step(16000), "");
  Up(100, 100);
  EXPECT_EQ(Step(16000), "tap:1");
  for (int i = 0; i < 20; i++) EXPECT_EQ(Step(16000), "");
  // A click whose press and release both fall between two frames is never held.
  Down(50, 50);
  Up(50, 50);
  EXPECT_EQ(Step(16000), "");
  EXPECT_EQ(Step(16000), "");
}

TEST_F(GestureTest, ADoubleClickCountsTapsAndAddsADoubleTap) {
  Down(100, 100);
  Step(16000);
  Up(100, 100);
  EXPECT_EQ(Step(16000), "tap:1");
  Down(101, 100);
  EXPECT_EQ(Step(16000), "");
  Up(101, 100);
  EXPECT_EQ(Step(16000), "tap:2 double");
  EXPECT_EQ(Step(200000), "");
}

TEST_F(GestureTest, WithoutTapCountingASingleClickWaitsForTheDoubleTapTime) {
  g_GestureSettings.tapCount = false;
  Down(100, 100);
  Step(16000);
  Up(100, 100);
  EXPECT_EQ(Step(16000), "");
  EXPECT_EQ(Step(50000), "");
  EXPECT_EQ(Step(60000), "tap:1");
  // A second press close by within the time is a double tap and no tap.
  Down(100, 100);
  Step(16000);
  Up(100, 100);
  Step(16000);
  Down(100, 100);
  EXPECT_EQ(Step(16000), "");
  Up(100, 100);
  EXPECT_EQ(Step(16000), "double");
}

TEST_F(GestureTest, HoldingPastTheDragTimeOrMovingFarStartsADrag) {
  Down(100, 100);
  EXPECT_EQ(Step(16000), "");
  EXPECT_EQ(Step(100000), "");
  EXPECT_EQ(Step(70000), "dragstart");  // 0.17 s after the press
  Move(110, 100);
  EXPECT_EQ(Step(16000), "dragging");
  EXPECT_EQ(Step(16000), "");  // no movement
  Up(110, 100);
  EXPECT_EQ(Step(16000), "dragend:0");
  // More than 0.1 inch (9.6 pixels) in one frame starts the drag at once.
  Down(200, 200);
  Step(16000);
  Move(220, 200);
  EXPECT_EQ(Step(16000), "dragstart");
}

TEST_F(GestureTest, AReleaseAtExactlyTheFlickSpeedIsNoFlick) {
  // 2 inches per second at 96 dpi is 192 pixels per second: 96 pixels in 0.5 s.
  for (int extra : {0, 1}) {
    SCOPED_TRACE(extra);
    Down(100, 100);
    Step(16000);
    Step(200000);  // the drag starts
    Move(196 + extra, 100);
    Step(500000);
    Up(196 + extra, 100);
    EXPECT_EQ(Step(500000), extra ? "dragend:1 flick" : "dragend:0");
    Step(500000);
  }
}

TEST_F(GestureTest, OutsideLayerModeThereAreNoGesturesAndNoTracks) {
  g_LayerMode = false;
  Down(100, 100);
  Step(16000);
  EXPECT_TRUE(Gesture_Tracks().empty());
  EXPECT_TRUE(Gesture_Active().empty());
  Up(100, 100);
  EXPECT_EQ(Step(16000), "");
}

TEST_F(GestureTest, SettingsBuiltInsConvertSecondsAndKeepTheirValues) {
  Function_Free();
  Gesture_RegisterBuiltins();
  EXPECT_DOUBLE_EQ(CallBuiltinReal("gesture_get_drag_time", {}), 0.16);
  CallBuiltinReal("gesture_drag_time", {0.25});
  EXPECT_EQ(g_GestureSettings.dragTime, 250000);
  EXPECT_DOUBLE_EQ(CallBuiltinReal("gesture_get_drag_time", {}), 0.25);
  CallBuiltinReal("gesture_flick_speed", {3.5});
  EXPECT_DOUBLE_EQ(CallBuiltinReal("gesture_get_flick_speed", {}), 3.5);
  CallBuiltinReal("gesture_tap_count", {0});
  EXPECT_EQ(CallBuiltinReal("gesture_get_tap_count", {}), 0);
  EXPECT_DOUBLE_EQ(CallBuiltinReal("gesture_get_rotate_angle", {}), 5);
  Function_Free();
}

// ---- two fingers ----

TouchTrack* Track(int device, int id) {
  auto* t = new TouchTrack();
  t->device = device;
  t->id = id;
  Gesture_Tracks().push_back(t);
  return t;
}

// A finger at `degrees` around (300, 300) at 96 pixels, as the angle the
// rotate detector measures (0 pointing down, growing towards +x).
void Around(TouchTrack* t, int64_t time, double degrees) {
  const double r = degrees / 57.29577951308232;
  t->Add(time, int32_t(std::lround(300 + 96 * std::sin(r))), int32_t(std::lround(300 + 96 * std::cos(r))));
  if (t->count == 1) t->start = *t->Newest();
}

TEST_F(GestureTest, PinchesNeedAFingerToMoveMoreThanThePinchDistance) {
  TouchTrack* a = Track(1, 100);
  TouchTrack* b = Track(2, 101);
  a->Add(0, 100, 100), a->start = *a->Newest();
  b->Add(0, 196, 100), b->start = *b->Newest();
  a->Add(40000, 105, 100);
  b->Add(40000, 191, 100);  // both within 0.1 inch of where they started
  Gesture_DetectPinch(40000);
  EXPECT_TRUE(Gesture_Active().empty());
  a->Add(80000, 100, 100);
  b->Add(80000, 292, 100);  // A is back; B moves a whole inch away from it
  Gesture_DetectPinch(80000);
  ASSERT_EQ(Gesture_Active().size(), 1u);
  EXPECT_EQ(Gesture_Active()[0]->kind, 4);
  EXPECT_EQ(Gesture_Active()[0]->TouchCount(), 2);
  EXPECT_TRUE(Gesture_Active()[0]->UsesTrack(101));
  EXPECT_TRUE(Gesture_Active()[0]->UsesDevice(1));
  EXPECT_FALSE(Gesture_Active()[0]->UsesDevice(3));
  // The pair is taken now: no second pinch.
  Gesture_DetectPinch(80000);
  EXPECT_EQ(Gesture_Active().size(), 1u);
  // Devices 1 and 2 are not held: their tracks end, the pinch starts from
  // the last samples and, the fingers lifted, ends with both scales 1.
  EXPECT_EQ(Step(16000), "pinchstart:1:1:2");
  EXPECT_EQ(Step(16000), "pinchend:1:1:-1");
  EXPECT_TRUE(Gesture_Active().empty());
  EXPECT_TRUE(Gesture_Tracks().empty());
}

TEST_F(GestureTest, RotationsMustTurnOneWayForTheRotateTime) {
  struct Case {
    const char* name;
    double angles[6];  // B around A at t = 0, 40, ..., 200 ms
    bool rotates;
  } cases[] = {
      {"steady", {0, 3, 6, 9, 12, 15}, true},
      {"reversing", {0, 4, 8, 12, 8, 4}, false},
      {"through the wrap", {348, 351, 354, 357, 0, 3}, true},
      {"too small", {0, 1, 2, 3, 4, 5}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gesture_Reset();
    TouchTrack* a = Track(1, 200);
    TouchTrack* b = Track(2, 201);
    for (int i = 0; i < 6; i++) {
      a->Add(i * 40000, 300, 300);
      if (i == 0) a->start = *a->Newest();
      Around(b, i * 40000, c.angles[i]);
    }
    Gesture_DetectRotate(200000);
    ASSERT_EQ(Gesture_Active().size(), c.rotates ? 1u : 0u);
    if (c.rotates) {
      EXPECT_EQ(Gesture_Active()[0]->kind, 5);
    }
  }
  // The change across the wrap is small, not nearly a whole turn.
  const float rad = 1 / 57.295776f;
  EXPECT_NEAR(Gesture_RelativeAngle(359 * rad, 1 * rad), 2 * rad, 1e-4f);
  EXPECT_NEAR(Gesture_RelativeAngle(1 * rad, 359 * rad), -2 * rad, 1e-4f);
}

}  // namespace
