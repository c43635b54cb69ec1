// The Number and Boolean constructors and prototypes: Number objects, the
// radix, fixed, exponential and precision texts of numbers, and the Boolean
// prototype's two methods.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Files/Code/Function.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RefString.h"
#include "Files/Javascript/Javascript.h"
#include "Files/Javascript/Javascript_Convert.h"
#include "Files/Javascript/Javascript_Exception.h"
#include "Files/Javascript/Javascript_Library.h"
#include "Files/Javascript/Javascript_Object.h"

// Builds the Number and Boolean constructors with their prototypes, and the methods hung on them.
// A Number object keeps its value in the "[[PrimitiveValue]]" property: JS_Number_Construct stores
// it, and the Number methods read it back through PrimitiveNumber. Texts then come from the
// engine's number text, from RadixText for other radixes, or from snprintf. Each Init function
// stores its prototype in a global before adding the methods, and Publish finally links the
// constructor and prototype to each other.
QBObjectBase* g_JSNumberPrototype = nullptr;

namespace {

// Routines receive "this" as a CInstance pointer, but here it may be any script object.
// reinterpret_cast does not adjust the address, so this relies on the pointer really being that of
// the QBObjectBase.
QBObjectBase* ThisObject(CInstance* self) { return reinterpret_cast<QBObjectBase*>(self); }

// The number "[[PrimitiveValue]]" of "this" holds (NaN when it holds none).
double PrimitiveNumber(CInstance* self) {
  QBObjectBase* o = ThisObject(self);
  if (!o) return std::numeric_limits<double>::quiet_NaN();
  RValue v;
  RValue_Init(&v);
  JS_GetPropertyValue(o, &v, "[[PrimitiveValue]]");
  RValue n;
  RValue_SetReal(&n, 0.0);
  double x = std::numeric_limits<double>::quiet_NaN();
  // x changes only when the property exists and converts with code 0, so a missing property or a
  // failed conversion leaves NaN.
  if (v.Kind() != VALUE_UNSET && F_JS_ToNumber(&n, &v, false) == 0) x = n.Kind() == VALUE_REAL ? n.val : RValue_ToReal(&n);
  RValue_Free(&v);
  return x;
}

void SetNumberText(RValue* result, double x) {
  char text[256];
  JS_NumberText(x, text);
  RValue_SetString(result, text);
}

bool IsUndefinedArgument(int argc, RValue* args, int i) {
  // The index is tested first, so args is not read past argc. A missing argument, undefined and an
  // unset value all count as the same.
  return i >= argc || args[i].Kind() == VALUE_UNDEFINED || args[i].Kind() == VALUE_UNSET;
}

// The radix text of a finite number. Fraction digits stop once the remaining
// fraction lies below the number's own precision, so fractions that never end
// in the radix (0.5 in radix 3) end too.
void RadixText(double x, int radix, char* out, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  size_t n = 0;
  if (x < 0) out[n++] = '-';
  const double magnitude = std::fabs(x);
  double integer = 0.0;
  double fraction = std::modf(magnitude, &integer);
  // The largest double has 1024 binary digits before the point, so 1100 places hold the integer
  // part in any radix from 2 up.
  char digits[1100];
  size_t count = 0;
  if (integer == 0.0) {
    digits[count++] = '0';
  } else {
    // Digits come out lowest first and are copied in reverse afterwards: 10 in radix 2 yields 0,
    // 1, 0, 1 and prints as "1010".
    while (integer > 0.0 && count < sizeof digits) {
      digits[count++] = kDigits[static_cast<int>(std::fmod(integer, radix))];
      integer = std::floor(integer / radix);
    }
  }
  while (count > 0 && n + 1 < size) out[n++] = digits[--count];
  if (fraction != 0.0 && n + 2 < size) {
    out[n++] = '.';
    // delta is half the gap to the next larger double. A remaining fraction below it could not
    // tell this number from its neighbour, so digits past that point carry nothing.
    double delta = 0.5 * (std::nextafter(magnitude, std::numeric_limits<double>::infinity()) - magnitude);
    // For the smallest magnitudes half the gap rounds to zero, which would switch the precision
    // test off, so the smallest positive double stands in.
    if (!(delta > 0.0)) delta = std::numeric_limits<double>::denorm_min();
    while (fraction > 0.0 && fraction >= delta && n + 1 < size) {
      fraction *= radix;
      // delta is scaled together with the fraction so that both stay in units of the current
      // digit. For 0.5 in radix 2 the first step gives digit 1 and fraction 0, and the text ends
      // as "0.1".
      delta *= radix;
      double digit = 0.0;
      fraction = std::modf(fraction, &digit);
      out[n++] = kDigits[static_cast<int>(digit)];
    }
  }
  out[n] = '\0';
}

// toString(radix)
TESSARO_BUILTIN(NumberToString) {
  // The class is tested before the value is read, since PrimitiveNumber would turn a foreign
  // object into NaN rather than an error.
  if (!JS_ClassIs(ThisObject(self), "Number")) {
    JS_ThrowTypeError("Cannot use Number.prototype.toString on an object which is not of type Number.");
    return;
  }
  const double x = PrimitiveNumber(self);
  int32_t radix = 10;
  if (argc == 1 && !IsUndefinedArgument(argc, args, 0)) {
    const double r = F_JS_ToInteger(&args[0]);
    // A value that does not fit int32_t, or NaN, becomes 0. The cast would be undefined for it,
    // and 0 fails the radix range test below, so the caller gets the RangeError.
    radix = (r >= -2147483648.0 && r <= 2147483647.0) ? static_cast<int32_t>(r) : 0;
  }
  if (radix == 10) {
    SetNumberText(result, x);
    return;
  }
  if (radix < 2 || radix > 36) {
    JS_ThrowRangeError("Number.prototype.toString radix must be between 2 and 36 inclusive.");
    return;
  }
  // RadixText takes finite numbers only. This comes after the radix test, so a bad radix raises
  // even when the number is NaN.
  if (std::isnan(x) || std::isinf(x)) {
    SetNumberText(result, x);
    return;
  }
  // The longest texts are binary ones: a sign and 1024 integer digits, or about 1074 fraction
  // digits after "0.". Both fit in 1280.
  char text[1280];
  RadixText(x, radix, text, sizeof text);
  RValue_SetString(result, text);
}

TESSARO_BUILTIN(NumberToLocaleString) {
  if (!JS_ClassIs(ThisObject(self), "Number")) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  SetNumberText(result, PrimitiveNumber(self));
}

TESSARO_BUILTIN(NumberValueOf) {
  if (!JS_ClassIs(ThisObject(self), "Number")) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  RValue_SetReal(result, PrimitiveNumber(self));
}

// The digits argument: fallback when missing (or undefined, when that counts
// as missing), else its integer; false after raising the RangeError.
bool DigitsArgument(int argc, RValue* args, bool undefinedIsMissing, double fallback, double low, double high,
                    const char* message, double* digits) {
  *digits = fallback;
  // toFixed passes false for undefinedIsMissing, so an explicit undefined goes through
  // F_JS_ToInteger there, while the other two methods use the fallback.
  if (argc >= 1 && !(undefinedIsMissing && IsUndefinedArgument(argc, args, 0))) *digits = F_JS_ToInteger(&args[0]);
  if (*digits < low || *digits > high) {
    JS_ThrowRangeError(message);
    return false;
  }
  return true;
}

TESSARO_BUILTIN(NumberToFixed) {
  double d = 0;
  if (!DigitsArgument(argc, args, false, 0, 0, 20, "Number.prototype.toFixed fraction digits should be >= 1 and <= 20",
                      &d))
    return;
  const double x = PrimitiveNumber(self);
  // From 1e21 up the engine's own number text is used instead of fixed digits, as it is for NaN.
  if (std::isnan(x) || x >= 1e21) {
    SetNumberText(result, x);
    return;
  }
  char text[256];
  // Rounding works on the exact binary value: 1.005 is stored slightly below 1.005, so two digits
  // give "1.00".
  std::snprintf(text, sizeof text, "%.*f", static_cast<int>(d), x);
  RValue_SetString(result, text);
}

TESSARO_BUILTIN(NumberToExponential) {
  double d = 5;
  if (!DigitsArgument(argc, args, true, 5, 0, 20,
                      "Number.prototype.toExponential fraction digits should be >= 1 and <= 20", &d))
    return;
  const double x = PrimitiveNumber(self);
  if (std::isnan(x)) {
    RValue_SetString(result, "NaN");
    return;
  }
  char text[256];
  // With the default of 5 digits, 12345 prints as "1.23450e+04"; the C format writes at least two
  // exponent digits.
  std::snprintf(text, sizeof text, "%.*e", static_cast<int>(d), x);
  RValue_SetString(result, text);
}

TESSARO_BUILTIN(NumberToPrecision) {
  const double x = PrimitiveNumber(self);
  // A missing precision must return here: the fallback of 0 passed below lies under the lower
  // limit of 1 and would raise the RangeError.
  if (IsUndefinedArgument(argc, args, 0)) {
    SetNumberText(result, x);
    return;
  }
  double p = 0;
  if (!DigitsArgument(argc, args, true, 0, 1, 20, "Number.prototype.toPrecision fraction digits should be > 1 and <= 20",
                      &p))
    return;
  if (std::isnan(x)) {
    RValue_SetString(result, "NaN");
    return;
  }
  char text[512];
  std::snprintf(text, sizeof text, "%.*g", static_cast<int>(p), x);
  const int length = static_cast<int>(std::strlen(text));
  // %g drops trailing zeros, and this pads a short whole number again: 5 at precision 3 prints as
  // "5" with length 1, so two decimals are asked for and the text becomes "5.00".
  if (p > length && !std::strchr(text, '.')) std::snprintf(text, sizeof text, "%.*f", static_cast<int>(p) - length, x);
  RValue_SetString(result, text);
}

TESSARO_BUILTIN(BooleanToString) {
  QBObjectBase* o = ThisObject(self);
  if (!JS_ClassIs(o, "Boolean")) {
    JS_ThrowTypeError("Boolean.toString : object is not a Boolean");
    return;
  }
  RValue v;
  RValue_Init(&v);
  JS_GetOwnProperty(o, &v, "[[PrimitiveValue]]");
  // Only an own property counts here. An object of the class without one gets this marker text,
  // while valueOf leaves its result untouched in the same case.
  if (v.Kind() == VALUE_UNSET)
    RValue_SetString(result, "unknown-bool");
  else
    RValue_SetString(result, RValue_ToReal(&v) != 0.0 ? "true" : "false");
}

TESSARO_BUILTIN(BooleanValueOf) {
  QBObjectBase* o = ThisObject(self);
  if (!JS_ClassIs(o, "Boolean")) {
    JS_ThrowTypeError("Boolean.valueOf : object is not a Boolean");
    return;
  }
  RValue v;
  RValue_Init(&v);
  JS_GetOwnProperty(o, &v, "[[PrimitiveValue]]");
  if (v.Kind() != VALUE_UNSET) RValue_SetBool(result, RValue_ToReal(&v) != 0.0);
}

// A prototype object: an ordinary object of the class with "[[PrimitiveValue]]".
QBObjectBase* NewPrototype(const char* className) {
  QBObjectBase* prototype = JS_NewPlainObjectRaw();
  prototype->m_class = className;
  return prototype;
}

void Publish(CScriptRef* constructor, QBObjectBase* prototype, const char* name) {
  // The constructor keeps the prototype in its internal slot 0, and the prototype names the
  // constructor in turn. The global entry is skipped while there is no global object.
  RValue link;
  JS_SetObject(&link, prototype);
  JS_StoreSlot(constructor, JS_InternalSlot(constructor, 0), &link, PROPERTY_HIDDEN);
  prototype->AddObject("constructor", constructor, 0);
  if (g_GlobalObject) g_GlobalObject->AddObject(name, constructor, 0);
}

}  // namespace

TESSARO_BUILTIN(JS_Number_Call) {
  if (argc < 1) {
    RValue_SetReal(result, 0.0);
    return;
  }
  RValue n;
  RValue_SetReal(&n, 0.0);
  const int code = F_JS_ToNumber(&n, &args[0], false);
  // The exception is already travelling to its handler, so raising the TypeError as well would be
  // a second one.
  if (code == JS_RESULT_UNWINDING) return;
  if (code != 0) {
    JS_ThrowTypeError("Could not convert to a number");
    return;
  }
  RValue_SetReal(result, n.Kind() == VALUE_REAL ? n.val : RValue_ToReal(&n));
}

TESSARO_BUILTIN(JS_Number_Construct) {
  double x = 0.0;
  if (argc > 0) {
    RValue n;
    RValue_SetReal(&n, 0.0);
    F_JS_ToNumber(&n, &args[0], false);
    x = n.Kind() == VALUE_REAL ? n.val : RValue_ToReal(&n);
  }
  JS_NewPlainObject(result);
  QBObjectBase* o = result->pObj;
  // The object is rooted before AddReal, and the write barrier follows the store of the prototype
  // so that the collector learns of the new reference.
  GCRootScope root(o);
  if (g_JSNumberPrototype) {
    o->m_prototype = g_JSNumberPrototype;
    GC_WriteBarrier(o, g_JSNumberPrototype);
  }
  o->m_class = "Number";
  o->AddReal("[[PrimitiveValue]]", x, 0);
}

void JS_InitNumber() {
  QBObjectBase* prototype = NewPrototype("Number");
  GCRootScope root(prototype);
  prototype->AddReal("[[PrimitiveValue]]", 0.0, 0);
  g_JSNumberPrototype = prototype;
  GC_WriteBarrier(GC_PeekRoot(), prototype);
  JS_AddMethod(prototype, "toString", &NumberToString, 0, PROPERTY_HIDDEN);
  JS_AddMethod(prototype, "toLocaleString", &NumberToLocaleString, 0, PROPERTY_HIDDEN);
  JS_AddMethod(prototype, "valueOf", &NumberValueOf, 0, PROPERTY_HIDDEN);
  JS_AddMethod(prototype, "toFixed", &NumberToFixed, 1, PROPERTY_HIDDEN);
  JS_AddMethod(prototype, "toExponential", &NumberToExponential, 1, PROPERTY_HIDDEN);
  JS_AddMethod(prototype, "toPrecision", &NumberToPrecision, 1, PROPERTY_HIDDEN);

  CScriptRef* constructor = JS_NewCFunction(&JS_Number_Call, 0, false);
  GCRootScope rootConstructor(constructor);
  // The unary plus turns the captureless lambda into a plain function pointer, which is stored as
  // void*. Code calling through m_construct must cast it back to exactly this signature. The
  // function argument is dropped and the constructor runs with a null self.
  constructor->m_construct = reinterpret_cast<void*>(
      +[](RValue* result, QBObjectBase*, CInstance* other, int argc, RValue* args) {
        JS_Number_Construct(result, nullptr, other, argc, args);
      });
  constructor->AddReal("MAX_VALUE", std::numeric_limits<double>::max(), 0);
  // denorm_min is the smallest positive double, about 4.9e-324; numeric_limits::min() would give
  // the smallest normal one, about 2.2e-308.
  constructor->AddReal("MIN_VALUE", std::numeric_limits<double>::denorm_min(), 0);
  // Taken from the bit pattern itself so that the constant carries those exact NaN bits, not just
  // some quiet NaN.
  constructor->AddReal("NaN", std::bit_cast<double>(JS_TONUMBER_FAIL_BITS), 0);
  constructor->AddReal("NEGATIVE_INFINITY", -std::numeric_limits<double>::infinity(), 0);
  constructor->AddReal("POSITIVE_INFINITY", std::numeric_limits<double>::infinity(), 0);
  Publish(constructor, prototype, "Number");
}

void JS_InitBoolean() {
  QBObjectBase* prototype = NewPrototype("Boolean");
  GCRootScope root(prototype);
  // The prototype is itself of class Boolean and holds false, so calling toString directly on it
  // gives "false" instead of raising.
  prototype->AddBool("[[PrimitiveValue]]", false, 0);
  g_JSBooleanPrototype = prototype;
  GC_WriteBarrier(GC_PeekRoot(), prototype);
  JS_AddMethod(prototype, "toString", &BooleanToString, 0, 0);
  JS_AddMethod(prototype, "valueOf", &BooleanValueOf, 0, 0);

  CScriptRef* constructor = JS_NewCFunction(&JS_Boolean_Call, 0, false);
  GCRootScope rootConstructor(constructor);
  constructor->m_construct = reinterpret_cast<void*>(
      +[](RValue* result, QBObjectBase*, CInstance* other, int argc, RValue* args) {
        JS_Boolean_Construct(result, nullptr, other, argc, args);
      });
  Publish(constructor, prototype, "Boolean");
}
