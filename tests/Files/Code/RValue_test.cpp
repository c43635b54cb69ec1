// Release and copy by kind, conversions and kind names of values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Files/Code/Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "ValueTestUtil.h"

namespace {

// Checks how values are initialised, copied, assigned and released by kind, then their conversions
// to numbers, bools and pointers, and last how values that hold objects are named and compared.
// The lifecycle tests read reference counts between the steps, so the order of copies and frees is
// part of what they check. For owned pointers a static counter in the destructor takes the place
// of a reference count and is reset before use. Conversion errors are compared by their full text,
// or suppressed and read from the global flags.
struct CountedPointer : OwnedPointer {
  static int deleted;
  ~CountedPointer() override { ++deleted; }
};
int CountedPointer::deleted = 0;

TEST(RValueLifecycle, InitAndClearLeaveTheDocumentedStates) {
  RValue v;
  // Filled with non-zero content first, so the checks show that RValue_Init really writes these
  // fields.
  v.v64 = 123;
  v.flags = 7;
  RValue_Init(&v);
  EXPECT_EQ(v.v64, 0);
  EXPECT_EQ(v.flags, 0u);
  EXPECT_EQ(v.kind, VALUE_UNSET);
  v = Str("x");
  RValue_Clear(&v);
  // Clear and Init end differently: a cleared value is undefined, an initialised one is unset.
  EXPECT_EQ(v.kind, VALUE_UNDEFINED);
  EXPECT_EQ(v.v64, 0);
}

TEST(RValueLifecycle, StringCopiesShareOneRecordUntilTheLastRelease) {
  RValue a = Str("hello");
  RValue b;
  RValue_Copy(&b, &a);
  EXPECT_EQ(a.pRefString, b.pRefString);
  EXPECT_EQ(a.pRefString->m_refCount, 2);
  // Drops the count from 2 to 1. The text must stay, since b still uses the record.
  RValue_Free(&a);
  EXPECT_STREQ(RValue_GetString(&b), "hello");
  EXPECT_EQ(b.pRefString->m_refCount, 1);
  RValue_Free(&b);  // last holder frees record and text (ASan checks)
}

TEST(RValueLifecycle, CopyCarriesTheHighKindBitsAndFlags) {
  RValue a = Real(2.5);
  // Sets bits above the part that Kind() looks at. The copy has to carry the whole field, while
  // Kind() still answers VALUE_REAL.
  a.kind |= 0x5A000000u;
  a.flags = 0x40;
  RValue b;
  RValue_Copy(&b, &a);
  EXPECT_EQ(b.kind, a.kind);
  EXPECT_EQ(b.Kind(), VALUE_REAL);
  EXPECT_EQ(b.flags, 0x40u);
  EXPECT_EQ(b.val, 2.5);
}

// A copy of an owned pointer does not own it: only the first holder deletes.
TEST(RValueLifecycle, OwnedPointerIsDeletedOnceWhateverTheCopies) {
  CountedPointer::deleted = 0;
  RValue a;
  a.ptr = new CountedPointer();
  // The flag on the holder decides who deletes, not the pointer; the copies below hold the same
  // address without the flag.
  a.flags = RVALUE_FLAG_OWNED;
  a.kind = VALUE_PTR;
  RValue b, c;
  RValue_Copy(&b, &a);
  // RValue_Assign replaces what its target holds, so c is given a defined empty state first.
  RValue_Init(&c);
  RValue_Assign(&c, &b);
  EXPECT_EQ(b.flags & RVALUE_FLAG_OWNED, 0u);
  EXPECT_EQ(c.flags & RVALUE_FLAG_OWNED, 0u);
  RValue_Free(&b);
  RValue_Free(&c);
  EXPECT_EQ(CountedPointer::deleted, 0);
  RValue_Free(&a);
  EXPECT_EQ(CountedPointer::deleted, 1);
}

TEST(RValueLifecycle, AssignToItselfAndThroughAnotherHolderKeepsTheContent) {
  RValue s = Str("keep");
  // With a count of 1, releasing the target before taking the source would free the text that is
  // being assigned.
  RValue_Assign(&s, &s);
  EXPECT_STREQ(RValue_GetString(&s), "keep");
  EXPECT_EQ(s.pRefString->m_refCount, 1);

  RValue a = ArrayOf({Real(1)});
  RefDynamicArrayOfRValue* arr = a.pArray;
  RValue_Assign(&a, &a);
  EXPECT_EQ(arr->m_refCount, 1);
  RValue b;
  RValue_Copy(&b, &a);
  RValue_Assign(&b, &a);  // target already holds the source's array
  // Still one reference for each holder: the assignment takes one and gives up the one b had, so
  // the count ends at 2.
  EXPECT_EQ(arr->m_refCount, 2);
  RValue_Free(&s);
  FreeValues({&a, &b});
}

TEST(RValueLifecycle, CopyIfArrayOnlyCopiesArrays) {
  RValue s = Str("x");
  RValue t;
  RValue_CopyIfArray(&t, &s);
  // A source that is not an array leaves the target unset, and the string gains no holder.
  EXPECT_EQ(t.kind, VALUE_UNSET);
  RValue a = ArrayOf({});
  RValue_CopyIfArray(&t, &a);
  EXPECT_EQ(t.pArray, a.pArray);
  EXPECT_EQ(a.pArray->m_refCount, 2);
  RValue_Free(&s);
  FreeValues({&a, &t});
}

// The last rows cover the edges: a number that is no kind gives "unknown", and high bits on a real
// do not change its name. An unset value is "unknown" here, although the conversion errors call it
// "unset".
TEST(RValueKindName, NamesEveryKind) {
  const struct {
    uint32_t kind;
    const char* name;
  } cases[] = {{VALUE_REAL, "number"},     {VALUE_STRING, "string"}, {VALUE_ARRAY, "array"},
               {VALUE_PTR, "ptr"},         {VALUE_VEC3, "vec3"},     {VALUE_UNDEFINED, "undefined"},
               {VALUE_OBJECT, "struct"},   {VALUE_INT32, "int32"},   {VALUE_VEC4, "vec4"},
               {VALUE_VEC44, "vec44"},     {VALUE_INT64, "int64"},   {VALUE_ACCESSOR, "accessor"},
               {VALUE_NULL, "null"},       {VALUE_BOOL, "bool"},     {VALUE_ITERATOR, "iterator"},
               {VALUE_UNSET, "unknown"},   {15, "unknown"},          {VALUE_REAL | 0x7F000000u, "number"}};
  for (const auto& c : cases) {
    RValue v = OfKind(c.kind);
    EXPECT_STREQ(RValue_KindName(&v), c.name) << c.kind;
  }
}

// ---------------------------------------------------------------------------
// Conversions: one row per source, expected results or error texts.

TEST(RValueConversion, NumbersConvertByTruncation) {
  RValue r = Real(2.9);
  EXPECT_EQ(RValue_ToInt32(&r), 2);
  r = Real(-2.9);
  EXPECT_EQ(RValue_ToInt32(&r), -2);
  // 3e9 is above INT32_MAX, 2147483647. Out-of-range values and NaN all give the minimum of the
  // target type and no error.
  r = Real(3e9);
  EXPECT_EQ(RValue_ToInt32(&r), INT32_MIN);
  r = Real(NAN);
  EXPECT_EQ(RValue_ToInt32(&r), INT32_MIN);
  r = Real(1e300);
  EXPECT_EQ(RValue_ToInt64(&r), INT64_MIN);
  // A number is true only above 0.5, so 0.5 itself is false, and so is the -3 further down.
  r = Real(0.5);
  EXPECT_FALSE(RValue_ToBool(&r));
  r = Real(0.51);
  EXPECT_TRUE(RValue_ToBool(&r));
  // 4294967297 is 2^32 + 1: the int32 keeps the low 32 bits, which are 1, while the real
  // conversion keeps the full number.
  r = I64(4294967297LL);
  EXPECT_EQ(RValue_ToInt32(&r), 1);
  EXPECT_TRUE(RValue_ToBool(&r));
  EXPECT_EQ(RValue_ToReal(&r), 4294967297.0);
  r = I32(-3);
  EXPECT_FALSE(RValue_ToBool(&r));
  EXPECT_EQ(RValue_ToInt64(&r), -3);
  r = Bool(true);
  EXPECT_EQ(RValue_ToReal(&r), 1.0);
  // An undefined value is simply false as a bool; the other conversions report it as an error, see
  // ErrorsNameTheSourceKind.
  r = Undef();
  EXPECT_FALSE(RValue_ToBool(&r));
}

TEST(RValueConversion, StringsConvertByTheirPrefix) {
  // The pointer column reads the text as hexadecimal even without a 0x: "12abc" is 12 as a number
  // but 0x12abc as a pointer. The negative text becomes -7 wrapped to the width of a pointer.
  const struct {
    const char* text;
    double real;
    int32_t i32;
    int64_t i64;
    uintptr_t ptr;
  } cases[] = {
      {"  5", 5.0, 5, 5, 5},
      {"12abc", 12.0, 12, 12, 0x12abc},
      {"0x10", 16.0, 0, 0, 16},  // strtod reads the hexadecimal form; the integer parse stops at the x
      {"-7.5", -7.5, -7, -7, static_cast<uintptr_t>(-7)},
      {"4294967297", 4294967297.0, 1, 4294967297LL, 0x4294967297},
  };
  for (const auto& c : cases) {
    RValue v = Str(c.text);
    EXPECT_EQ(RValue_ToReal(&v), c.real) << c.text;
    EXPECT_EQ(RValue_ToInt32(&v), c.i32) << c.text;
    EXPECT_EQ(RValue_ToInt64(&v), c.i64) << c.text;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(RValue_ToPointer(&v)), c.ptr) << c.text;
    RValue_Free(&v);
  }
}

TEST(RValueConversion, BoolTextsAndNullTexts) {
  // The words are matched in any case; other texts count as numbers with the same 0.5 limit, so
  // "0.6" is true and "0.5" is false.
  const struct {
    const char* text;
    bool result;
  } cases[] = {{"TRUE", true}, {"false", false}, {"0.6", true}, {"0.5", false}, {"FaLsE", false}};
  for (const auto& c : cases) {
    RValue v = Str(c.text);
    EXPECT_EQ(RValue_ToBool(&v), c.result) << c.text;
    RValue_Free(&v);
  }
  // A string value without text converts to zero, false or null and reports nothing, unlike a text
  // such as "x5" that has no number in it.
  RValue n = Str(nullptr);
  EXPECT_EQ(RValue_ToReal(&n), 0.0);
  EXPECT_EQ(RValue_ToInt32(&n), 0);
  EXPECT_EQ(RValue_ToInt64(&n), 0);
  EXPECT_FALSE(RValue_ToBool(&n));
  EXPECT_EQ(RValue_ToPointer(&n), nullptr);
  RValue_Free(&n);
}

TEST(RValueConversion, ErrorsNameTheSourceKind) {
  RValue x5 = Str("x5");
  RValue arr = ArrayOf({});
  RValue p;
  // Points at itself only to have a non-null address. With flags 0 the value does not own that
  // address.
  p.ptr = &p;
  p.flags = 0;
  p.kind = VALUE_PTR;
  const RValue undef = Undef(), unset = Unset(), vec = OfKind(VALUE_VEC3);
  EXPECT_EQ(REPORTED_ERROR(RValue_ToReal(&x5)), "unable to convert string \"x5\" to number");
  EXPECT_EQ(REPORTED_ERROR(RValue_ToInt32(&x5)), "unable to convert string \"x5\" to integer");
  EXPECT_EQ(REPORTED_ERROR(RValue_ToInt64(&x5)), "unable to convert string \"x5\" to int64");
  EXPECT_EQ(REPORTED_ERROR(RValue_ToBool(&x5)), "unable to convert string \"x5\" to bool");
  EXPECT_EQ(REPORTED_ERROR(RValue_ToReal(&arr)), "REAL argument is array");
  EXPECT_EQ(REPORTED_ERROR(RValue_ToInt32(&arr)), "I32 argument is array");
  // The prefix differs by source: an array gives INT64, while undefined, unset and vec3 give I64.
  // The texts are compared exactly, so changing one breaks its row.
  EXPECT_EQ(REPORTED_ERROR(RValue_ToInt64(&arr)), "INT64 argument is array");
  EXPECT_EQ(REPORTED_ERROR(RValue_ToBool(&arr)), "bool argument is array");
  EXPECT_EQ(REPORTED_ERROR(RValue_ToPointer(&arr)), "PTR argument is array");
  EXPECT_EQ(REPORTED_ERROR(RValue_ToBool(&p)), "bool argument is ptr");
  EXPECT_EQ(REPORTED_ERROR(RValue_ToReal(&undef)), "REAL argument is undefined");
  EXPECT_EQ(REPORTED_ERROR(RValue_ToInt32(&undef)), "I32 argument is undefined");
  EXPECT_EQ(REPORTED_ERROR(RValue_ToInt64(&undef)), "I64 argument is undefined");
  EXPECT_EQ(REPORTED_ERROR(RValue_ToPointer(&undef)), "PTR argument is undefined");
  EXPECT_EQ(REPORTED_ERROR(RValue_ToReal(&unset)), "REAL argument is unset");
  EXPECT_EQ(REPORTED_ERROR(RValue_ToInt32(&unset)), "I32 argument is unset");
  EXPECT_EQ(REPORTED_ERROR(RValue_ToInt64(&unset)), "I64 argument is unset");
  EXPECT_EQ(REPORTED_ERROR(RValue_ToBool(&unset)), "bool argument is unset");
  EXPECT_EQ(REPORTED_ERROR(RValue_ToPointer(&unset)), "PTR argument is unset");
  // Kinds without a wording of their own are reported by number; vec3 is kind 4.
  EXPECT_EQ(REPORTED_ERROR(RValue_ToReal(&vec)), "REAL argument incorrect type 4");
  EXPECT_EQ(REPORTED_ERROR(RValue_ToInt32(&vec)), "I32 argument incorrect type 4");
  EXPECT_EQ(REPORTED_ERROR(RValue_ToInt64(&vec)), "I64 argument incorrect type 4");
  EXPECT_EQ(REPORTED_ERROR(RValue_ToBool(&vec)), "bool argument incorrect type 4");
  EXPECT_EQ(REPORTED_ERROR(RValue_ToPointer(&vec)), "PTR argument incorrect type 4");
  RValue_Free(&x5);
  FreeValues({&arr});
}

TEST(RValueConversion, SuppressedErrorsGiveZero) {
  RValue x5 = Str("x5");
  g_ErrorSuppress = true;
  // Cleared first, so that a flag set earlier cannot pass for the one this conversion raises.
  g_ErrorRaised = false;
  EXPECT_EQ(RValue_ToReal(&x5), 0.0);
  EXPECT_TRUE(g_ErrorRaised);
  EXPECT_EQ(RValue_ToInt32(&x5), 0);
  g_ErrorSuppress = false;
  g_ErrorRaised = false;
  RValue_Free(&x5);
}

}  // namespace

#include "Files/Code/ArgReaders.h"
#include "Files/Code/QBObject.h"

namespace {
TEST(RValueObjects, NamesComparisonAndReaders) {
  // Both objects live on the stack, and which has the lower address is up to the compiler. The
  // expected order below is therefore worked out from the addresses.
  QBObjectBase plain(0, VALUE_UNSET), function(0, VALUE_UNSET);
  // The kind of the object, not of the value, makes the difference between "struct" and "method"
  // below.
  function.m_kind = OBJECT_KIND_SCRIPTREF;
  RValue a = OfKind(VALUE_OBJECT), f = OfKind(VALUE_OBJECT), none = OfKind(VALUE_OBJECT);
  a.pObj = &plain;
  f.pObj = &function;
  EXPECT_STREQ(RValue_KindName(&a), "struct");
  EXPECT_STREQ(RValue_KindName(&f), "method");
  EXPECT_EQ(RValue_Compare(&a, &a, 0, false), 0);
  const int af = RValue_Compare(&a, &f, 0, false);
  EXPECT_EQ(af, &plain < &function ? 1 : -1);  // the lower address on the left gives 1
  // Swapping the sides must flip the sign, or a sort using this comparison would have no stable
  // order.
  EXPECT_EQ(RValue_Compare(&f, &a, 0, false), -af);
  EXPECT_EQ(RValue_ToPointer(&a), &plain);
  RValue b;
  RValue_Copy(&b, &a);  // objects hold no count: a plain copy
  EXPECT_EQ(b.pObj, &plain);
  RValue args[] = {a, none};
  EXPECT_TRUE(Arg_GetBool(args, 0));
  // none has the object kind but was given no object; it reads as false and prints as "null".
  EXPECT_FALSE(Arg_GetBool(args, 1));
  EXPECT_EQ(TextOf(none), "null");
  RValue undef = Undef();
  // Undefined sorts below an object.
  EXPECT_EQ(RValue_Compare(&undef, &a, 0, false), -1);
}
}  // namespace
