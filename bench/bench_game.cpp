// The compiled game running headless: CPU time per frame (step, end step and
// drawing of the controller, the buttons and the interface through the vertex
// batch), the time from start-up to the end of the first frame, and the peak
// resident set size. The game plays the data file named by TESSARO_GAME_DATA,
// else a data file built like the game's tests build theirs (the game's
// objects, Room1 with one instance of each button).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Files/Code/CompiledGame.h"
#include "Files/Instance/Instance.h"
#include "game/GameLinkage.h"
#include "tests/game/GameDriver.h"
#include "tools/datafile/DataFileWriter.h"

namespace {

// The built data file, removed when the program ends.
struct BuiltFile {
  std::string path;
  ~BuiltFile() {
    if (!path.empty()) unlink(path.c_str());
  }
};

std::string DataFile() {
  if (const char* given = std::getenv("TESSARO_GAME_DATA")) return given;
  static BuiltFile built;
  std::string& path = built.path;
  if (path.empty()) {
    gametest::RoomSetup setup;
    int32_t id = 100002;
    const int32_t objects[] = {game::OBJ_buystock,   game::OBJ_sellstock, game::OBJ_hireworkers,
                               game::OBJ_overtime,   game::OBJ_upgradebutton, game::OBJ_mute,
                               game::OBJ_button,     game::OBJ_textdisplay};
    int x = 40;
    for (int32_t o : objects) {
      setup.instances.push_back(gametest::InstanceAt(o, x, 300, id++));
      x += 70;
    }
    char name[] = "/tmp/tessaro_bench_game_XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    path = name;
    datafile::WriteFile(path, gametest::BuildGameData(setup));
  }
  return path;
}

void Environment() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
}

double PeakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss);
}

void BM_GameFrame(benchmark::State& state) {
  Environment();
  gametest::AttachGame();
  if (!gametest::StartGame(DataFile(), false)) {
    state.SkipWithError("the game did not start");
    gametest::FinishGame();
    return;
  }
  gametest::RunFrames(60);
  for (auto _ : state) {
    if (gametest::RunFrames(1) != 1) {
      state.SkipWithError("the game stopped");
      break;
    }
  }
  state.counters["peak_rss_kb"] = PeakRssKb();
  gametest::FinishGame();
  CompiledGame_Detach();
}
BENCHMARK(BM_GameFrame)->Unit(benchmark::kMicrosecond);

// The controller's step event alone (the line, the camera, the cooldown, the
// quotes and the music), called directly on the running controller.
void BM_ControllerStep(benchmark::State& state) {
  Environment();
  gametest::AttachGame();
  if (!gametest::StartGame(DataFile(), false) || !Instance_Find(100001)) {
    state.SkipWithError("the game did not start");
    gametest::FinishGame();
    return;
  }
  gametest::RunFrames(1);
  CInstance* line = Instance_Find(100001);
  for (auto _ : state) tsl_Object_obj_line_Step_0(line, line, nullptr, 0, nullptr);
  gametest::FinishGame();
  CompiledGame_Detach();
}
BENCHMARK(BM_ControllerStep)->Unit(benchmark::kMicrosecond);

void BM_GameStartToFirstFrame(benchmark::State& state) {
  Environment();
  const std::string path = DataFile();
  for (auto _ : state) {
    gametest::AttachGame();
    const bool started = gametest::StartGame(path, false) && gametest::RunFrames(1) == 1;
    state.PauseTiming();
    gametest::FinishGame();
    CompiledGame_Detach();
    state.ResumeTiming();
    if (!started) {
      state.SkipWithError("the game did not start");
      break;
    }
  }
  state.counters["peak_rss_kb"] = PeakRssKb();
}
BENCHMARK(BM_GameStartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace
