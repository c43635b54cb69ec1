// The named-constant table: its contents by layer mode and switches, and the
// two lookups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Constants.h"
#include "Files/Object/Object.h"
#include "Files/Option/Option_Main.h"
#include "Platform/GameData.h"
#include "support/ChunkFileHolder.h"
#include "support/ScriptedDialog.h"
#include "tools/datafile/DataFileWriter.h"
#include "tools/datafile/OptionsChunk.h"

namespace {

struct ConstantTableTest : ::testing::Test {
  // The old table is freed before the switches change and the new one is built after, because
  // Code_Constant_Init decides from them which rows to append. Freeing first also lets one test
  // build several tables in a row, as the count test does.
  void Build(bool layerMode, bool externalRestricted) {
    Code_Constant_Free();
    g_LayerMode = layerMode;
    g_ExternalCallsRestricted = externalRestricted;
    Code_Constant_Init();
  }
  void TearDown() override {
    Code_Constant_Free();
    g_LayerMode = false;
    g_ExternalCallsRestricted = false;
    ObjectRegistry_Free();
    Option_SetDefaults();
    g_GameData = GameDataState{};
  }
  // A miss must also write a real, since the kind is checked whether or not the name was found.
  // Callers that care about the difference pass found; the value alone can't tell, as "self" is
  // found with -1 and a miss gives -1 too.
  static double Get(const char* name, bool* found = nullptr) {
    RValue v{};
    const bool ok = Code_Constant_GetValue(name, &v);
    if (found) *found = ok;
    EXPECT_EQ(v.kind, VALUE_REAL);
    return v.val;
  }
};

}  // namespace

TEST_F(ConstantTableTest, CountsFollowLayerModeAndExternalCalls) {
  struct Case {
    bool layer, restricted;
    int count;
  };
  // 547 + 111 appends with every conditional row; L rows 35 + 23, N rows 1 + 1, X rows 2.
  const Case cases[] = {{true, false, 658 - 2}, {false, false, 658 - 58}, {false, true, 658 - 58 - 2},
                        {true, true, 658 - 2 - 2}};
  // Layer mode on drops the 2 N rows, leaving 656; off drops the 58 L rows, leaving 600.
  // Restricting external calls takes 2 more from either, leaving 654 and 598.
  for (const Case& c : cases) {
    Build(c.layer, c.restricted);
    EXPECT_EQ(Code_Constant_Count(), c.count) << c.layer << c.restricted;
  }
}

TEST_F(ConstantTableTest, ValuesOfTheLookups) {
  Build(false, false);
  struct Case {
    const char* name;
    bool found;
    double value;
  };
  // This lookup is exact about case, so C_RED misses. Colours keep red in the low byte: 0x40A0FF
  // is red 255, green 160, blue 64. The misses tf_linear and ev_cleanup are rows that exist in
  // layer mode only, and the next test finds them there.
  const Case cases[] = {
      {"c_red", true, 255},           {"C_RED", false, -1},          {"c_orange", true, 0x40A0FF},
      {"pi", true, 3.1415927410125732}, {"self", true, -1},          {"global", true, -5},
      {"tf_linear", false, -1},       {"os_psp", true, 2},           {"dll_cdecl", true, 0},
      {"ev_clean_up", true, 12},      {"ev_cleanup", false, -1},     {"bm_add", true, 1},
      {"bm_zero", true, 1},           {"vk_f12", true, 123},         {"vk_numpad9", true, 105},
      {"gp_axisrv", true, 32788},     {"ev_joystick2_button8", true, 43}, {"ev_user15", true, 25},
      {"ev_boundary_view7", true, 57}, {"ev_push_notification", true, 71}, {"cr_size_all", true, -22},
      {"os_llvm_winphone", true, 65543}, {"os_amazon", true, 19},   {"device_emulator", true, 256},
      {"achievement_stat_event", true, 1015}, {"ds_type_priority", true, 6}, {"buffer_text", true, 13},
      {"buffer_surface_copy", true, 0}, {"ugc_match_ControllerBindings", true, 11},
      {"kbv_type_phone_name", false, -1}, {"no_such_constant", false, -1},
  };
  for (const Case& c : cases) {
    bool found = false;
    EXPECT_EQ(Get(c.name, &found), c.value) << c.name;
    EXPECT_EQ(found, c.found) << c.name;
  }
  // The value of pi went through a float, so it differs from the double constant after the seventh
  // digit. An exact comparison in the list above has to use the rounded number.
  EXPECT_DOUBLE_EQ(3.1415927410125732, static_cast<double>(3.14159265358979323846f));
}

TEST_F(ConstantTableTest, LayerModeRowsAndTheConditionalOnes) {
  // Both switches are on, so one table shows the rows gained and the rows lost: the L rows appear,
  // while os_psp and the dll_ constants go.
  Build(true, true);
  bool found = false;
  EXPECT_EQ(Get("tf_linear", &found), 1);
  EXPECT_TRUE(found);
  EXPECT_EQ(Get("ev_cleanup"), 12);
  EXPECT_EQ(Get("ev_global_gesture_rotate_end"), 76);
  EXPECT_EQ(Get("kbv_autocapitalize_characters"), 3);
  Get("os_psp", &found);
  EXPECT_FALSE(found);
  Get("dll_stdcall", &found);
  EXPECT_FALSE(found);
}

TEST_F(ConstantTableTest, FindIgnoresCaseAndNewestWins) {
  Build(false, false);
  // Unlike Code_Constant_GetValue, this lookup folds case, and it reports a miss with a null
  // pointer instead of -1.
  RValue* v = Code_Constant_Find("VK_LEFT");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->val, 37);
  EXPECT_EQ(Code_Constant_Find("vk_nothing"), nullptr);
  // An extension constant named like a built-in hides it, with the value 0.
  EXPECT_TRUE(Code_Constant_AddDefinition("  c_red\t", "12"));
  EXPECT_EQ(Get("c_red"), 0);
  // The case-blind search meets the added row before the built-in one as well, or it would give
  // 255.
  EXPECT_EQ(Code_Constant_Find("C_Red")->val, 0);
}

TEST_F(ConstantTableTest, DefinitionNamesAreTrimmedAndValidated) {
  Build(false, false);
  ScriptedDialogScope dialog;
  const std::vector<std::string>& Messages = dialog.backend.messages;
  const int before = Code_Constant_Count();
  // Blanks, the control byte and the high byte are stripped from both ends, and the name that is
  // stored is the bare MY_CONST.
  EXPECT_TRUE(Code_Constant_AddDefinition(" \x85MY_CONST\x01 ", "5"));
  EXPECT_EQ(Get("MY_CONST"), 0);
  EXPECT_FALSE(Code_Constant_AddDefinition("9lives", "1"));
  EXPECT_FALSE(Code_Constant_AddDefinition("has-hyphen", "1"));
  // Only blanks trim down to an empty name, so the message has three spaces in a row: one before
  // the name and two after it.
  EXPECT_FALSE(Code_Constant_AddDefinition("   ", "1"));
  // Refused names leave no row behind; of the four definitions just the first one counts.
  EXPECT_EQ(Code_Constant_Count(), before + 1);
  ASSERT_EQ(Messages.size(), 3u);
  EXPECT_EQ(Messages[0], "Constant name 9lives  is not valid.");
  EXPECT_EQ(Messages[1], "Constant name has-hyphen  is not valid.");
  EXPECT_EQ(Messages[2], "Constant name   is not valid.");
}

TEST_F(ConstantTableTest, PrepareStopsAtTheFirstBadOptionName) {
  Build(false, false);
  ScriptedDialogScope dialog;
  const std::vector<std::string>& Messages = dialog.backend.messages;
  EXPECT_TRUE(Code_Constant_Prepare(g_GameOptions.ConstantCount, g_GameOptions.ConstantNames));  // no list
  // The game options' constants, read from a written OPTN chunk.
  datafile::DataFileWriter w;
  auto& options = w.AddChunk(std::make_unique<datafile::OptionsChunkWriter>());
  for (const char* name : {"OPT_A", "bad name", "OPT_C"}) options.AddConstant(name, "1");
  ChunkFileHolder file;
  file.Install(w.Build());
  ASSERT_TRUE(file.LoadChunk("OPTN", Option_Load));
  ASSERT_EQ(g_GameOptions.ConstantCount, 3);
  const int before = Code_Constant_Count();
  EXPECT_FALSE(Code_Constant_Prepare(g_GameOptions.ConstantCount, g_GameOptions.ConstantNames));
  // The rows added before the bad name stay: OPT_A is kept, the second name fails, and OPT_C is
  // never tried. That is also why a single message is shown.
  EXPECT_EQ(Code_Constant_Count(), before + 1);
  EXPECT_NE(Code_Constant_Find("opt_a"), nullptr);
  EXPECT_EQ(Code_Constant_Find("OPT_C"), nullptr);
  EXPECT_EQ(Messages, std::vector<std::string>{"Constant name bad name  is not valid."});
}
