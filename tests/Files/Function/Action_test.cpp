// The drag-and-drop action built-ins: the registration table, the relative
// switch, the error texts and the state the actions keep.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_Families.h"
#include "Files/IO/FileAccess.h"
#include "Files/Object/EventDispatch.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Sound/Sound_Main.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Variable/Variable_Globals.h"
#include "Platform/Console.h"
#include "Platform/Random.h"
#include "support/BuiltinCall.h"
#include "support/CaptureConsole.h"
#include "support/Eventually.h"
#include "support/InstanceFixture.h"
#include "support/TempFolder.h"
#include "tests/Files/Graphics_API/DrawCapture.h"

namespace {

// The string inside the returned value belongs to the caller, who frees it with RValue_Free or
// hands the value to CallBuiltinReleasing.
RValue Text(const char* text) {
  RValue v;
  RValue_Init(&v);
  RValue_SetString(&v, text);
  return v;
}

// Gives each test the same start: objects 0 and 1, a function table holding just the actions,
// absolute mode, and known lives, health and score. Tests change these globals freely, since SetUp
// writes them again.
class ActionTest : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    AddObject(0, "a");
    AddObject(1, "b");
    // The handlers for running out of lives and health sit on object 0 alone, so a test that
    // expects their log text must create an instance of that object. Link comes after the handlers
    // are added.
    On(0, 7, 6, "no lives");
    On(0, 7, 9, "no health");
    Link();
    // Emptying the table first makes the action names start at index 0, which the test of the
    // table's size and of its first and last entries depends on.
    Function_Free();
    Function_Action_Register();
    g_ArgumentRelative = false;
    g_Lives = 3;
    g_Health = 100;
    g_Score = 0;
    // A fixed seed makes the random actions give the same results on each run.
    Random_SetSeed(20261218);
  }
  void TearDown() override {
    g_ArgumentRelative = false;
    Function_Action_Register();  // forgets the private system before the table goes
    ParticleSystem_FreeAll();
    Function_Free();
    InstanceFixture::TearDown();
  }
};

// Ten names share a routine with another name (136 - 126). The eight retired names below account
// for seven of these, as they all lead to one routine.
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
    // rfind with start position 0 can match at the very beginning and nowhere else, so this is a
    // test for the prefix.
    EXPECT_EQ(std::string(name).rfind("action_", 0), 0u) << name;
    routines.insert(routine);
  }
  EXPECT_EQ(routines.size(), 126u);
  const char* first;
  BuiltinRoutine routine, last;
  int32_t argc;
  Function_GetInfo(135, &first, &last, &argc);
  EXPECT_STREQ(first, "action_effect");
  // This call also leaves the routine of entry 0 in `routine`. The loop below compares each
  // retired name's routine with it, so nothing in between may overwrite it.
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
    // The count passed on is the one from the table, so this array must hold at least as many
    // values as a retired name is registered with.
    RValue args[6] = {RValue_MakeReal(1), RValue_MakeReal(2), RValue_MakeReal(3),
                      RValue_MakeReal(4), RValue_MakeReal(5), RValue_MakeReal(6)};
    // The 7 is a marker: a routine that wrote any other result would change it.
    RValue r = RValue_MakeReal(7);
    call(&r, nullptr, nullptr, count, args);
    EXPECT_EQ(r.val, 7.0) << retired;
    EXPECT_EQ(call, routine) << retired;  // one empty routine
  }
}

// The flag is global state shared by all actions. In relative mode a move by (10, 0) from (100,
// 50) ends at (110, 50); in absolute mode the same arguments set x to 10.
TEST_F(ActionTest, RelativeMovesAndEventsStartAbsolute) {
  CInstance* me = m_room->CreateInstance(100, 50, 0);
  CallBuiltinReal("action_set_relative", {1}, me, me);
  CallBuiltinReal("action_move_to", {10, 0}, me, me);
  EXPECT_EQ(me->m_x, 110.0f);
  EXPECT_EQ(me->m_y, 50.0f);
  // An event runs with the flag clear, and the caller gets it back.
  bool seenRelative = true;
  // seenRelative starts as true, so the check below also fails if the handler never runs.
  On(1, 0, 0, "create", [&](CInstance* self, CInstance*) {
    seenRelative = g_ArgumentRelative;
    CallBuiltinReal("action_move_to", {10, 0}, self, self);
  });
  // SetUp linked the events before this handler was added, so they have to be linked again.
  Link();
  CInstance* b = m_room->CreateInstance(300, 300, 1);
  Perform_Event(b, b, 0, 0);
  EXPECT_FALSE(seenRelative);
  // An absolute move inside the event gives 10; had the caller's relative flag leaked in, x would
  // be 310.
  EXPECT_EQ(b->m_x, 10.0f);
  EXPECT_TRUE(g_ArgumentRelative);
  CallBuiltinReal("action_set_relative", {0}, me, me);
  CallBuiltinReal("action_move_to", {10, 0}, me, me);
  EXPECT_EQ(me->m_x, 10.0f);
}

// An alarm at -1 is not running, so a relative 30 gives 30 and not 29. A running alarm at 5
// becomes 35, and the absolute call then replaces that with 30.
TEST_F(ActionTest, RelativeAlarmAddsOnlyToARunningAlarm) {
  CInstance* me = m_room->CreateInstance(0, 0, 0);
  CallBuiltinReal("action_set_relative", {1}, me, me);
  me->SetAlarm(0, -1);
  CallBuiltinReal("action_set_alarm", {30, 0}, me, me);
  EXPECT_EQ(me->GetAlarm(0), 30);
  me->SetAlarm(1, 5);
  CallBuiltinReal("action_set_alarm", {30, 1}, me, me);
  EXPECT_EQ(me->GetAlarm(1), 35);
  CallBuiltinReal("action_set_relative", {0}, me, me);
  CallBuiltinReal("action_set_alarm", {30, 1}, me, me);
  EXPECT_EQ(me->GetAlarm(1), 30);
}

// The text is laid out like a numeric keypad, with index = key - 1: index 0 is down-left, 4 the
// centre and 7 up. A '1' marks a direction that may be chosen, and each text here marks at most
// one, so the outcome does not depend on chance.
TEST_F(ActionTest, MoveReadsAKeypadOfNineCharacters) {
  CInstance* me = m_room->CreateInstance(0, 0, 0);
  me->SetDirection(90);
  me->SetSpeed(3);
  CallBuiltinReleasing("action_move", {Text("000000000"), RValue_MakeReal(4)});
  EXPECT_EQ(me->m_speed, 3.0f);  // no '1': nothing changes
  int32_t id = -1;
  ASSERT_TRUE(Code_Function_Find("action_move", &id));
  // Calls the action through the function table with an array of pointers to the arguments. The
  // text stays owned by this lambda, and the local Release object frees it on either way out.
  auto move = [&](const char* dirs, double speed) {
    RValue args[2] = {Text(dirs), RValue_MakeReal(speed)};
    struct Release {
      RValue& text;
      ~Release() { RValue_Free(&text); }
    } release{args[0]};  // also when the action throws
    RValue* ptrs[2] = {&args[0], &args[1]};
    RValue result;
    RValue_Init(&result);
    Function_CallBuiltin(me, me, &result, 2, id, ptrs);
  };
  // The centre key means stop: the speed of 4 is not used, and the direction goes back from 90 to
  // 0.
  move("000010000", 4);
  EXPECT_EQ(me->m_speed, 0.0f);
  EXPECT_EQ(me->m_direction, 0.0f);
  move("000000010", 4);  // index 7: up
  EXPECT_EQ(me->m_speed, 4.0f);
  EXPECT_EQ(me->m_direction, 90.0f);
  // Directions run counterclockwise from 0 at the right, so down-left is 180 + 45 = 225.
  move("100000000", 2);  // index 0: down-left
  EXPECT_EQ(me->m_direction, 225.0f);
  // Three characters are not a full keypad, which is an error rather than a partial match.
  EXPECT_THROW(move("111", 4), QBTSLException);
  EXPECT_EQ(Error_LastReport().message.find("Wrong argument to action_move()."), 0u);
  EXPECT_THROW(CallBuiltinReal("action_move", {111111111, 4}, me, me), QBTSLException);  // a number is no text
}

// The event belongs to the change from above zero to zero or below, not to the value itself. Lives
// go 3 to 0 and fire; 0 to 0 stays silent. Health goes 100 to 0 and fires; 0 to -5 stays silent.
// The actions run without a calling instance here.
TEST_F(ActionTest, LivesAndHealthEventsFireOnceWhenCrossingTheLimit) {
  m_room->CreateInstance(0, 0, 0);
  CallBuiltinReal("action_set_life", {0}, nullptr, nullptr);
  EXPECT_EQ(Log(), "no lives");
  CallBuiltinReal("action_set_life", {0}, nullptr, nullptr);
  EXPECT_EQ(Log(), "no lives");
  // The second argument picks the comparison: 0 is equal, 1 is less than, 2 is greater than.
  EXPECT_EQ(CallBuiltinReal("action_if_life", {0, 0}, nullptr, nullptr), 1.0);
  ClearLog();
  CallBuiltinReal("action_set_health", {0}, nullptr, nullptr);
  CallBuiltinReal("action_set_health", {-5}, nullptr, nullptr);
  EXPECT_EQ(Log(), "no health");
  g_ArgumentRelative = true;
  // With the flag set the score adds up, 0 + 5 + 5 = 10, which the next two comparisons with 20
  // use: 10 < 20 holds and 10 > 20 does not.
  CallBuiltinReal("action_set_score", {5}, nullptr, nullptr);
  CallBuiltinReal("action_set_score", {5}, nullptr, nullptr);
  EXPECT_EQ(g_Score, 10);
  EXPECT_EQ(CallBuiltinReal("action_if_score", {20, 1}, nullptr, nullptr), 1.0);
  EXPECT_EQ(CallBuiltinReal("action_if_score", {20, 2}, nullptr, nullptr), 0.0);
}

TEST_F(ActionTest, DiceNumbersAndVariables) {
  // A die with one side or less must succeed on each throw. Twenty rounds make it unlikely that a
  // random success hides a wrong limit.
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(CallBuiltinReal("action_if_dice", {1}, nullptr, nullptr), 1.0);
    EXPECT_EQ(CallBuiltinReal("action_if_dice", {0.5}, nullptr, nullptr), 1.0);
  }
  m_room->CreateInstance(0, 0, 1);
  m_room->CreateInstance(0, 0, 1);
  // The arguments are object, number and comparison. With two instances 2 < 3 holds; after the
  // third is made 3 < 3 fails and 3 = 3 holds.
  EXPECT_EQ(CallBuiltinReal("action_if_number", {1, 3, 1}, nullptr, nullptr), 1.0);
  m_room->CreateInstance(0, 0, 1);
  EXPECT_EQ(CallBuiltinReal("action_if_number", {1, 3, 1}, nullptr, nullptr), 0.0);
  EXPECT_EQ(CallBuiltinReal("action_if_number", {1, 3, 0}, nullptr, nullptr), 1.0);
  EXPECT_EQ(CallBuiltinReal("action_if_variable", {1, 2, 1}, nullptr, nullptr), 1.0);
  // Comparison 4 accepts equal values, where comparison 2 on the next line refuses them.
  EXPECT_EQ(CallBuiltinReal("action_if_variable", {2, 2, 4}, nullptr, nullptr), 1.0);
  EXPECT_EQ(CallBuiltinReal("action_if_variable", {2, 2, 2}, nullptr, nullptr), 0.0);
  EXPECT_EQ(CallBuiltinReal("action_if_variable", {2, 2 + 1e-7, 0}, nullptr, nullptr), 1.0);  // within the epsilon
  // action_if hands its argument through as the result, even a string, so the caller then has a
  // string to free.
  RValue r = CallBuiltinReleasing("action_if", {Text("kept")});
  EXPECT_STREQ(RValue_GetString(&r), "kept");
  RValue_Free(&r);
}

// Follows one emitter slot through its life. Slot 3 is refused before it is created and again
// after it is destroyed, and works once it has been created anew. Having a particle system is not
// enough on its own.
TEST_F(ActionTest, EmittersMustBeCreatedFirst) {
  CallBuiltinReal("action_partsyst_create", {0}, nullptr, nullptr);
  EXPECT_THROW(CallBuiltinReal("action_partemit_burst", {3, 0, 10}, nullptr, nullptr), QBTSLException);
  EXPECT_EQ(Error_LastReport().message.find("The particle emitter must first be created."), 0u);
  EXPECT_THROW(CallBuiltinReal("action_partemit_stream", {3, 0, 10}, nullptr, nullptr), QBTSLException);
  // Particle type 0 is set up before the first burst that is meant to succeed, since the burst
  // names both an emitter and a type.
  CallBuiltinReal("action_parttype_create_old", {0, 0, 1, 2, 255, 0}, nullptr, nullptr);
  CallBuiltinReal("action_parttype_life", {0, 5, 10}, nullptr, nullptr);
  CallBuiltinReal("action_partemit_create", {3, 0, 0, 10, 0, 10}, nullptr, nullptr);
  CallBuiltinReal("action_partemit_burst", {3, 0, 10}, nullptr, nullptr);
  CallBuiltinReal("action_partemit_destroy", {3}, nullptr, nullptr);
  EXPECT_THROW(CallBuiltinReal("action_partemit_burst", {3, 0, 10}, nullptr, nullptr), QBTSLException);
  CallBuiltinReal("action_partemit_create", {3, 0, 0, 10, 0, 10}, nullptr, nullptr);
  CallBuiltinReal("action_partemit_burst", {3, 0, 10}, nullptr, nullptr);
  // Numbers outside the 16 slots stay outside them.
  CallBuiltinReal("action_partemit_create", {16, 0, 0, 10, 0, 10}, nullptr, nullptr);
  // The slots run from 0 to 15, so -1 is just below the range as 16 above is just past it. Both
  // calls must pass without an error, while the burst from emitter 99 reports one.
  CallBuiltinReal("action_parttype_life", {-1, 5, 10}, nullptr, nullptr);
  EXPECT_THROW(CallBuiltinReal("action_partemit_burst", {99, 0, 10}, nullptr, nullptr), QBTSLException);
  CallBuiltinReal("action_partsyst_destroy", {}, nullptr, nullptr);
  // Clearing after the system has been destroyed must not raise an error.
  CallBuiltinReal("action_partsyst_clear", {}, nullptr, nullptr);
}

TEST_F(ActionTest, InstancesAndCaptions) {
  CInstance* me = m_room->CreateInstance(50, 50, 0);
  bool created = false;
  On(1, 0, 0, "made", [&](CInstance*, CInstance*) { created = true; });
  Link();
  g_ArgumentRelative = true;
  CallBuiltinReal("action_create_object", {1, 10, 20}, me, me);
  EXPECT_TRUE(created);
  // Exactly one instance of object 1 exists, so the action created it once.
  EXPECT_EQ(CallBuiltinReal("action_if_number", {1, 1, 0}, nullptr, nullptr), 1.0);
  EXPECT_THROW(CallBuiltinReal("action_create_object", {42, 0, 0}, me, me), QBTSLException);
  EXPECT_EQ(Error_LastReport().message.find("Creating instance for non-existing object: 42"), 0u);
  CallBuiltinReal("action_create_object_random", {42, 43, 44, 45, 0, 0}, me, me);  // none exists: nothing, no report

  // The values come in pairs of a show flag and a text, for score, lives and health in that order.
  // The 0 before "Lives" hides that caption although a text is given.
  std::vector<RValue> caption = {RValue_MakeReal(1), Text("Score: "), RValue_MakeReal(0), Text("Lives"),
                                 RValue_MakeReal(1), Text("HP")};
  CallBuiltinReleasing("action_set_caption", std::move(caption));
  EXPECT_TRUE(g_CaptionsSet);
  EXPECT_TRUE(g_ShowScore);
  EXPECT_FALSE(g_ShowLives);
  EXPECT_TRUE(g_ShowHealth);
  ASSERT_NE(g_CaptionHealth, nullptr);
  EXPECT_STREQ(g_CaptionHealth->m_pString, "HP");
}

// Puts a stand-in desktop opener first on PATH for a scope; it writes its
// argument count and arguments to "opened" in its folder.
class StandInOpener {
 public:
  // The script writes to a temporary name and then renames it, so a test that polls for "opened"
  // finds a complete file. printf repeats its format for each argument, which gives the count on
  // the first line and then one line per argument.
  StandInOpener() {
    const std::string script = "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + bin.Text() + "opened.tmp\"\nmv \"" +
                               bin.Text() + "opened.tmp\" \"" + bin.Text() + "opened\"\n";
    bin.WriteFile("xdg-open", script);
    // The file must be executable, or the search along PATH passes over it.
    std::filesystem::permissions(bin.Path() / "xdg-open", std::filesystem::perms::owner_all);
    const char* old = std::getenv("PATH");
    // Remembers whether PATH existed at all, because an unset variable must be unset again and not
    // left empty.
    m_had = old != nullptr;
    if (old) m_old = old;
    const std::string path = bin.Path().string() + (old ? ":" + m_old : std::string());
    setenv("PATH", path.c_str(), 1);
  }
  // The destructor's body runs before the members are destroyed, so PATH stops naming the folder
  // while `bin` still exists.
  ~StandInOpener() {
    if (m_had) {
      setenv("PATH", m_old.c_str(), 1);
    } else {
      unsetenv("PATH");
    }
  }
  // What the opener got ("" when it did not run within the wait).
  std::string Opened(std::chrono::milliseconds wait) {
    // The outcome of the wait is not used; the file's presence is checked again below, and its
    // absence is a valid answer for tests that expect no opener to run.
    Eventually([&] { return bin.Exists("opened"); }, wait);
    if (!bin.Exists("opened")) return "";
    std::string text = bin.ReadFile("opened");
    // Removing the file lets the next call report a later run and not this one again.
    std::filesystem::remove(bin.Path() / "opened");
    return text;
  }
  TempFolder bin;

 private:
  bool m_had = false;
  std::string m_old;
};

TEST_F(ActionTest, WebpageGoesThroughTheUrlLayer) {
  StandInOpener opener;
  CaptureConsole release(&g_ReleaseConsole);
  // The address reaches the opener as one argument word: no shell reads it.
  CallBuiltinReleasing("action_webpage", {Text("http://example.org/a b;$(touch x)|y")});
  // The leading 1 is the argument count. Had a shell split the address, the space, the semicolon
  // or the pipe would have changed the count or the text.
  EXPECT_EQ(opener.Opened(std::chrono::seconds(20)), "1\nhttp://example.org/a b;$(touch x)|y\n");
  // What the URL layer refuses or cannot open is the action's own error, and
  // nothing is started.
  for (const char* refused : {"javascript:alert(1)", "http://a/\"b", "no protocol"}) {
    EXPECT_THROW(CallBuiltinReleasing("action_webpage", {Text(refused)}), QBTSLException) << refused;
    EXPECT_STREQ(Error_LastReportText(), "Failed to open the webpage.") << refused;
  }
  EXPECT_THROW(CallBuiltinReleasing("action_webpage", {RValue_MakeReal(5)}), QBTSLException);
  EXPECT_STREQ(Error_LastReportText(), "Failed to open the webpage.");
  // One wait after all the refusals covers the four of them together, as any one of them starting
  // the opener would leave the file.
  EXPECT_EQ(opener.Opened(std::chrono::milliseconds(300)), "");
  // With errors suppressed the failure is still raised, once, as the action's.
  {
    // Inside this scope the failure is recorded instead of thrown, so the call returns and the
    // test asks Raised().
    ErrorSuppressScope quiet;
    CallBuiltinReleasing("action_webpage", {Text("javascript:x")});
    EXPECT_TRUE(quiet.Raised());
    EXPECT_STREQ(Error_LastReportText(), "Failed to open the webpage.");
  }
}

// The forwarding actions against recording stand-ins of the built-ins they
// call: each row names the action, its arguments and the calls that must come
// out (name and arguments); every stand-in answers 1.
constexpr const char* kForwardTargets[] = {
    "show_question", "script_execute", "sound_play", "sound_loop", "sound_stop", "sound_isplaying", "cd_play",
    "cd_stop", "cd_pause", "cd_resume", "cd_present", "cd_playing", "game_save", "game_load", "sleep",
    "show_message", "window_set_cursor", "window_set_fullscreen", "window_get_fullscreen", "screen_save",
    "sprite_replace", "sound_replace", "background_replace", "draw_text", "draw_highscore", "highscore_clear",
    "sprite_exists", "sprite_get_width", "draw_sprite_ext", "draw_healthbar", "background_exists",
    "draw_background", "draw_background_tiled", "draw_text_transformed", "draw_rectangle", "draw_rectangle_colour",
    "draw_ellipse", "draw_ellipse_colour", "draw_line", "draw_arrow", "draw_set_colour", "draw_set_font",
    "draw_set_halign", "effect_create_below", "effect_create_above"};
// The recorders are plain functions without captured state, so they reach the log through this
// pointer. A test points it at a local string before the first call and clears it at the end,
// before that string goes away.
std::string* s_forwarded = nullptr;

// Each index N makes a separate function that knows its own target name. A call is logged as the
// name and its arguments, such as cd_play(2,4), and successive calls follow each other without a
// separator.
template <size_t N>
void Recorder(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  std::string& log = *s_forwarded;
  log += kForwardTargets[N];
  log += '(';
  for (int i = 0; i < argc; ++i) {
    if (i) log += ',';
    // Quotes keep a string apart from a number with the same characters.
    if (args[i].Kind() == VALUE_STRING) {
      log += '\'' + std::string(RValue_GetString(&args[i])) + '\'';
    } else {
      char number[32];
      // Ten significant digits print the colour 16777215 in full; the default six would give
      // 1.67772e+07.
      std::snprintf(number, sizeof number, "%.10g", RValue_ToReal(&args[i]));
      log += number;
    }
  }
  log += ')';
  // Releases what the result held before the new number overwrites it. The answer 1 doubles as
  // "yes" for the exists checks and as a width of one pixel.
  RValue_Free(result);
  RValue_SetReal(result, 1);
}

// Adds one recorder per target name, in the order of the array. They are registered after the
// actions, so an action cannot rely on its target being in the table when it is itself registered.
template <size_t... I>
void AddRecorders(std::index_sequence<I...>) {
  (Function_Add(kForwardTargets[I], Recorder<I>, -1), ...);
}

TEST_F(ActionTest, ForwardingActionsCallTheirBuiltins) {
  std::string forwarded;
  s_forwarded = &forwarded;
  AddRecorders(std::make_index_sequence<std::size(kForwardTargets)>());
  // The position (100, 50) is what the relative cases below add to their coordinates.
  CInstance* me = m_room->CreateInstance(100, 50, 0);
  // The room's size decides the highscore box, which reaches 100 pixels from the centre each way:
  // 320 - 100 to 320 + 100 across, and 240 - 100 to 240 + 100 down.
  m_room->m_width = 640;
  m_room->m_height = 480;
  auto S = [](const char* text) { return Text(text); };
  auto R = [](double d) { return RValue_MakeReal(d); };
  // Each case owns the strings in `args` until the loop frees them after its call. `calls` is the
  // whole expected log, so an extra, missing or reordered call fails the case.
  struct Case {
    const char* action;
    std::vector<RValue> args;
    bool relative;
    const char* calls;
  };
  std::vector<Case> cases;
  // A '#' becomes a line break, while "\#" becomes a plain '#'.
  cases.push_back({"action_if_question", {S("Sure?#\\#1")}, false, "show_question('Sure?\n#1')"});
  cases.push_back({"action_message", {S("a#b")}, false, "show_message('a\nb')"});
  cases.push_back({"action_execute_script", {R(5), R(1), S("x"), R(3), R(4), R(6)}, false,
                   "script_execute(5,1,'x',3,4,6)"});
  cases.push_back({"action_sound", {R(3), R(0)}, false, "sound_play(3)"});
  cases.push_back({"action_sound", {R(3), R(1)}, false, "sound_loop(3)"});
  cases.push_back({"action_end_sound", {R(3)}, false, "sound_stop(3)"});
  cases.push_back({"action_if_sound", {R(3)}, false, "sound_isplaying(3)"});
  cases.push_back({"action_cd_play", {R(2), R(4)}, false, "cd_play(2,4)"});
  cases.push_back({"action_cd_stop", {}, false, "cd_stop()"});
  cases.push_back({"action_cd_pause", {}, false, "cd_pause()"});
  cases.push_back({"action_cd_resume", {}, false, "cd_resume()"});
  cases.push_back({"action_cd_present", {}, false, "cd_present()"});
  cases.push_back({"action_cd_playing", {}, false, "cd_playing()"});
  cases.push_back({"action_save_game", {S("slot.sav")}, false, "game_save('slot.sav')"});
  cases.push_back({"action_load_game", {S("slot.sav")}, false, "game_load('slot.sav')"});
  cases.push_back({"action_sleep", {R(250), R(1)}, false, "sleep(250)"});
  // The first argument is not passed on. The second chooses between 0 to show the cursor and -1 to
  // hide it.
  cases.push_back({"action_set_cursor", {R(2), R(1)}, false, "window_set_cursor(0)"});
  cases.push_back({"action_set_cursor", {R(2), R(0)}, false, "window_set_cursor(-1)"});
  cases.push_back({"action_fullscreen", {R(2)}, false, "window_set_fullscreen(1)"});
  cases.push_back({"action_fullscreen", {R(1)}, false, "window_set_fullscreen(0)"});
  // Mode 0 toggles: it asks for the present state, gets 1 from the recorder, and so sets 0.
  cases.push_back({"action_fullscreen", {R(0)}, false, "window_get_fullscreen()window_set_fullscreen(0)"});
  cases.push_back({"action_snapshot", {S("shot.png")}, false, "screen_save('shot.png')"});
  // The position is relative, 100 + 10 and 50 + 20, and the score of 0 is appended to the caption.
  cases.push_back({"action_draw_score", {R(10), R(20), S("Score: ")}, true, "draw_text(110,70,'Score: 0')"});
  cases.push_back({"action_draw_life", {R(10), R(20), S("Lives#")}, false, "draw_text(10,20,'Lives\n3')"});
  cases.push_back({"action_highscore_show", {}, false, "draw_highscore(220,140,420,340)"});
  cases.push_back({"action_highscore_clear", {}, false, "highscore_clear()"});
  // Three lives give three images. Each is moved right by the sprite's width, which the recorder
  // reports as 1, so x runs 10, 11, 12.
  cases.push_back({"action_draw_life_images", {R(10), R(20), R(4)}, false,
                   "sprite_exists(4)sprite_get_width(4)draw_sprite_ext(4,0,10,20,1,1,0,16777215,1)"
                   "draw_sprite_ext(4,0,11,20,1,1,0,16777215,1)draw_sprite_ext(4,0,12,20,1,1,0,16777215,1)"});
  cases.push_back({"action_draw_sprite", {R(4), R(5), R(6), R(2)}, true,
                   "sprite_exists(4)draw_sprite_ext(4,2,105,56,1,1,0,16777215,1)"});
  cases.push_back({"action_draw_background", {R(2), R(5), R(6), R(1)}, false,
                   "background_exists(2)draw_background_tiled(2,5,6)"});
  cases.push_back({"action_draw_background", {R(2), R(5), R(6), R(0)}, false,
                   "background_exists(2)draw_background(2,5,6)"});
  cases.push_back({"action_draw_text", {S("a#b"), R(5), R(6)}, false, "draw_text(5,6,'a\nb')"});
  cases.push_back({"action_draw_text_transformed", {S("t"), R(5), R(6), R(2), R(3), R(45)}, false,
                   "draw_text_transformed(5,6,'t',2,3,45)"});
  cases.push_back({"action_draw_rectangle", {R(1), R(2), R(3), R(4), R(1)}, false, "draw_rectangle(1,2,3,4,1)"});
  // The four colours go round the corners from the top left, so 10,20,20,10 runs from left to
  // right, and 10,10,20,20 in the vertical case runs from top to bottom.
  cases.push_back({"action_draw_gradient_hor", {R(1), R(2), R(3), R(4), R(10), R(20)}, false,
                   "draw_rectangle_colour(1,2,3,4,10,20,20,10,0)"});
  cases.push_back({"action_draw_gradient_vert", {R(1), R(2), R(3), R(4), R(10), R(20)}, false,
                   "draw_rectangle_colour(1,2,3,4,10,10,20,20,0)"});
  cases.push_back({"action_draw_ellipse", {R(1), R(2), R(3), R(4), R(0)}, false, "draw_ellipse(1,2,3,4,0)"});
  cases.push_back({"action_draw_ellipse_gradient", {R(1), R(2), R(3), R(4), R(10), R(20)}, false,
                   "draw_ellipse_colour(1,2,3,4,10,20,0)"});
  cases.push_back({"action_draw_line", {R(1), R(2), R(3), R(4)}, false, "draw_line(1,2,3,4)"});
  // Both end points are shifted by the instance's position, not just the first one.
  cases.push_back({"action_draw_line", {R(1), R(2), R(3), R(4)}, true, "draw_line(101,52,103,54)"});
  cases.push_back({"action_draw_arrow", {R(1), R(2), R(3), R(4), R(12)}, false, "draw_arrow(1,2,3,4,12)"});
  cases.push_back({"action_draw_variable", {S("v"), R(5), R(6)}, false, "draw_text(5,6,'v')"});
  cases.push_back({"action_color", {R(255)}, false, "draw_set_colour(255)"});
  cases.push_back({"action_colour", {R(255)}, false, "draw_set_colour(255)"});
  cases.push_back({"action_font", {R(2), R(1)}, false, "draw_set_font(2)draw_set_halign(1)"});
  // The last argument is used up in choosing the layer, 1 for below and 0 for above, and does not
  // reach the effect call.
  cases.push_back({"action_effect", {R(1), R(10), R(20), R(2), R(255), R(1)}, true,
                   "effect_create_below(1,110,70,2,255)"});
  cases.push_back({"action_effect", {R(1), R(10), R(20), R(2), R(255), R(0)}, false,
                   "effect_create_above(1,10,20,2,255)"});
  for (Case& c : cases) {
    forwarded.clear();
    g_ArgumentRelative = c.relative;
    int32_t id = -1;
    ASSERT_TRUE(Code_Function_Find(c.action, &id)) << c.action;
    // The pointers refer to elements of `args`, so that vector must not grow between here and the
    // call.
    std::vector<RValue*> ptrs;
    for (RValue& a : c.args) ptrs.push_back(&a);
    RValue result = RValue_MakeReal(7);
    Function_CallBuiltin(me, me, &result, static_cast<int32_t>(ptrs.size()), id, ptrs.data());
    for (RValue& a : c.args) RValue_Free(&a);
    EXPECT_EQ(forwarded, c.calls) << c.action;
    RValue_Free(&result);
  }
  g_ArgumentRelative = false;
  s_forwarded = nullptr;
}

// The replace actions keep what the resource had (flags, a sprite's origin,
// a sound's kind) and report a missing resource or file before replacing.
TEST_F(ActionTest, ReplaceActionsKeepTheResourcesOwnSettings) {
  std::string forwarded;
  s_forwarded = &forwarded;
  AddRecorders(std::make_index_sequence<std::size(kForwardTargets)>());
  // The new files are put in the save folder alone, so the actions have to look there to find
  // them. Their content does not matter to the replace calls, as the recorders load nothing.
  TempFolder program, save;
  File_SetFolders(program.Text(), save.Text(), program.Text());
  save.WriteFile("new.png", "x");
  save.WriteFile("new.wav", "x");
  const int32_t sprite = Sprite_AddEmpty();
  CSprite* s = Sprite_Data(sprite);
  // The two origins differ and the flags are mixed, so settings passed in the wrong order show up
  // in the expected call.
  s->m_xOrigin = 5;
  s->m_yOrigin = 6;
  s->m_precise = false;
  s->m_transparent = false;
  s->m_smooth = true;
  s->m_preload = false;
  const int32_t sound = Sound_Add("new.wav", 1, false);
  ASSERT_GE(sound, 0);
  const int32_t background = Background_AddEmpty();
  CBackground* b = Background_Data(background);
  b->m_transparent = true;
  b->m_smooth = false;
  b->m_preload = true;
  auto S = [](const char* text) { return Text(text); };
  auto R = [](double d) { return RValue_MakeReal(d); };
  // Runs one action and returns the calls it made, or the error text if it raised one. The
  // suppressing scope keeps an error from being thrown past the code that frees the arguments.
  auto Run = [&](const char* action, std::vector<RValue> args) {
    forwarded.clear();
    int32_t id = -1;
    EXPECT_TRUE(Code_Function_Find(action, &id)) << action;
    std::vector<RValue*> ptrs;
    for (RValue& a : args) ptrs.push_back(&a);
    RValue result = RValue_MakeReal(7);
    ErrorSuppressScope quiet;
    Function_CallBuiltin(nullptr, nullptr, &result, static_cast<int32_t>(ptrs.size()), id, ptrs.data());
    for (RValue& a : args) RValue_Free(&a);
    RValue_Free(&result);
    return quiet.Raised() ? std::string(Error_LastReportText()) : forwarded;
  };
  const std::string sp = std::to_string(sprite), so = std::to_string(sound), bg = std::to_string(background);
  // After the 4 from the caller come the sprite's own settings: precise 0, transparent 0, smooth
  // 1, preload 0, then the origin 5, 6.
  EXPECT_EQ(Run("action_replace_sprite", {R(sprite), S("new.png"), R(4)}),
            "sprite_replace(" + sp + ",'new.png',4,0,0,1,0,5,6)");
  // The 1 and 0 at the end are the kind and the false that Sound_Add was given above.
  EXPECT_EQ(Run("action_replace_sound", {R(sound), S("new.wav")}), "sound_replace(" + so + ",'new.wav',1,0)");
  EXPECT_EQ(Run("action_replace_background", {R(background), S("new.png")}),
            "background_replace(" + bg + ",'new.png',1,0,1)");
  struct Refused {
    const char* action;
    double index;
    const char* file;
    const char* message;
  } refused[] = {
      {"action_replace_sprite", 99, "new.png", "Trying to replace non-existing resource."},
      {"action_replace_sound", 99, "new.wav", "Trying to replace non-existing resource."},
      {"action_replace_background", 99, "new.png", "Trying to replace non-existing resource."},
      {"action_replace_sprite", static_cast<double>(sprite), "gone.png", "File does not exist."},
      {"action_replace_sound", static_cast<double>(sound), "gone.wav", "File does not exist."},
      {"action_replace_background", static_cast<double>(background), "gone.png", "File does not exist."},
  };
  for (const Refused& r : refused) {
    std::vector<RValue> args{R(r.index), S(r.file)};
    // The sprite action takes a third argument, which the other two do not have.
    if (std::string(r.action) == "action_replace_sprite") args.push_back(R(1));
    EXPECT_EQ(Run(r.action, std::move(args)), r.message) << r.action << " " << r.file;
  }
  // The resources and folders are global and outlive the test, so they are cleared here rather
  // than left to the fixture.
  Sprite_Clear();
  Sound_Clear();
  Background_Clear();
  File_SetFolders("", "", "");
  s_forwarded = nullptr;
}

// No recorders are added here, so the table holds the actions but not what they call. The error
// names the missing target, not the action that wanted it.
TEST_F(ActionTest, AForwardingActionWithoutItsBuiltinReportsIt) {
  EXPECT_THROW(CallBuiltinReal("action_cd_stop", {}, nullptr, nullptr), QBTSLException);
  EXPECT_STREQ(Error_LastReportText(), "cd_stop is not available");
  EXPECT_THROW(CallBuiltinReleasing("action_message", {Text("hi")}), QBTSLException);
  EXPECT_STREQ(Error_LastReportText(), "show_message is not available");
}

// action_draw_health through the vertex batch: the bar of the chosen colour
// set at the health given, and the back only for a back colour.
class ActionDrawTest : public batchtest::DrawCapture {
 protected:
  void SetUp() override {
    DrawCapture::SetUp();
    Function_Free();
    Function_Action_Register();
    g_ArgumentRelative = false;
  }
  void TearDown() override {
    // The health is a global that the cases change, so it is put back to the value other tests
    // start from.
    g_Health = 100;
    Function_Action_Register();
    Function_Free();
    DrawCapture::TearDown();
  }
};

TEST_F(ActionDrawTest, HealthBarsTakeTheirColourSetsMiddleColour) {
  BATCH_DEVICE_OR_SKIP();
  // The same set gives different colours at 50 and at 100 health: set 1 is grey at half and white
  // when full. A back of 0 means none is drawn, which leaves three draws; the row with back 4 has
  // six.
  struct Case {
    double health, back, bar;
    size_t draws;     // the back and its outline (when shown), the bar and its outline
    uint32_t colour;  // of the bar, as the batch holds it
  } cases[] = {
      {50, 0, 0, 3, 0xFF00FFFFu},  {100, 0, 0, 3, 0xFF00FF00u}, {50, 0, 1, 3, 0xFF808080u},
      {100, 0, 1, 3, 0xFFFFFFFFu}, {50, 0, 3, 3, 0xFF808080u},  {50, 4, 17, 6, 0xFFFFFF00u},
      {50, 0, 18, 3, 0xFF000000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "health " << c.health << " bar " << c.bar);
    g_Health = c.health;
    CallBuiltinWithReals("action_draw_health", nullptr, nullptr, {0, 0, 100, 10, c.back, c.bar});
    const auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), c.draws);
    // The bar is drawn last, so counting back three draws finds its fill in both layouts: index 0
    // of 3, or index 3 of 6 after the back.
    EXPECT_EQ(drawn[drawn.size() - 3].V24(0).colour, c.colour);
  }
}

}  // namespace
