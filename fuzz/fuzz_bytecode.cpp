// Fuzzes the interpreter: the input's words are the bytecode of one code
// entry, run with errors suppressed (so every error ends the run). Backward
// branch-form words are turned forward (never onto themselves) first, and the
// run is bounded by a branch budget, so that every run ends. The constants of
// number pushes are kept below 2^16 in size: an array written at an index
// taken from the input grows to that index, gigabytes for a large one, and
// a run that leaves such an array untracked (below) keeps it until the end
// of the process, which with megabytes a run ran out of memory within
// minutes. An
// index computed larger still asks for more memory than there is; the
// program would end there with its out-of-memory notice, and here that ends
// the run instead.
//
// Every input runs twice, on the same code entry: in the prepared loop, and
// then in the checked loop that a connected debugger makes the interpreter
// run (the back end of tests/support/CheckedLoop.h).
//
// Leaks are not counted inside the run: code whose instructions read a stack
// value as another type than it was written with (which no compiled code
// does) leaves that value untracked, and the interpreter does not check the
// types of its stack at run time. Crashes and undefined behaviour still count.
#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/Error.h"
#include "Files/Code/GC.h"
#include "Files/Code/VM.h"
#include "Files/Code/VM_Debugger.h"
#include "Files/Code/VMFrame.h"
#include "Files/Code/VM_ExecInternal.h"
#include "Files/Javascript/Javascript_Exception.h"
#include "Files/Run/Run_With.h"
#include "FuzzSupport.h"
#include "Platform/MemoryManager.h"
#include "support/CheckedLoop.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSARO_FUZZ_LSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TESSARO_FUZZ_LSAN 1
#endif
#if TESSARO_FUZZ_LSAN
#include <sanitizer/lsan_interface.h>
#endif

#if TESSARO_FUZZ_LSAN
// A block too large to have comes back empty (the memory manager then calls
// its out-of-memory handler) well below the fuzzer's own malloc limit, which
// would count it as a fault of the program.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:max_allocation_size_mb=128"; }
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceConsoles();
  Run_InstallWithBlocks();
  if (size > 64 * 1024) return 0;
  std::vector<uint32_t> words(size / 4);
  if (!words.empty()) std::memcpy(words.data(), data, words.size() * 4);
  for (uint32_t& w : words)
    if ((w & 0xE0000000u) == 0xA0000000u || (w & 0xE0000000u) == 0xE0000000u) {
      w &= ~0x00400000u;
      if ((w & 0x003FFFFFu) == 0) w |= 1;  // a branch to itself would never end
    }
  constexpr int64_t kLimit = int64_t(1) << 16;
  for (size_t o = 0; o < words.size();) {
    const uint32_t w = words[o];
    const size_t next = o + 1 + size_t(VM_OperandSize(w)) / 4;
    if ((w >> 24) == 0xC0 && next <= words.size()) {
      const int t = (w >> 16) & 0xF;
      if (t == 2) {  // int32
        words[o + 1] = uint32_t(int32_t(words[o + 1]) % int32_t(kLimit));
      } else if (t == 3) {  // int64
        int64_t v;
        std::memcpy(&v, &words[o + 1], 8);
        v %= kLimit;
        std::memcpy(&words[o + 1], &v, 8);
      } else if (t == 0) {  // double
        double v;
        std::memcpy(&v, &words[o + 1], 8);
        v = std::fmod(v, double(kLimit));
        std::memcpy(&words[o + 1], &v, 8);
      }
    }
    o = next;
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
  const VMDebugger* const debugger = g_VMDebugger;
  for (int loop = 0; loop < 2; ++loop) {
    if (loop == 1) CheckedLoop_Install();
    RValue args[1] = {RValue_MakeReal(3)};
    RValue result;
    RValue_SetUndefined(&result);
    const bool saved = g_ErrorSuppress;
    g_ErrorSuppress = true;
    MemoryManager_SetOutOfMemoryHandler([](size_t) { throw std::bad_alloc(); });
#if TESSARO_FUZZ_LSAN
    __lsan_disable();
#endif
    try {
      VMBranchBudgetScope budget(1u << 16);
      VM_ExecCode(&code, nullptr, nullptr, &result, nullptr, 1, args, nullptr, nullptr);
    } catch (const QBTSLException&) {
    } catch (const std::bad_alloc&) {
    }
#if TESSARO_FUZZ_LSAN
    __lsan_enable();
#endif
    g_ErrorSuppress = saved;
    g_ErrorRaised = false;
    JS_ResetExceptionState();
    RValue_Free(&result);
    RValue_Free(&args[0]);
  }
  g_VMDebugger = debugger;
  // What the runs made and dropped is freed as the game's frame step frees
  // it: by a collection (arrays and objects are never freed by their counts).
  GC_CollectAll();
  return 0;
}
