#include "Files/Base/Options.h"

#include <gtest/gtest.h>

#include "Files/Base/IniFile.h"
#include "Files/Runner/CommandLine.h"
#include "Platform/Timing.h"

namespace {

struct SavedSettings {
  int margin = g_SleepMargin;
  bool vsync = g_ManualVSync, vsyncGiven = g_ManualVSyncGiven, marginGiven = g_SleepMarginGiven;
  int vb = g_VertexBufferMethod;
  bool vbGiven = g_VertexBufferMethodGiven;
  ~SavedSettings() {
    g_SleepMargin = margin;
    g_ManualVSync = vsync;
    g_ManualVSyncGiven = vsyncGiven;
    g_SleepMarginGiven = marginGiven;
    g_VertexBufferMethod = vb;
    g_VertexBufferMethodGiven = vbGiven;
  }
};

TEST(OptionsIni, WindowsKeysSetTheEngineSettings) {
  SavedSettings saved;
  g_ManualVSyncGiven = g_SleepMarginGiven = g_VertexBufferMethodGiven = false;
  g_ManualVSync = false;
  IniFile ini;
  ini.LoadFromString("[Windows]\nVertexBufferMethod=2\nAlternateSyncMethod=1\nSleepMargin=-4\n");
  Options_ReadWindowsIni(&ini);
  EXPECT_EQ(g_VertexBufferMethod, 2);
  EXPECT_TRUE(g_ManualVSync);
  EXPECT_EQ(g_SleepMargin, 0);  // below 1 becomes 0
}

TEST(OptionsIni, CommandLineWins) {
  SavedSettings saved;
  g_SleepMarginGiven = true;
  g_SleepMargin = 7;
  g_VertexBufferMethodGiven = true;
  g_VertexBufferMethod = 1;
  IniFile ini;
  ini.LoadFromString("[Windows]\nSleepMargin=3\nVertexBufferMethod=0\n");
  Options_ReadWindowsIni(&ini);
  EXPECT_EQ(g_SleepMargin, 7);
  EXPECT_EQ(g_VertexBufferMethod, 1);
  Options_ReadWindowsIni(nullptr);  // nothing happens
}

// [DEFAULT]: a non-zero Debug turns the overlay on and a zero one leaves it as
// it was; Trace turns tracing on or off and an absent key leaves it.
TEST(OptionsIni, DefaultKeysSetDebugAndTrace) {
  const uint32_t overlay = g_DebugOverlayFlags;
  const bool trace = g_Trace;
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
    g_DebugOverlayFlags = c.overlayBefore;
    g_Trace = c.traceBefore;
    IniFile ini;
    ini.LoadFromString(c.text);
    Options_Apply(&ini);
    EXPECT_EQ(g_DebugOverlayFlags, c.overlayAfter);
    EXPECT_EQ(g_Trace, c.traceAfter);
  }
  Options_Apply(nullptr);  // nothing happens
  g_DebugOverlayFlags = overlay;
  g_Trace = trace;
}

}  // namespace
