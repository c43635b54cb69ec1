// The object model: lookup along the prototype chain, the attribute rules of
// define, delete and assignment, accessor properties and the value tests.
#include "JSFixture.h"

namespace {

// Checks property lookup, definition, deletion and assignment by calling the library's functions
// directly on objects built in C++. The tests set up properties through Define with explicit
// attribute flags, then compare return codes, values and flags read back with JS_GetOwnProperty.
// Two native accessor functions serve the accessor tests and leave traces in file-level variables.
// These outlive a single test, so the call count or the recorded object is reset before the call
// being checked. Some tests also change g_ScriptObjectLibrary or g_JSObjectPrototype, on which the
// outcome of the calls after them depends.
class JSObjectTest : public JSTest {};

// The native accessor's record of its last call.
QBObjectBase* s_setterThis = nullptr;
double s_setterValue = 0.0;
int s_getterCalls = 0;

// self is the object the assignment was made on. It arrives as a CInstance pointer and is cast
// back so that a test can compare it with its own QBObjectBase pointer.
void RecordingSetter(RValue*, CInstance* self, CInstance*, int argc, RValue* args) {
  s_setterThis = reinterpret_cast<QBObjectBase*>(self);
  // A call without arguments leaves -1, which cannot be mistaken for the 5 that a test assigns.
  s_setterValue = argc >= 1 ? RValue_ToReal(&args[0]) : -1.0;
}
// Returns 42 whatever the object is, so reading 42 shows that the getter ran and that no stored
// value was returned.
void CountingGetter(RValue* result, CInstance*, CInstance*, int, RValue*) {
  ++s_getterCalls;
  RValue_SetReal(result, 42.0);
}

TEST_F(JSObjectTest, LookupWalksThePrototypeChainAndStopsAtUndefined) {
  QBObjectBase* proto = NewObject();
  QBObjectBase* o = NewObject();
  o->m_prototype = proto;
  Define(proto, "inherited", Real(1), PROPERTY_ASSIGNED);
  Define(proto, "shadowed", Real(2), PROPERTY_ASSIGNED);
  Define(o, "shadowed", Undef(), PROPERTY_ASSIGNED);

  RValue v;
  EXPECT_EQ(JS_GetProperty(o, &v, "inherited"), int(VALUE_REAL));
  EXPECT_EQ(v.val, 1.0);
  // A property holding undefined is found, and ends the walk.
  EXPECT_EQ(JS_GetProperty(o, &v, "shadowed"), int(VALUE_UNDEFINED));
  // VALUE_UNSET is the answer for a name found nowhere on the chain; it differs from
  // VALUE_UNDEFINED, which reports a property that exists and holds undefined.
  EXPECT_EQ(JS_GetProperty(o, &v, "missing"), int(VALUE_UNSET));
  // The own lookup ignores m_prototype, so a name that JS_GetProperty just found on proto is
  // absent here.
  EXPECT_EQ(JS_GetOwnProperty(o, &v, "inherited"), int(VALUE_UNSET));
  // An engine object without hooks has no properties the library can see.
  QBObjectBase* bare = QBObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  bare->AddReal("x", 3, 7);
  EXPECT_EQ(JS_GetProperty(bare, &v, "x"), int(VALUE_UNSET));
}

TEST_F(JSObjectTest, DefineFollowsTheAttributeRules) {
  struct Case {
    const char* what;
    // The flags "p" is first defined with; together with the current value they decide what a
    // second definition may change.
    uint32_t currentFlags;
    RValue current;
    uint32_t newFlags;
    RValue value;
    // The result without the throw flag. The result with the flag is derived from it in the loop.
    int expected;
  } cases[] = {
      {"fixed, same value and flags", 0, Real(1), 0, Real(1), JS_DEFINE_DONE},
      {"fixed, bool never the same value", 0, Bool(true), 0, Bool(true), JS_DEFINE_REFUSED},
      {"fixed, other value", 0, Real(1), 0, Real(2), JS_DEFINE_REFUSED},
      {"fixed, made configurable", 0, Real(1), PROPERTY_CONFIGURABLE, Real(1), JS_DEFINE_REFUSED},
      {"fixed, made enumerable", 0, Real(1), PROPERTY_ENUMERABLE, Real(1), JS_DEFINE_REFUSED},
      {"fixed, made writable", 0, Real(1), PROPERTY_WRITABLE, Real(1), JS_DEFINE_REFUSED},
      {"fixed but writable, other value", PROPERTY_WRITABLE, Real(1), PROPERTY_WRITABLE, Real(2), JS_DEFINE_DONE},
      {"configurable, anything", PROPERTY_CONFIGURABLE, Real(1), PROPERTY_ASSIGNED, Real(9), JS_DEFINE_DONE},
  };
  // Each case gets a new object, so a property left by one case cannot influence the next.
  for (Case& c : cases) {
    QBObjectBase* o = NewObject();
    ASSERT_EQ(Define(o, "p", c.current, c.currentFlags), JS_DEFINE_DONE) << c.what;
    EXPECT_EQ(Define(o, "p", c.value, c.newFlags), c.expected) << c.what;
    // This repeats the definition on the state the previous line left. After an accepted change,
    // such as 1 to 2 on the writable property, it sets 2 over 2 and must be accepted again. After
    // a refusal, the flag turns the code into JS_DEFINE_REFUSED_THROW.
    EXPECT_EQ(Define(o, "p", c.value, c.newFlags, true),
              c.expected == JS_DEFINE_REFUSED ? JS_DEFINE_REFUSED_THROW : c.expected)
        << c.what;
    RValue v;
    JS_GetOwnProperty(o, &v, "p");
    // A refused definition must leave the old value in place. The cases that alter only flags have
    // equal values on both sides, so for them the return code is the real check.
    const RValue& expect = c.expected == JS_DEFINE_DONE ? c.value : c.current;
    EXPECT_EQ(v.val, expect.val) << c.what;
  }
}

TEST_F(JSObjectTest, AFrozenPropertyCannotBeRedefined) {
  QBObjectBase* o = NewObject();
  ASSERT_EQ(Define(o, "frozen", Real(5), 0), JS_DEFINE_DONE);
  // Cleared after "frozen" is defined, because from here on a new name is refused.
  o->m_flags &= ~QBOBJECT_FLAG_EXTENSIBLE;
  EXPECT_EQ(Define(o, "frozen", Real(6), PROPERTY_WRITABLE), JS_DEFINE_REFUSED);
  EXPECT_EQ(Define(o, "frozen", Real(6), 0, true), JS_DEFINE_REFUSED_THROW);
  EXPECT_EQ(Define(o, "frozen", Real(5), 0), JS_DEFINE_DONE);  // nothing to change
  // A new name cannot be added to an object that is not extensible, nor a
  // property holding undefined filled.
  EXPECT_EQ(Define(o, "fresh", Real(1), PROPERTY_ASSIGNED), JS_DEFINE_REFUSED);
  RValue v;
  // The refused attempts to store 6 must not have touched the value, and "fresh" must not exist
  // even as an empty entry.
  EXPECT_EQ(JS_GetOwnProperty(o, &v, "frozen"), int(VALUE_REAL));
  EXPECT_EQ(v.val, 5.0);
  EXPECT_EQ(JS_GetOwnProperty(o, &v, "fresh"), int(VALUE_UNSET));
}

TEST_F(JSObjectTest, DataBecomingAccessorKeepsAtMostTheOldBits) {
  QBObjectBase* o = NewObject();
  ASSERT_EQ(Define(o, "p", Real(1), PROPERTY_CONFIGURABLE), JS_DEFINE_DONE);
  RValue accessor = ObjectValue(JS_NewNativeAccessorProperty(&CountingGetter, nullptr));
  EXPECT_EQ(Define(o, "p", accessor, PROPERTY_ASSIGNED), JS_DEFINE_DONE);
  RValue v;
  // The own lookup hands back the accessor itself without running the getter; the flags can
  // therefore be checked here.
  JS_GetOwnProperty(o, &v, "p");
  EXPECT_TRUE(JS_IsAccessorValue(&v));
  // The old property was configurable and not enumerable. Although the definition asks for
  // PROPERTY_ASSIGNED, the enumerable bit is not gained.
  EXPECT_EQ(v.flags, PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE);
  s_getterCalls = 0;
  EXPECT_EQ(Get(o, "p").val, 42.0);
  EXPECT_EQ(s_getterCalls, 1);
}

TEST_F(JSObjectTest, DeleteNeedsConfigurableAndReportsInStrictMode) {
  QBObjectBase* o = NewObject();
  Define(o, "fixed", Real(1), PROPERTY_WRITABLE);
  Define(o, "loose", S("text"), PROPERTY_ASSIGNED);
  // Deleting a name that does not exist counts as success.
  EXPECT_TRUE(JS_DeleteProperty(o, "never-used-name", false));
  EXPECT_FALSE(JS_DeleteProperty(o, "fixed", false));
  EXPECT_TRUE(JS_DeleteProperty(o, "loose", false));
  RValue v;
  EXPECT_EQ(JS_GetOwnProperty(o, &v, "loose"), int(VALUE_UNSET));

  g_ScriptObjectLibrary = false;  // the TypeError then comes as a plain run-time error
  EXPECT_EQ(REPORTED_ERROR(JS_DeleteProperty(o, "fixed", true)),
            "Trying to delete a non-configurable variable in a strict mode script.");
}

TEST_F(JSObjectTest, AssignmentCallsAnInheritedSetterAndAddsNoOwnProperty) {
  QBObjectBase* proto = NewObject();
  QBObjectBase* o = NewObject();
  o->m_prototype = proto;
  Define(proto, "v", ObjectValue(JS_NewNativeAccessorProperty(&CountingGetter, &RecordingSetter)), PROPERTY_HIDDEN);
  s_setterThis = nullptr;
  const RValue five = Real(5);
  EXPECT_NE(JS_PutProperty(o, &five, "v", true), 0);
  // The setter lives on proto but must receive o, the object that was assigned to.
  EXPECT_EQ(s_setterThis, o);
  EXPECT_EQ(s_setterValue, 5.0);
  RValue own;
  EXPECT_EQ(JS_GetOwnProperty(o, &own, "v"), int(VALUE_UNSET));

  // A plain assignment makes an enumerable, configurable, writable property.
  EXPECT_NE(JS_PutProperty(o, &five, "w", true), 0);
  JS_GetOwnProperty(o, &own, "w");
  EXPECT_EQ(own.flags, PROPERTY_ASSIGNED);
  // Writing an own property keeps its flags.
  Define(o, "method", Real(1), PROPERTY_HIDDEN);
  EXPECT_NE(JS_PutProperty(o, &five, "method", true), 0);
  JS_GetOwnProperty(o, &own, "method");
  EXPECT_EQ(own.val, 5.0);
  EXPECT_EQ(own.flags, PROPERTY_HIDDEN);
}

TEST_F(JSObjectTest, AssignmentRefusals) {
  QBObjectBase* proto = NewObject();
  QBObjectBase* o = NewObject();
  o->m_prototype = proto;
  // Enumerable without the writable bit, which makes the property read-only for objects that
  // inherit it.
  Define(proto, "readOnly", Real(1), PROPERTY_ENUMERABLE);
  Define(proto, "getterOnly", ObjectValue(JS_NewNativeAccessorProperty(&CountingGetter, nullptr)), PROPERTY_HIDDEN);
  const RValue two = Real(2);
  // An inherited read-only data property refuses; an inherited accessor
  // without a setter takes the write and does nothing.
  EXPECT_EQ(JS_PutProperty(o, &two, "readOnly", false), 0);
  // Nonzero means the write was accepted, even though nothing is stored anywhere.
  EXPECT_NE(JS_PutProperty(o, &two, "getterOnly", false), 0);
  RValue own;
  EXPECT_EQ(JS_GetOwnProperty(o, &own, "getterOnly"), int(VALUE_UNSET));
  EXPECT_EQ(JS_GetOwnProperty(o, &own, "readOnly"), int(VALUE_UNSET));
  // With the throw flag the refusal is a TypeError.
  g_ScriptObjectLibrary = false;
  EXPECT_EQ(REPORTED_ERROR(JS_PutProperty(o, &two, "readOnly", true)), "NoMessage");
  g_ScriptObjectLibrary = true;
  // A new name on an object that is not extensible.
  o->m_flags &= ~QBOBJECT_FLAG_EXTENSIBLE;
  EXPECT_EQ(JS_PutProperty(o, &two, "brandNew", false), 0);
}

TEST_F(JSObjectTest, StringPropertiesKeepTheirOwnReference) {
  QBObjectBase* o = NewObject();
  RValue text = Str("kept");
  // Keeps the string pointer for the comparison at the end, since text is freed before that.
  const RValue copy = text;
  EXPECT_NE(JS_PutProperty(o, &text, "s", false), 0);
  RValue_Free(&text);  // the object holds its own reference
  EXPECT_EQ(Text(Get(o, "s")), "kept");
  // Storing a property's own value over itself keeps it alive.
  RValue own;
  JS_GetOwnProperty(o, &own, "s");
  // The new value and the old one are the same string. A store that gave up the old reference
  // before taking the new one could free the text it is about to keep.
  EXPECT_NE(JS_PutProperty(o, &own, "s", false), 0);
  EXPECT_EQ(Text(Get(o, "s")), "kept");
  EXPECT_EQ(copy.pRefString, own.pRefString);
}

TEST_F(JSObjectTest, ValueTests) {
  RValue function = Fn(&CountingGetter);
  RValue plain = ObjectValue(NewObject());
  EXPECT_TRUE(JS_IsCallable(&function));
  EXPECT_FALSE(JS_IsCallable(&plain));
  for (RValue v : {Real(1), I32(1), I64(1), Bool(true), Undef(), Unset(), OfKind(VALUE_NULL)})
    EXPECT_FALSE(JS_IsCallable(&v)) << v.Kind();
  // A kind the test does not handle raises an error that carries the kind's number, 3 for
  // VALUE_PTR.
  RValue ptr = OfKind(VALUE_PTR);
  EXPECT_EQ(REPORTED_ERROR(JS_IsCallable(&ptr)), "unhandled type for JS_IsCallable 3");

  RValue a = S("abc"), b = S("abc"), c = S("abd");
  EXPECT_TRUE(JS_SameValue(&a, &b));
  EXPECT_FALSE(JS_SameValue(&a, &c));
  RValue one = Real(1), oneInt = I32(1);
  EXPECT_FALSE(JS_SameValue(&one, &oneInt));  // different kinds
  RValue t1 = Bool(true), t2 = Bool(true);
  // Two equal bools do not count as the same value, which is why redefining a fixed bool with
  // itself is refused in DefineFollowsTheAttributeRules.
  EXPECT_FALSE(JS_SameValue(&t1, &t2));
  EXPECT_TRUE(JS_SameValue(&plain, &plain));

  RValue unset = Unset();
  RValue accessor = ObjectValue(JS_NewNativeAccessorProperty(nullptr, nullptr));
  // An unset value describes neither data nor an accessor. An accessor without getter and setter
  // is still no data descriptor.
  EXPECT_TRUE(JS_IsGenericDescriptor(&unset));
  EXPECT_FALSE(JS_IsDataDescriptor(&unset));
  EXPECT_FALSE(JS_IsDataDescriptor(&accessor));
  EXPECT_TRUE(JS_IsDataDescriptor(&one));
  EXPECT_TRUE(JS_IsPrimitive(&a));
  EXPECT_FALSE(JS_IsPrimitive(&plain));
}

TEST_F(JSObjectTest, NewObjectsHaveTheirShapes) {
  QBObjectBase* proto = NewObject();
  // Must be set before JS_NewPlainObject, which gives the new object this prototype.
  g_JSObjectPrototype = proto;
  RValue v;
  RValue_SetUndefined(&v);
  JS_NewPlainObject(&v);
  ASSERT_EQ(v.Kind(), uint32_t(VALUE_OBJECT));
  EXPECT_EQ(v.pObj->m_prototype, proto);
  EXPECT_STREQ(v.pObj->m_class, "Object");
  EXPECT_TRUE(v.pObj->IsExtensible());

  CScriptRef* f = JS_NewCFunction(&CountingGetter, 3, true);
  EXPECT_STREQ(f->m_class, "Function");
  EXPECT_NE(f->m_construct, nullptr);
  RValue length;
  JS_GetOwnProperty(f, &length, "length");
  EXPECT_EQ(length.val, 3.0);
  // No flags at all: length is neither writable, enumerable nor configurable.
  EXPECT_EQ(length.flags, 0u);

  QBObjectBase* accessor = JS_NewAccessorProperty(nullptr, nullptr);
  EXPECT_EQ(accessor->m_kind, OBJECT_KIND_ACCESSOR);
  EXPECT_EQ(accessor->m_prototype, nullptr);
  // Both slots exist even without a getter or setter; they hold unset values, so the pointers can
  // be followed.
  EXPECT_EQ(JS_FindInternalSlot(accessor, 0)->Kind(), uint32_t(VALUE_UNSET));
  EXPECT_EQ(JS_FindInternalSlot(accessor, 1)->Kind(), uint32_t(VALUE_UNSET));
}

}  // namespace
