// Interpreter handlers that compute: the binary operations, neg and not, the
// comparisons of "set" and the conversions of "conv". Operands are refined to
// a typed number (or string) first; one switch over the pair computes.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Files/Code/CompiledCode.h"
#include "Files/Code/Error.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VM_ExecCaseTests.h"
#include "Files/Code/VM_ExecFast.h"
#include "Files/Code/VM_ExecInternal.h"
#include "Files/Javascript/Javascript_Convert.h"
#include "Files/Javascript/Javascript_Exception.h"
#include "Files/Javascript/Javascript_Object.h"

namespace {

// The order matters. The values index kNames in OpName, kUnset in ScriptBinary and kTexts in
// VM_DoBinary, and VM_DoBinary picks out ADD, SUB and MUL with op <= MUL. NOOP also serves as the
// mark of a comparison or conversion when it is passed to ReadOperand.
enum Op { ADD, SUB, MUL, DIV, REM, MOD, AND, OR, XOR, SHL, SHR, NOOP };

// The index is not checked, so op has to be one of the Op values. NOOP maps to "DoSet", because
// set reads its operands under that value.
const char* OpName(int op) {
  static const char* kNames[] = {"DoAdd", "DoSub", "DoMul", "DoDiv", "DoRem", "DoMod",
                                 "DoAnd", "DoOr",  "DoXor", "DoShl", "DoShr", "DoSet"};
  return kNames[op];
}

// Bits 24 to 28 of the instruction word select the operation. For a word of 0x0C550000 the shift
// and mask give 12, which is ADD, while the two 5s are the operand types that VM_DoBinary reads
// from bits 16 to 23.
Op OpOf(uint32_t word) {
  switch ((word >> 24) & 0x1F) {
    case 8: return MUL;
    case 9: return DIV;
    case 10: return REM;
    case 11: return MOD;
    case 12: return ADD;
    case 13: return SUB;
    case 14: return AND;
    case 15: return OR;
    case 16: return XOR;
    case 19: return SHL;
    case 20: return SHR;
    default: return NOOP;
  }
}

// A tagged operand: t says which union member is valid. A bool lives in i, a float is widened into
// d, and VT_U uses l. Copying a Num copies the string pointer without adding a reference, so of
// two copies just one may go on to Drop or WriteResult; the other must have its t set to -1.
struct Num {
  int t = -1;  // VT_D, VT_I, VT_L, VT_B, VT_S, VT_U; -1: error reported
  union {
    double d;
    int32_t i;
    int64_t l;
    RefString* s;
  };
  Num() : l(0) {}
};

void Drop(Num& n);

// Releases the strings two operands still hold when the instruction is left,
// also by a thrown error report.
struct NumPair {
  // The members are references, so the destructor sees whatever the operands hold at the exit, not
  // at construction. Drop leaves t at -1, which makes a second drop harmless: handlers can drop
  // early, and VM_DoNeg and VM_DoNot can bind one Num to both members.
  Num& a;
  Num& b;
  ~NumPair() {
    Drop(a);
    Drop(b);
  }
};

// The text of a string operand ("" for none).
const char* TextOf(const RefString* s) { return s && s->m_pString ? s->m_pString : ""; }

// Parses a string operand to a real for the typed rules; false: reported.
bool StringToReal(Num* n, VMFrame* f, const char* op) {
  double d = 0;
  const char* text = TextOf(n->s);
  const bool ok = Text_RealPrefix(text, &d);
  if (!ok) {
    // The operand keeps its string while the report may throw: its owner releases it.
    Error_Report("unable to convert string \"%s\" to float", text);
    Drop(*n);
    VM_Error(f, "%s :: Execution Engine - Cannot operate on string type", op);
    return false;
  }
  // The string has to go before d is written, since both share the union and the pointer would be
  // overwritten. On the failure path above, Drop leaves t at -1, which is how callers learn that
  // the operand is unusable.
  Drop(*n);
  n->t = VT_D;
  n->d = d;
  return true;
}

// Reads the entry at p of type t into n; gives its width (0: nothing readable).
// Variables are refined; `side` is 1 for the right operand and 2 for the left.
int32_t ReadOperand(uint8_t* p, int t, Num* n, bool keepString, int op, int side, VMFrame* f) {
  // The width is returned even when a variable is refused and t becomes -1, so the caller can
  // still step past the entry and find the next operand or the place for the result.
  switch (t) {
    case VT_D: n->t = VT_D; n->d = VM_Load<double>(p); return 8;
    // Floats become VT_D here, so the rules that follow know a single real type. VM_DoConv, which
    // must still tell the two apart, looks at its own source type instead.
    case VT_F: n->t = VT_D; n->d = VM_Load<float>(p); return 4;
    case VT_I: n->t = VT_I; n->i = VM_Load<int32_t>(p); return 4;
    case VT_L: n->t = VT_L; n->l = VM_Load<int64_t>(p); return 8;
    case VT_B: n->t = VT_B; n->i = VM_Load<int32_t>(p); return 4;
    case VT_S:
      n->t = VT_S;
      // The reference behind the handle now belongs to n, and Drop or a move into the result has
      // to end it.
      n->s = VM_StringHandleTake(VM_Load<uint32_t>(p));
      if (!keepString) StringToReal(n, f, OpName(op));
      return 4;
    case VT_V: {
      RValue v = VM_Load<RValue>(p);
      const char* what = nullptr;
      switch (v.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL: n->t = VT_D; n->d = v.val; break;
        case VALUE_INT32: n->t = VT_I; n->i = v.v32; break;
        case VALUE_INT64: n->t = VT_L; n->l = v.v64; break;
        case VALUE_STRING:
          n->t = VT_S;
          n->s = v.pRefString;
          // The extra reference comes before RValue_Free gives up the value's own, so the string
          // cannot reach a count of zero in between.
          if (n->s) RefString_AddRef(n->s);
          RValue_Free(&v);
          // The operand's reference is now its own: forgotten on the stack
          // before the conversion, whose report may throw past this frame's
          // release of the stack.
          VM_Forget(p);
          if (!keepString) StringToReal(n, f, OpName(op));
          return 16;
        // "mul" calls a malformed variable, and an array on its left, malformed.
        case VALUE_ARRAY: what = op == MUL && side == 2 ? "Variable is malformed" : "illegal array use"; break;
        case VALUE_PTR: what = "illegal pointer use"; break;
        case VALUE_UNDEFINED: what = "undefined value"; break;
        default: what = op == MUL ? "Variable is malformed" : "Malformed variable"; break;
      }
      // For comparisons this return and the next one override the error text chosen in the switch:
      // undefined, pointers, arrays and objects are valid operands there. Two undefined values are
      // later compared through the v32 kept here.
      if (op == NOOP && v.Kind() == VALUE_UNDEFINED) {  // comparisons know undefined
        n->t = VT_U;
        n->l = v.v32;
        return 16;
      }
      // The address travels as an int64, so VM_DoSet decides identity by the same subtraction it
      // uses for integers. It is read before the value is released.
      if (op == NOOP && (v.Kind() == VALUE_PTR || v.Kind() == VALUE_OBJECT || v.Kind() == VALUE_ARRAY)) {
        n->t = VT_L;  // identity
        n->l = int64_t(reinterpret_cast<intptr_t>(v.ptr));
        VM_Forget(p);
        RValue_Free(&v);
        return 16;
      }
      VM_Forget(p);  // released here: an error below must not find it again
      RValue_Free(&v);
      // Numbers arrive here with no text and simply return their width. Otherwise the prefix
      // depends on the operation: an undefined left operand of SUB reports "DoSub :2: undefined
      // value".
      if (what) {
        n->t = -1;
        if (op == NOOP) VM_Error(f, "DoSet :%d: Malformed variable", side);
        else if (op == MUL) VM_Error(f, "%s", what);
        else if (op == SHL && side == 1) VM_Error(f, "DoShl :: %s", what);
        else VM_Error(f, "%s :%d: %s", OpName(op), side, what);
      }
      return 16;
    }
    default:
      n->t = -1;
      return 0;
  }
}

// The default branch reads i, which is right for VT_I and VT_B. A string or undefined operand must
// be filtered out before AsL or AsD is called.
int64_t AsL(const Num& n) {
  switch (n.t) {
    case VT_D: return Real_TruncInt64(n.d);
    case VT_L: return n.l;
    default: return n.i;
  }
}
double AsD(const Num& n) {
  switch (n.t) {
    case VT_D: return n.d;
    case VT_L: return double(n.l);
    default: return double(n.i);
  }
}

// The low 8 bits of the count are used. A count of 65 shifts everything out, giving 0, or -1 for a
// negative value shifted right; 257 is masked to 1 and shifts by one. The explicit test for 64 and
// above is needed because C++ leaves such shifts undefined, and the left shift goes through
// uint64_t so that negative values are defined too.
int64_t Shift64(int64_t a, int64_t count, bool left) {
  const uint32_t c = uint32_t(count) & 0xFF;
  if (left) return c >= 64 ? 0 : int64_t(uint64_t(a) << c);
  return c >= 64 ? (a < 0 ? -1 : 0) : (a >> c);
}

// Computes left OP right; false when the pair is not defined (reported).
bool Compute(int op, Num& L, Num& R, bool unsignedShr, Num* out, VMFrame* f) {
  const bool numL = L.t == VT_D || L.t == VT_I || L.t == VT_L;
  const bool numR = R.t == VT_D || R.t == VT_I || R.t == VT_L;
  if (numL && numR) {
    // One real operand is enough to take this branch, even when the other is an int64, which is
    // then rounded to a double for the arithmetic.
    if (L.t == VT_D || R.t == VT_D) {
      const double a = AsD(L), b = AsD(R);
      switch (op) {
        case ADD: out->t = VT_D; out->d = a + b; return true;
        case SUB: out->t = VT_D; out->d = a - b; return true;
        case MUL: out->t = VT_D; out->d = a * b; return true;
        // Dividing by zero is not an error here: IEEE rules give an infinity or NaN. REM and MOD
        // in this branch, and the integer divisions below, do report it.
        case DIV: out->t = VT_D; out->d = a / b; return true;
        case MOD:
          out->t = VT_D;
          out->d = 0;
          // Divisors closer to zero than 1e-10 count as zero. Otherwise fmod keeps the sign of the
          // left operand, so -7 mod 3 gives -1.
          if (std::fabs(b) < 1e-10) {
            VM_Error(f, "DoMod :: Divide by zero");
            return true;
          }
          out->d = std::fmod(a, b);
          return true;
        case REM: {
          out->t = VT_D;
          out->d = 0;
          // An int32 on the left truncates the divisor first: 7 rem 2.9 is 7 / 2, giving 3.0, and
          // a divisor of 0.5 becomes 0 and is reported. The -1 case negates as a double because
          // INT32_MIN / -1 does not fit an int32; it yields 2147483648.0.
          if (L.t == VT_I) {
            const int32_t d = Real_TruncInt32(b);
            if (d == 0) return VM_Error(f, "DoRem :: Divide by zero"), true;
            out->d = d == -1 ? -double(L.i) : double(L.i / d);
            return true;
          }
          const int64_t x = AsL(L), y = AsL(R);
          if (y == 0) return VM_Error(f, "DoRem :: Divide by zero"), true;
          // INT64_MIN / -1 overflows, so -1 is handled by an unsigned negation, which wraps
          // INT64_MIN back to itself.
          const int64_t q = y == -1 ? int64_t(0 - uint64_t(x)) : x / y;
          // With an int64 divisor the quotient stays an int64 although the left operand was real;
          // otherwise it goes back to a real.
          if (R.t == VT_L) {
            out->t = VT_L;
            out->l = q;
          } else {
            out->d = double(q);
          }
          return true;
        }
        default: break;
      }
      int64_t r;
      // An int32 on the left keeps its 32-bit width and the count is masked to 5 bits, so 33
      // shifts by 1. A right shift is read back as unsigned: -8 >> 1 is -4, stored as
      // 4294967292.0. With unsignedShr the top bit is cleared after the shift, giving
      // 2147483644.0.
      if (L.t == VT_I && (op == SHL || op == SHR)) {
        const uint32_t c = uint32_t(AsL(R)) & 31;
        int32_t v = op == SHL ? int32_t(uint32_t(L.i) << c) : (L.i >> c);
        if (op == SHR && unsignedShr) v &= 0x7FFFFFFF;
        out->t = VT_D;
        out->d = op == SHR ? double(uint32_t(v)) : double(v);
        return true;
      }
      // The remaining bit operations truncate both sides to int64 and store a real: 6.9 and 3
      // under AND give 6 & 3, which is 2.0. A right shift is again read as unsigned before it
      // becomes a double.
      const int64_t x = AsL(L), y = AsL(R);
      switch (op) {
        case AND: r = x & y; break;
        case OR: r = x | y; break;
        case XOR: r = x ^ y; break;
        case SHL: r = Shift64(x, y, true); break;
        case SHR: r = Shift64(x, y, false); if (unsignedShr) r &= INT64_MAX; break;
        default: return false;
      }
      out->t = VT_D;
      out->d = op == SHR ? double(uint64_t(r)) : double(r);
      return true;
    }
    if (L.t == VT_I && R.t == VT_I) {
      const int32_t a = L.i, b = R.i;
      out->t = VT_I;
      switch (op) {
        // The sums, differences and products of two int32 go through uint32_t because signed
        // overflow is undefined. They wrap instead: 2147483647 + 1 gives -2147483648.
        case ADD: out->i = int32_t(uint32_t(a) + uint32_t(b)); return true;
        case SUB: out->i = int32_t(uint32_t(a) - uint32_t(b)); return true;
        case MUL: out->i = int32_t(uint32_t(a) * uint32_t(b)); return true;
        case DIV:
        case REM:
          out->i = 0;
          if (b == 0) return VM_Error(f, op == DIV ? "DoDiv :: Divide by zero" : "DoRem :: Divide by zero"), true;
          // Two int32 divide as integers, so 7 / 2 is 3 for both DIV and REM. The special case for
          // -1 avoids the overflow of INT32_MIN / -1, which can trap; that one value wraps to
          // itself.
          out->i = b == -1 ? int32_t(0u - uint32_t(a)) : a / b;
          return true;
        case MOD:
          out->i = 0;
          if (b == 0) return VM_Error(f, "DoMod :: Divide by zero"), true;
          // The remainder by -1 is 0 for any int32, and answering it directly avoids INT32_MIN %
          // -1, which overflows just as the division does.
          out->i = b == -1 ? 0 : a % b;
          return true;
        case AND: out->i = a & b; return true;
        case OR: out->i = a | b; return true;
        case XOR: out->i = a ^ b; return true;
        case SHL: out->i = int32_t(uint32_t(a) << (uint32_t(b) & 31)); return true;
        case SHR:
          out->i = a >> (uint32_t(b) & 31);
          if (unsignedShr) out->i &= 0x7FFFFFFF;
          return true;
        default: return false;
      }
    }
    // int64 with int32 or int64.
    const int64_t a = AsL(L), b = AsL(R);
    out->t = VT_L;
    switch (op) {
      case ADD: out->l = int64_t(uint64_t(a) + uint64_t(b)); return true;
      case SUB: out->l = int64_t(uint64_t(a) - uint64_t(b)); return true;
      case MUL: out->l = int64_t(uint64_t(a) * uint64_t(b)); return true;
      case DIV:
      case REM:
        out->l = 0;
        if (b == 0) return VM_Error(f, op == DIV ? "DoDiv :: Divide by zero" : "DoRem :: Divide by zero"), true;
        out->l = b == -1 ? int64_t(0 - uint64_t(a)) : a / b;
        // An int64 divided by an int32 under REM gives the low 32 bits of the quotient as an
        // int32. The opposite order keeps the int64, and so does a zero divisor, which has
        // returned already.
        if (op == REM && L.t == VT_L && R.t == VT_I) {
          out->t = VT_I;
          out->i = int32_t(out->l);
        }
        return true;
      case MOD:
        out->l = 0;
        if (b == 0) return VM_Error(f, "DoMod :: Divide by zero"), true;
        out->l = b == -1 ? 0 : a % b;
        return true;
      case AND: out->l = a & b; return true;
      case OR: out->l = a | b; return true;
      case XOR: out->l = a ^ b; return true;
      case SHL: out->l = Shift64(a, b, true); return true;
      case SHR:
        out->l = Shift64(a, b, false);
        if (unsignedShr) out->l &= INT64_MAX;
        return true;
      default: return false;
    }
  }
  // Two bools combine by truth, whatever nonzero number stands for true, and give 0 or 1. Other
  // operations on two bools fall to the final return false.
  if (L.t == VT_B && R.t == VT_B && (op == AND || op == OR || op == XOR)) {
    const bool a = L.i != 0, b = R.i != 0;
    out->t = VT_B;
    out->i = op == AND ? (a && b) : op == OR ? (a || b) : (a != b);
    return true;
  }
  // The real is truncated to a whole number and the bool is used as a bit pattern: 6.7 with true
  // gives 6 & 1 = 0 for AND and 6 | 1 = 7 for OR. The result is a real whichever side the bool was
  // on.
  if ((op == AND || op == OR) && ((L.t == VT_D && R.t == VT_B) || (L.t == VT_B && R.t == VT_D))) {
    const Num& real = L.t == VT_D ? L : R;
    const Num& flag = L.t == VT_B ? L : R;
    out->t = VT_D;
    if (op == AND) out->d = double(Real_TruncInt64(real.d) & int64_t(flag.i));
    else out->d = double(Real_TruncInt64(real.d) | int64_t(flag.i == 1 ? 1 : 0));
    return true;
  }
  // ADD accepts a string on the right with either a string or a number on the left. A string on
  // the left with a number on the right has no rule here and ends in return false.
  if (op == ADD && R.t == VT_S) {
    if (L.t == VT_S) {
      out->t = VT_S;
      out->s = RefString_Join(L.s, R.s);
      return true;
    }
    if (numL) {
      const char* text = TextOf(R.s);
      if (L.t == VT_D) {
        double d = 0;
        if (!Text_RealPrefix(text, &d)) Error_Report("unable to convert string \"%s\" to float", text);
        out->t = VT_D;
        // The parsed text is cut to a whole number before the addition, so 1.5 + "2.9" gives 3.5,
        // not 4.4.
        out->d = L.d + double(Real_TruncInt64(d));
      } else {
        int64_t v = 0;
        if (!Text_Int64Prefix(text, &v)) Error_Report("unable to convert string \"%s\" to int64", text);
        if (L.t == VT_I) {
          out->t = VT_I;
          // The sum uses the low 32 bits of the parsed int64 and wraps like the int32 addition
          // above.
          out->i = int32_t(uint32_t(L.i) + uint32_t(v));
        } else {
          out->t = VT_L;
          out->l = int64_t(uint64_t(L.l) + uint64_t(v));
        }
      }
      return true;
    }
  }
  // Repetition needs the count on the left as a real or int32 and the string on the right: 3 times
  // "ab" allocates 6 bytes and copies the unit three times. A count of 2.9 truncates to 2, and
  // zero or less gives an empty string. An int64 count is not accepted.
  if (op == MUL && R.t == VT_S && (L.t == VT_D || L.t == VT_I)) {
    const int64_t n = L.t == VT_D ? Real_TruncInt64(L.d) : L.i;
    // An entry of type s that holds no string (a word pushed as another
    // type) repeats nothing.
    const int32_t unit = R.s && R.s->m_pString ? R.s->m_size : 0;
    if (n > 0 && int64_t(unit) * n > (1 << 30)) {
      VM_Error(f, "DoMul :: string too long");
      return false;
    }
    const int32_t count = n > 0 ? int32_t(n) : 0;
    RefString* s = RefString_Alloc(unit * count);
    // The test is needed when there is nothing to copy: R.s may be null then, and count can still
    // be very large because a unit of 0 passes the size limit.
    if (unit > 0)
      for (int32_t k = 0; k < count; ++k) std::memcpy(s->m_pString + k * unit, R.s->m_pString, size_t(unit));
    out->t = VT_S;
    out->s = s;
    return true;
  }
  return false;
}

// Writes a computed value as an entry at p with the given width rule; gives the entry's start.
uint8_t* WriteResult(uint8_t* p, const Num& r, bool asVariable) {
  if (asVariable) {
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    switch (r.t) {
      case VT_D: v.val = r.d; v.kind = VALUE_REAL; break;
      case VT_I: v.v32 = r.i; v.kind = VALUE_INT32; break;
      case VT_L: v.v64 = r.l; v.kind = VALUE_INT64; break;
      // Inside a variable a bool is stored as the real 1.0 or 0.0, unlike a plain bool entry,
      // which is the int32 written by the default branch below.
      case VT_B: v.val = r.i ? 1.0 : 0.0; v.kind = VALUE_BOOL; break;
      case VT_S: v.pRefString = r.s; v.kind = r.s ? VALUE_STRING : VALUE_UNDEFINED; break;
      default: v.kind = VALUE_UNDEFINED; break;
    }
    p -= 16;
    VM_Store(p, v);
    return p;
  }
  switch (r.t) {
    case VT_D: p -= 8; VM_Store(p, r.d); return p;
    case VT_L: p -= 8; VM_Store(p, r.l); return p;
    case VT_S: p -= 4; VM_Store<uint32_t>(p, VM_StringHandleNew(r.s)); return p;
    default: p -= 4; VM_Store(p, r.i); return p;
  }
}

// Must be called with t matching the union, since t alone decides whether s is a pointer to
// release. Setting t to -1 makes repeated calls do nothing.
void Drop(Num& n) {
  if (n.t == VT_S && n.s) RefString_Release(n.s);
  n.t = -1;
}

// Checks that an entry of type t fits between sp and the frame's floor.
bool Fits(uint8_t* p, int t, VMFrame* f) {
  const int32_t w = VM_OperandStackSize(t);
  if (w == 0) {
    VM_Error(f, "Malformed operand type %d", t);
    return false;
  }
  return VM_CheckPop(p, w, f);
}

// The entry at p of type t as a value, as the script-object rules take it;
// gives its width (0 for types without one).
int32_t StackToValue(uint8_t* p, int t, RValue* out) {
  switch (t) {
    case VT_D: RValue_SetReal(out, VM_Load<double>(p)); return 8;
    case VT_F: RValue_SetReal(out, VM_Load<float>(p)); return 4;
    case VT_I: RValue_SetReal(out, VM_Load<int32_t>(p)); return 4;
    case VT_L: RValue_SetReal(out, double(VM_Load<int64_t>(p))); return 8;
    case VT_B: RValue_SetBool(out, VM_Load<int32_t>(p) != 0); return 4;
    case VT_V: *out = VM_Load<RValue>(p); return 16;
    case VT_S:
      RValue_SetUndefined(out);
      if (RefString* s = VM_StringHandleTake(VM_Load<uint32_t>(p))) RValue_SetRefString(out, s);
      return 4;
    default: RValue_SetUndefined(out); return 0;
  }
}

// Comparison kinds 7-15 under the script object library's rules; gives the
// bool, or -1 when an exception was raised (no result).
int32_t ScriptCompare(int kind, RValue* l, RValue* r) {
  // Unset operands are refused before any conversion runs. When both are unset, the texts that
  // distinguish sides name the left one.
  if (l->kind == VALUE_UNSET || r->kind == VALUE_UNSET) {
    const bool left = l->kind == VALUE_UNSET;
    if (kind <= 10) JS_ThrowReferenceError("could not find lhs variable on assignment");
    else if (kind == 11) JS_ThrowReferenceError(left ? "could not find variable before 'in'" : "could not find variable after 'in'");
    else if (kind <= 13) JS_ThrowReferenceError(left ? "could not find variable before comparison" : "could not find variable after comparison");
    else JS_ThrowReferenceError(left ? "could not find variable before '==='/'!=='" : "could not find variable after '==='/'!=='");
    return -1;
  }
  RValue out;
  RValue_SetUndefined(&out);
  switch (kind) {
    case 7: case 8: case 9: case 10: {
      // One less-than test serves four comparisons: 7 is l < r, 8 is r < l, 9 is the negation of r
      // < l, and 10 the negation of l < r. For 3 and 5 under kind 9 it asks 5 < 3, gets false and
      // returns 1.
      const bool swap = kind == 8 || kind == 9;
      JS_AbstractRelational(&out, swap ? r : l, swap ? l : r, !swap);
      if (g_JSUnwinding) return -1;
      // An undefined outcome, which NaN produces, must be answered before the negation below;
      // otherwise kinds 9 and 10 would turn it into true.
      if (out.Kind() == VALUE_UNDEFINED) return 0;
      const bool less = out.val != 0;
      return (kind == 7 || kind == 8) ? less : !less;
    }
    case 12: case 13:
      JS_AbstractEquals(&out, l, r);
      if (g_JSUnwinding) return -1;
      return (out.val != 0) == (kind == 12);
    case 14: return JS_StrictEquals(l, r);
    case 15: return !JS_StrictEquals(l, r);
    case 11: {
      // "in": the left names a property of the right object or its prototype chain.
      if (r->Kind() != VALUE_OBJECT || !r->pObj) {
        JS_ThrowTypeError("right-hand side of in operator must be an object");
        return -1;
      }
      RValue name;
      RValue_SetUndefined(&name);
      if (F_JS_ToString(&name, l) != JS_RESULT_DONE || g_JSUnwinding || name.Kind() != VALUE_STRING) {
        RValue_Free(&name);
        if (!g_JSUnwinding) JS_ThrowTypeError("could not convert left-hand side of in operator to a string");
        return -1;
      }
      RValue found;
      RValue_SetUndefined(&found);
      const char* text = RValue_GetString(&name);
      const int kind = JS_GetProperty(r->pObj, &found, text ? text : "");
      RValue_Free(&name);
      // A property counts as present unless the lookup yields the unset kind, so one that holds
      // undefined still makes "in" true.
      return kind != int(VALUE_UNSET);
    }
    default:
      JS_ThrowTypeError("right-hand side of in operator must be an object");
      return -1;
  }
}

// ToNumber of a value; false (a TypeError raised) when it cannot convert.
bool ToNumber(const RValue* v, double* out, const char* failure) {
  RValue n;
  RValue_SetUndefined(&n);
  if (F_JS_ToNumber(&n, v, false) != JS_RESULT_DONE || g_JSUnwinding) {
    if (!g_JSUnwinding) JS_ThrowTypeError(failure);
    return false;
  }
  *out = RValue_ToReal(&n);
  RValue_Free(&n);
  return true;
}

// Reduces modulo 2^32 and reads the result as signed: 4294967295 gives -1, and 4294967297 gives 1.
// The steps through int64_t and uint64_t carry negative remainders correctly, because converting
// an out-of-range double straight to int32_t is undefined. NaN and infinities give 0.
int32_t ToInt32(double d) {
  if (!std::isfinite(d)) return 0;
  return int32_t(uint32_t(uint64_t(int64_t(std::fmod(std::trunc(d), 4294967296.0)))));
}

// The binary operations under the script object library's rules (mode 1,
// and "add" mode 2): gives the result value, false when an exception was raised.
bool ScriptBinary(int op, int mode, bool unsignedShr, RValue* l, RValue* r, RValue* out) {
  // Rows follow the order of Op. The first column is used when the left operand is unset, also if
  // both are; the second when just the right one is.
  static const char* kUnset[][2] = {
      {"could not find variable before '+' operator", "could not find variable after '+' operator"},
      {"could not find variable before '-'", "could not find variable after '-'"},
      {"could not find lhs variable on multiply", "could not find lhs variable on multiply"},
      {"could not find lhs variable on div", "could not find lhs variable on div"},
      {"DoRem :: Execution Error", "DoRem :: Execution Error"},
      {"could not find lhs variable on mod", "could not find lhs variable on mod"},
      {"could not find variable before '&'", "could not find variable after '&'"},
      {"could not find variable before '|'", "could not find variable after '|'"},
      {"could not find variable before '^'", "could not find variable after '^'"},
      {"could not find variable before '<<'", "could not find variable after '<<'"},
      {"could not find variable before '>>'", "could not find variable after '>>'"}};
  if (l->kind == VALUE_UNSET || r->kind == VALUE_UNSET) {
    const char* text = kUnset[op][l->kind == VALUE_UNSET ? 0 : 1];
    if (op == ADD && mode == 2) text = l->kind == VALUE_UNSET ? "could not find variable before '+'" : "could not find variable after '+'";
    JS_ThrowReferenceError(text);
    return false;
  }
  // Both sides become primitives first, left before right. If either is then a string, the other
  // is turned into text and they are joined: 1 + "2" gives "12". Otherwise both are converted to
  // numbers and added.
  if (op == ADD && mode == 1) {
    RValue pl, pr;
    RValue_SetUndefined(&pl);
    RValue_SetUndefined(&pr);
    if (F_JS_ToPrimitive(&pl, l, VALUE_UNDEFINED) != JS_RESULT_DONE || g_JSUnwinding) {
      if (!g_JSUnwinding) JS_ThrowTypeError("Could not convert left-hand-side of add operator to a primitive");
      return false;
    }
    if (F_JS_ToPrimitive(&pr, r, VALUE_UNDEFINED) != JS_RESULT_DONE || g_JSUnwinding) {
      RValue_Free(&pl);
      if (!g_JSUnwinding) JS_ThrowTypeError("Could not convert right-hand-side of add operator to a primitive");
      return false;
    }
    if (pl.Kind() == VALUE_STRING || pr.Kind() == VALUE_STRING) {
      RValue sl, sr;
      RValue_SetUndefined(&sl);
      RValue_SetUndefined(&sr);
      F_JS_ToString(&sl, &pl);
      F_JS_ToString(&sr, &pr);
      TextBuffer text;
      text.Append(RValue_GetString(&sl) ? RValue_GetString(&sl) : "");
      text.Append(RValue_GetString(&sr) ? RValue_GetString(&sr) : "");
      RValue_SetString(out, text.Text());
      text.Free();
      RValue_Free(&sl);
      RValue_Free(&sr);
      RValue_Free(&pl);
      RValue_Free(&pr);
      return true;
    }
    double a = 0, b = 0;
    const bool ok = ToNumber(&pl, &a, "Could not convert left-hand-side of add operator to a number") &&
                    ToNumber(&pr, &b, "Could not convert right-hand-side of add operator to a number");
    RValue_Free(&pl);
    RValue_Free(&pr);
    if (!ok) return false;
    RValue_SetReal(out, a + b);
    return true;
  }
  double a = 0, b = 0;
  if (!ToNumber(l, &a, "Could not convert left-hand-side of operator to a number") ||
      !ToNumber(r, &b, "Could not convert right-hand-side of operator to a number"))
    return false;
  double v = 0;
  switch (op) {
    case ADD: v = a + b; break;
    case SUB: v = a - b; break;
    case MUL: v = a * b; break;
    case DIV: v = a / b; break;
    case MOD:
      // A zero divisor gives NaN here rather than the error of the typed rules. An infinite
      // divisor returns the left operand, and otherwise the sign follows the left: -5 and 3 give
      // -2.
      if (std::isnan(a) || std::isnan(b) || std::isinf(a) || b == 0) v = NAN;
      else if (std::isinf(b) || a == 0) v = a;
      else v = std::fmod(a, b);
      break;
    case AND: v = ToInt32(a) & ToInt32(b); break;
    case OR: v = ToInt32(a) | ToInt32(b); break;
    case XOR: v = ToInt32(a) ^ ToInt32(b); break;
    // Shifting as unsigned keeps the bits defined, and the cast back makes the result signed: 1 <<
    // 31 gives -2147483648.
    case SHL: v = int32_t(uint32_t(ToInt32(a)) << (uint32_t(ToInt32(b)) & 31)); break;
    case SHR:
      // This is a logical shift on the 32-bit pattern with an unsigned result: -1 shifted by 0
      // gives 4294967295. The other branch shifts arithmetically and keeps the sign.
      if (unsignedShr) v = double(uint32_t(ToInt32(a)) >> (uint32_t(ToInt32(b)) & 31));
      else v = ToInt32(a) >> (uint32_t(ToInt32(b)) & 31);
      break;
    default: return false;
  }
  RValue_SetReal(out, v);
  return true;
}

}  // namespace

// The right operand is on top at sp, with the left one directly above it in memory. Bits 16 to 19
// of the word give the right type, 20 to 23 the left, 8 to 11 the mode, and bit 15 asks for the
// unsigned shift. Values take a fast path, then the script-object rules, then ReadOperand, Compute
// and WriteResult. The new stack pointer is returned.
uint8_t* VM_DoBinary(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f) {
  const int op = OpOf(word);
  const int tr = (word >> 16) & 0xF, tl = (word >> 20) & 0xF;
  if (tr == VT_V && tl == VT_V && sp + 32 <= VM_StackFloor(f) && op <= MUL) {
    // Fast path: two reals added, subtracted or multiplied.
    RValue r = VM_Load<RValue>(sp), l = VM_Load<RValue>(sp + 16);
    // The mode need not be checked for two reals, since these three operations compute the same
    // under each rule set. The result replaces the left operand, so the stack shrinks by one
    // 16-byte entry.
    if (l.kind == VALUE_REAL && r.kind == VALUE_REAL) {
      l.val = op == ADD ? l.val + r.val : op == SUB ? l.val - r.val : l.val * r.val;
      l.flags = 0;
      VM_Store(sp + 16, l);
      return sp + 16;
    }
    // Two strings added under the typed rules: joined, both operands' references dropped.
    if (op == ADD && ((word >> 8) & 0xF) == 0 && l.kind == VALUE_STRING && r.kind == VALUE_STRING) {
      RValue joined;
      joined.v64 = 0;
      joined.pRefString = VM_JoinTaking(l.pRefString, r.pRefString);
      joined.flags = 0;
      joined.kind = VALUE_STRING;
      VM_Forget(sp);
      VM_Store(sp + 16, joined);
      return sp + 16;
    }
  }
  // The first check has to pass before the second is meaningful, because the left entry's position
  // depends on the width of the right one. On failure sp is returned unmoved.
  if (!Fits(sp, tr, f) || !Fits(sp + VM_OperandStackSize(tr), tl, f)) return sp;
  const int mode = (word >> 8) & 0xF;
  // Mode 2 has its own meaning for ADD alone; the other operations treat it as typed. REM takes
  // the typed rules in any mode.
  if (op != REM && (mode == 1 || (mode == 2 && op == ADD))) {
    RValue r, l, out;
    RValue_SetUndefined(&out);
    uint8_t* q = sp + StackToValue(sp, tr, &r);
    q += StackToValue(q, tl, &l);
    const bool ok = ScriptBinary(op, mode, (word & 0x8000) && op == SHR, &l, &r, &out);
    RValue_Free(&l);
    RValue_Free(&r);
    if (!ok) return q;  // the exception unwinds
    q -= 16;
    VM_Store(q, out);
    return q;
  }
  // ADD and MUL have string rules in Compute, so their strings are kept. For the rest ReadOperand
  // parses a string into a real, which makes the text "10" minus 3 equal 7.
  const bool keep = op == ADD || op == MUL;
  Num R, L, out;
  // Declared after R and L, so it is destroyed before them and can still release their strings if
  // a read or Compute throws.
  NumPair held{L, R};
  uint8_t* p = sp;
  p += ReadOperand(p, tr, &R, keep, op, 1, f);
  p += ReadOperand(p, tl, &L, keep, op, 2, f);
  const bool asVariable = tl == VT_V || tr == VT_V;
  if (L.t >= 0 && R.t >= 0 && !Compute(op, L, R, (word & 0x8000) && op == SHR, &out, f)) {
    // The operands are released and a real 0 is in place before VM_Error is called, so the stack
    // is consistent whether the report throws or returns.
    out = Num();
    static const char* kTexts[] = {"DoAdd :: Execution Error", "DoSub:: Execution Error", "DoMul :: Execution Error",
                                   "DoDiv :: Execution Error", "DoRem :: Execution Error", "DoMod :: Execution Error",
                                   "DoAnd :: Execution Error", "DoOr :: Execution Error", "DoXor :: Execution Error",
                                   "DoShl :: Execution Error", "DoShr :: Execution Error"};
    Drop(L);
    Drop(R);
    out.t = VT_D;
    out.d = 0;
    p = WriteResult(p, out, asVariable);
    VM_Error(f, "%s", kTexts[op]);
    return p;
  }
  Drop(L);
  Drop(R);
  // Reached with no result when an operand was refused by ReadOperand and Compute was skipped. A
  // real 0 takes its place.
  if (out.t < 0) {
    out.t = VT_D;
    out.d = 0;
  }
  return WriteResult(p, out, asVariable);
}

// Plain numbers and real or bool variables are negated in place and sp stays put. Strings and
// integer variables go through ReadOperand and come back as a 16-byte variable, as do results of
// the script-object modes.
uint8_t* VM_DoNeg(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f) {
  const int t = (word >> 16) & 0xF;
  if (!Fits(sp, t, f)) return sp;
  const int mode = (word >> 8) & 0xF;
  if (mode == 1 || mode == 2) {
    // Script-object rules: ToNumber, then the negation (mode 1) or the number alone (mode 2).
    RValue v;
    uint8_t* p = sp + StackToValue(sp, t, &v);
    if (v.kind == VALUE_UNSET) {
      JS_ThrowReferenceError(mode == 1 ? "could not find lhs variable in unary-" : "could not find lhs variable in unary - #2");
      return p;
    }
    double d = 0;
    const bool ok = ToNumber(&v, &d, "Unary - could not convert expr to a number");
    RValue_Free(&v);
    if (!ok) return p;
    p -= 16;
    VM_Store(p, RValue_MakeReal(mode == 1 ? -d : d));
    return p;
  }
  switch (t) {
    case VT_D: VM_Store(sp, -VM_Load<double>(sp)); return sp;
    case VT_F: VM_Store(sp, -VM_Load<float>(sp)); return sp;
    case VT_I:
    // Unsigned negation keeps INT32_MIN defined; it wraps to itself. The int64 case below works
    // the same way.
    case VT_B: VM_Store(sp, int32_t(0u - VM_Load<uint32_t>(sp))); return sp;
    case VT_L: VM_Store(sp, int64_t(0 - VM_Load<uint64_t>(sp))); return sp;
    default: break;
  }
  if (t == VT_V) {
    RValue v = VM_Load<RValue>(sp);
    if (v.Kind() == VALUE_REAL || v.Kind() == VALUE_BOOL) {
      v.val = -v.val;
      VM_Store(sp, v);
      return sp;
    }
  }
  Num n;
  NumPair held{n, n};
  // Passing SUB selects the wording of the reports, and false for keepString has a string parsed
  // into a real here, so n ends up numeric or at -1.
  uint8_t* p = sp + ReadOperand(sp, t, &n, false, SUB, 1, f);
  if (n.t < 0) return p - 16 == sp - 0 ? sp : sp;
  Num out;
  out.t = n.t;
  if (n.t == VT_D) out.d = -n.d;
  else if (n.t == VT_L) out.l = int64_t(0 - uint64_t(n.l));
  else out.i = int32_t(0u - uint32_t(n.i));
  return WriteResult(p, out, true);
}

// Follows the paths of VM_DoNeg, but the meaning depends on the type: a plain bool gets a logical
// not, while numbers get the bitwise complement of their whole part.
uint8_t* VM_DoNot(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f) {
  const int t = (word >> 16) & 0xF;
  if (!Fits(sp, t, f)) return sp;
  const int mode = (word >> 8) & 0xF;
  if (mode == 1 || mode == 2) {
    // Script-object rules: !ToBoolean as a 4-byte bool (mode 1), ~ToInt32 as a real (mode 2).
    RValue v;
    uint8_t* p = sp + StackToValue(sp, t, &v);
    if (v.kind == VALUE_UNSET) {
      JS_ThrowReferenceError(mode == 1 ? "could not find lhs variable in logical not" : "could not find lhs variable in binary not");
      return p;
    }
    if (mode == 1) {
      const int32_t b = !JS_ToBoolean(&v);
      RValue_Free(&v);
      p -= 4;
      VM_Store(p, b);
      return p;
    }
    double d = 0;
    const bool ok = ToNumber(&v, &d, "Unary ~ could not convert expr to a number");
    RValue_Free(&v);
    if (!ok) return p;
    p -= 16;
    VM_Store(p, RValue_MakeReal(double(~ToInt32(d))));
    return p;
  }
  switch (t) {
    // The fraction is dropped before the complement: 5.7 becomes ~5, which is -6. Doubles go
    // through int64 and floats through int32.
    case VT_D: VM_Store(sp, double(~Real_TruncInt64(VM_Load<double>(sp)))); return sp;
    case VT_F: VM_Store(sp, float(~Real_TruncInt32(VM_Load<float>(sp)))); return sp;
    case VT_I: VM_Store(sp, ~VM_Load<int32_t>(sp)); return sp;
    case VT_B: VM_Store(sp, int32_t(VM_Load<int32_t>(sp) == 0)); return sp;
    case VT_L: VM_Store(sp, ~VM_Load<int64_t>(sp)); return sp;
    default: break;
  }
  if (t == VT_V) {
    RValue v = VM_Load<RValue>(sp);
    const uint32_t k = v.Kind();
    // Kinds without a number or text are refused here, before ReadOperand would release the value
    // and report in its own words. The variable stays on the stack untouched.
    if (k == VALUE_ARRAY || k == VALUE_PTR || k == VALUE_UNDEFINED || (k != VALUE_REAL && k != VALUE_BOOL &&
                                                                       k != VALUE_INT32 && k != VALUE_INT64 &&
                                                                       k != VALUE_STRING)) {
      VM_Error(f, k == VALUE_ARRAY ? "DoNot :: illegal array use" : "DoNot :: Malformed variable");
      return sp;
    }
    if (k == VALUE_REAL || k == VALUE_BOOL) {
      v.val = double(~Real_TruncInt64(v.val));
      VM_Store(sp, v);
      return sp;
    }
  }
  Num n;
  NumPair held{n, n};
  uint8_t* p = sp + ReadOperand(sp, t, &n, false, SUB, 1, f);
  if (n.t < 0) return sp;
  Num out;
  out.t = n.t;
  if (n.t == VT_D) out.d = double(~Real_TruncInt64(n.d));
  else if (n.t == VT_L) out.l = ~n.l;
  else out.i = ~n.i;
  return WriteResult(p, out, true);
}

// Kinds 1 to 6 are <, <=, ==, !=, >= and >, decided from the difference d = left - right against
// g_MathEpsilon; higher kinds go to ScriptCompare. The operands are replaced by a 4-byte bool.
// Apart from the array check, pairs that have no common meaning are simply unequal, so != alone is
// true for them.
uint8_t* VM_DoSet(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f) {
  const int kind = (word >> 8) & 0xF;
  const int tr = (word >> 16) & 0xF, tl = (word >> 20) & 0xF;
  if (tr == VT_V && tl == VT_V && kind >= 1 && kind <= 6 && sp + 32 <= VM_StackFloor(f)) {
    // Fast path: two reals.
    const RValue r = VM_Load<RValue>(sp), l = VM_Load<RValue>(sp + 16);
    if (l.kind == VALUE_REAL && r.kind == VALUE_REAL) {
      const double d = l.val - r.val, e = g_MathEpsilon;
      int32_t result = 0;
      // Equal infinities subtract to NaN but must compare as equal, so that case is turned into 0.
      // With a real NaN operand the result stays 0 for all six kinds, != included.
      if (!std::isnan(d) || (std::isinf(l.val) && std::isinf(r.val))) {
        const double x = std::isnan(d) ? 0 : d;
        result = kind == 1 ? x < -e : kind == 2 ? x <= e : kind == 3 ? (x >= -e && x <= e)
               : kind == 4 ? (x < -e || x > e) : kind == 5 ? x >= -e : x > e;
      }
      // The two variables take 32 bytes, and the 4-byte result occupies the last four of them.
      VM_Store(sp + 28, result);
      return sp + 28;
    }
  }
  if (!Fits(sp, tr, f) || !Fits(sp + VM_OperandStackSize(tr), tl, f)) return sp;
  if (kind > 6) {
    RValue r, l;
    uint8_t* q = sp + StackToValue(sp, tr, &r);
    q += StackToValue(q, tl, &l);
    const int32_t b = ScriptCompare(kind, &l, &r);
    RValue_Free(&l);
    RValue_Free(&r);
    if (b < 0) return q;  // the exception unwinds; no result
    q -= 4;
    VM_Store(q, b);
    return q;
  }
  // An array is compared by identity only for equality, or with another
  // array or undefined.
  const uint32_t rk = tr == VT_V ? VM_Load<RValue>(sp).Kind() : VALUE_UNSET;
  const uint32_t lk = tl == VT_V ? VM_Load<RValue>(sp + VM_OperandStackSize(tr)).Kind() : VALUE_UNSET;
  const bool illegalArray = kind != 3 && kind != 4 &&
                            ((lk == VALUE_ARRAY && rk != VALUE_ARRAY && rk != VALUE_UNDEFINED) ||
                             (rk == VALUE_ARRAY && lk != VALUE_ARRAY && lk != VALUE_UNDEFINED));
  Num R, L;
  NumPair held{L, R};
  uint8_t* p = sp;
  p += ReadOperand(p, tr, &R, true, NOOP, 1, f);
  p += ReadOperand(p, tl, &L, true, NOOP, 2, f);
  int32_t result = 0;
  if (illegalArray) VM_Error(f, "illegal array use");  // suppressed: the result stays false

  if (!illegalArray && L.t >= 0 && R.t >= 0) {
    double d = 0;
    bool have = true;
    auto num = [](const Num& n) { return n.t == VT_D || n.t == VT_I || n.t == VT_L || n.t == VT_B; };
    // A string against a number is parsed by the number's type.
    auto parse = [&](Num& s, const Num& other) -> bool {
      const char* text = TextOf(s.s);
      const bool quiet = kind == 3 || kind == 4;
      bool ok;
      if (other.t == VT_D) {
        double v = 0;
        ok = Text_RealPrefix(text, &v);
        if (!ok && !quiet) Error_Report("unable to convert string \"%s\" to float", text);
        Drop(s);
        s.t = VT_D;
        s.d = v;
      } else if (other.t == VT_B) {
        bool v = false;
        ok = String_ParseBool(text, &v);
        if (!ok && !quiet) Error_Report("unable to convert string \"%s\" to bool", text);
        Drop(s);
        s.t = VT_B;
        s.i = v;
      } else {
        int64_t v = 0;
        ok = Text_Int64Prefix(text, &v);
        if (!ok && !quiet) Error_Report("unable to convert string \"%s\" to int64", text);
        Drop(s);
        s.t = VT_L;
        s.l = v;
      }
      return ok;
    };
    if (L.t == VT_S && R.t == VT_S) {
      // The ordering of the texts becomes a difference around 0, so strings share the epsilon
      // switch below with numbers.
      d = VM_CompareTexts(TextOf(L.s), TextOf(R.s));
    } else if ((L.t == VT_S && num(R)) || (R.t == VT_S && num(L))) {
      Num& s = L.t == VT_S ? L : R;
      const bool ok = parse(s, L.t == VT_S ? R : L);
      if (!ok && (kind == 3 || kind == 4)) {
        have = false;
        result = kind == 4;
      }
    }
    if (have && L.t == VT_U && R.t == VT_U) {
      d = double(L.l - R.l);
    } else if (have && num(L) && num(R)) {
      if ((L.t == VT_D && R.t == VT_B) || (L.t == VT_B && R.t == VT_D)) {
        // Between a real and a bool the difference is truncated to a whole number: 1.9 against
        // true leaves 0.9, which becomes 0 and counts as equal.
        d = double(Real_TruncInt32(AsD(L) - AsD(R)));
      } else if (L.t == VT_D || R.t == VT_D) {
        d = AsD(L) - AsD(R);
        if (std::isnan(d) && std::isinf(AsD(L)) && std::isinf(AsD(R))) d = 0;
      } else {
        d = double(int64_t(uint64_t(AsL(L)) - uint64_t(AsL(R))));
      }
    } else if (have && !(L.t == VT_S && R.t == VT_S)) {
      have = false;
      result = kind == 4;
    }
    if (have) {
      const double e = g_MathEpsilon;
      if (std::isnan(d)) result = 0;
      else
        switch (kind) {
          case 1: result = d < -e; break;
          case 2: result = d <= e; break;
          case 3: result = d >= -e && d <= e; break;
          case 4: result = d < -e || d > e; break;
          case 5: result = d >= -e; break;
          case 6: result = d > e; break;
          default: result = 0; break;
        }
    }
  }
  Drop(L);
  Drop(R);
  p -= 4;
  VM_Store(p, result);
  return p;
}

// The 4-byte entry grows into a 16-byte variable, hence the move down by 12. The number is stored
// as a real, which holds each int32 exactly.
uint8_t* VM_DoConvInt32ToVar(uint32_t, uint8_t* sp, const uint8_t*, VMFrame* f) {
  if (!VM_CheckPop(sp, 4, f)) return sp;
  const int32_t i = VM_Load<int32_t>(sp);
  sp -= 12;
  VM_Store(sp, RValue_MakeReal(i));
  return sp;
}

// Bits 16 to 19 give the source type and 20 to 23 the target. A variable is first refined into a
// Num, other entries go through ReadOperand, and then a string source is parsed by its target
// while numbers are converted in the last switch.
uint8_t* VM_DoConv(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f) {
  const int from = (word >> 16) & 0xF, to = (word >> 20) & 0xF;
  const int mode = (word >> 8) & 0xF;
  if (!Fits(sp, from, f)) return sp;
  if (mode == 1 || mode == 2) {
    // Bit 8: ToBoolean to a bool; bit 9: ToNumber to a real value.
    RValue v;
    uint8_t* p = sp + StackToValue(sp, from, &v);
    if (v.kind == VALUE_UNSET) {
      JS_ThrowReferenceError("could not find lhs variable on conv");
      return p;
    }
    if (mode == 1) {
      const int32_t b = JS_ToBoolean(&v);
      RValue_Free(&v);
      p -= 4;
      VM_Store(p, b);
      return p;
    }
    double d = 0;
    const bool ok = ToNumber(&v, &d, "DoConv - could not convert expr to a number");
    RValue_Free(&v);
    if (!ok) return p;
    p -= 16;
    VM_Store(p, RValue_MakeReal(d));
    return p;
  }
  // Typed conversions.
  Num n;
  RValue source{};
  bool fromValue = false;
  if (from == VT_V) {
    source = VM_Load<RValue>(sp);
    fromValue = true;
    const uint32_t k = source.Kind();
    if (source.kind == VALUE_UNSET) {
      VM_Error(f, "DoConv :1: Could not find variable");
      return sp;
    }
    if (k == VALUE_STRING && to == VT_S) {
      // The same string with one more reference: the value's reference moves.
      n.t = VT_S;
      n.s = source.pRefString;
      return WriteResult(sp + 16, n, false);
    }
    // Undefined and null are false as a bool; numeric targets reject them further down.
    if ((k == VALUE_UNDEFINED || k == VALUE_NULL) && to == VT_B) {
      VM_Store<int32_t>(sp + 12, 0);
      return sp + 12;
    }
    // Text is available for kinds that the switch below refuses, such as arrays and pointers, so
    // this has to come first.
    if (to == VT_S) {
      TextBuffer text;
      RValue_ToText(&text, &source);
      RValue_Free(&source);
      n.t = VT_S;
      n.s = RefString_Make(text.Text(), text.m_length);
      text.Free();
      return WriteResult(sp + 16, n, false);
    }
    const char* what = nullptr;
    switch (k) {
      case VALUE_REAL:
      case VALUE_BOOL: n.t = VT_D; n.d = source.val; break;
      case VALUE_INT32: n.t = VT_I; n.i = source.v32; break;
      case VALUE_INT64: n.t = VT_L; n.l = source.v64; break;
      case VALUE_OBJECT: n.t = VT_L; n.l = int64_t(reinterpret_cast<intptr_t>(source.pObj)); break;
      // The added reference belongs to n; the RValue_Free below gives up the one the variable
      // held.
      case VALUE_STRING: n.t = VT_S; n.s = source.pRefString; if (n.s) RefString_AddRef(n.s); break;
      case VALUE_UNDEFINED:
      case VALUE_NULL: what = "DoConv :1: illegal undefined/null use"; break;
      case VALUE_ARRAY: what = "DoConv :1: illegal array use"; break;
      case VALUE_PTR: what = "DoConv :1: illegal pointer use"; break;
      default: what = "DoConv :1: Malformed variable"; break;
    }
    // On an error the value is still in its slot and sp is unmoved, so the stack keeps ownership
    // of it.
    if (what) {
      VM_Error(f, "%s", what);
      return sp;
    }
    // The value leaves its stack slot here: a string that then fails to
    // parse is not released a second time with the slot when the error ends
    // the run.
    VM_UntagRange(sp, 16);
    RValue_Free(&source);
    sp += 16;
  } else {
    // keepString is true so that the text survives until the target type is known. Parsing it as a
    // real at once would lose digits of a large int64 and break the bool words.
    sp += ReadOperand(sp, from, &n, true, NOOP, 1, f);
    if (n.t < 0) return sp;
  }
  (void)fromValue;
  // A string source is parsed by the target.
  Num out;
  if (n.t == VT_S) {
    NumPair held{n, n};
    const char* text = TextOf(n.s);
    switch (to) {
      case VT_D:
      case VT_F: {
        double d = 0;
        if (!Text_RealPrefix(text, &d)) Error_Report("unable to convert string \"%s\" to float", text);
        out.t = VT_D;
        out.d = d;
        break;
      }
      case VT_I:
      case VT_L: {
        int64_t v = 0;
        if (!Text_Int64Prefix(text, &v)) Error_Report("unable to convert string \"%s\" to int64", text);
        out.t = to;
        if (to == VT_I) out.i = int32_t(v);
        else out.l = v;
        break;
      }
      case VT_B: {
        bool b = false;
        if (!String_ParseBool(text, &b)) Error_Report("unable to convert string \"%s\" to bool", text);
        out.t = VT_B;
        out.i = b;
        break;
      }
      case VT_V:
      case VT_S:
        // The reference moves from n to out. Without n.t = -1, held would release the string on
        // return while the new entry still refers to it.
        out = n;
        n.t = -1;
        return WriteResult(sp, out, to == VT_V);
      default:
        Drop(n);
        VM_Error(f, "DoConv :: Execution Error");
        return sp;
    }
    Drop(n);
    // WriteResult has no float width and would store 8 bytes for VT_D, so the 4-byte entry is
    // written here.
    if (to == VT_F) {
      sp -= 4;
      VM_Store(sp, float(out.d));
      return sp;
    }
    return WriteResult(sp, out, false);
  }
  // Numbers (d also stands for f sources; b keeps its own type).
  const bool fromFloat = from == VT_F;
  switch (to) {
    case VT_D:
      out.t = VT_D;
      // A float source is cut to a whole int32 on its way to a double, so 2.75f gives 2.0. Going
      // to VT_V, the same source keeps its fraction.
      out.d = n.t == VT_B ? (n.i ? 1.0 : 0.0) : fromFloat ? double(Real_TruncInt32(n.d)) : AsD(n);
      return WriteResult(sp, out, false);
    case VT_F:
      sp -= 4;
      VM_Store(sp, n.t == VT_B ? (n.i ? 1.0f : 0.0f) : float(AsD(n)));
      return sp;
    case VT_I:
      out.t = VT_I;
      // A real is truncated, while an int64 keeps its low 32 bits: 4294967297 becomes 1.
      out.i = n.t == VT_B ? (n.i != 0) : n.t == VT_D ? Real_TruncInt32(n.d) : int32_t(AsL(n));
      return WriteResult(sp, out, false);
    case VT_L:
      out.t = VT_L;
      out.l = n.t == VT_B ? (n.i != 0) : AsL(n);
      return WriteResult(sp, out, false);
    case VT_B:
      out.t = VT_B;
      // A real has to exceed 0.5 to be true, so 0.5 itself is false. Integers must be positive,
      // which makes -1 false as well.
      out.i = n.t == VT_B ? (n.i != 0) : n.t == VT_D ? (n.d > 0.5) : (AsL(n) > 0);
      return WriteResult(sp, out, false);
    case VT_V:
      // An int64 and a bool keep their kinds in a variable, but an int32 becomes a real.
      if (n.t == VT_L) {
        out.t = VT_L;
        out.l = n.l;
      } else if (n.t == VT_B) {
        out.t = VT_B;
        out.i = n.i != 0;
      } else {
        out.t = VT_D;
        out.d = AsD(n);
      }
      return WriteResult(sp, out, true);
    case VT_S: {
      char text[64];
      // %g prints at most six significant digits, so 1234567.0 turns into "1.23457e+06".
      if (n.t == VT_D) std::snprintf(text, sizeof text, "%g", n.d);
      else if (n.t == VT_I) std::snprintf(text, sizeof text, "%d", n.i);
      else if (n.t == VT_L) std::snprintf(text, sizeof text, "%" PRId64, n.l);
      else std::snprintf(text, sizeof text, "%s", n.i ? "true" : "false");
      out.t = VT_S;
      out.s = RefString_Make(text, int32_t(std::strlen(text)));
      return WriteResult(sp, out, false);
    }
    default:
      VM_Error(f, "DoConv :: Execution Error");
      return sp;
  }
}

namespace {
// Whether the string `top` is equal to a case test's constant as set
// compares two texts (up to the first zero byte of each): the same record,
// or the constant's bytes followed by the end of the text or a zero byte.
// (A constant's record is made from its text, which holds no zero byte: its
// size is where the comparison ends. Most texts differ in their size or
// their first byte, told without reading further.)
bool EqualsConstant(const RefString* top, const VMFastStep* step) {
  const RefString* const record = step->text;
  if (record == top) return true;
  const char* const text = TextOf(top);
  // Without a prepared record the constant is looked up by its id and compared in full.
  if (!record) return VM_CompareTexts(text, VM_StringConstant(step->id) ? VM_StringConstant(step->id) : "") == 0;
  const char* const constant = TextOf(record);
  const int32_t n = record->m_pString ? record->m_size : 0;
  const int32_t size = top && top->m_pString ? top->m_size : 0;
  // The size test comes first so that text[n] lies inside the text or on its closing zero byte.
  // For the constant "cat", "cats" fails because byte 3 is 's'. For an empty constant, n is 0 and
  // the text must be empty too.
  if (size < n || text[n] != 0 || text[0] != constant[0]) return false;
  // (a case's text is mostly short: compared here, without a call)
  if (n > 16) return std::memcmp(text + 1, constant + 1, size_t(n - 1)) == 0;
  for (int32_t j = 1; j < n; ++j)
    if (text[j] != constant[j]) return false;
  return true;
}
}  // namespace

VMFastStep* VM_RunInequalityCaseTests(VMFastStep* step, double v) { return vm_fast::RunCaseTests<4>(step, v); }

// A null entry means the table cannot decide and the caller needs another way. That happens when v
// is not a whole number the index can hold, NaN included, or when the epsilon is outside 0 to 1:
// from 1 upwards, neighbouring whole numbers would also compare equal.
VMCaseEntry VM_CaseTableEntry(const VMCaseTable* table, double v) {
  const double e = g_MathEpsilon;
  const int32_t r = vm_fast::IndexOfReal(v);
  if (!(double(r) == v) || !(e >= 0 && e < 1)) return {nullptr, 0};
  // The unsigned subtraction lets one comparison check both ends. With low = 10 and span = 5, a
  // value of 12 gives slot 2, while 8 wraps to 4294967294 and takes the miss entry.
  const uint32_t at = uint32_t(r) - uint32_t(table->low);
  return at < table->span ? table->entries[at] : table->miss;
}

// Runs a chain of string case tests without returning to the caller between them. kind 3 tests for
// equality and any other value for inequality. The string is just read, so its reference stays as
// it was.
VMFastStep* VM_RunStringCaseTests(VMFastStep* step, const RefString* top, int kind) {
  const double e = g_MathEpsilon;
  for (;;) {
    // (Set's comparison gives -1, 0 or 1; an equality of either kind reads
    // only how far it is from 0.)
    const double d = EqualsConstant(top, step) ? 0.0 : 1.0;
    // The epsilon still takes part although d is 0 or 1: an epsilon of 1 or more makes the two
    // values equal, as it would in VM_DoSet.
    const bool result = kind == 3 ? (d >= -e && d <= e) : (d < -e || d > e);
    ++g_BranchCounter;
    VMFastStep* const next = result ? step->ifTrue : step->ifFalse;
    // The chain ends when a test holds, when the next step has a different handler, or when the
    // branch counter is one short of a multiple of 4096, for example at 4095. Each test run here
    // has been counted by then, so the caller can carry on from the returned step.
    if (result || next->handler != step->handler || ((g_BranchCounter + 1) & 4095) == 0) return next;
    step = next;
  }
}
