/*
 * Calls the type-test, conversion and array built-ins by their script names and checks the
 * returned value, the changed array or the exact error text. Arguments are built as RValues, go
 * through CallBuiltinNamed, and the RValue that comes back is read with Num, Text or Kind. Copying
 * an array RValue into the argument list copies the pArray pointer, so a set, copy or resize made
 * by a built-in shows up in the test's own variable. Arrays made by a test are handed to
 * FreeValues at its end, so an added test should list its arrays there too.
 */
#include <cmath>
#include <limits>
#include <memory>

#include "BuiltinTestUtil.h"
#include "Files/Code/QBObject.h"
#include "Files/Function/Function_Math.h"
#include "Platform/MemoryManager.h"

namespace {

using ArrayTest = BuiltinTest;

// Wraps the address of an RValue in a VALUE_PTR value, the form in which the get and set built-ins
// can reach an array indirectly. Nothing is copied, so the target must outlive the returned value.
// The 64-bit field is cleared before the pointer is stored; the other order could wipe the
// pointer.
RValue RefTo(RValue* target) {
  RValue v;
  v.v64 = 0;
  v.ptr = target;
  v.flags = 0;
  v.kind = VALUE_PTR;
  return v;
}

// Each row names a built-in, one argument and the expected 0 or 1. Near misses matter most here:
// is_real rejects an int32 holding 1, while is_numeric accepts a bool and an int64 but not a
// string.
TEST_F(ArrayTest, TypeTestsCompareTheWholeKind) {
  RValue str = S("x");
  RValue arr = ArrayOf({Real(1)});
  RValue vec44 = OfKind(VALUE_VEC44);
  struct Case {
    const char* name;
    RValue value;
    double expected;
  } cases[] = {
      {"is_real", Real(1), 1},       {"is_real", I32(1), 0},        {"is_string", str, 1},
      {"is_array", arr, 1},          {"is_undefined", Undef(), 1},  {"is_int32", I32(3), 1},
      {"is_int64", I64(3), 1},       {"is_bool", Bool(true), 1},    {"is_ptr", OfKind(VALUE_PTR), 1},
      {"is_vec3", OfKind(VALUE_VEC3), 1}, {"is_vec4", OfKind(VALUE_VEC4), 1},
      {"is_numeric", Bool(true), 1}, {"is_numeric", I64(2), 1},     {"is_numeric", str, 0},
      {"is_matrix", vec44, 1},       {"is_matrix", arr, 0},         {"is_struct", Real(1), 0},
      {"is_method", Real(1), 0},     {"is_nan", Real(std::nan("")), 1}, {"is_nan", Real(1), 0},
      {"is_nan", str, 0},            {"is_infinity", Real(-INFINITY), 1}, {"is_infinity", Real(1e308), 0},
  };
  // The built-in's name is streamed into the failure message, because the loop puts the same
  // source line on every failing row.
  for (const Case& c : cases) EXPECT_EQ(Num(CallBuiltinNamed(c.name, {c.value})), c.expected) << c.name;
  // A flag bit above the kind makes it a different kind word.
  RValue flagged = Real(1);
  // The value still holds the number 1, but its kind word now has the top bit set, so a test that
  // masked the flag off before comparing would wrongly give 1.
  flagged.kind |= 0x80000000u;
  EXPECT_EQ(Num(CallBuiltinNamed("is_real", {flagged})), 0.0);
  FreeValues({&arr});
}

// Text that is no number must give a quiet 0. The raised flag is reset first because a leftover
// from earlier code would fail the last check, and the suppress flag must be off again afterwards
// or later errors would go unreported.
TEST_F(ArrayTest, IsNanLeavesNoErrorBehind) {
  g_ErrorRaised = false;
  EXPECT_EQ(Num(CallBuiltinNamed("is_nan", {S("not a number")})), 0.0);
  EXPECT_FALSE(g_ErrorSuppress);
  EXPECT_FALSE(g_ErrorRaised);
}

// An array counts as a matrix when it has sixteen elements and they are numbers. Fifteen elements
// fail on length; putting a string at index 3 keeps the length at sixteen and fails on content.
TEST_F(ArrayTest, IsMatrixWantsSixteenNumbers) {
  RValue sixteen = CallBuiltinNamed("array_create", {Real(16), Real(0.5)});
  EXPECT_EQ(Num(CallBuiltinNamed("is_matrix", {sixteen})), 1.0);
  RValue fifteen = CallBuiltinNamed("array_create", {Real(15)});
  EXPECT_EQ(Num(CallBuiltinNamed("is_matrix", {fifteen})), 0.0);
  CallBuiltinNamed("array_set", {sixteen, Real(3), S("x")});
  EXPECT_EQ(Num(CallBuiltinNamed("is_matrix", {sixteen})), 0.0);
  FreeValues({&sixteen, &fifteen});
}

TEST_F(ArrayTest, KindNamesAndInstanceOf) {
  EXPECT_EQ(Text(CallBuiltinNamed("typeof", {Real(1)})), "number");
  EXPECT_EQ(Text(CallBuiltinNamed("typeof", {S("s")})), "string");
  EXPECT_EQ(Text(CallBuiltinNamed("typeof", {Undef()})), "undefined");
  EXPECT_EQ(Text(CallBuiltinNamed("typeof", {I64(1)})), "int64");

  // These objects live on the stack and are used just for their class and kind fields, so they
  // must not be handed to FreeValues.
  QBObjectBase plain(0, VALUE_UNSET), scripted(0, VALUE_UNSET), bare(0, VALUE_UNSET), instance(0, VALUE_UNSET),
      function(0, VALUE_UNSET);
  // Class names are shortened for scripts: the numbered "___struct___17" is answered as "struct",
  // and "tsl_Script_Vector" loses its prefix and becomes "Vector". The object left without a class
  // gives "<unknown>".
  plain.m_class = "___struct___17";
  scripted.m_class = "tsl_Script_Vector";
  // With no class name set, the object kind decides the answer: "instance" here and "function" for
  // the script reference below.
  instance.m_kind = OBJECT_KIND_INSTANCE;
  function.m_kind = OBJECT_KIND_SCRIPTREF;
  EXPECT_EQ(Text(CallBuiltinNamed("instanceof", {ObjectValue(&plain)})), "struct");
  EXPECT_EQ(Text(CallBuiltinNamed("instanceof", {ObjectValue(&scripted)})), "Vector");
  EXPECT_EQ(Text(CallBuiltinNamed("instanceof", {ObjectValue(&bare)})), "<unknown>");
  EXPECT_EQ(Text(CallBuiltinNamed("instanceof", {ObjectValue(&instance)})), "instance");
  EXPECT_EQ(Text(CallBuiltinNamed("instanceof", {ObjectValue(&function)})), "function");
  // A value that is no object gives undefined without an error, whereas a surplus argument is
  // reported.
  EXPECT_EQ(CallBuiltinNamed("instanceof", {Real(1)}).Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(REPORTED_ERROR(CallBuiltinNamed("instanceof", {Real(1), Real(2)})), "too many arguments to instanceof");

  EXPECT_EQ(Num(CallBuiltinNamed("is_struct", {ObjectValue(&plain)})), 1.0);
  EXPECT_EQ(Num(CallBuiltinNamed("is_struct", {ObjectValue(&instance)})), 0.0);
  EXPECT_EQ(Num(CallBuiltinNamed("is_method", {ObjectValue(&function)})), 1.0);
  // The same object is a "method" to typeof but a "function" to instanceof, so the two texts must
  // not be merged.
  EXPECT_EQ(Text(CallBuiltinNamed("typeof", {ObjectValue(&function)})), "method");
}

TEST_F(ArrayTest, Conversions) {
  // Conversion normalises the stored number: 0.7 becomes exactly 1.0, not a bool that still
  // carries 0.7.
  RValue b = CallBuiltinNamed("bool", {Real(0.7)});
  EXPECT_EQ(b.Kind(), static_cast<uint32_t>(VALUE_BOOL));
  EXPECT_EQ(b.val, 1.0);
  EXPECT_EQ(Num(CallBuiltinNamed("real", {S("12.5")})), 12.5);
  // The fraction is cut off rather than rounded, so 7.9 gives 7.
  RValue i = CallBuiltinNamed("int64", {Real(7.9)});
  EXPECT_EQ(i.Kind(), static_cast<uint32_t>(VALUE_INT64));
  EXPECT_EQ(i.v64, 7);
  EXPECT_EQ(CallBuiltinNamed("ptr", {Real(0)}).Kind(), static_cast<uint32_t>(VALUE_PTR));
  // Whole numbers print without decimals and 2.5 prints with two, as "2.50".
  EXPECT_EQ(Text(CallBuiltinNamed("string", {Real(2)})), "2");
  EXPECT_EQ(Text(CallBuiltinNamed("string", {Real(2.5)})), "2.50");
  // Longer than the first 256-byte buffer.
  const std::string longText(1000, 'q');
  EXPECT_EQ(Text(CallBuiltinNamed("string", {S(longText)})), longText);
  RValue arr = ArrayOf({Real(1), Real(2)});
  // RValue_ToNewText hands over a buffer that the caller must release with MEM_FREE, so the
  // comparison copies it into a std::string before it is freed. Both routes must produce the same
  // text for an array.
  char* text = RValue_ToNewText(&arr);
  EXPECT_EQ(std::string(text), Text(CallBuiltinNamed("string", {arr})));
  MEM_FREE(text);
  EXPECT_EQ(CallBuiltinNamed("qbAsm", {S("x")}).Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  FreeValues({&arr});
}

TEST_F(ArrayTest, CreateLengthAndHeight) {
  RValue three = CallBuiltinNamed("array_create", {Real(3)});
  ASSERT_EQ(three.Kind(), static_cast<uint32_t>(VALUE_ARRAY));
  EXPECT_EQ(Num(CallBuiltinNamed("array_length", {three})), 3.0);
  // Without a fill argument the new elements must still be initialised as reals, not left with an
  // unset kind.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(three.pArray->m_items[i].Kind(), static_cast<uint32_t>(VALUE_REAL));
  RValue none = CallBuiltinNamed("array_create", {Real(0)});
  EXPECT_EQ(Num(CallBuiltinNamed("array_length_1d", {none})), 0.0);
  RValue xs = CallBuiltinNamed("array_create", {Real(2), S("x")});
  EXPECT_EQ(TextOf(xs.pArray->m_items[1]), "x");
  // Filling with a string shares one RefString record between the elements instead of duplicating
  // the text.
  EXPECT_EQ(xs.pArray->m_items[0].pRefString, xs.pArray->m_items[1].pRefString);
  EXPECT_EQ(Num(CallBuiltinNamed("array_length", {Real(5)})), 0.0);

  // The grid is ragged on purpose: row 0 is an array of two and row 1 is a plain number. The
  // height still counts both entries.
  RValue grid = ArrayOf({ArrayOf({Real(1), Real(2)}), Real(3)});
  EXPECT_EQ(Num(CallBuiltinNamed("array_height_2d", {grid})), 2.0);
  // A second argument makes array_height_2d answer 0, even though the first is a valid grid.
  EXPECT_EQ(Num(CallBuiltinNamed("array_height_2d", {grid, grid})), 0.0);
  EXPECT_EQ(Num(CallBuiltinNamed("array_length_2d", {grid, Real(0)})), 2.0);
  // A row that is not an array, a negative row and a row past the end all give length 0 and no
  // error, unlike array_get, which reports a bad index.
  EXPECT_EQ(Num(CallBuiltinNamed("array_length_2d", {grid, Real(1)})), 0.0);
  EXPECT_EQ(Num(CallBuiltinNamed("array_length_2d", {grid, Real(-1)})), 0.0);
  EXPECT_EQ(Num(CallBuiltinNamed("array_length_2d", {grid, Real(9)})), 0.0);
  FreeValues({&three, &none, &xs, &grid});
}

TEST_F(ArrayTest, GetAndSetForms) {
  RValue a = ArrayOf({Real(10), Real(20)});
  EXPECT_EQ(Num(CallBuiltinNamed("array_get", {a, Real(1)})), 20.0);
  // Through the reference, array_get reads the same array, and the array_set further down grows it
  // in place.
  RValue ref = RefTo(&a);
  EXPECT_EQ(Num(CallBuiltinNamed("array_get", {ref, Real(0)})), 10.0);
  EXPECT_EQ(REPORTED_ERROR(CallBuiltinNamed("array_get", {a, Real(5)})), "array_get :: Index [5] out of range [2]");
  EXPECT_EQ(REPORTED_ERROR(CallBuiltinNamed("array_get", {Real(1), Real(0)})), "array_get :: argument 0 is not an array 0(00000000)");

  // The post form returns the old element, 10, and stores 11; the pre form returns the value just
  // stored, 21.
  EXPECT_EQ(Num(CallBuiltinNamed("array_set_post", {a, Real(0), Real(11)})), 10.0);
  EXPECT_EQ(Num(CallBuiltinNamed("array_set_pre", {a, Real(1), Real(21)})), 21.0);
  // Index 3 lies past the two elements, so the array grows to length 4. The range in the next
  // error text therefore reads [4]. A negative index is refused instead of growing anything.
  EXPECT_EQ(CallBuiltinNamed("array_set", {ref, Real(3), Real(4)}).Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  ASSERT_EQ(a.pArray->m_length, 4);
  EXPECT_EQ(a.pArray->m_items[0].val, 11.0);
  EXPECT_EQ(a.pArray->m_items[1].val, 21.0);
  EXPECT_EQ(a.pArray->m_items[3].val, 4.0);
  EXPECT_EQ(REPORTED_ERROR(CallBuiltinNamed("array_set", {a, Real(-1), Real(0)})),
            "array_set :: variable Index [-1] out of range [4]");
  EXPECT_EQ(REPORTED_ERROR(CallBuiltinNamed("array_set_post", {a, Real(0)})), "array_set_post :: takes 3 arguments");
  EXPECT_EQ(REPORTED_ERROR(CallBuiltinNamed("array_set_pre", {Real(0), Real(0), Real(0)})),
            "array_set_pre :: argument 0 is not an array");
  FreeValues({&a});
}

TEST_F(ArrayTest, TwoDimensionalForms) {
  RValue grid = ArrayOf({ArrayOf({Real(1), Real(2)}), Real(3)});
  EXPECT_EQ(Num(CallBuiltinNamed("array_get_2D", {grid, Real(0), Real(1)})), 2.0);
  // Row 1 holds the number 3, so the lookup stops at the first index and never reaches the column.
  EXPECT_EQ(REPORTED_ERROR(CallBuiltinNamed("array_get_2D", {grid, Real(1), Real(0)})),
            "array_get_2D :: first referenced entry is not an array");
  EXPECT_EQ(REPORTED_ERROR(CallBuiltinNamed("array_get_2D", {grid, Real(0)})), "array_get_2D :: takes 3 arguments");
  // The column is checked against the length of its own row, which is 2. Error texts are compared
  // exactly, including the lower-case "2d" used here.
  EXPECT_EQ(REPORTED_ERROR(CallBuiltinNamed("array_get_2D", {grid, Real(0), Real(7)})),
            "array_get_2d :: variable Index [7] out of range [2]");

  // Row 0 starts as {1, 2}. The post form returns 1 and leaves 5; the pre form returns the 6 it
  // stores, so the row ends as {5, 6}.
  EXPECT_EQ(Num(CallBuiltinNamed("array_set_2D_post", {grid, Real(0), Real(0), Real(5)})), 1.0);
  EXPECT_EQ(Num(CallBuiltinNamed("array_set_2D_pre", {grid, Real(0), Real(1), Real(6)})), 6.0);
  // A row that is not an array yet is made one.
  CallBuiltinNamed("array_set_2D", {grid, Real(2), Real(1), Real(9)});
  // Row 0 is read again to show that growing the grid for row 2 did not disturb the earlier
  // writes.
  EXPECT_EQ(Num(CallBuiltinNamed("array_get_2D", {grid, Real(0), Real(0)})), 5.0);
  EXPECT_EQ(Num(CallBuiltinNamed("array_get_2D", {grid, Real(0), Real(1)})), 6.0);
  EXPECT_EQ(Num(CallBuiltinNamed("array_get_2D", {grid, Real(2), Real(1)})), 9.0);
  EXPECT_EQ(REPORTED_ERROR(CallBuiltinNamed("array_set_2D", {grid, Real(0), Real(0)})), "array_set_2d :: takes 4 arguments");
  EXPECT_EQ(REPORTED_ERROR(CallBuiltinNamed("array_set_2D_pre", {Real(1), Real(0), Real(0), Real(0)})),
            "array_set_2d_pre :: argument 0 is not an array");
  FreeValues({&grid});
}

TEST_F(ArrayTest, CopyRunsFromTheLastElementToTheFirst) {
  RValue a = ArrayOf({Real(0), Real(1), Real(2), Real(3), Real(4)});
  // Overlapping ranges in one array: a forward copy would smear element 0.
  CallBuiltinNamed("array_copy", {a, Real(1), a, Real(0), Real(4)});
  // Four elements move from index 0 to index 1. Going backwards, index 4 gets 3, index 3 gets 2,
  // index 2 gets 1 and index 1 gets 0; a forward loop would leave five zeros.
  const double expected[] = {0, 0, 1, 2, 3};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a.pArray->m_items[i].val, expected[i]) << i;

  RValue dest = ArrayOf({Real(9)});
  RValue src = ArrayOf({Real(1), Real(2)});
  // Source elements outside the source are skipped; the destination grows.
  CallBuiltinNamed("array_copy", {dest, Real(2), src, Real(-1), Real(4)});
  // Source indexes -1, 0, 1 and 2 map to destinations 2, 3, 4 and 5. Just 0 and 1 exist, so the
  // length stops at 5, not 6, and the skipped slot 2 holds a filler 0.
  ASSERT_EQ(dest.pArray->m_length, 5);
  EXPECT_EQ(dest.pArray->m_items[3].val, 1.0);
  EXPECT_EQ(dest.pArray->m_items[4].val, 2.0);
  EXPECT_EQ(dest.pArray->m_items[2].val, 0.0);
  EXPECT_EQ(REPORTED_ERROR(CallBuiltinNamed("array_copy", {dest, Real(0), src, Real(0)})), "array_copy :: takes 5 arguments");
  EXPECT_EQ(REPORTED_ERROR(CallBuiltinNamed("array_copy", {Real(1), Real(0), src, Real(0), Real(1)})),
            "array_copy :: argument 0 is not an array");
  EXPECT_EQ(REPORTED_ERROR(CallBuiltinNamed("array_copy", {dest, Real(0), Real(2), Real(0), Real(1)})),
            "array_copy :: argument 2 is not an array");
  FreeValues({&a, &dest, &src});
}

// The first elements differ by 0.000001, which is within the epsilon, so a and b are equal. Array
// c differs from a just in the nested string, which a comparison that did not descend would miss.
// A different length gives 0.
TEST_F(ArrayTest, EqualsUsesTheEpsilonAndRecurses) {
  RValue a = ArrayOf({Real(1), ArrayOf({Real(2), Str("s")})});
  RValue b = ArrayOf({Real(1.000001), ArrayOf({Real(2), Str("s")})});
  RValue c = ArrayOf({Real(1), ArrayOf({Real(2), Str("t")})});
  RValue shorter = ArrayOf({Real(1)});
  RValue r = CallBuiltinNamed("array_equals", {a, b});
  EXPECT_EQ(r.Kind(), static_cast<uint32_t>(VALUE_BOOL));
  EXPECT_EQ(r.val, 1.0);
  EXPECT_EQ(Num(CallBuiltinNamed("array_equals", {a, c})), 0.0);
  EXPECT_EQ(Num(CallBuiltinNamed("array_equals", {a, shorter})), 0.0);
  EXPECT_EQ(REPORTED_ERROR(CallBuiltinNamed("array_equals", {a})), "array_equals :: takes 2 arguments");
  EXPECT_EQ(REPORTED_ERROR(CallBuiltinNamed("array_equals", {Real(1), a})), "array_equals :: argument 0 is not an array");
  EXPECT_EQ(REPORTED_ERROR(CallBuiltinNamed("array_equals", {a, Real(1)})), "array_equals :: argument 1 is not an array");
  FreeValues({&a, &b, &c, &shorter});
}

TEST_F(ArrayTest, ResizeReleasesDroppedElementsAndRefusesNegativeSizes) {
  RefString* kept = nullptr;
  RValue a = ArrayOf({Real(1), Str("dropped"), Str("also")});
  kept = a.pArray->m_items[1].pRefString;
  // Without this extra reference the resize could free the record, and reading its count
  // afterwards would touch freed memory.
  RefString_AddRef(kept);  // watch the record's count
  CallBuiltinNamed("array_resize", {a, Real(1)});
  EXPECT_EQ(a.pArray->m_length, 1);
  EXPECT_EQ(kept->m_refCount, 1);  // the array let go of its reference
  CallBuiltinNamed("array_resize", {a, Real(3)});
  ASSERT_EQ(a.pArray->m_length, 3);
  // Growing again must give fresh real zeros, not the strings that were dropped from these slots.
  EXPECT_EQ(a.pArray->m_items[1].Kind(), static_cast<uint32_t>(VALUE_REAL));
  EXPECT_EQ(a.pArray->m_items[1].val, 0.0);
  EXPECT_EQ(a.pArray->m_items[2].val, 0.0);
  EXPECT_EQ(REPORTED_ERROR(CallBuiltinNamed("array_resize", {a, Real(-1)})), "array_resize :: size -1 is negative");
  // A refused size leaves the array as it was.
  EXPECT_EQ(a.pArray->m_length, 3);
  EXPECT_EQ(REPORTED_ERROR(CallBuiltinNamed("array_resize", {Real(1), Real(2)})), "array_resize :: argument 0 is not an array");
  // The flag is set directly on the array. Even shrinking to 0 is refused once it is on.
  a.pArray->m_arrayFlags |= ARRAY_FLAG_IMMUTABLE;
  EXPECT_EQ(REPORTED_ERROR(CallBuiltinNamed("array_resize", {a, Real(0)})), "Unable to resize an immutable array");
  RValue keptValue;
  RValue_SetRefString(&keptValue, kept);
  RValue_Clear(&keptValue);
  FreeValues({&a});
}

TEST_F(ArrayTest, ArrayOwnerIsSetByTheHiddenRow) {
  // The owner is a global that outlives the test, so it is saved here and put back at the end. The
  // value passed needs more than 32 bits, which would expose a narrowing on the way in.
  const int64_t saved = g_CurrentArrayOwner;
  CallBuiltinNamed("@@array_set_owner@@", {I64(0x123456789)});
  EXPECT_EQ(g_CurrentArrayOwner, 0x123456789);
  g_CurrentArrayOwner = saved;
}

}  // namespace
