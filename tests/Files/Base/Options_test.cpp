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

}  // namespace
