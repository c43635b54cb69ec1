// The library's comparisons: abstract equality (==), the relational
// comparison (<) and strict equality (===).
#include <cmath>
#include <cstring>

#include "Files/Code/Error.h"
#include "Files/Code/QBObject.h"
#include "Files/Javascript/Javascript_Convert.h"
#include "Files/Javascript/Javascript_Exception.h"
#include "Files/Javascript/Javascript_Object.h"
#include "Files/Javascript/Javascript_UTF16String.h"

namespace {

// Compares two script values loosely, by order or strictly. The loose and ordering comparisons
// wrap both values in Operand, which starts as a borrowed copy and owns only what a conversion
// puts in its place, so an early return releases the right values. Loose equality converts one
// side at a time and looks again until a rule decides, while ordering turns both sides into
// primitives first. Strict equality runs no valueOf or toString.
bool IsNumber(const RValue* v) {
  const uint32_t k = v->Kind();
  return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64;
}

double NumberOf(const RValue* v) {
  switch (v->Kind()) {
    case VALUE_INT32: return v->v32;
    case VALUE_INT64: return static_cast<double>(v->v64);
    default: return v->val;
  }
}

const char* TextOf(const RValue* v) {
  const char* s = RValue_GetString(v);
  return s ? s : "";
}

// An operand of a comparison: the caller's value, or a converted one it owns.
class Operand {
 public:
  // A plain copy that holds no reference of its own: m_owned stays false, so the caller's value is
  // not freed here. Copying an Operand is deleted because two owners would free the same converted
  // value.
  explicit Operand(const RValue* v) : m_value(*v) {}
  ~Operand() { Release(); }
  Operand(const Operand&) = delete;
  Operand& operator=(const Operand&) = delete;

  const RValue* Get() const { return &m_value; }
  // Takes over a converted value (the previous one released when owned).
  void Replace(const RValue& converted) {
    Release();
    m_value = converted;
    m_owned = true;
  }

 private:
  void Release() {
    if (m_owned) RValue_Free(&m_value);
    m_owned = false;
  }
  RValue m_value;
  bool m_owned = false;
};

// Converts an operand to a number; false when the conversion failed.
bool ToNumberOperand(Operand& op) {
  RValue n;
  RValue_Init(&n);
  if (F_JS_ToNumber(&n, op.Get(), false) != JS_RESULT_DONE) return false;
  op.Replace(n);
  return true;
}

// Converts an operand to a primitive; the conversion's code.
int ToPrimitiveOperand(Operand& op) {
  RValue p;
  RValue_Init(&p);
  const int code = F_JS_ToPrimitive(&p, op.Get(), VALUE_REAL);
  if (code == JS_RESULT_DONE) op.Replace(p);
  else RValue_Free(&p);
  return code;
}

int Finish(RValue* result, bool equal) {
  RValue_SetReal(result, equal ? 1.0 : 0.0);
  return JS_RESULT_DONE;
}

int Fail(const char* message) {
  JS_ThrowTypeError(message);
  return JS_RESULT_FAILED;
}

}  // namespace

// Each pass either returns or replaces one operand with a simpler kind, so the loop ends. For true
// == "1" the bool becomes 1, the next pass turns the text into 1, and the third compares two
// numbers and gives 1.
int JS_AbstractEquals(RValue* result, const RValue* x0, const RValue* y0) {
  Operand x(x0), y(y0);
  for (;;) {
    const RValue* a = x.Get();
    const RValue* b = y.Get();
    const uint32_t ka = a->Kind(), kb = b->Kind();
    // This has to come before the same-kind switch, whose default would call two reals unequal.
    if (IsNumber(a) && IsNumber(b)) {
      const double p = NumberOf(a), q = NumberOf(b);
      if (std::isnan(p) || std::isnan(q)) return Finish(result, false);
      return Finish(result, p == q);
    }
    if (ka == kb) {
      switch (ka) {
        case VALUE_STRING: return Finish(result, std::strcmp(TextOf(a), TextOf(b)) == 0);
        case VALUE_UNDEFINED:
        case VALUE_NULL: return Finish(result, true);
        case VALUE_OBJECT: return Finish(result, a->pObj == b->pObj);
        case VALUE_BOOL: return Finish(result, a->val == b->val);
        default: return Finish(result, false);
      }
    }
    if ((ka == VALUE_UNDEFINED && kb == VALUE_NULL) || (ka == VALUE_NULL && kb == VALUE_UNDEFINED))
      return Finish(result, true);
    if (IsNumber(a) && kb == VALUE_STRING) {
      if (!ToNumberOperand(y)) return Fail("Failed to convert right-hand-side of == to a number.");
      continue;
    }
    if (ka == VALUE_STRING && IsNumber(b)) {
      if (!ToNumberOperand(x)) return Fail("Failed to convert left-hand-side of == to a number.");
      continue;
    }
    if (ka == VALUE_BOOL) {
      if (!ToNumberOperand(x)) return Fail("Failed to convert left-hand-side of == to a number.");
      continue;
    }
    if (kb == VALUE_BOOL) {
      if (!ToNumberOperand(y)) return Fail("Failed to convert right-hand-side of == to a number.");
      continue;
    }
    if ((ka == VALUE_STRING || IsNumber(a)) && kb == VALUE_OBJECT) {
      const int code = ToPrimitiveOperand(y);
      // The exception is already on its way, so Fail must not raise a TypeError on top of it.
      if (code == JS_RESULT_UNWINDING) return code;
      if (code != JS_RESULT_DONE) return Fail("Failed to convert right-hand-side of == to a primitive.");
      continue;
    }
    if (ka == VALUE_OBJECT && (kb == VALUE_STRING || IsNumber(b))) {
      int code = ToPrimitiveOperand(x);
      if (code == JS_RESULT_FAILED) code = ToPrimitiveOperand(x);
      if (code == JS_RESULT_UNWINDING) return code;
      if (code != JS_RESULT_DONE) return Fail("Failed to convert left-hand-side of == to a primitive.");
      continue;
    }
    // Pairs that no rule converts end here: null == 0 gives 0, although F_JS_ToNumber would turn
    // null into 0.
    return Finish(result, false);
  }
}

int JS_AbstractRelational(RValue* result, const RValue* x0, const RValue* y0, bool leftFirst) {
  RValue_SetReal(result, 0.0);
  Operand x(x0), y(y0);
  Operand* first = leftFirst ? &x : &y;
  Operand* second = leftFirst ? &y : &x;
  // Conversion may run valueOf or toString, so leftFirst decides whose script runs first. The
  // question stays x < y either way.
  for (Operand* op : {first, second}) {
    const int code = ToPrimitiveOperand(*op);
    if (code == JS_RESULT_UNWINDING) return code;
    if (code != JS_RESULT_DONE) return Fail("Comparison failed to convert left argument to primitive value.");
  }
  const RValue* a = x.Get();
  const RValue* b = y.Get();
  // Text order applies only when both are strings: "10" < "9" gives 1 because '1' comes before
  // '9', while 10 < "9" compares numbers and gives 0.
  if (a->Kind() == VALUE_STRING && b->Kind() == VALUE_STRING) {
    const char* p = TextOf(a);
    const char* q = TextOf(b);
    const size_t np = std::strlen(p), nq = std::strlen(q);
    // If y equals x or is a prefix of it, x is not less; if x is a proper prefix of y, it is, so
    // "ab" < "abc" gives 1. The loop below is left with texts that differ before either one ends.
    if (nq <= np && std::memcmp(p, q, nq) == 0) return Finish(result, false);
    if (np <= nq && std::memcmp(p, q, np) == 0) return Finish(result, true);
    for (;;) {
      const uint32_t cp = JS_UTF8_NextCodePoint(&p);
      const uint32_t cq = JS_UTF8_NextCodePoint(&q);
      if (cp == 0 || cq == 0) break;
      if (cp != cq) return Finish(result, cp < cq);
    }
    Error_Report("I don't think we should get here...");
    return Finish(result, true);
  }
  RValue nx, ny;
  // Preset because F_JS_ToNumber leaves its output alone for kinds it does not know.
  RValue_SetReal(&nx, 0.0);
  RValue_SetReal(&ny, 0.0);
  F_JS_ToNumber(&nx, a, false);
  F_JS_ToNumber(&ny, b, false);
  const double p = NumberOf(&nx), q = NumberOf(&ny);
  // 1 < "abc" ends here, since the text reads as NaN. Undefined lets the caller tell this from a
  // plain 0.
  if (std::isnan(p) || std::isnan(q)) {
    RValue_SetUndefined(result);
    return JS_RESULT_DONE;
  }
  if (p == q) return Finish(result, false);
  if (p == HUGE_VAL) return Finish(result, false);
  if (q == HUGE_VAL) return Finish(result, true);
  if (q == -HUGE_VAL) return Finish(result, false);
  if (p == -HUGE_VAL) return Finish(result, true);
  return Finish(result, p < q);
}

// Bool is grouped with the numbers, so JS_StrictEquals takes true and 1 to its numeric branch.
bool JS_DifferentTypes(uint32_t a, uint32_t b) {
  auto group = [](uint32_t k) {
    return (k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL) ? uint32_t(VALUE_REAL) : k;
  };
  return group(a) != group(b);
}

bool JS_StrictEquals(const RValue* x, const RValue* y) {
  const uint32_t kx = x->Kind(), ky = y->Kind();
  if (JS_DifferentTypes(kx, ky)) return false;
  // Past the group test only the numeric kinds can still differ between x and y, so switching on
  // kx alone is enough.
  switch (kx) {
    case VALUE_UNDEFINED:
    case VALUE_NULL:
      return true;
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: {
      const double p = RValue_ToReal(x), q = RValue_ToReal(y);
      if (std::isnan(p) || std::isnan(q)) return false;
      return p == q;
    }
    case VALUE_STRING:
      return std::strcmp(TextOf(x), TextOf(y)) == 0;
    case VALUE_OBJECT:
      return x->pObj == y->pObj;
    default:
      return false;
  }
}
