/*
 * Calls the script-facing instance functions as the interpreter would, with an argument array and
 * a result value, and checks the numbers they give back. A helper packs real arguments for most
 * calls; the region test builds its own because it passes arrays. The last test checks which
 * functions are registered with and without layer mode.
 */
#include <gtest/gtest.h>

#include <string>

#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"
#include "Files/Instance/Instance_Command.h"
#include "Files/Run/Run_InstanceBuiltins.h"
#include "Platform/Console.h"
#include "Platform/EngineSettings.h"
#include "support/CaptureConsole.h"
#include "support/InstanceFixture.h"

namespace {

class InstanceBuiltinsTest : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    AddObject(0, "a");
    On(0, EVENT_DESTROY, 0, "destroy");
    On(0, EVENT_CLEANUP, 0, "cleanup");
    Link();
  }
  // Passes self as other too, and presets the result to undefined. There is room for at most eight
  // reals.
  RValue Call(void (*f)(RValue*, CInstance*, CInstance*, int32_t, RValue*), CInstance* self,
              std::initializer_list<double> reals) {
    RValue args[8];
    int n = 0;
    for (double d : reals) RValue_SetReal(&args[n++], d);
    RValue result;
    RValue_SetUndefined(&result);
    f(&result, self, self, n, args);
    return result;
  }
};

// A second argument of 0 leaves out the destroy event but not the clean-up. Afterwards both
// instances are marked deleted, so the existence query for object 0 gives 0.
TEST_F(InstanceBuiltinsTest, DestroyWithFalseRunsOnlyCleanUp) {
  CInstance* a = Command_InstanceCreate(0, 0, 0);
  CInstance* b = Command_InstanceCreate(0, 0, 0);
  Call(F_InstanceDestroy, a, {static_cast<double>(b->m_id), 0.0});
  EXPECT_EQ(Log(), "cleanup");
  EXPECT_TRUE(b->m_instFlags & INSTANCE_FLAG_DELETED);
  ClearLog();
  Call(F_InstanceDestroy, a, {});  // default: self, with the destroy event
  EXPECT_EQ(Log(), "destroy cleanup");
  EXPECT_EQ(Call(F_InstanceExists, a, {0.0}).val, 0.0);
}

// Failures are told apart by value: a missing layer gives -4 and a console message, a missing
// object gives -1 when errors are suppressed.
TEST_F(InstanceBuiltinsTest, CreateResultsWhenNothingIsMade) {
  {
    CaptureConsole capture(&g_ReleaseConsole);
    RValue r = Call(F_InstanceCreateLayer, nullptr, {1, 2, 55, 0});
    EXPECT_EQ(r.Kind(), VALUE_REAL);
    EXPECT_EQ(r.val, -4.0);
    EXPECT_EQ(capture.text, "Specified layer does not exist\n");
  }

  g_ErrorSuppress = true;
  EXPECT_EQ(Call(F_InstanceCreateDepth, nullptr, {1, 2, 0, 9}).val, -1.0);
  g_ErrorSuppress = false;
  RValue made = Call(F_InstanceCreateDepth, nullptr, {1, 2, 0, 0});
  // The first id handed out is 100000, so the failed calls above used up none.
  EXPECT_EQ(made.val, 100000.0);
}

// The ids are 100000 at x 0 and 100001 at x 30. Target -1 is self, which counts as 1, or as 0
// without a self. From x 29 the second instance is 1 away and the first 29.
TEST_F(InstanceBuiltinsTest, QueriesAnswerNumbers) {
  CInstance* a = Command_InstanceCreate(0, 0, 0);
  Command_InstanceCreate(0, 30, 0);
  EXPECT_EQ(Call(F_InstanceNumber, a, {-1}).val, 1.0);
  EXPECT_EQ(Call(F_InstanceNumber, nullptr, {-1}).val, 0.0);
  EXPECT_EQ(Call(F_InstanceNumber, a, {0}).val, 2.0);
  EXPECT_EQ(Call(F_InstanceFind, a, {0, 1}).val, 100001.0);
  EXPECT_EQ(Call(F_InstanceFind, a, {0, 2}).val, -4.0);
  EXPECT_EQ(Call(F_InstanceNearest, a, {29, 0, 0}).val, 100001.0);
  // No instance matches object 3, and -4 is the answer for none.
  EXPECT_EQ(Call(F_InstanceFurthest, a, {29, 0, 3}).val, -4.0);
}

// Being on the keep list or the force list overrides what the region decides. Keeping is by
// instance id here, forcing by an object whose descendants are included.
TEST_F(InstanceBuiltinsTest, RegionSpecialForcesAndKeeps) {
  AddObject(1, "b");
  AddObject(2, "c", 1);
  Link();
  CInstance* self = Command_InstanceCreate(0, 0, 0);
  CInstance* inside = Command_InstanceCreate(0, 0, 0);  // in the region, kept by id
  // Clear of the region, forced through its parent; placed there too, since
  // reactivation recomputes its box from the position.
  CInstance* far = Command_InstanceCreate(2, 500, 500);
  CInstance* plain = Command_InstanceCreate(0, 0, 0);   // in the region, no list names it
  for (CInstance* i : {self, inside, plain}) {
    i->m_bboxLeft = i->m_bboxTop = 0;
    i->m_bboxRight = i->m_bboxBottom = 10;
  }
  far->m_bboxLeft = far->m_bboxTop = 500;
  far->m_bboxRight = far->m_bboxBottom = 510;
  RValue keep, force, e;
  RValue_Init(&keep);
  RValue_Init(&force);
  RValue_SetReal(&e, inside->m_id);
  RValue_SetIndexed(&keep, &e, 0);
  RValue_SetUndefined(&e);
  RValue_SetIndexed(&force, &e, 0);  // an undefined element names nothing
  RValue_SetReal(&e, 1);             // object "b", an ancestor of "c"
  RValue_SetIndexed(&force, &e, 1);
  ASSERT_EQ(keep.Kind(), VALUE_ARRAY);

  RValue args[8];
  // After the region's four numbers come the flags for deactivating inside it and for sparing
  // self; the keep and force lists follow as arguments 6 and 7.
  const double nums[] = {0, 0, 100, 100, 1, 1};
  for (int i = 0; i < 6; i++) RValue_SetReal(&args[i], nums[i]);
  args[6] = keep;
  args[7] = force;
  RValue result;
  RValue_Init(&result);
  F_InstanceDeactivateRegionSpecial(&result, self, self, 8, args);
  EXPECT_TRUE(self->IsLive());  // notme
  EXPECT_TRUE(inside->IsLive());
  EXPECT_FALSE(far->IsLive());
  EXPECT_FALSE(plain->IsLive());
  // Without the two lists only the region decides.
  Instance_ActivateAll();
  // The arrays still sit in args, but an argument count of 6 hides them: inside is now deactivated
  // and far, clear of the region, is left alone.
  F_InstanceDeactivateRegionSpecial(&result, self, self, 6, args);
  EXPECT_FALSE(inside->IsLive());
  EXPECT_TRUE(far->IsLive());
  RValue_Free(&keep);
  RValue_Free(&force);
}

// instance_create exists only outside layer mode, the others in both. The table is emptied each
// round so that the first round's entries cannot satisfy the second.
TEST_F(InstanceBuiltinsTest, RegistrationFollowsLayerMode) {
  for (bool layerMode : {false, true}) {
    Function_Free();
    g_LayerMode = layerMode;
    Instance_RegisterFunctions();
    int32_t id = -1;
    EXPECT_EQ(Code_Function_Find("instance_create", &id), !layerMode);
    EXPECT_TRUE(Code_Function_Find("instance_destroy", &id));
    BuiltinFunction* row = Function_GetRow(id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->routine, &F_InstanceDestroy);
    EXPECT_EQ(row->argCount, -1);
    EXPECT_TRUE(Code_Function_Find("instance_deactivate_region_special", &id));
    EXPECT_EQ(Function_GetRow(id)->argCount, 5);
  }
  // The function table and the mode are global, so both are reset for the tests that follow.
  Function_Free();
  g_LayerMode = false;
}

}  // namespace
