// The drag-and-drop action built-ins: the registration table, the relative
// switch, the error texts and the state the actions keep.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_Families.h"
#include "Files/Object/EventDispatch.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Variable/Variable_Globals.h"
#include "Platform/Random.h"
#include "support/BuiltinCall.h"
#include "support/InstanceFixture.h"

namespace {

RValue Text(const char* text) {
  RValue v;
  RValue_Init(&v);
  RValue_SetString(&v, text);
  return v;
}

class ActionTest : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    AddObject(0, "a");
    AddObject(1, "b");
    On(0, 7, 6, "no lives");
    On(0, 7, 9, "no health");
    Link();
    Function_Free();
    Function_Action_Register();
    g_ArgumentRelative = false;
    g_Lives = 3;
    g_Health = 100;
    g_Score = 0;
    Random_SetSeed(20261218);
  }
  void TearDown() override {
    g_ArgumentRelative = false;
    Function_Action_Register();  // forgets the private system before the table goes
    ParticleSystem_FreeAll();
    Function_Free();
    InstanceFixture::TearDown();
  }
  double Call(const char* name, CInstance* self, std::vector<double> args) {
    return CallBuiltinWithReals(name, self, self, args).val;
  }
  // Calls with values and no instance; the result slot starts as real 7.
  RValue CallValues(const char* name, std::vector<RValue> args) {
    return CallBuiltinWithValues(name, std::move(args), RValue_MakeReal(7));
  }
};

TEST_F(ActionTest, OneTableOf136NamesOver126Routines) {
  ASSERT_EQ(Function_GetCount(), 136);
  std::set<std::string> names;
  std::set<BuiltinRoutine> routines;
  for (int32_t i = 0; i < Function_GetCount(); ++i) {
    const char* name;
    BuiltinRoutine routine;
    int32_t argc;
    Function_GetInfo(i, &name, &routine, &argc);
    EXPECT_TRUE(names.insert(name).second) << name;
    EXPECT_EQ(std::string(name).rfind("action_", 0), 0u) << name;
    routines.insert(routine);
  }
  EXPECT_EQ(routines.size(), 126u);
  const char* first;
  BuiltinRoutine routine, last;
  int32_t argc;
  Function_GetInfo(135, &first, &last, &argc);
  EXPECT_STREQ(first, "action_effect");
  Function_GetInfo(0, &first, &routine, &argc);
  EXPECT_STREQ(first, "action_path_old");
  // The retired names accept their arguments, do nothing and leave the result.
  for (const char* retired : {"action_path_old", "action_draw_font", "action_draw_font_old", "action_fill_color",
                              "action_fill_colour", "action_line_color", "action_line_colour", "action_highscore"}) {
    int32_t id = -1;
    ASSERT_TRUE(Code_Function_Find(retired, &id));
    const char* name;
    BuiltinRoutine call;
    int32_t count;
    Function_GetInfo(id, &name, &call, &count);
    RValue args[6] = {RValue_MakeReal(1), RValue_MakeReal(2), RValue_MakeReal(3),
                      RValue_MakeReal(4), RValue_MakeReal(5), RValue_MakeReal(6)};
    RValue r = RValue_MakeReal(7);
    call(&r, nullptr, nullptr, count, args);
    EXPECT_EQ(r.val, 7.0) << retired;
    EXPECT_EQ(call, routine) << retired;  // one empty routine
  }
}

TEST_F(ActionTest, RelativeMovesAndEventsStartAbsolute) {
  CInstance* me = m_room->CreateInstance(100, 50, 0);
  Call("action_set_relative", me, {1});
  Call("action_move_to", me, {10, 0});
  EXPECT_EQ(me->m_x, 110.0f);
  EXPECT_EQ(me->m_y, 50.0f);
  // An event runs with the flag clear, and the caller gets it back.
  bool seenRelative = true;
  On(1, 0, 0, "create", [&](CInstance* self, CInstance*) {
    seenRelative = g_ArgumentRelative;
    Call("action_move_to", self, {10, 0});
  });
  Link();
  CInstance* b = m_room->CreateInstance(300, 300, 1);
  Perform_Event(b, b, 0, 0);
  EXPECT_FALSE(seenRelative);
  EXPECT_EQ(b->m_x, 10.0f);
  EXPECT_TRUE(g_ArgumentRelative);
  Call("action_set_relative", me, {0});
  Call("action_move_to", me, {10, 0});
  EXPECT_EQ(me->m_x, 10.0f);
}

TEST_F(ActionTest, RelativeAlarmAddsOnlyToARunningAlarm) {
  CInstance* me = m_room->CreateInstance(0, 0, 0);
  Call("action_set_relative", me, {1});
  me->SetAlarm(0, -1);
  Call("action_set_alarm", me, {30, 0});
  EXPECT_EQ(me->GetAlarm(0), 30);
  me->SetAlarm(1, 5);
  Call("action_set_alarm", me, {30, 1});
  EXPECT_EQ(me->GetAlarm(1), 35);
  Call("action_set_relative", me, {0});
  Call("action_set_alarm", me, {30, 1});
  EXPECT_EQ(me->GetAlarm(1), 30);
}

TEST_F(ActionTest, MoveReadsAKeypadOfNineCharacters) {
  CInstance* me = m_room->CreateInstance(0, 0, 0);
  me->SetDirection(90);
  me->SetSpeed(3);
  CallBuiltinWithValues("action_move", {Text("000000000"), RValue_MakeReal(4)}, RValue_MakeReal(0));
  EXPECT_EQ(me->m_speed, 3.0f);  // no '1': nothing changes
  int32_t id = -1;
  ASSERT_TRUE(Code_Function_Find("action_move", &id));
  auto move = [&](const char* dirs, double speed) {
    RValue args[2] = {Text(dirs), RValue_MakeReal(speed)};
    RValue* ptrs[2] = {&args[0], &args[1]};
    RValue result;
    RValue_Init(&result);
    Function_CallBuiltin(me, me, &result, 2, id, ptrs);
    RValue_Free(&args[0]);
  };
  move("000010000", 4);
  EXPECT_EQ(me->m_speed, 0.0f);
  EXPECT_EQ(me->m_direction, 0.0f);
  move("000000010", 4);  // index 7: up
  EXPECT_EQ(me->m_speed, 4.0f);
  EXPECT_EQ(me->m_direction, 90.0f);
  move("100000000", 2);  // index 0: down-left
  EXPECT_EQ(me->m_direction, 225.0f);
  EXPECT_THROW(move("111", 4), QBTSLException);
  EXPECT_EQ(Error_LastReport().message.find("Wrong argument to action_move()."), 0u);
  EXPECT_THROW(Call("action_move", me, {111111111, 4}), QBTSLException);  // a number is no text
}

TEST_F(ActionTest, LivesAndHealthEventsFireOnceWhenCrossingTheLimit) {
  m_room->CreateInstance(0, 0, 0);
  Call("action_set_life", nullptr, {0});
  EXPECT_EQ(Log(), "no lives");
  Call("action_set_life", nullptr, {0});
  EXPECT_EQ(Log(), "no lives");
  EXPECT_EQ(Call("action_if_life", nullptr, {0, 0}), 1.0);
  ClearLog();
  Call("action_set_health", nullptr, {0});
  Call("action_set_health", nullptr, {-5});
  EXPECT_EQ(Log(), "no health");
  g_ArgumentRelative = true;
  Call("action_set_score", nullptr, {5});
  Call("action_set_score", nullptr, {5});
  EXPECT_EQ(g_Score, 10);
  EXPECT_EQ(Call("action_if_score", nullptr, {20, 1}), 1.0);
  EXPECT_EQ(Call("action_if_score", nullptr, {20, 2}), 0.0);
}

TEST_F(ActionTest, DiceNumbersAndVariables) {
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(Call("action_if_dice", nullptr, {1}), 1.0);
    EXPECT_EQ(Call("action_if_dice", nullptr, {0.5}), 1.0);
  }
  m_room->CreateInstance(0, 0, 1);
  m_room->CreateInstance(0, 0, 1);
  EXPECT_EQ(Call("action_if_number", nullptr, {1, 3, 1}), 1.0);
  m_room->CreateInstance(0, 0, 1);
  EXPECT_EQ(Call("action_if_number", nullptr, {1, 3, 1}), 0.0);
  EXPECT_EQ(Call("action_if_number", nullptr, {1, 3, 0}), 1.0);
  EXPECT_EQ(Call("action_if_variable", nullptr, {1, 2, 1}), 1.0);
  EXPECT_EQ(Call("action_if_variable", nullptr, {2, 2, 4}), 1.0);
  EXPECT_EQ(Call("action_if_variable", nullptr, {2, 2, 2}), 0.0);
  EXPECT_EQ(Call("action_if_variable", nullptr, {2, 2 + 1e-7, 0}), 1.0);  // within the epsilon
  RValue r = CallValues("action_if", {Text("kept")});
  EXPECT_STREQ(RValue_GetString(&r), "kept");
  RValue_Free(&r);
}

TEST_F(ActionTest, EmittersMustBeCreatedFirst) {
  Call("action_partsyst_create", nullptr, {0});
  EXPECT_THROW(Call("action_partemit_burst", nullptr, {3, 0, 10}), QBTSLException);
  EXPECT_EQ(Error_LastReport().message.find("The particle emitter must first be created."), 0u);
  EXPECT_THROW(Call("action_partemit_stream", nullptr, {3, 0, 10}), QBTSLException);
  Call("action_parttype_create_old", nullptr, {0, 0, 1, 2, 255, 0});
  Call("action_parttype_life", nullptr, {0, 5, 10});
  Call("action_partemit_create", nullptr, {3, 0, 0, 10, 0, 10});
  Call("action_partemit_burst", nullptr, {3, 0, 10});
  Call("action_partemit_destroy", nullptr, {3});
  EXPECT_THROW(Call("action_partemit_burst", nullptr, {3, 0, 10}), QBTSLException);
  Call("action_partemit_create", nullptr, {3, 0, 0, 10, 0, 10});
  Call("action_partemit_burst", nullptr, {3, 0, 10});
  // Numbers outside the 16 slots stay outside them.
  Call("action_partemit_create", nullptr, {16, 0, 0, 10, 0, 10});
  Call("action_parttype_life", nullptr, {-1, 5, 10});
  EXPECT_THROW(Call("action_partemit_burst", nullptr, {99, 0, 10}), QBTSLException);
  Call("action_partsyst_destroy", nullptr, {});
  Call("action_partsyst_clear", nullptr, {});
}

TEST_F(ActionTest, InstancesAndCaptions) {
  CInstance* me = m_room->CreateInstance(50, 50, 0);
  bool created = false;
  On(1, 0, 0, "made", [&](CInstance*, CInstance*) { created = true; });
  Link();
  g_ArgumentRelative = true;
  Call("action_create_object", me, {1, 10, 20});
  EXPECT_TRUE(created);
  EXPECT_EQ(Call("action_if_number", nullptr, {1, 1, 0}), 1.0);
  EXPECT_THROW(Call("action_create_object", me, {42, 0, 0}), QBTSLException);
  EXPECT_EQ(Error_LastReport().message.find("Creating instance for non-existing object: 42"), 0u);
  Call("action_create_object_random", me, {42, 43, 44, 45, 0, 0});  // none exists: nothing, no report

  std::vector<RValue> caption = {RValue_MakeReal(1), Text("Score: "), RValue_MakeReal(0), Text("Lives"),
                                 RValue_MakeReal(1), Text("HP")};
  CallValues("action_set_caption", std::move(caption));
  EXPECT_TRUE(g_CaptionsSet);
  EXPECT_TRUE(g_ShowScore);
  EXPECT_FALSE(g_ShowLives);
  EXPECT_TRUE(g_ShowHealth);
  ASSERT_NE(g_CaptionHealth, nullptr);
  EXPECT_STREQ(g_CaptionHealth->m_pString, "HP");
}

TEST_F(ActionTest, WebpageGoesThroughTheUrlLayer) {
  // Without a URL layer in this build the page cannot be opened: an error,
  // never a silent success.
  EXPECT_THROW(CallValues("action_webpage", {Text("https://example.invalid/")}), QBTSLException);
}

}  // namespace
