// Bytecode for the interpreter's benchmarks: a code entry holding an
// assembled program (tools/datafile/Assembler.h), run by VM_ExecCode, and the
// numeric loop that both the interpreter's benchmark and its workload suite
// time.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/RValue.h"
#include "Files/Code/VMFrame.h"
#include "tools/datafile/Assembler.h"

namespace bench {

// Up to eight locals (local:0 .. local:7); `noLocals` runs it without a
// locals object (the calls of a script that has none stay on the value stack).
struct Program {
  explicit Program(const char* source, int32_t args = 0, bool noLocals = false)
      : words(datafile::Assemble(source)), code(int32_t(0x80000000u), false) {
    code.m_compiled = nullptr;
    code.m_name = "bench";
    code.m_argCount = uint16_t(args);
    code.m_locals = 8;
    if (noLocals) code.m_argFlags = 4;
    auto* vm = new VMBuffer();
    vm->m_pBuffer = reinterpret_cast<uint8_t*>(words.data());
    vm->m_size = int32_t(words.size() * 4);
    vm->m_numLocals = 8;
    code.m_pVM = vm;
  }
  // One number argument, no self; gives the returned number.
  double Run(double arg) {
    RValue a = RValue_MakeReal(arg), result;
    RValue_SetUndefined(&result);
    VM_ExecCode(&code, nullptr, nullptr, &result, nullptr, 1, &a, nullptr, nullptr);
    return result.val;
  }
  // These arguments for self (also other); gives the returned value, which
  // the caller frees.
  RValue Run(CInstance* self, std::vector<RValue> args) {
    RValue result;
    RValue_SetUndefined(&result);
    VM_ExecCode(&code, self, self, &result, nullptr, int32_t(args.size()), args.data(), nullptr, nullptr);
    return result;
  }
  std::vector<uint32_t> words;
  CCode code;
};

// i = 0; s = 0; while (i < n) { s = s + i * 2; i = i + 1; } return s;
// 16 instructions per iteration.
inline constexpr const char* kLoop = R"(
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
    push.v local:2
    push.v local:1
    push.i 2
    conv.i.v
    mul.v.v
    add.v.v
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

}  // namespace bench
