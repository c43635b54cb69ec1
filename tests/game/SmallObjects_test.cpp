// The controller's keys and other events, the notification text and the
// camera-anchored button.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run_InstanceBuiltins.h"
#include "game/GameFrame.h"
#include "support/HeapInUse.h"
#include "support/InputMessages.h"
#include "tests/game/GameFixture.h"

using namespace game;
using gametest::CallsOf;

namespace {

class SmallObjects : public GameTest {
 protected:
  void TearDown() override {
    GameTest::TearDown();
    g_EventTable[E_tsl_Object_obj_buystock_Step_2].function = &tsl_Object_obj_buystock_Step_2;
  }
};

TEST_F(SmallObjects, EscapeTogglesFullScreen) {
  Start();
  ASSERT_EQ(CallsOf("window_set_fullscreen").size(), 1u);  // Room1 asked for it
  Frames(1);  // input is read from the first frame on
  gametest::g_Calls.clear();
  for (double expected : {0.0, 1.0, 0.0}) {
    input_messages::KeyDown(27);
    Frames(1);
    input_messages::KeyUp(27);
    Frames(1);
    const auto calls = CallsOf("window_set_fullscreen");
    ASSERT_EQ(calls.size(), 1u) << expected;
    EXPECT_EQ(calls[0].reals, std::vector<double>{expected});
    gametest::g_Calls.clear();
  }
}

// F1, F2 and the audio playback event have empty bodies: they only keep their frame.
TEST_F(SmallObjects, EmptyEventsChangeNothing) {
  Start();
  CInstance* line = Controller();
  const double value = Real(line, V_linevalue);
  const int64_t owner = Array_SetCurrentOwner(77);
  gametest::g_Calls.clear();
  for (CompiledEvent event : {&tsl_Object_obj_line_KeyPress_112, &tsl_Object_obj_line_KeyPress_113,
                              &tsl_Object_obj_line_Other_74}) {
    event(line, line, nullptr, 0, nullptr);
    EXPECT_EQ(g_StackTraceHead, nullptr);
    EXPECT_EQ(g_CurrentArrayOwner, 77);
  }
  Array_SetCurrentOwner(owner);
  EXPECT_TRUE(gametest::g_Calls.empty());
  EXPECT_EQ(Real(line, V_linevalue), value);
  Frames(1);
  input_messages::KeyDown(112);
  input_messages::KeyDown(113);
  Frames(1);
  EXPECT_TRUE(CallsOf("window_set_fullscreen").empty());
}

// A notification text made as the buttons make one (instance_create_layer).
void CreateNotification(CInstance* self, CInstance* other) {
  RValue args[4];
  RValue_SetReal(&args[0], 0);
  RValue_SetReal(&args[1], 0);
  RValue_SetUndefined(&args[2]);
  RValue_SetString(&args[2], "Instances");
  RValue_SetReal(&args[3], OBJ_textdisplay);
  RValue* pointers[] = {&args[0], &args[1], &args[2], &args[3]};
  RValue result;
  RValue_SetUndefined(&result);
  Function_CallBuiltin(self, other, &result, 4, g_BuiltinRefs[F_instance_create_layer].index, pointers);
  RValue_Free(&args[2]);
  RValue_Free(&result);
}

TEST_F(SmallObjects, NotificationTextRisesFadesAndGoes) {
  gametest::RoomSetup setup;
  setup.instances.push_back(At(OBJ_textdisplay, 5, 5, 100002));
  Start(setup);
  CInstance* text = Find(100002);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(Builtin(text, BV_x), 296.0);
  EXPECT_EQ(Builtin(text, BV_y), 180.0);
  EXPECT_EQ(Text(Var(text, V_text)), "");
  EXPECT_EQ(Var(text, V_text)->Kind(), uint32_t(VALUE_STRING));
  Frames(198);
  EXPECT_NEAR(Real(text, V_alpha), 0.01, 1e-9);
  EXPECT_NEAR(Real(text, V_vsp), 0.198, 1e-9);
  EXPECT_NEAR(Real(text, V_yoffset), 180 - 0.001 * 198 * 199 / 2, 1e-9);
  // Anchored to the view: the end step's position from the camera and the offsets of that step.
  RValue_AssignString(Var(text, V_text), "Sold.");
  gametest::g_Calls.clear();
  Frames(1);
  EXPECT_FLOAT_EQ(float(Builtin(text, BV_x)), float(ViewX() + 290));
  auto drawnSold = [] {
    gametest::Call mine;
    for (const auto& c : CallsOf("draw_text"))
      if (c.texts[2] == "Sold.") mine = c;
    return mine;
  };
  const gametest::Call mine = drawnSold();
  ASSERT_EQ(mine.name, "draw_text");
  EXPECT_EQ(mine.colour, 0x808080u);
  EXPECT_EQ(mine.halign, 1);
  EXPECT_LE(mine.alpha, 2);  // nearly faded
  // Faded out in its 200th end step: it goes before that frame draws.
  gametest::g_Calls.clear();
  Frames(1);
  EXPECT_EQ(Find(100002), nullptr);
  EXPECT_TRUE(drawnSold().name.empty());
}

// However many notifications the trades leave, each goes once faded: from
// one checkpoint to a later one the notifications and the heap stay as they
// were (kept, every faded text was stepped and drawn for ever, and the
// frame's vertices grew with them).
TEST_F(SmallObjects, FadedNotificationsDoNotAccumulate) {
  gametest::RoomSetup setup;
  setup.withController = false;  // the line keeps its whole history
  Start(setup);
  auto notifications = [] {
    int n = 0;
    for (CInstance* i = g_RunRoom->m_Active.first; i; i = i->m_pNext)
      if (i->IsLive() && i->m_objectIndex == OBJ_textdisplay) n++;
    return n;
  };
  // Unrecorded: the calls of thousands of frames would fill the heap themselves.
  struct Unrecorded {
    Unrecorded() { gametest::g_RecordCalls = false; }
    ~Unrecorded() { gametest::g_RecordCalls = true; }
  } unrecorded;
  auto notifyEvery = [&](int frames, int every) {
    for (int k = 0; k < frames; k += every) {
      CreateNotification(nullptr, nullptr);
      Frames(every);
    }
  };
  notifyEvery(1000, 20);
  const int settled = notifications();
  const size_t heap = HeapInUse();
  EXPECT_LE(settled, 200 / 20 + 1);
  notifyEvery(3000, 20);
  EXPECT_EQ(notifications(), settled);
  EXPECT_LT(HeapInUse(), heap + 16 * 1024) << (HeapInUse() - heap) << " bytes more";
}

// A text created in the end-step phase gets no end step in that frame: it is
// drawn at (296, 180).
void CreateTextOnce(CInstance* self, CInstance* other, RValue*, int32_t, RValue**) {
  static int frames = 0;
  if (++frames != 3) return;
  CreateNotification(self, other);
}

TEST_F(SmallObjects, TextCreatedInTheEndStepIsDrawnAtItsStart) {
  g_EventTable[E_tsl_Object_obj_buystock_Step_2].function = &CreateTextOnce;
  gametest::RoomSetup setup;
  setup.instances.push_back(At(OBJ_buystock, 0, 0, 100002));
  Start(setup);
  Frames(2);
  gametest::g_Calls.clear();
  Frames(1);
  const auto draws = CallsOf("draw_text");
  const gametest::Call* made = nullptr;
  for (const auto& c : draws)
    if (c.texts[2].empty() && c.colour == 0x808080u) made = &c;
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->reals[0], 296.0);
  EXPECT_EQ(made->reals[1], 180.0);
  EXPECT_EQ(made->alpha, 255);
}

TEST_F(SmallObjects, ButtonKeepsItsPlaceInTheView) {
  gametest::RoomSetup setup;
  setup.instances.push_back(At(OBJ_button, 100, 40, 100002));
  Start(setup);
  CInstance* button = Find(100002);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(Real(button, V_xoffset), 100.0);
  EXPECT_EQ(Real(button, V_yoffset), 40.0);
  for (int i = 0; i < 3; ++i) {
    Frames(20);
    EXPECT_FLOAT_EQ(float(Builtin(button, BV_x)), float(ViewX() + 100));
    EXPECT_FLOAT_EQ(float(Builtin(button, BV_y)), float(ViewY() + 40));
  }
  EXPECT_NE(ViewX(), -360.0);  // the camera has moved
}

TEST_F(SmallObjects, ButtonWithoutACamera) {
  gametest::RoomSetup setup;
  setup.viewCamera = false;
  setup.withController = false;
  setup.instances.push_back(At(OBJ_button, 100, 40, 100002));
  Start(setup);
  Frames(1);
  CInstance* button = Find(100002);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(Builtin(button, BV_x), 99.0);
  EXPECT_EQ(Builtin(button, BV_y), 39.0);
}

}  // namespace
