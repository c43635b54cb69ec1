// Conversions of any value to number, integer, string, primitive, object and bool.
#include "Files/Javascript/Javascript_Convert.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Files/Code/CompiledCode.h"
#include "Files/Code/Error.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/VM_Variables.h"
#include "Files/Javascript/Javascript_Call.h"
#include "Files/Javascript/Javascript_Object.h"
#include "Files/Javascript/Javascript_UTF16String.h"
#include "Platform/Console.h"

// Turns script values into numbers, integers, text, primitives, objects or bools by switching on
// their kind. Objects take a detour: F_JS_ToPrimitive settles the hint, JS_Object_DefaultValue
// calls the object's own valueOf and toString, and the primitive that comes back goes through the
// number or text conversion again. Because that can run script, the result codes matter. This
// shared value is what undefined converts to, so a conversion made before it is filled in gives 0.
RValue g_JSGlobalNaN = {{0}, 0, VALUE_REAL};

namespace {

// The NaN of a text that is not a number (the argument readers test for these bits).
constexpr uint64_t kFailNaNBits = 0x7FFFFFFFFFFFFFFFull;
constexpr double kTwo32 = 4294967296.0;
constexpr double kTwo63 = 9223372036854775808.0;

bool IsNumberKind(uint32_t k) { return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64; }

// The default branch reads val, so pass only number kinds. An int64 beyond 2^53 may be rounded.
double NumberOf(const RValue* v) {
  switch (v->Kind()) {
    case VALUE_INT32: return v->v32;
    case VALUE_INT64: return static_cast<double>(v->v64);
    default: return v->val;
  }
}

// Skips white space code points; returns the position of the first other one.
const char* SkipWhiteSpace(const char* p) {
  for (;;) {
    // The position is kept from before the decode, because decoding moves p past the code point.
    // At the end of the text this returns the terminator, which TextToNumber tests for.
    const char* at = p;
    const uint32_t cp = JS_UTF8_NextCodePoint(&p);
    if (cp == 0 || !JS_IsWhiteSpace(cp)) return at;
  }
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// The number in a text, as the library reads it.
void TextToNumber(const char* text, RValue* out, bool keepInt64) {
  const double fail = std::bit_cast<double>(kFailNaNBits);
  // Empty text, and text of nothing but white space, reads as 0 and not as NaN.
  if (!text || !*text) return RValue_SetReal(out, 0.0);
  const char* p = SkipWhiteSpace(text);
  if (!*p) return RValue_SetReal(out, 0.0);

  const char* end = p;
  double d = 0.0;
  // Hex needs at least one digit after the prefix: "0x" alone fails, while "0x1F" gives 1 * 16 +
  // 15 = 31. Radix_IsDigit refuses the terminator, so the scan stops at the end of the text.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    uint64_t v = 0;
    end = p + 2;
    while (Radix_IsDigit(static_cast<unsigned char>(*end), 16)) v = v * 16 + uint64_t(Radix_DigitValue(*end++, 16));
    if (end == p + 2) return RValue_SetReal(out, fail);
    if (*SkipWhiteSpace(end)) return RValue_SetReal(out, fail);
    // Larger values, and every hex value when keepInt64 is set, come out as int64 and not real, so
    // readers of the result must look at its kind.
    if (v > 2147483647u || keepInt64) return RValue_SetInt64(out, static_cast<int64_t>(v));
    return RValue_SetReal(out, static_cast<double>(v));
  }
  char* parsed = const_cast<char*>(p);
  if (StartsWith(p, "Infinity")) {
    d = HUGE_VAL;
    end = p + 8;
  } else if (p[0] == '-' && StartsWith(p, "-Infinity")) {
    d = -HUGE_VAL;
    end = p + 9;
  } else if (p[0] == '+' && StartsWith(p, "+Infinity")) {
    d = HUGE_VAL;
    end = p + 9;
  } else if (p[0] == '-' || p[0] == '+' || p[0] == '.' || (p[0] >= '0' && p[0] <= '9')) {
    d = std::strtod(p, &parsed);
    end = parsed;
  }
  // Only white space may follow the number: "12 " gives 12, while "12px" stops at the p and fails.
  // "abc" matched no branch above, so end still points at its first letter and it fails here too.
  if (*SkipWhiteSpace(end)) return RValue_SetReal(out, fail);
  RValue_SetReal(out, d);
}

QBObjectBase* ObjectOf(const RValue* v) { return v->Kind() == VALUE_OBJECT ? v->pObj : nullptr; }

// Hint kinds: true for number.
bool PrefersNumber(const RValue* value, uint32_t hint) {
  if (IsNumberKind(hint)) return true;
  if (hint == VALUE_STRING) return false;
  return !JS_ClassIs(ObjectOf(value), "Date");
}

}  // namespace

bool Real_IsInfOrNaN(double d) {
  return (std::bit_cast<uint64_t>(d) & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

// ---------------------------------------------------------------------------
// Number

int F_JS_ToNumber(RValue* out, const RValue* in, bool keepInt64) {
  switch (in->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      RValue_SetReal(out, in->val);
      return JS_RESULT_DONE;
    case VALUE_INT32:
      RValue_SetReal(out, in->v32);
      return JS_RESULT_DONE;
    case VALUE_INT64:
      RValue_SetReal(out, static_cast<double>(in->v64));
      return JS_RESULT_DONE;
    case VALUE_NULL:
      RValue_SetReal(out, 0.0);
      return JS_RESULT_DONE;
    case VALUE_UNDEFINED:
      *out = g_JSGlobalNaN;
      return JS_RESULT_DONE;
    case VALUE_STRING:
      TextToNumber(RValue_GetString(in), out, keepInt64);
      return JS_RESULT_DONE;
    case VALUE_OBJECT: {
      QBObjectBase* o = in->pObj;
      // An instance converts to its id without a script call; the valueOf and toString route is
      // for other objects.
      if (o && o->m_kind == OBJECT_KIND_INSTANCE) {
        RValue_SetReal(out, g_VMWorld.instanceId(reinterpret_cast<const CInstance*>(o)));
        return JS_RESULT_DONE;
      }
      RValue primitive;
      RValue_Init(&primitive);
      const int code = F_JS_ToPrimitive(&primitive, in, VALUE_REAL);
      if (code != JS_RESULT_DONE) return code;
      const int result = F_JS_ToNumber(out, &primitive, keepInt64);
      RValue_Free(&primitive);
      return result;
    }
    default:
      // An unknown kind counts as done but leaves out unwritten, which is why F_JS_ToInteger and
      // Modulo32 preset their number to 0.
      return JS_RESULT_DONE;
  }
}

double F_JS_ToInteger(const RValue* value) {
  RValue n;
  RValue_SetReal(&n, 0.0);
  F_JS_ToNumber(&n, value, false);
  const double x = n.Kind() == VALUE_REAL ? n.val : NumberOf(&n);
  if (std::isnan(x)) return 0.0;
  // Infinities and zero pass through as they are, negative zero with its sign; -3.7 goes on to
  // trunc and gives -3.
  if (std::isinf(x) || x == 0.0) return x;
  return std::trunc(x);
}

namespace {
// The number modulo 2^32 as an unsigned value (0 for NaN, infinities, zero
// and magnitudes of 2^63 or more).
int Modulo32(const RValue* value, uint32_t* out) {
  RValue n;
  RValue_SetReal(&n, 0.0);
  const int code = F_JS_ToNumber(&n, value, false);
  if (code != JS_RESULT_DONE) return code;
  // Hex text above 2147483647 arrives as int64: "0xFFFFFFFF" keeps its low 32 bits, 4294967295,
  // which F_JS_ToInt32 turns into -1.
  if (n.Kind() == VALUE_INT64) {
    *out = static_cast<uint32_t>(n.v64);
    return JS_RESULT_DONE;
  }
  const double x = NumberOf(&n);
  if (Real_IsInfOrNaN(x) || x == 0.0) {
    *out = 0;
    return JS_RESULT_DONE;
  }
  // The cast to int64 is defined only while the truncated value fits, hence the 2^63 limit. Going
  // through int64 makes negatives wrap: -1 becomes 4294967295.
  const double t = std::trunc(x);
  *out = std::fabs(t) >= kTwo63 ? 0u : static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(t)));
  return JS_RESULT_DONE;
}
}  // namespace

int F_JS_ToInt32(RValue* result, const RValue* value) {
  uint32_t u = 0;
  const int code = Modulo32(value, &u);
  if (code != JS_RESULT_DONE) return code;
  // The upper half of the unsigned range stands for negatives: 4294967295 - 4294967296 = -1, while
  // 2147483647 stays as it is.
  RValue_SetReal(result, u >= 0x80000000u ? double(u) - kTwo32 : double(u));
  return JS_RESULT_DONE;
}

int F_JS_ToUint32(RValue* result, const RValue* value) {
  uint32_t u = 0;
  const int code = Modulo32(value, &u);
  if (code != JS_RESULT_DONE) return code;
  RValue_SetReal(result, double(u));
  return JS_RESULT_DONE;
}

// ---------------------------------------------------------------------------
// String

void JS_NumberText(double d, char* out) {
  if (std::isnan(d)) {
    std::strcpy(out, "NaN");
    return;
  }
  // Negative zero compares equal to 0.0 too, so it is written without a sign.
  if (d == 0.0) {
    std::strcpy(out, "0");
    return;
  }
  if (std::isinf(d)) {
    std::strcpy(out, d > 0 ? "Infinity" : "-Infinity");
    return;
  }
  // The shortest digits that read back as the same double, as "D.DDDDe+XX".
  char sci[64];
  // One byte is held back for the terminator. 1234.5 gives "1.2345e+03", from which digits becomes
  // "12345", n 5 and decpt 4.
  const auto r = std::to_chars(sci, sci + sizeof sci - 1, d, std::chars_format::scientific);
  *r.ptr = '\0';
  const char* s = sci;
  char* b = out;
  if (*s == '-') {
    *b++ = '-';
    ++s;
  }
  char digits[32];
  int n = 0;
  for (; *s && *s != 'e'; ++s)
    if (*s != '.') digits[n++] = *s;
  digits[n] = '\0';
  const int exponent = *s == 'e' ? std::atoi(s + 1) : 0;
  int decpt = exponent + 1;  // digits before the decimal point

  // The upper limit for plain form depends on the digit count: 100000 has n 1 and decpt 6 and
  // stays plain, while 1000000 has decpt 7, above 6, and becomes "1e06". At the low end 0.00025
  // (decpt -3) stays plain and 0.000025 (decpt -4) becomes "2.5e-05".
  if (decpt <= -4 || decpt > n + 5) {
    // d.ddde-XX with at least two exponent digits.
    *b++ = digits[0];
    if (n > 1) {
      *b++ = '.';
      std::memcpy(b, digits + 1, size_t(n - 1));
      b += n - 1;
    }
    *b++ = 'e';
    int e = decpt - 1;
    if (e < 0) {
      *b++ = '-';
      e = -e;
    }
    if (e < 10) *b++ = '0';
    b = std::to_chars(b, b + 8, e).ptr;
    *b = '\0';
  } else if (decpt <= 0) {
    *b++ = '0';
    *b++ = '.';
    // 0.00025 has digits "25" and decpt -3, so three zeros follow the point. The copy of n + 1
    // bytes brings the terminator along.
    for (; decpt < 0; ++decpt) *b++ = '0';
    std::memcpy(b, digits, size_t(n) + 1);
  } else {
    for (int i = 0; i < n; ++i) {
      *b++ = digits[i];
      // The point is written only if digits remain after it: 1234.5 gets one after the 4, while 12
      // gets none.
      if (i + 1 == decpt && i + 1 < n) *b++ = '.';
    }
    // 1200 has digits "12" and decpt 4, so two zeros are added.
    for (int i = n; i < decpt; ++i) *b++ = '0';
    *b = '\0';
  }
}

int F_JS_ToString(RValue* result, const RValue* value) {
  switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64: {
      char text[256];
      JS_NumberText(NumberOf(value), text);
      RValue_InitString(result, text);
      return JS_RESULT_DONE;
    }
    case VALUE_STRING:
      if (result != value) RValue_Copy(result, value);
      return JS_RESULT_DONE;
    case VALUE_UNDEFINED:
      RValue_InitString(result, "undefined");
      return JS_RESULT_DONE;
    case VALUE_NULL:
      RValue_InitString(result, "null");
      return JS_RESULT_DONE;
    case VALUE_BOOL:
      RValue_InitString(result, value->val != 0.0 ? "true" : "false");
      return JS_RESULT_DONE;
    case VALUE_OBJECT: {
      RValue primitive;
      RValue_Init(&primitive);
      const int code = F_JS_ToPrimitive(&primitive, value, VALUE_STRING);
      if (code != JS_RESULT_DONE) {
        RValue_Free(&primitive);
        return code;
      }
      const int r = F_JS_ToString(result, &primitive);
      RValue_Free(&primitive);
      return r;
    }
    default:
      RValue_InitString(result, "[[unknown]]");
      return JS_RESULT_DONE;
  }
}

// ---------------------------------------------------------------------------
// Primitive

int F_JS_ToPrimitive(RValue* result, const RValue* value, uint32_t hint) {
  if (JS_IsPrimitive(value)) {
    if (result != value) RValue_Copy(result, value);
    return JS_RESULT_DONE;
  }
  if (value->Kind() == VALUE_OBJECT) {
    // The hint is settled here and passed on as an explicit kind, so JS_Object_DefaultValue does
    // not ask for the Date class again.
    if (!PrefersNumber(value, hint)) return JS_Object_DefaultValue(value->pObj, result, VALUE_STRING);
    return JS_Object_DefaultValue(value->pObj, result, VALUE_REAL);
  }
  Error_Report("unhandled type for F_JS_ToPrimitive (%d)", static_cast<int>(value->Kind()));
  return JS_RESULT_FAILED;
}

int JS_Object_DefaultValue(QBObjectBase* object, RValue* result, uint32_t hint) {
  RValue holder;
  JS_SetObject(&holder, object);
  const char* order[2] = {"valueOf", "toString"};
  if (!PrefersNumber(&holder, hint)) {
    order[0] = "toString";
    order[1] = "valueOf";
  }
  // A method that is not callable, or that returns an object, hands over to the next name. If
  // neither gives a primitive, the call fails with result unwritten.
  for (const char* name : order) {
    RValue method;
    RValue_Init(&method);
    JS_GetPropertyValue(object, &method, name);
    if (JS_IsCallable(&method)) {
      RValue got;
      RValue_SetUndefined(&got);
      const int code = JS_Call(object, &got, &method, 0, nullptr);
      RValue_Free(&method);
      // Stop at once: the second method must not run while an exception is being delivered.
      if (code == JS_RESULT_UNWINDING) {
        RValue_Free(&got);
        return JS_RESULT_UNWINDING;
      }
      if (JS_IsPrimitive(&got)) {
        *result = got;  // the call's own value moves into the result
        return JS_RESULT_DONE;
      }
      RValue_Free(&got);
    } else {
      RValue_Free(&method);
    }
  }
  return JS_RESULT_FAILED;
}

// ---------------------------------------------------------------------------
// Object and bool

int F_JS_ToObject(RValue* result, const RValue* value) {
  BuiltinRoutine construct = nullptr;
  switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64: construct = &JS_Number_Construct; break;
    case VALUE_STRING: construct = &JS_String_Construct; break;
    case VALUE_BOOL: construct = &JS_Boolean_Construct; break;
    case VALUE_OBJECT:
      if (result != value) RValue_Copy(result, value);
      return JS_RESULT_DONE;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
      return JS_RESULT_FAILED;
    default:
      Error_Report("unhandled type (%d) for F_JS_ToObject", static_cast<int>(value->Kind()));
      return JS_RESULT_FAILED;
  }
  RValue argument = *value;  // bitwise: the caller keeps its references
  RValue made;
  // Starting from undefined lets the kind check below catch a constructor that made no object;
  // result is written only after that check.
  RValue_SetUndefined(&made);
  construct(&made, nullptr, nullptr, 1, &argument);
  if (made.Kind() != VALUE_OBJECT) {
    RValue_Free(&made);
    return JS_RESULT_FAILED;
  }
  *result = made;
  return JS_RESULT_DONE;
}

int F_JS_ToObjectIfObject(RValue* result, const RValue* value) {
  switch (value->Kind()) {
    // Assigned directly and not through RValue_Copy as in F_JS_ToObject, so the result shares the
    // caller's reference and must not be released as a second one.
    case VALUE_OBJECT:
      *result = *value;
      return JS_RESULT_DONE;
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
      g_ReleaseConsole->Output("should be converting this to a Boolean or Number but they don't exist yet\n");
      return JS_RESULT_FAILED;
    case VALUE_STRING:
      g_ReleaseConsole->Output("should be converting this to a String but they don't exist yet\n");
      return JS_RESULT_FAILED;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
      return JS_RESULT_FAILED;
    default:
      Error_Report("unhandled type for F_JS_ToObject");
      return JS_RESULT_FAILED;
  }
}

bool JS_ToBoolean(const RValue* value) {
  switch (value->Kind()) {
    case VALUE_REAL: return !(value->val == 0.0 || std::isnan(value->val));
    case VALUE_INT32: return value->v32 != 0;
    case VALUE_INT64: return value->v64 != 0;
    case VALUE_UNDEFINED:
    case VALUE_NULL: return false;
    case VALUE_STRING: {
      const char* s = RValue_GetString(value);
      // Only emptiness counts, so "0" and "false" are both true.
      return s && *s;
    }
    case VALUE_BOOL: return value->val != 0.0;
    case VALUE_OBJECT: return true;
    default:
      Error_Report("unhandled type (%d) for JS_ToBoolean", static_cast<int>(value->Kind()));
      return false;
  }
}
