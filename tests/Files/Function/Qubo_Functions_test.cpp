// The platform family: its registration table, the rows that stand in for
// services not built yet, the service calls of other platforms, the pause
// event seen through the window and the frame step, and the queued script
// calls.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/ValueTestUtil.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Qubo_Achievements.h"
#include "Files/Function/Qubo_Functions.h"
#include "Files/Function/Qubo_Routines.h"
#include "Files/IO/FileAccess.h"
#include "Files/Run/Run_MainWindow.h"
#include "Files/Script/Script.h"
#include "Files/Support/Support_DsPools.h"
#include "Files/Support/Support_DsQueues.h"
#include "Files/Variable/Variable.h"
#include "Platform/Console.h"
#include "support/BuiltinCall.h"
#include "support/CaptureConsole.h"
#include "support/CompiledGameFixture.h"
#include "support/TempFolder.h"

namespace {

// The first fixture starts each test with an emptied function table and cleared pause state, so a
// test registers the rows it needs and then looks them up or calls them by name. The second loads
// two scripts, replaces their bodies with recorders, and fills the queue in g_QueuedCallsQueue
// with a flat run of values that Qubo_RunQueuedCalls takes apart again. Both change process-wide
// state, which the teardown puts back for the next test.
class QuboTest : public ::testing::Test {
 protected:
  void SetUp() override {
    File_SetFolders(program.Text(), save.Text(), program.Text());
    Function_Free();
    Achievement_FreeAll();
    Qubo_ResetPause();
  }
  // The temporary folders are members and outlive this call, so the global folder paths are
  // cleared while the folders still exist.
  void TearDown() override {
    Function_Free();
    Achievement_FreeAll();
    Qubo_ResetPause();
    File_SetFolders("", "", "");
    g_ErrorSuppress = false;
    g_ErrorRaised = false;
  }

  static BuiltinFunction* Row(const char* name) { return FindBuiltinRow(name); }

  TempFolder program, save;
};

}  // namespace

TEST_F(QuboTest, TheTableRegistersEveryNameOnce) {
  InitQuboFunctions();
  // The sum is 563. A row added or removed on purpose changes one of the three terms, and also the
  // 341 below when its routine is F_other_platform_service.
  ASSERT_EQ(Function_GetCount(), 15 + 516 + 32);  // the in-app purchase stubs, the family's rows, the internals
  std::set<std::string> names;
  int32_t otherPlatforms = 0;
  for (int32_t i = 0; i < Function_GetCount(); ++i) {
    // insert reports false in second for a name already in the set, so a duplicate row fails here
    // with its name in the message.
    EXPECT_TRUE(names.insert(Function_GetRow(i)->name).second) << Function_GetRow(i)->name;
    if (Function_GetRow(i)->routine == F_other_platform_service) ++otherPlatforms;
  }
  EXPECT_EQ(otherPlatforms, 341);

  struct Count {
    const char* name;
    // A count of -1 marks a row that takes a varying number of arguments; such a routine has to
    // judge the count itself.
    int32_t argCount;
  } counts[] = {
      {"Qubo_DisableAds", 0},       {"ads_disable", 1},
      {"Qubo_EnableAds", 5},        {"ads_enable", 3},
      {"analytics_event_ext", -1},  {"winphone_tile_cycle_images", -1},
      {"url_open_full", 3},         {"clickable_add_ext", 8},
      {"virtual_key_add", 5},       {"achievement_send_challenge", 5},
      {"qbg_player_run", 4},        {"xboxone_stats_get_social_leaderboard", 7},
      {"switch_controller_get_default joycon_assignment", 0},
      {"switch_mount_aoc_content", 0}, {"psn_check_free_space", 2},
  };
  for (const Count& c : counts) {
    BuiltinFunction* row = Row(c.name);
    ASSERT_NE(row, nullptr) << c.name;
    EXPECT_EQ(row->argCount, c.argCount) << c.name;
  }
}

TEST_F(QuboTest, BothSpellingsShareOneRoutine) {
  InitQuboFunctions();
  const std::pair<const char*, const char*> pairs[] = {
      {"Qubo_OSPauseEvent", "os_is_paused"},
      {"Qubo_OpenURL_ext", "url_open_ext"},
      {"Qubo_GetConfig", "os_get_config"},
      {"Qubo_DisableAds", "ads_disable"},
      {"Qubo_MouseXRaw", "device_mouse_raw_x"},
      {"Qubo_OF_IsOnline", "achievement_login_status"},
      {"display_set_gui_maximise", "display_set_gui_maximize"},
      {"winphone_tile_background_color", "winphone_tile_background_colour"},
  };
  for (const auto& [a, b] : pairs) {
    ASSERT_NE(Row(a), nullptr) << a;
    ASSERT_NE(Row(b), nullptr) << b;
    EXPECT_EQ(Row(a)->routine, Row(b)->routine) << a << " / " << b;
  }
  // These names look like further pairs but are separate routines: Qubo_EnableAds is registered
  // with five arguments and ads_enable with three.
  EXPECT_NE(Row("Qubo_EnableAds")->routine, Row("ads_enable")->routine);
  EXPECT_NE(Row("url_open")->routine, Row("url_open_ext")->routine);
}

TEST_F(QuboTest, OtherPlatformCallsAnswerMinusOneWhateverTheArguments) {
  InitQuboFunctions();
  for (const char* name : {"switch_get_operation_mode", "xboxone_get_user", "psn_tick", "video_open",
                           "matchmaking_start", "ps4_delete_slot", "xboxlive_fire_event", "uwp_suspend"}) {
    // Neither the number nor the type of the arguments may matter. With n = 3 the call passes 0,
    // "text" and 2, with n = 1 only 0.
    for (int n : {0, 1, 3}) {
      std::vector<RValue> args;
      for (int i = 0; i < n; ++i) args.push_back(i == 1 ? Str("text") : RValue_MakeReal(i));
      const RValue r = CallBuiltinReleasing(name, std::move(args));
      EXPECT_EQ(r.Kind(), VALUE_REAL) << name;
      EXPECT_EQ(r.val, -1.0) << name << " with " << n;
    }
  }
}

// The games of this format branch on os_type as made for their target: it
// reads 0 (os_windows), and the device and browser read -1.
TEST_F(QuboTest, OperatingSystemVariablesKeepTheirValues) {
  Variable_BuiltIn_Clear();
  InitOSVariables();
  const std::pair<const char*, double> cases[] = {{"os_type", 0.0}, {"os_device", -1.0}, {"os_browser", -1.0}};
  for (const auto& [name, value] : cases) {
    const int32_t id = Variable_BuiltIn_Find(name);
    ASSERT_GE(id, 0) << name;
    // Without a setter there is nothing for an assignment from a script to call.
    EXPECT_EQ(g_BuiltinVariables[id].setter, nullptr) << name;
    RValue v;
    RValue_Init(&v);
    // The getter runs with no instance and no index, so it must not depend on either.
    EXPECT_TRUE(g_BuiltinVariables[id].getter(nullptr, VARIABLE_NO_INDEX, &v));
    EXPECT_EQ(v.Kind(), VALUE_REAL);
    EXPECT_EQ(v.val, value) << name;
  }
  Variable_BuiltIn_Clear();
}

// The window registers a pause when another application takes the
// activation (not when the window gains it); scripts see it in exactly the
// next frame.
TEST_F(QuboTest, APauseLastsOneFrame) {
  InitQuboFunctions();
  CaptureConsole release(&g_ReleaseConsole);
  auto paused = [&] { return CallBuiltinReleasing("os_is_paused").val; };

  // Gaining the focus must leave nothing for the next tick to announce, hence the silent console
  // two lines on.
  MainWindow_HandleEvent(WindowEvent::Of(WindowEventKind::FocusGained));
  Qubo_Tick();
  EXPECT_EQ(paused(), 0.0);
  EXPECT_EQ(release.text, "");

  MainWindow_HandleEvent(WindowEvent::Of(WindowEventKind::FocusLost));
  EXPECT_EQ(paused(), 0.0);  // not before the next step
  Qubo_Tick();
  EXPECT_EQ(paused(), 1.0);
  EXPECT_EQ(CallBuiltinReleasing("Qubo_OSPauseEvent").val, 1.0);
  EXPECT_EQ(release.text, "Pause event has been registered for this frame\n");
  // No event came in since the last tick, so this one ends the pause and logs that once. The tick
  // after it finds nothing to end and must add no text.
  Qubo_Tick();
  EXPECT_EQ(paused(), 0.0);
  EXPECT_EQ(release.text,
            "Pause event has been registered for this frame\n"
            "Pause event has been unregistered\n");
  Qubo_Tick();
  EXPECT_EQ(release.text.size(), std::string("Pause event has been registered for this frame\n"
                                             "Pause event has been unregistered\n").size());
}

namespace {

class QueuedCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture::ResetEngine();
    fixture::Attach();
    // The order of this list gives the ids the tests queue: 0 runs foo and 1 runs bar.
    ASSERT_TRUE(fixture::LoadScripts({{true, "tsl_Script_foo", fixture::kScriptFoo},
                                      {true, "bar", fixture::kScriptBar}}));
    ASSERT_TRUE(Script_Prepare());
    for (int32_t code : {fixture::kScriptFoo, fixture::kScriptBar}) {
      // The recorder keeps a pointer to the fixture, so it must not run after the test has ended.
      // It captures code by value because the loop variable changes.
      fixture::g_Bodies[code] = [this, code](StackTraceFrame&, CInstance*, CInstance*, RValue*, int32_t argc,
                                             RValue** args) {
        std::string call = code == fixture::kScriptFoo ? "foo(" : "bar(";
        // The comma goes before each argument but the first, so the values "a" and 5 are recorded
        // as "foo(a,5)", and a call without arguments as "foo()".
        for (int32_t i = 0; i < argc; ++i) call += (i ? "," : "") + TextOf(*args[i]);
        calls.push_back(call + ")");
      };
    }
    g_QueuedCallsQueue = DS_CreateQueue();
  }
  void TearDown() override {
    DsQueue_Destroy(g_QueuedCallsQueue);
    // The value -1 stands for no queue, the state that NoQueueChangesNothing sets up by hand.
    g_QueuedCallsQueue = -1;
    fixture::ResetEngine();
  }
  // Takes over the values and frees them once queued; the caller must not free them again.
  void Enqueue(std::vector<RValue> values) {
    for (RValue& v : values) {
      DS_Queue(g_QueuedCallsQueue)->Enqueue(&v);
      RValue_Free(&v);
    }
  }
  static RValue R(double d) { return RValue_MakeReal(d); }

  std::vector<std::string> calls;
};

}  // namespace

TEST_F(QueuedCallsTest, CallsRunInQueueOrderWithTheirArguments) {
  // A call is laid out as id, count, then that many arguments. Here 0, 2 takes "a" and 5; 100001,
  // 0 runs the same script as id 1 with no arguments; 1, 1.9 takes one argument, as the count is
  // cut to 1.
  Enqueue({R(0), R(2), Str("a"), R(5), R(100001), R(0), R(1), R(1.9), Str("x"), Str("y")});
  Qubo_RunQueuedCalls();
  EXPECT_EQ(calls, (std::vector<std::string>{"foo(a,5)", "bar()", "bar(x)"}));
  EXPECT_EQ(DsQueue_Size(g_QueuedCallsQueue), 0);  // "y", left over, was taken as an id and dropped
}

TEST_F(QueuedCallsTest, ACallWithABadIdIsDroppedWhole) {
  // The count and arguments of a bad call must be removed with its id. If only the -1 went, the 2
  // after it would be read as the next id and the rest of the queue would be out of step.
  Enqueue({R(-1), R(2), R(7), R(8),          // a negative id
           Str("0"), R(1), R(9),             // an id that is not a real
           R(1), R(1), Str("ok")});
  Qubo_RunQueuedCalls();
  EXPECT_EQ(calls, std::vector<std::string>{"bar(ok)"});
  EXPECT_EQ(DsQueue_Size(g_QueuedCallsQueue), 0);
}

TEST_F(QueuedCallsTest, ACountBeyondTheQueueTakesWhatIsLeft) {
  // The count of 1e9 must be limited to the two values left, or the loop would read past the end
  // of the queue.
  Enqueue({R(0), R(1e9), R(1), R(2)});
  Qubo_RunQueuedCalls();
  EXPECT_EQ(calls, std::vector<std::string>{"foo(1,2)"});
  Enqueue({R(0), Str("two"), R(3)});  // a count that is not a number takes no arguments
  Qubo_RunQueuedCalls();
  EXPECT_EQ(calls, (std::vector<std::string>{"foo(1,2)", "foo()"}));
  EXPECT_EQ(DsQueue_Size(g_QueuedCallsQueue), 0);  // the 3 was taken as the id of a script that does not exist
}

TEST_F(QueuedCallsTest, NoQueueChangesNothing) {
  Enqueue({R(0), R(0)});
  // The handle is kept aside so that the size can be checked while the global reads -1, and so
  // that the teardown can destroy the queue once it is restored.
  const int32_t queue = g_QueuedCallsQueue;
  g_QueuedCallsQueue = -1;
  Qubo_RunQueuedCalls();
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(DsQueue_Size(queue), 2);
  g_QueuedCallsQueue = queue;
}

TEST_F(QueuedCallsTest, AnErrorRaisedWhileSuppressedIsReportedAgain) {
  // The replaced body reports an error and records nothing, so the list of calls shows only bar.
  fixture::g_Bodies[fixture::kScriptFoo] = [](StackTraceFrame&, CInstance*, CInstance*, RValue*, int32_t,
                                              RValue**) { Error_Report("queued call failed"); };
  Enqueue({R(0), R(0), R(1), R(0)});
  g_ErrorSuppress = true;
  Qubo_RunQueuedCalls();
  EXPECT_TRUE(g_ErrorRaised);
  EXPECT_STREQ(Error_LastReportText(), "queued call failed");
  EXPECT_EQ(calls, std::vector<std::string>{"bar()"});  // the next call still runs
  // Unsuppressed, the error leaves the loop as a script exception.
  g_ErrorSuppress = false;
  Enqueue({R(0), R(0), R(1), R(0)});
  EXPECT_THROW(Qubo_RunQueuedCalls(), QBTSLException);
  // The id and count of foo were taken before its body threw. The two values of the call to bar
  // stay queued.
  EXPECT_EQ(DsQueue_Size(g_QueuedCallsQueue), 2);
}
