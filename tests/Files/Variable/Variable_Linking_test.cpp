// The compiled game's built-in variable references are resolved through the
// table, and the resolved ids reach the accessors.
#include <gtest/gtest.h>

#include "Files/Code/VariableNames.h"
#include "Files/Runner/CompiledGame.h"
#include "tests/Files/Variable/VariableTestUtil.h"

namespace {

// The descriptor and its references are locals of the test and are gone when TearDown runs, so the
// game is detached before anything else is reset.
class VariableLinking : public VariableFixture {
 protected:
  void TearDown() override {
    CompiledGame_Detach();
    Code_Variable_ResetForTests();
    VariableFixture::TearDown();
  }
};

// References that start at -1 receive their table index, while "money", the game's own variable,
// keeps 100000. The count of 1 in the descriptor covers only "money"; the built-in references are
// not counted.
TEST_F(VariableLinking, BuiltInReferencesTakeTheirTableIndices) {
  CompiledVarRef money{"money", 100000};
  CompiledVarRef x{"x", -1};
  CompiledVarRef camera{"view_camera", -1};
  CompiledVarRef alpha{"image_alpha", -1};
  CompiledVarRef mouse{"mouse_x", -1};
  // A null pointer ends this list, as an entry of nulls ends the events.
  CompiledVarRef* refs[] = {&money, &x, &camera, &alpha, &mouse, nullptr};
  StackTraceRecord* head = nullptr;
  CompiledEventEntry events[] = {{nullptr, nullptr, nullptr}};
  CompiledGameDescriptor d{};
  d.instanceVarNameCount = 1;
  d.variableCount = 1;
  d.varRefs = refs;
  d.events = events;
  d.stackTraceHead = &head;
  CompiledGame_Attach(&d);
  GameData_RegisterCompiledVariables();
  EXPECT_EQ(x.id, Variable_BuiltIn_Find("x"));
  EXPECT_TRUE(GameData_LinkCompiledGame());
  EXPECT_EQ(money.id, 100000);
  EXPECT_EQ(x.id, 0);
  EXPECT_EQ(camera.id, Variable_BuiltIn_Find("view_camera"));
  EXPECT_EQ(alpha.id, Variable_BuiltIn_Find("image_alpha"));
  EXPECT_EQ(mouse.id, Variable_BuiltIn_Find("mouse_x"));

  AddObject(0, "obj_line");
  Link();
  CInstance* self = m_room->CreateInstance(1, 2, 0);
  RValue v = RValue_MakeReal(0.25);
  EXPECT_TRUE(Variable_SetValueOfObject(self, alpha.id, VARIABLE_NO_INDEX, &v));
  EXPECT_EQ(self->m_imageAlpha, 0.25f);
  RValue r;
  RValue_Init(&r);
  EXPECT_TRUE(Variable_GetValueOfObject(self, camera.id, 0, &r, false, false));
  EXPECT_EQ(r.Kind(), VALUE_REAL);
  // The value is stored through the instance's slot and read back through object 0, which shows
  // that both paths accept the linked id.
  RValue_SetReal(self->GetVarRef(money.id), 12);
  EXPECT_TRUE(Variable_GetValue(0, money.id, VARIABLE_NO_INDEX, &r, false, false));
  EXPECT_EQ(r.val, 12.0);
}

}  // namespace
