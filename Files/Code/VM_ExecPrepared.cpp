// The decoded form of a code block for the interpreter's fast loop: the
// shapes the loop runs as one step are recognised once per block here, not
// at every run of them.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "Files/Code/BuiltinVariables.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VM_ExecInternal.h"
#include "Files/Code/VM_Variables.h"
#include "Platform/MemoryManager.h"

namespace {

struct Decoder {
  const VMBuffer* vm;
  int32_t length;
  // The string constants' records made for the block so far, by index.
  std::vector<std::pair<int32_t, RefString*>>* texts;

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

  // push.v without an index of an argument (below 256), a local, a user
  // variable of self or other or a global, or a pushglb: where it lives
  // (VMF_AT_*) and its id.
  bool PushVar(int32_t o, uint8_t* where, int32_t* id) const {
    if (o + 8 > length) return false;
    const uint32_t w = Word(o);
    if ((w & 0xFFFF0000u) == 0xC2050000u && (Word(o + 4) & 0xF0000000u) == 0xA0000000u) {
      *where = VMF_AT_GLOBAL;
      *id = int32_t(Word(o + 4) & 0x07FFFFFF);
      return true;
    }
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
    if (target == -5 || (target == -6 && Variable_GlobalFlag(*id))) {
      *where = VMF_AT_GLOBAL;
      return true;
    }
    const int32_t number = ArgumentBuiltin(*id);
    if ((target == -1 || (target == -6 && !Variable_GlobalFlag(*id))) && number >= 0) {
      *where = VMF_AT_ARGUMENT;
      *id = number;
      return true;
    }
    return false;
  }

  // The argument number of the built-in variable argument0 .. argument15
  // (one read through its getter whatever self is), else -1.
  static int32_t ArgumentBuiltin(int32_t id) {
    if (id < g_BuiltinVariableFirstGlobal || id >= g_BuiltinVariableCount || !g_BuiltinVariables[id].name) return -1;
    const char* name = g_BuiltinVariables[id].name;
    if (std::strncmp(name, "argument", 8) != 0) return -1;
    const char* digits = name + 8;
    if (digits[0] < '0' || digits[0] > '9') return -1;
    int32_t n = digits[0] - '0';
    if (digits[1] >= '0' && digits[1] <= '9' && n != 0) {
      n = n * 10 + (digits[1] - '0');
      ++digits;
    }
    return digits[1] == 0 && n < 16 ? n : -1;
  }

  // A variable as a step reads or stores it: where it lives and its id, for
  // VMF_AT_TARGET the target and for VMF_AT_MEMBER where the variable naming
  // the object lives and its id (VMFastStep::arg2 and target), and the
  // instructions and bytes it takes.
  struct Var {
    uint8_t where = 0, holder = 0;
    int32_t id = 0, target = 0;
    int32_t bytes = 8, count = 1;
    bool Wide() const { return where == VMF_AT_TARGET || where == VMF_AT_MEMBER; }
    bool Same(const Var& v) const { return where == v.where && id == v.id && target == v.target && holder == v.holder; }
  };

  // An int constant pushed at o (pushi.e or push.i) numbered n, and after it
  // the push.v (op 0xC0050000) or the pop.v.v (0x45550000) without an index
  // of a user variable of the target it names: the constant, the id, and
  // the bytes of the two.
  bool StackTarget(int32_t o, int32_t n, uint32_t op, int32_t* k, int32_t* id, int32_t* bytes) const {
    if (o + 4 > length || IndexAt(o) != n) return false;
    const uint32_t w = Word(o);
    int32_t at = o + 4;
    if ((w >> 24) == 0x84) {
      *k = int16_t(w & 0xFFFF);
    } else if ((w & 0xFFFF0000u) == 0xC0020000u && o + 8 <= length) {
      std::memcpy(k, vm->m_pBuffer + o + 4, 4);
      at = o + 8;
    } else {
      return false;
    }
    if (at + 8 > length || IndexAt(at) != n + 1 || Word(at) != op || (Word(at + 4) & 0xF0000000u) != 0x80000000u)
      return false;
    *id = int32_t(Word(at + 4) & 0x07FFFFFF);
    *bytes = at + 8 - o;
    return *id >= VARIABLE_USER_ID_FIRST;
  }

  // A push or pop (op as for StackTarget) at o numbered n of a user variable
  // of a target or of what a variable names: a variable pushed as
  // VMF_PUSH_VAR pushes it, the stack target -9 and the op (VMF_AT_MEMBER);
  // an int constant and the op (VMF_AT_TARGET); the op with an object index,
  // or an instance id, in the instruction (VMF_AT_TARGET). A store takes an
  // instance id only.
  bool WideVar(int32_t o, int32_t n, uint32_t op, Var* v) const {
    const bool store = op == 0x45550000u;
    int32_t k = 0, bytes = 0;
    if (PushVar(o, &v->holder, &v->target) && v->holder != VMF_AT_ARGUMENT &&
        StackTarget(o + 8, n + 1, op, &k, &v->id, &bytes) && k == -9) {
      v->where = VMF_AT_MEMBER;
      v->bytes = 8 + bytes;
      v->count = 3;
      return true;
    }
    v->holder = 0;
    if (StackTarget(o, n, op, &k, &v->id, &bytes) && k >= (store ? VM_TARGET_INSTANCE_FIRST : 0)) {
      v->where = VMF_AT_TARGET;
      v->target = k;
      v->bytes = bytes;
      v->count = 2;
      return true;
    }
    if (o + 8 > length || (Word(o) & 0xFFFF0000u) != (op & 0xFFFF0000u)) return false;
    const uint32_t ref = Word(o + 4);
    const int32_t field = int16_t(Word(o) & 0xFFFF);
    const int32_t target = (ref & 0x40000000u) ? int32_t(uint32_t(field) + uint32_t(VM_TARGET_INSTANCE_FIRST)) : field;
    if ((ref & 0xB0000000u) != 0xA0000000u || target < (store ? VM_TARGET_INSTANCE_FIRST : 0)) return false;
    v->where = VMF_AT_TARGET;
    v->target = target;
    v->id = int32_t(ref & 0x07FFFFFF);
    v->bytes = 8;
    v->count = 1;
    return v->id >= VARIABLE_USER_ID_FIRST;
  }

  // The variable a push at o numbered n reads as a step reads one.
  bool VarPush(int32_t o, int32_t n, Var* v) const {
    if (WideVar(o, n, 0xC0050000u, v)) return true;
    *v = Var{};
    return PushVar(o, &v->where, &v->id);
  }

  // The instructions of a store at o numbered n into the variable v (0: none).
  int32_t StoreCount(int32_t o, int32_t n, const Var& v) const {
    if (v.Wide()) {
      Var into;
      return WideVar(o, n, 0x45550000u, &into) && into.Same(v) ? into.count : 0;
    }
    return o + 8 <= length && IndexAt(o) == n && StoresInto(Word(o), v.where, v.id) &&
                   (Word(o + 4) & 0xF0000000u) == 0xA0000000u && int32_t(Word(o + 4) & 0x07FFFFFF) == v.id
               ? 1
               : 0;
  }

  // A constant at o: made a real value (push.i k or pushi.e k with conv.i.v,
  // push.d k with conv.d.v; *type VT_V), or as it is pushed, for an
  // operation that reads it by its own type (pushi.e k and push.i k: VT_I,
  // push.d k: VT_D, push.l k: VT_L, the value k). Gives its bytes and
  // instructions.
  bool Constant(int32_t o, double* k, int32_t* bytes, int32_t* count, int* type) const {
    if (o + 4 > length) return false;
    const uint32_t w = Word(o);
    int32_t conv = 0;
    uint32_t convWord = 0;
    if ((w & 0xFFFF0000u) == 0xC0020000u && o + 8 <= length) {
      int32_t v;
      std::memcpy(&v, vm->m_pBuffer + o + 4, 4);
      *k = v;
      *type = VT_I;
      conv = o + 8;
      convWord = 0x07520000u;
    } else if ((w >> 24) == 0x84) {
      *k = int16_t(w & 0xFFFF);
      *type = VT_I;
      conv = o + 4;
      convWord = 0x07520000u;
    } else if ((w & 0xFFFF0000u) == 0xC0000000u && o + 12 <= length) {
      std::memcpy(k, vm->m_pBuffer + o + 4, 8);
      *type = VT_D;
      conv = o + 12;
      convWord = 0x07500000u;
    } else if ((w & 0xFFFF0000u) == 0xC0030000u && o + 12 <= length) {
      int64_t v;
      std::memcpy(&v, vm->m_pBuffer + o + 4, 8);
      *k = double(v);
      *bytes = 12;
      *type = VT_L;
      *count = 1;
      return true;
    } else {
      return false;
    }
    if (conv + 4 <= length && (Word(conv) & 0xFFFF0F00u) == convWord) {
      *bytes = conv + 4 - o;
      *count = 2;
      *type = VT_V;
      return true;
    }
    *bytes = conv - o;
    *count = 1;
    return true;
  }

  // Whether the operation word `next` takes a value beneath (its second type
  // v) and a constant of this type on top as a real variable's step computes
  // them: a made value, or a typed one under the typed rules (an arithmetic
  // of mode 0 or a compare of kinds 1 to 6, which give a real's result from
  // the constant as a real).
  static bool TakesConstant(uint32_t next, int type) {
    if (((next >> 20) & 0xF) != VT_V || int((next >> 16) & 0xF) != type) return false;
    return type == VT_V || (next >> 24) == 0x15 || ((next >> 8) & 0xF) == 0;
  }
  // The arithmetic of the word `next` of a value beneath and a constant of
  // this type and value on top, as the steps run it: 1 to 4 for add, sub,
  // mul and mod (mod under the typed rules only, and not by a divisor that
  // mod refuses: the word reports that), else 0.
  static int ArithmeticOf(uint32_t next, int type, double k) {
    if (!TakesConstant(next, type)) return 0;
    switch (next >> 24) {
      case 0x0C: return 1;
      case 0x0D: return 2;
      case 0x08: return 3;
      case 0x0B: return ((next >> 8) & 0xF) == 0 && !(std::fabs(k) < 1e-10) ? 4 : 0;
      default: return 0;
    }
  }

  // Whether the word at `at` is a pop of the constant into a local, without
  // an index, that stores a real: pop.v.v of a made value (the local's own
  // handler), pop.v.i or pop.v.d (the general one, whose target is the
  // locals object only without the instance-id bit).
  bool StoresConstantInLocal(int32_t at, int type) const {
    if (at + 8 > length || (Word(at + 4) & 0xA0000000u) != 0xA0000000u) return false;
    const uint32_t w = Word(at);
    if (type == VT_V) return w == 0x4555FFF9u;
    return (type == VT_I || type == VT_D) && w == (0x4505FFF9u | uint32_t(type) << 20) && !(Word(at + 4) & 0x40000000u);
  }

  // Whether the word w is a pop.v.v without an index into the variable at
  // (where, id): a local, a user variable of self or other, or a global (by
  // the global target, or the built-in one for an id the global flag marks).
  static bool StoresInto(uint32_t w, uint8_t where, int32_t id) {
    switch (where) {
      case VMF_AT_LOCAL:
        return w == 0x4555FFF9u;
      case VMF_AT_SELF:
        return w == 0x4555FFFFu;
      case VMF_AT_OTHER:
        return w == 0x4555FFFEu;
      case VMF_AT_GLOBAL:
        return w == 0x4555FFFBu || (w == 0x4555FFFAu && Variable_GlobalFlag(id));
      default:
        return false;
    }
  }

  // conv.v.i of the value the push.v at o numbered n pushed (and chkindex),
  // and push.v of the element of the argument built-in `argument` at that
  // index, read through the built-in's getter whatever self is: sets the
  // step's kind and extent.
  bool ArgumentElement(int32_t o, int32_t n, VMFastStep* s) const {
    const int32_t check = IndexCheckAt(o + 12, n + 2), e = o + 12 + check;
    if (e + 8 > length || IndexAt(o + 8) != n + 1 || (Word(o + 8) & 0xFFFF0F00u) != 0x07250000u ||
        IndexAt(e) != n + 2 + check / 4 || (Word(e + 4) & 0xF0000000u) != 0x20000000u)
      return false;
    const uint32_t w = Word(e);
    const int32_t id = int32_t(Word(e + 4) & 0x07FFFFFF);
    if (w != 0xC005FFFFu && !(w == 0xC005FFFAu && !Variable_GlobalFlag(id))) return false;
    if (id < g_BuiltinVariableFirstGlobal || id >= g_BuiltinVariableCount || !g_BuiltinVariables[id].name ||
        std::strcmp(g_BuiltinVariables[id].name, "argument") != 0)
      return false;
    s->kind = VMF_VAR_ARGUMENT_ELEMENT;
    s->next = 3 + check / 4;
    return true;
  }

  // The bytes of a chkindex at o numbered n (the check of the index that a
  // compiler writes before an element's push or pop), else 0. (The element
  // steps take no index the check refuses: none below 0, none from
  // kVMCheckedIndexLimit.)
  int32_t IndexCheckAt(int32_t o, int32_t n) const {
    return o + 4 <= length && IndexAt(o) == n && Word(o) == 0xFF0FFFFFu ? 4 : 0;
  }

  // A bt or bf right after the instruction `n` at o, to a start of an
  // instruction of the block: sets the step's branch fields.
  bool BranchAfter(int32_t o, int32_t n, VMFastStep* s) const {
    const int32_t b = o + 4;
    if (b + 4 > length || IndexAt(b) != n + 1) return false;
    const uint32_t bw = Word(b);
    if ((bw >> 24) != 0xB7 && (bw >> 24) != 0xB8) return false;
    const int64_t to = int64_t(b) + 4 * int64_t(int32_t(bw << 9) >> 9);
    if (to < 0 || to >= length || IndexAt(int32_t(to)) < 0) return false;
    s->branchTrue = (bw >> 24) == 0xB7;
    s->toDelta = IndexAt(int32_t(to)) - s->index;
    return true;
  }

  // An int or real constant made a value: pushed, stored into a local, or
  // compared with the value beneath and the branch on the result; a typed
  // constant stored or compared the same way. False when the instruction at
  // o is none of them (a typed constant that no such operation reads).
  bool ConstantStep(int32_t o, int32_t n, VMFastStep* s) const {
    double k = 0;
    int32_t kb = 0, kc = 0;
    int kt = VT_V;
    if (!Constant(o, &k, &kb, &kc, &kt) || (kc == 2 && IndexAt(o + kb - 4) != n + 1)) return false;
    // (A typed constant is a step only with the operation that reads it.)
    if (kt == VT_V) s->kind = VMF_PUSH_REAL;
    s->k = k;
    s->next = kc;
    const int32_t at = o + kb;
    if (at + 4 > length || IndexAt(at) != n + kc) return kt == VT_V;
    const uint32_t next = Word(at);
    if (StoresConstantInLocal(at, kt)) {
      s->kind = VMF_K_STORE_LOCAL;
      s->id = int32_t(Word(at + 4) & 0x07FFFFFF);
      s->next = kc + 1;
      return true;
    }
    const int kind = int((next >> 8) & 0xF);
    if ((next >> 24) == 0x15 && TakesConstant(next, kt) && kind >= 1 && kind <= 6 && BranchAfter(at, n + kc, s)) {
      s->kind = uint8_t(VMF_K_SET_BRANCH + kind - 1);
      s->next = kc + 2;
      return true;
    }
    if (const int arithmetic = ArithmeticOf(next, kt, k)) {
      s->kind = uint8_t(VMF_K_ADD + arithmetic - 1);
      s->next = kc + 1;
      return true;
    }
    if (kt != VT_V) {
      s->k = 0;
      s->next = 1;
    }
    return kt == VT_V;
  }

  // A reference to the record of the string constant of `index`, one record
  // per text of the block that its steps share; null outside the table.
  RefString* Text(int32_t index) const {
    for (const auto& [at, record] : *texts)
      if (at == index) {
        RefString_AddRef(record);
        return record;
      }
    const char* const text = VM_StringConstant(index);
    if (!text) return nullptr;
    RefString* const record = RefString_Make(text, int32_t(std::strlen(text)));
    texts->emplace_back(index, record);
    return record;
  }
  int32_t Operand(int32_t o) const {
    int32_t v;
    std::memcpy(&v, vm->m_pBuffer + o + 4, 4);
    return v;
  }

  // push.s of a string constant at o: pushed, made a value (conv.s.v), or
  // stored into a local without an index (pop.v.s, the general pop's store).
  bool StringStep(int32_t o, int32_t n, VMFastStep* s) const {
    if (o + 8 > length || Word(o) != 0xC0060000u) return false;
    s->text = Text(Operand(o));
    if (!s->text) return false;
    s->kind = VMF_PUSH_STRING;
    const int32_t at = o + 8;
    if (at + 4 > length || IndexAt(at) != n + 1) return true;
    if (Word(at) == 0x07560000u) {
      s->kind = VMF_PUSH_STRING_VALUE;
      s->next = 2;
    } else if (Word(at) == 0x4565FFF9u && at + 8 <= length && (Word(at + 4) & 0xE0000000u) == 0xA0000000u) {
      s->kind = VMF_STRING_STORE_LOCAL;
      s->id = int32_t(Word(at + 4) & 0x07FFFFFF);
      s->next = 2;
    }
    return true;
  }

  // After push.v of the local `id` at o: push.s, add.v.s of mode 0 and a
  // pop.v.v of the sum into the same local (a string appended to).
  bool AppendStep(int32_t o, int32_t n, int32_t id, VMFastStep* s) const {
    const int32_t k = o + 8, add = o + 16, pop = o + 20;
    if (pop + 8 > length || Word(k) != 0xC0060000u || Word(add) != 0x0C560000u || Word(pop) != 0x4555FFF9u ||
        IndexAt(k) != n + 1 || IndexAt(add) != n + 2 || IndexAt(pop) != n + 3 ||
        (Word(pop + 4) & 0xF0000000u) != 0xA0000000u || int32_t(Word(pop + 4) & 0x07FFFFFF) != id)
      return false;
    s->text = Text(Operand(k));
    if (!s->text) return false;
    s->kind = VMF_VAR_S_ADD_STORE;
    s->next = 4;
    return true;
  }

  // After the element push of a VMF_VAR_ELEMENT step, at o numbered n: a
  // pop.v.v of the element into a local without an index, or an add, sub or
  // mul of the value beneath and the element and that pop of the result.
  void ElementIntoLocal(int32_t o, int32_t n, VMFastStep* s) const {
    const auto popLocal = [&](int32_t at, int32_t an) {
      return at + 8 <= length && IndexAt(at) == an && Word(at) == 0x4555FFF9u &&
             (Word(at + 4) & 0xA0000000u) == 0xA0000000u;
    };
    if (popLocal(o, n)) {
      s->kind = VMF_VAR_ELEMENT_LOCAL;
      s->count = int32_t(Word(o + 4) & 0x07FFFFFF);
      s->next += 1;
      return;
    }
    if (o + 4 > length || IndexAt(o) != n || (Word(o) & 0x00FF0000u) != 0x00550000u || !popLocal(o + 4, n + 1)) return;
    const uint32_t op = Word(o) >> 24;
    if (op != 0x0C && op != 0x0D && op != 0x08) return;
    s->kind = op == 0x0C ? VMF_VAR_ELEMENT_ADD_LOCAL : op == 0x0D ? VMF_VAR_ELEMENT_SUB_LOCAL : VMF_VAR_ELEMENT_MUL_LOCAL;
    s->count = int32_t(Word(o + 8) & 0x07FFFFFF);
    s->next += 2;
  }

  // After the element push of a VMF_VAR_ELEMENT step, at o numbered n: a
  // push.v of a local, a set.v.v of kinds 1 to 6 of the element and it, and
  // the bt or bf after it.
  bool ElementCompare(int32_t o, int32_t n, VMFastStep* s) const {
    if (ElementConstCompare(o, n, s)) return true;
    uint8_t where = 0;
    int32_t id = 0;
    const int32_t c = o + 8;
    if (c + 4 > length || IndexAt(o) != n || !PushVar(o, &where, &id) || where != VMF_AT_LOCAL || IndexAt(c) != n + 1)
      return false;
    const uint32_t cw = Word(c);
    const int kind = int((cw >> 8) & 0xF);
    if ((cw >> 24) != 0x15 || (cw & 0x00FF0000u) != 0x00550000u || kind < 1 || kind > 6 || !BranchAfter(c, n + 1, s))
      return false;
    s->kind = uint8_t(VMF_VAR_ELEMENT_SET_BRANCH + kind - 1);
    s->count = id;
    s->next += 3;
    return true;
  }

  // After the element push of a VMF_VAR_ELEMENT step, at o numbered n: a
  // constant pushed, a set of kinds 1 to 6 of the element and it that takes
  // the constant, and the bt or bf after it.
  bool ElementConstCompare(int32_t o, int32_t n, VMFastStep* s) const {
    double k = 0;
    int32_t kb = 0, kc = 0;
    int kt = VT_V;
    if (o + 4 > length || IndexAt(o) != n || !Constant(o, &k, &kb, &kc, &kt)) return false;
    const int32_t at = o + kb;
    if (at + 4 > length || IndexAt(at) != n + kc) return false;
    const uint32_t next = Word(at);
    const int kind = int((next >> 8) & 0xF);
    if (!TakesConstant(next, kt) || (next >> 24) != 0x15 || kind < 1 || kind > 6 || !BranchAfter(at, n + kc, s))
      return false;
    s->kind = uint8_t(VMF_VAR_ELEMENT_K_SET_BRANCH + kind - 1);
    s->k = k;
    s->next += kc + 2;
    return true;
  }

  // After the push of the local `id`, at o numbered n: the push of a
  // variable that starts a VMF_VAR_ELEMENT_ADD_LOCAL .. MUL step, which the
  // push's step takes on.
  bool LocalBeneathElement(int32_t o, int32_t n, int32_t id, VMFastStep* s) const {
    Var w;
    if (o + 4 > length || IndexAt(o) != n || !VarPush(o, n, &w)) return false;
    VMFastStep e;
    VarStep(o, n, w, &e, false);
    if (e.kind < VMF_VAR_ELEMENT_ADD_LOCAL || e.kind > VMF_VAR_ELEMENT_MUL_LOCAL) return false;
    s->kind = uint8_t(e.kind + (VMF_LOCAL_ELEMENT_ADD_LOCAL - VMF_VAR_ELEMENT_ADD_LOCAL));
    s->arg = e.arg;
    s->id = e.id;
    s->arg2 = e.arg2;
    s->id2 = e.id2;
    s->count = e.count;
    s->target = id;
    s->next = 1 + e.next;
    return true;
  }

  // After the push of a real index at o numbered n (a variable, with a
  // constant added: `add`, or subtracted as its negation): conv.v.i (and
  // chkindex) and the pop.v.v of the value beneath into an element of a
  // local array at that index, which the index's step takes on.
  bool PopElementAt(int32_t o, int32_t n, double add, VMFastStep* s) const {
    const int32_t check = IndexCheckAt(o + 4, n + 1), p = o + 4 + check;
    if (p + 8 > length || IndexAt(o) != n || (Word(o) & 0xFFFF0F00u) != 0x07250000u ||
        IndexAt(p) != n + 1 + check / 4 || Word(p) != 0x4555FFF9u || (Word(p + 4) & 0xA0000000u) != 0x20000000u)
      return false;
    s->kind = VMF_VAR_POP_ELEMENT;
    s->arg2 = VMF_AT_LOCAL;
    s->id2 = int32_t(Word(p + 4) & 0x07FFFFFF);
    s->k = add;
    s->next += 2 + check / 4;
    return true;
  }

  // The variable v on the step (its place, id and instructions).
  static void SetVar(VMFastStep* s, const Var& v) {
    s->arg = v.where;
    s->id = v.id;
    s->target = v.target;
    s->arg2 = v.holder;
    s->next = v.count;
  }

  // The steps that start with the push of the variable v at o numbered n: the
  // push alone, or with what follows it.
  // (`ahead`: whether a push of a local may take the step after it on.)
  void VarStep(int32_t o, int32_t n, const Var& v, VMFastStep* s, bool ahead = true) const {
    s->kind = VMF_PUSH_VAR;
    SetVar(s, v);
    // The instruction after the push, and the instructions it takes past the first.
    const int32_t a = o + v.bytes, an = n + v.count, more = v.count - 1;
    if (ahead && v.where == VMF_AT_LOCAL && LocalBeneathElement(a, an, v.id, s)) return;
    // (An argument built-in: its push alone, with a constant, or returned. A
    // second variable or an array after one of a target or of what a variable
    // names is no step of the two: arg2 holds where the naming one lives.)
    const bool plain = v.where != VMF_AT_ARGUMENT, single = plain && !v.Wide();
    if (a + 4 <= length && IndexAt(a) == an && (Word(a) >> 24) == 0x9C &&
        (Word(a) & 0x00FF0000u) == 0x00050000u) {
      s->kind = VMF_RET_VAR;
      return;
    }
    if (v.where == VMF_AT_LOCAL && AppendStep(o, n, v.id, s)) return;
    // A second variable, compared with the first, and the branch on the result.
    uint8_t where2 = 0;
    int32_t id2 = 0;
    if (IndexAt(a) == an && PushVar(a, &where2, &id2)) {
      if (!single || where2 == VMF_AT_ARGUMENT) return;
      const int32_t c = a + 8;
      if (c + 4 > length || IndexAt(c) != an + 1) return;
      const uint32_t cw = Word(c);
      const int kind = int((cw >> 8) & 0xF);
      if ((cw >> 24) != 0x15 || (cw & 0x00FF0000u) != 0x00550000u || kind < 1 || kind > 6 ||
          !BranchAfter(c, an + 1, s))
        return;
      s->kind = uint8_t(VMF_VAR_VAR_SET_BRANCH + kind - 1);
      s->arg2 = where2;
      s->id2 = id2;
      s->next = 4;
      return;
    }
    // The value beneath and an argument, a local or an argument built-in
    // added, subtracted or multiplied, the result in the value's place:
    // unless a step of the two values takes the result on (into a local, or
    // returned).
    if ((v.where == VMF_AT_ARG || v.where == VMF_AT_LOCAL || v.where == VMF_AT_ARGUMENT) && a + 4 <= length && IndexAt(a) == an && (Word(a) & 0x00FF0000u) == 0x00550000u &&
        ((Word(a) >> 24) == 0x0C || (Word(a) >> 24) == 0x0D || (Word(a) >> 24) == 0x08)) {
      const int32_t c = a + 4;
      const bool stored = c + 8 <= length && IndexAt(c) == an + 1 && Word(c) == 0x4555FFF9u &&
                          (Word(c + 4) & 0xA0000000u) == 0xA0000000u;
      const bool returned = c + 4 <= length && IndexAt(c) == an + 1 && (Word(c) >> 24) == 0x9C &&
                            (Word(c) & 0x00FF0000u) == 0x00050000u;
      if (!stored && !returned) {
        const uint32_t op = Word(a) >> 24;
        s->kind = op == 0x0C ? VMF_VALUE_VAR_ADD : op == 0x0D ? VMF_VALUE_VAR_SUB : VMF_VALUE_VAR_MUL;
        s->next = 2;
      }
      return;
    }
    // The value beneath compared with the variable, and the branch on the result.
    if (plain && a + 4 <= length && IndexAt(a) == an && (Word(a) >> 24) == 0x15 &&
        (Word(a) & 0x00FF0000u) == 0x00550000u) {
      const int kind = int((Word(a) >> 8) & 0xF);
      if (kind >= 1 && kind <= 6 && BranchAfter(a, an, s)) {
        s->kind = uint8_t(VMF_VALUE_VAR_SET_BRANCH + kind - 1);
        s->next = 3 + more;
      }
      return;
    }
    // The value made an int32 index into a local array (and checked), and its element pushed.
    const int32_t check = IndexCheckAt(a + 4, an + 1), e = a + 4 + check, en = an + 1 + check / 4;
    if (single && e + 8 <= length && IndexAt(a) == an && (Word(a) & 0xFFFF0F00u) == 0x07250000u &&
        IndexAt(e) == en && Word(e) == 0xC005FFF9u && (Word(e + 4) & 0xF0000000u) == 0x20000000u) {
      s->kind = VMF_VAR_ELEMENT;
      s->arg2 = VMF_AT_LOCAL;
      s->id2 = int32_t(Word(e + 4) & 0x07FFFFFF);
      s->next = 3 + check / 4;
      if (!ElementCompare(e + 8, en + 1, s)) ElementIntoLocal(e + 8, en + 1, s);
      return;
    }
    if (single && IndexAt(a) == an && PopElementAt(a, an, 0, s)) return;
    if (single && ArgumentElement(o, n, s)) return;
    double k = 0;
    int32_t kb = 0, kc = 0;
    int kt = VT_V;
    if (!Constant(a, &k, &kb, &kc, &kt)) return;
    const int32_t at = a + kb;
    if (at + 4 > length || IndexAt(a) != an || IndexAt(at) != an + kc) return;
    const uint32_t next = Word(at);
    if (!TakesConstant(next, kt)) return;
    const uint32_t op = next >> 24;
    const int kind = int((next >> 8) & 0xF);
    if (op == 0x15) {
      // A compare with the constant and the branch on the result.
      if (kind < 1 || kind > 6 || !BranchAfter(at, an + kc, s)) return;
      s->kind = uint8_t(VMF_VAR_K_SET_BRANCH + kind - 1);
      s->k = k;
      s->next = 1 + kc + 2 + more;
      return;
    }
    const int arithmetic = ArithmeticOf(next, kt, k);
    if (!arithmetic) return;
    s->kind = uint8_t(arithmetic == 4 ? VMF_VAR_K_MOD : VMF_VAR_K_ADD + arithmetic - 1);
    s->k = k;
    s->next = 1 + kc + 1 + more;
    const int32_t c = at + 4;
    // A store of the result into another local (of a variable other than an
    // argument built-in; into the same one for mod, which has no step of its own for that).
    if (plain && c + 8 <= length && IndexAt(c) == n + s->next && Word(c) == 0x4555FFF9u &&
        (Word(c + 4) & 0xA0000000u) == 0xA0000000u &&
        (arithmetic == 4 || v.where != VMF_AT_LOCAL || int32_t(Word(c + 4) & 0x07FFFFFF) != v.id)) {
      s->kind = uint8_t(VMF_VAR_K_ADD_LOCAL + arithmetic - 1);
      s->id2 = int32_t(Word(c + 4) & 0x07FFFFFF);
      s->next += 1;
      return;
    }
    if (arithmetic == 4) return;
    // The result made an index and the value beneath stored into that element of a local array.
    if (single && arithmetic <= 2 && PopElementAt(c, n + s->next, arithmetic == 1 ? k : -k, s)) return;
    // A store of the result into the same variable.
    if (const int32_t stored = StoreCount(c, n + s->next, v)) {
      s->kind = uint8_t(s->kind + (VMF_VAR_K_ADD_STORE - VMF_VAR_K_ADD));
      s->next += stored;
      return;
    }
    // A script call with one argument after it (its own step decodes it; of
    // an argument built-in, its sum or difference).
    if ((plain || arithmetic != 3) && c + 8 <= length && IndexAt(c) == n + s->next && (Word(c) & 0xFF00FFFFu) == 0xD9000001u &&
        vm->m_pHandlers[n + s->next] == g_VMHandlers.callScript)
      s->kind = uint8_t(s->kind + (VMF_VAR_K_ADD_CALL - VMF_VAR_K_ADD));
  }

  VMFastStep Decode(int32_t o, int32_t n) const {
    VMFastStep s;
    s.pc = o;
    s.index = n;
    const uint32_t w = Word(o);
    Var v;
    if (WideVar(o, n, 0x45550000u, &v)) {  // a pop.v.v into a variable of a target or of what a variable names
      s.kind = VMF_POP_INSTANCE;
      SetVar(&s, v);
      return s;
    }
    if (VarPush(o, n, &v)) {
      VarStep(o, n, v, &s);
      return s;
    }
    if (ConstantStep(o, n, &s) || StringStep(o, n, &s)) return s;
    double k = 0;
    int32_t kb = 0, kc = 0;
    int kt = VT_V;
    // dup.v 0, a constant compared with the copy, and the branch on the result.
    if (w == 0x86050000u && IndexAt(o + 4) == n + 1 && Constant(o + 4, &k, &kb, &kc, &kt) &&
        (kc == 1 || IndexAt(o + kb) == n + kc) && IndexAt(o + 4 + kb) == n + 1 + kc) {
      const int32_t at = o + 4 + kb;
      const uint32_t next = Word(at);
      const int kind = int((next >> 8) & 0xF);
      if ((next >> 24) == 0x15 && TakesConstant(next, kt) && kind >= 1 && kind <= 6 &&
          BranchAfter(at, n + 1 + kc, &s)) {
        s.kind = uint8_t(VMF_DUP_K_SET_BRANCH + kind - 1);
        s.k = k;
        s.next = 1 + kc + 2;
      }
      return s;
    }
    // dup.v 0, a string constant compared with the copy for (in)equality, and the branch on the result.
    if (w == 0x86050000u && o + 16 <= length && IndexAt(o + 4) == n + 1 && Word(o + 4) == 0xC0060000u &&
        IndexAt(o + 12) == n + 2) {
      const uint32_t next = Word(o + 12);
      const int kind = int((next >> 8) & 0xF);
      int32_t index;
      std::memcpy(&index, vm->m_pBuffer + o + 8, 4);
      if ((next >> 24) == 0x15 && (next & 0x00FF0000u) == 0x00560000u && (kind == 3 || kind == 4) &&
          VM_StringConstant(index) && BranchAfter(o + 12, n + 2, &s)) {
        s.kind = uint8_t(VMF_DUP_S_SET_BRANCH + kind - 3);
        s.id = index;
        s.text = Text(index);
        s.next = 4;
      }
      return s;
    }
    // The stack target -9, and a push.v or a pop.v.v of a variable of the
    // object beneath it, without an index.
    const int32_t afterTarget = w == 0xC0020000u && o + 8 <= length && Word(o + 4) == 0xFFFFFFF7u ? o + 8
                              : (w & 0xFFF0FFFFu) == 0x8400FFF7u ? o + 4 : -1;
    if (afterTarget > 0 && afterTarget + 8 <= length && IndexAt(afterTarget) == n + 1 &&
        (Word(afterTarget + 4) & 0xF0000000u) == 0x80000000u &&
        (Word(afterTarget) == 0xC0050000u || Word(afterTarget) == 0x45550000u)) {
      s.kind = Word(afterTarget) == 0xC0050000u ? VMF_MEMBER : VMF_MEMBER_STORE;
      s.id = int32_t(Word(afterTarget + 4) & 0x07FFFFFF);
      s.next = 2;
      return s;
    }
    // conv.v.i (and chkindex), and pop.v.v into the element of a local array
    // at that index, or push.v of that element.
    const int32_t check = IndexCheckAt(o + 4, n + 1), p = o + 4 + check;
    if ((w & 0xFFFF0F00u) == 0x07250000u && p + 8 <= length && IndexAt(p) == n + 1 + check / 4 &&
        ((Word(p) == 0x4555FFF9u && (Word(p + 4) & 0xA0000000u) == 0x20000000u) ||
         (Word(p) == 0xC005FFF9u && (Word(p + 4) & 0xF0000000u) == 0x20000000u))) {
      s.kind = Word(p) == 0x4555FFF9u ? VMF_POP_ELEMENT : VMF_ELEMENT;
      s.id = int32_t(Word(p + 4) & 0x07FFFFFF);
      s.next = 2 + check / 4;
      return s;
    }
    // set of two values, kinds 1 to 6, and the bt or bf after it.
    if ((w >> 24) == 0x15 && (w & 0x00FF0000u) == 0x00550000u) {
      const int kind = int((w >> 8) & 0xF);
      if (kind >= 1 && kind <= 6 && BranchAfter(o, n, &s)) {
        s.kind = uint8_t(VMF_SET_BRANCH + kind - 1);
        s.next = 2;
      }
      return s;
    }
    if ((w >> 24) == 0xB6) {
      const int64_t to = int64_t(o) + 4 * int64_t(int32_t(w << 9) >> 9);
      if (to >= 0 && to < length && IndexAt(int32_t(to)) >= 0) {
        s.kind = VMF_JUMP;
        s.branchTrue = 1;
        s.toDelta = IndexAt(int32_t(to)) - n;
      }
      return s;
    }
    // popenv back to its body (not the early-exit form, 0xF0 in bits 16-23).
    if ((w >> 24) == 0xBB && ((w >> 16) & 0xFF) != 0xF0) {
      const int64_t to = int64_t(o) + 4 * int64_t(int32_t(w << 9) >> 9);
      if (to >= 0 && to < length && IndexAt(int32_t(to)) >= 0) {
        s.kind = VMF_POPENV;
        s.branchTrue = 1;
        s.toDelta = IndexAt(int32_t(to)) - n;
      }
      return s;
    }
    // pop.v.v into a local, without an index.
    if (w == 0x4555FFF9u && o + 8 <= length) {
      const uint32_t ref = Word(o + 4);
      if ((ref & 0xA0000000u) == 0xA0000000u) {
        s.kind = VMF_POP_LOCAL;
        s.id = int32_t(ref & 0x07FFFFFF);
      }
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
    // pop.v.v into a global, without an index.
    if ((w | 1u) == 0x4555FFFBu && o + 8 <= length) {
      const uint32_t ref = Word(o + 4);
      const int32_t gid = int32_t(ref & 0x07FFFFFF);
      if ((ref & 0xF0000000u) == 0xA0000000u && StoresInto(w, VMF_AT_GLOBAL, gid)) {
        s.kind = VMF_POP_INSTANCE;
        s.arg = VMF_AT_GLOBAL;
        s.id = gid;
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
    if ((w >> 24) == 0xD9 && vm->m_pHandlers[n] == g_VMHandlers.callBuiltin && o + 8 <= length) {
      s.kind = VMF_CALL_BUILTIN;
      s.id = Operand(o);
      s.count = int32_t(w & 0xFFFF);
      return s;
    }
    // call.v: a method value (its self value beneath, then the arguments).
    if ((w >> 24) == 0x99 && ((w >> 16) & 0xF) == 5 && (w & 0xFFFF) <= 64 &&
        vm->m_pHandlers[n] == &VM_DoCall) {
      s.kind = VMF_CALL_VALUE;
      s.count = int32_t(w & 0xFFFF);
      return s;
    }
    if ((w & 0xFFFF0F00u) == 0x0B550000u) {
      s.kind = VMF_MOD;  // (under the typed rules only)
      return s;
    }
    if (((w >> 24) == 0x0C || (w >> 24) == 0x0D || (w >> 24) == 0x08) && (w & 0x00FF0000u) == 0x00550000u) {
      s.kind = (w >> 24) == 0x0C ? VMF_ADD : (w >> 24) == 0x0D ? VMF_SUB : VMF_MUL;
      s.count = int32_t((w >> 8) & 0xF);  // the mode (a string add is joined only under mode 0)
      if (o + 8 <= length && IndexAt(o + 4) == n + 1 && (Word(o + 4) >> 24) == 0x9C &&
          (Word(o + 4) & 0x00FF0000u) == 0x00050000u)
        s.kind = uint8_t(s.kind + (VMF_ADD_RET - VMF_ADD));
      // The result stored into a local.
      if (o + 12 <= length && IndexAt(o + 4) == n + 1 && Word(o + 4) == 0x4555FFF9u &&
          (Word(o + 8) & 0xA0000000u) == 0xA0000000u) {
        s.kind = uint8_t(s.kind + (VMF_ADD_STORE - VMF_ADD));
        s.id = int32_t(Word(o + 8) & 0x07FFFFFF);
        s.next = 2;
      }
      return s;
    }
    if ((w >> 24) == 0x9C && (w & 0x00FF0000u) == 0x00050000u) s.kind = VMF_RET;
    if ((w >> 24) == 0x9E && ((w >> 16) & 0xF) == VT_V) s.kind = VMF_POPZ;
    return s;
  }
};

}  // namespace

// Counts in-place code patches; a block decoded at an older count is decoded again.
uint32_t g_VMCodeEpoch = 1;
const void* const* g_VMStepLabels = nullptr;

void VM_CodePatched() { ++g_VMCodeEpoch; }

namespace {
// Drops the string records and case tables the decoded steps of the block hold.
void ReleaseStepTexts(VMBuffer* vm) {
  auto* const steps = static_cast<VMFastStep*>(vm->m_pFast);
  for (int32_t n = 0; n <= vm->m_instructionCount; ++n) {
    steps[n].text = RefString_Release(steps[n].text);
    if (steps[n].cases && steps[n].kind != VMF_PUSH_VAR_CASES) MEM_FREE(steps[n].cases);  // (a head's is its test's)
    steps[n].cases = nullptr;
  }
}

// Where the fast loop runs the step (see g_VMStepLabels).
const void* StepLabel(const VMFastStep& s) {
  const int32_t where = s.arg == VMF_AT_ARG                  ? VMF_KINDS
                        : s.arg == VMF_AT_LOCAL && s.id >= 0 ? 2 * VMF_KINDS
                        : s.arg == VMF_AT_SELF               ? 3 * VMF_KINDS
                        : s.arg == VMF_AT_ARGUMENT           ? 4 * VMF_KINDS
                                                             : 0;
  return g_VMStepLabels[s.kind + where];
}

// Whether the step is a push that a step of the pushes feeding a call takes
// along (VMF_PUSH_ARGS_CALL): of a constant made a value, or of an argument,
// a local or an argument built-in, the push alone.
bool PushedArgument(const VMFastStep& s) {
  return s.kind == VMF_PUSH_REAL ||
         (s.kind == VMF_PUSH_VAR && (s.arg == VMF_AT_ARG || s.arg == VMF_AT_LOCAL || s.arg == VMF_AT_ARGUMENT));
}

// Whether the step is a case test on a real for equality (the chains a table serves).
bool EqualityCaseTest(const VMFastStep& s) { return s.kind == VMF_DUP_K_SET_BRANCH + 2; }

// The scan or the table of the chain of case tests that starts at `head`
// (see VMCaseTable): a scan for two to kVMCaseScanMost tests of finite
// constants, a table for three or more tests of integer constants that lie
// close enough together; null otherwise. The chain is the one RunCaseTests
// runs: each false branch that is a test of the same step label, up to the
// first that is not (or a test already in it).
VMCaseTable* CaseTable(VMFastStep* head) {
  constexpr int32_t kMostTests = 256;
  std::vector<VMFastStep*> chain;
  bool integers = true, finite = true;
  double low = 0, high = 0;
  for (VMFastStep* s = head; EqualityCaseTest(*s) && s->handler == head->handler; s = s->ifFalse) {
    if (int32_t(chain.size()) == kMostTests || std::find(chain.begin(), chain.end(), s) != chain.end()) return nullptr;
    finite = finite && std::isfinite(s->k);
    integers = integers && std::trunc(s->k) == s->k && std::fabs(s->k) <= 1e9;
    low = chain.empty() ? s->k : std::min(low, s->k);
    high = chain.empty() ? s->k : std::max(high, s->k);
    chain.push_back(s);
  }
  const int32_t tests = int32_t(chain.size());
  const bool scanned = tests >= 2 && tests <= kVMCaseScanMost && finite;
  if (!scanned && (!integers || tests < 3 || high - low >= 4.0 * tests + 16)) return nullptr;
  const uint32_t span = scanned ? 0 : uint32_t(high - low) + 1;
  auto* const table =
      static_cast<VMCaseTable*>(MEM_ALLOC(sizeof(VMCaseTable) + sizeof(VMCaseEntry) * size_t(span)));
  table->low = scanned ? 0 : int32_t(low);
  table->span = span;
  table->miss = {chain.back()->ifFalse, tests};
  table->entries = reinterpret_cast<VMCaseEntry*>(table + 1);
  table->scanned = scanned ? tests : 0;
  for (int32_t t = 0; t < kVMCaseScanMost; ++t) {
    table->keys[t] = t < table->scanned ? chain[size_t(t)]->k : 0;
    table->hits[t] = t < table->scanned ? chain[size_t(t)]->ifTrue : nullptr;
  }
  for (uint32_t j = 0; j < span; ++j) table->entries[j] = table->miss;
  // (The first test of a constant is the one that holds: later ones are never reached.)
  for (int32_t t = tests - 1; t >= 0 && span; --t)
    table->entries[int32_t(chain[size_t(t)]->k) - table->low] = {chain[size_t(t)]->ifTrue, t + 1};
  return table;
}
}  // namespace

void VM_FreeFastSteps(VMBuffer* vm) {
  if (!vm->m_pFast) return;
  ReleaseStepTexts(vm);
  MEM_FREE(vm->m_pFast);
  vm->m_pFast = nullptr;
}

VMFastStep* VM_FastSteps(VMBuffer* vm) {
  if (!vm || !vm->m_pHandlers || !vm->m_pOffsetMap || !g_VMStepLabels) return nullptr;
  if (vm->m_pFast && vm->m_fastEpoch == g_VMCodeEpoch) return static_cast<VMFastStep*>(vm->m_pFast);
  const int32_t count = vm->m_instructionCount;
  // Decoded again in place: a loop running the block reads its steps afresh
  // at its next reload.
  if (vm->m_pFast) ReleaseStepTexts(vm);
  else vm->m_pFast = MEM_ALLOC(sizeof(VMFastStep) * size_t(count + 1));
  auto* steps = static_cast<VMFastStep*>(vm->m_pFast);
  std::vector<std::pair<int32_t, RefString*>> texts;
  const Decoder d{vm, vm->m_size & ~3, &texts};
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
    s.handler = StepLabel(s);
    s.placeAt = int16_t(s.arg == VMF_AT_SELF     ? offsetof(VMFrame, self)
                        : s.arg == VMF_AT_OTHER  ? offsetof(VMFrame, other)
                        : s.arg == VMF_AT_GLOBAL ? offsetof(VMFrame, globalObject)
                                                 : offsetof(VMFrame, noObject));
    s.after = n < count ? &s + s.next : nullptr;
    s.ifTrue = s.branchTrue ? &s + s.toDelta : s.after;
    s.ifFalse = s.branchTrue ? s.after : &s + s.toDelta;
  }
  // A jump to a popz takes the popz along; its ifFalse is the step past the popz.
  for (int32_t n = 0; n < count; ++n)
    if (steps[n].kind == VMF_JUMP && steps[n].ifTrue->kind == VMF_POPZ) {
      steps[n].kind = VMF_JUMP_POPZ;
      steps[n].ifFalse = steps[n].ifTrue->after;
      steps[n].handler = StepLabel(steps[n]);
    }
  // A local's step by a constant followed by a jump to a test of that local
  // against a constant (a counting loop's step and its test) takes the jump
  // and the test along; ifTrue is the test's step, ifFalse where the test goes
  // on when it holds.
  for (int32_t n = 0; n < count; ++n) {
    VMFastStep& s = steps[n];
    if ((s.kind != VMF_VAR_K_ADD_STORE && s.kind != VMF_VAR_K_SUB_STORE) || s.arg != VMF_AT_LOCAL || s.id < 0 ||
        s.after->kind != VMF_JUMP)
      continue;
    VMFastStep* const test = s.after->ifTrue;
    if (test->kind >= VMF_VAR_K_SET_BRANCH && test->kind <= VMF_VAR_K_SET_BRANCH_LAST && test->arg == VMF_AT_LOCAL &&
        test->id == s.id) {
      s.kind = s.kind == VMF_VAR_K_ADD_STORE ? VMF_VAR_K_ADD_STORE_TEST : VMF_VAR_K_SUB_STORE_TEST;
      s.ifTrue = test;
      s.ifFalse = test->ifTrue;
      s.handler = StepLabel(s);
    }
  }
  // A table for each chain of case tests on integers, at its first test (one
  // no other test of the same label goes on to when it fails).
  std::vector<bool> continued(size_t(count) + 1, false);
  for (int32_t n = 0; n < count; ++n)
    if (EqualityCaseTest(steps[n]) && steps[n].ifFalse->handler == steps[n].handler)
      continued[size_t(steps[n].ifFalse - steps)] = true;
  for (int32_t n = 0; n < count; ++n)
    if (EqualityCaseTest(steps[n]) && !continued[size_t(n)]) steps[n].cases = CaseTable(&steps[n]);
  // A constant stored into a local before a switch's break takes the break along.
  for (int32_t n = 0; n < count; ++n)
    if (steps[n].kind == VMF_K_STORE_LOCAL && steps[n].after->kind == VMF_JUMP_POPZ) {
      steps[n].kind = VMF_K_STORE_LOCAL_BREAK;
      steps[n].ifTrue = steps[n].after->ifTrue;  // (the popz, and the step past it)
      steps[n].ifFalse = steps[n].after->ifFalse;
      steps[n].handler = StepLabel(steps[n]);
    }
  // A switch's head: a variable pushed and the case tests of it on reals.
  for (int32_t n = 0; n < count; ++n)
    if (steps[n].kind == VMF_PUSH_VAR && steps[n].arg != VMF_AT_ARGUMENT && EqualityCaseTest(*steps[n].after)) {
      steps[n].kind = VMF_PUSH_VAR_CASES;
      steps[n].cases = steps[n].after->cases;
      steps[n].handler = StepLabel(steps[n]);
    }
  // The pushes of all the arguments of a call of a script or a built-in,
  // each a push the step takes along: the first takes the others and the
  // call along (ifTrue is the call's step, id2 the first push's own kind).
  constexpr int32_t kMostPushedArguments = 64;
  for (int32_t n = 0; n < count; ++n) {
    VMFastStep* s = &steps[n];
    int32_t pushes = 0;
    while (PushedArgument(*s) && pushes < kMostPushedArguments) {
      s = s->after;
      ++pushes;
    }
    if (pushes > 0 && (s->kind == VMF_CALL || s->kind == VMF_CALL_BUILTIN) && s->count == pushes) {
      steps[n].id2 = steps[n].kind;
      steps[n].kind = VMF_PUSH_ARGS_CALL;
      steps[n].count = pushes;
      steps[n].ifTrue = s;
      steps[n].handler = StepLabel(steps[n]);
    }
  }
  vm->m_fastEpoch = g_VMCodeEpoch;
  return steps;
}
