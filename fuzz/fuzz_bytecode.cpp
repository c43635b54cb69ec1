// Fuzzes the interpreter: the input's words are the bytecode of one code
// entry, run with errors suppressed (so every error ends the run). Backward
// branch-form words are turned forward (never onto themselves) first, and the
// run is bounded by a branch budget, so that every run ends.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/Error.h"
#include "Files/Code/GC.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMFrame.h"
#include "Files/Javascript/Javascript_Exception.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceConsoles();
  if (size > 64 * 1024) return 0;
  std::vector<uint32_t> words(size / 4);
  if (!words.empty()) std::memcpy(words.data(), data, words.size() * 4);
  for (uint32_t& w : words)
    if ((w & 0xE0000000u) == 0xA0000000u || (w & 0xE0000000u) == 0xE0000000u) {
      w &= ~0x00400000u;
      if ((w & 0x003FFFFFu) == 0) w |= 1;  // a branch to itself would never end
    }
  CCode code(int32_t(0x80000000u), false);
  code.m_compiled = nullptr;
  code.m_name = "fuzz";
  code.m_argCount = 2;
  code.m_locals = 4;
  auto* vm = new VMBuffer();
  vm->m_pBuffer = reinterpret_cast<uint8_t*>(words.data());
  vm->m_size = int32_t(words.size() * 4);
  vm->m_numLocals = 4;
  code.m_pVM = vm;
  RValue args[1] = {RValue_MakeReal(3)};
  RValue result;
  RValue_SetUndefined(&result);
  const bool saved = g_ErrorSuppress;
  g_ErrorSuppress = true;
  try {
    VMBranchBudgetScope budget(1u << 16);
    VM_ExecCode(&code, nullptr, nullptr, &result, nullptr, 1, args, nullptr, nullptr);
  } catch (const QBTSLException&) {
  }
  g_ErrorSuppress = saved;
  g_ErrorRaised = false;
  JS_ResetExceptionState();
  RValue_Free(&result);
  RValue_Free(&args[0]);
  return 0;
}
