// The compiled game running headless on the game's own data file (the one the
// build makes, or the file named by the environment variable
// TESSARO_GAME_DATA): CPU time per frame (step, end step and drawing of the
// controller, the buttons and the interface through the vertex batch), the
// time from start-up to the end of the first frame, and the peak resident set
// size. The idle frame's main-thread CPU is measured in blocks of frames that
// alternate between two kinds: plain blocks give the main thread's CPU per
// frame, and blocks with every GL call timed by the thread's CPU clock
// (bench/DriverClock.h) split it into the engine's own work and the time
// inside the OpenGL driver's calls (each an upper bound: the clock's
// disturbance stays on both). The CPU of the rest of the process (the
// renderer's worker threads, the collector and audio threads) and the GL
// calls per frame are the other figures.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <string>

#include "Files/Code/CompiledGame.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Instance/Instance.h"
#include "bench/DriverClock.h"
#include "bench/PeerReference.h"
#include "game/GameLinkage.h"
#include "tests/game/GameDriver.h"

// The engine's present reaches the driver's swap through this definition,
// which its call binds to in this program, so that the swap is timed too.
extern "C" void SDL_GL_SwapWindow(SDL_Window* window) { driverclock::Swap(window); }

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

void GameFrames(benchmark::State& state) {
  Environment();
  gametest::AttachGame();
  if (!gametest::StartGame(DataFile(), false)) {
    state.SkipWithError("the game did not start");
    gametest::FinishGame();
    return;
  }
  gametest::RunFrames(60);
  constexpr int kBlock = 50;
  bool clocked = true;
  int inBlock = 0;
  int64_t clockedNs = 0, plainNs = 0, clockedFrames = 0, plainFrames = 0;
  driverclock::Install();
  const driverclock::Tally tallyStart = driverclock::g_tally;
  const double processStart = peer::ProcessCpuMs();
  const int64_t mainStart = driverclock::ThreadNs();
  int64_t blockStart = mainStart;
  const auto closeBlock = [&] {
    const int64_t now = driverclock::ThreadNs();
    (clocked ? clockedNs : plainNs) += now - blockStart;
    (clocked ? clockedFrames : plainFrames) += inBlock;
    inBlock = 0;
    blockStart = now;
  };
  for (auto _ : state) {
    if (gametest::RunFrames(1) != 1) {
      state.SkipWithError("the game stopped");
      break;
    }
    if (++inBlock == kBlock) {
      closeBlock();
      if (clocked) driverclock::Uninstall();
      else driverclock::Install();
      clocked = !clocked;
      blockStart = driverclock::ThreadNs();
    }
  }
  closeBlock();
  driverclock::Uninstall();
  const int64_t mainNs = driverclock::ThreadNs() - mainStart;
  const double processNs = (peer::ProcessCpuMs() - processStart) * 1e6;
  const driverclock::Tally tally = driverclock::g_tally - tallyStart;
  const driverclock::Split split = driverclock::SplitOf(clockedNs, tally);
  const double frames = double(state.iterations() ? state.iterations() : 1);
  const double timed = double(clockedFrames ? clockedFrames : 1);
  const double engineUs = split.engineNs / 1000.0 / timed, driverUs = split.driverNs / 1000.0 / timed;
  state.counters["main_thread_cpu_us_per_frame"] =
      plainFrames ? double(plainNs) / 1000.0 / double(plainFrames) : engineUs + driverUs;
  state.counters["engine_cpu_us_per_frame"] = engineUs;
  state.counters["driver_cpu_us_per_frame"] = driverUs;
  state.counters["other_threads_cpu_us_per_frame"] = (processNs - double(mainNs)) / 1000.0 / frames;
  state.counters["gl_calls_per_frame"] = double(tally.calls) / timed;
  state.counters["peak_rss_kb"] = PeakRssKb();
  state.SetLabel(g_GR.device && !g_GR.device->IsNull() ? g_GR.device->RendererName() : "null device");
  gametest::FinishGame();
  CompiledGame_Detach();
}

void BM_GameFrame(benchmark::State& state) { GameFrames(state); }

// The same idle frames on the null graphics device (SDL's dummy video driver
// has no OpenGL, so the engine falls back to it): the engine's own CPU per
// frame with no driver at all. SDL's video is closed around it, so that the
// start-up opens it again on the driver named.
void BM_GameFrame_NullDevice(benchmark::State& state) {
  const char* before = std::getenv("SDL_VIDEODRIVER");
  const std::string saved = before ? before : "";
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  GameFrames(state);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (before) setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
  else unsetenv("SDL_VIDEODRIVER");
}

BENCHMARK(BM_GameFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameFrame_NullDevice)->Unit(benchmark::kMicrosecond);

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
