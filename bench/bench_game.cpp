// The compiled game running headless on the game's own data file (the one the
// build makes, or the file named by the environment variable
// TESSARO_GAME_DATA): CPU time per frame (step, end step and drawing of the
// controller, the buttons and the interface through the vertex batch), the
// time from start-up to the end of the first frame, and the peak resident set
// size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <string>

#include "Files/Code/CompiledGame.h"
#include "Files/Instance/Instance.h"
#include "game/GameLinkage.h"
#include "tests/game/GameDriver.h"

namespace {

std::string DataFile() {
  if (const char* given = std::getenv("TESSARO_GAME_DATA")) return given;
  return TESSARO_GAME_DATA;
}

void Environment() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  gametest::g_RecordCalls = false;  // the driver passes the watched calls on without keeping them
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
