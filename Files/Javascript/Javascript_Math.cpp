// The Math object: its constants and functions over the library's number
// conversion. random spans the engine generator's [0, 32767) and round goes
// to the even neighbour through a 32-bit integer.
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "Files/Code/Function.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Javascript/Javascript.h"
#include "Files/Javascript/Javascript_Convert.h"
#include "Files/Javascript/Javascript_Exception.h"
#include "Files/Javascript/Javascript_Library.h"
#include "Files/Javascript/Javascript_Object.h"
#include "Platform/Random.h"

namespace {

// Builds the Math object and its routines. JS_InitMath fills a plain object from two tables and
// publishes it on the global object. The one-argument functions are plain double functions wrapped
// by the Unary template, while atan2, pow, max and min read their own arguments. They all convert
// through Number, and a false return there means the routine must stop at once and leave its
// result unwritten.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The argument as a number; false after raising TypeError "NoMessage".
bool Number(const RValue* value, double* out) {
  // JS_RESULT_UNWINDING means an exception is already on its way, so no second one is raised. Any
  // other nonzero code becomes the TypeError here.
  RValue n;
  RValue_SetReal(&n, 0.0);
  const int code = F_JS_ToNumber(&n, value, false);
  if (code == JS_RESULT_UNWINDING) return false;
  if (code != 0) {
    JS_ThrowTypeError("NoMessage");
    return false;
  }
  *out = n.Kind() == VALUE_REAL ? n.val : RValue_ToReal(&n);
  return true;
}

// The wrapped function is a template argument, so each instance is a distinct routine whose
// address fits the BuiltinRoutine table. A call without arguments gives NaN, and arguments after
// the first are ignored.
template <double (*F)(double)>
TESSARO_BUILTIN(Unary) {
  if (argc < 1) {
    RValue_SetReal(result, kNaN);
    return;
  }
  double x = 0;
  if (!Number(&args[0], &x)) return;
  RValue_SetReal(result, F(x));
}

double Fabs(double x) { return std::fabs(x); }
double Acos(double x) { return std::acos(x); }
double Asin(double x) { return std::asin(x); }
double Atan(double x) { return std::atan(x); }
double Ceil(double x) { return std::ceil(x); }
double Cos(double x) { return std::cos(x); }
double Exp(double x) { return std::exp(x); }
double Floor(double x) { return std::floor(x); }
double Log(double x) { return std::log(x); }
double Sin(double x) { return std::sin(x); }
double Sqrt(double x) { return std::sqrt(x); }
double Tan(double x) { return std::tan(x); }

// To the nearest integer, ties to even, through a 32-bit integer: NaN, the
// infinities and values outside the 32-bit range give 0.
double Round(double x) {
  if (std::isnan(x) || std::isinf(x)) return 0.0;
  // In the default rounding mode ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
  const double r = std::nearbyint(x);
  // The range is tested before the cast, because casting a double that does not fit int32_t is
  // undefined behaviour.
  if (r < -2147483648.0 || r > 2147483647.0) return 0.0;
  return static_cast<double>(static_cast<int32_t>(r));
}

TESSARO_BUILTIN(Atan2) {
  if (argc < 2) {
    RValue_SetReal(result, kNaN);
    return;
  }
  double y = 0, x = 0;
  if (!Number(&args[0], &y) || !Number(&args[1], &x)) return;
  RValue_SetReal(result, std::atan2(y, x));
}

// The running value starts at the identity of the comparison, so max() without arguments gives
// -Infinity and min() gives Infinity.
template <bool kMax>
TESSARO_BUILTIN(Extreme) {
  double running = kMax ? -kInfinity : kInfinity;
  for (int i = 0; i < argc; ++i) {
    double v = 0;
    if (!Number(&args[i], &v)) return;
    // Once NaN is met it stays the answer, yet later arguments are still converted first, so a
    // failing conversion among them still raises.
    if (std::isnan(running)) continue;
    if (std::isnan(v))
      running = v;
    else if (kMax ? v > running : v < running)
      running = v;
  }
  RValue_SetReal(result, running);
}

bool IsInteger(double y, int32_t* integer) {
  // The negated test also rejects NaN. With y = 2.5, t is 2, which differs from y, so the result
  // is false although *integer was written.
  const double t = std::trunc(y);
  if (!(t >= -2147483648.0 && t <= 2147483647.0)) return false;
  *integer = static_cast<int32_t>(t);
  return static_cast<double>(*integer) == y;
}

bool IsOddInteger(double y) {
  int32_t i = 0;
  return IsInteger(y, &i) && (i & 1) != 0;
}

double Power(double x, double y) {
  // The special cases come before std::pow because it answers some differently: it gives 1 for a
  // base of 1 with a NaN exponent, and for 1 or -1 with an infinite exponent, where this function
  // gives NaN.
  if (std::isnan(y)) return kNaN;
  if (y == 0.0) return 1.0;
  if (std::isnan(x)) return kNaN;
  if (std::isinf(y)) {
    const double a = std::fabs(x);
    if (a > 1) return y > 0 ? kInfinity : 0.0;
    if (a == 1) return kNaN;
    return y > 0 ? 0.0 : kInfinity;
  }
  if (x == kInfinity) return y > 0 ? kInfinity : 0.0;
  if (x == -kInfinity) {
    if (y > 0) return IsOddInteger(y) ? -kInfinity : kInfinity;
    return IsOddInteger(y) ? -0.0 : 0.0;
  }
  // -0.0 == 0.0 is true, so only the sign bit separates the zeros. Negative zero keeps its sign
  // for odd exponents: -0 to the power 3 is -0, and to the power -3 it is -Infinity.
  if (x == 0.0 && !std::signbit(x)) return y > 0 ? 0.0 : kInfinity;
  if (x == 0.0) {
    if (y > 0) return IsOddInteger(y) ? -0.0 : 0.0;
    return IsOddInteger(y) ? -kInfinity : kInfinity;
  }
  int32_t integer = 0;
  // A negative base with a fractional exponent has no real result: -8 to the power 0.5 gives NaN.
  if (x < 0 && !IsInteger(y, &integer)) return kNaN;
  return std::pow(x, y);
}

TESSARO_BUILTIN(Pow) {
  if (argc < 2) {
    RValue_SetReal(result, kNaN);
    return;
  }
  double x = 0, y = 0;
  if (!Number(&args[1], &y) || !Number(&args[0], &x)) return;
  RValue_SetReal(result, Power(x, y));
}

TESSARO_BUILTIN(RandomValue) { RValue_SetReal(result, Random_Real(32767.0)); }

}  // namespace

void JS_InitMath() {
  RValue math;
  RValue_Init(&math);
  JS_NewPlainObject(&math);
  QBObjectBase* o = math.pObj;
  // The new object is reachable only from this local, so it stays rooted while the constants and
  // method objects are allocated.
  GCRootScope root(o);
  o->m_class = "Math";
  static constexpr struct {
    const char* name;
    double value;
  } kConstants[] = {
      {"E", 2.718281828459045},       {"LN10", 2.302585092994046},   {"LN2", 0.6931471805599453},
      {"LOG2E", 1.4426950408889634},  {"LOG10E", 0.4342944819032518}, {"PI", 3.141592653589793},
      {"SQRT1_2", 0.7071067811865476}, {"SQRT2", 1.4142135623730951},
  };
  for (const auto& c : kConstants) o->AddReal(c.name, c.value, 0);
  static constexpr struct {
    const char* name;
    BuiltinRoutine routine;
  } kFunctions[] = {
      {"abs", &Unary<Fabs>},   {"acos", &Unary<Acos>},     {"asin", &Unary<Asin>},   {"atan", &Unary<Atan>},
      {"atan2", &Atan2},       {"ceil", &Unary<Ceil>},     {"cos", &Unary<Cos>},     {"exp", &Unary<Exp>},
      {"floor", &Unary<Floor>}, {"log", &Unary<Log>},      {"max", &Extreme<true>},  {"min", &Extreme<false>},
      {"pow", &Pow},           {"random", &RandomValue},   {"round", &Unary<Round>}, {"sin", &Unary<Sin>},
      {"sqrt", &Unary<Sqrt>},  {"tan", &Unary<Tan>},
  };
  for (const auto& f : kFunctions) JS_AddMethod(o, f.name, f.routine, 0, 0);
  if (g_GlobalObject) g_GlobalObject->AddObject("Math", o, 0);
}
