// The variable-name registry on its own: ids for names, names for ids.
#include <gtest/gtest.h>

#include <string>

#include "Files/Code/VariableNames.h"
#include "Platform/GameData.h"
#include "support/FixtureBuiltinVariables.h"

namespace {

// Exercises the registry that maps variable names to ids and back. Each test starts from a reset
// registry with the new code format on and the fixture's built-ins in place, and the teardown
// undoes all three because they are global state. Built-ins keep their small index as id, while
// names stored in a slot get 100000 plus the slot. The tests add names first and then check the
// ids through the find, name and lookup calls.
struct VariableNamesTest : ::testing::Test {
  void SetUp() override {
    Code_Variable_ResetForTests();
    g_NewCodeFormat = true;
    UseFixtureBuiltinVariables();  // "score" is built-in variable 4
    Code_Variable_Init(1, 4, 2);
  }
  void TearDown() override {
    Code_Variable_ResetForTests();
    g_NewCodeFormat = false;
    Variable_BuiltIn_Clear();
  }
};

}  // namespace

TEST_F(VariableNamesTest, AddByKind) {
  // The second argument selects the kind and the third gives the slot, so slot 0 becomes 100000
  // and slot 2 below becomes 100002.
  EXPECT_EQ(Code_Variable_Add("money", -1, 0), 100000);
  EXPECT_EQ(Code_Variable_Add("stage", -5, 2), 100002);
  EXPECT_EQ(Code_Variable_Add("counter", -16, 3), 100003);
  EXPECT_EQ(Code_Variable_Add("i", -7, 1), 100001);  // locals: nothing stored
  EXPECT_EQ(Code_Variable_Find("i"), -1);
  EXPECT_EQ(Code_Variable_Add("score", -6, -6), 4);  // a built-in keeps its index
  EXPECT_EQ(Code_Variable_Add("money", -6, -6), 100000);  // already mapped
  // A name not known yet gets 1000000 plus the given index under -6. Slot 1 is still free for it,
  // since "i" above stored nothing.
  EXPECT_EQ(Code_Variable_Add("mystery", -6, 1), 1000001);
  EXPECT_STREQ(Code_Variable_Name(nullptr, -1, 100000), "money");
  EXPECT_STREQ(Code_Variable_Name(nullptr, -5, 100002), "stage");
  EXPECT_STREQ(Code_Variable_Name(nullptr, -1, 100001), "mystery");  // slot 1 holds the built-in-marked name
  EXPECT_STREQ(Code_Variable_Name(nullptr, -1, 1000001), "mystery");  // through the map search
  // One below the first slot id, so the number is taken for a built-in index, and no built-in has
  // it.
  EXPECT_STREQ(Code_Variable_Name(nullptr, -1, 99999), "<unknown built-in variable>");
  EXPECT_STREQ(Code_Variable_Name(nullptr, -1, 4), "score");
  EXPECT_STREQ(Code_Variable_Name(nullptr, -3, 100000), "<unknown variable>");
  EXPECT_STREQ(Code_Variable_Name(nullptr, 100005, 100000), "money");  // an instance id as scope
}

TEST_F(VariableNamesTest, GlobalNameListComesFirstForBuiltinMarkedNames) {
  Code_Variable_AddGlobalName("g_first");
  Code_Variable_AddGlobalName("g_second");
  // The result is the position in the global name list, counted from 0, not an id of the 100000
  // range.
  EXPECT_EQ(Code_Variable_Add("g_second", -6, -6), 1);
}

TEST_F(VariableNamesTest, IndicesOutsideEverySlotAreRefused) {
  EXPECT_LT(Code_Variable_Add("neg", -1, -1), 0);
  EXPECT_LT(Code_Variable_Add("huge", -5, VARIABLE_MAX_INDEX), 0);
  // Refused even though this kind stores no name: adding 100000 to the largest 32-bit integer
  // would overflow.
  EXPECT_LT(Code_Variable_Add("huge_local", -7, 0x7FFFFFFF), 0);
  EXPECT_LT(Code_Variable_Add("huge_builtin", -6, 0x7FFFFFFF), 0);
  EXPECT_EQ(Code_Variable_Add("arguments", -1, VARIABLE_ARGUMENTS_INDEX), VARIABLE_ARGUMENTS_ID);
  EXPECT_LT(Code_Variable_InstanceNameCount(), 10);  // not grown for "arguments"
  EXPECT_STREQ(Code_Variable_Name(nullptr, -1, VARIABLE_ARGUMENTS_ID), "arguments");
}

TEST_F(VariableNamesTest, FindAllocFillsHolesThenAppends) {
  Code_Variable_Add("a", -1, 0);
  Code_Variable_Add("c", -1, 2);
  const int b = Code_Variable_FindAlloc("b");
  EXPECT_EQ(b, 100001);  // the hole at slot 1
  // Asking again must return the id already given instead of taking another slot.
  EXPECT_EQ(Code_Variable_FindAlloc("b"), b);
  EXPECT_EQ(Code_Variable_FindAlloc("d"), 100003);
  EXPECT_EQ(Code_Variable_Find("d"), 100003);
  EXPECT_EQ(Code_Variable_FindForObject(nullptr, "d"), 100003);
  EXPECT_STREQ(Code_Variable_Name(nullptr, -1, 100001), "b");
}

TEST_F(VariableNamesTest, LegacyGlobalsSurviveInit) {
  EXPECT_EQ(Code_Variable_AddGlobal("score"), 4);
  EXPECT_EQ(Code_Variable_AddGlobal("alpha"), 100000);
  EXPECT_EQ(Code_Variable_AddGlobal("beta"), 100001);
  EXPECT_EQ(Code_Variable_AddGlobal("alpha"), 100000);
  // Init must leave the legacy list alone. Were it emptied, "beta" would be added as the first
  // name and get 100000.
  Code_Variable_Init(0, 0, 0);
  EXPECT_EQ(Code_Variable_AddGlobal("beta"), 100001);
  g_NewCodeFormat = false;  // older data names ids from the legacy list
  EXPECT_STREQ(Code_Variable_Name(nullptr, -1, 100001), "beta");
  // Two names were added, at 100000 and 100001, so this id is just past the end of the legacy
  // list.
  EXPECT_STREQ(Code_Variable_Name(nullptr, -1, 100002), "<unknown variable>");
}

TEST_F(VariableNamesTest, DebuggerLookup) {
  Code_Variable_Add("money", -1, 0);
  EXPECT_EQ(Code_Variable_Lookup("score", 2), 4);
  EXPECT_EQ(Code_Variable_Lookup("money", 1), 100000);
  EXPECT_EQ(Code_Variable_Lookup("money", 4), 100000);
  // The same second argument found the built-in "score" above, but it does not reach "money",
  // which is stored in a slot.
  EXPECT_EQ(Code_Variable_Lookup("money", 2), -1);  // no bytecode running
  EXPECT_EQ(Code_Variable_Lookup("nothing", 0), -1);
}
