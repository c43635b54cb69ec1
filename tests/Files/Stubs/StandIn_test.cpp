// The shared notices of the stand-ins.
#include "Files/Stubs/StandIn.h"

#include <gtest/gtest.h>

#include "Files/Code/Error.h"
#include "support/CaptureConsole.h"

namespace {

// Checks the console notices and errors of StandIn, with the console text caught by
// CaptureConsole. Each test has its own object, because the object remembers what it has already
// written.
TEST(StandIn, MissingIsWrittenOnceForTheSubsystem) {
  static constinit StandIn standIn("Teleporters");
  CaptureConsole capture(&g_DebugConsole);
  standIn.Missing();
  standIn.Missing();
  standIn.Missing();
  EXPECT_EQ(capture.text, "Teleporters: not available in this build\n");
}

TEST(StandIn, EachIgnoredChunkIsWrittenOnceAndTheLoadGoesOn) {
  static constinit StandIn standIn("Weather");
  CaptureConsole capture(&g_DebugConsole);
  EXPECT_TRUE(standIn.IgnoreChunk("RAIN"));
  EXPECT_TRUE(standIn.IgnoreChunk("SNOW"));
  // The repeat still returns true but adds no line, although SNOW came in between.
  EXPECT_TRUE(standIn.IgnoreChunk("RAIN"));
  EXPECT_EQ(capture.text,
            "Weather: not available in this build, chunk RAIN ignored\n"
            "Weather: not available in this build, chunk SNOW ignored\n");
}

TEST(StandIn, ABuiltinOfAMissingSubsystemIsAnError) {
  static constinit StandIn standIn("Weather");
  // While suppressed, the error is only recorded and its text can be read back; once the flag is
  // cleared, the same call throws.
  g_ErrorSuppress = true;
  g_ErrorRaised = false;
  standIn.MissingBuiltin("weather_set_rain");
  EXPECT_TRUE(g_ErrorRaised);
  EXPECT_STREQ(Error_LastReportText(), "weather_set_rain: not available in this build (Weather)");
  g_ErrorSuppress = false;
  g_ErrorRaised = false;
  EXPECT_THROW(standIn.MissingBuiltin("weather_set_rain"), QBTSLException);
}

}  // namespace
