// The standard library over the object model: the Object functions and
// descriptors, the Function prototype's methods, the global values and
// functions, and the routines the constructors share.
#include <bit>
#include <cmath>

#include "Files/Code/RefString.h"
#include "Files/Javascript/Javascript.h"
#include "Files/Javascript/Javascript_Library.h"
#include "JSFixture.h"

namespace {

// Calls the library routines directly as native functions and checks what they return, store or
// throw. Call runs a routine with a chosen "this" and keeps the result. Thrown wraps Call in a
// catching frame and turns the pending exception into text, and Descriptor builds the arguments
// for the property-defining routines. The tests share global state: the global object, the
// prototype pointers, the current VM frame and the pending exception. A test that expects a throw
// therefore has to install a frame and reset the exception state before it makes the call.
class JSLibraryTest : public JSPrototypesTest {
 protected:

  // Calls a routine with "this"; the result is kept.
  RValue Call(BuiltinRoutine routine, std::vector<RValue> args, QBObjectBase* self = nullptr) {
    // A routine may free the old result before it stores a new one, as ReturnThisAndArgs does, so
    // the variable must hold a valid value first. Undefined is also what the caller sees if the
    // routine stores nothing.
    RValue result;
    RValue_SetUndefined(&result);
    // The same object is passed as self and as other.
    routine(&result, reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(self), int(args.size()),
            args.data());
    return Keep(result);
  }
  // Runs the routine under a catching frame: "Kind: message" of what it threw, or "".
  std::string Thrown(BuiltinRoutine routine, std::vector<RValue> args, QBObjectBase* self = nullptr) {
    TestFrame f;
    f.Try(8, -1);
    g_VMCurrentFrame = &f.frame;
    // Clears anything left pending by an earlier call, which would otherwise be reported as thrown
    // by this routine.
    JS_ResetExceptionState();
    Call(routine, args, self);
    g_VMCurrentFrame = nullptr;
    // Only a thrown object is described. A thrown primitive gives "" too, just like no throw at
    // all.
    if (g_JSPendingException.Kind() != VALUE_OBJECT) return "";
    std::string text = Text(Get(g_JSPendingException.pObj, "name")) + ": " +
                       Text(Get(g_JSPendingException.pObj, "message"));
    // The text has to be complete before this reset, because it is read from the pending
    // exception.
    JS_ResetExceptionState();
    return text;
  }
  // Gives null for a global that is missing or is not an object, so a test can assert on the
  // pointer before using it.
  QBObjectBase* Global(const char* name) {
    RValue v = Get(g_GlobalObject, name);
    return v.Kind() == VALUE_OBJECT ? v.pObj : nullptr;
  }
  // A descriptor object with the fields given.
  QBObjectBase* Descriptor(std::vector<std::pair<const char*, RValue>> fields) {
    QBObjectBase* d = NewObject();
    Keep(ObjectValue(d));
    for (auto& [name, value] : fields) Define(d, name, value, PROPERTY_ASSIGNED);
    return d;
  }
  // Reads the element store directly, in stored order, without going through the index properties.
  // The argument must be an array object; its kind is not checked.
  static std::vector<std::string> Names(const RValue& array) {
    std::vector<std::string> names;
    QBObjectBase* store = JS_ElementStore(array.pObj);
    for (int i = 0; i < store->m_numVars; ++i) names.push_back(Text(store->m_yyvars[i]));
    return names;
  }
  // Converts through the runtime, so a test does not depend on which numeric kind a routine chose
  // for its result.
  static double Number(const RValue& v) { return RValue_ToReal(&v); }
};

// ---------------------------------------------------------------------------
// Building

TEST_F(JSLibraryTest, TheBuildersLinkThePrototypesAndPublishTheConstructors) {
  ASSERT_NE(g_JSObjectPrototype, nullptr);
  ASSERT_NE(g_JSFunctionPrototype, nullptr);
  EXPECT_EQ(g_JSFunctionPrototype->m_prototype, g_JSObjectPrototype);
  EXPECT_EQ(g_GlobalObject->m_prototype, g_JSObjectPrototype);
  QBObjectBase* object = Global("Object");
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(Get(g_JSObjectPrototype, "constructor").pObj, object);
  // The link runs both ways: the prototype names its constructor in a property, and the
  // constructor keeps the prototype in internal slot 0.
  EXPECT_EQ(JS_InternalObject(object, 0), g_JSObjectPrototype);
  // A function's length is its declared argument count, hence 1 for Object and 3 for
  // defineProperty.
  EXPECT_EQ(Get(object, "length").val, 1.0);
  EXPECT_EQ(Get(Get(object, "defineProperty").pObj, "length").val, 3.0);
  QBObjectBase* function = Global("Function");
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(Get(g_JSFunctionPrototype, "constructor").pObj, function);
  EXPECT_STREQ(g_JSFunctionPrototype->m_class, "[[Function]]");
  EXPECT_STREQ(g_JSObjectPrototype->m_class, "[[Object]]");
  // The Function prototype and constructor give undefined when called.
  RValue prototypeValue = ObjectValue(g_JSFunctionPrototype), result;
  // Starting from 1 proves that the call itself writes undefined. The same is done again for the
  // constructor below.
  RValue_SetReal(&result, 1);
  EXPECT_EQ(JS_Call(g_GlobalObject, &result, &prototypeValue, 0, nullptr), 0);
  EXPECT_EQ(result.Kind(), uint32_t(VALUE_UNDEFINED));
  RValue functionValue = ObjectValue(function);
  RValue_SetReal(&result, 1);
  JS_Call(g_GlobalObject, &result, &functionValue, 0, nullptr);
  EXPECT_EQ(result.Kind(), uint32_t(VALUE_UNDEFINED));
}

// ---------------------------------------------------------------------------
// Object functions and descriptors

TEST_F(JSLibraryTest, CreateWithNullHasNoPrototypeAndDefinesOnTheNewObject) {
  RValue bare = Call(&JS_Object_Create, {OfKind(VALUE_NULL)});
  ASSERT_EQ(bare.Kind(), uint32_t(VALUE_OBJECT));
  EXPECT_EQ(bare.pObj->m_prototype, nullptr);

  QBObjectBase* proto = NewObject();
  Keep(ObjectValue(proto));
  QBObjectBase* props = NewObject();
  Keep(ObjectValue(props));
  // The descriptor leaves out writable and configurable. Absent attributes count as false, so the
  // flags read back below are exactly the enumerable bit.
  Define(props, "x", ObjectValue(Descriptor({{"value", Real(4)}, {"enumerable", Bool(true)}})), PROPERTY_ASSIGNED);
  RValue made = Call(&JS_Object_Create, {ObjectValue(proto), ObjectValue(props)});
  EXPECT_EQ(made.pObj->m_prototype, proto);
  RValue own;
  JS_GetOwnProperty(made.pObj, &own, "x");
  EXPECT_EQ(own.val, 4.0);
  EXPECT_EQ(own.flags, PROPERTY_ENUMERABLE);
  // Guards against defining on the prototype by mistake. An own lookup that finds nothing reports
  // the unset kind, which keeps it apart from a property that stores undefined.
  JS_GetOwnProperty(proto, &own, "x");
  EXPECT_EQ(own.Kind(), uint32_t(VALUE_UNSET));
  // Null is accepted as a prototype, but a number is neither converted nor ignored.
  EXPECT_EQ(Thrown(&JS_Object_Create, {Real(1)}), "TypeError: NoMessage");
}

TEST_F(JSLibraryTest, BadDescriptorsAreRefused) {
  RValue getter = Fn(&JS_EmptyFunction);
  QBObjectBase* target = NewObject();
  Keep(ObjectValue(target));
  // Three separate reasons for refusal: a getter together with a value, a getter together with
  // writable, and a getter that cannot be called. In the second one writable is false, so it is
  // the presence of the field that counts and not what it holds.
  for (QBObjectBase* d : {Descriptor({{"get", getter}, {"value", Real(1)}}),
                          Descriptor({{"writable", Bool(false)}, {"get", getter}}),
                          Descriptor({{"get", Real(3)}})})
    EXPECT_EQ(Thrown(&JS_Object_DefineProperty, {ObjectValue(target), S("p"), ObjectValue(d)}),
              "TypeError: NoMessage");
  // The empty descriptor has nothing wrong with it, so this refusal can come only from the target
  // being a number.
  EXPECT_EQ(Thrown(&JS_Object_DefineProperty, {Real(1), S("p"), ObjectValue(Descriptor({}))}),
            "TypeError: NoMessage");
  // A new name on an object that is not extensible.
  Call(&JS_Object_PreventExtensions, {ObjectValue(target)});
  // The descriptor here is a good one and target has no property "q". Extensions are prevented
  // only after the cases above, so that those refusals cannot be caused by it.
  EXPECT_EQ(Thrown(&JS_Object_DefineProperty,
                   {ObjectValue(target), S("q"), ObjectValue(Descriptor({{"value", Real(1)}}))}),
            "TypeError: NoMessage");
}

TEST_F(JSLibraryTest, DescriptorsRoundTrip) {
  QBObjectBase* o = NewObject();
  Keep(ObjectValue(o));
  RValue getter = Fn(&JS_EmptyFunction);
  // Only get and configurable are given, so enumerable is expected to read back as false and set
  // as undefined.
  Call(&JS_Object_DefineProperty,
       {ObjectValue(o), S("acc"), ObjectValue(Descriptor({{"get", getter}, {"configurable", Bool(true)}}))});
  Call(&JS_Object_DefineProperty, {ObjectValue(o), S("data"),
                                   ObjectValue(Descriptor({{"value", S("v")}, {"writable", Bool(true)}}))});
  RValue acc = Call(&JS_Object_GetOwnPropertyDescriptor, {ObjectValue(o), S("acc")});
  ASSERT_EQ(acc.Kind(), uint32_t(VALUE_OBJECT));
  EXPECT_EQ(Get(acc.pObj, "get").pObj, getter.pObj);
  EXPECT_EQ(Get(acc.pObj, "set").Kind(), uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(Get(acc.pObj, "configurable").val, 1.0);
  EXPECT_EQ(Get(acc.pObj, "enumerable").val, 0.0);
  RValue data = Call(&JS_Object_GetOwnPropertyDescriptor, {ObjectValue(o), S("data")});
  EXPECT_EQ(Text(Get(data.pObj, "value")), "v");
  // The kind is checked besides the number, because a plain real 1 would satisfy the next line as
  // well.
  EXPECT_EQ(Get(data.pObj, "writable").Kind(), uint32_t(VALUE_BOOL));
  EXPECT_EQ(Get(data.pObj, "writable").val, 1.0);
  EXPECT_EQ(Get(data.pObj, "configurable").val, 0.0);
  // Asking about a name the object does not have is not an error.
  EXPECT_EQ(Call(&JS_Object_GetOwnPropertyDescriptor, {ObjectValue(o), S("none")}).Kind(),
            uint32_t(VALUE_UNDEFINED));
}

TEST_F(JSLibraryTest, FreezeAndSealChangeTheAttributesAndTheTestsSeeIt) {
  QBObjectBase* o = NewObject();
  Keep(ObjectValue(o));
  Define(o, "a", Real(1), PROPERTY_ASSIGNED);
  Define(o, "hidden", Real(2), PROPERTY_HIDDEN);  // configurable but not enumerable
  // Both properties are untouched and the object can still be extended, so the later true answers
  // are the work of Freeze.
  EXPECT_EQ(Call(&JS_Object_IsFrozen, {ObjectValue(o)}).val, 0.0);
  EXPECT_EQ(Call(&JS_Object_Freeze, {ObjectValue(o)}).pObj, o);
  EXPECT_EQ(Call(&JS_Object_IsFrozen, {ObjectValue(o)}).Kind(), uint32_t(VALUE_BOOL));
  EXPECT_EQ(Call(&JS_Object_IsFrozen, {ObjectValue(o)}).val, 1.0);
  EXPECT_EQ(Call(&JS_Object_IsSealed, {ObjectValue(o)}).val, 1.0);
  EXPECT_EQ(Call(&JS_Object_IsExtensible, {ObjectValue(o)}).val, 0.0);
  RValue own;
  JS_GetOwnProperty(o, &own, "hidden");
  // The property was configurable but not enumerable. Freeze takes away what was left, even though
  // the IsFrozen and IsSealed tests do not look at such properties.
  EXPECT_EQ(own.flags, 0u);
  RValue nine = Real(9);
  // A refused write returns 0 and leaves the old value, here 1. The same write on the sealed
  // object at the end of this test returns non-zero.
  EXPECT_EQ(JS_PutProperty(o, &nine, "a", false), 0);
  EXPECT_EQ(Get(o, "a").val, 1.0);
  EXPECT_EQ(Call(&JS_Object_Freeze, {ObjectValue(o)}).pObj, o);  // a second freeze succeeds

  // A non-enumerable configurable property does not count for the tests.
  QBObjectBase* p = NewObject();
  Keep(ObjectValue(p));
  Define(p, "h", Real(1), PROPERTY_HIDDEN);
  Call(&JS_Object_PreventExtensions, {ObjectValue(p)});
  // Only extension was prevented, so h is still configurable and nothing has changed its
  // attributes. The true answers here and on the next line come from h being skipped.
  EXPECT_EQ(Call(&JS_Object_IsSealed, {ObjectValue(p)}).val, 1.0);
  EXPECT_EQ(Call(&JS_Object_IsFrozen, {ObjectValue(p)}).val, 1.0);
  // Seal keeps values writable.
  QBObjectBase* q = NewObject();
  Keep(ObjectValue(q));
  Define(q, "a", Real(1), PROPERTY_ASSIGNED);
  Call(&JS_Object_Seal, {ObjectValue(q)});
  EXPECT_EQ(Call(&JS_Object_IsSealed, {ObjectValue(q)}).val, 1.0);
  // One enumerable property that is still writable is enough to make the object sealed but not
  // frozen.
  EXPECT_EQ(Call(&JS_Object_IsFrozen, {ObjectValue(q)}).val, 0.0);
  EXPECT_NE(JS_PutProperty(q, &nine, "a", false), 0);
}

TEST_F(JSLibraryTest, KeysAndOwnPropertyNames) {
  QBObjectBase* o = NewObject();
  Keep(ObjectValue(o));
  Define(o, "a", Real(1), PROPERTY_ASSIGNED);
  Define(o, "h", Real(1), PROPERTY_HIDDEN);
  // Keys leaves out the non-enumerable h, while GetOwnPropertyNames lists it. Names come back in
  // the order they were defined.
  EXPECT_EQ(Names(Call(&JS_Object_Keys, {ObjectValue(o)})), std::vector<std::string>({"a"}));
  RValue names = Call(&JS_Object_GetOwnPropertyNames, {ObjectValue(o)});
  EXPECT_EQ(Names(names), std::vector<std::string>({"a", "h"}));
  EXPECT_EQ(Get(names.pObj, "length").val, 2.0);
  // Elements stored with flags 6 are not enumerable.
  RValue constructed;
  RValue_SetUndefined(&constructed);
  RValue items[2] = {Real(1), Real(2)};
  // The native constructor is called without an instance. Its two arguments become the elements,
  // so the array has indices 0 and 1.
  JS_Array_Construct(&constructed, nullptr, nullptr, 2, items);
  Keep(constructed);
  EXPECT_TRUE(Names(Call(&JS_Object_Keys, {constructed})).empty());
  // The expected order is part of the check: length comes before the indices.
  EXPECT_EQ(Names(Call(&JS_Object_GetOwnPropertyNames, {constructed})), std::vector<std::string>({"length", "0", "1"}));
  // A primitive is refused, not wrapped in an object first.
  EXPECT_EQ(Thrown(&JS_Object_Keys, {S("x")}), "TypeError: NoMessage");
}

TEST_F(JSLibraryTest, ObjectPrototypeMethods) {
  RValue array;
  RValue_SetUndefined(&array);
  JS_Array_Construct(&array, nullptr, nullptr, 0, nullptr);
  Keep(array);
  EXPECT_EQ(Text(Call(&JS_ObjectProto_ToString, {}, array.pObj)), "[object Array]");
  QBObjectBase* o = NewObject();
  Keep(ObjectValue(o));
  Define(o, "u", Undef(), PROPERTY_ASSIGNED);
  Define(o, "e", Real(1), PROPERTY_ASSIGNED);
  // A stored undefined still counts as an own property, so presence is not judged by the value.
  // The inherited toString on the next line does not count.
  EXPECT_EQ(Call(&JS_ObjectProto_HasOwnProperty, {S("u")}, o).val, 1.0);
  EXPECT_EQ(Call(&JS_ObjectProto_HasOwnProperty, {S("toString")}, o).val, 0.0);
  // The property was defined with the same flags as "e", yet the answer is 0 because its value is
  // undefined. The answer is a real and not a boolean, which callers comparing kinds must allow
  // for.
  RValue undefinedEnumerable = Call(&JS_ObjectProto_PropertyIsEnumerable, {S("u")}, o);
  EXPECT_EQ(undefinedEnumerable.Kind(), uint32_t(VALUE_REAL));
  EXPECT_EQ(undefinedEnumerable.val, 0.0);
  EXPECT_EQ(Call(&JS_ObjectProto_PropertyIsEnumerable, {S("e")}, o).val, 1.0);
  // "this" is the candidate prototype and the argument is the object whose chain is searched. The
  // search starts above the object, so the next line shows that an object is not its own
  // prototype.
  EXPECT_EQ(Call(&JS_ObjectProto_IsPrototypeOf, {ObjectValue(o)}, g_JSObjectPrototype).val, 1.0);
  EXPECT_EQ(Call(&JS_ObjectProto_IsPrototypeOf, {ObjectValue(o)}, o).val, 0.0);
  RValue primitive = Call(&JS_ObjectProto_IsPrototypeOf, {Real(1)}, o);
  EXPECT_EQ(primitive.Kind(), uint32_t(VALUE_REAL));
  EXPECT_EQ(Text(Call(&JS_ObjectProto_ToLocaleString, {}, o)), "[object Object]");
  EXPECT_EQ(Call(&JS_ObjectProto_ValueOf, {}, o).pObj, o);
}

TEST_F(JSLibraryTest, GetterPlusValueGivesTypeErrorAndObjectCallsConvert) {
  QBObjectBase* plain = Call(&JS_Object_Call, {}).pObj;
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->m_prototype, g_JSObjectPrototype);
  QBObjectBase* o = NewObject();
  Keep(ObjectValue(o));
  // An object passes through unchanged, so the very same pointer must come back. The constructor
  // below behaves the same way.
  EXPECT_EQ(Call(&JS_Object_Call, {ObjectValue(o)}).pObj, o);
  RValue made;
  RValue_SetUndefined(&made);
  RValue arg = ObjectValue(o);
  JS_Object_Construct(&made, nullptr, nullptr, 1, &arg);
  EXPECT_EQ(made.pObj, o);
  RValue b = Bool(true);
  // A primitive is wrapped instead: the new object takes the class of its type and keeps the
  // original under "[[PrimitiveValue]]".
  JS_Object_Construct(&made, nullptr, nullptr, 1, &b);
  Keep(made);
  ASSERT_EQ(made.Kind(), uint32_t(VALUE_OBJECT));
  EXPECT_STREQ(made.pObj->m_class, "Boolean");
  EXPECT_EQ(Get(made.pObj, "[[PrimitiveValue]]").val, 1.0);
}

// ---------------------------------------------------------------------------
// Function prototype

void ReturnThisAndArgs(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  // Serves as the callee for the apply and call tests. It reports the "this", argument count and
  // second argument it received in a fresh object, so the caller can inspect what was passed on.
  QBObjectBase* o = JS_NewPlainObjectRaw();
  // Holds the new object while the properties are added, before the result refers to it.
  GCRootScope root(o);
  o->AddObject("self", reinterpret_cast<QBObjectBase*>(self), PROPERTY_ASSIGNED);
  o->AddReal("argc", argc, PROPERTY_ASSIGNED);
  // args[1] exists only when at least two arguments were passed. With fewer, the property is left
  // out.
  if (argc > 1) o->AddRValue("second", &args[1], PROPERTY_ASSIGNED);
  // The caller's old value is released before it is overwritten, which is why callers must pass an
  // initialised result.
  RValue_Free(result);
  JS_SetObject(result, o);
}

TEST_F(JSLibraryTest, ApplyAndCallChooseThisAndArguments) {
  RValue f = Fn(&ReturnThisAndArgs, 1);
  // The list is checked first, so a bad one throws and the function is never entered.
  EXPECT_EQ(Thrown(&JS_Function_Apply, {Undef(), Real(2)}, f.pObj),
            "TypeError: Second argument to Function.prototype.apply is not an object");
  EXPECT_EQ(Thrown(&JS_Function_Apply, {}, NewObject()),
            "TypeError: Using Function.prototype.apply on a non-callable object");
  EXPECT_EQ(Thrown(&JS_Function_Call, {}, NewObject()),
            "TypeError: Using Function.prototype.call on a non-callable object");
  // A null list means no arguments, and an undefined "this" is replaced by the global object.
  RValue none = Call(&JS_Function_Apply, {Undef(), OfKind(VALUE_NULL)}, f.pObj);
  EXPECT_EQ(Get(none.pObj, "argc").val, 0.0);
  EXPECT_EQ(Get(none.pObj, "self").pObj, g_GlobalObject);
  QBObjectBase* list = NewObject();
  Keep(ObjectValue(list));
  // Any object with a length and numbered properties will do as the list; it does not have to be
  // an array. Length 2 makes apply read "0" and "1".
  Define(list, "length", Real(2), PROPERTY_ASSIGNED);
  Define(list, "0", S("a"), PROPERTY_ASSIGNED);
  Define(list, "1", S("b"), PROPERTY_ASSIGNED);
  QBObjectBase* thisObject = NewObject();
  Keep(ObjectValue(thisObject));
  RValue two = Call(&JS_Function_Apply, {ObjectValue(thisObject), ObjectValue(list)}, f.pObj);
  EXPECT_EQ(Get(two.pObj, "argc").val, 2.0);
  EXPECT_EQ(Text(Get(two.pObj, "second")), "b");
  EXPECT_EQ(Get(two.pObj, "self").pObj, thisObject);
  // The first argument becomes "this", so three arguments leave an argc of 2. The boolean is
  // wrapped on the way, which the class check below confirms.
  RValue called = Call(&JS_Function_Call, {Bool(true), Real(1), Real(2)}, f.pObj);
  EXPECT_EQ(Get(called.pObj, "argc").val, 2.0);
  EXPECT_STREQ(Get(called.pObj, "self").pObj->m_class, "Boolean");
}

TEST_F(JSLibraryTest, BindKeepsALengthOfAtLeastZeroAndRecordsItsArguments) {
  RValue f = Fn(&ReturnThisAndArgs, 1);
  // The function declares one argument and two are bound, so 1 - 2 = -1 is raised to 0. Binding
  // none to the three-argument function below leaves 3.
  RValue bound = Call(&JS_Function_Bind, {Undef(), Real(5), Real(6)}, f.pObj);
  ASSERT_EQ(bound.Kind(), uint32_t(VALUE_OBJECT));
  EXPECT_EQ(Get(bound.pObj, "length").val, 0.0);
  RValue args = Get(bound.pObj, "[[BoundArgs]]");
  ASSERT_EQ(args.Kind(), uint32_t(VALUE_OBJECT));
  QBObjectBase* store = JS_ElementStore(args.pObj);
  // The "this" value is not stored among the bound arguments, so only 5 and 6 are counted.
  ASSERT_EQ(store->m_numVars, 2);
  EXPECT_EQ(store->m_yyvars[0].val, 5.0);
  RValue one = Call(&JS_Function_Bind, {Undef(), Real(5)}, f.pObj);
  EXPECT_EQ(JS_ElementStore(Get(one.pObj, "[[BoundArgs]]").pObj)->m_numVars, 1);
  RValue three = Fn(&ReturnThisAndArgs, 3);
  EXPECT_EQ(Get(Call(&JS_Function_Bind, {Undef()}, three.pObj).pObj, "length").val, 3.0);
  // "caller" and "arguments" throw when read.
  TestFrame frame;
  // Thrown cannot be used here, because the exception comes from reading a property and not from
  // calling a routine. The frame is therefore set up by hand.
  frame.Try(8, -1);
  g_VMCurrentFrame = &frame.frame;
  JS_ResetExceptionState();
  // The value read is dropped; only the exception it leaves pending matters.
  Get(bound.pObj, "caller");
  g_VMCurrentFrame = nullptr;
  ASSERT_EQ(g_JSPendingException.Kind(), uint32_t(VALUE_OBJECT));
  EXPECT_EQ(Text(Get(g_JSPendingException.pObj, "name")), "TypeError");
}

TEST_F(JSLibraryTest, FunctionToStringNamesTheScriptOrTheRoutine) {
  RValue f = Fn(&ReturnThisAndArgs);
  const std::string text = Text(Call(&JS_Function_ToString, {}, f.pObj));
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // name in the middle is left open, and the third check only requires that there is one.
  EXPECT_EQ(text.rfind("function ", 0), 0u);
  // The tail "() {}" is five characters long. A text shorter than that would make substr throw
  // instead of failing the check.
  EXPECT_EQ(text.substr(text.size() - 5), "() {}");
  EXPECT_NE(text, "function () {}");
  EXPECT_EQ(Thrown(&JS_Function_ToString, {}, NewObject()), "TypeError: NoMessage");
}

// ---------------------------------------------------------------------------
// Global values and functions

TEST_F(JSLibraryTest, ParseIntFollowsItsRadixAndWrapsAt32Bits) {
  struct Case {
    const char* text;
    // Empty when the radix argument is to be left out, which is different from passing a value.
    std::vector<RValue> radix;
    double expected;  // NAN for NaN
  };
  // Without a radix "0x1A" is read as hexadecimal, 1 * 16 + 10 = 26. With radix 10 reading stops
  // at the x, so only "-0" remains. Radixes 1 and 37 lie just outside the range 2 to 36.
  // 4294967297 is 2^32 + 1 and wraps to 1. Tab, newline, form feed, carriage return and space are
  // skipped at the front, but a vertical tab is not.
  const Case cases[] = {
      {"  -0x1A", {}, -26},       {"  -0x1A", {Real(16)}, -26}, {"  -0x1A", {Real(10)}, -0.0},
      {"12abc", {}, 12},          {"abc", {}, NAN},             {"12", {Real(1)}, NAN},
      {"12", {Real(37)}, NAN},    {"\v12", {}, NAN},            {"4294967297", {}, 1},
      {"4294967296", {}, 0},      {"+z", {Real(36)}, 35},       {"ff", {Real(16)}, 255},
      {"\t\n\f\r 7", {}, 7},      {"", {}, NAN},
  };
  for (const Case& c : cases) {
    std::vector<RValue> args = {S(c.text)};
    for (const RValue& r : c.radix) args.push_back(r);
    const double got = Number(Call(&JS_ParseInt, args));
    // NaN is unequal to everything, itself included, so these cases need their own check.
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(got)) << c.text;
    } else {
      EXPECT_EQ(got, c.expected) << c.text;
      // -0.0 and 0.0 compare equal, so the sign is checked separately. The "-0x1A" case with radix
      // 10 depends on it.
      EXPECT_EQ(std::signbit(got), std::signbit(c.expected)) << c.text;
    }
  }
  EXPECT_TRUE(std::isnan(Number(Call(&JS_ParseInt, {}))));
}

TEST_F(JSLibraryTest, ParseFloatReadsTheLongestNumberAndRefusesOverflow) {
  // Reading stops at the first character that cannot continue the number: 3.5e2 is 350 and "xyz"
  // is ignored.
  EXPECT_EQ(Number(Call(&JS_ParseFloat, {S("3.5e2xyz")})), 350.0);
  EXPECT_EQ(Number(Call(&JS_ParseFloat, {S("0x10")})), 16.0);
  EXPECT_EQ(Number(Call(&JS_ParseFloat, {S("  -1.5")})), -1.5);
  // A number too large for a double gives NaN, whereas the written word "Infinity" below gives an
  // infinite value.
  EXPECT_TRUE(std::isnan(Number(Call(&JS_ParseFloat, {S("1e999")}))));
  EXPECT_TRUE(std::isnan(Number(Call(&JS_ParseFloat, {S("x")}))));
  EXPECT_TRUE(std::isinf(Number(Call(&JS_ParseFloat, {S("Infinity")}))));
  EXPECT_TRUE(std::isnan(Number(Call(&JS_ParseFloat, {}))));
}

TEST_F(JSLibraryTest, GlobalValuesAndFunctions) {
  EXPECT_EQ(Get(g_GlobalObject, "undefined").Kind(), uint32_t(VALUE_UNDEFINED));
  // The bits are compared because NaN never equals itself, and because this must be the same NaN
  // that a failed number conversion gives.
  EXPECT_EQ(std::bit_cast<uint64_t>(Get(g_GlobalObject, "NaN").val), JS_TONUMBER_FAIL_BITS);
  EXPECT_EQ(Get(g_GlobalObject, "Infinity").val, INFINITY);
  EXPECT_EQ(Get(g_GlobalObject, "global").pObj, g_GlobalObject);
  QBObjectBase* tq = Global("tq");
  ASSERT_NE(tq, nullptr);
  // The object is reachable in two ways, as the global property "tq" and as the enclosing scope of
  // the global object.
  EXPECT_EQ(g_GlobalObject->m_pEnclosingScope, tq);
  // Every registered built-in, internals included, with its argument count.
  RValue instanceOf = Get(tq, "@@instanceof@@");
  ASSERT_EQ(instanceOf.Kind(), uint32_t(VALUE_OBJECT));
  EXPECT_TRUE(JS_IsFunctionObject(instanceOf.pObj));
  RValue stored;
  JS_GetOwnProperty(tq, &stored, "@@instanceof@@");
  // An exact match: the enumerable bit is set and no other attribute is.
  EXPECT_EQ(stored.flags, PROPERTY_ENUMERABLE);
  EXPECT_TRUE(JS_IsBuiltinVariableName("mouse_x"));
  EXPECT_FALSE(JS_IsBuiltinVariableName("x"));
  // A matching beginning is not enough; the whole name has to be that of a built-in variable.
  EXPECT_FALSE(JS_IsBuiltinVariableName("mouse_"));

  // The argument is converted to a number first. "abc" becomes NaN, so isNaN is true here and
  // isFinite is false for the same text below.
  EXPECT_EQ(Call(&JS_Global_IsNaN, {S("abc")}).val, 1.0);
  EXPECT_EQ(Call(&JS_Global_IsFinite, {S("12")}).val, 1.0);
  EXPECT_EQ(Call(&JS_Global_IsFinite, {S("abc")}).val, 0.0);
  EXPECT_EQ(Call(&JS_Global_IsFinite, {Real(INFINITY)}).val, 0.0);
  RValue encode = Get(g_GlobalObject, "encodeURI");
  ASSERT_TRUE(JS_IsFunctionObject(encode.pObj));
  // Thrown needs a native routine, so it is taken out of the function object, which the assertion
  // above has checked.
  EXPECT_EQ(Thrown(static_cast<CScriptRef*>(encode.pObj)->m_callBuiltin, {S("a b")}),
            "ReferenceError: unimplemented function");
}

// ---------------------------------------------------------------------------
// Shared routines

TEST_F(JSLibraryTest, DayArithmetic) {
  // 1970 and 1971 have 365 days each, so 730 * 86400000 = 63072000000. The leap day of 1972 itself
  // does not count yet. For 1969 the result is one year of 365 days below zero.
  EXPECT_EQ(Date_TimeFromYear(1972), 63072000000.0);
  EXPECT_EQ(Date_TimeFromYear(1969), -31536000000.0);
  EXPECT_EQ(Date_TimeFromYear(1970), 0.0);
  // A century year is a leap year only if it can be divided by 400, which separates 1900 from
  // 2000.
  EXPECT_EQ(Date_DaysInYear(1900), 365.0);
  EXPECT_EQ(Date_DaysInYear(2000), 366.0);
  EXPECT_EQ(Date_DaysInYear(2024), 366.0);
  EXPECT_EQ(Date_YearFromTime(0), 1970.0);
  EXPECT_EQ(Date_YearFromTime(Date_TimeFromYear(2001)), 2001.0);
  // One millisecond before the year begins still belongs to the year before. The next line checks
  // the same edge just below zero.
  EXPECT_EQ(Date_YearFromTime(Date_TimeFromYear(2001) - 1), 2000.0);
  EXPECT_EQ(Date_YearFromTime(-1), 1969.0);
  constexpr double kDay = 86400000.0;
  const double leapYear = Date_TimeFromYear(2024);
  // Days are counted from 0. January and 28 days of February take up 31 + 28 = 59 days, so day 59
  // is February 29 in a leap year and March 1 in any other.
  EXPECT_EQ(Date_DateFromTime(leapYear + 59 * kDay), 29.0);   // February 29
  EXPECT_EQ(Date_DateFromTime(leapYear + 60 * kDay), 1.0);    // March 1
  EXPECT_EQ(Date_DateFromTime(Date_TimeFromYear(2023) + 59 * kDay), 1.0);  // March 1
  // Day 365 is the 366th day, which exists only in a leap year.
  EXPECT_EQ(Date_DateFromTime(leapYear + 365 * kDay), 31.0);  // December 31
  // The last millisecond of 1969, so times before zero must round down to the earlier day.
  EXPECT_EQ(Date_DateFromTime(-1), 31.0);
}

TEST_F(JSLibraryTest, ReplacementTextsExpandTheirDollarForms) {
  // Subject "xabcx", one match "abc" at 1..4 with the given substrings.
  RValue subject = S("xabcx");
  // The substring count includes the whole match as number 0, so a count of 3 offers $1 and $2.
  auto expand = [&](const char* replacement, int substrings) {
    std::vector<JS_MatchSubstring> subs(static_cast<size_t>(substrings));
    static const char* kTexts[] = {"abc", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9", "s10", "s11"};
    // All substrings share the range of the match. Only their texts differ, so each expected
    // result shows which one was chosen.
    for (int i = 0; i < substrings; ++i) subs[i] = {1, 4, kTexts[i]};
    JS_MatchRecord match{substrings, subs.data()};
    TextBuffer out;
    RValue r = S(replacement);
    JS_String_ReplaceMatches(&out, false, &r, &subject, 0, &match, 1);
    // The text is copied out before Free gives the buffer back.
    std::string text = out.Text();
    out.Free();
    return text;
  };
  // The x at each end is the part of the subject outside the match and appears in every result.
  // Between them "$$" gives a single dollar sign.
  EXPECT_EQ(expand("$$", 1), "x$x");
  EXPECT_EQ(expand("[$&]", 1), "x[abc]x");
  // $0 stands for the whole match, so "abc" is put back and the subject looks unchanged.
  EXPECT_EQ(expand("$0", 1), "xabcx");
  // With 3 substrings there is no number 9, so the form expands to nothing.
  EXPECT_EQ(expand("$9", 3), "xx");
  EXPECT_EQ(expand("$a", 1), "x$ax");
  // Twelve substrings make number 11 valid, so both digits are used. With 3 substrings the next
  // case takes $1, "s1", and adds the digit 1, which gives the same text by another route.
  EXPECT_EQ(expand("$11", 12), "xs11x");
  EXPECT_EQ(expand("$11", 3), "xs11x");  // $1 then the digit 1
  EXPECT_EQ(expand("<$`|$'>", 1), "x<x|x>x");
  // A dollar sign at the very end has nothing after it to read and is kept as it is.
  EXPECT_EQ(expand("end$", 1), "xend$x");
}

TEST_F(JSLibraryTest, SplitMatchAndStructText) {
  // On a match the result is the position just after the separator: the comma is at 1, so 2. The
  // other two calls give -1, one because position 0 holds "a" and one because position 2 is the
  // end of the text.
  EXPECT_EQ(JS_String_SplitMatch("a,b", 1, ","), 2);
  EXPECT_EQ(JS_String_SplitMatch("a,b", 0, ","), -1);
  EXPECT_EQ(JS_String_SplitMatch("a,", 2, ","), -1);
  // Both append calls write in place and are given no size, so the caller must leave room. Five
  // characters and the terminator fit in 16.
  char buffer[16] = "ab";
  JS_AppendChar(buffer, 'c');
  JS_AppendText(buffer, "de");
  EXPECT_STREQ(buffer, "abcde");

  QBObjectBase* o = NewObject();
  Keep(ObjectValue(o));
  Define(o, "a", Real(1), PROPERTY_ASSIGNED);
  Define(o, "b", Undef(), PROPERTY_ASSIGNED);
  RValue text = Call(&JS_StructToString, {}, o);
  // A member holding undefined is still listed, with its value written as a word.
  EXPECT_EQ(Text(text), "{ a : 1, b : undefined }");
}

TEST_F(JSLibraryTest, BooleanAndStringCalls) {
  EXPECT_EQ(Call(&JS_Boolean_Call, {}).val, 0.0);
  EXPECT_EQ(Call(&JS_Boolean_Call, {S("x")}).val, 1.0);
  // With no argument the result is the empty string and not the text "undefined".
  EXPECT_EQ(Text(Call(&JS_String_Call, {})), "");
  EXPECT_EQ(Text(Call(&JS_String_Call, {Real(1.5)})), "1.5");
  RValue b = Call(&JS_Object_Call, {Bool(false)});
  QBObjectBase* companion = JS_InternalObject(b.pObj, 0);
  ASSERT_NE(companion, nullptr);
  // The wrapped boolean has a companion object in internal slot 0, and the companion's constructor
  // property leads back to it.
  EXPECT_EQ(Get(companion, "constructor").pObj, b.pObj);
}

}  // namespace

namespace {

TEST_F(JSLibraryTest, TheLibrarySurvivesAFullCollection) {
  // The collection runs on the finished library, so a prototype that nothing reachable refers to
  // would be lost here, and the reads below would fail.
  GC_CollectAll();
  GC_StopThread();
  // Every prototype is still reachable from the global object and works.
  EXPECT_STREQ(g_JSObjectPrototype->m_class, "[[Object]]");
  EXPECT_STREQ(g_JSFunctionPrototype->m_class, "[[Function]]");
  EXPECT_STREQ(g_JSArrayPrototype->m_class, "[[Array]]");
  EXPECT_STREQ(g_JSStringPrototype->m_class, "[[String]]");
  EXPECT_EQ(Get(g_JSObjectPrototype, "constructor").pObj, Global("Object"));
  QBObjectBase* tq = Global("tq");
  ASSERT_NE(tq, nullptr);
  EXPECT_TRUE(JS_IsFunctionObject(Get(tq, "@@instanceof@@").pObj));
  // Wrapping a string needs a new allocation and the surviving string prototype, so this also
  // shows that the runtime is still usable after the collection.
  RValue made = Call(&JS_Object_Call, {S("ab")});
  ASSERT_EQ(made.Kind(), uint32_t(VALUE_OBJECT));
  EXPECT_EQ(made.pObj->m_prototype, g_JSStringPrototype);
  EXPECT_EQ(Get(made.pObj, "length").val, 2.0);
}

}  // namespace

#include <json-c/json.h>

#include "Files/Javascript/Javascript_JSON.h"

namespace {

TEST_F(JSLibraryTest, StructsBecomeJSONAndJSONBecomesObjects) {
  QBObjectBase* o = NewObject();
  Keep(ObjectValue(o));
  Define(o, "a", Real(1), PROPERTY_ASSIGNED);
  Define(o, "hidden", Real(2), PROPERTY_HIDDEN);
  Define(o, "self", ObjectValue(o), PROPERTY_ASSIGNED);  // met again inside itself: null
  RValue value = ObjectValue(o);
  json_object* json = Json_FromValue(&value);
  ASSERT_NE(json, nullptr);
  // Of the three properties only "a" and "self" are counted, because the hidden one is not
  // enumerable.
  EXPECT_EQ(json_object_object_length(json), 2);
  json_object* member = nullptr;
  EXPECT_TRUE(json_object_object_get_ex(json, "a", &member));
  EXPECT_EQ(json_object_get_double(member), 1.0);
  EXPECT_TRUE(json_object_object_get_ex(json, "self", &member));
  // json-c represents JSON null by a null pointer. The lookup returning true is what tells a null
  // member from a missing one.
  EXPECT_EQ(member, nullptr);
  // Releases the whole tree. The members fetched above are borrowed from it and must not be
  // released on their own.
  json_object_put(json);

  json_object* parsed = json_tokener_parse(R"({"z": [1, "two", {"k": true}], "y": null})");
  ASSERT_NE(parsed, nullptr);
  RValue result;
  RValue_SetUndefined(&result);
  JSON_ToValue(parsed, &result);
  // The tree is released before the result is examined, so the converted value may not point into
  // it. The strings read below would show it if it did.
  json_object_put(parsed);
  Keep(result);
  ASSERT_EQ(result.Kind(), uint32_t(VALUE_OBJECT));
  std::vector<std::string> names = ForIn(result);
  // Keys keep the order of the JSON text, so z comes before y.
  EXPECT_EQ(names, std::vector<std::string>({"z", "y"}));
  RValue z = Get(result.pObj, "z");
  ASSERT_EQ(z.Kind(), uint32_t(VALUE_OBJECT));
  EXPECT_STREQ(z.pObj->m_class, "Array");
  QBObjectBase* store = JS_ElementStore(z.pObj);
  ASSERT_EQ(store->m_numVars, 3);
  EXPECT_EQ(Text(store->m_yyvars[1]), "two");
  // Elements are stored as non-enumerable, unlike the object's own members, which the for-in list
  // above did return.
  EXPECT_EQ(store->m_yyvars[1].flags, PROPERTY_HIDDEN);
  EXPECT_EQ(Get(store->m_yyvars[2].pObj, "k").val, 1.0);
  // JSON null arrives as undefined and not as the null kind. The property itself exists, since "y"
  // was among the listed names.
  EXPECT_EQ(Get(result.pObj, "y").Kind(), uint32_t(VALUE_UNDEFINED));
}

}  // namespace
