/*
 * Drives the engine's built-in functions by name, through CallBuiltinNamed, and checks the values,
 * console text, queued debugger messages and reported errors that come back. The areas covered are
 * dates, debug output, game speed, the conditions for registering functions, extension options and
 * calls into shared libraries. Much of what these functions read is global state, so the fixtures
 * form a chain: MiscTest saves and pins the globals, DateTest adds the UTC setting, and
 * ExternalTest adds temporary folders holding real libraries. A derived SetUp runs its base first
 * and a derived TearDown runs it last, so that changes are undone in reverse. Tests that swap in
 * their own console or option table hold it on the stack and put the old pointer back before they
 * end.
 */
#include <dlfcn.h>

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BuiltinTestUtil.h"
#include "Files/Base/IniFile.h"
#include "Files/Base/Options.h"
#include "Files/Code/GC.h"
#include "Files/Code/VM.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Function/Function_Misc.h"
#include "Files/IO/FileAccess.h"
#include "Files/Run/Run_Main.h"
#include "Platform/GameData.h"
#include "Linux/External/DLL.h"
#include "Platform/Console.h"
#include "Platform/Date.h"
#include "Platform/EngineOptions.h"
#include "Platform/EngineSettings.h"
#include "support/CaptureConsole.h"
#include "support/TempFolder.h"

namespace {

// Keeps every Output call's text.
struct RecordingConsole : tagIConsole {
  // One entry per Output call, so a test can count the calls as well as read the text.
  std::vector<std::string> lines;
  // vasprintf allocates a buffer of the needed length, so long messages arrive uncut and must be
  // freed here. In the format attribute the hidden this pointer counts as argument 1, which makes
  // format argument 2 and the values start at 3.
  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    char* text = nullptr;
    if (vasprintf(&text, format, args) >= 0) lines.emplace_back(text);
    std::free(text);
    va_end(args);
  }
};

// Saves three globals around each test. Version 2 with debug mode off is the pinned state because
// show_debug_message queues nothing for the debugger under version 1 or in debug mode, and the set
// of registered functions depends on the version too.
class MiscTest : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    // Saved but not pinned: tests that depend on the time zone setting choose it themselves.
    m_savedLocal = g_DateUseLocal;
    m_savedMajor = g_DataFileMajorVersion;
    m_savedDebug = g_DebugMode;
    g_DataFileMajorVersion = 2;
    g_DebugMode = false;
  }
  // Puts the globals back before the base fixture is torn down, the reverse of SetUp.
  void TearDown() override {
    g_DataFileMajorVersion = m_savedMajor;
    g_DebugMode = m_savedDebug;
    g_DateUseLocal = m_savedLocal;
    BuiltinTest::TearDown();
  }
  uint8_t m_savedLocal = 1;
  int m_savedMajor = 0;
  bool m_savedDebug = false;
};

// ---------------------------------------------------------------------------
// Dates (UTC selected unless a test says otherwise)

class DateTest : public MiscTest {
 protected:
  // The base SetUp must come first, since it saves the setting that this call changes. The
  // argument has the opposite sense to the flag: 1 selects UTC here, while g_DateUseLocal is 1 for
  // local time.
  void SetUp() override {
    MiscTest::SetUp();
    CallBuiltinNamed("date_set_timezone", {Real(1)});
  }
  // Builds a date from its fields through the builtin, so it follows the current time zone
  // setting. Left-out time fields mean midnight.
  double Date(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return Num(CallBuiltinNamed("date_create_datetime", {Real(y), Real(mo), Real(d), Real(h), Real(mi), Real(s)}));
  }
  // Runs a one-argument date function and returns its result as a number.
  double Get(const char* name, double date) { return Num(CallBuiltinNamed(name, {Real(date)})); }
};

TEST_F(DateTest, CreateAndReadBack) {
  EXPECT_EQ(Num(CallBuiltinNamed("date_get_timezone")), 1.0);
  const double noon = Date(2000, 1, 1, 12, 0, 0);
  // Dates count days, with the time as the fraction. 1 January 1970 is day 25569 and 1 January
  // 2000 lies 10957 days later, giving 36526; noon adds 0.5.
  EXPECT_DOUBLE_EQ(noon, 36526.5 + 0.5 / 86400);  // the encoded half second
  // Day of year counts from 1, but hour, minute and second of year count from 0: noon on 1 January
  // is hour 12, minute 12 * 60 = 720 and second 720 * 60 = 43200.
  struct Case {
    const char* getter;
    double expected;
  } cases[] = {{"date_get_year", 2000},       {"date_get_month", 1},          {"date_get_day", 1},
               {"date_get_hour", 12},         {"date_get_minute", 0},         {"date_get_second", 0},
               {"date_get_weekday", 6},       {"date_get_day_of_year", 1},    {"date_get_hour_of_year", 12},
               {"date_get_minute_of_year", 720}, {"date_get_second_of_year", 43200}, {"date_get_week", 0},
               {"date_days_in_month", 31},    {"date_days_in_year", 366},     {"date_leap_year", 1}};
  for (const Case& c : cases) EXPECT_EQ(Get(c.getter, noon), c.expected) << c.getter;
  // The results fit day of year divided by 7 with the remainder dropped: 6 / 7 gives 0 and 7 / 7
  // gives 1. They do not follow calendar weeks, as 6 and 7 January 2021 are a Wednesday and a
  // Thursday.
  EXPECT_EQ(Get("date_get_week", Date(2021, 1, 6)), 0.0);
  EXPECT_EQ(Get("date_get_week", Date(2021, 1, 7)), 1.0);
  // 1900 divides by 100 but not by 400, so it is no leap year.
  EXPECT_EQ(Get("date_days_in_year", Date(1900, 6, 1)), 365.0);
  EXPECT_EQ(Get("date_days_in_month", Date(2021, 2, 3)), 28.0);
  // The highest second, where the added half second must not carry into the next minute.
  EXPECT_EQ(Get("date_get_second", Date(2021, 5, 6, 7, 8, 59)), 59.0);
  // date_create_time lies on 31 December 1899.
  const double t = Num(CallBuiltinNamed("date_create_time", {Real(6), Real(30), Real(15)}));
  EXPECT_EQ(Get("date_get_year", t), 1899.0);
  EXPECT_EQ(Get("date_get_hour", t), 6.0);
  EXPECT_EQ(Get("date_get_minute", t), 30.0);
  EXPECT_EQ(Get("date_get_second", t), 15.0);
}

// Times before 1970 are negative seconds, where cutting toward zero and rounding down give
// different results. These cases pin the fields on both sides of that point.
TEST_F(DateTest, DatesBeforeAndAround1970) {
  // Dates before 1970 round-trip to the second.
  const double moon = Date(1969, 7, 20, 20, 17, 40);
  EXPECT_EQ(Get("date_get_year", moon), 1969.0);
  EXPECT_EQ(Get("date_get_day", moon), 20.0);
  EXPECT_EQ(Get("date_get_hour", moon), 20.0);
  EXPECT_EQ(Get("date_get_minute", moon), 17.0);
  EXPECT_EQ(Get("date_get_second", moon), 40.0);
  // The last second of 1969 (POSIX -1) is a date, not a failed conversion.
  const double last = Date(1969, 12, 31, 23, 59, 59);
  // The C time functions also return -1 to report failure, so the result alone cannot tell this
  // second from an error.
  EXPECT_EQ(Get("date_get_second", last), 59.0);
  EXPECT_EQ(Get("date_get_year", last), 1969.0);
  // Dates within a few seconds of 25569 read as times near 1970.
  const double epoch = Date(1970, 1, 1, 0, 0, 3);
  // Three seconds plus the half second are 3.5 / 86400, about 0.00004 days, which is inside the
  // tolerance.
  EXPECT_NEAR(epoch, DATE_UNIX_EPOCH, 0.0001);
  EXPECT_EQ(Get("date_get_year", epoch), 1970.0);
  EXPECT_EQ(Get("date_get_second", epoch), 3.0);
  EXPECT_EQ(Get("date_get_year", DATE_UNIX_EPOCH), 1970.0);
  // These dates are computed without the half second, so the fraction for 23:00 may fall just
  // under the hour. Reading must still give 23:00 and not 22:59:59.
  EXPECT_EQ(Get("date_get_hour", DATE_UNIX_EPOCH - 1.0 / 24), 23.0);
  EXPECT_EQ(Get("date_get_minute", DATE_UNIX_EPOCH - 1.0 / 24), 0.0);
  EXPECT_EQ(Get("date_get_hour", DATE_UNIX_EPOCH + 44000 + 7.0 / 24), 7.0);  // arithmetic lands a hair short
  EXPECT_EQ(Get("date_get_minute", DATE_UNIX_EPOCH + 44000 + 7.0 / 24), 0.0);
  // Day 0 is 30 December 1899, 25569 days before 1970.
  EXPECT_EQ(Get("date_get_year", 0), 1899.0);
  // Ten seconds on either side of 1970 must survive the round trip. With a half second added, -10
  // becomes -9.5, which has to round down to -10; cutting toward zero would give -9.
  EXPECT_EQ(Date_ToSeconds(Date_FromSeconds(-10)), -10);
  EXPECT_EQ(Date_ToSeconds(Date_FromSeconds(10)), 10);
}

TEST_F(DateTest, Increments) {
  const double jan31 = Date(2021, 1, 31);
  // A month step raises the month and keeps the day, and the overflow then rolls on: 31 February
  // 2021 is three days past the 28th, so it becomes 3 March.
  const double march = Num(CallBuiltinNamed("date_inc_month", {Real(jan31), Real(1)}));
  EXPECT_EQ(Get("date_get_month", march), 3.0);
  EXPECT_EQ(Get("date_get_day", march), 3.0);
  // 2020 is a leap year, so the day before 1 March is the 29th.
  const double feb29 = Num(CallBuiltinNamed("date_inc_day", {Real(Date(2020, 3, 1)), Real(-1)}));
  EXPECT_EQ(Get("date_get_month", feb29), 2.0);
  EXPECT_EQ(Get("date_get_day", feb29), 29.0);
  // All cases start from midnight on 31 January 2021. Two weeks reach 14 February, 25 hours reach
  // 01:00 on 1 February (hence 32 - 31), 90 minutes reach 01:30 and 61 seconds reach 00:01:01.
  struct Case {
    const char* name;
    int amount;
    const char* getter;
    double expected;
  } cases[] = {{"date_inc_year", 3, "date_get_year", 2024},   {"date_inc_week", 2, "date_get_day", 14},
               {"date_inc_hour", 25, "date_get_day", 32 - 31}, {"date_inc_minute", 90, "date_get_hour", 1},
               {"date_inc_second", 61, "date_get_minute", 1}};
  for (const Case& c : cases) {
    const double d = Num(CallBuiltinNamed(c.name, {Real(jan31), Real(c.amount)}));
    EXPECT_EQ(Get(c.getter, d), c.expected) << c.name;
  }
  // Increments work in UTC whatever the setting.
  g_DateUseLocal = 1;
  // The difference is one whole day, so the half second already in the date is not added again by
  // the increment.
  const double local = Num(CallBuiltinNamed("date_inc_day", {Real(jan31), Real(1)}));
  EXPECT_DOUBLE_EQ(local - jan31, 1.0);
}

TEST_F(DateTest, ValidityComparisonAndSpans) {
  // 31 December 1969 is refused although it is a real day that the getters can read. The other
  // refusals are a 29 February outside a leap year, month 13 and 31 April.
  struct Case {
    int y, m, d;
    double expected;
  } dates[] = {{1969, 12, 31, 0}, {2020, 2, 29, 1}, {2021, 2, 29, 0}, {2021, 13, 1, 0}, {2021, 4, 31, 0}, {2021, 4, 30, 1}};
  for (const Case& c : dates)
    EXPECT_EQ(Num(CallBuiltinNamed("date_valid_date", {Real(c.y), Real(c.m), Real(c.d)})), c.expected) << c.y << "-" << c.m << "-" << c.d;
  EXPECT_EQ(Num(CallBuiltinNamed("date_valid_time", {Real(23), Real(59), Real(59)})), 1.0);
  EXPECT_EQ(Num(CallBuiltinNamed("date_valid_time", {Real(24), Real(0), Real(0)})), 0.0);
  EXPECT_EQ(Num(CallBuiltinNamed("date_valid_datetime", {Real(2020), Real(2), Real(29), Real(12), Real(60), Real(0)})), 0.0);
  EXPECT_EQ(Num(CallBuiltinNamed("date_valid_datetime", {Real(2020), Real(2), Real(29), Real(12), Real(0), Real(0)})), 1.0);

  // The whole part is the day and the fraction the time. 2.5 and 2.25 share day 2, so comparing
  // dates gives 0; comparing times looks at 0.25 against 0.5 and gives -1, although 2.25 is the
  // later date.
  EXPECT_EQ(Num(CallBuiltinNamed("date_compare_datetime", {Real(2.5), Real(2.25)})), 1.0);
  EXPECT_EQ(Num(CallBuiltinNamed("date_compare_date", {Real(2.5), Real(2.25)})), 0.0);
  EXPECT_EQ(Num(CallBuiltinNamed("date_compare_time", {Real(2.25), Real(1.5)})), -1.0);
  EXPECT_EQ(Num(CallBuiltinNamed("date_date_of", {Real(5.75)})), 5.0);
  EXPECT_EQ(Num(CallBuiltinNamed("date_time_of", {Real(5.75)})), 0.75);
  // A span has no sign, so the order of its two dates does not matter.
  EXPECT_EQ(Num(CallBuiltinNamed("date_day_span", {Real(1), Real(4)})), Num(CallBuiltinNamed("date_day_span", {Real(4), Real(1)})));
  // A year is taken as its average length of 365.25 days.
  EXPECT_DOUBLE_EQ(Num(CallBuiltinNamed("date_year_span", {Real(0), Real(365.25)})), 1.0);
  EXPECT_DOUBLE_EQ(Num(CallBuiltinNamed("date_hour_span", {Real(0), Real(0.5)})), 12.0);
  EXPECT_DOUBLE_EQ(Num(CallBuiltinNamed("date_second_span", {Real(0), Real(1)})), 86400.0);
}

TEST_F(DateTest, TextsTimezoneAndCurrentTime) {
  const double d = Date(2021, 3, 4, 5, 6, 7);
  // Only the time digits are looked for, which leaves the text around them free. The date texts
  // below are checked just for being non-empty.
  EXPECT_EQ(Text(CallBuiltinNamed("date_time_string", {Real(d)})).find("05:06:07") != std::string::npos, true);
  EXPECT_FALSE(Text(CallBuiltinNamed("date_date_string", {Real(d)})).empty());
  EXPECT_FALSE(Text(CallBuiltinNamed("date_datetime_string", {Real(d)})).empty());
  // 1e300 days is far beyond any calendar time, so the conversion fails and each function answers
  // with a fixed fallback. Day of year 0 cannot be mistaken for a real answer, since those start
  // at 1.
  EXPECT_EQ(Text(CallBuiltinNamed("date_time_string", {Real(1e300)})), "invalid time");
  EXPECT_EQ(Get("date_get_year", 1e300), -1.0);
  EXPECT_EQ(Get("date_get_day_of_year", 1e300), 0.0);
  EXPECT_EQ(Get("date_days_in_year", 1e300), 365.0);

  const double now = Num(CallBuiltinNamed("date_current_datetime"));
  EXPECT_EQ(Get("date_is_today", now), 1.0);
  EXPECT_EQ(Get("date_is_today", now - 2), 0.0);
  // The current time includes the day number and not just the fraction. Two seconds of tolerance
  // cover a clock tick between the two calls.
  EXPECT_NEAR(Num(CallBuiltinNamed("date_current_time")), now, 1.0 / 86400 * 2);

  CallBuiltinNamed("date_set_timezone", {Real(0)});
  EXPECT_EQ(Num(CallBuiltinNamed("date_get_timezone")), 0.0);
  // Local fields under a fixed zone five hours west of UTC.
  const char* savedTz = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string keep = savedTz ? savedTz : "";
  setenv("TZ", "EST5", 1);
  // Makes the C library read the changed TZ; it is needed again after the old value is put back.
  tzset();
  // EST5 names no daylight saving rule, so June is five hours behind UTC as well: 12:00 local is
  // 17:00 UTC.
  const double local = Date(2021, 6, 1, 12, 0, 0);
  EXPECT_EQ(Get("date_get_hour", local), 12.0);
  g_DateUseLocal = 0;
  EXPECT_EQ(Get("date_get_hour", local), 17.0);
  // A TZ that was absent is removed again, because an empty value is not the same as an unset one.
  if (savedTz) setenv("TZ", keep.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

// ---------------------------------------------------------------------------
// Debug output

TEST_F(MiscTest, ShowDebugMessageSplitsLongTexts) {
  Debug_Update();  // the debugger link's one notice that it is missing, before the console is watched
  RecordingConsole console;
  tagIConsole* saved = g_DebugConsole;
  g_DebugConsole = &console;
  // Leaves the queue of pending debugger messages empty, so the counts below start from zero.
  Debug_Shutdown();
  const std::string text(3000, 'x');
  CallBuiltinNamed("show_debug_message", {S(text)});
  // 3000 characters are cut into pieces of 1023: two full ones make 2046, and the last carries the
  // remaining 954 and the newline.
  ASSERT_EQ(console.lines.size(), 3u);
  EXPECT_EQ(console.lines[0].size(), 1023u);
  EXPECT_EQ(console.lines[1].size(), 1023u);
  EXPECT_EQ(console.lines[2], std::string(954, 'x') + "\n");
  // The debugger gets the whole text as debug output (its messages hold 511 characters).
  EXPECT_EQ(Debug_PendingMessages().size(), 1u);
  EXPECT_EQ(Debug_PendingMessages().back().type, 1);
  EXPECT_EQ(Debug_PendingMessages().back().text, text.substr(0, 511));
  g_DebugMode = true;  // a debug build's messages stay off the queue
  CallBuiltinNamed("show_debug_message", {S("quiet")});
  EXPECT_EQ(Debug_PendingMessages().size(), 1u);
  g_DebugMode = false;
  // Version 1 data sends nothing to the debugger either, so the count stays at 1.
  g_DataFileMajorVersion = 1;
  CallBuiltinNamed("show_debug_message", {S("quiet")});
  EXPECT_EQ(Debug_PendingMessages().size(), 1u);
  console.lines.clear();
  CallBuiltinNamed("show_debug_message", {Real(2.5)});
  CallBuiltinNamed("show_debug_message", {S(std::string(1024, 'y'))});
  // A text of 1024 characters still goes out in one call, 1025 characters with its newline.
  // Numbers are printed as text with two decimals.
  ASSERT_EQ(console.lines.size(), 2u);
  EXPECT_EQ(console.lines[0], "2.50\n");
  EXPECT_EQ(console.lines[1].size(), 1025u);
  console.lines.clear();
  CallBuiltinNamed("show_debug_message", {S(std::string(1025, 'z'))});
  // One character more starts the cutting: 1023 go first, then the two left over with the newline.
  ASSERT_EQ(console.lines.size(), 2u);
  EXPECT_EQ(console.lines[1], "zz\n");
  // The console lives on this function's stack, so the global must stop pointing at it before the
  // return.
  g_DebugConsole = saved;
}

TEST_F(MiscTest, DebugEventCommandsMatchTheirPrefixes) {
  // Empties the message queue, which is counted further down.
  Debug_Shutdown();
  g_VMIgnoreBadRefs = 0;
  // debug_event writes these switches directly and the fixture does not save them, so the test
  // does.
  const bool savedTrace = g_EngineOptions.VMTrace, savedOutput = g_OutputDebugString, savedGC = g_GCMultithreadRequested;
  CallBuiltinNamed("debug_event", {S("VMTraceOn")});
  EXPECT_TRUE(g_EngineOptions.VMTrace);
  CallBuiltinNamed("debug_event", {S("VMTraceOff")});
  EXPECT_FALSE(g_EngineOptions.VMTrace);
  CallBuiltinNamed("debug_event", {S("OutputDebugOn")});
  EXPECT_TRUE(g_OutputDebugString);
  CallBuiltinNamed("debug_event", {S("OutputDebugOff")});
  EXPECT_FALSE(g_OutputDebugString);
  // "MultithreadGCOff" is compared over 15 bytes, where it still differs from "MultithreadGCOn".
  CallBuiltinNamed("debug_event", {S("MultithreadGCOff")});
  CallBuiltinNamed("debug_event", {S("VMBadRefsIgnore")});
  EXPECT_EQ(g_VMIgnoreBadRefs, 1);
  CallBuiltinNamed("debug_event", {S("BreakOnError")});
  EXPECT_TRUE(Debug_BreakOnError());
  CallBuiltinNamed("debug_event", {S("100% sure")});  // not read as a format
  EXPECT_EQ(Debug_PendingMessages().back().text, "100% sure");
  EXPECT_FALSE(g_GCMultithreadRequested);
  CallBuiltinNamed("debug_event", {S("VMBadRefsCrash")});
  EXPECT_EQ(g_VMIgnoreBadRefs, 0);
  CallBuiltinNamed("debug_event", {S("MultithreadGCOn")});
  EXPECT_TRUE(g_GCMultithreadRequested);
  // Ten events were sent since the queue was emptied, and each was queued, the one that is no
  // command included.
  EXPECT_EQ(Debug_PendingMessages().size(), 10u);

  RecordingConsole console;
  tagIConsole* saved = g_ReleaseConsole;
  g_ReleaseConsole = &console;
  // The resource counts go to the release console, not the debug console that show_debug_message
  // writes to.
  CallBuiltinNamed("debug_event", {S("ResourceCounts")});
  g_ReleaseConsole = saved;
  // Without a room there is no instance count.
  ASSERT_EQ(console.lines.size(), 19u);
  EXPECT_EQ(console.lines[0], "Resource Counts\n");
  EXPECT_EQ(console.lines[1], "DS Lists: 0\n");
  EXPECT_EQ(console.lines[8], "Sprites: 0\n");
  EXPECT_EQ(console.lines[18], "Particle Emitters: 0\n");

  // Only the bit with value 2 belongs to this switch, so the checks mask it out and the whole word
  // is restored afterwards.
  const uint32_t overlay = g_EngineOptions.DebugOverlayFlags;
  CallBuiltinNamed("show_debug_overlay", {Bool(true)});
  EXPECT_EQ(g_EngineOptions.DebugOverlayFlags & 2u, 2u);
  CallBuiltinNamed("show_debug_overlay", {Bool(false)});
  EXPECT_EQ(g_EngineOptions.DebugOverlayFlags & 2u, 0u);
  g_EngineOptions.DebugOverlayFlags = overlay;
  g_EngineOptions.VMTrace = savedTrace;
  g_OutputDebugString = savedOutput;
  g_GCMultithreadRequested = savedGC;
}

// ---------------------------------------------------------------------------
// Events, alarms and game speed (events and alarms on instances: the
// instance tests)

TEST_F(MiscTest, EventsAndAlarmsWithoutSelfDoNothing) {
  // With no instance to act on, these calls only have to return. Reading the alarm afterwards
  // gives -1 and not the 30 just passed in.
  CallBuiltinNamed("event_user", {Real(3)});
  CallBuiltinNamed("event_perform", {Real(2), Real(5)});
  CallBuiltinNamed("event_perform_object", {Real(4), Real(8), Real(0)});
  CallBuiltinNamed("event_inherited");
  CallBuiltinNamed("alarm_set", {Real(11), Real(30)});
  EXPECT_EQ(Num(CallBuiltinNamed("alarm_get", {Real(11)})), -1.0);
}

// The game speed is the frame timer's target rate.
TEST_F(MiscTest, GameSpeedIsTheFrameTimersTarget) {
  // A target of 0 means that none is set, which gives the reads below a known start.
  FrameTimer_SetFPS(0);
  FrameTimer_Update();
  EXPECT_EQ(Num(CallBuiltinNamed("game_get_speed", {Real(0)})), 0.0);  // measuring, no target
  EXPECT_EQ(Num(CallBuiltinNamed("game_get_speed", {Real(1)})), 0.0);
  // Type 1 is microseconds per frame and type 0 is frames per second. 16666 microseconds become
  // 1000000 / 16666, about 60.002 frames per second, and convert back to 16666.
  CallBuiltinNamed("game_set_speed", {Real(16666), Real(1)});
  EXPECT_DOUBLE_EQ(g_FrameTimer.targetFps, 1000000.0 / 16666);
  EXPECT_DOUBLE_EQ(Num(CallBuiltinNamed("game_get_speed", {Real(0)})), 1000000.0 / 16666);
  EXPECT_DOUBLE_EQ(Num(CallBuiltinNamed("game_get_speed", {Real(1)})), 16666.0);
  CallBuiltinNamed("game_set_speed", {Real(60), Real(0)});
  EXPECT_EQ(g_FrameTimer.targetFps, 60.0);
  EXPECT_EQ(FrameTimer_GetFPS(), 60.0);
  CallBuiltinNamed("game_set_speed", {Real(30), Real(2)});  // unknown type: nothing
  EXPECT_EQ(g_FrameTimer.targetFps, 60.0);
  // A negative speed is refused before anything is stored, so the target stays at 60.
  EXPECT_EQ(REPORTED_ERROR(CallBuiltinNamed("game_set_speed", {Real(-1), Real(0)})),
            "game_set_speed() - game time can't run backwards");
  EXPECT_EQ(g_FrameTimer.targetFps, 60.0);
  // Zero is accepted, unlike a negative speed, and clears the target.
  CallBuiltinNamed("game_set_speed", {Real(0), Real(0)});
  EXPECT_EQ(g_FrameTimer.targetFps, 0.0);
  EXPECT_EQ(Num(CallBuiltinNamed("game_get_speed", {Real(0)})), 0.0);
}

TEST_F(MiscTest, FallbacksWithoutTheirLayers) {
  // An unknown global reads as undefined and raises no error.
  EXPECT_EQ(CallBuiltinNamed("variable_global_get", {S("score")}).Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  RValue exists = CallBuiltinNamed("variable_instance_exists", {Real(-1), S("x")});
  // The kind is checked along with the value, because a plain number 0 would pass the second check
  // alone.
  EXPECT_EQ(exists.Kind(), static_cast<uint32_t>(VALUE_BOOL));
  EXPECT_EQ(exists.val, 0.0);
  EXPECT_EQ(Num(CallBuiltinNamed("variable_struct_names_count", {Real(-1)})), -1.0);
  EXPECT_EQ(Num(CallBuiltinNamed("alarm_get", {Real(0)})), -1.0);
  // Both names are registered with the same routine, so a change to one affects the other.
  EXPECT_EQ(Row("variable_struct_get")->routine, Row("variable_instance_get")->routine);
}

TEST_F(MiscTest, RegistrationConditions) {
  const int savedMajor = g_DataFileMajorVersion;
  const bool savedOff = g_EngineOptions.ExternalCallsOff, savedRestricted = g_ExternalCallsRestricted;
  g_DataFileMajorVersion = 1;
  g_EngineOptions.ExternalCallsOff = true;
  // Empties the function table, so that the rows counted and indexed below come from this
  // registration alone.
  Function_Free();
  Function_Misc_Register();
  EXPECT_EQ(Row("external_define"), nullptr);
  EXPECT_EQ(Row("gc_collect"), nullptr);
  EXPECT_EQ(Row("gif_open"), nullptr);
  EXPECT_NE(Row("date_get_year"), nullptr);
  // Row count of the reduced set, the base for the comparison with the full set.
  const int32_t small = Function_GetCount();
  g_DataFileMajorVersion = 2;
  g_EngineOptions.ExternalCallsOff = false;
  g_ExternalCallsRestricted = false;
  Function_Free();
  Function_Misc_Register();
  // The full set has 21 + 4 + 4 = 29 rows more than the reduced one. Adding or removing a
  // conditional function means changing this sum.
  EXPECT_EQ(Function_GetCount(), small + 21 + 4 + 4);
  // Rows keep the order of registration, so moving a registration breaks these index checks.
  EXPECT_STREQ(Function_GetRow(0)->name, "event_inherited");
  EXPECT_STREQ(Function_GetRow(4)->name, "external_define");
  EXPECT_STREQ(Function_GetRow(Function_GetCount() - 1)->name, "extension_get_string");
  g_DataFileMajorVersion = savedMajor;
  g_EngineOptions.ExternalCallsOff = savedOff;
  g_ExternalCallsRestricted = savedRestricted;
}

TEST_F(MiscTest, ExtensionOptions) {
  IniFile* saved = g_OptionsIni;
  IniFile ini;
  // The section name is the extension and its keys are the options.
  ini.LoadFromString("[MyExt]\nkey=value\n");
  g_OptionsIni = &ini;
  EXPECT_EQ(Text(CallBuiltinNamed("extension_get_string", {S("MyExt"), S("key")})), "value");
  // A missing key in a known section gives a placeholder text, while a missing section is an
  // error.
  EXPECT_EQ(Text(CallBuiltinNamed("extension_get_string", {S("MyExt"), S("other")})), "<none>");
  EXPECT_EQ(REPORTED_ERROR(CallBuiltinNamed("extension_get_string", {S("Nope"), S("key")})),
            "extension_get_string() - Extension not found, extension name not listed with options");
  EXPECT_EQ(REPORTED_ERROR(CallBuiltinNamed("extension_get_string", {S("MyExt")})),
            "extension_get_string() - should be passed two parameters");
  g_OptionsIni = saved;
}

// ---------------------------------------------------------------------------
// External calls: a copy of the maths library placed in the program folder.

class ExternalTest : public MiscTest {
 protected:
  // Finds the maths library that the test program itself has loaded and copies it, so real
  // functions can be called without building a library for the test. The old folders are read
  // before File_SetFolders replaces them.
  void SetUp() override {
    MiscTest::SetUp();
    m_savedProgram = File_ProgramFolder();
    m_savedSave = File_SaveFolder();
    m_savedWorking = File_WorkingDirectory();
    Dl_info info{};
    // hypot is overloaded, and the cast picks the version taking doubles. dladdr returns 0 on
    // failure; otherwise it fills in the path of the library that holds the address.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(static_cast<double (*)(double, double)>(&::hypot)), &info), 0);
    std::filesystem::create_directories(m_program.Path());
    std::filesystem::copy_file(info.dli_fname, m_program.Path() / "mathlib.so");
    // A loadable copy outside the program folder, used to show that its location is what gets it
    // refused.
    std::filesystem::copy_file(info.dli_fname, m_save.Path() / "saved.so");
    File_SetFolders(m_program.Text(), m_save.Text(), m_program.Text());
  }
  // Libraries are released first, while the folders they were loaded from are still set. The
  // temporary folders are members, so they outlive this call.
  void TearDown() override {
    DLL_FreeAll();
    File_SetFolders(m_savedProgram, m_savedSave, m_savedWorking);
    MiscTest::TearDown();
  }
  // Returns the number that external_call takes to name the function; a negative one means the
  // definition failed.
  double Define(std::vector<RValue> args) { return Num(CallBuiltinNamed("external_define", args)); }

  TempFolder m_program, m_save;
  std::string m_savedProgram, m_savedSave, m_savedWorking;
};

TEST_F(ExternalTest, DefinesAndCallsFunctionsOfTheProgramFolder) {
  // The fifth argument is the number of parameters, followed by one type for each: 0 for a number,
  // 1 for a text.
  const double hypot = Define({S("mathlib.so"), S("hypot"), Real(0), Real(0), Real(2), Real(0), Real(0)});
  ASSERT_GE(hypot, 0.0);
  EXPECT_EQ(Num(CallBuiltinNamed("external_call", {Real(hypot), Real(3), Real(4)})), 5.0);
  EXPECT_EQ(Num(CallBuiltinNamed("external_call2", {Real(hypot), Real(6), Real(8)})), 10.0);
  // A text argument travels in its own register file.
  const double nan = Define({S("mathlib.dll"), S("nan"), Real(0), Real(0), Real(1), Real(1)});  // ".dll" finds ".so"
  ASSERT_GE(nan, 0.0);
  // The C function nan takes a text and returns a NaN, which is unequal even to itself, so isnan
  // is needed.
  EXPECT_TRUE(std::isnan(Num(CallBuiltinNamed("external_call", {Real(nan), S("")}))));
  // fma(a, b, c) through the fixed three-argument form.
  const double fma = Num(CallBuiltinNamed("external_define3", {S("mathlib.so"), S("fma"), Real(0), Real(0), Real(0), Real(0)}));
  // 2 * 3 + 4 = 10. With the addend in another place the result would be 11 or 14, so this also
  // checks the argument order.
  EXPECT_EQ(Num(CallBuiltinNamed("external_call3", {Real(fma), Real(2), Real(3), Real(4)})), 10.0);
  EXPECT_EQ(Num(CallBuiltinNamed("external_call", {Real(-1)})), -1.0);

  // Freeing goes by library name, and it invalidates the function numbers defined from that
  // library.
  CallBuiltinNamed("external_free", {S("mathlib.so")});
  EXPECT_EQ(Num(CallBuiltinNamed("external_call", {Real(hypot), Real(3), Real(4)})), -1.0);  // forgotten with its library
}

TEST_F(ExternalTest, RefusesWhatItMustNot) {
  struct Case {
    std::vector<RValue> args;
    const char* error;
  };
  std::vector<Case> cases;
  // The first case has no parameter count at all; the next announces two parameters but gives one
  // type.
  cases.push_back({{S("mathlib.so"), S("hypot"), Real(0), Real(0)}, "Wrong number of arguments to external_define()"});
  cases.push_back({{S("mathlib.so"), S("hypot"), Real(0), Real(0), Real(2), Real(0)},
                   "Wrong number of arguments to external_define()"});
  // Seventeen types match the announced count, so the limit of 16 is what refuses the call and not
  // a wrong number of arguments.
  std::vector<RValue> seventeen = {S("mathlib.so"), S("hypot"), Real(0), Real(0), Real(17)};
  for (int i = 0; i < 17; ++i) seventeen.push_back(Real(0));
  cases.push_back({seventeen, "DLL functions can have at most 16 arguments"});
  cases.push_back({{S("mathlib.so"), S("hypot"), Real(0), Real(0), Real(5), Real(0), Real(0), Real(1), Real(0), Real(0)},
                   "DLL functions with more than 4 arguments cannot have string arguments"});
  // Outside the program folder: the save area, an absolute path, a climb out.
  const std::string saved = m_save.Text() + "saved.so";
  cases.push_back({{S(saved), S("hypot"), Real(0), Real(0), Real(0)}, "Error defining an external function."});
  cases.push_back({{S("../saved.so"), S("hypot"), Real(0), Real(0), Real(0)}, "Error defining an external function."});
  cases.push_back({{S("mathlib.so"), S("no_such_symbol"), Real(0), Real(0), Real(0)},
                   "Error defining an external function."});
  for (Case& c : cases) EXPECT_EQ(REPORTED_ERROR(CallBuiltinNamed("external_define", c.args)), c.error);

  // From here on errors are held back instead of reported, so the return values can be checked.
  // Raised at the end confirms that errors did occur.
  ErrorSuppressScope quiet;
  {
    // A library of the program folder that is not there: the failed load is named.
    CaptureConsole debug(&g_DebugConsole);
    EXPECT_EQ(Define({S("missing.so"), S("f"), Real(0), Real(0), Real(0)}), -1.0);
    EXPECT_NE(debug.text.find("LoadLibraryA failed with error code "), std::string::npos) << debug.text;
    EXPECT_NE(debug.text.find("missing.so"), std::string::npos) << debug.text;
  }
  // The function number followed by 17 values, one over the limit, makes the call return -1.
  std::vector<RValue> tooMany = {Real(0)};
  for (int i = 0; i < 17; ++i) tooMany.push_back(Real(1));
  EXPECT_EQ(Num(CallBuiltinNamed("external_call", tooMany)), -1.0);
  EXPECT_TRUE(quiet.Raised());
}

}  // namespace
