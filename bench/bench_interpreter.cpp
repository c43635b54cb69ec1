// The interpreter's hot path: a loop of local-variable arithmetic (reported
// as ns per executed instruction, beside the same loop in Lua 5.4) and the
// recursive fib(n) as bytecode
// scripts (calls stay inside the loop on the value stack), against the same
// fib(n) in Lua 5.4 when one is installed (bench/PeerReference.h).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <memory>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/CompiledGame.h"
#include "Files/Code/GC.h"
#include "Files/Code/VMFrame.h"
#include "Files/Instance/Instance.h"
#include "Files/Instance/Instance_Command.h"
#include "Files/Instance/Instance_Deferred.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Script/Script.h"
#include "Files/Variable/Variable.h"
#include "bench/BenchRoom.h"
#include "bench/BytecodeProgram.h"
#include "bench/PeerReference.h"
#include "tools/datafile/Assembler.h"
#include "tools/datafile/SamplePrograms.h"

namespace {

using bench::kLoop;
using bench::Program;

// Against the same loop in Lua 5.4 (the suite's "loop" twin in
// bench/peer_workloads.lua): nine rounds alternating a run of ours with a Lua
// process, both on the process CPU clock; medians.
void BM_InterpreterLoop(benchmark::State& state) {
  Program p(kLoop, 1);
  const double n = 100000;
  for (auto _ : state) benchmark::DoNotOptimize(p.Run(n));
  // Instructions per second; 1e9 over it is the time of one instruction in ns.
  state.counters["instructions"] = benchmark::Counter(n * 16, benchmark::Counter::kIsIterationInvariantRate);
  const peer::Comparison c = peer::Interleave(
      9,
      [&] {
        const double started = peer::ProcessCpuMs();
        benchmark::DoNotOptimize(p.Run(n));
        return peer::ProcessCpuMs() - started;
      },
      {"suite", "loop", "100000"}, "loop_ms");
  state.counters["loop_ms"] = c.ours;
  if (c.lua <= 0) {
    state.SetLabel("no Lua reference");
    return;
  }
  state.counters["lua_loop_ms"] = c.lua;
  state.counters["x_lua_loop_ms"] = c.ours / c.lua;
}
BENCHMARK(BM_InterpreterLoop)->Unit(benchmark::kMillisecond);

using datafile::kFib;

void BM_InterpreterFib(benchmark::State& state) {
  static std::vector<uint8_t> data;
  // One script named fib whose code is the bytecode above.
  Script_Init();
  data.assign(64, 0);
  const char name[] = "fib";
  std::memcpy(data.data() + 32, name, sizeof name);
  // SCPT: count 1, entry offset 16; entry {name offset 32, code 0x80000000}.
  auto put = [](uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); };
  put(data.data() + 8, 1);
  put(data.data() + 12, 16);
  put(data.data() + 16, 32);
  put(data.data() + 20, 0x80000000u);
  if (!Script_LoadChunk(data.data(), data.size(), 8, 16)) {
    state.SkipWithError("script table");
    return;
  }
  Program fib(kFib, 1, true);
  CScript* script = Script_Get(0);
  script->m_compiled = nullptr;
  script->m_code = &fib.code;
  if (fib.Run(10) != 55) state.SkipWithError("fib(10) is not 55");
  const double n = double(state.range(0));
  // The best run in processor time, as the Lua workload reports its best of
  // five by os.clock (so that other work on the machine counts for neither).
  double best = 1e300;
  for (auto _ : state) {
    const std::clock_t started = std::clock();
    benchmark::DoNotOptimize(fib.Run(n));
    best = std::min(best, double(std::clock() - started) * 1000.0 / CLOCKS_PER_SEC);
  }
  script->m_code = nullptr;
  state.counters["fib_ms"] = best;
  peer::Report(state, peer::RunLua({"fib", std::to_string(state.range(0))}), {{"fib_ms", best}});
}
BENCHMARK(BM_InterpreterFib)->Arg(25)->Arg(32)->Unit(benchmark::kMillisecond);

// A step event of 1,000 instances: each adds 1.5 to an instance variable,
// once as bytecode run by the interpreter and once as the same logic in
// compiled form (the variable read, the sum and the store of the
// instance-variable access that compiled code makes).
constexpr int32_t kStepVariable = 100001;
const char* kStep = R"(
    push.v self:100001
    push.d 1.5
    conv.d.v
    add.v.v
    pop.v.v self:100001
)";

__attribute__((noinline)) void StepCompiled(CInstance* self) {
  auto* object = reinterpret_cast<QBObjectBase*>(self);
  RValue v;
  RValue_SetUndefined(&v);
  Variable_GetValueOfObject(object, kStepVariable, ARRAY_NO_INDEX, &v, false, false);
  v += 1.5;
  Variable_SetValueOfObject(object, kStepVariable, ARRAY_NO_INDEX, &v);
}

struct StepWorld {
  StepWorld() {
    BenchRoom_OneObject("mover");
    room = BenchRoom_Open();
    for (int i = 0; i < 1000; ++i) {
      CInstance* inst = Command_InstanceCreateDepth(0, float(i), 0, 0, nullptr);
      RValue zero = RValue_MakeReal(0);
      Variable_SetValueOfObject(reinterpret_cast<QBObjectBase*>(inst), kStepVariable, ARRAY_NO_INDEX, &zero);
      instances.push_back(inst);
    }
  }
  ~StepWorld() {
    BenchRoom_Close(room);
  }
  CRoom* room;
  std::vector<CInstance*> instances;
};

void BM_Step1000Bytecode(benchmark::State& state) {
  StepWorld world;
  Program step(kStep);
  for (auto _ : state)
    for (CInstance* inst : world.instances)
      VM_ExecCode(&step.code, inst, inst, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
  RValue v;
  RValue_SetUndefined(&v);
  Variable_GetValueOfObject(reinterpret_cast<QBObjectBase*>(world.instances[0]), kStepVariable, ARRAY_NO_INDEX, &v,
                            false, false);
  if (v.val <= 0) state.SkipWithError("the step did not run");
  state.counters["events"] = benchmark::Counter(1000, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Step1000Bytecode)->Unit(benchmark::kMicrosecond);

void BM_Step1000Compiled(benchmark::State& state) {
  StepWorld world;
  for (auto _ : state)
    for (CInstance* inst : world.instances) StepCompiled(inst);
  state.counters["events"] = benchmark::Counter(1000, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Step1000Compiled)->Unit(benchmark::kMicrosecond);

}  // namespace
