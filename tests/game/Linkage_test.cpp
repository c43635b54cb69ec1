// The compiled game's tables, their linking at load, and the frame every
// event function keeps (stack-trace record and current array owner).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Variable/Variable.h"
#include "game/GameFrame.h"
#include "tests/game/GameFixture.h"

using namespace game;

namespace {

TEST(GameTables, DescriptorCountsAndOrder) {
  CompiledGameDescriptor d{};
  CompiledGame_Describe(&d);
  EXPECT_EQ(d.embeddedData, nullptr);
  EXPECT_EQ(d.embeddedSize, 43789460u);
  EXPECT_EQ(d.instanceVarNameCount, 58);
  EXPECT_EQ(d.variableCount, 58);
  EXPECT_EQ(d.eventCount, 60);
  EXPECT_EQ(d.stackTraceHead, &g_StackTraceHead);
  int refs = 0;
  while (d.varRefs[refs]) ++refs;
  EXPECT_EQ(refs, 67);
  EXPECT_STREQ(d.varRefs[0]->name, "alpha");
  EXPECT_EQ(d.varRefs[20]->id, 100020);
  EXPECT_STREQ(d.varRefs[20]->name, "linevalue");
  EXPECT_STREQ(d.varRefs[57]->name, "yoffset");
  EXPECT_STREQ(d.varRefs[58]->name, "x");
  EXPECT_STREQ(d.varRefs[66]->name, "image_alpha");
  // The game's own names ascend in byte order, so a name lookup finds the id the code uses.
  for (int i = 1; i < 58; ++i) EXPECT_LT(std::strcmp(d.varRefs[i - 1]->name, d.varRefs[i]->name), 0) << i;
  int builtins = 0;
  while (d.builtinRefs[builtins]) ++builtins;
  EXPECT_EQ(builtins, 24);
  EXPECT_STREQ(d.builtinRefs[22]->name, "@@This@@");
  EXPECT_STREQ(d.events[0].name, "tsl_Room_Room1_Create");
  EXPECT_STREQ(d.events[5].name, "tsl_Object_obj_line_Create_0");
  EXPECT_STREQ(d.events[13].name, "tsl_Object_obj_line_PreCreate_0");
  EXPECT_STREQ(d.events[59].name, "tsl_Object_obj_button_PreCreate_0");
  EXPECT_EQ(d.events[60].name, nullptr);
  for (int i = 0; i < 60; ++i) {
    EXPECT_NE(d.events[i].function, nullptr);
    EXPECT_EQ(d.events[i].codeId->id, 100000 + i);
    EXPECT_STREQ(d.events[i].codeId->name, d.events[i].name);
  }
}

class GameLinkage : public GameTest {};

TEST_F(GameLinkage, LoadResolvesEveryReference) {
  Start();
  for (int i = 0; i < kGameVariableCount; ++i) EXPECT_EQ(g_VarRefs[i].id, 100000 + i) << g_VarRefs[i].name;
  for (int i = kGameVariableCount; i < kVarRefCount; ++i) {
    EXPECT_GE(g_VarRefs[i].id, 0) << g_VarRefs[i].name;
    EXPECT_EQ(g_VarRefs[i].id, Variable_BuiltIn_Find(g_VarRefs[i].name)) << g_VarRefs[i].name;
  }
  for (int i = 0; i < kBuiltinRefCount; ++i) {
    ASSERT_GE(g_BuiltinRefs[i].index, 0) << g_BuiltinRefs[i].name;
    EXPECT_STREQ(Function_GetRow(g_BuiltinRefs[i].index)->name, g_BuiltinRefs[i].name);
  }
  for (int i = 0; i < kEventCount; ++i) EXPECT_EQ(g_EventTable[i].codeId->id, 100000 + i);
  EXPECT_EQ(g_StackTraceHead, nullptr);
}

// Room1's creation code asks for full screen when the game starts.
TEST_F(GameLinkage, Room1StartsInFullScreen) {
  Start();
  const auto calls = gametest::CallsOf("window_set_fullscreen");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].reals, std::vector<double>{1});
}

// An error in an event reached from another event reports both frames,
// innermost first; the head and the array owner are back afterwards.
TEST_F(GameLinkage, NestedErrorReportsBothFramesAndRestores) {
  Start();
  CInstance* line = Controller();
  ASSERT_NE(line, nullptr);
  RValue_AssignString(line->GetVarRef(V_xoffset), "left");  // a number plus a text fails
  g_StackTraceHead = nullptr;
  const int64_t owner = Array_SetCurrentOwner(4242);
  bool thrown = false;
  try {
    Frame outer("tsl_Object_obj_upgradebutton_Step_2", line, line);
    outer.Line(2);
    tsl_Object_obj_button_Step_2(line, line, nullptr, 0, nullptr);
  } catch (const QBTSLException&) {
    thrown = true;
  }
  EXPECT_TRUE(thrown);
  EXPECT_EQ(g_StackTraceHead, nullptr);
  EXPECT_EQ(g_CurrentArrayOwner, 4242);
  Array_SetCurrentOwner(owner);
  const ErrorReportRecord& r = Error_LastReport();
  EXPECT_EQ(r.script, "tsl_Object_obj_button_Step_2");
  EXPECT_EQ(r.stack, (std::vector<std::string>{"tsl_Object_obj_button_Step_2 (line 1)",
                                               "tsl_Object_obj_upgradebutton_Step_2 (line 2)"}));
}

}  // namespace
