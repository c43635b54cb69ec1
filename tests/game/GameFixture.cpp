/*
 * Gives each test reset engine globals, a game started from a data file in its own temporary
 * folder, and readers for instances, variables and the camera. SetUp attaches the compiled game,
 * Start builds and launches it, and TearDown ends it if the test hasn't, then detaches it.
 */
#include "tests/game/GameFixture.h"

#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Run/Run_Main.h"
#include "Files/Runner/Entry.h"
#include "Platform/GameData.h"
#include "Files/Variable/Variable.h"
#include "Linux/Folders.h"
#include "Platform/EngineOptions.h"
#include "Platform/EngineSettings.h"
#include "tools/datafile/DataFileWriter.h"

using namespace gametest;

namespace {
// Throws in place of the process exit after a load error.
struct ThrowingExit final : GameDataExit {
  void Exit(int code) override { throw ProcessExit{code}; }
};
ThrowingExit s_throwingExit;
}  // namespace

void GameTest::SetUp() {
  AttachGame();
  GameData_SetExit(&s_throwingExit);
  g_ErrorServices = ErrorServices{};
  g_ErrorDialogsEnabled = false;
  Error_ResetEndedFlag();
  g_ErrorSuppress = false;
  g_ErrorRaised = false;
  g_EngineOptions.NoMainLoop = false;
  g_Running = 0;
  g_ExitCode = 0;
  Run_SetPass(nullptr);
  g_Calls.clear();
  g_Playing.clear();
  g_Fullscreen = false;
  g_Hidden.clear();
}

void GameTest::TearDown() {
  if (!m_finished) Finish();
  CompiledGame_Detach();
  Folder_SetSaveFolder(nullptr);
  Folder_SetProjectName("");
  g_LayerMode = false;
  FrameTimer_SetFPS(0);
}

void GameTest::Start(const RoomSetup& setup) {
  const std::vector<uint8_t> bytes = BuildGameData(setup);
  const std::string path = m_folder.Text() + "data.win";
  ASSERT_TRUE(datafile::WriteFile(path, bytes));
  // Cleared before the launch, so TearDown also shuts down after a start that fails.
  m_finished = false;
  ASSERT_TRUE(StartGame(path, true)) << m_release.text;
}

void GameTest::Finish() {
  // Keeps TearDown from finishing the same game a second time.
  m_finished = true;
  FinishGame();
}

CInstance* GameTest::Find(int32_t id) { return Instance_Find(id); }

// Here ref is a position in g_VarRefs, not a variable id. The id is looked up there, so the game
// must have been loaded and linked first.
double GameTest::Builtin(CInstance* inst, int32_t ref, int32_t index) {
  RValue v;
  RValue_Init(&v);
  Variable_GetValueOfObject(inst, game::g_VarRefs[ref].id, index, &v, false, false);
  const double d = RValue_ToReal(&v);
  RValue_Free(&v);
  return d;
}

std::string GameTest::Text(const RValue* v) {
  if (v->Kind() != VALUE_STRING || !v->pRefString || !v->pRefString->m_pString) return "";
  return v->pRefString->m_pString;
}

namespace {
// Works in two steps: reads element 0 of view_camera through the controller, then passes that
// camera to the built-in chosen by ref, a position in g_BuiltinRefs.
double CameraEdge(int32_t ref) {
  CInstance* any = GameTest::Controller();
  RValue camera;
  RValue_Init(&camera);
  Variable_GetValueOfObject(any, game::g_VarRefs[game::BV_view_camera].id, 0, &camera, false, false);
  RValue result;
  RValue_SetUndefined(&result);
  RValue* args[] = {&camera};
  Function_CallBuiltin(any, any, &result, 1, game::g_BuiltinRefs[ref].index, args);
  return RValue_ToReal(&result);
}
}  // namespace

double GameTest::ViewX() { return CameraEdge(game::F_camera_get_view_x); }
double GameTest::ViewY() { return CameraEdge(game::F_camera_get_view_y); }
