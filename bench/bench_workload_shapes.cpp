// How often the instruction shapes of the interpreter's workload suite
// (bench/WorkloadSuite.h) run: the measure by which the interpreter's fused
// steps are chosen. Each workload runs once with a counting debugger attached,
// so that the interpreter runs its checked loop and asks it before every
// instruction; the counts are of instructions run, not of instructions
// written. Printed per workload as shares of its instructions, and for the
// suite as the mean of the nine shares (each workload weighs the same, as in
// the suite's geometric mean):
//   - each instruction (opcode, types, where its variable lives),
//   - runs of two, three and four instructions in a row in one code block,
//   - the decoded steps (VM_FastSteps) the prepared loop would start there,
//     following the shapes it decodes along the instructions run ("by word":
//     an instruction that starts no decoded shape, run from its word).
// The benchmark's time is that of the counted runs, not a figure to compare.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "Files/Code/VM_Debugger.h"
#include "Files/Code/VM_ExecInternal.h"
#include "bench/WorkloadSuite.h"

namespace {

using namespace bench::suite;

// The name of the instruction at offset o of a block: opcode, types, and
// where the variable of a push or pop lives ("[]" when indexed).
std::string InstructionName(const VMBuffer* vm, int32_t o) {
  static const char kType[16] = {'d', 'f', 'i', 'l', 'b', 'v', 's', '?', '?', '?', '?', '?', '?', '?', '?', 'e'};
  uint32_t w;
  std::memcpy(&w, vm->m_pBuffer + o, 4);
  const uint32_t op = w >> 24;
  const char t1 = kType[(w >> 16) & 0xF], t2 = kType[(w >> 20) & 0xF];
  char text[64];
  auto where = [&](int16_t target) -> std::string {
    uint32_t ref = 0;
    if (o + 8 <= vm->m_size) std::memcpy(&ref, vm->m_pBuffer + o + 4, 4);
    const char* at = target == -1 ? "self" : target == -2 ? "other" : target == -5 ? "global" : target == -7 ? "local"
                   : target == -13 ? "arg" : target == -9 ? "stack" : "target";
    return std::string(" ") + at + ((ref & 0x80000000u) ? "" : "[]");
  };
  switch (op) {
    case 0xC0:
      std::snprintf(text, sizeof text, "push.%c", t1);
      return t1 == 'v' ? text + where(int16_t(w & 0xFFFF)) : text;
    case 0x84: return "pushim";
    case 0x45:
      std::snprintf(text, sizeof text, "pop.%c.%c", t1, t2);
      return text + where(int16_t(w & 0xFFFF));
    case 0x07: std::snprintf(text, sizeof text, "conv.%c.%c", t1, t2); return text;
    case 0x08: case 0x0C: case 0x0D: case 0x09:
      std::snprintf(text, sizeof text, "%s.%c.%c", op == 0x08 ? "mul" : op == 0x0C ? "add" : op == 0x0D ? "sub" : "div",
                    t1, t2);
      return text;
    case 0x15: std::snprintf(text, sizeof text, "set.%c.%c %u", t1, t2, (w >> 8) & 0xF); return text;
    case 0x86: std::snprintf(text, sizeof text, "dup.%c %u", t1, w & 0x7FFF); return text;
    case 0x9E: std::snprintf(text, sizeof text, "popz.%c", t1); return text;
    case 0x9C: std::snprintf(text, sizeof text, "ret.%c", t1); return text;
    case 0xB6: return "b";
    case 0xB7: return "bt";
    case 0xB8: return "bf";
    case 0xD9: return "call script";
    case 0x99: return "callv";
    case 0xBA: return "pushenv";
    case 0xBB: return "popenv";
    default: std::snprintf(text, sizeof text, "op 0x%02x", op); return text;
  }
}

const char* StepName(int kind) {
  if (kind >= VMF_VAR_K_SET_BRANCH && kind <= VMF_VAR_K_SET_BRANCH_LAST) return "var const compare branch";
  if (kind >= VMF_VAR_VAR_SET_BRANCH && kind <= VMF_VAR_VAR_SET_BRANCH_LAST) return "var var compare branch";
  if (kind >= VMF_SET_BRANCH && kind <= VMF_SET_BRANCH_LAST) return "compare branch";
  if (kind >= VMF_VALUE_VAR_SET_BRANCH && kind <= VMF_VALUE_VAR_SET_BRANCH_LAST) return "value var compare branch";
  if (kind >= VMF_K_SET_BRANCH && kind <= VMF_K_SET_BRANCH_LAST) return "const compare branch";
  if (kind >= VMF_DUP_K_SET_BRANCH && kind <= VMF_DUP_K_SET_BRANCH_LAST) return "dup const compare branch";
  if (kind >= VMF_VAR_ELEMENT_SET_BRANCH && kind <= VMF_VAR_ELEMENT_SET_BRANCH_LAST) return "var element compare branch";
  switch (kind) {
    case VMF_VAR_K_ADD: case VMF_VAR_K_SUB: case VMF_VAR_K_MUL: return "var const arithmetic";
    case VMF_VAR_K_ADD_CALL: case VMF_VAR_K_SUB_CALL: case VMF_VAR_K_MUL_CALL: return "var const arithmetic call";
    case VMF_VAR_K_ADD_STORE: case VMF_VAR_K_SUB_STORE: case VMF_VAR_K_MUL_STORE: return "var const arithmetic store";
    case VMF_VAR_ELEMENT: return "var element";
    case VMF_VAR_ELEMENT_LOCAL: return "var element store local";
    case VMF_VAR_ELEMENT_ADD_LOCAL: case VMF_VAR_ELEMENT_SUB_LOCAL: case VMF_VAR_ELEMENT_MUL_LOCAL:
      return "var element arithmetic store local";
    case VMF_LOCAL_ELEMENT_ADD_LOCAL: case VMF_LOCAL_ELEMENT_SUB_LOCAL: case VMF_LOCAL_ELEMENT_MUL_LOCAL:
      return "local var element arithmetic store local";
    case VMF_PUSH_VAR: return "push var";
    case VMF_CALL: return "call";
    case VMF_RET: return "ret";
    case VMF_RET_VAR: return "ret var";
    case VMF_ADD: case VMF_SUB: case VMF_MUL: return "arithmetic";
    case VMF_ADD_RET: case VMF_SUB_RET: case VMF_MUL_RET: return "arithmetic ret";
    case VMF_ADD_STORE: case VMF_SUB_STORE: case VMF_MUL_STORE: return "arithmetic store";
    case VMF_POP_INSTANCE: return "pop instance";
    case VMF_POP_LOCAL: return "pop local";
    case VMF_JUMP: return "jump";
    case VMF_PUSH_REAL: return "push const";
    case VMF_POP_ELEMENT: return "pop element";
    case VMF_MEMBER: return "member";
    case VMF_MEMBER_STORE: return "member store";
    case VMF_POPENV: return "popenv";
    case VMF_POPZ: return "popz";
    case VMF_K_STORE_LOCAL: return "const store local";
    case VMF_CALL_VALUE: return "call value";
    default: return "other";
  }
}

// The counts of one run: instruction names by id, n-grams of ids, step kinds.
struct Counts {
  std::vector<std::string> names;
  std::map<std::string, uint32_t> ids;
  std::unordered_map<uint64_t, uint64_t> grams[4];  // runs of 1 to 4 ids (16 bits each)
  std::map<std::string, uint64_t> steps;
  uint64_t total = 0;

  struct Site {
    uint32_t id;
    int32_t index;
  };
  std::unordered_map<uint64_t, Site> sites;  // by block and offset
  const VMBuffer* lastVM = nullptr;
  int32_t lastIndex = -2;
  uint64_t recent = 0;  // the ids of the last instructions in a row, newest lowest
  int run = 0;          // how many of them
  int32_t shapeEnd = -1;  // the decoded shape running covers instructions below this index

  void Count(const VMFrame* frame, int32_t offset) {
    const VMBuffer* vm = frame->vm;
    if (!vm || !vm->m_pOffsetMap) return;
    const uint64_t key = (uint64_t(reinterpret_cast<uintptr_t>(vm)) << 20) ^ uint64_t(offset);
    auto found = sites.find(key);
    if (found == sites.end()) {
      const std::string name = InstructionName(vm, offset);
      auto id = ids.emplace(name, uint32_t(names.size())).first->second;
      if (id == names.size()) names.push_back(name);
      found = sites.emplace(key, Site{id, vm->m_pOffsetMap[offset >> 2]}).first;
    }
    const Site site = found->second;
    const bool inRow = vm == lastVM && site.index == lastIndex + 1;
    if (!inRow) {
      run = 0;
      recent = 0;
      shapeEnd = -1;
    }
    recent = (recent << 16) | site.id;
    run = std::min(run + 1, 4);
    for (int n = 1; n <= run; ++n) ++grams[n - 1][recent & ((n == 4) ? ~0ull : ((1ull << (16 * n)) - 1))];
    // A decoded step starts here unless the shape before covers this instruction.
    if (!inRow || site.index >= shapeEnd) {
      const VMFastStep* s = VM_FastSteps(const_cast<VMBuffer*>(vm));
      if (s) {
        const int kind = s[site.index].kind;
        ++steps[kind == VMF_WORD ? "by word: " + names[site.id] : std::string(StepName(kind))];
        shapeEnd = site.index + std::max(1, s[site.index].next);
      }
    }
    lastVM = vm;
    lastIndex = site.index;
    ++total;
  }
  std::string Gram(uint64_t g, int n) const {
    std::string text;
    for (int i = n - 1; i >= 0; --i) {
      if (!text.empty()) text += " | ";
      text += names[(g >> (16 * i)) & 0xFFFF];
    }
    return text;
  }
};

Counts* g_counts = nullptr;

// The counting debugger: every instruction runs as a break that it counts.
const VMDebugger kCounting = {
    [] { return true; },
    [] {},
    [](VMFrame* frame, int32_t offset, uint32_t word) {
      if (g_counts) g_counts->Count(frame, offset);
      return word;
    },
    [] { g_DebugRunControl.pauseRequested = true; },
    [](const char*) { return false; },
};

// Shares in percent: by name, of one workload's instructions.
using Shares = std::map<std::string, double>;

void Print(const char* title, const Shares& shares, size_t top, double divide) {
  std::vector<std::pair<double, std::string>> rows;
  for (const auto& [name, share] : shares) rows.push_back({share / divide, name});
  std::sort(rows.rbegin(), rows.rend());
  std::printf("  %s\n", title);
  for (size_t i = 0; i < rows.size() && i < top; ++i) std::printf("    %6.2f%%  %s\n", rows[i].first, rows[i].second.c_str());
}

void BM_WorkloadShapes(benchmark::State& state) {
  World& world = TheWorld();
  if (!world.scriptsLoaded || world.method.Kind() != VALUE_OBJECT) {
    state.SkipWithError("the scripts or the method value could not be made");
    return;
  }
  Shares suite[5];  // 1- to 4-grams, steps
  Workloads().front().run();  // (the prepared loop's first run sets up the decoded steps)
  for (auto _ : state) {
    const VMDebugger* before = g_VMDebugger;
    for (const Workload& w : Workloads()) {
      Counts counts;
      world.ResetInstances();
      g_counts = &counts;
      g_VMDebugger = &kCounting;
      g_DebugRunControl.pauseRequested = true;
      const double answer = w.run();
      g_VMDebugger = before;
      g_DebugRunControl.pauseRequested = false;
      g_counts = nullptr;
      if (answer != w.expected) {
        state.SkipWithError((std::string(w.name) + " gave another answer in the checked loop").c_str());
        return;
      }
      Shares own[5];
      const double total = double(counts.total);
      for (int n = 0; n < 4; ++n)
        for (const auto& [g, c] : counts.grams[n]) own[n][counts.Gram(g, n + 1)] += 100.0 * double(c) / total;
      uint64_t stepTotal = 0;
      for (const auto& [name, c] : counts.steps) stepTotal += c;
      for (const auto& [name, c] : counts.steps) own[4][name] += 100.0 * double(c) / double(stepTotal);
      std::printf("\n%s: %" PRIu64 " instructions run, %" PRIu64 " decoded steps started\n", w.name, counts.total,
                  stepTotal);
      Print("instructions", own[0], 8, 1);
      Print("decoded steps", own[4], 8, 1);
      for (int n = 0; n < 5; ++n)
        for (const auto& [name, share] : own[n]) suite[n][name] += share;
    }
  }
  const double count = double(Workloads().size());
  std::printf("\nthe suite (the mean of the nine workloads' shares)\n");
  Print("instructions", suite[0], 30, count);
  Print("two in a row", suite[1], 20, count);
  Print("three in a row", suite[2], 20, count);
  Print("four in a row", suite[3], 20, count);
  Print("decoded steps (of the steps started)", suite[4], 30, count);
  std::fflush(stdout);
}

}  // namespace

BENCHMARK(BM_WorkloadShapes)->Iterations(1)->Unit(benchmark::kMillisecond);
