// The game's test fixture over the headless driver (GameDriver.h).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Files/Instance/Instance.h"
#include "game/GameLinkage.h"
#include "support/CaptureConsole.h"
#include "support/TempFolder.h"
#include "tests/game/GameDriver.h"

struct ProcessExit {
  int code;
};

class GameTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  void Start(const gametest::RoomSetup& setup = {});
  int Frames(int n) { return gametest::RunFrames(n); }
  void Finish();

  // The instance placed with the given id, or null.
  static CInstance* Find(int32_t id);
  static CInstance* Controller() { return Find(100001); }
  static RValue* Var(CInstance* inst, int32_t id) { return inst->GetVarRef(id); }
  static double Real(CInstance* inst, int32_t id) { return RValue_ToReal(Var(inst, id)); }
  // A built-in variable of an instance (by its resolved reference).
  static double Builtin(CInstance* inst, int32_t ref, int32_t index = INT32_MIN);
  static std::string Text(const RValue* v);
  // The left and top edges of view 0's camera.
  static double ViewX();
  static double ViewY();
  static datafile::RoomInstanceDef At(int32_t object, int32_t x, int32_t y, int32_t id) {
    return gametest::InstanceAt(object, x, y, id);
  }

 protected:
  TempFolder m_folder;
  CaptureConsole m_loader{&g_LoaderConsole};
  CaptureConsole m_release{&g_ReleaseConsole};
  CaptureConsole m_debug{&g_DebugConsole};
  bool m_finished = true;
};
