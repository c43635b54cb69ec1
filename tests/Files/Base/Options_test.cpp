/*
 * Tests how Options_ReadWindowsIni and Options_Apply carry ini values into the global engine
 * settings. Each test sets the globals to a known state, loads ini text from a string, runs one of
 * the two functions and checks the globals. Because that state outlives a test, it has to be put
 * back: SavedSettings does so for the [Windows] tests, and the [DEFAULT] test does it by hand.
 */
#include "Files/Base/Options.h"

#include <gtest/gtest.h>

#include "Files/Base/IniFile.h"
#include "Platform/EngineOptions.h"
#include "Platform/Timing.h"

namespace {

// The member initialisers copy the globals on construction and the destructor writes them back, so
// an instance must be created before the test changes a setting.
struct SavedSettings {
  int margin = g_SleepMargin;
  bool vsync = g_EngineOptions.ManualVSync, vsyncGiven = g_EngineOptions.ManualVSyncGiven, marginGiven = g_EngineOptions.SleepMarginGiven;
  int vb = g_EngineOptions.VertexBufferMethod;
  bool vbGiven = g_EngineOptions.VertexBufferMethodGiven;
  ~SavedSettings() {
    g_SleepMargin = margin;
    g_EngineOptions.ManualVSync = vsync;
    g_EngineOptions.ManualVSyncGiven = vsyncGiven;
    g_EngineOptions.SleepMarginGiven = marginGiven;
    g_EngineOptions.VertexBufferMethod = vb;
    g_EngineOptions.VertexBufferMethodGiven = vbGiven;
  }
};

TEST(OptionsIni, WindowsKeysSetTheEngineSettings) {
  SavedSettings saved;
  // A set Given flag makes the ini value lose, so the flags are cleared for the file's values to
  // get through.
  g_EngineOptions.ManualVSyncGiven = g_EngineOptions.SleepMarginGiven = g_EngineOptions.VertexBufferMethodGiven = false;
  g_EngineOptions.ManualVSync = false;
  IniFile ini;
  ini.LoadFromString("[Windows]\nVertexBufferMethod=2\nAlternateSyncMethod=1\nSleepMargin=-4\n");
  Options_ReadWindowsIni(&ini);
  EXPECT_EQ(g_EngineOptions.VertexBufferMethod, 2);
  EXPECT_TRUE(g_EngineOptions.ManualVSync);
  EXPECT_EQ(g_SleepMargin, 0);  // below 1 becomes 0
}

TEST(OptionsIni, CommandLineWins) {
  SavedSettings saved;
  // With the flag set, the 7 below must survive the file's 3.
  g_EngineOptions.SleepMarginGiven = true;
  g_SleepMargin = 7;
  g_EngineOptions.VertexBufferMethodGiven = true;
  g_EngineOptions.VertexBufferMethod = 1;
  IniFile ini;
  ini.LoadFromString("[Windows]\nSleepMargin=3\nVertexBufferMethod=0\n");
  Options_ReadWindowsIni(&ini);
  EXPECT_EQ(g_SleepMargin, 7);
  EXPECT_EQ(g_EngineOptions.VertexBufferMethod, 1);
  Options_ReadWindowsIni(nullptr);  // nothing happens
}

// [DEFAULT]: a non-zero Debug turns the overlay on and a zero one leaves it as
// it was; Trace turns tracing on or off and an absent key leaves it.
TEST(OptionsIni, DefaultKeysSetDebugAndTrace) {
  const uint32_t overlay = g_EngineOptions.DebugOverlayFlags;
  const bool trace = g_EngineOptions.Trace;
  // Debug=1 yields overlay flags of 2, not 1. In the second row Debug=0 keeps the earlier 2 while
  // Trace=0 does switch tracing off, and the last row shows that the same keys under [Windows]
  // change nothing here.
  const struct {
    const char* text;
    uint32_t overlayBefore;
    bool traceBefore;
    uint32_t overlayAfter;
    bool traceAfter;
  } kCases[] = {
      {"[DEFAULT]\nDebug=1\nTrace=1\n", 0, false, 2, true},
      {"[DEFAULT]\nDebug=0\nTrace=0\n", 2, true, 2, false},
      {"[DEFAULT]\nOrientLandscape=True\nOrientPortraitFlipped=0\n", 0, true, 0, true},
      {"[Windows]\nDebug=1\nTrace=1\n", 0, false, 0, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    g_EngineOptions.DebugOverlayFlags = c.overlayBefore;
    g_EngineOptions.Trace = c.traceBefore;
    IniFile ini;
    ini.LoadFromString(c.text);
    Options_Apply(&ini);
    EXPECT_EQ(g_EngineOptions.DebugOverlayFlags, c.overlayAfter);
    EXPECT_EQ(g_EngineOptions.Trace, c.traceAfter);
  }
  Options_Apply(nullptr);  // nothing happens
  // Reached even when a row fails, since EXPECT, unlike ASSERT, does not leave the test.
  g_EngineOptions.DebugOverlayFlags = overlay;
  g_EngineOptions.Trace = trace;
}

}  // namespace
