// The decoded form of a code block for the interpreter's fast loop: the
// shapes the loop runs as one step are recognised once per block here, not
// at every run of them.
#include <cstring>
#include <new>

#include "Files/Code/BuiltinVariables.h"
#include "Files/Code/Function.h"
#include "Files/Code/VM_ExecInternal.h"
#include "Platform/MemoryManager.h"

namespace {

struct Decoder {
  const VMBuffer* vm;
  int32_t length;

  uint32_t Word(int32_t o) const {
    uint32_t w;
    std::memcpy(&w, vm->m_pBuffer + o, 4);
    return w;
  }
  // The instruction index at offset o, or -1 when o is not an instruction start.
  int32_t IndexAt(int32_t o) const {
    if (o < 0 || o >= length || (o & 3)) return -1;
    const int32_t n = vm->m_pOffsetMap[o / 4];
    return (n == 0 && o != 0) ? -1 : n;
  }

  // push.v without an index of an argument (below 256), a local, or a user
  // variable of self or other: where it lives (VMF_AT_*) and its id.
  bool PushVar(int32_t o, uint8_t* where, int32_t* id) const {
    if (o + 8 > length) return false;
    const uint32_t w = Word(o);
    if ((w >> 24) != 0xC0 || ((w >> 16) & 0xF) != 5) return false;
    const uint32_t ref = Word(o + 4);
    if ((ref & 0xF0000000u) != 0xA0000000u) return false;
    const int16_t target = int16_t(w & 0xFFFF);
    *id = int32_t(ref & 0x07FFFFFF);
    if (target == -13 && *id < 256) {
      *where = VMF_AT_ARG;
      return true;
    }
    if (target == -7) {
      *where = VMF_AT_LOCAL;
      return true;
    }
    if ((target == -1 || target == -2) && *id >= VARIABLE_USER_ID_FIRST) {
      *where = target == -1 ? VMF_AT_SELF : VMF_AT_OTHER;
      return true;
    }
    return false;
  }

  // A constant made a real value at o: push.i k with conv.i.v, pushi.e k with
  // conv.i.v, or push.d k with conv.d.v. Gives its bytes and instructions.
  bool Constant(int32_t o, double* k, int32_t* bytes, int32_t* count) const {
    if (o + 4 > length) return false;
    const uint32_t w = Word(o);
    int32_t conv = 0;
    if ((w & 0xFFFF0000u) == 0xC0020000u && o + 12 <= length) {
      int32_t v;
      std::memcpy(&v, vm->m_pBuffer + o + 4, 4);
      *k = v;
      conv = o + 8;
      if ((Word(conv) & 0xFFFF0F00u) != 0x07520000u) return false;
    } else if ((w >> 24) == 0x84 && o + 8 <= length) {
      *k = int16_t(w & 0xFFFF);
      conv = o + 4;
      if ((Word(conv) & 0xFFFF0F00u) != 0x07520000u) return false;
    } else if ((w & 0xFFFF0000u) == 0xC0000000u && o + 16 <= length) {
      std::memcpy(k, vm->m_pBuffer + o + 4, 8);
      conv = o + 12;
      if ((Word(conv) & 0xFFFF0F00u) != 0x07500000u) return false;
    } else {
      return false;
    }
    *bytes = conv + 4 - o;
    *count = 2;
    return true;
  }

  VMFastStep Decode(int32_t o, int32_t n) const {
    VMFastStep s;
    s.pc = o;
    s.index = n;
    const uint32_t w = Word(o);
    uint8_t where = 0;
    int32_t id = 0;
    if (PushVar(o, &where, &id)) {
      s.kind = VMF_PUSH_VAR;
      s.arg = where;
      s.id = id;
      if (o + 12 <= length && IndexAt(o + 8) == n + 1 && (Word(o + 8) >> 24) == 0x9C &&
          (Word(o + 8) & 0x00FF0000u) == 0x00050000u) {
        s.kind = VMF_RET_VAR;
        return s;
      }
      double k = 0;
      int32_t kb = 0, kc = 0;
      if (!Constant(o + 8, &k, &kb, &kc)) return s;
      const int32_t at = o + 8 + kb;
      if (at + 4 > length || IndexAt(o + 8) != n + 1 || IndexAt(at) != n + 1 + kc) return s;
      const uint32_t next = Word(at);
      if ((next & 0x00FF0000u) != 0x00550000u) return s;
      const uint32_t op = next >> 24;
      const int kind = int((next >> 8) & 0xF);
      if (op == 0x0C || op == 0x0D || op == 0x08) {
        s.kind = op == 0x0C ? VMF_VAR_K_ADD : op == 0x0D ? VMF_VAR_K_SUB : VMF_VAR_K_MUL;
      } else if (op == 0x15 && kind >= 1 && kind <= 6) {
        s.kind = VMF_VAR_K_SET;
        s.op = uint8_t(kind);
      } else {
        return s;
      }
      s.k = k;
      s.next = 1 + kc + 1;
      if (s.kind != VMF_VAR_K_SET) {
        const int32_t c = at + 4;
        // A store of the result into the same variable of self or other.
        if ((where == VMF_AT_SELF || where == VMF_AT_OTHER) && c + 8 <= length && IndexAt(c) == n + s.next &&
            Word(c) == (where == VMF_AT_SELF ? 0x4555FFFFu : 0x4555FFFEu) &&
            (Word(c + 4) & 0xF0000000u) == 0xA0000000u && int32_t(Word(c + 4) & 0x07FFFFFF) == id) {
          s.kind = uint8_t(s.kind + (VMF_VAR_K_ADD_STORE - VMF_VAR_K_ADD));
          s.next += 1;
          return s;
        }
        // A script call with one argument after it (its own step decodes it).
        if (c + 8 <= length && IndexAt(c) == n + s.next && (Word(c) & 0xFF00FFFFu) == 0xD9000001u &&
            vm->m_pHandlers[n + s.next] == g_VMHandlers.callScript)
          s.kind = uint8_t(s.kind + (VMF_VAR_K_ADD_CALL - VMF_VAR_K_ADD));
        return s;
      }
      const int32_t b = at + 4;
      if (b + 4 > length || IndexAt(b) != n + s.next) return s;
      const uint32_t bw = Word(b);
      if ((bw >> 24) != 0xB7 && (bw >> 24) != 0xB8) return s;
      const int64_t to = int64_t(b) + 4 * int64_t(int32_t(bw << 9) >> 9);
      if (to < 0 || to >= length || IndexAt(int32_t(to)) < 0) return s;
      s.kind = uint8_t(VMF_VAR_K_SET_BRANCH + kind - 1);
      s.branchTrue = (bw >> 24) == 0xB7;
      s.toDelta = IndexAt(int32_t(to)) - n;
      s.next += 1;
      return s;
    }
    // pop.v.v into a user variable of self or other, without an index.
    if ((w | 1u) == 0x4555FFFFu && o + 8 <= length) {
      const uint32_t ref = Word(o + 4);
      if ((ref & 0xF0000000u) == 0xA0000000u && int32_t(ref & 0x07FFFFFF) >= VARIABLE_USER_ID_FIRST) {
        s.kind = VMF_POP_INSTANCE;
        s.arg = (w & 1) ? VMF_AT_SELF : VMF_AT_OTHER;
        s.id = int32_t(ref & 0x07FFFFFF);
      }
      return s;
    }
    if ((w >> 24) == 0xD9 && vm->m_pHandlers[n] == g_VMHandlers.callScript && o + 8 <= length) {
      int32_t fid;
      std::memcpy(&fid, vm->m_pBuffer + o + 4, 4);
      s.kind = VMF_CALL;
      s.id = fid - FUNCTION_ID_SCRIPT;
      s.count = int32_t(w & 0xFFFF);
      return s;
    }
    if (((w >> 24) == 0x0C || (w >> 24) == 0x0D || (w >> 24) == 0x08) && (w & 0x00FF0000u) == 0x00550000u) {
      s.kind = (w >> 24) == 0x0C ? VMF_ADD : (w >> 24) == 0x0D ? VMF_SUB : VMF_MUL;
      if (o + 8 <= length && IndexAt(o + 4) == n + 1 && (Word(o + 4) >> 24) == 0x9C &&
          (Word(o + 4) & 0x00FF0000u) == 0x00050000u)
        s.kind = uint8_t(s.kind + (VMF_ADD_RET - VMF_ADD));
      return s;
    }
    if ((w >> 24) == 0x9C && (w & 0x00FF0000u) == 0x00050000u) s.kind = VMF_RET;
    return s;
  }
};

}  // namespace

// Counts in-place code patches; a block decoded at an older count is decoded again.
uint32_t g_VMCodeEpoch = 1;
const void* const* g_VMStepLabels = nullptr;

void VM_CodePatched() { ++g_VMCodeEpoch; }

VMFastStep* VM_FastSteps(VMBuffer* vm) {
  if (!vm || !vm->m_pHandlers || !vm->m_pOffsetMap || !g_VMStepLabels) return nullptr;
  if (vm->m_pFast && vm->m_fastEpoch == g_VMCodeEpoch) return static_cast<VMFastStep*>(vm->m_pFast);
  const int32_t count = vm->m_instructionCount;
  // Decoded again in place: a loop running the block reads its steps afresh
  // at its next reload.
  if (!vm->m_pFast) vm->m_pFast = MEM_ALLOC(sizeof(VMFastStep) * size_t(count + 1));
  auto* steps = static_cast<VMFastStep*>(vm->m_pFast);
  const Decoder d{vm, vm->m_size & ~3};
  int32_t o = 0;
  for (int32_t n = 0; n < count; ++n) {
    new (&steps[n]) VMFastStep(d.Decode(o, n));
    o += 4 + VM_OperandSize(d.Word(o));
  }
  new (&steps[count]) VMFastStep();
  steps[count].kind = VMF_END;
  steps[count].pc = o;
  steps[count].index = count;
  for (int32_t n = 0; n <= count; ++n) {
    VMFastStep& s = steps[n];
    s.handler = g_VMStepLabels[s.kind + (s.arg == VMF_AT_ARG ? VMF_KINDS : 0)];
    s.after = n < count ? &s + s.next : nullptr;
    s.ifTrue = s.branchTrue ? &s + s.toDelta : s.after;
    s.ifFalse = s.branchTrue ? s.after : &s + s.toDelta;
  }
  vm->m_fastEpoch = g_VMCodeEpoch;
  return steps;
}
