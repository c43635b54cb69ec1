// The table that closes an interpreter suite: each workload's time beside its
// Lua 5.4 and LuaJIT -joff twins, and the geometric mean of the ratios to
// each peer (as benchmark counters too). A peer that did not run reads 0.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

struct SuiteRow {
  std::string name;
  double ours, lua, luajit;
};

// The counters of one workload's benchmark: our time, each peer's that ran,
// and the ratios to them.
inline void SetSuiteCounters(benchmark::State& state, double ours, double lua, double luajit) {
  state.counters["ours_ms"] = ours;
  if (lua > 0) {
    state.counters["lua_ms"] = lua;
    state.counters["x_lua"] = ours / lua;
  } else {
    state.SetLabel("no Lua reference");
  }
  if (luajit > 0) {
    state.counters["luajit_joff_ms"] = luajit;
    state.counters["x_luajit_joff"] = ours / luajit;
  }
}

inline void PrintSuiteTable(benchmark::State& state, const std::vector<SuiteRow>& rows, int decimals) {
  double logLua = 0, logJit = 0;
  int countLua = 0, countJit = 0;
  const int d = decimals;
  std::printf("\n%-10s %12s %12s %8s %16s %8s\n", "workload", "ours_ms", "lua5.4_ms", "x_lua", "luajit-joff_ms",
              "x_jit");
  for (const SuiteRow& r : rows) {
    std::printf("%-10s %12.*f", r.name.c_str(), d, r.ours);
    if (r.lua > 0) {
      std::printf(" %12.*f %8.*f", d, r.lua, d, r.ours / r.lua);
      logLua += std::log(r.ours / r.lua);
      ++countLua;
    } else {
      std::printf(" %12s %8s", "-", "-");
    }
    if (r.luajit > 0) {
      std::printf(" %16.*f %8.*f", d, r.luajit, d, r.ours / r.luajit);
      logJit += std::log(r.ours / r.luajit);
      ++countJit;
    }
    std::printf("\n");
  }
  if (countLua > 0) {
    state.counters["geomean_x_lua"] = std::exp(logLua / countLua);
    std::printf("geometric mean of ours / Lua 5.4 over %d workloads: %.*f\n", countLua, d,
                std::exp(logLua / countLua));
  } else {
    state.SetLabel("no Lua reference");
  }
  if (countJit > 0) {
    state.counters["geomean_x_luajit_joff"] = std::exp(logJit / countJit);
    std::printf("geometric mean of ours / LuaJIT -joff over %d workloads: %.*f\n", countJit, d,
                std::exp(logJit / countJit));
  }
  std::fflush(stdout);
}

}  // namespace bench
