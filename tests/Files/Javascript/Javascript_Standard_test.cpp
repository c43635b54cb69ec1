// The Number, Boolean, Math, Error and JSON parts of the standard library and
// the resource object.
#include <bit>
#include <cmath>
#include <limits>

#include "Files/Code/RefString.h"
#include "Files/Javascript/Javascript.h"
#include "Files/Javascript/Javascript_Library.h"
#include "Files/Script/Script.h"
#include "JSFixture.h"
#include "Platform/Random.h"

namespace {

// Drives the built-in objects by fetching their methods by name from the global object or a
// prototype and calling the native function behind them. Invoke makes the call and passes its
// result to Keep, while Thrown wraps Invoke in a catching frame and turns the pending exception
// into text. Constructors are called directly as C++ functions, with the result value set to
// undefined first. The date and regular expression fixtures further down derive from this class
// and add their own ways to build objects and read results.
class JSStandardTest : public JSPrototypesTest {
 protected:
  // Returns null when the name is missing or holds something other than an object, so callers that
  // go on to use the pointer assert on it first.
  QBObjectBase* Global(const char* name) {
    RValue v = Get(g_GlobalObject, name);
    return v.Kind() == VALUE_OBJECT ? v.pObj : nullptr;
  }
  // Calls the method the holder has under the name with "this".
  RValue Invoke(QBObjectBase* holder, const char* name, std::vector<RValue> args, QBObjectBase* self = nullptr) {
    // The method comes from holder and "this" is passed separately as self. A prototype's method
    // can thus be run on an object of the wrong type to test its refusal.
    RValue method = Get(holder, name);
    EXPECT_TRUE(method.Kind() == VALUE_OBJECT && JS_IsFunctionObject(method.pObj)) << name;
    RValue result;
    RValue_SetUndefined(&result);
    // The expectation above does not end the function, so the condition is tested again before the
    // cast. When the method is missing the result stays undefined.
    if (method.Kind() == VALUE_OBJECT && JS_IsFunctionObject(method.pObj))
      static_cast<CScriptRef*>(method.pObj)
          ->m_callBuiltin(&result, reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(self),
                          int(args.size()), args.data());
    return Keep(result);
  }
  // The same under a catching frame: "Kind: message" of what it threw, or "".
  std::string Thrown(QBObjectBase* holder, const char* name, std::vector<RValue> args, QBObjectBase* self = nullptr) {
    TestFrame f;
    f.Try(8, -1);
    // The frame has to be current while the method runs, so that an error ends up as the pending
    // exception. It is a local variable, so the pointer is cleared again before this function
    // returns.
    g_VMCurrentFrame = &f.frame;
    // Drops an exception left by an earlier call, which would otherwise be reported as thrown by
    // this one.
    JS_ResetExceptionState();
    Invoke(holder, name, std::move(args), self);
    g_VMCurrentFrame = nullptr;
    if (g_JSPendingException.Kind() != VALUE_OBJECT) return "";
    std::string text =
        Text(Get(g_JSPendingException.pObj, "name")) + ": " + Text(Get(g_JSPendingException.pObj, "message"));
    // The name and message are copied out before this, since the pending exception is given up
    // here.
    JS_ResetExceptionState();
    return text;
  }
  QBObjectBase* NumberObject(double x) {
    RValue result;
    RValue_SetUndefined(&result);
    RValue arg = Real(x);
    JS_Number_Construct(&result, nullptr, nullptr, 1, &arg);
    return Keep(result).pObj;
  }
  // The number travels as a Number object in "this", so args holds just the arguments of the
  // method, such as the radix.
  std::string NumberText(double x, const char* method, std::vector<RValue> args = {}) {
    return Text(Invoke(g_JSNumberPrototype, method, std::move(args), NumberObject(x)));
  }
  // Takes the value by copy to have something whose address RValue_ToReal can be given.
  static double Num(RValue v) { return RValue_ToReal(&v); }
  double MathOf(const char* name, std::vector<RValue> args) {
    return Num(Invoke(Global("Math"), name, std::move(args)));
  }
};

TEST_F(JSStandardTest, NumberTexts) {
  static const struct {
    double x;
    int radix;
    const char* text;
  } kRadix[] = {
      {255, 16, "ff"}, {-255, 2, "-11111111"}, {0.5, 2, "0.1"}, {-2.5, 2, "-10.1"}, {0, 7, "0"}, {35, 36, "z"},
  };
  // Negative numbers are a minus sign and the digits of the magnitude: -255 in base 2 is eight
  // ones after the sign. Fractions continue after the point, so -2.5 gives 10 for the 2 and .1 for
  // the half.
  for (const auto& c : kRadix) EXPECT_EQ(NumberText(c.x, "toString", {Real(c.radix)}), c.text) << c.x;
  EXPECT_EQ(NumberText(255, "toString", {Real(16), Real(2)}), "255");  // two arguments ignore the radix
  EXPECT_EQ(NumberText(255, "toString", {Real(10)}), "255");
  EXPECT_EQ(NumberText(std::nan(""), "toString", {Real(2)}), "NaN");
  // A fraction that never ends in the radix stops at the number's precision.
  const std::string third = NumberText(0.5, "toString", {Real(3)});
  // One half in base 3 is 1/3 + 1/9 + 1/27 and so on, so each digit is 1 and the text would not
  // end by itself.
  EXPECT_EQ(third.substr(0, 10), "0.11111111");
  EXPECT_LT(third.size(), 60u);
  // The double nearest to 0.1 ends at the 55th binary place, so its full text is 57 characters
  // with the leading "0." and needs no cutting.
  EXPECT_LT(NumberText(0.1, "toString", {Real(2)}).size(), 70u);
  // The smallest positive double is 2 to the power -1074: 1073 zeros and a one after the point.
  EXPECT_EQ(NumberText(5e-324, "toString", {Real(2)}).size(), 1076u);  // 0. and 1074 digits

  // Without an argument five fraction digits are written, so a zero follows the 1.2345.
  EXPECT_EQ(NumberText(123.45, "toExponential"), "1.23450e+02");
  EXPECT_EQ(NumberText(123.45, "toExponential", {Real(0)}), "1e+02");
  EXPECT_EQ(NumberText(2.345, "toFixed", {Real(1)}), "2.3");  // as the runtime's %.*f gives it
  // 2.5 is exactly halfway and goes to the even neighbour.
  EXPECT_EQ(NumberText(2.5, "toFixed", {Real(0)}), "2");
  // At this size the number's ordinary text is returned and the requested two digits are ignored.
  EXPECT_EQ(NumberText(1e21, "toFixed", {Real(2)}), "1e21");
  EXPECT_EQ(NumberText(5, "toPrecision", {Real(3)}), "5.00");
  // Precision counts significant digits. The exponent 5 is not below the precision 3, so the
  // exponential form is used; 5 with precision 3 stays plain as 5.00.
  EXPECT_EQ(NumberText(123456, "toPrecision", {Real(3)}), "1.23e+05");
  EXPECT_EQ(NumberText(1.5, "toPrecision"), "1.5");
  EXPECT_EQ(NumberText(std::nan(""), "toFixed", {Real(2)}), "NaN");
}

TEST_F(JSStandardTest, NumberRefusals) {
  QBObjectBase* n = NumberObject(1);
  // 1 and 37 are the nearest values outside the accepted range of 2 to 36.
  EXPECT_EQ(Thrown(g_JSNumberPrototype, "toString", {Real(1)}, n), "RangeError: Number.prototype.toString radix must be between 2 and 36 inclusive.");
  EXPECT_EQ(Thrown(g_JSNumberPrototype, "toString", {Real(37)}, n), "RangeError: Number.prototype.toString radix must be between 2 and 36 inclusive.");
  EXPECT_EQ(Thrown(g_JSNumberPrototype, "toFixed", {Real(21)}, n), "RangeError: Number.prototype.toFixed fraction digits should be >= 1 and <= 20");
  // 20 is the largest count accepted, and the empty text means nothing was thrown.
  EXPECT_EQ(Thrown(g_JSNumberPrototype, "toFixed", {Real(20)}, n), "");
  EXPECT_EQ(Thrown(g_JSNumberPrototype, "toExponential", {Real(-1)}, n), "RangeError: Number.prototype.toExponential fraction digits should be >= 1 and <= 20");
  // Zero is refused here, while toFixed and toExponential accept it in NumberTexts.
  EXPECT_EQ(Thrown(g_JSNumberPrototype, "toPrecision", {Real(0)}, n), "RangeError: Number.prototype.toPrecision fraction digits should be > 1 and <= 20");
  // The methods check the type of "this". toString names itself in the message, whereas valueOf
  // reports the general "NoMessage".
  EXPECT_EQ(Thrown(g_JSNumberPrototype, "toString", {}, NewObject()), "TypeError: Cannot use Number.prototype.toString on an object which is not of type Number.");
  EXPECT_EQ(Thrown(g_JSNumberPrototype, "valueOf", {}, NewObject()), "TypeError: NoMessage");
  EXPECT_EQ(Num(Invoke(g_JSNumberPrototype, "valueOf", {}, n)), 1.0);
}

TEST_F(JSStandardTest, NumberConstructorAndConstants) {
  QBObjectBase* number = Global("Number");
  ASSERT_NE(number, nullptr);
  // This is the smallest denormal. The min() of numeric_limits would be the smallest normal
  // number, which is far larger.
  EXPECT_EQ(Get(number, "MIN_VALUE").val, std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(Get(number, "MAX_VALUE").val, std::numeric_limits<double>::max());
  // A NaN is unequal to itself, so the bits are compared; this also pins down which NaN pattern
  // the library uses.
  EXPECT_EQ(std::bit_cast<uint64_t>(Get(number, "NaN").val), JS_TONUMBER_FAIL_BITS);
  EXPECT_EQ(Get(number, "NEGATIVE_INFINITY").val, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(Get(g_JSNumberPrototype, "constructor").pObj, number);
  RValue result;
  RValue_SetUndefined(&result);
  RValue text = S(" 12 ");
  // Called as a function, Number gives a plain number and no object, and the spaces around the 12
  // are ignored.
  JS_Number_Call(&result, nullptr, nullptr, 1, &text);
  EXPECT_EQ(result.val, 12.0);
  // A number converted to an object is a Number object.
  RValue object;
  RValue_Init(&object);
  RValue seven = Real(7);
  // Returns 0 when the conversion succeeded; the object is not touched unless it did.
  ASSERT_EQ(F_JS_ToObject(&object, &seven), 0);
  Keep(object);
  EXPECT_STREQ(object.pObj->m_class, "Number");
  EXPECT_EQ(Text(Invoke(g_JSNumberPrototype, "toString", {Real(2)}, object.pObj)), "111");
}

TEST_F(JSStandardTest, BooleanPrototype) {
  QBObjectBase* boolean = Global("Boolean");
  ASSERT_NE(boolean, nullptr);
  RValue made;
  RValue_SetUndefined(&made);
  RValue one = Real(1);
  JS_Boolean_Construct(&made, nullptr, nullptr, 1, &one);
  Keep(made);
  EXPECT_EQ(Text(Invoke(g_JSBooleanPrototype, "toString", {}, made.pObj)), "true");
  // The prototype can serve as "this" itself and holds false.
  EXPECT_EQ(Text(Invoke(g_JSBooleanPrototype, "toString", {}, g_JSBooleanPrototype)), "false");
  // valueOf must give back the bool kind and not the wrapping object.
  EXPECT_EQ(Invoke(g_JSBooleanPrototype, "valueOf", {}, made.pObj).Kind(), uint32_t(VALUE_BOOL));
  EXPECT_EQ(Thrown(g_JSBooleanPrototype, "toString", {}, NewObject()), "TypeError: Boolean.toString : object is not a Boolean");
  EXPECT_EQ(Thrown(g_JSBooleanPrototype, "valueOf", {}, NewObject()), "TypeError: Boolean.valueOf : object is not a Boolean");
  RValue own;
  JS_GetOwnProperty(g_JSBooleanPrototype, &own, "toString");
  EXPECT_EQ(own.flags & PROPERTY_HIDDEN, 0u);  // neither writable nor configurable
}

TEST_F(JSStandardTest, MathFunctions) {
  const double inf = std::numeric_limits<double>::infinity();
  // One NaN decides the result even though a larger number follows it.
  EXPECT_TRUE(std::isnan(MathOf("max", {Real(1), Real(std::nan("")), Real(3)})));
  // With no arguments the result is the value that loses against every number: minus infinity for
  // max and plus infinity for min.
  EXPECT_EQ(MathOf("max", {}), -inf);
  EXPECT_EQ(MathOf("min", {}), inf);
  EXPECT_EQ(MathOf("max", {Real(1), Real(5), Real(3)}), 5.0);
  EXPECT_EQ(MathOf("min", {Real(4), Real(-2), Real(3)}), -2.0);
  // The C library's pow gives 1 for this, so the case needs its own treatment in the script
  // function.
  EXPECT_TRUE(std::isnan(MathOf("pow", {Real(1), Real(inf)})));
  EXPECT_TRUE(std::isnan(MathOf("pow", {Real(-8), Real(1.0 / 3)})));
  // An odd whole exponent keeps the sign of negative zero and an even one drops it, hence
  // -infinity for -3 and +infinity for -2.
  EXPECT_EQ(MathOf("pow", {Real(-0.0), Real(-3)}), -inf);
  EXPECT_EQ(MathOf("pow", {Real(-0.0), Real(-2)}), inf);
  // The sign bit is tested because -0.0 compares equal to 0.0.
  EXPECT_TRUE(std::signbit(MathOf("pow", {Real(-0.0), Real(3)})));
  // An exponent of zero gives 1 even for a NaN base.
  EXPECT_EQ(MathOf("pow", {Real(std::nan("")), Real(0)}), 1.0);
  EXPECT_EQ(MathOf("pow", {Real(-inf), Real(3)}), -inf);
  EXPECT_EQ(MathOf("pow", {Real(2), Real(10)}), 1024.0);
  static const struct {
    double x, rounded;
  } kRound[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-2.5, -2}, {3e9, 0}, {2.6, 3}};
  // Halves go to the even neighbour: 0.5 to 0, 1.5 and 2.5 both to 2. 3e9 does not fit a signed
  // 32-bit integer and is expected to give 0, as infinity does below.
  for (const auto& c : kRound) EXPECT_EQ(MathOf("round", {Real(c.x)}), c.rounded) << c.x;
  EXPECT_EQ(MathOf("round", {Real(inf)}), 0.0);
  EXPECT_EQ(MathOf("abs", {S("-3")}), 3.0);
  EXPECT_TRUE(std::isnan(MathOf("sqrt", {})));
  EXPECT_TRUE(std::isnan(MathOf("atan2", {Real(1)})));
  // A fixed seed makes the 50 draws the same on each run, so the check on the largest one cannot
  // fail by chance.
  Random_SetSeed(1234);
  double most = 0;
  for (int i = 0; i < 50; ++i) {
    const double r = MathOf("random", {});
    EXPECT_GE(r, 0.0);
    // The range reaches up to 32767 and is not the usual 0 to 1; the check after the loop makes
    // sure that some draw really exceeds 1.
    EXPECT_LT(r, 32767.0);
    most = std::max(most, r);
  }
  EXPECT_GT(most, 1.0);
  EXPECT_EQ(Get(Global("Math"), "PI").val, 3.141592653589793);
  // The functions cannot be replaced.
  RValue other = Real(1);
  // The throw flag is off, so a refused write passes silently and the function is still there
  // afterwards.
  JS_PutProperty(Global("Math"), &other, "abs", false);
  EXPECT_EQ(Get(Global("Math"), "abs").Kind(), uint32_t(VALUE_OBJECT));
}

TEST_F(JSStandardTest, ErrorKindsAndTheirText) {
  ASSERT_NE(g_JSTypeErrorPrototype, nullptr);
  EXPECT_EQ(g_JSTypeErrorPrototype->m_prototype, g_JSErrorPrototype);
  EXPECT_EQ(g_JSErrorPrototype->m_prototype, g_JSObjectPrototype);
  EXPECT_STREQ(g_JSTypeErrorPrototype->m_class, "[[Error]]");
  static const char* const kKinds[] = {"Error", "EvalError", "RangeError", "ReferenceError", "SyntaxError", "TypeError", "URIError"};
  for (const char* kind : kKinds) {
    QBObjectBase* constructor = Global(kind);
    ASSERT_NE(constructor, nullptr) << kind;
    // Internal slot 0 of each constructor leads to an object whose name must be the constructor's
    // own global name.
    EXPECT_EQ(Text(Get(JS_InternalObject(constructor, 0), "name")), kind);
  }
  RValue error;
  RValue_SetUndefined(&error);
  RValue m = S("m");
  JS_TypeError_Construct(&error, nullptr, nullptr, 1, &m);
  Keep(error);
  EXPECT_EQ(Text(Invoke(g_JSTypeErrorPrototype, "toString", {}, error.pObj)), "TypeError: m");
  RValue empty;
  RValue_SetUndefined(&empty);
  JS_TypeError_Construct(&empty, nullptr, nullptr, 0, nullptr);
  Keep(empty);
  // Without a message toString leaves out the colon too.
  EXPECT_EQ(Text(Invoke(g_JSTypeErrorPrototype, "toString", {}, empty.pObj)), "TypeError");
  // The prototype is refused as "this", although objects constructed from it are accepted.
  EXPECT_EQ(Thrown(g_JSTypeErrorPrototype, "toString", {}, g_JSTypeErrorPrototype), "TypeError: NoMessage");
  // The library's throwers build on these prototypes.
  EXPECT_EQ(Thrown(g_JSNumberPrototype, "valueOf", {}, NewObject()), "TypeError: NoMessage");
}

TEST_F(JSStandardTest, JSONParseAndStringify) {
  QBObjectBase* json = Global("JSON");
  ASSERT_NE(json, nullptr);
  RValue array = Invoke(json, "parse", {S("[1, 2, 3]")});
  ASSERT_EQ(array.Kind(), uint32_t(VALUE_OBJECT));
  EXPECT_STREQ(array.pObj->m_class, "Array");
  EXPECT_EQ(Get(array.pObj, "length").val, 3.0);
  RValue object = Invoke(json, "parse", {S("{\"a\": {\"b\": \"x\"}}")});
  ASSERT_EQ(object.Kind(), uint32_t(VALUE_OBJECT));
  EXPECT_EQ(Text(Get(Get(object.pObj, "a").pObj, "b")), "x");
  // An argument that is not a string is converted to text first, so the number 12 parses as "12".
  EXPECT_EQ(Num(Invoke(json, "parse", {Real(12)})), 12.0);
  // Positions count from 0: the 1 is at 0, the space at 1 and the offending 2 at 2. Input that
  // merely breaks off gets the other message.
  EXPECT_EQ(Thrown(json, "parse", {S("1 2")}), "SyntaxError: JSON.parse - unexpected non-whitespace character at pos 2 of input");
  EXPECT_EQ(Thrown(json, "parse", {S("[1,")}), "SyntaxError: JSON.parse - error parsing input data");
  EXPECT_NE(Thrown(json, "parse", {S("")}), "");
  // Nesting deeper than the tokener allows is refused, not followed.
  EXPECT_NE(Thrown(json, "parse", {S(std::string(100000, '[').c_str())}), "");

  QBObjectBase* o = NewObject();
  Keep(ObjectValue(o));
  Define(o, "a", Real(1), PROPERTY_ASSIGNED);
  Define(o, "b", S("t"), PROPERTY_ASSIGNED);
  const std::string text = Text(Invoke(json, "stringify", {ObjectValue(o)}));
  // Searching for the members one by one leaves their order and the layout between them open, but
  // fixes the space after the colon.
  EXPECT_NE(text.find("\"a\": 1"), std::string::npos) << text;
  EXPECT_NE(text.find("\"b\": \"t\""), std::string::npos) << text;
  EXPECT_EQ(Text(Invoke(json, "stringify", {})), "null");
}

}  // namespace

namespace {

// Adds construction of dates from script arguments and two ways to read them back: the raw number
// of milliseconds and the ISO text.
class JSDateTest : public JSStandardTest {
 protected:
  QBObjectBase* DateOf(std::vector<RValue> args) {
    RValue result;
    RValue_SetUndefined(&result);
    JS_Date_Construct(&result, nullptr, nullptr, int(args.size()), args.data());
    return Keep(result).pObj;
  }
  // Reads the property the time is stored in, since getTime throws as unimplemented.
  double TimeOf(QBObjectBase* date) { return Get(date, "[[PrimitiveValue]]").val; }
  std::string ISO(double time) { return Text(Invoke(g_JSDatePrototype, "toISOString", {}, DateOf({Real(time)}))); }
};

TEST_F(JSDateTest, UTCAndParse) {
  QBObjectBase* date = Global("Date");
  ASSERT_NE(date, nullptr);
  // Months count from 0, so 2 is March; 10 below is November.
  EXPECT_EQ(Num(Invoke(date, "UTC", {Real(2020), Real(2), Real(1)})), 1583020800000.0);
  EXPECT_EQ(Num(Invoke(date, "UTC", {Real(2020), Real(10), Real(1)})), 1604188800000.0);
  // A year of two digits is taken as 19xx and a missing day as the first. The year 100 on the next
  // line is the first one past that range and is kept as it is.
  EXPECT_EQ(Num(Invoke(date, "UTC", {Real(99), Real(0)})), Num(Invoke(date, "UTC", {Real(1999), Real(0)})));
  EXPECT_EQ(ISO(Num(Invoke(date, "UTC", {Real(100), Real(0)}))).substr(0, 10), "0100-01-01");
  EXPECT_TRUE(std::isnan(Num(Invoke(date, "UTC", {Real(2020), Real(std::nan(""))}))));
  // Month 13 runs over into the next year: 2021 plus 13 months from January is February 2022.
  EXPECT_EQ(Num(Invoke(date, "UTC", {Real(2021), Real(13), Real(1)})), Num(Invoke(date, "UTC", {Real(2022), Real(1), Real(1)})));

  // The offset is subtracted to reach UTC: 10:20 at +02:00 is 08:20, and at -01:30 it is 11:50.
  EXPECT_EQ(ISO(Num(Invoke(date, "parse", {S("2020-05-07T10:20:30.400+02:00")}))), "2020-05-07T08:20:30.400Z");
  EXPECT_EQ(ISO(Num(Invoke(date, "parse", {S("2020-05-07T10:20:30.400-01:30")}))), "2020-05-07T11:50:30.400Z");
  // Missing parts take their lowest value, and a text without an offset is read as UTC.
  EXPECT_EQ(ISO(Num(Invoke(date, "parse", {S("2020-05-07")}))), "2020-05-07T00:00:00.000Z");
  EXPECT_EQ(ISO(Num(Invoke(date, "parse", {S("2020")}))), "2020-01-01T00:00:00.000Z");
  EXPECT_EQ(ISO(Num(Invoke(date, "parse", {S("2020-05-07T10:20")}))), "2020-05-07T10:20:00.000Z");
  // A text in another format gives 0 and not NaN, so the result cannot be told from the start of
  // 1970.
  EXPECT_EQ(Num(Invoke(date, "parse", {S("May 7")})), 0.0);
  EXPECT_EQ(ISO(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(ISO(1583020800000.0), "2020-03-01T00:00:00.000Z");
  EXPECT_EQ(ISO(951782400000.0), "2000-02-29T00:00:00.000Z");  // a leap day
  // A text written by toISOString reads back to the same time.
  for (double t : {0.0, 1234567890123.0, 1583020799999.0, 4102444800000.0})
    EXPECT_EQ(TimeOf(DateOf({S(ISO(t).c_str())})), t) << t;
}

TEST_F(JSDateTest, ConstructionAndTheUnimplementedMethods) {
  EXPECT_EQ(TimeOf(DateOf({Real(1.5)})), 1.5);  // one number is kept as it is
  // Lies beyond the 8.64e15 milliseconds a date may span, yet a single number is stored without
  // that limit. The clip applies when the time is built from year and month, as below.
  EXPECT_EQ(TimeOf(DateOf({Real(9e15)})), 9e15);
  // Matches Date.UTC for March 2020, so the parts are taken as UTC and not as local time.
  EXPECT_EQ(TimeOf(DateOf({Real(2020), Real(2)})), 1583020800000.0);
  EXPECT_TRUE(std::isnan(TimeOf(DateOf({Real(3e8), Real(0)}))));  // beyond the clip
  const double now = TimeOf(DateOf({}));
  // The clock is read in whole seconds, so the milliseconds are zero.
  EXPECT_EQ(std::fmod(now, 1000.0), 0.0);
  // 1.5e12 falls in 2017. A clock that returned seconds in place of milliseconds would stay far
  // below it.
  EXPECT_GT(now, 1.5e12);
  EXPECT_EQ(std::fmod(Num(Invoke(Global("Date"), "now", {})), 1000.0), 0.0);
  EXPECT_EQ(Thrown(g_JSDatePrototype, "getTime", {}, DateOf({Real(0)})), "ReferenceError: unimplemented function");
  EXPECT_EQ(Thrown(g_GlobalObject, "Date", {}), "ReferenceError: unimplemented function");
  EXPECT_EQ(Thrown(g_JSDatePrototype, "toISOString", {}, NewObject()), "RangeError: NoMessage");
}

}  // namespace

namespace {

// Adds helpers that build regular expressions and String objects and turn a result array into
// strings that can be compared in one expectation.
class JSRegExpTest : public JSStandardTest {
 protected:
  // Has no catching frame, so it suits patterns that are expected to compile; Construct is the one
  // for refusals. The flags argument is left out entirely when null, because the constructor
  // treats one and two arguments differently.
  QBObjectBase* RE(const char* pattern, const char* flags = nullptr) {
    RValue result;
    RValue_SetUndefined(&result);
    std::vector<RValue> args = {S(pattern)};
    if (flags) args.push_back(S(flags));
    JS_RegExp_Construct(&result, nullptr, nullptr, int(args.size()), args.data());
    return result.Kind() == VALUE_OBJECT ? Keep(result).pObj : nullptr;
  }
  // Does for the constructor what Thrown does for methods. Thrown cannot be used, as it goes
  // through m_callBuiltin and not through JS_RegExp_Construct.
  std::string Construct(std::vector<RValue> args) {
    TestFrame f;
    f.Try(8, -1);
    g_VMCurrentFrame = &f.frame;
    JS_ResetExceptionState();
    RValue result;
    RValue_SetUndefined(&result);
    JS_RegExp_Construct(&result, nullptr, nullptr, int(args.size()), args.data());
    Keep(result);
    g_VMCurrentFrame = nullptr;
    if (g_JSPendingException.Kind() != VALUE_OBJECT) return "";
    std::string text =
        Text(Get(g_JSPendingException.pObj, "name")) + ": " + Text(Get(g_JSPendingException.pObj, "message"));
    JS_ResetExceptionState();
    return text;
  }
  QBObjectBase* StringObject(const char* text) {
    RValue result;
    RValue_SetUndefined(&result);
    RValue arg = S(text);
    JS_String_Construct(&result, nullptr, nullptr, 1, &arg);
    return Keep(result).pObj;
  }
  // Runs a String.prototype method with a String object made from text as "this".
  RValue On(const char* text, const char* method, std::vector<RValue> args) {
    return Invoke(g_JSStringPrototype, method, std::move(args), StringObject(text));
  }
  std::vector<std::string> Elements(const RValue& array) {
    std::vector<std::string> out;
    // A marker in place of an empty list, so that a null result does not pass where no elements
    // are expected.
    if (array.Kind() != VALUE_OBJECT) return {"<not an array>"};
    QBObjectBase* store = JS_ElementStore(array.pObj);
    for (int i = 0; i < store->m_numVars; ++i) {
      const RValue& v = store->m_yyvars[i];
      // An unmatched group is undefined and gets its own marker, which keeps it apart from a group
      // that matched the empty string.
      out.push_back(v.Kind() == VALUE_STRING ? Text(v) : v.Kind() == VALUE_UNDEFINED ? "<undefined>" : "<other>");
    }
    return out;
  }
  using Strings = std::vector<std::string>;
};

TEST_F(JSRegExpTest, ConstructionAndFlags) {
  QBObjectBase* r = RE("a+", "mi");
  ASSERT_NE(r, nullptr);
  // The flags are written in the order g, i, m, whatever order they were given in.
  EXPECT_EQ(Text(Invoke(g_JSRegExpPrototype, "toString", {}, r)), "/a+/im");
  EXPECT_EQ(Text(Invoke(g_JSRegExpPrototype, "toString", {}, RE("x", "gim"))), "/x/gim");
  // A repeated flag and an unknown one get the same error.
  EXPECT_EQ(Construct({S("a"), S("gg")}), "SyntaxError: malformed flags in RegExp");
  EXPECT_EQ(Construct({S("a"), S("x")}), "SyntaxError: malformed flags in RegExp");
  // The first 13 characters are the kind with its colon and space; the wording after them is left
  // open.
  EXPECT_EQ(Construct({S("(a")}).substr(0, 13), "SyntaxError: ");
  EXPECT_EQ(Construct({ObjectValue(r), S("g")}), "TypeError: flags is not undefined at RegExp construction");
  RValue copy;
  RValue_SetUndefined(&copy);
  RValue from = ObjectValue(r);
  // A regular expression as the sole argument is copied with its flags. With a second argument it
  // is refused, as tested above.
  JS_RegExp_Construct(&copy, nullptr, nullptr, 1, &from);
  Keep(copy);
  EXPECT_EQ(Text(Invoke(g_JSRegExpPrototype, "toString", {}, copy.pObj)), "/a+/im");
  EXPECT_EQ(Text(Invoke(g_JSRegExpPrototype, "toString", {}, RE(""))), "//");
  EXPECT_EQ(Thrown(g_JSRegExpPrototype, "exec", {S("a")}, NewObject()), "TypeError: NoMessage");
  EXPECT_EQ(Get(Global("RegExp"), "length").val, 2.0);
  // Deep nesting and runaway backtracking are refused, not followed.
  EXPECT_NE(Construct({S(std::string(5000, '(').c_str())}), "");
  // The nested repeats can divide 40 letters in 2 to the power 39 ways, and each fails for want of
  // a b. The call below must give up and report no match, not try them all.
  QBObjectBase* slow = RE("(a+)+b");
  ASSERT_NE(slow, nullptr);
  EXPECT_EQ(Invoke(g_JSRegExpPrototype, "exec", {S(std::string(40, 'a').c_str())}, slow).Kind(), uint32_t(VALUE_NULL));
}

TEST_F(JSRegExpTest, ExecAndTest) {
  QBObjectBase* r = RE("b(x)?(c)");
  // The literal is split because a hex escape takes as many hex digits as follow, and "abc" would
  // be read as part of it.
  RValue m = Invoke(g_JSRegExpPrototype, "exec", {S("\xC3\xA9" "abc")}, r);
  // Element 0 is the whole match and the groups follow; the optional group that took no part is
  // undefined.
  EXPECT_EQ(Elements(m), (Strings{"bc", "<undefined>", "c"}));
  EXPECT_EQ(Get(m.pObj, "index").val, 3.0);  // the two-byte character counts two
  EXPECT_EQ(Text(Get(m.pObj, "input")), "\xC3\xA9" "abc");
  EXPECT_EQ(Get(r, "lastIndex").val, 5.0);  // written also without g
  // lastIndex is 5 from the call before, beyond the end of this text. Without g it is ignored.
  EXPECT_EQ(Get(Invoke(g_JSRegExpPrototype, "exec", {S("bc")}, r).pObj, "index").val, 0.0);  // starts at 0
  EXPECT_EQ(Invoke(g_JSRegExpPrototype, "exec", {S("zz")}, r).Kind(), uint32_t(VALUE_NULL));
  // A failed exec sets it back to 0.
  EXPECT_EQ(Get(r, "lastIndex").val, 0.0);

  QBObjectBase* g = RE("o", "g");
  // With g each exec continues from lastIndex: the first finds the o at 1 and leaves 2, the second
  // finds the one at 2 and leaves 3.
  EXPECT_EQ(Get(Invoke(g_JSRegExpPrototype, "exec", {S("foo")}, g).pObj, "index").val, 1.0);
  EXPECT_EQ(Get(Invoke(g_JSRegExpPrototype, "exec", {S("foo")}, g).pObj, "index").val, 2.0);
  EXPECT_EQ(Get(g, "lastIndex").val, 3.0);
  // Starts at 3 and finds the o at 4, so lastIndex is used by test even though test does not move
  // it.
  EXPECT_TRUE(Invoke(g_JSRegExpPrototype, "test", {S("foo o")}, g).val != 0);
  EXPECT_EQ(Get(g, "lastIndex").val, 3.0);  // test leaves it
  EXPECT_FALSE(Invoke(g_JSRegExpPrototype, "test", {S("foo")}, g).val != 0);  // from 3: nothing
  EXPECT_EQ(Get(g, "lastIndex").val, 3.0);
  EXPECT_TRUE(Invoke(g_JSRegExpPrototype, "test", {S("ABC")}, RE("b", "i")).val != 0);
  EXPECT_TRUE(Invoke(g_JSRegExpPrototype, "test", {S("x\nab")}, RE("^a", "m")).val != 0);
  EXPECT_FALSE(Invoke(g_JSRegExpPrototype, "test", {S("x\nab")}, RE("^a")).val != 0);
}

TEST_F(JSRegExpTest, MatchAndSearch) {
  EXPECT_EQ(Elements(On("a1b22c333", "match", {ObjectValue(RE("\\d+", "g"))})), (Strings{"1", "22", "333"}));
  // x* matches the empty string at positions 0 to 3, the last being the end of the text. The
  // search has to step forward after an empty match or it would not end.
  EXPECT_EQ(Elements(On("abc", "match", {ObjectValue(RE("x*", "g"))})), (Strings{"", "", "", ""}));
  EXPECT_EQ(On("abc", "match", {ObjectValue(RE("z", "g"))}).Kind(), uint32_t(VALUE_NULL));
  // A text pattern becomes an expression without g, so the result is the match followed by its
  // group.
  EXPECT_EQ(Elements(On("abc", "match", {S("(b)")})), (Strings{"b", "b"}));
  // Counted in bytes: the h is 0, the accented letter takes 1 and 2, and the first l is at 3.
  EXPECT_EQ(On("h\xC3\xA9llo", "search", {S("l+")}).val, 3.0);
  EXPECT_EQ(On("hello", "search", {S("z")}).val, -1.0);
  QBObjectBase* g = RE("l", "g");
  EXPECT_EQ(On("hello", "search", {ObjectValue(g)}).val, 2.0);
  // Search leaves lastIndex alone even with g.
  EXPECT_EQ(Get(g, "lastIndex").val, 0.0);
}

TEST_F(JSRegExpTest, Replace) {
  // A text pattern replaces the first occurrence and no more.
  EXPECT_EQ(Text(On("a-b-c", "replace", {S("-"), S("+")})), "a+b-c");
  // $& is the match, $` the text before it, $' the text after it and $$ a single dollar. There are
  // no groups, so $1 stays as written, as does the lone dollar at the end.
  EXPECT_EQ(Text(On("a-b-c", "replace", {S("b"), S("[$&|$`|$'|$$|$1|$")})), "a-[b|a-|-c|$|$1|$-c");
  EXPECT_EQ(Text(On("abc", "replace", {S("z"), S("y")})), "abc");
  // A repeated group keeps its last round, so 22 is replaced as a whole and $1 is the second 2.
  EXPECT_EQ(Text(On("a1b22", "replace", {ObjectValue(RE("(\\d)+", "g")), S("<$1>")})), "a<1>b<2>");
  EXPECT_EQ(Text(On("a1b22", "replace", {ObjectValue(RE("\\d")), S("#")})), "a#b22");
  EXPECT_EQ(Text(On("abc", "replace", {ObjectValue(RE("z", "g")), S("#")})), "abc");
  // The empty match at each of the four positions inserts a dash and the letters between them
  // stay.
  EXPECT_EQ(Text(On("abc", "replace", {ObjectValue(RE("x*", "g")), S("-")})), "-a-b-c-");
  // At most 100 matches are replaced; the text after them stays.
  const std::string many(150, 'a');
  const std::string replaced = Text(On(many.c_str(), "replace", {ObjectValue(RE("a", "g")), S("b")}));
  EXPECT_EQ(replaced, std::string(100, 'b') + std::string(50, 'a'));
  // A long text template result is not limited to a fixed buffer.
  const std::string big(40000, 'x');
  EXPECT_EQ(Text(On("a", "replace", {S("a"), S(big.c_str())})).size(), 40000u);
}

TEST_F(JSRegExpTest, Split) {
  // Two separators in a row give an empty string between them.
  EXPECT_EQ(Elements(On("a,b,,c", "split", {S(",")})), (Strings{"a", "b", "", "c"}));
  EXPECT_EQ(Elements(On("abc", "split", {S("")})), (Strings{"a", "b", "c"}));
  EXPECT_EQ(Elements(On("abc", "split", {})), (Strings{"abc"}));
  // The second argument limits the number of pieces, and a limit of 0 gives an empty array.
  EXPECT_EQ(Elements(On("a,b,c", "split", {S(","), Real(2)})), (Strings{"a", "b"}));
  EXPECT_EQ(Elements(On("a,b", "split", {S(","), Real(0)})), Strings{});
  // An empty text gives no pieces when the separator matches it and one empty piece when it does
  // not. The expressions x* and x below follow the same rule.
  EXPECT_EQ(Elements(On("", "split", {S("")})), Strings{});
  EXPECT_EQ(Elements(On("", "split", {S(",")})), (Strings{""}));
  EXPECT_EQ(Elements(On("a1b2c", "split", {ObjectValue(RE("\\d"))})), (Strings{"a", "b", "c"}));
  // What a group captured is placed between the pieces it separated.
  EXPECT_EQ(Elements(On("a1b2c", "split", {ObjectValue(RE("(\\d)"))})), (Strings{"a", "1", "b", "2", "c"}));
  EXPECT_EQ(Elements(On("", "split", {ObjectValue(RE("x*"))})), Strings{});
  EXPECT_EQ(Elements(On("", "split", {ObjectValue(RE("x"))})), (Strings{""}));
  EXPECT_EQ(Elements(On("a1b2c", "split", {ObjectValue(RE("\\d")), Real(2)})), (Strings{"a", "b"}));
}

}  // namespace

namespace {

TEST_F(JSStandardTest, TheResourceObjectNamesScriptsByTheirFullNames) {
  // A resource kind is described by three functions, for the count, the existence check and the
  // full name; the resource object is built from them.
  const JSResourceKind scripts{&Script_GetCount, &Script_Exists, &Script_GetFullName};
  JS_InitResourceObject(&scripts, 1);
  QBObjectBase* resource = Global("resource");
  ASSERT_NE(resource, nullptr);
  EXPECT_EQ(resource, g_JSResourceObject);
  // Each full name becomes a property holding a number, and the short name without its prefix must
  // not appear.
  EXPECT_EQ(Get(resource, "tsl_Script_Point").val, 0.0);
  EXPECT_EQ(Get(resource, "tsl_Script_bar").val, 1.0);
  EXPECT_EQ(Get(resource, "Point").Kind(), uint32_t(VALUE_UNSET));
}

}  // namespace

namespace {

TEST_F(JSStandardTest, TqHoldsEveryBuiltInWithItsArgumentCount) {
  QBObjectBase* tq = Global("tq");
  ASSERT_NE(tq, nullptr);
  // An empty function table would let the loop below pass without testing anything.
  ASSERT_GT(Function_GetCount(), 0);
  for (int32_t i = 0; i < Function_GetCount(); ++i) {
    const char* name = nullptr;
    BuiltinRoutine routine = nullptr;
    int32_t count = 0;
    Function_GetInfo(i, &name, &routine, &count);
    // Entries without a name are skipped, since there is nothing to look them up by.
    if (!name) continue;
    RValue f = Get(tq, name);
    ASSERT_EQ(f.Kind(), uint32_t(VALUE_OBJECT)) << name;
    // The argument count of the table must reappear as the function's length, which is a real
    // number, hence the conversion.
    EXPECT_EQ(Get(f.pObj, "length").val, double(count)) << name;
  }
}

}  // namespace
