// The interpreter's workloads loaded from data files as any game is
// (bench/FileWorkloads.h): each file is written to a folder and run by the
// program itself ("tessaro -game <file> -noerrors", offscreen), whose one
// instance runs the workload in its create event, prints the answer and ends
// the game. Our figure is the process CPU time of that run (every thread, as
// wait4 reports it) less that of the same file built with size 0 (start-up,
// loading and shutdown); the twins of bench/peer_file_workloads.lua report
// the CPU time of the same work on the same clock (os.clock). Rounds
// alternate ours, the empty file, Lua 5.4 and LuaJIT -joff; the medians are
// compared. Each workload's answer must equal its Lua twin's. The last
// benchmark prints the table and the geometric means of the ratios.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/SuiteTable.h"
#include "bench/FileWorkloads.h"
#include "bench/PeerReference.h"
#include "tools/datafile/DataFileWriter.h"

#ifndef TESSARO_PROGRAM
#define TESSARO_PROGRAM "tessaro"
#endif

namespace {

using namespace bench::files;

constexpr int kRounds = 5;
constexpr const char* kPeerScript = "peer_file_workloads.lua";

struct Run {
  bool ok = false;
  double cpuMs = 0;
  std::string answer;  // the line the game printed, without its marker
};

// One run of the program on `path`: its CPU time and its printed line.
Run RunProgram(const std::string& path) {
  Run run;
  const char* program = std::getenv("TESSARO_PROGRAM_PATH");
  if (!program || !*program) program = TESSARO_PROGRAM;
  std::string game = path, gameFlag = "-game", noErrors = "-noerrors";
  std::vector<char*> argv = {const_cast<char*>(program), gameFlag.data(), game.data(), noErrors.data(), nullptr};
  int fds[2];
  if (pipe(fds) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return run;
  }
  std::string text;
  char buffer[512];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
  close(fds[0]);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
  run.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
  const std::string marker = bytecodegames::kLineMarker;
  const size_t at = text.find(marker);
  if (at != std::string::npos) {
    const size_t end = text.find('\n', at);
    run.answer = text.substr(at + marker.size(), end == std::string::npos ? std::string::npos : end - at - marker.size());
  }
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

const std::string& Folder() {
  static const std::string folder = [] {
    char name[] = "/tmp/tessaro_file_workloads_XXXXXX";
    const char* made = mkdtemp(name);
    return std::string(made ? made : "/tmp");
  }();
  return folder;
}

using Row = bench::SuiteRow;
std::vector<Row>& Rows() {
  static std::vector<Row> rows;
  return rows;
}

// The peer's figure named `key` from one run, or -1.
double Figure(const std::vector<std::pair<std::string, double>>& lines, const std::string& key) {
  for (const auto& [name, value] : lines)
    if (name == key) return value;
  return -1;
}

void Measure(benchmark::State& state, const FileWorkload& w) {
  const std::string full = Folder() + "/" + w.name + ".win", empty = Folder() + "/" + w.name + "_0.win";
  if (!datafile::WriteFile(full, w.build(w.n).bytes) || !datafile::WriteFile(empty, w.build(0).bytes)) {
    state.SkipWithError("the data files could not be written");
    return;
  }
  const std::vector<std::string> args = {w.name, std::to_string(w.n)};
  std::vector<double> ours, lua, luajit;
  std::string answer;
  double luaAnswer = -1;
  for (auto _ : state) {
    for (int r = 0; r < kRounds; ++r) {
      const Run run = RunProgram(full), base = RunProgram(empty);
      if (!run.ok || !base.ok) {
        state.SkipWithError(("the program failed on " + full).c_str());
        return;
      }
      answer = run.answer;
      ours.push_back(run.cpuMs - base.cpuMs);
      const auto luaLines = peer::RunPeerLines(peer::Peer::Lua, args, kPeerScript);
      if (const double ms = Figure(luaLines, std::string(w.name) + "_ms"); ms >= 0) lua.push_back(ms);
      luaAnswer = Figure(luaLines, std::string(w.name) + "_sum");
      const auto jitLines = peer::RunPeerLines(peer::Peer::LuaJitInterpreter, args, kPeerScript);
      if (const double ms = Figure(jitLines, std::string(w.name) + "_ms"); ms >= 0) luajit.push_back(ms);
    }
    state.SetIterationTime(peer::Median(ours) / 1000.0);
  }
  // The answer printed by string() against the twin's: equal to two decimals.
  const double ourAnswer = std::strtod(answer.c_str(), nullptr);
  if (!lua.empty() && std::fabs(ourAnswer - luaAnswer) > 0.005 + 1e-12 * std::fabs(luaAnswer)) {
    char text[200];
    std::snprintf(text, sizeof text, "%s printed \"%s\", its twin %.17g", w.name, answer.c_str(), luaAnswer);
    state.SkipWithError(text);
    return;
  }
  const Row row{w.name, peer::Median(ours), peer::Median(lua), peer::Median(luajit)};
  bench::SetSuiteCounters(state, row.ours, row.lua, row.luajit);
  Rows().push_back(row);
}

// The table and the geometric mean of the ratios to each peer.
void BM_FileWorkloadSuite(benchmark::State& state) {
  for (auto _ : state) {
  }
  bench::PrintSuiteTable(state, Rows(), 1);
}

void Register() {
  // The program runs offscreen and without sound.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  for (const FileWorkload& w : FileWorkloads())
    benchmark::RegisterBenchmark((std::string("BM_FileWorkload/") + w.name).c_str(),
                                 [&w](benchmark::State& state) { Measure(state, w); })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_FileWorkloadSuite", BM_FileWorkloadSuite)->Iterations(1);
}
const int kRegistered = (Register(), 0);

}  // namespace
