// Optional reference figures from a peer runtime, measured in the same run as
// our own benchmark: bench/peer_workloads.lua run by a Lua 5.4 interpreter
// ($TESSARO_LUA, else "lua5.4" on the PATH), and by LuaJIT with its compiler
// off ($TESSARO_LUAJIT, else "luajit") where a figure of it is asked for.
// Without an interpreter the benchmarks report their own figures only.
//
// Both sides use one clock: the CPU time of the whole process (every thread,
// the collector's included: CLOCK_PROCESS_CPUTIME_ID here, os.clock in Lua,
// which is the same clock), so that other work on the machine counts for
// neither side. Interleave() alternates our run with one peer process per
// round and takes the median of each side.
#pragma once

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#ifndef TESSARO_BENCH_DIR
#define TESSARO_BENCH_DIR "bench"
#endif

extern char** environ;

namespace peer {

// The CPU time of the whole process so far (every thread), in milliseconds.
inline double ProcessCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The CPU time of the calling thread so far, in milliseconds.
inline double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Milliseconds of process CPU time spent between Start and Stop, summed.
struct Stopwatch {
  double started = 0;
  double totalMs = 0;
  void Start() { started = ProcessCpuMs(); }
  double Stop() {
    const double ms = ProcessCpuMs() - started;
    totalMs += ms;
    return ms;
  }
};

inline double WallMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

enum class Peer { Lua, LuaJitInterpreter };

// The "name value" lines printed by one workload run of `scriptFile` (in
// bench/), in order; empty when the interpreter is missing or the run failed.
inline std::vector<std::pair<std::string, double>> RunPeerLines(Peer peer, const std::vector<std::string>& args,
                                                                const char* scriptFile = "peer_workloads.lua") {
  std::vector<std::pair<std::string, double>> out;
  const char* lua = std::getenv(peer == Peer::Lua ? "TESSARO_LUA" : "TESSARO_LUAJIT");
  if (!lua || !*lua) lua = peer == Peer::Lua ? "lua5.4" : "luajit";
  std::string script = std::string(TESSARO_BENCH_DIR) + "/" + scriptFile;
  std::string noCompiler = "-joff";
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(lua));
  if (peer == Peer::LuaJitInterpreter) argv.push_back(noCompiler.data());
  argv.push_back(script.data());
  std::vector<std::string> copies(args);
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return out;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, lua, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return out;
  }
  std::string text;
  char buffer[512];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    size_t space = line.find(' ');
    if (space != std::string::npos) out.emplace_back(line.substr(0, space), std::strtod(line.c_str() + space + 1, nullptr));
    pos = end + 1;
  }
  return out;
}

// The figures of one Lua 5.4 run by name (a name printed twice keeps its
// last figure); cached per argument list, for benchmarks that take the
// peer's figure once.
inline std::map<std::string, double> RunLua(const std::vector<std::string>& args) {
  static std::map<std::string, std::map<std::string, double>> cache;
  std::string key;
  for (const std::string& a : args) key += a + " ";
  auto found = cache.find(key);
  if (found != cache.end()) return found->second;
  std::map<std::string, double> out;
  for (const auto& [name, value] : RunPeerLines(Peer::Lua, args)) out[name] = value;
  return cache[key] = out;
}

// Our run and the peers' runs alternated: each round runs ours once and then
// one process of each peer, which prints the figure named `figure` (the
// workload's own CPU time, without the interpreter's start-up). Medians of
// each side; a peer's median is 0 when it is missing or failed.
struct Comparison {
  double ours = 0, lua = 0, luajit = 0;
  std::vector<double> oursRuns, luaRuns, luajitRuns;
};

inline Comparison Interleave(int rounds, const std::function<double()>& ours, const std::vector<std::string>& peerArgs,
                             const std::string& figure, bool withLuaJit = false) {
  Comparison c;
  bool luaMissing = false, jitMissing = !withLuaJit;
  auto take = [&](Peer peer, std::vector<double>* runs, bool* missing) {
    if (*missing) return;
    bool found = false;
    for (const auto& [name, value] : RunPeerLines(peer, peerArgs))
      if (name == figure) {
        runs->push_back(value);
        found = true;
      }
    if (!found) *missing = true;
  };
  for (int r = 0; r < rounds; ++r) {
    c.oursRuns.push_back(ours());
    take(Peer::Lua, &c.luaRuns, &luaMissing);
    take(Peer::LuaJitInterpreter, &c.luajitRuns, &jitMissing);
  }
  c.ours = Median(c.oursRuns);
  if (!luaMissing) c.lua = Median(c.luaRuns);
  if (!jitMissing) c.luajit = Median(c.luajitRuns);
  return c;
}

// Adds "lua_<name>" and "x_lua_<name>" (ours / Lua's) counters for each
// (our figure, Lua's figure name) pair when Lua's figures are available.
inline void Report(benchmark::State& state, const std::map<std::string, double>& lua,
                   const std::vector<std::pair<std::string, double>>& ours) {
  if (lua.empty()) {
    state.SetLabel("no Lua reference");
    return;
  }
  for (const auto& [name, value] : ours) {
    auto it = lua.find(name);
    if (it == lua.end() || it->second <= 0) continue;
    state.counters["lua_" + name] = it->second;
    state.counters["x_lua_" + name] = value / it->second;
  }
}

// Blocks of frames of ours (inside the benchmark's loop) alternating with as
// many frames of a peer (outside the benchmark's time), timed alike on the
// process CPU clock and the wall clock. `finish` waits until our frames so
// far are done (a read-back); `peerFrames(n)` runs and finishes n of the
// peer's. Call Begin before the loop, Frame after each of our frames and
// End after the loop (it closes a last, shorter block).
class Blocks {
 public:
  Blocks(int size, std::function<void()> finish, std::function<void(int)> peerFrames)
      : m_size(size), m_finish(std::move(finish)), m_peerFrames(std::move(peerFrames)) {}
  void Begin() {
    m_cpu = ProcessCpuMs();
    m_wall = WallMs();
  }
  void Frame(benchmark::State& state) {
    if (++m_frames % m_size == 0) Close(m_size, &state);
  }
  void End() {
    if (m_frames % m_size != 0) Close(int(m_frames % m_size), nullptr);
  }
  std::vector<double> oursCpu, oursWall, peerCpu, peerWall;  // ms per frame of each block

 private:
  void Close(int n, benchmark::State* state) {
    if (m_finish) m_finish();
    oursCpu.push_back((ProcessCpuMs() - m_cpu) / n);
    oursWall.push_back((WallMs() - m_wall) / n);
    if (m_peerFrames) {
      if (state) state->PauseTiming();
      const double cpu = ProcessCpuMs(), wall = WallMs();
      m_peerFrames(n);
      peerCpu.push_back((ProcessCpuMs() - cpu) / n);
      peerWall.push_back((WallMs() - wall) / n);
      if (state) state->ResumeTiming();
    }
    Begin();
  }
  int m_size;
  int64_t m_frames = 0;
  double m_cpu = 0, m_wall = 0;
  std::function<void()> m_finish;
  std::function<void(int)> m_peerFrames;
};

}  // namespace peer
