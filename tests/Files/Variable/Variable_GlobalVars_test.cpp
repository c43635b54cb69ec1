/*
 * Checks the built-in variables that belong to the game or the running room: views, backgrounds,
 * lives, health, room requests, arguments, folders, input and captions. Values go in and out by
 * name through the fixture's Set and Get helpers, with m_self as the instance that asks. The tests
 * then look at the room's own fields, engine globals, the event log or the reported error text, so
 * both the stored value and its side effects are pinned. Much of this state is global, so it has
 * to be reset between tests, partly in TearDown and partly at the end of a test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Function/Function_Families.h"
#include "Files/Object/Event.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Main.h"
#include "Files/Script/Script.h"
#include "Files/Variable/Variable_Globals.h"
#include "Platform/Console.h"
#include "Platform/EngineSettings.h"
#include "support/AssetFixture.h"
#include "support/BuiltinCall.h"
#include "support/CaptureConsole.h"
#include "support/RoomTestFile.h"
#include "tests/Files/Variable/VariableTestUtil.h"

namespace {

// Object 0 logs a word for events 6 and 9 of EVENT_OTHER, which is how the lives and health test
// sees them fire. The handlers are added before Link, and the instance is created after it.
// TearDown clears the argument context because it points at an array local to one test, and the
// layer mode because it changes how room_speed is stored.
class GlobalVars : public VariableFixture {
 protected:
  void SetUp() override {
    VariableFixture::SetUp();
    AddObject(0, "obj");
    On(0, EVENT_OTHER, 6, "nolives");
    On(0, EVENT_OTHER, 9, "nohealth");
    Link();
    m_self = m_room->CreateInstance(0, 0, 0);
    Variable_ResetGameValues();
  }
  void TearDown() override {
    g_ScriptArgContext = ScriptArgContext{};
    g_LayerMode = false;
    Variable_FreeGameValues();
    VariableFixture::TearDown();
  }
  CInstance* m_self = nullptr;
};

// The write at index 9 lands in entry 0, and reads with 0, -1 or no index all return that 10.
// Index 7 is the last with an entry of its own, so writing it leaves entry 0 alone.
TEST_F(GlobalVars, ViewAndBackgroundIndicesOutsideZeroToSevenMeanEntryZero) {
  EXPECT_TRUE(SetReal(m_self, "view_xview", 10, 9));
  EXPECT_EQ(GetReal(m_self, "view_xview", 0), 10.0);
  EXPECT_EQ(GetReal(m_self, "view_xview", -1), 10.0);
  EXPECT_EQ(GetReal(m_self, "view_xview"), 10.0);
  EXPECT_TRUE(SetReal(m_self, "view_xview", 3.25, 7));
  EXPECT_EQ(GetReal(m_self, "view_xview", 7), 3.25);
  EXPECT_EQ(GetReal(m_self, "view_xview", 0), 10.0);
  // Port fields are integers: rounded, halves to even.
  SetReal(m_self, "view_wport", 2.5, 1);
  EXPECT_EQ(GetReal(m_self, "view_wport", 1), 2.0);
  SetReal(m_self, "view_wport", 3.5, 1);
  EXPECT_EQ(GetReal(m_self, "view_wport", 1), 4.0);
}

// Writes go straight to the running room's entry: 3.4 is stored as index 3. The size is looked up
// through that index at each read, so it turns from 0 to 64 by 32 once asset 3 exists. Alpha is
// held as a float, hence the comparison with 0.1f, and both spellings of colour reach one value.
TEST_F(GlobalVars, BackgroundsAreTheRunningRoomsEntries) {
  SetReal(m_self, "background_index", 3.4, 2);
  EXPECT_EQ(m_room->m_backgrounds[2]->index, 3);
  EXPECT_EQ(GetReal(m_self, "background_width", 2), 0.0);  // no such asset yet
  BackgroundFixture_Set(3, 64, 32);
  EXPECT_EQ(GetReal(m_self, "background_width", 2), 64.0);
  EXPECT_EQ(GetReal(m_self, "background_height", 2), 32.0);
  BackgroundFixture_Clear();
  SetReal(m_self, "background_alpha", 0.1, 5);
  EXPECT_EQ(m_room->m_backgrounds[5]->alpha, 0.1f);
  SetReal(m_self, "background_color", 255);
  EXPECT_EQ(GetReal(m_self, "background_colour"), 255.0);
  SetReal(m_self, "view_hport", 99.5, 3);
  EXPECT_EQ(m_room->m_views[3]->portH, 100);
}

// True begins just above 0.5: exactly 0.5 is false and 0.51 is true. Negative numbers and NaN are
// false, so -3 reads back as 0, unlike an instance's "visible" or "persistent", where -2 would
// count as set.
TEST_F(GlobalVars, FlagsWrittenByTheRoundedRule) {
  struct Case {
    double written;
    double read;
  } cases[] = {{0.5, 0}, {0.51, 1}, {1.5, 1}, {-3, 0}, {2.5, 1}, {NAN, 0}};
  for (const Case& c : cases) {
    SetReal(m_self, "background_foreground", c.written, 0);
    EXPECT_EQ(GetReal(m_self, "background_foreground", 0), c.read) << c.written;
  }
}

// A refused speed is reported, makes the setter return false and leaves the old 30 in place.
// Outside layer mode the fraction is cut, not rounded (30.9 gives 30); in layer mode it is kept,
// so 59.5 reads back whole.
TEST_F(GlobalVars, RoomSpeed) {
  EXPECT_EQ(ReportOf([&] { EXPECT_FALSE(SetReal(m_self, "room_speed", 0.4)); }),
            "Trying to set the room speed to a value <= 0.");
  EXPECT_EQ(GetReal(m_self, "room_speed"), 30.0);
  SetReal(m_self, "room_speed", 30.9);
  EXPECT_EQ(GetReal(m_self, "room_speed"), 30.0);
  SetReal(m_self, "room_speed", 0.6);  // passes the check, stores 0
  EXPECT_EQ(GetReal(m_self, "room_speed"), 0.0);
  SetReal(m_self, "room_speed", 30);
  g_LayerMode = true;
  SetReal(m_self, "room_speed", 59.5);
  EXPECT_EQ(GetReal(m_self, "room_speed"), 59.5);
}

// An event fires only when the value passes from above zero to zero or below, so a second write of
// 0 adds nothing to the log. The log accumulates until ClearLog, which is why an unchanged text
// proves that no event ran.
TEST_F(GlobalVars, LivesAndHealthFireTheirEventsOnTheWayDown) {
  SetReal(m_self, "lives", 3);
  EXPECT_EQ(Log(), "");
  SetReal(m_self, "lives", 0);
  EXPECT_EQ(Log(), "nolives");
  SetReal(m_self, "lives", 0);
  EXPECT_EQ(Log(), "nolives");
  SetReal(m_self, "lives", 1);
  // Lives are whole numbers: 0.4 is stored as 0, so the step down from 1 counts as reaching zero.
  // Health keeps what it is given, even -5.
  SetReal(m_self, "lives", 0.4);
  EXPECT_EQ(Log(), "nolives nolives");
  EXPECT_EQ(GetReal(m_self, "lives"), 0.0);
  ClearLog();
  EXPECT_EQ(GetReal(m_self, "health"), 100.0);
  SetReal(m_self, "health", 0);
  EXPECT_EQ(Log(), "nohealth");
  SetReal(m_self, "health", -5);
  EXPECT_EQ(Log(), "nohealth");
  EXPECT_EQ(GetReal(m_self, "health"), -5.0);
}

TEST_F(GlobalVars, SettersConvertByTheValuesKind) {
  RValue v;
  RValue_SetBool(&v, true);
  Set(m_self, "error_occurred", v);
  EXPECT_EQ(GetReal(m_self, "error_occurred"), 1.0);
  RValue_SetInt32(&v, 0);
  Set(m_self, "error_occurred", v);
  EXPECT_EQ(GetReal(m_self, "error_occurred"), 0.0);
  Set(m_self, "score", Text("12"));
  EXPECT_EQ(GetReal(m_self, "score"), 12.0);
}

// The room is not changed here; a valid write only leaves its number in g_NewRoom and clears the
// transition kind. Slot 2 is built empty, so it is refused just like 9 and -1, which lie outside
// the list.
TEST_F(GlobalVars, RoomRequestsAnExistingRoomAndRefusesAnyOther) {
  RoomTestFile rooms;
  rooms.Build({NamedRoom("r0"), NamedRoom("r1"), std::nullopt, NamedRoom("r3")});
  ASSERT_TRUE(rooms.Load());
  g_NewRoom = -1;
  g_TransitionKind = 4;
  RValue v;
  RValue_SetInt64(&v, 3);  // converted by the value's kind
  EXPECT_EQ(ReportOf([&] { Set(m_self, "room", v); }), "");
  EXPECT_EQ(g_NewRoom, 3);
  EXPECT_EQ(g_TransitionKind, 0);
  struct Case {
    double room;
    const char* report;
  } refused[] = {{2, "Unexisting room number: 2"}, {9, "Unexisting room number: 9"}, {-1, "Unexisting room number: -1"}};
  for (const Case& c : refused) {
    // Each pass starts from -1 again, because the refusal before it left -400 and would hide a
    // case that did nothing.
    g_NewRoom = -1;
    EXPECT_EQ(ReportOf([&] { SetReal(m_self, "room", c.room); }), c.report);
    EXPECT_EQ(g_NewRoom, -400) << "a refused request quits when the report returns";
  }
  g_NewRoom = -1;
  Room_Clear();
}

TEST_F(GlobalVars, TransitionKindAlwaysFallsBackToZero) {
  std::string text;
  {
    // The capture covers the one write, and its text is copied out because the console object ends
    // with this block.
    CaptureConsole console(&g_ReleaseConsole);
    SetReal(m_self, "transition_kind", 3);
    text = console.text;
  }
  EXPECT_EQ(GetReal(m_self, "transition_kind"), 0.0);
  EXPECT_EQ(text,
            "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn "
            "SV_TransitionKind() .\n");
}

TEST_F(GlobalVars, ArgumentsOfTheRunningCode) {
  RValue args[2];
  RValue_SetReal(&args[0], 10);
  RValue_SetReal(&args[1], 20);
  // The context points at args itself, so the writes below can be checked directly in the array.
  g_ScriptArgContext = ScriptArgContext{args, 2};
  EXPECT_EQ(GetReal(m_self, "argument1"), 20.0);
  EXPECT_EQ(GetReal(m_self, "argument_count"), 2.0);
  // A numbered name past the count reads as undefined, while the indexed form with the same slot 3
  // is reported.
  RValue a3 = Get(m_self, "argument3");
  EXPECT_EQ(a3.Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(GetReal(m_self, "argument", 1), 20.0);
  const std::string illegal = "illegal access of argument, argument is not provided to script";
  EXPECT_EQ(ReportOf([&] { RValue r = Get(m_self, "argument", 3); RValue_Free(&r); }), illegal);
  EXPECT_EQ(ReportOf([&] { RValue r = Get(m_self, "argument"); RValue_Free(&r); }), illegal);
  // Writes stay inside the slots the code was given.
  EXPECT_TRUE(SetReal(m_self, "argument0", 7));
  EXPECT_EQ(args[0].val, 7.0);
  EXPECT_TRUE(SetReal(m_self, "argument", 8, 1));
  EXPECT_EQ(args[1].val, 8.0);
  EXPECT_TRUE(SetReal(m_self, "argument", 9, 40));  // index outside 0..15 is slot 0
  EXPECT_EQ(args[0].val, 9.0);
  // Slots 5 and 2 are within 0..15, so they are not turned into slot 0; they are refused because
  // only two arguments were given.
  EXPECT_EQ(ReportOf([&] { EXPECT_FALSE(SetReal(m_self, "argument5", 1)); }), illegal);
  EXPECT_EQ(ReportOf([&] { EXPECT_FALSE(SetReal(m_self, "argument", 1, 2)); }), illegal);
}

// Ids follow creation order, with m_self first. An index outside the list, negative ones included,
// gives -4 and does not fall back to entry 0 as the view arrays do.
TEST_F(GlobalVars, InstancesOfTheRoom) {
  CInstance* second = m_room->CreateInstance(0, 0, 0);
  EXPECT_EQ(GetReal(m_self, "instance_count"), 2.0);
  EXPECT_EQ(GetReal(m_self, "instance_id", 1), second->m_id);
  EXPECT_EQ(GetReal(m_self, "instance_id", 2), -4.0);
  EXPECT_EQ(GetReal(m_self, "instance_id", -1), -4.0);
}

TEST_F(GlobalVars, FoldersEndInASeparator) {
  for (const char* name : {"working_directory", "program_directory", "temp_directory", "game_save_id"}) {
    const std::string folder = GetText(m_self, name);
    // This must stop the test, since back() on an empty string is undefined.
    ASSERT_FALSE(folder.empty()) << name;
    EXPECT_TRUE(folder.back() == '/' || folder.back() == '\\') << name << ": " << folder;
  }
  RValue v;
  RValue_Init(&v);
  // A separator is added only where none ends the path, and a backslash counts as one: "/a/b"
  // gains a slash, "c:\x\" stays as it is.
  Variable_MakeFolderValue(&v, "/a/b");
  EXPECT_STREQ(RValue_GetString(&v), "/a/b/");
  Variable_MakeFolderValue(&v, "c:\\x\\");
  EXPECT_STREQ(RValue_GetString(&v), "c:\\x\\");
  RValue_Free(&v);
}

TEST_F(GlobalVars, InputWritesOutsideTheirRangeChangeNothing) {
  SetReal(m_self, "mouse_button", 2);
  SetReal(m_self, "mouse_button", 4);
  EXPECT_EQ(GetReal(m_self, "mouse_button"), 2.0);
  SetReal(m_self, "keyboard_key", 65);
  SetReal(m_self, "keyboard_key", 300);
  EXPECT_EQ(GetReal(m_self, "keyboard_key"), 65.0);
  Set(m_self, "keyboard_lastchar", Text("Zebra"));
  EXPECT_EQ(GetText(m_self, "keyboard_lastchar"), "Z");
  Set(m_self, "keyboard_string", Text("typed"));
  EXPECT_EQ(GetText(m_self, "keyboard_string"), "typed");
  // A value that is not a string empties keyboard_string, whereas caption_lives keeps its old text
  // in the same case.
  SetReal(m_self, "keyboard_string", 3);
  EXPECT_EQ(GetText(m_self, "keyboard_string"), "");
}

TEST_F(GlobalVars, SpecialValuesCaptionsAndSettings) {
  RValue nan = Get(m_self, "NaN");
  uint64_t bits;
  // The bits are compared because a NaN is not equal even to itself; this also pins the sign bit.
  std::memcpy(&bits, &nan.val, sizeof bits);
  EXPECT_EQ(bits, 0xFFF8000000000000ull);
  RValue ptr = Get(m_self, "pointer_invalid");
  EXPECT_EQ(ptr.Kind(), VALUE_PTR);
  EXPECT_EQ(ptr.v64, -1);
  RValue page = Get(m_self, "font_texture_page_size");
  EXPECT_EQ(page.Kind(), VALUE_INT64);
  EXPECT_EQ(page.v64, 1024);
  EXPECT_EQ(GetText(m_self, "caption_score"), "Score: '");
  Set(m_self, "caption_lives", Text("Ships: "));
  EXPECT_EQ(GetText(m_self, "caption_lives"), "Ships: ");
  SetReal(m_self, "caption_lives", 4);  // not a string: kept as it was
  EXPECT_EQ(GetText(m_self, "caption_lives"), "Ships: ");
  EXPECT_EQ(GetText(m_self, "room_caption"), "");
  Set(m_self, "room_caption", Text("Level 1"));
  EXPECT_EQ(GetText(m_self, "room_caption"), "Level 1");
  Set(m_self, "room_caption", RValue_MakeReal(1));
  EXPECT_EQ(GetText(m_self, "room_caption"), "");
  // Without a room, room variables read -1 and writes change nothing.
  g_RunRoom = nullptr;
  EXPECT_EQ(GetReal(m_self, "room_width"), -1.0);
  EXPECT_EQ(GetReal(m_self, "instance_count"), -1.0);
  // Backgrounds are the exception to the -1 rule: with no room their width reads 0.
  EXPECT_EQ(GetReal(m_self, "background_width"), 0.0);
  g_RunRoom = m_room;
}

// The variable_global_* built-ins reach built-in names through the table.
TEST_F(GlobalVars, VariableGlobalBuiltInsReachBuiltInNames) {
  // The global object has no slots of its own, so "score" and "room_speed" can only be found in
  // the built-in table.
  g_GlobalObject = QBObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  Function_Free();
  Function_Misc_Register();
  RValue name = Text("score");
  CallBuiltinNamed("variable_global_set", {name, RValue_MakeReal(9)}, m_self, m_self);
  EXPECT_EQ(GetReal(m_self, "score"), 9.0);
  EXPECT_EQ(CallBuiltinNamed("variable_global_get", {name}, m_self, m_self).val, 9.0);
  RValue speed = Text("room_speed");
  const RValue r = CallBuiltinNamed("variable_global_exists", {speed}, m_self, m_self);
  EXPECT_EQ(r.Kind(), VALUE_BOOL);
  EXPECT_EQ(r.val, 1.0);
  RValue_Free(&name);
  RValue_Free(&speed);
  Function_Free();
  GC_FreeObject(g_GlobalObject, false);
  g_GlobalObject = nullptr;
}

}  // namespace
