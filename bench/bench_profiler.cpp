// The profiler's cost per built-in call from bytecode: the same loop of calls
// to a built-in that does nothing, with profiling off (one byte test per
// call) and on (a section entered and left per call).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/Function.h"
#include "Files/Code/VMFrame.h"
#include "Files/Debug/Profiler.h"
#include "tools/datafile/Assembler.h"

namespace {

void Nothing(RValue* result, CInstance*, CInstance*, int, RValue*) { result->val = 0; }

constexpr int kCalls = 1000;

void BM_BuiltinCallProfiled(benchmark::State& state) {
  const bool on = state.range(0) != 0;
  Function_Free();
  Function_Add("profiled_nothing", &Nothing, 1);
  const int32_t id = Function_GetCount() - 1;
  // for (i = 0; i < n; i++) profiled_nothing(i);
  const std::string source = R"(
    push.i 0
    conv.i.v
    pop.v.v local:1
  loop:
    push.v local:1
    push.v arg:0
    set.v.v 1
    bf done
    push.v local:1
    call )" + std::to_string(id) + R"( 1
    popz.v
    push.v local:1
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v local:1
    b loop
  done:
    push.v local:1
    ret.v
)";
  std::vector<uint32_t> words = datafile::Assemble(source.c_str());
  CCode code(int32_t(0x80000000u), false);
  code.m_compiled = nullptr;
  code.m_name = "bench";
  code.m_argCount = 1;
  code.m_locals = 4;
  auto* vm = new VMBuffer();
  vm->m_pBuffer = reinterpret_cast<uint8_t*>(words.data());
  vm->m_size = int32_t(words.size() * 4);
  vm->m_numLocals = 4;
  code.m_pVM = vm;

  // A dump file with no interval: profiling runs, no samples pile up, nothing is written.
  CProfiler::Init("/nonexistent/profile.txt", 0);
  CProfiler::SetEnabled(on);
  for (auto _ : state) {
    CProfiler::BeginFrame();
    RValue a = RValue_MakeReal(kCalls), result;
    RValue_SetUndefined(&result);
    VM_ExecCode(&code, nullptr, nullptr, &result, nullptr, 1, &a, nullptr, nullptr);
    benchmark::DoNotOptimize(result.val);
    CProfiler::EndFrame();
  }
  if (on && CProfiler::NodeCount() != 2) state.SkipWithError("the calls were not profiled");
  CProfiler::Free();
  state.SetLabel(on ? "profiler on" : "profiler off");
  state.counters["ns/call"] = benchmark::Counter(double(kCalls), benchmark::Counter::kIsIterationInvariantRate |
                                                                      benchmark::Counter::kInvert);
}
BENCHMARK(BM_BuiltinCallProfiled)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
