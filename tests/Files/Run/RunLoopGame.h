// The fixture of the run-loop tests: a fixture game written to a temporary
// folder, started in-process through the real start-up sequence, driven frame
// by frame and shut down as the entry does.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/CaptureConsole.h"
#include "support/RunGameFixture.h"
#include "support/TempFolder.h"

// Thrown in place of the process exit of the unhandled-exception report.
struct ProcessExit {
  int code;
};

class RunLoopGame : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the game, runs Startup_InitEngine and Startup_Sequence.
  void Start(const rungame::Game& game);
  // Runs up to n main-loop iterations (fewer when the game stops running).
  int Frames(int n);
  // Runs n frames expecting the game to end the process; the exit code it
  // asked for (-1 when it did not).
  int ExitCodeOfFrames(int n) {
    try {
      Frames(n);
    } catch (const ProcessExit& e) {
      return e.code;
    }
    return -1;
  }
  // The game end and the shutdown, as the entry runs them after the loop.
  void Finish();

  TempFolder m_folder;
  CaptureConsole m_loader{&g_LoaderConsole};
  CaptureConsole m_release{&g_ReleaseConsole};
  CaptureConsole m_debug{&g_DebugConsole};
  bool m_finished = true;
};

// An object of the fixture game whose listed events record "<name>.<event>".
// Events: "precreate", "create", "destroy", "gamestart", "gameend", "roomstart",
// "roomend", "beginstep", "step", "endstep", "alarm0", "animend",
// "draw", "drawbegin", "drawend", "predraw", "postdraw", "drawgui".
datafile::ObjectDef FixtureObject(const std::string& name, const std::vector<std::string>& events,
                                  rungame::Body createBody = nullptr);
