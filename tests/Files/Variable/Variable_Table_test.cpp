/*
 * Checks two variable stores: the table of built-in variables, where a name maps to an index, and
 * the global variables, which are read and written by index and saved to a buffer. The built-in
 * tests fill the table, look names up and compare indices, limits and reported messages. The
 * global tests register names first, then allocate the object that holds the values, and only then
 * read or write. Both stores are process-wide state, so each test has to undo what it sets up.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VariableNames.h"
#include "Files/Variable/Variable.h"
#include "Platform/GameData.h"
#include "support/ScriptedDialog.h"
#include "support/TestBuffers.h"

namespace {

class VariableTable : public ::testing::Test {
 protected:
  // Empties the built-in table after each test, so the next one can count on its first add getting
  // index 0.
  void TearDown() override { Variable_BuiltIn_Clear(); }
  ScriptedDialogScope dialog;
  // Bound to a member of dialog, so it must stay declared after it: members are initialised in
  // declaration order.
  const std::vector<std::string>& g_messages = dialog.backend.messages;
};

// Getter stub that fills the table's getter argument; the tests only look names up and never read
// a value through it.
bool NoGet(CInstance*, int32_t, RValue* out) {
  RValue_SetReal(out, 0);
  return true;
}

TEST_F(VariableTable, InstanceVariablesComeFirstThenGlobalsThenTheSystemSix) {
  Variable_BuiltIn_Init();
  EXPECT_EQ(Variable_BuiltIn_Find("x"), 0);
  EXPECT_EQ(Variable_BuiltIn_Find("y"), 1);
  // Indices 0 to 88 belong to instance variables, so 89 is both their count and the index of the
  // first global.
  EXPECT_EQ(g_BuiltinVariableFirstGlobal, 89);
  EXPECT_EQ(Variable_BuiltIn_Find("argument_relative"), 89);
  EXPECT_EQ(Variable_BuiltIn_Find("sequence_instance"), 88);
  EXPECT_LT(Variable_BuiltIn_Find("phy_col_normal_y"), 89);
  EXPECT_EQ(Variable_BuiltIn_Find("browser_height"), g_BuiltinVariableCount - 1);
  EXPECT_EQ(Variable_BuiltIn_Find("os_type"), g_BuiltinVariableCount - 6);
  EXPECT_EQ(Variable_BuiltIn_Find("no_such_variable"), -1);
  // Every name maps back to its own index, and the variable-name registry asks this table.
  for (int32_t i = 0; i < g_BuiltinVariableCount; i++)
    EXPECT_EQ(Variable_BuiltIn_Find(g_BuiltinVariables[i].name), i) << g_BuiltinVariables[i].name;
  EXPECT_EQ(Code_Variable_Lookup("view_camera", 0), Variable_BuiltIn_Find("view_camera"));
  EXPECT_STREQ(Code_Variable_Name(nullptr, -1, Variable_BuiltIn_Find("mouse_x")), "mouse_x");
  // Read-only variables have no setter.
  EXPECT_FALSE(g_BuiltinVariables[Variable_BuiltIn_Find("id")].canSet);
  EXPECT_TRUE(g_BuiltinVariables[Variable_BuiltIn_Find("x")].canSet);
}

TEST_F(VariableTable, TheFiveHundredAndFirstAddIsRefused) {
  // The names run from v0 to v499. Each string is a temporary that is gone once its statement
  // ends.
  for (int i = 0; i < BUILTIN_VARIABLE_MAX; i++)
    Variable_BuiltIn_Add(("v" + std::to_string(i)).c_str(), NoGet, nullptr);
  EXPECT_TRUE(g_messages.empty());
  Variable_BuiltIn_Add("one_too_many", NoGet, nullptr);
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0], "INTERNAL ERROR: Adding too many variables");
  EXPECT_EQ(g_BuiltinVariableCount, BUILTIN_VARIABLE_MAX);
  EXPECT_EQ(Variable_BuiltIn_Find("one_too_many"), -1);
  EXPECT_EQ(Variable_BuiltIn_Find("v499"), 499);
}

TEST_F(VariableTable, NamesOutsideTheTableAndRepeatedNames) {
  Variable_BuiltIn_Add("a", NoGet, nullptr);
  Variable_BuiltIn_Add("b", NoGet, nullptr);
  Variable_BuiltIn_Add("a", NoGet, nullptr);
  // The adds took indices 0, 1 and 2. The repeated name gets a new entry instead of replacing
  // entry 0, and the lookup returns the newer one.
  EXPECT_EQ(Variable_BuiltIn_Find("a"), 2);
  EXPECT_EQ(Variable_BuiltIn_Find("b"), 1);
  EXPECT_STREQ(Variable_BuiltIn_GetName(-1), "<unknown built-in variable>");
  // With three entries the last valid index is 2, so 3 is the first one past the end.
  EXPECT_STREQ(Variable_BuiltIn_GetName(3), "<unknown built-in variable>");
  EXPECT_STREQ(Variable_BuiltIn_GetName(1), "b");
  Variable_BuiltIn_Clear();
  EXPECT_EQ(g_BuiltinVariableCount, 0);
  EXPECT_EQ(Variable_BuiltIn_Find("a"), -1);
}

TEST_F(VariableTable, GlobalsAndTheirFlagsRoundTripThroughSaveData) {
  // Two globals with the ids the loader gives the variable chunk's names.
  Code_Variable_Init(2, 0, 0);
  const int lives = Code_Variable_Add("lives_left", VARIABLE_KIND_GLOBAL, 0);
  const int title = Code_Variable_Add("title", VARIABLE_KIND_GLOBAL, 1);
  ASSERT_EQ(lives, 100000);
  ASSERT_EQ(title, 100001);
  // The count lives in shared game data, so it is put back at the end.
  const int savedGlobalCount = g_GameData.globalVariableCount;
  g_GameData.globalVariableCount = 2;
  g_GlobalObject = QBObjectBase_Alloc(2, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  Variable_Global_InitFlags();
  EXPECT_EQ(Variable_GlobalFlag(100000), 0);
  EXPECT_EQ(Variable_GlobalFlag(110000), 0);  // outside the table
  RValue v = RValue_MakeReal(3);
  Variable_Global_SetByIndex(lives, VARIABLE_NO_INDEX, &v);
  EXPECT_EQ(g_GlobalObject->GetSlot(lives)->flags, 7u);  // a new global gets attributes 7
  RValue_SetString(&v, "hello");
  Variable_Global_SetByIndex(title, VARIABLE_NO_INDEX, &v);
  // Releases only the local value; the global must still hold "hello" for the save below.
  RValue_Free(&v);

  GrowBuffer saved;
  Variable_Global_Save(&saved);
  // Wipes flags and values, so whatever is read after the load can only have come from the buffer.
  Variable_Global_FreeFlags();
  RValue_Free(g_GlobalObject->GetSlot(lives));
  RValue_Free(g_GlobalObject->GetSlot(title));
  RValue_SetReal(g_GlobalObject->GetSlot(lives), 0);
  RValue_SetReal(g_GlobalObject->GetSlot(title), 0);
  // A global named after the save held nothing when it was made.
  const int later = Code_Variable_FindAlloc("named_later");
  ASSERT_GE(later, 100002);
  // The 5 must not survive: the snapshot holds two globals, and loading it turns this third one
  // back to unset.
  RValue_SetReal(g_GlobalObject->GetSlot(later), 5);

  ReadBuffer in(saved.Bytes());
  EXPECT_TRUE(Variable_Global_Load(&in));
  RValue r;
  RValue_Init(&r);
  ASSERT_TRUE(Variable_Global_GetByIndex(lives, VARIABLE_NO_INDEX, &r, false, false));
  EXPECT_EQ(r.val, 3.0);
  ASSERT_TRUE(Variable_Global_GetByIndex(title, VARIABLE_NO_INDEX, &r, false, false));
  EXPECT_STREQ(RValue_GetString(&r), "hello");
  RValue_Free(&r);
  EXPECT_EQ(g_GlobalObject->GetSlot(later)->Kind(), VALUE_UNSET);
  EXPECT_EQ(Variable_GlobalFlag(109999), 0);

  // A snapshot holding fewer globals than the game has, or a flag length the
  // data cannot hold, is refused.
  g_GameData.globalVariableCount = 3;
  ReadBuffer again(saved.Bytes());
  {
    ErrorSuppressScope suppress;
    EXPECT_FALSE(Variable_Global_Load(&again));
    EXPECT_STREQ(Error_LastReportText(), "Save game format has changed");
  }
  g_GameData.globalVariableCount = 2;
  // The count matches the snapshot again, so this load is refused for its missing last eight bytes
  // and not for the count.
  ReadBuffer truncated(saved.Bytes().data(), saved.Bytes().size() - 8);
  {
    ErrorSuppressScope suppress;
    EXPECT_FALSE(Variable_Global_Load(&truncated));
  }
  g_GameData.globalVariableCount = savedGlobalCount;
  GC_FreeObject(g_GlobalObject, false);
  g_GlobalObject = nullptr;
  Variable_Global_FreeFlags();
  Code_Variable_Free();
}

// Never called; the test below only compares its address.
void Spawn(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetReal(result, 1); }

TEST_F(VariableTable, AnUnsetGlobalNamedLikeAFunctionReadsAsAReferenceToIt) {
  Code_Variable_Init(2, 0, 0);
  // The two names take slots 0 and 1, which the reads below pass as plain indices.
  Code_Variable_AddGlobalName("spawn_enemy");
  Code_Variable_AddGlobalName("plain");
  Function_Add("spawn_enemy", &Spawn, 0);
  g_GlobalObject = QBObjectBase_Alloc(2, VALUE_UNSET, OBJECT_KIND_PLAIN, true);
  RValue r;
  RValue_Init(&r);
  Variable_Global_GetByIndex(0, VARIABLE_NO_INDEX, &r, false, false);
  ASSERT_EQ(r.Kind(), VALUE_OBJECT);
  ASSERT_EQ(r.pObj->m_kind, OBJECT_KIND_SCRIPTREF);
  EXPECT_EQ(static_cast<CScriptRef*>(r.pObj)->m_callBuiltin, &Spawn);
  // Resets r without freeing it; the script reference it held is left to GC_FreeAllObjects.
  RValue_Init(&r);
  Variable_Global_GetByIndex(1, VARIABLE_NO_INDEX, &r, false, false);
  // No function is called "plain", so the unset value comes back unchanged.
  EXPECT_EQ(r.Kind(), VALUE_UNSET);
  GC_FreeAllObjects();
  g_GlobalObject = nullptr;
  Function_Free();
  Code_Variable_Free();
}

}  // namespace
