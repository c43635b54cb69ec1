// The controller obj_line: its state after creation, the line, the camera and
// the cooldown, the last stage, the quotes and the music, run headless frame
// by frame.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Files/Code/Array.h"
#include "Files/Code/RefString.h"
#include "game/GameFrame.h"
#include "tests/game/GameFixture.h"

using namespace game;
using gametest::CallsOf;

namespace {

// Tests set the controller's variables to just before the event they look at, run one frame, and
// read back the variables or the recorded library calls. Begin must come first, because each
// helper below works on the instance it stores in line.
class Controller : public GameTest {
 protected:
  CInstance* line = nullptr;
  void Begin(const gametest::RoomSetup& setup = {}) {
    Start(setup);
    // The qualification is needed: inside this class the plain name Controller means the class
    // itself, not the inherited method.
    line = GameTest::Controller();
    ASSERT_NE(line, nullptr);
  }
  RValue* V(int32_t id) { return Var(line, id); }
  double R(int32_t id) { return Real(line, id); }
  void SetReal(int32_t id, double d) {
    // The old value is released before the overwrite, since a variable may hold something other
    // than a plain number, such as an array or a string.
    RValue_Free(V(id));
    RValue_SetReal(V(id), d);
  }
  // Anything that is not an array gives -1, so a length check fails cleanly instead of reading
  // pArray from another kind of value.
  int32_t Length(const RValue* v) { return v->Kind() == VALUE_ARRAY ? v->pArray->m_length : -1; }
  // Checks neither kind nor bounds, so assert Length first. It also hides the fixture's own At,
  // which is why the last-stage test writes GameTest::At to describe instances.
  RValue* At(RValue* v, int32_t i) { return &v->pArray->m_items[i]; }
  // Replaces linearray by these values (index 0 first) and points arrayaddvar at the last.
  void SetLine(const std::vector<double>& values) {
    RValue_Free(V(V_linearray));
    RValue_SetUndefined(V(V_linearray));
    for (size_t i = 0; i < values.size(); ++i) {
      RValue* e = Array_GetForWrite(V(V_linearray), int32_t(i));
      RValue_SetReal(e, values[i]);
    }
    SetReal(V_arrayaddvar, double(values.size() - 1));
  }
};

TEST_F(Controller, CreateGivesTheFirstState) {
  Begin();
  RValue* a = V(V_linearray);
  ASSERT_EQ(Length(a), 6);
  // Only element 0 has its kind pinned and its val read directly; the others go through
  // RValue_ToReal, so their stored kind is left open.
  EXPECT_EQ(At(a, 0)->Kind(), uint32_t(VALUE_REAL));
  EXPECT_EQ(At(a, 0)->val, 0.0);
  for (int i = 1; i < 6; ++i) EXPECT_EQ(RValue_ToReal(At(a, i)), -100.0) << i;
  EXPECT_EQ(R(V_arrayaddvar), 5.0);
  // The count does not fit in 32 bits, so the kind is checked before v64 is read. The last-stage
  // test relies on this kind too.
  ASSERT_EQ(V(V_sacrifices)->Kind(), uint32_t(VALUE_INT64));
  EXPECT_EQ(V(V_sacrifices)->v64, 8000000000LL);
  RValue* quotes = V(V_smugline);
  ASSERT_EQ(Length(quotes), 3);
  EXPECT_EQ(Length(At(quotes, 0)), 15);
  EXPECT_EQ(Length(At(quotes, 1)), 14);
  EXPECT_EQ(Length(At(quotes, 2)), 14);
  EXPECT_EQ(Text(At(At(quotes, 2), 0)), "");
  EXPECT_EQ(At(At(quotes, 2), 0)->Kind(), uint32_t(VALUE_STRING));
  EXPECT_EQ(Text(At(At(quotes, 0), 8)), "Buy High, Sell Low...\nFeel the Flow!         \n...Wait.");
  EXPECT_EQ(Text(At(At(quotes, 1), 13)), "This is a butterfly effect...\nOf money!");
  struct Expect {
    int32_t id;
    double value;
  };
  // Spelling out Expect in the first element lets the compiler deduce the type of the braced ones
  // after it. A variable id less 100000 is its index in g_VarRefs, which names the variable that
  // failed.
  for (const Expect& e : {Expect{V_workers, 80}, {V_maxworkers, 200}, {V_money, 100}, {V_linevalue, -100},
                          {V_linecd, 15}, {V_movevariable, 4}, {V_decisioncd, 0}, {V_maxdecisioncd, 200},
                          {V_hirebasemodif, 10}, {V_smuglinecd, 600}, {V_audioon, 1}, {V_s1audio, -4},
                          {V_stage2fadeout, 0.6}, {V_stage3fadeout, 0.7}})
    EXPECT_EQ(R(e.id), e.value) << g_VarRefs[e.id - 100000].name;
  EXPECT_EQ(Text(V(V_musicstage)), "intro");
  // The intro music starts in the create event, before any step.
  const auto plays = CallsOf("audio_play_sound");
  ASSERT_EQ(plays.size(), 1u);
  // The arguments are sound, priority and loop flag: sound 4 is played once, not looped.
  EXPECT_EQ(plays[0].reals, (std::vector<double>{4, 1, 0}));
  EXPECT_EQ(R(V_introaudio), 400001.0);
  EXPECT_EQ(Builtin(line, BV_x), 0.0);
  EXPECT_EQ(Builtin(line, BV_y), -280.0);
}

TEST_F(Controller, FirstStepMovesTheCameraAndTheFifteenthMakesAPoint) {
  Begin();
  Frames(1);
  EXPECT_FLOAT_EQ(float(Builtin(line, BV_x)), 0.064f);
  EXPECT_FLOAT_EQ(float(Builtin(line, BV_y)), -278.38f);
  // With a view of 640 by 360, these offsets keep the controller at mid height and 40 pixels right
  // of the middle.
  EXPECT_FLOAT_EQ(float(ViewX()), float(Builtin(line, BV_x) - 360));
  EXPECT_FLOAT_EQ(float(ViewY()), float(Builtin(line, BV_y) - 180));
  EXPECT_EQ(R(V_linecd), 14.0);
  // The cooldown starts at 15, so 1 + 13 steps leave it at 1 with no new point. The next step adds
  // index 6, moves movevariable on by 4 and restarts the cooldown.
  Frames(13);
  EXPECT_EQ(R(V_arrayaddvar), 5.0);
  Frames(1);
  EXPECT_EQ(R(V_arrayaddvar), 6.0);
  EXPECT_EQ(R(V_linecd), 15.0);
  EXPECT_EQ(R(V_movevariable), 8.0);
  ASSERT_EQ(Length(V(V_linearray)), 7);
  EXPECT_EQ(RValue_ToReal(At(V(V_linearray), 6)), R(V_linevalue));
  const double step = R(V_linevalue) + 100;
  EXPECT_TRUE(step >= -2 && step <= 2) << step;
}

// The random step's bounds truncate toward zero on both sides.
TEST_F(Controller, RandomStepBoundsTruncate) {
  Begin();
  std::set<double> seen;
  // Each round restores all four inputs, since a step changes the value and the cooldown and lets
  // the bias decay. With 150 draws over four outcomes, missing one by chance is practically
  // impossible.
  for (int i = 0; i < 150; ++i) {
    SetReal(V_linevalue, -1000);
    SetReal(V_linecd, 1);
    SetReal(V_linemodif, 0.7);
    SetReal(V_linevisualdiv, 1);
    Frames(1);
    // This is the drop, not the change: -1 means the line rose by 1, and 2 means it fell by 2.
    seen.insert(-1000 - R(V_linevalue));
  }
  EXPECT_EQ(seen, (std::set<double>{-1, 0, 1, 2}));
}

// A new point above 0 puts the line at -1; exactly 0 stays.
TEST_F(Controller, LineFloor) {
  Begin();
  // With a random step of 0 the new point equals the value set here, so only the floor rule can
  // change it.
  for (const auto& c : {std::pair<double, double>{0.5, -1}, {0, 0}, {-3, -3}}) {
    SetReal(V_linevalue, c.first);
    SetReal(V_linecd, 1);
    SetReal(V_linemodif, 0.5);    // bounds trunc(0.3) and trunc(0.7): the step is 0
    SetReal(V_linevisualdiv, 0.1);
    Frames(1);
    EXPECT_EQ(R(V_linevalue), c.second) << c.first;
  }
}

TEST_F(Controller, CooldownCountsDownToZeroAndTheBiasDecays) {
  Begin();
  SetReal(V_decisioncd, 2);
  SetReal(V_linemodif, 10);
  Frames(1);
  EXPECT_EQ(R(V_decisioncd), 1.0);
  EXPECT_DOUBLE_EQ(R(V_linemodif), 9.9);
  // The first of these steps brings the cooldown from 1 to 0; the second shows that it stops there
  // and does not go negative.
  Frames(2);
  EXPECT_EQ(R(V_decisioncd), 0.0);
  SetReal(V_linemodiffalloff, 0.5);  // rate 0.005
  SetReal(V_linemodif, 10);
  Frames(1);
  EXPECT_DOUBLE_EQ(R(V_linemodif), 9.95);
}

// Kept at file scope because the event table holds plain function pointers, so the recorder cannot
// carry a reference to the fixture.
std::vector<int32_t> s_destroyed;
void RecordDestroy(CInstance* self, CInstance*, RValue*, int32_t, RValue**) { s_destroyed.push_back(self->m_objectIndex); }

class LastStage : public Controller {
 protected:
  // The sticker's create event stands in as the buttons' destroy event (no sticker is made here).
  void SetUp() override {
    Controller::SetUp();
    s_destroyed.clear();
    g_EventTable[E_tsl_Object_obj_sticker_Create_0].function = &RecordDestroy;
  }
  void TearDown() override {
    // The base teardown runs while the recorder is still installed, so any destroy event it sets
    // off is recorded rather than running the sticker's real create code. The table is global, so
    // the entry must then be put back for later tests.
    Controller::TearDown();
    g_EventTable[E_tsl_Object_obj_sticker_Create_0].function = &tsl_Object_obj_sticker_Create_0;
  }
};

TEST_F(LastStage, RemovesTheEconomyInOrder) {
  gametest::RoomSetup setup;
  setup.destroyEventCode = E_tsl_Object_obj_sticker_Create_0;
  int32_t id = 100002;
  // Ids follow the list order, from 100002 for mute to 100009 for sacrifice. The seven buttons
  // that go are listed in the reverse of the expected removal order, so creation order cannot
  // produce the right result by accident.
  for (int32_t object : {OBJ_mute, OBJ_overtime, OBJ_marketexperiment, OBJ_hireworkers, OBJ_upgradebutton,
                         OBJ_sellstock, OBJ_buystock, OBJ_sacrifice})
    setup.instances.push_back(GameTest::At(object, 10, 10, id++));
  setup.instances.push_back(GameTest::At(OBJ_sticker, 10, -280, id++));  // the sticker in view
  Begin(setup);
  s_destroyed.clear();  // the sticker's own create ran the recorder
  for (int32_t i = 100002; i < id; ++i) ASSERT_NE(Find(i), nullptr) << i;
  Frames(1);
  EXPECT_EQ(V(V_sacrifices)->Kind(), uint32_t(VALUE_INT64));  // not yet
  RValue_Free(V(V_sacrifices));
  RValue_SetReal(V(V_sacrifices), 0);
  Frames(1);
  for (int32_t i = 100002; i < 100009; ++i) EXPECT_EQ(Find(i), nullptr) << i;
  EXPECT_EQ(s_destroyed, (std::vector<int32_t>{OBJ_buystock, OBJ_sellstock, OBJ_upgradebutton, OBJ_hireworkers,
                                               OBJ_marketexperiment, OBJ_overtime, OBJ_mute}));
  CInstance* sacrifice = Find(100009);
  ASSERT_NE(sacrifice, nullptr);
  EXPECT_EQ(Real(sacrifice, V_xoffset), 320.0);
  EXPECT_EQ(Real(sacrifice, V_yoffset), 200.0);
  EXPECT_NE(Find(100010), nullptr);  // stickers stay
  EXPECT_EQ(V(V_sacrifices)->Kind(), uint32_t(VALUE_REAL));
  EXPECT_EQ(R(V_sacrifices), 1.0);
  EXPECT_EQ(R(V_workers), 1.0);
  EXPECT_EQ(R(V_laststage), 1.0);
  // It runs once.
  SetReal(V_sacrifices, 0);
  // A second run would set workers back to 1, so a surviving 5 proves there was none.
  SetReal(V_workers, 5);
  Frames(1);
  EXPECT_EQ(R(V_workers), 5.0);
}

TEST_F(Controller, QuoteCycle) {
  Begin();
  Frames(599);
  EXPECT_EQ(R(V_smuglinecd), 1.0);
  EXPECT_EQ(R(V_smugcopy), 0.0);
  Frames(1);  // the 600th step picks the quote
  EXPECT_EQ(R(V_smuglinecd), 0.0);
  EXPECT_EQ(R(V_smuglinepickx), 0.0);
  EXPECT_GE(R(V_smuglinepicky), 0.0);
  // Row 0 has 15 quotes, so 14 is the last valid index.
  EXPECT_LE(R(V_smuglinepicky), 14.0);
  EXPECT_EQ(R(V_smugcopy), 0.0);
  Frames(1);
  EXPECT_DOUBLE_EQ(R(V_smugcopy), 0.4);
  // The end of a quote.
  SetReal(V_smuglinecd, -599);
  // The clock keeps falling below 0 while a quote shows. One step from -599 ends the quote, clears
  // the typed length and sets the next wait to 1000.
  SetReal(V_smugcopy, 7);
  Frames(1);
  EXPECT_EQ(R(V_smuglinecd), 1000.0);
  EXPECT_EQ(R(V_smugcopy), 0.0);
  // A pick in stage 2 takes row 2 (14 entries).
  SetReal(V_smugstage, 2);
  // The pick is random, so one draw within the limit would prove little; setting the clock to 1
  // forces a new pick each frame.
  for (int i = 0; i < 40; ++i) {
    SetReal(V_smuglinecd, 1);
    Frames(1);
    EXPECT_EQ(R(V_smuglinepickx), 2.0);
    EXPECT_LE(R(V_smuglinepicky), 13.0);
  }
}

TEST_F(Controller, MusicStages) {
  Begin();
  // Drops the intro's play call from the create event, so only this frame's calls are counted.
  gametest::g_Calls.clear();
  Frames(1);  // the intro plays: its gain follows audioon
  auto gains = CallsOf("audio_sound_gain");
  ASSERT_EQ(gains.size(), 1u);
  // The arguments are sound, gain and fade time in milliseconds.
  EXPECT_EQ(gains[0].reals, (std::vector<double>{4, 1, 100}));
  EXPECT_TRUE(CallsOf("audio_play_sound").empty());

  // Nothing really plays here, so a sound ends only when the test takes it out of the playing set.
  gametest::g_Playing.erase(4);  // the intro ends: loop 0 starts
  gametest::g_Calls.clear();
  Frames(1);
  auto plays = CallsOf("audio_play_sound");
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].reals, (std::vector<double>{0, 1, 1}));
  EXPECT_EQ(Text(V(V_musicstage)), "loop");
  EXPECT_EQ(R(V_audio), 400002.0);

  // Stage 1: intro 7, the old loop fading.
  SetReal(V_smugstage, 1);
  SetReal(V_audioon, 0.5);
  gametest::g_Calls.clear();
  Frames(1);
  plays = CallsOf("audio_play_sound");
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].reals, (std::vector<double>{7, 1, 0}));
  EXPECT_EQ(Text(V(V_musicstage)), "intro");
  gains = CallsOf("audio_sound_gain");
  ASSERT_EQ(gains.size(), 1u);
  // The old loop still gets the full audioon gain of 0.5 in this frame, though stage1fadeout
  // stands at 0.99 by its end.
  EXPECT_EQ(gains[0].reals, (std::vector<double>{0, 0.5, 100}));
  EXPECT_DOUBLE_EQ(R(V_stage1fadeout), 0.99);
  gametest::g_Playing.erase(7);
  gametest::g_Calls.clear();
  Frames(1);
  plays = CallsOf("audio_play_sound");
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].reals, (std::vector<double>{6, 1, 1}));
  EXPECT_EQ(Text(V(V_musicstage)), "loop");
}

// A change to stage 1 while intro 4 plays starts loop 6 at once, without intro 7.
TEST_F(Controller, StageChangeDuringTheFirstIntro) {
  Begin();
  SetReal(V_smugstage, 1);
  gametest::g_Calls.clear();
  Frames(1);
  const auto plays = CallsOf("audio_play_sound");
  // A single play call rules out both intro 7 and loop 0 in this frame.
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].reals, (std::vector<double>{6, 1, 1}));
  EXPECT_EQ(Text(V(V_musicstage)), "loop");
  EXPECT_EQ(gametest::g_Playing.count(0), 0u);
}

}  // namespace
