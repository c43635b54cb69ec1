// The interpreter's workload suite: nine small programs in bytecode, the
// world they run in (two scripts, a method value, a struct and a room of
// 1,000 instances of one object), and how each is run once with the answer it
// must give. Timed beside its Lua twins by bench/bench_workloads.cpp; its
// instruction shapes counted by bench/bench_workload_shapes.cpp.
//
//   fib      the recursive fib(27) as a script calling itself
//   loop     while i < n: s = s + i * 2; i = i + 1          (n = 1,000,000)
//   arrays   a[i] = i for 1,000 elements, then 1,000 passes summing a[i]
//   strings  100,000 times: s = "", then 16 appends of "ab"
//   fields   400,000 times: self.v = self.v + 1; st.x = st.x + self.v
//   calls    200,000 times a script call sum3(s, i, 1) and a method call
//            m(s, 1, i) (both of three arguments)
//   with     1,000 times with (every instance of an object, 1,000 of them) v = v + 1
//   switch   a five-state machine stepped 1,000,000 times through a switch
//   sort     30 insertion sorts of a 300-element array filled in reverse
#pragma once

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/GC.h"
#include "Files/Code/GCInternal.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VMFrame.h"
#include "Files/Function/Function_MathMembers.h"
#include "Files/Instance/Instance.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Instance/Instance_Command.h"
#include "Files/Instance/Instance_Deferred.h"
#include "Files/Run/Run_With.h"
#include "Files/Script/Script.h"
#include "Files/Variable/Variable.h"
#include "Platform/MemoryManager.h"
#include "bench/BenchRoom.h"
#include "bench/BytecodeProgram.h"
#include "tools/datafile/Assembler.h"
#include "tools/datafile/SamplePrograms.h"

namespace bench::suite {

inline constexpr int32_t kInstanceVariable = 100001;  // "v" of the instances
inline constexpr int kInstances = 1000;

using bench::Program;

// sum3(a, b, c) = a + b - c: script 1 (id 100001), also called as a method.
inline constexpr const char* kSum3 = R"(
    push.v arg:0
    push.v arg:1
    add.v.v
    push.v arg:2
    sub.v.v
    ret.v
)";

// (passes, m): a = []; for i < m: a[i] = i; s = 0;
// for j < passes: for i < m: s = s + a[i]; return s
inline constexpr const char* kArrays = R"(
    push.i 0
    conv.i.v
    pop.v.v local:2
  fill:
    push.v local:2
    push.v arg:1
    set.v.v 1
    bf filled
    push.v local:2
    push.v local:2
    conv.v.i
    pop.v.v local:1[]
    push.v local:2
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v local:2
    b fill
  filled:
    push.i 0
    conv.i.v
    pop.v.v local:4
    push.i 0
    conv.i.v
    pop.v.v local:3
  outer:
    push.v local:3
    push.v arg:0
    set.v.v 1
    bf done
    push.i 0
    conv.i.v
    pop.v.v local:2
  inner:
    push.v local:2
    push.v arg:1
    set.v.v 1
    bf next
    push.v local:4
    push.v local:2
    conv.v.i
    push.v local:1[]
    add.v.v
    pop.v.v local:4
    push.v local:2
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v local:2
    b inner
  next:
    push.v local:3
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v local:3
    b outer
  done:
    push.v local:4
    ret.v
)";

// (n, piece, empty): for i < n: { s = empty; for j < 16: s = s + piece; } return s
inline constexpr const char* kStrings = R"(
    push.i 0
    conv.i.v
    pop.v.v local:1
  outer:
    push.v local:1
    push.v arg:0
    set.v.v 1
    bf done
    push.v arg:2
    pop.v.v local:3
    push.i 0
    conv.i.v
    pop.v.v local:2
  inner:
    push.v local:2
    push.i 16
    conv.i.v
    set.v.v 1
    bf next
    push.v local:3
    push.v arg:1
    add.v.v
    pop.v.v local:3
    push.v local:2
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v local:2
    b inner
  next:
    push.v local:1
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v local:1
    b outer
  done:
    push.v local:3
    ret.v
)";

// (n, st) for self: for i < n: { self.v = self.v + 1; st.x = st.x + self.v; } return st.x
// (the struct's member read and written through the stack target; X is its slot id)
inline constexpr const char* kFields = R"(
    push.i 0
    conv.i.v
    pop.v.v local:1
  loop:
    push.v local:1
    push.v arg:0
    set.v.v 1
    bf done
    push.v self:100001
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v self:100001
    push.v arg:1
    push.i -9
    push.v stk:X
    push.v self:100001
    add.v.v
    push.v arg:1
    push.i -9
    pop.v.v stk:X
    push.v local:1
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v local:1
    b loop
  done:
    push.v arg:1
    push.i -9
    push.v stk:X
    ret.v
)";

// (n, m): s = 0; for i < n: { s = sum3(s, i, 1); s = m(s, 1, i); } return s
inline constexpr const char* kCalls = R"(
    push.i 0
    conv.i.v
    pop.v.v local:1
    push.i 0
    conv.i.v
    pop.v.v local:2
  loop:
    push.v local:1
    push.v arg:0
    set.v.v 1
    bf done
    push.i 1
    conv.i.v
    push.v local:1
    push.v local:2
    call 100001 3
    pop.v.v local:2
    push.v local:1
    push.i 1
    conv.i.v
    push.v local:2
    push.d -1
    conv.d.v
    push.v arg:1
    callv 3
    pop.v.v local:2
    push.v local:1
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v local:1
    b loop
  done:
    push.v local:2
    ret.v
)";

// (passes): for r < passes: with (object 0) v = v + 1; return 0
inline constexpr const char* kWith = R"(
    push.i 0
    conv.i.v
    pop.v.v local:1
  loop:
    push.v local:1
    push.v arg:0
    set.v.v 1
    bf done
    push.i 0
    pushenv end
  body:
    push.v self:100001
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v self:100001
  end:
    popenv body
    push.v local:1
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v local:1
    b loop
  done:
    push.i 0
    conv.i.v
    ret.v
)";

// (n): state = 0; s = 0; for i < n: switch (state) {
//   case 0: s += 1; state = 1; break;   case 1: s += 2; state = 2; break;
//   case 2: s += 3; state = 3; break;   case 3: s -= 1; state = 4; break;
//   case 4: state = 0; break; }  return s
inline constexpr const char* kSwitch = R"(
    push.i 0
    conv.i.v
    pop.v.v local:1
    push.i 0
    conv.i.v
    pop.v.v local:2
    push.i 0
    conv.i.v
    pop.v.v local:3
  loop:
    push.v local:3
    push.v arg:0
    set.v.v 1
    bf done
    push.v local:1
    dup.v 0
    push.i 0
    conv.i.v
    set.v.v 3
    bt c0
    dup.v 0
    push.i 1
    conv.i.v
    set.v.v 3
    bt c1
    dup.v 0
    push.i 2
    conv.i.v
    set.v.v 3
    bt c2
    dup.v 0
    push.i 3
    conv.i.v
    set.v.v 3
    bt c3
    dup.v 0
    push.i 4
    conv.i.v
    set.v.v 3
    bt c4
    b endswitch
  c0:
    push.v local:2
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v local:2
    push.i 1
    conv.i.v
    pop.v.v local:1
    b endswitch
  c1:
    push.v local:2
    push.i 2
    conv.i.v
    add.v.v
    pop.v.v local:2
    push.i 2
    conv.i.v
    pop.v.v local:1
    b endswitch
  c2:
    push.v local:2
    push.i 3
    conv.i.v
    add.v.v
    pop.v.v local:2
    push.i 3
    conv.i.v
    pop.v.v local:1
    b endswitch
  c3:
    push.v local:2
    push.i 1
    conv.i.v
    sub.v.v
    pop.v.v local:2
    push.i 4
    conv.i.v
    pop.v.v local:1
    b endswitch
  c4:
    push.i 0
    conv.i.v
    pop.v.v local:1
  endswitch:
    popz.v
    push.v local:3
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v local:3
    b loop
  done:
    push.v local:2
    ret.v
)";

// (passes, m): for r < passes: { for i < m: a[i] = m - i; insertion sort of a; }
// return a[0] * 1000 + a[m - 1]
inline constexpr const char* kSort = R"(
    push.i 0
    conv.i.v
    pop.v.v local:5
  pass:
    push.v local:5
    push.v arg:0
    set.v.v 1
    bf done
    push.i 0
    conv.i.v
    pop.v.v local:2
  fill:
    push.v local:2
    push.v arg:1
    set.v.v 1
    bf sort
    push.v arg:1
    push.v local:2
    sub.v.v
    push.v local:2
    conv.v.i
    pop.v.v local:1[]
    push.v local:2
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v local:2
    b fill
  sort:
    push.i 1
    conv.i.v
    pop.v.v local:2
  outer:
    push.v local:2
    push.v arg:1
    set.v.v 1
    bf sorted
    push.v local:2
    conv.v.i
    push.v local:1[]
    pop.v.v local:4
    push.v local:2
    push.i 1
    conv.i.v
    sub.v.v
    pop.v.v local:3
  inner:
    push.v local:3
    push.i 0
    conv.i.v
    set.v.v 5
    bf place
    push.v local:3
    conv.v.i
    push.v local:1[]
    push.v local:4
    set.v.v 6
    bf place
    push.v local:3
    conv.v.i
    push.v local:1[]
    push.v local:3
    push.i 1
    conv.i.v
    add.v.v
    conv.v.i
    pop.v.v local:1[]
    push.v local:3
    push.i 1
    conv.i.v
    sub.v.v
    pop.v.v local:3
    b inner
  place:
    push.v local:4
    push.v local:3
    push.i 1
    conv.i.v
    add.v.v
    conv.v.i
    pop.v.v local:1[]
    push.v local:2
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v local:2
    b outer
  sorted:
    push.v local:5
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v local:5
    b pass
  done:
    push.i 0
    conv.i.v
    push.v local:1[]
    push.i 1000
    conv.i.v
    mul.v.v
    push.v arg:1
    push.i 1
    conv.i.v
    sub.v.v
    conv.v.i
    push.v local:1[]
    add.v.v
    ret.v
)";

inline std::string WithSlot(const char* source, int32_t slot) {
  std::string s = source;
  for (size_t at; (at = s.find("stk:X")) != std::string::npos;) s.replace(at, 5, "stk:" + std::to_string(slot));
  return s;
}

inline RValue Text(const char* s) {
  RValue v;
  RValue_Init(&v);
  RValue_SetString(&v, s);
  return v;
}

// What the workloads run in: the collector's global object, two scripts
// (fib and sum3), a method value of sum3, a struct {x}, and a room of 1,000
// instances of one object, each with its variable v.
struct World {
  World() {
    // The memory manager as the program's start-up sets it up (its pools on).
    MemoryManager_InitLock();
    Run_InstallWithBlocks();
    g_GCMultithreadRequested = false;
    QBObjectBase* global = GC_CreateGlobalObject(16);
    Script_Init();
    scriptData.assign(64, 0);
    auto put = [&](size_t at, uint32_t v) { std::memcpy(scriptData.data() + at, &v, 4); };
    // SCPT at 8: count 2, entries at 24 and 32 {name offset, code}; names at 48 and 56.
    put(8, 2);
    put(12, 24);
    put(16, 32);
    put(24, 48);
    put(28, 0x80000000u);
    put(32, 56);
    put(36, 0x80000000u);
    std::memcpy(scriptData.data() + 48, "fib", 4);
    std::memcpy(scriptData.data() + 56, "sum3", 5);
    scriptsLoaded = Script_LoadChunk(scriptData.data(), scriptData.size(), 8, 12);
    if (scriptsLoaded) {
      Script_Get(0)->m_compiled = nullptr;
      Script_Get(0)->m_code = &fib.code;
      Script_Get(1)->m_compiled = nullptr;
      Script_Get(1)->m_code = &sum3.code;
    }
    RValue methodArgs[2];
    RValue_SetUndefined(&methodArgs[0]);
    RValue_SetReal(&methodArgs[1], double(FUNCTION_ID_SCRIPT + 1));
    RValue_Init(&method);
    math_family::F_method(&method, nullptr, nullptr, 2, methodArgs);
    // Both held by the global object, so that no collection takes them.
    if (method.Kind() == VALUE_OBJECT) global->AddRValue("m", &method, 0);
    structX = QBObject_FindAllocSlotId("x");
    QBObjectBase* st = QBObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    st->AddReal("x", 0, 0);
    structValue.v64 = 0;
    structValue.pObj = st;
    structValue.flags = 0;
    structValue.kind = VALUE_OBJECT;
    global->AddRValue("st", &structValue, 0);

    BenchRoom_OneObject("mover");
    room = BenchRoom_Open();
    for (int i = 0; i < kInstances; ++i) {
      CInstance* inst = Command_InstanceCreateDepth(0, float(i), 0, 0, nullptr);
      instances.push_back(inst);
    }
    ResetInstances();
  }
  ~World() {
    for (int i = 0; i < 2 && scriptsLoaded; ++i) Script_Get(i)->m_code = nullptr;
    BenchRoom_Close(room);
    GC_EndGamePass();
    GC_Shutdown();
    g_GCMultithreadRequested = true;
  }
  void ResetInstances() {
    RValue zero = RValue_MakeReal(0);
    for (CInstance* inst : instances)
      Variable_SetValueOfObject(reinterpret_cast<QBObjectBase*>(inst), kInstanceVariable, ARRAY_NO_INDEX, &zero);
    RValue_SetReal(structValue.pObj->GetSlot(structX), 0);
  }
  double InstanceVariable(int i) {
    RValue v;
    RValue_SetUndefined(&v);
    Variable_GetValueOfObject(reinterpret_cast<QBObjectBase*>(instances[size_t(i)]), kInstanceVariable,
                              ARRAY_NO_INDEX, &v, false, false);
    return v.val;
  }

  Program fib{datafile::kFib, 1, true};
  Program sum3{kSum3, 3};
  std::vector<uint8_t> scriptData;
  bool scriptsLoaded = false;
  RValue method;
  int32_t structX = -1;
  RValue structValue;
  CRoom* room = nullptr;
  std::vector<CInstance*> instances;
};

inline World& TheWorld() {
  static World* world = new World();  // kept to the end of the run
  return *world;
}

// One workload: our program, how it is run once, and the answer it must give.
struct Workload {
  const char* name;
  std::vector<std::string> peerArgs;  // after "suite <name>"
  std::function<double()> run;        // gives its answer as a number
  double expected;
};

inline double RunNumber(Program& p, CInstance* self, std::vector<RValue> args) {
  RValue r = p.Run(self, std::move(args));
  const double value = r.Kind() == VALUE_STRING ? double(r.pRefString ? r.pRefString->m_size : -1) : r.val;
  RValue_Free(&r);
  return value;
}

inline CInstance* First() { return TheWorld().instances[0]; }

inline double Fib(double n) { return n < 2 ? n : Fib(n - 1) + Fib(n - 2); }

// The nine, in the suite's order.
inline const std::vector<Workload>& Workloads() {
  static Program loop(bench::kLoop, 1), arrays(kArrays, 2), strings(kStrings, 3),
      fields(WithSlot(kFields, TheWorld().structX).c_str(), 2), calls(kCalls, 2), with(kWith, 1),
      switchProgram(kSwitch, 1), sort(kSort, 2);
  const double n = 1e6, fieldRounds = 400000;
  static const std::vector<Workload> all = {
      {"fib", {"27"}, [] { return RunNumber(TheWorld().fib, nullptr, {RValue_MakeReal(27)}); }, Fib(27)},
      {"loop", {"1000000"}, [n] { return RunNumber(loop, nullptr, {RValue_MakeReal(n)}); }, n * (n - 1)},
      {"arrays", {"1000", "1000"},
       [] { return RunNumber(arrays, nullptr, {RValue_MakeReal(1000), RValue_MakeReal(1000)}); },
       1000.0 * 999 * 1000 / 2},
      {"strings", {"100000"},
       [] { return RunNumber(strings, nullptr, {RValue_MakeReal(100000), Text("ab"), Text("")}); }, 32},
      {"fields", {"400000"},
       [fieldRounds] {
         RValue st;
         RValue_Copy(&st, &TheWorld().structValue);
         return RunNumber(fields, First(), {RValue_MakeReal(fieldRounds), st});
       },
       fieldRounds * (fieldRounds + 1) / 2},
      // Each round adds i - 1, then 1 - i: s stays 0.
      {"calls", {"200000"},
       [] {
         RValue m;
         RValue_Copy(&m, &TheWorld().method);
         return RunNumber(calls, nullptr, {RValue_MakeReal(200000), m});
       },
       0},
      {"with", {"1000", std::to_string(kInstances)},
       [] {
         RunNumber(with, First(), {RValue_MakeReal(1000)});
         return TheWorld().InstanceVariable(kInstances / 2);
       },
       1000},
      // 200,000 cycles of five states add 1 + 2 + 3 - 1 each.
      {"switch", {"1000000"}, [] { return RunNumber(switchProgram, nullptr, {RValue_MakeReal(1e6)}); }, 200000 * 5},
      {"sort", {"30", "300"},
       [] { return RunNumber(sort, nullptr, {RValue_MakeReal(30), RValue_MakeReal(300)}); }, 1000 + 300},
  };
  return all;
}

// The workload of that name (the suite's first when none has it).
inline const Workload& WorkloadNamed(const char* name) {
  for (const Workload& w : Workloads())
    if (std::strcmp(w.name, name) == 0) return w;
  return Workloads().front();
}

}  // namespace bench::suite
