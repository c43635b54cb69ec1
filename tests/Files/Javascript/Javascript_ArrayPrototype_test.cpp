// The Array prototype's methods: the store methods with their callbacks and
// the sort, and the generic methods over "length" and element names.
#include "Files/Javascript/Javascript.h"
#include "Files/Javascript/Javascript_Library.h"
#include "JSFixture.h"

namespace {

// Calls the Array prototype's methods from native code and checks their results, mostly by joining
// the array to text. Array builds an array with optional holes, Method fetches a method from
// g_JSArrayPrototype and calls it on the given value, and Thrown does the same under a frame with
// a try record, so that an exception comes back as "name: message", or as empty text if none is
// pending. Values made on the way are kept until TearDown releases them, so tests can pass them
// around freely. Callbacks are native functions wrapped by Fn.
class JSArrayProtoTest : public JSPrototypesTest {
 protected:
  // An array of the values; an unset value leaves a hole.
  RValue Array(std::vector<RValue> values) {
    RValue a;
    RValue_SetUndefined(&a);
    JS_NewArrayObject(&a, nullptr, nullptr, int32_t(values.size()), nullptr);
    Keep(a);
    QBObjectBase* store = JS_ElementStore(a.pObj);
    store->m_numVars = int32_t(values.size());
    for (size_t i = 0; i < values.size(); ++i)
      if (values[i].Kind() != VALUE_UNSET) JS_StoreSlot(store, &store->m_yyvars[i], &values[i], PROPERTY_ASSIGNED);
    return a;
  }
  RValue Method(RValue self, const char* name, std::vector<RValue> args = {}) {
    RValue method = Get(g_JSArrayPrototype, name);
    EXPECT_TRUE(JS_IsFunctionObject(method.pObj)) << name;
    RValue result;
    RValue_SetUndefined(&result);
    JS_CallFunction(self.pObj, self.pObj, &result, method.pObj, int(args.size()), args.data());
    return Keep(result);
  }
  std::string Thrown(RValue self, const char* name, std::vector<RValue> args = {}) {
    TestFrame f;
    f.Try(8, -1);
    g_VMCurrentFrame = &f.frame;
    JS_ResetExceptionState();
    Method(self, name, std::move(args));
    g_VMCurrentFrame = nullptr;
    if (g_JSPendingException.Kind() != VALUE_OBJECT) return "";
    std::string text = Text(Get(g_JSPendingException.pObj, "name")) + ": " +
                       Text(Get(g_JSPendingException.pObj, "message"));
    JS_ResetExceptionState();
    return text;
  }
  std::string Joined(RValue a) { return Text(Method(a, "join")); }
  static int32_t Length(const RValue& a) { return JS_ElementStore(a.pObj)->m_numVars; }
};

// Records its arguments' count in the global "argc" and gives argument 0 + argument 1.
void AddTwo(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  // Left in a global because a native callback has no other way to tell the test how many
  // arguments it got.
  g_GlobalObject->AddReal("argc", argc, PROPERTY_ASSIGNED);
  RValue_SetReal(result, RValue_ToReal(&args[0]) + RValue_ToReal(&args[1]));
}
void IsBig(RValue* result, CInstance*, CInstance*, int, RValue* args) {
  RValue_SetBool(result, RValue_ToReal(&args[0]) > 1);
}
void Descending(RValue* result, CInstance*, CInstance*, int, RValue* args) {
  // A negative result puts the first argument first: for 3 and 1 it gives 1 - 3 = -2, so 3 leads.
  RValue_SetReal(result, RValue_ToReal(&args[1]) - RValue_ToReal(&args[0]));
}

TEST_F(JSArrayProtoTest, JoinSkipsSeparatorsAfterHolesButNotAfterUndefined) {
  // A hole adds neither text nor separator, while undefined and null add empty text and keep
  // theirs.
  EXPECT_EQ(Joined(Array({Real(1), Unset(), Real(3)})), "1,3");
  EXPECT_EQ(Joined(Array({Real(1), Undef(), Real(3)})), "1,,3");
  EXPECT_EQ(Joined(Array({Real(1), OfKind(VALUE_NULL), Real(3)})), "1,,3");
  // An undefined separator passed explicitly is turned into text; only leaving the argument out
  // gives the comma.
  EXPECT_EQ(Text(Method(Array({Real(1), Real(2)}), "join", {Undef()})), "1undefined2");
  EXPECT_EQ(Joined(Array({})), "");
  EXPECT_EQ(Text(Method(Array({S("a"), S("b")}), "toString")), "a,b");
  EXPECT_EQ(Text(Method(Array({S("a"), Undef(), S("b")}), "toLocaleString")), "a,,b");
}

// An array met again while it is being joined (it holds itself, directly or
// through others) gives the empty text there.
TEST_F(JSArrayProtoTest, AnArrayBeingJoinedJoinsAsTheEmptyText) {
  RValue a = Array({Real(1), Undef(), Real(2)});
  // b refers to the same array object as a, so the changes made to a below show up inside b and
  // close the loop.
  RValue b = Array({S("x"), a});
  QBObjectBase* store = JS_ElementStore(a.pObj);
  JS_StoreSlot(store, &store->m_yyvars[1], &a, PROPERTY_ASSIGNED);  // a = [1, a, 2]
  RValue c = Array({b});
  JS_StoreSlot(store, &store->m_yyvars[0], &c, PROPERTY_ASSIGNED);  // a = [[[x, a]], a, 2]
  struct Case {
    const char* method;
    RValue self;
    const char* text;
  } cases[] = {
      {"join", a, "x,,,2"},      {"toString", a, "x,,,2"}, {"toLocaleString", a, "x,,,2"},
      {"join", b, "x,,,2"},      {"toString", c, "x,,,2"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.method);
    // Joining a runs through c and b to "x", then meets a again and gets empty text, so element 0
    // is "x,". Element 1 is a itself, again empty, and 2 follows: "x,,,2". Starting at b gives
    // "x", then a as ",,2", which is the same text.
    EXPECT_EQ(Text(Method(k.self, k.method)), k.text);
    // Once done, the array joins in full again elsewhere.
    EXPECT_EQ(Text(Method(Array({S("y"), b}), "join", {S("|")})), "y|x,,,2");
  }
}

// A chain of arrays nested deeper than calls may nest is a RangeError, never
// the end of the machine stack; so is a toString that calls itself.
TEST_F(JSArrayProtoTest, RunawayNestingIsARangeError) {
  RValue inner = Array({Real(1)});
  // Keep holds on to the arrays of the chain, so the inner ones stay alive while the outer ones
  // are built.
  for (int i = 0; i < 10000; ++i) inner = Array({inner});
  for (const char* method : {"join", "toString", "toLocaleString"})
    EXPECT_EQ(Thrown(inner, method), "RangeError: Function calls nested too deeply") << method;
  RValue shallow = Array({Real(1)});
  for (int i = 0; i < 100; ++i) shallow = Array({shallow});
  // One-element arrays add no separator, so 100 levels still read "1". This also shows that
  // joining works again after the refused calls.
  EXPECT_EQ(Joined(shallow), "1");
}

TEST_F(JSArrayProtoTest, SortRefusesAnUndefinedComparatorAndUsesAGivenOne) {
  RValue a = Array({Real(3), Real(1), Real(2)});
  // Undefined passed as the comparator is refused, whereas the call without arguments below sorts
  // in the default order.
  EXPECT_EQ(Thrown(a, "sort", {Undef()}), "TypeError: Could not call comparison function from Array.prototype.sort");
  // The sort works in place and returns the same array object, not a copy.
  EXPECT_EQ(Method(a, "sort").pObj, a.pObj);
  EXPECT_EQ(Joined(a), "1,2,3");
  Method(a, "sort", {Fn(&Descending)});
  EXPECT_EQ(Joined(a), "3,2,1");
}

TEST_F(JSArrayProtoTest, CallbackMethods) {
  RValue big = Fn(&IsBig);
  RValue empty = Array({});
  // With no elements the callback has nothing to decide: every is true, some is false, and reduce
  // without a start value gives undefined.
  EXPECT_EQ(Method(empty, "every", {big}).val, 1.0);
  EXPECT_EQ(Method(empty, "some", {big}).val, 0.0);
  EXPECT_EQ(Method(empty, "reduce", {Fn(&AddTwo)}).Kind(), uint32_t(VALUE_UNDEFINED));
  RValue a = Array({Real(1), Unset(), Real(3)});
  EXPECT_EQ(Method(a, "every", {big}).val, 0.0);
  EXPECT_EQ(Method(a, "some", {big}).val, 1.0);
  RValue filtered = Method(a, "filter", {big});
  EXPECT_EQ(Joined(filtered), "3");
  RValue mapped = Method(a, "map", {big});
  ASSERT_EQ(Length(mapped), 3);
  // map keeps the length and leaves the hole a hole, whereas filter above closes up its result.
  EXPECT_EQ(JS_ElementStore(mapped.pObj)->m_yyvars[1].Kind(), uint32_t(VALUE_UNSET));
  EXPECT_EQ(JS_ElementStore(mapped.pObj)->m_yyvars[2].val, 1.0);
  // Without a start value the first element takes its place, and the hole is skipped: 1 + 3 = 4.
  EXPECT_EQ(Method(a, "reduce", {Fn(&AddTwo)}).val, 4.0);
  // The reduce callback gets three arguments.
  EXPECT_EQ(Get(g_GlobalObject, "argc").val, 3.0);
  // Runs from the end with the start value 10: 10 + 3 + 1.
  EXPECT_EQ(Method(a, "reduceRight", {Fn(&AddTwo), Real(10)}).val, 14.0);
  EXPECT_EQ(Thrown(a, "forEach", {Real(1)}), "TypeError: Could not call comparison function from Array.prototype.forEach");
  EXPECT_EQ(Thrown(a, "reduceRight", {}),
            "TypeError: Could not call comparison function from Array.prototype.reduceRight");
}

TEST_F(JSArrayProtoTest, StackAndQueueMethods) {
  RValue a = Array({Real(1)});
  // push and unshift return the new length, not the added value.
  EXPECT_EQ(Method(a, "push", {Real(2)}).val, 2.0);
  EXPECT_EQ(Method(a, "push", {Real(3), Real(4)}).val, 4.0);
  EXPECT_EQ(Joined(a), "1,2,3,4");
  EXPECT_EQ(Method(a, "pop").val, 4.0);
  EXPECT_EQ(Method(a, "shift").val, 1.0);
  EXPECT_EQ(Joined(a), "2,3");
  EXPECT_EQ(Method(a, "unshift", {S("x"), S("y")}).val, 4.0);
  // Several values go in as a block in argument order, so x stays ahead of y.
  EXPECT_EQ(Joined(a), "x,y,2,3");
  EXPECT_EQ(Method(a, "reverse").pObj, a.pObj);
  EXPECT_EQ(Joined(a), "3,2,y,x");
  RValue empty = Array({});
  EXPECT_EQ(Method(empty, "pop").Kind(), uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(Method(empty, "shift").Kind(), uint32_t(VALUE_UNDEFINED));
  // Taking from an empty array must not push the length below 0.
  EXPECT_EQ(Get(empty.pObj, "length").val, 0.0);
}

TEST_F(JSArrayProtoTest, SearchSliceSpliceAndConcat) {
  RValue a = Array({Real(1), Real(2), Real(1)});
  // A negative start is not counted back from the end: index 2 holds 1, yet the answer is -1.
  EXPECT_EQ(Method(a, "indexOf", {Real(1), Real(-1)}).val, -1.0);
  EXPECT_EQ(Method(a, "indexOf", {Real(1), Real(1)}).val, 2.0);
  // A start past the end is brought back to the last element, so the 2 at index 1 is found.
  EXPECT_EQ(Method(a, "lastIndexOf", {Real(2), Real(99)}).val, 1.0);
  // The string "1" does not match the number 1, as the search compares without conversion.
  EXPECT_EQ(Method(a, "lastIndexOf", {S("1")}).val, -1.0);
  // Here a negative start does count from the end: 3 - 2 = 1.
  EXPECT_EQ(Joined(Method(a, "slice", {Real(-2)})), "2,1");
  RValue b = Array({Real(1), Real(2), Real(3), Real(4), Real(5)});
  // splice returns the removed elements and changes b itself, putting "x" where 2 and 3 were.
  EXPECT_EQ(Joined(Method(b, "splice", {Real(1), Real(2), S("x")})), "2,3");
  EXPECT_EQ(Joined(b), "1,x,4,5");
  // A delete count of 0 makes it a pure insert before index 1, and the returned array is empty.
  EXPECT_EQ(Joined(Method(b, "splice", {Real(1), Real(0), S("p"), S("q")})), "");
  EXPECT_EQ(Joined(b), "1,p,q,x,4,5");
  RValue c = Method(Array({Real(1)}), "concat", {Real(2), Array({Real(3), Unset(), Real(4)})});
  // The hole in the array argument is dropped and later elements close up: 1 + 1 + 2 = 4.
  ASSERT_EQ(Length(c), 4);
  // The plain argument 2 is stored as a string, which the joined text alone would not show.
  EXPECT_EQ(JS_ElementStore(c.pObj)->m_yyvars[1].Kind(), uint32_t(VALUE_STRING));
  EXPECT_EQ(Joined(c), "1,2,3,4");
}

TEST_F(JSArrayProtoTest, TheConstructorIsPublished) {
  RValue constructor = Get(g_GlobalObject, "Array");
  ASSERT_EQ(constructor.Kind(), uint32_t(VALUE_OBJECT));
  // Internal slot 0 of the constructor holds the prototype object that new arrays are linked to.
  EXPECT_EQ(JS_InternalObject(constructor.pObj, 0), g_JSArrayPrototype);
  EXPECT_TRUE(JS_IsFunctionObject(Get(constructor.pObj, "isArray").pObj));
  RValue a = Array({Real(7)});
  EXPECT_EQ(a.pObj->m_prototype, g_JSArrayPrototype);
  EXPECT_EQ(Get(a.pObj, "").val, 7.0);  // the empty name is element 0
}

}  // namespace
