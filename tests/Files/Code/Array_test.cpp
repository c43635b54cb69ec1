// Arrays: copy-on-write by owner, growth, index errors and indexed access.
#include <gtest/gtest.h>

#include <climits>

#include "Files/Code/Array.h"
#include "Files/Code/Operators.h"
#include "ValueTestUtil.h"

namespace {

// The current owner and the index error record are shared between tests, so each test starts with
// owner 0 and no recorded error, and the owner that was current before it is put back afterwards.
class ArrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_previous = Array_SetCurrentOwner(0);
    Array_ClearIndexError();
  }
  void TearDown() override { Array_RestoreCurrentOwner(m_previous); }
  int64_t m_previous = 0;
  // Two script contexts (instances) that own arrays.
  int m_instanceA = 0, m_instanceB = 0;
};

TEST_F(ArrayTest, ForeignWriteCopiesASharedArrayAndTheOwnersWriteDoesNot) {
  RValue a, b;
  RefDynamicArrayOfRValue* original;
  {
    // Only the address of m_instanceA identifies the owner; the int behind it is never read here.
    // The inner block limits how long this owner stays current.
    ArrayOwnerScope owner(Array_OwnerOf(&m_instanceA));
    RValue_Init(&a);
    // The first indexed store turns the freshly initialised value into an array that belongs to
    // the current owner. The cast to const RValue& makes it possible to take the address of the
    // temporary, which lives until the call has returned.
    RValue_SetIndexed(&a, &(const RValue&)Real(1), 0);
    RValue_SetIndexed(&a, &(const RValue&)Real(2), 1);
    original = a.pArray;
    EXPECT_EQ(original->m_owner, Array_OwnerOf(&m_instanceA));
  }
  {
    ArrayOwnerScope owner(Array_OwnerOf(&m_instanceB));
    // Copying the value shares the array and only raises its count to 2. No elements are
    // duplicated until someone writes.
    RValue_Copy(&b, &a);
    EXPECT_EQ(original->m_refCount, 2);
    // The array has two holders and its owner is not instance B, so b gets its own copy before the
    // store. The original falls back to one holder and keeps 1,2, while b reads 5,2.
    RValue_SetIndexed(&b, &(const RValue&)Real(5), 0);
    EXPECT_NE(b.pArray, original);
    EXPECT_EQ(b.pArray->m_owner, Array_OwnerOf(&m_instanceB));
    EXPECT_EQ(original->m_refCount, 1);
    EXPECT_EQ(TextOf(a), "[ 1,2 ]");
    EXPECT_EQ(TextOf(b), "[ 5,2 ]");
  }
  RValue c;
  // c makes the original shared again, this time for a write by its owner. That write shows
  // through a as well, because both values still point to the same array.
  RValue_Copy(&c, &a);
  {
    ArrayOwnerScope owner(Array_OwnerOf(&m_instanceA));
    RValue_SetIndexed(&c, &(const RValue&)Real(9), 1);  // the owner writes in place
    EXPECT_EQ(c.pArray, original);
    EXPECT_EQ(TextOf(a), "[ 1,9 ]");
  }
  FreeValues({&a, &b, &c});
}

// Here the count is 1, so a foreign owner (1234 against the current 0) is no reason to copy. A
// copy needs both a second holder and a different owner.
TEST_F(ArrayTest, SoleHolderWritesInPlaceWhateverTheOwner) {
  RValue a = ArrayOf({Real(1)});
  a.pArray->m_owner = 1234;
  RefDynamicArrayOfRValue* original = a.pArray;
  RValue* e = Array_GetForWrite(&a, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(a.pArray, original);
  EXPECT_EQ(a.pArray->m_owner, 1234);  // GetForWrite leaves the owner
  FreeValues({&a});
}

TEST_F(ArrayTest, GetForWriteCopiesAndGrows) {
  RValue a = ArrayOf({Real(1)});
  a.pArray->m_owner = 77;
  RValue b;
  RValue_Copy(&b, &a);
  RefDynamicArrayOfRValue* original = a.pArray;
  // b shares the one-element array of owner 77 while owner 0 is current, so write access copies
  // first and then grows the copy from 1 to 4 elements. The returned pointer addresses element 3
  // of the new array, and elements 1 and 2 are filled with 0.
  RValue* e = Array_GetForWrite(&b, 3);
  ASSERT_NE(e, nullptr);
  RValue_SetReal(e, 4);
  EXPECT_NE(b.pArray, original);
  EXPECT_EQ(TextOf(b), "[ 1,0,0,4 ]");
  EXPECT_EQ(TextOf(a), "[ 1 ]");
  // A negative index gives null instead of an element, so callers must check the pointer before
  // writing through it.
  EXPECT_EQ(Array_GetForWrite(&b, -1), nullptr);

  RValue s = Str("x");  // a non-array becomes a new array
  // The text is replaced by an array just long enough for the requested index: index 1 gives
  // length 2.
  e = Array_GetForWrite(&s, 1);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(s.Kind(), VALUE_ARRAY);
  EXPECT_EQ(s.pArray->m_length, 2);
  FreeValues({&a, &b, &s});
}

TEST_F(ArrayTest, WritingPastTheEndGrowsWithZeros) {
  RValue a = ArrayOf({});
  RValue_SetIndexed(&a, &(const RValue&)Real(7), 5);
  ASSERT_EQ(a.pArray->m_length, 6);
  // Index 5 on an empty array gives length 6. The five elements skipped over must be real zeros,
  // not unset values, since scripts can read them.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(a.pArray->m_items[i].Kind(), VALUE_REAL);
    EXPECT_EQ(a.pArray->m_items[i].val, 0.0);
  }
  EXPECT_EQ(a.pArray->m_items[5].val, 7.0);
  FreeValues({&a});
}

// Appends one at a time: the length scripts see is always the element count,
// the block moves only when its room runs out (a logarithmic number of times),
// and elements that the moves carried keep their values and references.
TEST_F(ArrayTest, AppendingMovesTheItemsBlockOnlyLogarithmicallyOften) {
  RValue a;
  RValue_Init(&a);
  RValue text = Str("kept");
  int moves = 0;
  const RValue* block = nullptr;
  for (int i = 0; i < 5000; ++i) {
    // The loop mixes both write paths. Step 0 goes through RValue_SetIndexed and creates the
    // array, and from then on the other path appends at the current length.
    if (i % 100 == 0)
      RValue_SetIndexed(&a, &text, i);
    else
      RValue_SetReal(Array_GetForWrite(&a, a.Kind() == VALUE_ARRAY ? a.pArray->m_length : 0), i);
    ASSERT_EQ(a.pArray->m_length, i + 1);
    ASSERT_GE(a.pArray->m_capacity, a.pArray->m_length);
    // The first allocation counts as a move too, because block starts as null.
    if (a.pArray->m_items != block) {
      ++moves;
      block = a.pArray->m_items;
    }
  }
  // For scale, doubling from 1 up to 8192 would take 14 blocks, which stays under the limit, while
  // growing by a fixed small step would exceed it by far.
  EXPECT_LE(moves, 16);
  EXPECT_LE(a.pArray->m_capacity, 2 * 5000);
  // Steps 0, 100, ... 4900 stored the text 50 times and text itself holds it once, which makes 51.
  // A move that took extra references or dropped some would change this number.
  EXPECT_EQ(text.pRefString->m_refCount, 51);
  for (int i = 0; i < 5000; ++i) {
    if (i % 100 == 0)
      ASSERT_STREQ(RValue_GetString(&a.pArray->m_items[i]), "kept") << i;
    else
      ASSERT_EQ(a.pArray->m_items[i].val, i) << i;
  }
  // Reads past the length fail although the block has room there.
  Array_ClearIndexError();
  EXPECT_EQ(Array_GetForRead(&a, 5000), nullptr);
  RValue out = Real(1);
  EXPECT_FALSE(RValue_GetIndexed(&out, &a, 5000, false, false));
  EXPECT_TRUE(g_ArrayIndexError.raised);
  EXPECT_EQ(g_ArrayIndexError.length, 5000);
  FreeValues({&a, &text, &out});
}

// A bad index does not stop the caller: the array stays as it was and the details wait in
// g_ArrayIndexError. The record is cleared between the steps so that an earlier error cannot make
// a later check pass.
TEST_F(ArrayTest, IndexErrorsAreRecordedNotReported) {
  RValue a = ArrayOf({Real(1), Real(2), Real(3)});
  RValue_SetIndexed(&a, &(const RValue&)Real(7), -1);
  EXPECT_TRUE(g_ArrayIndexError.raised);
  EXPECT_EQ(g_ArrayIndexError.index, -1);
  EXPECT_EQ(TextOf(a), "[ 1,2,3 ]");
  Array_ClearIndexError();
  // No array can hold an element at the last int32 index: a store there is
  // out of range too, and the array does not grow.
  RValue_SetIndexed(&a, &(const RValue&)Real(7), INT32_MAX);
  EXPECT_TRUE(g_ArrayIndexError.raised);
  EXPECT_EQ(g_ArrayIndexError.index, INT32_MAX);
  EXPECT_EQ(g_ArrayIndexError.length, 3);
  // An element at INT32_MAX would need a length of INT32_MAX + 1, which an int32 cannot hold.
  EXPECT_EQ(Array_GetForWrite(&a, INT32_MAX), nullptr);
  EXPECT_EQ(TextOf(a), "[ 1,2,3 ]");
  Array_ClearIndexError();

  RValue r = Str("old");
  // A failed read still writes its output: the old text in r is replaced by real 0.
  EXPECT_FALSE(RValue_GetIndexed(&r, &a, 3, false, false));
  EXPECT_TRUE(g_ArrayIndexError.raised);
  EXPECT_EQ(g_ArrayIndexError.index, 3);
  EXPECT_EQ(g_ArrayIndexError.length, 3);
  EXPECT_EQ(g_ArrayIndexError.length2, -1);
  EXPECT_EQ(r.Kind(), VALUE_REAL);
  EXPECT_EQ(r.val, 0.0);

  EXPECT_TRUE(RValue_GetIndexed(&r, &a, 2, false, false));
  EXPECT_EQ(r.val, 3.0);
  EXPECT_EQ(Array_GetForRead(&a, 3), nullptr);
  EXPECT_EQ(Array_GetForRead(&a, -1), nullptr);
  ASSERT_NE(Array_GetForRead(&a, 0), nullptr);
  RValue notArray = Real(1), unset = Unset();
  // Array_GetForRead gives null quietly for a real but reports an error for an unset value,
  // whereas RValue_GetIndexed reports the real as well.
  EXPECT_EQ(Array_GetForRead(&notArray, 0), nullptr);
  EXPECT_EQ(REPORTED_ERROR(Array_GetForRead(&unset, 0)), "ARRAY argument is unset");
  EXPECT_EQ(REPORTED_ERROR(RValue_GetIndexed(&r, &notArray, 0, false, false)),
            "trying to index a variable which is not an array");
  FreeValues({&a, &r});
}

TEST_F(ArrayTest, NestedWriteCreatesInnerArrays) {
  // a[2][1] = 7 on an empty array: the element reference path, then the write.
  RValue a = ArrayOf({});
  RValue ref;
  RValue_Init(&ref);
  // With both flags true the call gives a pointer to the element instead of its value, and grows
  // the array to length 3 so that element 2 exists.
  ASSERT_TRUE(RValue_GetIndexed(&ref, &a, 2, true, true));
  ASSERT_EQ(ref.Kind(), VALUE_PTR);
  // Storing through the pointer turns element 2, inside a, into an inner array of length 2. The
  // pointer leads into a's items, so ref is not freed on its own.
  RValue_SetIndexed(static_cast<RValue*>(ref.ptr), &(const RValue&)Real(7), 1);
  EXPECT_EQ(TextOf(a), "[ 0,0,[ 0,7 ] ]");
  FreeValues({&a});
}

TEST_F(ArrayTest, NestedWriteThroughASharedArrayCopiesFirst) {
  RValue a = ArrayOf({Real(1)});
  a.pArray->m_owner = 55;
  RValue b;
  RValue_Copy(&b, &a);
  RValue ref;
  RValue_Init(&ref);
  // Asking for an element reference already counts as a write, so b is separated from a before it
  // grows to 4 elements.
  ASSERT_TRUE(RValue_GetIndexed(&ref, &b, 3, true, true));
  EXPECT_NE(a.pArray, b.pArray);
  EXPECT_EQ(a.pArray->m_length, 1);  // the other holder's array is untouched
  EXPECT_EQ(b.pArray->m_length, 4);
  FreeValues({&a, &b});
}

TEST_F(ArrayTest, ImmutableArraysRefuseEveryWrite) {
  RValue a = ArrayOf({Real(1)});
  // The flag sits on the array, not on the value, and even the sole holder is refused. The error
  // comes before the element changes.
  a.pArray->m_arrayFlags |= ARRAY_FLAG_IMMUTABLE;
  EXPECT_EQ(REPORTED_ERROR(RValue_SetIndexed(&a, &(const RValue&)Real(2), 0)), "Unable to write to immutable array");
  EXPECT_EQ(REPORTED_ERROR(Array_GetForWrite(&a, 0)), "Unable to write to immutable array");
  EXPECT_EQ(a.pArray->m_items[0].val, 1.0);
  FreeValues({&a});
}

TEST_F(ArrayTest, SetValueFromItsOwnElementSurvivesGrowth) {
  RValue a = ArrayOf({Str("first")});
  // The source lies in the very block that growing to 101 elements may replace, so its value has
  // to survive the move. Afterwards elements 0 and 100 share one text record, hence the count of
  // 2.
  Array_SetValue(&a, &a.pArray->m_items[0], 100);
  EXPECT_STREQ(RValue_GetString(&a.pArray->m_items[100]), "first");
  EXPECT_EQ(a.pArray->m_items[0].pRefString->m_refCount, 2);
  FreeValues({&a});
}

TEST_F(ArrayTest, ReadElementReportsRangeAndKind) {
  RValue a = ArrayOf({Real(4)});
  EXPECT_EQ(RValue_ReadElement(&a, 0)->val, 4.0);
  EXPECT_EQ(a.pArray->m_owner, 0);
  // The fixture's TearDown puts the earlier owner back, so no owner scope is needed here.
  Array_SetCurrentOwner(31);
  RValue_ReadElement(&a, 0);
  EXPECT_EQ(a.pArray->m_owner, 31);  // takes the current owner when it has none
  EXPECT_EQ(REPORTED_ERROR(RValue_ReadElement(&a, 1)), "index out of bounds request 1 maximum size is 1");
  EXPECT_EQ(REPORTED_ERROR(RValue_ReadElement(&a, -2)), "index out of bounds request -2 maximum size is 1");
  RValue r = Real(1);
  EXPECT_EQ(REPORTED_ERROR(RValue_ReadElement(&r, 0)), "trying to index variable that is not an array");
  FreeValues({&a});
}

TEST_F(ArrayTest, ReleasingAHolderDropsTheCountAndMayGiveAnOwner) {
  RValue a = ArrayOf({});
  RValue b;
  RValue_Copy(&b, &a);
  RefDynamicArrayOfRValue* arr = a.pArray;
  Array_SetCurrentOwner(8);
  // The array was made while owner 0 was current and so has no owner. Releasing one of its two
  // holders leaves a count of 1 and gives it the current owner 8.
  RValue_Free(&b);
  EXPECT_EQ(arr->m_refCount, 1);
  EXPECT_EQ(arr->m_owner, 8);
  FreeValues({&a});
}

TEST_F(ArrayTest, CopyDoesNotTouchTheOriginalsOwner) {
  RValue a = ArrayOf({Str("st"), Real(2)});  // (a text of its own record: one byte of ASCII is shared)
  a.pArray->m_owner = 3;
  RValue b;
  RValue_Copy(&b, &a);
  // Array_Copy takes one reference away from its source, so the count of 2 drops to 1 although b
  // still points there. Freeing b normally would release a's last reference, which is why b is
  // only overwritten below.
  RefDynamicArrayOfRValue* copy = Array_Copy(a.pArray, 99);
  EXPECT_EQ(copy->m_owner, 99);
  EXPECT_EQ(copy->m_refCount, 1);
  EXPECT_EQ(a.pArray->m_owner, 3);
  EXPECT_EQ(a.pArray->m_refCount, 1);
  EXPECT_EQ(a.pArray->m_items[0].pRefString->m_refCount, 2);  // elements copied by reference
  EXPECT_EQ(Array_Copy(nullptr, 1), nullptr);
  RValue_SetUndefined(&b);  // b's reference went to the copy
  // No value holds the copy, so it is passed in the second list to be freed as a bare array.
  FreeValues({&a}, {copy});
}

}  // namespace
