// Conversions to number, integer, string, object and bool, the comparisons,
// white space and the UTF-16 copies.
#include <bit>
#include <cmath>
#include <functional>
#include <string>

#include "Files/Javascript/Javascript.h"
#include "Files/Javascript/Javascript_Library.h"
#include "Files/Javascript/Javascript_UTF16String.h"
#include "JSFixture.h"

namespace {

class JSConvertTest : public JSTest {};

// A NaN with every bit but the sign set. NaN never equals itself, so the tests compare the bits to
// tell this one from other NaNs.
constexpr uint64_t kFailBits = 0x7FFFFFFFFFFFFFFFull;

// The "valueOf" of the test objects below gives 7; "toString" gives "seven".
void ValueOfSeven(RValue* result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(result, 7.0); }
void ToStringSeven(RValue* result, CInstance*, CInstance*, int, RValue*) { RValue_SetString(result, "seven"); }
// Returns the object it was called on, so a conversion that asks it for a primitive gets none.
void GivesObject(RValue* result, CInstance* self, CInstance*, int, RValue*) {
  JS_SetObject(result, reinterpret_cast<QBObjectBase*>(self));
}

TEST_F(JSConvertTest, TextsToNumbers) {
  // The table covers trimming, including Unicode spaces, empty text as 0, trailing characters as
  // failure, signed infinities and hexadecimal. 0x80000000 is 2147483648, one more than an int32
  // holds, and comes back as an int64, while 0x1F stays a real.
  struct Case {
    const char* text;
    double value;  // NaN: the failure NaN
    bool int64;
  } cases[] = {
      {" 12 ", 12, false},        {"12px", NAN, false},        {"", 0, false},
      {" \t\n", 0, false},        {"0x1F", 31, false},         {"0x80000000", 2147483648.0, true},
      {"0x", NAN, false},         {"0x1G", NAN, false},        {"-Infinity", -INFINITY, false},
      {"Infinity", INFINITY, false}, {"+Infinity", INFINITY, false}, {"Infinityx", NAN, false},
      {"1e3", 1000, false},       {".5", 0.5, false},          {"-2.5 ", -2.5, false},
      {"abc", NAN, false},        {"\xC2\xA0" "4\xE2\x80\xA8", 4, false},  // no-break space, line separator
      {"\xE2\x80\x83" "9", 9, false},  // em space (Zs)
  };
  for (const Case& c : cases) {
    RValue in = S(c.text);
    RValue out;
    RValue_Init(&out);
    // An unreadable text is still a completed conversion; the failure shows only in the NaN, not
    // in the return value.
    EXPECT_EQ(F_JS_ToNumber(&out, &in, false), JS_RESULT_DONE) << c.text;
    if (std::isnan(c.value)) {
      ASSERT_EQ(out.Kind(), uint32_t(VALUE_REAL)) << c.text;
      // A plain comparison would fail for any NaN, so the bit pattern is checked.
      EXPECT_EQ(std::bit_cast<uint64_t>(out.val), kFailBits) << c.text;
    } else if (c.int64) {
      ASSERT_EQ(out.Kind(), uint32_t(VALUE_INT64)) << c.text;
      EXPECT_EQ(double(out.v64), c.value) << c.text;
    } else {
      ASSERT_EQ(out.Kind(), uint32_t(VALUE_REAL)) << c.text;
      EXPECT_EQ(out.val, c.value) << c.text;
    }
  }
  // Keeping 64-bit integers makes every hexadecimal text one.
  RValue hex = S("0x10");
  RValue out;
  // The last argument asks to keep 64-bit integers: 0x10 is only 16 and would otherwise come back
  // as a real.
  F_JS_ToNumber(&out, &hex, true);
  EXPECT_EQ(out.Kind(), uint32_t(VALUE_INT64));
  EXPECT_EQ(out.v64, 16);
}

TEST_F(JSConvertTest, OtherKindsToNumbers) {
  RValue out;
  RValue undef = Undef();
  F_JS_ToNumber(&out, &undef, false);
  EXPECT_EQ(out.val, 0.0);  // the global NaN is 0 until the library is built
  // Undefined converts to whatever this global holds, so a real NaN is put in to see it come
  // through.
  g_JSGlobalNaN = RValue_MakeReal(NAN);
  F_JS_ToNumber(&out, &undef, false);
  EXPECT_TRUE(std::isnan(out.val));
  // Puts the 0 back, because the global outlives this test.
  g_JSGlobalNaN = RValue_MakeReal(0.0);

  // Without the request to keep 64-bit integers even an int64 becomes a real. 2^40 is a power of
  // two, so the double holds it exactly.
  const std::pair<RValue, double> numbers[] = {
      {OfKind(VALUE_NULL), 0.0}, {Bool(true), 1.0}, {I32(-3), -3.0}, {I64(1ll << 40), double(1ll << 40)}};
  for (const auto& [in, value] : numbers) {
    F_JS_ToNumber(&out, &in, false);
    EXPECT_EQ(out.Kind(), uint32_t(VALUE_REAL));
    EXPECT_EQ(out.val, value);
  }
  // An object through its "valueOf", else its "toString".
  QBObjectBase* o = NewObject();
  Define(o, "valueOf", Fn(&ValueOfSeven), PROPERTY_HIDDEN);
  RValue object = ObjectValue(o);
  EXPECT_EQ(F_JS_ToNumber(&out, &object, false), JS_RESULT_DONE);
  EXPECT_EQ(out.val, 7.0);
  QBObjectBase* noPrimitive = NewObject();
  // Here "valueOf" gives back the object itself, so no primitive is found and the conversion has
  // to fail.
  Define(noPrimitive, "valueOf", Fn(&GivesObject), PROPERTY_HIDDEN);
  RValue bad = ObjectValue(noPrimitive);
  RValue_Init(&out);
  EXPECT_EQ(F_JS_ToNumber(&out, &bad, false), JS_RESULT_FAILED);
}

TEST_F(JSConvertTest, IntegerConversions) {
  // The fraction is dropped first, then the value wraps modulo 2^32. 4294967297 is 2^32 + 1 and
  // gives 1; -1.5 becomes -1, which unsigned is 4294967295; -4294967301 wraps to -5, which
  // unsigned is 4294967291. NaN and the infinities give 0.
  struct Case {
    double in;
    double int32;
    double uint32;
  } cases[] = {
      {2147483648.0, -2147483648.0, 2147483648.0}, {4294967297.0, 1, 1},   {-1.5, -1, 4294967295.0},
      {NAN, 0, 0}, {INFINITY, 0, 0}, {-0.0, 0, 0}, {1e300, 0, 0}, {-4294967296.0 - 5, -5, 4294967291.0},
  };
  for (const Case& c : cases) {
    RValue in = Real(c.in), out;
    EXPECT_EQ(F_JS_ToInt32(&out, &in), JS_RESULT_DONE);
    EXPECT_EQ(out.val, c.int32) << c.in;
    F_JS_ToUint32(&out, &in);
    EXPECT_EQ(out.val, c.uint32) << c.in;
  }
  // 4294967295 has all 32 low bits set, so as a signed value it is -1.
  RValue big = S("0xFFFFFFFF");  // an int64 from the text
  RValue out;
  F_JS_ToInt32(&out, &big);
  EXPECT_EQ(out.val, -1.0);
  RValue half = Real(-2.5);
  // Rounds toward zero, so -2.5 gives -2 and not -3. The result is returned directly and not
  // through an out value.
  EXPECT_EQ(F_JS_ToInteger(&half), -2.0);
  RValue nan = Real(NAN);
  EXPECT_EQ(F_JS_ToInteger(&nan), 0.0);
}

TEST_F(JSConvertTest, NumbersToTexts) {
  // Pins the engine's own format: an exponent has at least two digits and no plus sign, as in
  // 1e-05 and 1e21, and it starts below 0.0001. 0.1 prints short, while 0.30000000000000004 keeps
  // all the digits that tell it from 0.3. Negative zero loses its sign.
  const std::pair<double, const char*> cases[] = {
      {0.1, "0.1"},     {-0.0, "0"},          {5, "5"},         {123.45, "123.45"},   {-2.5, "-2.5"},
      {100, "100"},     {1e21, "1e21"},       {1.5e-7, "1.5e-07"}, {0.0001, "0.0001"}, {1e-5, "1e-05"},
      {NAN, "NaN"},     {INFINITY, "Infinity"}, {-INFINITY, "-Infinity"}, {0.30000000000000004, "0.30000000000000004"},
      {123456, "123456"}, {1e300, "1e300"},
  };
  for (const auto& [d, text] : cases) {
    RValue in = Real(d), out;
    ASSERT_EQ(F_JS_ToString(&out, &in), JS_RESULT_DONE);
    EXPECT_EQ(Text(Keep(out)), text) << d;
  }
  // A kind with no text of its own, such as a pointer, gives a placeholder and does not fail.
  const std::pair<RValue, const char*> kinds[] = {
      {I32(5), "5"}, {Undef(), "undefined"}, {OfKind(VALUE_NULL), "null"}, {Bool(true), "true"},
      {Bool(false), "false"}, {OfKind(VALUE_PTR), "[[unknown]]"},
  };
  for (const auto& [in, text] : kinds) {
    RValue out;
    F_JS_ToString(&out, &in);
    EXPECT_EQ(Text(Keep(out)), text);
  }
  QBObjectBase* o = NewObject();
  // The two methods give different answers, 7 and "seven", so the text shows which one was asked.
  Define(o, "valueOf", Fn(&ValueOfSeven), PROPERTY_HIDDEN);
  Define(o, "toString", Fn(&ToStringSeven), PROPERTY_HIDDEN);
  RValue object = ObjectValue(o), out;
  ASSERT_EQ(F_JS_ToString(&out, &object), JS_RESULT_DONE);  // the string hint asks toString first
  EXPECT_EQ(Text(Keep(out)), "seven");
}

TEST_F(JSConvertTest, ObjectsAndBools) {
  RValue out;
  RValue undef = Undef();
  EXPECT_EQ(F_JS_ToObject(&out, &undef), JS_RESULT_FAILED);
  RValue object = ObjectValue(NewObject());
  ASSERT_EQ(F_JS_ToObject(&out, &object), JS_RESULT_DONE);
  // An object converts to itself: the same pointer, not a copy or a wrapper.
  EXPECT_EQ(out.pObj, object.pObj);
  // A value of the engine's own array kind, not an Array object; it is reported as an error with
  // its kind number.
  RValue array = OfKind(VALUE_ARRAY);
  EXPECT_EQ(REPORTED_ERROR(F_JS_ToObject(&out, &array)), "unhandled type (2) for F_JS_ToObject");

  // A text is false only when it is empty, so "0" is true although it would convert to the number
  // 0. NaN is false like zero.
  struct Case {
    RValue in;
    bool truth;
  } cases[] = {{Real(0), false}, {Real(NAN), false}, {Real(-2), true}, {I32(0), false}, {I64(3), true},
               {Undef(), false}, {OfKind(VALUE_NULL), false}, {S(""), false}, {S("0"), true},
               {Bool(false), false}, {object, true}};
  for (const Case& c : cases) EXPECT_EQ(JS_ToBoolean(&c.in), c.truth) << c.in.Kind();
}

TEST_F(JSConvertTest, AbstractEquality) {
  QBObjectBase* seven = NewObject();
  Define(seven, "valueOf", Fn(&ValueOfSeven), PROPERTY_HIDDEN);
  // Null and undefined equal each other but not 0. Mixed kinds meet as numbers: an object against
  // "7" first gives 7 through "valueOf", and then the text becomes 7 as well.
  struct Case {
    RValue x, y;
    bool equal;
  } cases[] = {
      {OfKind(VALUE_NULL), Undef(), true}, {Undef(), OfKind(VALUE_NULL), true}, {S("1"), Real(1), true},
      {Real(1), S("1.0"), true},           {Bool(true), Real(1), true},         {Real(NAN), Real(NAN), false},
      {I32(2), Real(2), true},             {Real(0), Real(-0.0), true},         {S("a"), S("a"), true},
      {Real(7), ObjectValue(seven), true}, {ObjectValue(seven), S("7"), true},  {Undef(), Real(0), false},
      {OfKind(VALUE_NULL), Real(0), false}, {ObjectValue(seven), ObjectValue(seven), true},
  };
  for (const Case& c : cases) {
    RValue r;
    // Being unequal is not a failure: the call completes and the answer is in r, as 1 or 0.
    ASSERT_EQ(JS_AbstractEquals(&r, &c.x, &c.y), JS_RESULT_DONE) << c.x.Kind() << " " << c.y.Kind();
    EXPECT_EQ(r.val, c.equal ? 1.0 : 0.0) << c.x.Kind() << " " << c.y.Kind();
  }
}

// Natives that convert or read what they are called on, so that each call
// calls itself again.
void ToStringOfThis(RValue* result, CInstance* self, CInstance*, int, RValue*) {
  RValue me;
  JS_SetObject(&me, reinterpret_cast<QBObjectBase*>(self));
  // Converting the object asks its "toString", which is this routine again, so nothing but the
  // engine's nesting limit ends it.
  F_JS_ToString(result, &me);
}
void ToNumberOfThis(RValue* result, CInstance* self, CInstance*, int, RValue*) {
  RValue me;
  JS_SetObject(&me, reinterpret_cast<QBObjectBase*>(self));
  // The same loop through "valueOf".
  F_JS_ToNumber(result, &me, false);
}
void ReadsItself(RValue* result, CInstance* self, CInstance*, int, RValue*) {
  // "p" is the accessor whose getter is this routine, so the read starts itself again.
  JS_GetPropertyValue(reinterpret_cast<QBObjectBase*>(self), result, "p");
}

class JSRunawayTest : public JSPrototypesTest {
 protected:
  // The exception `run` left on its way, as "name: message" ("" when none).
  std::string Raised(const std::function<void()>& run) {
    TestFrame f;
    // The handler makes the throw stay pending, where it can be read, and not be reported as
    // unhandled.
    f.Try(8, -1);
    g_VMCurrentFrame = &f.frame;
    JS_ResetExceptionState();
    run();
    // The frame is a local and must not stay current after the return. The run is over, so no
    // handler is needed any more.
    g_VMCurrentFrame = nullptr;
    if (g_JSPendingException.Kind() != VALUE_OBJECT) return "";
    std::string text = Text(Get(g_JSPendingException.pObj, "name")) + ": " +
                       Text(Get(g_JSPendingException.pObj, "message"));
    // The text is built before this line, because the reset lets go of the exception object it is
    // read from.
    JS_ResetExceptionState();
    return text;
  }
};

// Conversions, comparisons and property reads that call themselves end with a
// RangeError once calls nest too deeply, never at the end of the stack.
TEST_F(JSRunawayTest, SelfCallingConversionsComparisonsAndGettersAreRangeErrors) {
  // Three objects, each with a single member that calls itself: one for conversion to text, one
  // for conversion to number and one for a property read.
  QBObjectBase* text = NewObject();
  Define(text, "toString", Fn(&ToStringOfThis), PROPERTY_HIDDEN);
  QBObjectBase* number = NewObject();
  Define(number, "valueOf", Fn(&ToNumberOfThis), PROPERTY_HIDDEN);
  QBObjectBase* getter = NewObject();
  Define(getter, "p", ObjectValue(JS_NewNativeAccessorProperty(&ReadsItself, nullptr)), PROPERTY_HIDDEN);
  // Comparing t with a text, or n with a number, forces the object to be converted first, which
  // starts the loop from inside the comparison.
  const RValue t = ObjectValue(text), n = ObjectValue(number), x = S("x"), one = Real(1);
  struct Case {
    const char* what;
    std::function<void()> run;
  } cases[] = {
      {"ToString", [&] { RValue r; RValue_Init(&r); F_JS_ToString(&r, &t); RValue_Free(&r); }},
      {"ToNumber", [&] { RValue r; RValue_Init(&r); F_JS_ToNumber(&r, &n, false); }},
      {"==", [&] { RValue r; JS_AbstractEquals(&r, &t, &x); }},
      {"<", [&] { RValue r; JS_AbstractRelational(&r, &n, &one, true); }},
      {"getter", [&] { RValue r; RValue_Init(&r); JS_GetPropertyValue(getter, &r, "p"); RValue_Free(&r); }},
  };
  // Every way in has to end with the same error, so the nesting limit covers conversions and
  // getters and not just calls made by a script.
  for (const Case& c : cases) EXPECT_EQ(Raised(c.run), "RangeError: Function calls nested too deeply") << c.what;
}

TEST_F(JSConvertTest, RelationalComparison) {
  // Two texts compare by content, and a prefix comes before the longer text. With a number on one
  // side both become numbers, so "10" against 9 is false, although by text it would be true.
  struct Case {
    RValue x, y;
    int less;  // 1 true, 0 false, -1 undefined
  } cases[] = {
      {S("abc"), S("abd"), 1}, {S("ab"), S("abc"), 1},   {S("abc"), S("ab"), 0},   {S("b"), S("a"), 0},
      {S("a"), S("a"), 0},     {Real(1), Real(NAN), -1}, {Real(1), Real(2), 1},    {Real(-INFINITY), Real(-1e308), 1},
      {Real(INFINITY), Real(INFINITY), 0}, {S("10"), Real(9), 0}, {Real(0), Real(-0.0), 0},
      {S("\xC3\xA9"), S("\xE2\x82\xAC"), 1},  // U+00E9 before U+20AC, by code points
  };
  for (const Case& c : cases) {
    RValue r;
    ASSERT_EQ(JS_AbstractRelational(&r, &c.x, &c.y, true), JS_RESULT_DONE);
    // Undefined is told by its kind; the number field says nothing about it.
    if (c.less < 0) EXPECT_EQ(r.Kind(), uint32_t(VALUE_UNDEFINED));
    else EXPECT_EQ(r.val, double(c.less)) << Text(c.x) << " " << Text(c.y);
  }
}

TEST_F(JSConvertTest, StrictEquality) {
  RValue object = ObjectValue(NewObject()), other = ObjectValue(NewObject());
  // Number kinds compare by value, so an int32 and an int64 of 1 are equal, and a bool equals 1. A
  // text is never converted to a number, and objects are equal only when they are the same object.
  struct Case {
    RValue x, y;
    bool equal;
  } cases[] = {
      {Real(1), Real(1.0), true}, {Bool(true), Real(1), true}, {I32(1), I64(1), true}, {S("a"), S("a"), true},
      {S("1"), Real(1), false},   {Real(NAN), Real(NAN), false}, {Undef(), OfKind(VALUE_NULL), false},
      {object, object, true},     {object, other, false},        {OfKind(VALUE_NULL), OfKind(VALUE_NULL), true},
  };
  for (const Case& c : cases) EXPECT_EQ(JS_StrictEquals(&c.x, &c.y), c.equal) << c.x.Kind() << " " << c.y.Kind();
}

TEST_F(JSConvertTest, WhiteSpaceAndDigits) {
  for (uint32_t c : {9u, 10u, 11u, 12u, 13u, 32u, 160u, 0x2028u, 0x2029u, 0x3000u, 0xFEFFu, 0x0903u})
    EXPECT_TRUE(JS_IsWhiteSpace(c)) << c;
  // These lie near the edges: 0x2027 is just before the line separator, and 0x110000 is one past
  // the last Unicode code point, which must give false like any other non-space.
  for (uint32_t c : {0u, uint32_t('a'), 133u, 0x2027u, 0x1F600u, 0x110000u}) EXPECT_FALSE(JS_IsWhiteSpace(c)) << c;
  EXPECT_EQ(JS_GeneralCategory('A'), 1);
  EXPECT_EQ(JS_GeneralCategory(0x1F600), 22);  // So
  EXPECT_EQ(Radix_DigitValue('f', 16), 15);
  // Letters count in either case. A character whose value does not fit the radix gives -1, so g,
  // which would be 16, fails in radix 16.
  EXPECT_EQ(Radix_DigitValue('F', 16), 15);
  EXPECT_EQ(Radix_DigitValue('g', 16), -1);
  EXPECT_EQ(Radix_DigitValue('z', 36), 35);
  EXPECT_FALSE(Radix_IsDigit('8', 8));
}

TEST_F(JSConvertTest, UTF16Copies) {
  // Takes in characters of one to four UTF-8 bytes. U+1F600 needs a surrogate pair: less 0x10000
  // it is 0xF600, whose upper ten bits, 0x3D, give 0xD83D and whose lower ten, 0x200, give 0xDE00.
  struct Case {
    const char* text;
    std::vector<uint16_t> units;
  } cases[] = {
      {"", {}},
      {"A\xD0\x94", {0x41, 0x0414}},
      {"\xE2\x82\xAC", {0x20AC}},
      {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
      {"a\xF0\x9F", {0x61}},  // a text cut inside a character ends there
  };
  for (const Case& c : cases) {
    C_UTF16String s(c.text);
    // The length counts 16-bit units, not bytes. It is asserted so that the loop below does not
    // read past a shorter copy.
    ASSERT_EQ(s.m_length, int32_t(c.units.size())) << c.text;
    for (size_t i = 0; i < c.units.size(); ++i) EXPECT_EQ(s.m_data[i], c.units[i]) << c.text;
  }
  C_UTF16String hay("abcabc"), needle("ca"), empty(""), longer("abcabcd");
  EXPECT_EQ(hay.IndexOf(needle, 0), 2);
  // The only "ca" starts at 2, before the start position, so it is not found.
  EXPECT_EQ(hay.IndexOf(needle, 3), -1);
  EXPECT_EQ(hay.IndexOf(longer, 0), -1);
  // An empty text is found where the search starts, but no further than the end: a start of 10 is
  // cut to the length 6.
  EXPECT_EQ(hay.IndexOf(empty, 10), 6);
  EXPECT_EQ(hay.IndexOf(empty, 2), 2);
  // A negative start counts as 0.
  EXPECT_EQ(hay.IndexOf(needle, -5), 2);
  // The copy is owned by a pointer property with flag 8 and deleted with it.
  RValue owned;
  owned.v64 = 0;
  owned.ptr = static_cast<COwnedObject*>(new C_UTF16String("x"));
  owned.flags = RVALUE_FLAG_OWNED;
  owned.kind = VALUE_PTR;
  // This frees the copy as well, so the test must not delete it itself.
  RValue_Free(&owned);
}

}  // namespace
