// Array objects: construction, elements and length, the Array hooks, sorting
// and the property iteration of for-in loops.
#include <set>

#include "JSFixture.h"

namespace {

// Gives the tests a way to build arrays through the native constructor and to read the raw element
// store behind them, so a result can be checked without going through the property hooks under
// test.
class JSArrayTest : public JSTest {
 protected:
  // Calls the routine directly, with no instances and an undefined result to start from. After a
  // throw the tests look at the pending exception and not at the returned value.
  RValue Construct(std::vector<RValue> args) {
    RValue result;
    RValue_SetUndefined(&result);
    JS_Array_Construct(&result, nullptr, nullptr, int(args.size()), args.data());
    return Keep(result);
  }
  static int32_t Length(const RValue& array) { return JS_ElementStore(array.pObj)->m_numVars; }
  // Does no bounds check, so a test can look at a slot past the length. It returns a reference
  // into the store and not a copy, which the self-store check below depends on.
  static const RValue& Element(const RValue& array, int i) { return JS_ElementStore(array.pObj)->m_yyvars[i]; }
  // A frame that catches, so that a RangeError can be looked at.
  void Catching(TestFrame& f) {
    // The first offset is the catch code and the second the finally code; -1 means there is none.
    // The frame has to become the current one before the throw, or the handler search does not see
    // it.
    f.Try(8, -1);
    g_VMCurrentFrame = &f.frame;
  }
};

TEST_F(JSArrayTest, TheConstructorTakesALengthOrItsElements) {
  RValue three = Construct({Real(3)});
  EXPECT_STREQ(three.pObj->m_class, "Array");
  EXPECT_EQ(Length(three), 3);
  EXPECT_EQ(Get(three.pObj, "length").val, 3.0);
  // Slots made by a length alone are unset, which is a different kind from the undefined that
  // padding writes.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Element(three, i).Kind(), uint32_t(VALUE_UNSET));

  // A single argument counts as a length only when it is a number; a text becomes element 0.
  RValue text = Construct({S("abc")});
  EXPECT_EQ(Length(text), 1);
  EXPECT_EQ(Text(Element(text, 0)), "abc");

  RValue pair = Construct({Real(1), Real(2)});
  EXPECT_EQ(Length(pair), 2);
  EXPECT_EQ(Element(pair, 1).val, 2.0);
  // Elements from the constructor are hidden, which is why for-in finds no names in such an array
  // further down.
  EXPECT_EQ(Element(pair, 1).flags, PROPERTY_HIDDEN);
  EXPECT_EQ(Length(Construct({})), 0);
  EXPECT_EQ(Length(Construct({I32(2)})), 2);
}

TEST_F(JSArrayTest, InvalidLengthsAreRangeErrors) {
  // The reals fail for being negative, fractional, NaN, or 4294967296, one more than 32 bits can
  // hold. The last two show that integer kinds are range-checked as well.
  for (RValue bad : {Real(-1), Real(1.5), Real(NAN), Real(4294967296.0), I32(-1), I64(1ll << 33)}) {
    TestFrame f;
    Catching(f);
    // Clears what the previous value left pending, so that each value has to raise its own
    // exception.
    JS_ResetExceptionState();
    Construct({bad});
    ASSERT_EQ(g_JSPendingException.Kind(), uint32_t(VALUE_OBJECT)) << bad.val;
    EXPECT_EQ(Text(Get(g_JSPendingException.pObj, "name")), "RangeError");
    EXPECT_EQ(Text(Get(g_JSPendingException.pObj, "message")), "NoMessage");
    // The frame is a local of this iteration, so the global must stop pointing at it before it is
    // destroyed.
    g_VMCurrentFrame = nullptr;
  }
}

TEST_F(JSArrayTest, StoringPastTheEndPadsWithUndefined) {
  RValue a = Construct({});
  RValue index = Real(10), value = S("ten");
  // Index 10 in an empty array gives length 11: ten padded slots, 0 to 9, and the stored one.
  EXPECT_TRUE(JS_Array_SetElement(&a, &index, &value));
  EXPECT_EQ(Length(a), 11);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Element(a, i).Kind(), uint32_t(VALUE_UNDEFINED)) << i;
  EXPECT_EQ(Text(Element(a, 10)), "ten");
  EXPECT_EQ(Element(a, 10).flags, PROPERTY_HIDDEN);

  // An element stored at its own index stays alive.
  RValue ten = Real(10);
  // The source is the very slot being overwritten. Releasing the old value before taking the new
  // one would lose the text.
  EXPECT_TRUE(JS_Array_SetElement(&a, &ten, &Element(a, 10)));
  EXPECT_EQ(Text(Element(a, 10)), "ten");
  // Storing element 0 and then 2 leaves element 1 undefined.
  RValue b = Construct({});
  RValue zero = Real(0), two = Real(2);
  JS_Array_SetElement(&b, &zero, &value);
  JS_Array_SetElement(&b, &two, &value);
  EXPECT_EQ(Element(b, 1).Kind(), uint32_t(VALUE_UNDEFINED));
  // Reads: inside the length, past it, and by name through the hooks.
  RValue got;
  EXPECT_TRUE(JS_Array_GetElement(&b, &two, &got));
  EXPECT_EQ(Text(Keep(got)), "ten");
  RValue far = Real(50);
  // A read past the end also returns true; only the undefined value tells it from a hit.
  EXPECT_TRUE(JS_Array_GetElement(&b, &far, &got));
  EXPECT_EQ(got.Kind(), uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(Text(Get(b.pObj, "2")), "ten");
  EXPECT_EQ(Get(b.pObj, "7").Kind(), uint32_t(VALUE_UNDEFINED));
  // A name that is no index is an ordinary property of the array.
  const RValue five = Real(5);
  EXPECT_NE(JS_PutProperty(b.pObj, &five, "named", false), 0);
  EXPECT_EQ(Get(b.pObj, "named").val, 5.0);
  // The text "4" is taken as an index, so the length goes from 3 to 5, whereas "named" left it
  // alone.
  EXPECT_NE(JS_PutProperty(b.pObj, &five, "4", false), 0);
  EXPECT_EQ(Length(b), 5);
}

TEST_F(JSArrayTest, LengthShrinksAndGrows) {
  RValue a = Construct({S("x"), S("y"), S("z")});
  const RValue one = Real(1);
  EXPECT_NE(JS_PutProperty(a.pObj, &one, "length", false), 0);
  EXPECT_EQ(Length(a), 1);
  // Index 1 is now just past the length; the dropped slot must be unset and not keep its old text.
  EXPECT_EQ(Element(a, 1).Kind(), uint32_t(VALUE_UNSET));
  const RValue four = Real(4);
  JS_PutProperty(a.pObj, &four, "length", false);
  EXPECT_EQ(Length(a), 4);
  EXPECT_EQ(Text(Element(a, 0)), "x");
  // Growing through "length" fills with undefined, unlike the constructor's length, which leaves
  // the slots unset.
  EXPECT_EQ(Element(a, 3).Kind(), uint32_t(VALUE_UNDEFINED));
  const RValue zero = Real(0);
  JS_PutProperty(a.pObj, &zero, "length", false);
  EXPECT_EQ(Length(a), 0);
}

TEST_F(JSArrayTest, DeletingAnIndexLeavesTheLength) {
  RValue a = Construct({Real(1), Real(2)});
  EXPECT_FALSE(JS_DeleteProperty(a.pObj, "2", false));  // the index equal to the length
  EXPECT_TRUE(JS_DeleteProperty(a.pObj, "1", false));
  EXPECT_EQ(Length(a), 2);
  // Deleting empties the slot in place; the elements are not moved and the length stays 2.
  EXPECT_EQ(Element(a, 1).Kind(), uint32_t(VALUE_UNDEFINED));
  RValue isArray;
  RValue_SetUndefined(&isArray);
  JS_Array_IsArray(&isArray, nullptr, nullptr, 1, &a);
  EXPECT_EQ(isArray.val, 1.0);
}

TEST_F(JSArrayTest, ForInVisitsNamedPropertiesThenElements) {
  RValue a = CallRow("@@NewArray@@", {Real(10), S("b"), Real(30)});
  ASSERT_EQ(a.Kind(), uint32_t(VALUE_OBJECT));
  EXPECT_EQ(Length(a), 3);
  // A literal's elements are flagged as assigned and not hidden, so for-in lists them.
  EXPECT_EQ(Element(a, 0).flags, PROPERTY_ASSIGNED);
  const RValue one = Real(1);
  JS_PutProperty(a.pObj, &one, "extra", false);
  // "extra" was added last and still comes first, because named properties are walked before the
  // elements.
  EXPECT_EQ(ForIn(a), (std::vector<std::string>{"extra", "0", "1", "2"}));

  // Elements stored with flags 6 are not enumerable.
  RValue index = Real(3);
  // This appends element 3, yet the list below stays the same, because the element is stored
  // hidden.
  JS_Array_SetElement(&a, &index, &one);
  EXPECT_EQ(ForIn(a), (std::vector<std::string>{"extra", "0", "1", "2"}));
  EXPECT_EQ(ForIn(Construct({Real(1), Real(2)})), std::vector<std::string>{});
  // Nothing to walk: undefined and null give no iterator.
  EXPECT_EQ(CallRow("@@ForInIterator@@", {Undef()}).Kind(), uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(CallRow("@@ForInIterator@@", {OfKind(VALUE_NULL)}).Kind(), uint32_t(VALUE_UNDEFINED));
}

TEST_F(JSArrayTest, ForInWalksPrototypesAndSkipsHiddenNames) {
  QBObjectBase* proto = NewObject();
  QBObjectBase* o = NewObject();
  o->m_prototype = proto;
  Define(proto, "shared", Real(1), PROPERTY_ASSIGNED);
  Define(proto, "onlyProto", Real(2), PROPERTY_ASSIGNED);
  // The same name is on the object and on its prototype; it must be visited once only.
  Define(o, "shared", Real(3), PROPERTY_ASSIGNED);
  Define(o, "own", Real(4), PROPERTY_ASSIGNED);
  Define(o, "hidden", Real(5), PROPERTY_HIDDEN);
  // Flagged like an ordinary property, so it is the bracketed name that keeps it out of the loop.
  Define(o, "[[Internal]]", Real(6), PROPERTY_ASSIGNED);
  Define(o, "gone", Real(7), PROPERTY_ASSIGNED);
  JS_DeleteProperty(o, "gone", false);
  // The object's own names in slot-map order, then the prototype's that it does not hide.
  const std::vector<std::string> names = ForIn(ObjectValue(o));
  ASSERT_EQ(names.size(), 3u);
  // Compared as a set, because slot-map order need not be the order of definition.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.begin() + 2), (std::set<std::string>{"shared", "own"}));
  EXPECT_EQ(names[2], "onlyProto");

  g_ScriptObjectLibrary = false;
  EXPECT_EQ(REPORTED_ERROR(CallRow("@@ForInIteratorGetNext@@", {Real(1)})),
            "For-in loop stack inbalance - expecting the iterator to be on top of the stack at this point");
  // A number becomes a Number object without enumerable names.
  EXPECT_TRUE(ForIn(Real(1)).empty());
}

// A comparator that throws on its n-th call.
int s_compareCalls = 0;
// Counted from 1, because the comparator increments before it compares. With -1 it never throws.
int s_throwAt = 0;
void ThrowingCompare(RValue* result, CInstance*, CInstance*, int, RValue* args) {
  if (++s_compareCalls == s_throwAt) {
    RValue five = RValue_MakeReal(5);
    JS_ThrowValue(&five);
    return;
  }
  // The sign of the difference gives the order, here ascending.
  RValue_SetReal(result, RValue_ToReal(&args[0]) - RValue_ToReal(&args[1]));
}

TEST_F(JSArrayTest, SortingOrdersAndStopsOnAThrow) {
  std::vector<RValue> values;
  // The values are 0 to 9, each once, so after sorting every value equals its own index.
  for (double d : {5, 3, 9, 1, 7, 2, 8, 6, 4, 0}) values.push_back(Real(d));
  RValue comparator = Fn(&ThrowingCompare, 2);
  s_compareCalls = 0;
  s_throwAt = -1;
  // Both bounds are inclusive, hence size minus 1.
  ASSERT_EQ(JS_Array_QuickSort(values.data(), 0, int(values.size()) - 1, &comparator, &JS_Array_UserCompare), 0);
  for (int i = 0; i < int(values.size()); ++i) EXPECT_EQ(values[size_t(i)].val, double(i));

  // The first partition makes 9 comparisons: a throw on the 12th is in a nested one.
  TestFrame f;
  // Without a handler the throw would be reported as an error and not leave the sort unwinding.
  f.Try(8, -1);
  g_VMCurrentFrame = &f.frame;
  std::vector<RValue> shuffled;
  for (double d : {5, 3, 9, 1, 7, 2, 8, 6, 4, 0}) shuffled.push_back(Real(d));
  s_compareCalls = 0;
  s_throwAt = 12;
  EXPECT_EQ(JS_Array_QuickSort(shuffled.data(), 0, 9, &comparator, &JS_Array_UserCompare), JS_SORT_UNWINDING);
  // The count stops at 12, so neither the nested partition nor the outer one compares again after
  // the throw.
  EXPECT_EQ(s_compareCalls, 12);

  RValue notAFunction = Real(1);
  EXPECT_EQ(JS_Array_QuickSort(shuffled.data(), 0, 9, &notAFunction, &JS_Array_UserCompare), JS_SORT_FAILED);
}

TEST_F(JSArrayTest, DefaultOrderIsByTextWithUndefinedLast) {
  std::vector<RValue> values = {Real(10), Undef(), Real(9), S("b"), Real(1)};
  // By text "1" < "10" < "9" < "b", so 10 comes before 9. Undefined is put last and not sorted as
  // the text "undefined".
  ASSERT_EQ(JS_Array_QuickSort(values.data(), 0, 4, nullptr, &JS_Array_DefaultCompare), 0);
  EXPECT_EQ(values[0].val, 1.0);
  EXPECT_EQ(values[1].val, 10.0);
  EXPECT_EQ(values[2].val, 9.0);
  EXPECT_EQ(Text(values[3]), "b");
  EXPECT_EQ(values[4].Kind(), uint32_t(VALUE_UNDEFINED));
}

}  // namespace
