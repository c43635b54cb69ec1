// Optional reference figures from a peer runtime, measured in the same run as
// our own benchmark: bench/peer_workloads.lua run by a Lua 5.4 interpreter
// ($TESSARO_LUA, else "lua5.4" on the PATH). Without an interpreter the
// benchmarks report their own figures only.
#pragma once

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#ifndef TESSARO_BENCH_DIR
#define TESSARO_BENCH_DIR "bench"
#endif

extern char** environ;

namespace peer {

// Milliseconds of wall time spent between Start and Stop, summed.
struct Stopwatch {
  std::chrono::steady_clock::time_point started;
  double totalMs = 0;
  void Start() { started = std::chrono::steady_clock::now(); }
  double Stop() {
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    totalMs += ms;
    return ms;
  }
};

// The "name value" lines printed by one workload run; empty when the
// interpreter is missing or the run failed. Results are cached per argument list.
inline std::map<std::string, double> RunLua(const std::vector<std::string>& args) {
  static std::map<std::string, std::map<std::string, double>> cache;
  std::string key;
  for (const std::string& a : args) key += a + " ";
  auto found = cache.find(key);
  if (found != cache.end()) return found->second;
  std::map<std::string, double> out;
  const char* lua = std::getenv("TESSARO_LUA");
  if (!lua || !*lua) lua = "lua5.4";
  std::string script = std::string(TESSARO_BENCH_DIR) + "/peer_workloads.lua";
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(lua));
  argv.push_back(script.data());
  std::vector<std::string> copies(args);
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return cache[key] = out;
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
    return cache[key] = out;
  }
  std::string text;
  char buffer[512];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return cache[key] = out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    size_t space = line.find(' ');
    if (space != std::string::npos) out[line.substr(0, space)] = std::strtod(line.c_str() + space + 1, nullptr);
    pos = end + 1;
  }
  return cache[key] = out;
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

}  // namespace peer
