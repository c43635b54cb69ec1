// The compiled game driven headless, in-process: a small data file with the
// game's twelve objects (their events named by the game's own event table),
// Room1 with its layers and a camera on view 0, started through the real
// start-up sequence and run frame by frame with a seeded generator.
//
// Built-ins the tests watch are registered ahead of the engine's families, so
// the game's references resolve to them: the audio calls are answered from a
// table the test controls; the drawing and window calls are recorded and then
// passed to the engine's own row of the same name when there is one.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Files/Instance/Instance.h"
#include "game/GameLinkage.h"
#include "support/CaptureConsole.h"
#include "support/TempFolder.h"
#include "tools/datafile/RoomChunk.h"

namespace gametest {

struct Call {
  std::string name;
  std::vector<double> reals;        // NaN for a text argument
  std::vector<std::string> texts;   // "" for a number
  // The draw state when the call was made.
  uint32_t colour = 0;              // low 24 bits
  int32_t font = -1, halign = 0, alpha = 255;
};

extern std::vector<Call> g_Calls;
extern std::set<int> g_Playing;     // sounds audio_is_playing answers true for
extern bool g_Fullscreen;           // the window state when the engine has no window built-ins

// The calls of one built-in, in order.
std::vector<Call> CallsOf(const std::string& name);

// What goes into the room besides the controller.
struct RoomSetup {
  std::vector<datafile::RoomInstanceDef> instances;  // on layer "Instances" (ids from 100002)
  bool withController = true;                        // obj_line at (0, 0), id 100001
  bool viewCamera = true;                            // view 0 visible (a camera) or no views
};

}  // namespace gametest

struct ProcessExit {
  int code;
};

class GameTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  void Start(const gametest::RoomSetup& setup = {});
  int Frames(int n);
  void Finish();

  // The instance placed with the given id, or null.
  static CInstance* Find(int32_t id);
  static CInstance* Controller() { return Find(100001); }
  static RValue* Var(CInstance* inst, int32_t id) { return inst->GetVarRef(id); }
  static double Real(CInstance* inst, int32_t id) { return RValue_ToReal(Var(inst, id)); }
  // A built-in variable of an instance (by its resolved reference).
  static double Builtin(CInstance* inst, int32_t ref, int32_t index = INT32_MIN);
  static std::string Text(const RValue* v);
  // Camera of view 0, its left and top edges.
  static double ViewX();
  static double ViewY();

  static datafile::RoomInstanceDef At(int32_t object, int32_t x, int32_t y, int32_t id);

 protected:
  TempFolder m_folder;
  CaptureConsole m_loader{&g_LoaderConsole};
  CaptureConsole m_release{&g_ReleaseConsole};
  CaptureConsole m_debug{&g_DebugConsole};
  bool m_finished = true;
};
