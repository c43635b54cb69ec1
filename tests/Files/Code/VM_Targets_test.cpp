// Variables named through stack values (-10: elements and properties) and the
// local-scope chain (-11), with their delete forms.
#include "Files/Code/Array.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VMFixture.h"
#include "Files/Javascript/Javascript_Array.h"
#include "Files/Javascript/Javascript_Internals.h"
#include "Files/Javascript/Javascript_Library.h"
#include "Files/Javascript/Javascript_Object.h"

namespace {

double g_setterSaw = 0;
void Getter(RValue* result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(result, 42); }
void Setter(RValue*, CInstance*, CInstance*, int argc, RValue* args) { g_setterSaw = argc > 0 ? args[0].val : -1; }

std::vector<double> g_calledWith;
CInstance* g_calledSelf = nullptr;
void Record(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  g_calledSelf = self;
  g_calledWith.clear();
  for (int i = 0; i < argc; ++i) g_calledWith.push_back(args[i].val);
  RValue_SetReal(result, argc);
}

class VMTargetTest : public VMTest {
 protected:
  void SetUp() override {
    VMTest::SetUp();
    g_ScriptObjectLibrary = true;
    JS_RegisterInternals();
    RValue_SetUndefined(&m_object);
    JS_NewPlainObject(&m_object);
    GC_PushRoot(m_object.pObj);
  }
  void TearDown() override {
    GC_PopRoot();
    RValue_Free(&m_object);
    g_ScriptObjectLibrary = false;
    VMTest::TearDown();
  }
  RValue Object() {
    RValue copy;
    RValue_Copy(&copy, &m_object);
    return copy;
  }
  // Runs a program whose locals object is `locals`.
  RValue RunIn(QBObjectBase* locals, const std::string& source) {
    AsmCode c(source);
    RValue result;
    RValue_SetUndefined(&result);
    VM_ExecCode(&c.code, nullptr, nullptr, &result, locals, 0, nullptr, nullptr, nullptr);
    return result;
  }
  RValue m_object;
};

// arg0: the target value, arg1: the key, arg2: the value to store.
const char* kStoreThenRead =
    "push.v arg:2\n push.v arg:1\n push.v arg:0\n popv.v.v index\n"
    "push.v arg:1\n push.v arg:0\n pushv.v index\n ret.v";

TEST_F(VMTargetTest, PropertiesOfObjectsByKey) {
  // Text and number keys both name properties; the read gives what was stored.
  RValue r = Run(kStoreThenRead, {Object(), Str("hp"), RValue_MakeReal(7)}, 3);
  EXPECT_EQ(r.val, 7);
  r = Run(kStoreThenRead, {Object(), RValue_MakeReal(3), RValue_MakeReal(9)}, 3);
  EXPECT_EQ(r.val, 9);
  RValue seen;
  RValue_Init(&seen);
  JS_GetProperty(m_object.pObj, &seen, "hp");
  EXPECT_EQ(seen.val, 7);
  JS_GetProperty(m_object.pObj, &seen, "3");
  EXPECT_EQ(seen.val, 9);
  // A property nobody set reads as undefined.
  r = Run("push.v arg:1\n push.v arg:0\n pushv.v index\n ret.v", {Object(), Str("none")}, 2);
  EXPECT_EQ(r.Kind(), uint32_t(VALUE_UNDEFINED));
}

TEST_F(VMTargetTest, AccessorPropertiesRunTheirGetterAndSetter) {
  m_object.pObj->AddObject("p", JS_NewNativeAccessorProperty(&Getter, &Setter), PROPERTY_ASSIGNED);
  g_setterSaw = 0;
  RValue r = Run(kStoreThenRead, {Object(), Str("p"), RValue_MakeReal(5)}, 3);
  EXPECT_EQ(g_setterSaw, 5);
  EXPECT_EQ(r.val, 42);
}

TEST_F(VMTargetTest, ElementsOfArraysAndArrayObjects) {
  // An engine array takes the key's payload as the index.
  RValue engine;
  RValue_Init(&engine);
  Array_MakeIn(&engine, nullptr);
  RValue ten = RValue_MakeReal(10);
  Array_SetValue(&engine, &ten, 1);
  RValue r = Run("push.i 1\n conv.i.v\n push.v arg:0\n pushv.v index\n ret.v", {engine}, 1);
  EXPECT_EQ(r.val, 10);
  RValue array;
  RValue_Init(&array);
  JS_NewArrayObject(&array, nullptr, nullptr, 0, nullptr);
  GCRootScope root(array.pObj);
  RValue copy;
  RValue_Copy(&copy, &array);
  r = Run(kStoreThenRead, {copy, RValue_MakeReal(2), RValue_MakeReal(11)}, 3);
  EXPECT_EQ(r.val, 11);
  RValue element, key = RValue_MakeReal(2);
  RValue_Init(&element);
  EXPECT_TRUE(JS_Array_GetElement(&array, &key, &element));
  EXPECT_EQ(element.val, 11);
  RValue_Free(&element);
  RValue_Free(&array);
}

TEST_F(VMTargetTest, BadTargetValuesRaiseScriptErrors) {
  struct Case {
    const char* program;
    const char* error;
  } cases[] = {
      {"push.v arg:1\n push.v arg:0\n pushv.v index\n ret.v", "cannot be resolved"},
      {"push.d 1\n conv.d.v\n push.v arg:1\n push.v arg:0\n popv.v.v index\n push.d 0\n conv.d.v\n ret.v",
       "cannot be resolved"},
  };
  for (const Case& c : cases) {
    g_ScriptObjectLibrary = false;
    RValue undefinedTarget;
    RValue_SetUndefined(&undefinedTarget);
    const std::string error = REPORTED_ERROR({
      RValue r = Run(c.program, {undefinedTarget, Str("k")}, 2);
      RValue_Free(&r);
    });
    EXPECT_NE(error.find(c.error), std::string::npos) << c.program << " -> " << error;
  }
}

// Target values that name no script object: a pointer that is an element
// reference, a handle or pointer_invalid reads and writes nothing (no
// object is taken from its payload), and an instance id written in the field
// whose stack target lies near the top of the int32 range wraps.
TEST_F(VMTargetTest, PointersAndIdsThatNameNoObject) {
  const char* programs[] = {
      "push.i 2\n push.v local:0[+]\n push.v stack:100000\n popz.v\n",
      "push.i 2\n push.v local:0[+]\n push.d 1\n conv.d.v\n pop.v.v stack:100000\n",
      "push.i 1\n conv.i.v\n push.i 2147483647\n .word 0x4555FFFE\n .word 0xC0000000\n",
  };
  for (const char* program : programs) {
    const std::string error = RunError(program);
    EXPECT_NE(error, "") << program;
  }
  RValue handle;
  RValue_Init(&handle);
  handle.kind = VALUE_PTR;
  handle.v64 = -1;  // pointer_invalid
  const std::string error = REPORTED_ERROR({
    RValue r = Run("push.v arg:0\n push.v stack:100001\n ret.v", {handle}, 1);
    RValue_Free(&r);
  });
  EXPECT_NE(error, "<no error>");
}

TEST_F(VMTargetTest, DeleteOfAPropertyLeavesItsOutcome) {
  m_object.pObj->AddReal("gone", 1, PROPERTY_ASSIGNED);
  m_object.pObj->AddReal("kept", 1, PROPERTY_ENUMERABLE | PROPERTY_WRITABLE);  // not configurable
  const char* del = "push.v arg:1\n push.v arg:0\n popv.v.~ index\n conv.v.b\n conv.b.v\n ret.v";
  EXPECT_EQ(Run(del, {Object(), Str("gone")}, 2).val, 1);
  EXPECT_EQ(Run(del, {Object(), Str("kept")}, 2).val, 0);
  RValue seen;
  RValue_Init(&seen);
  EXPECT_EQ(JS_GetProperty(m_object.pObj, &seen, "gone"), int(VALUE_UNSET));
  EXPECT_NE(JS_GetProperty(m_object.pObj, &seen, "kept"), int(VALUE_UNSET));
}

// A locals object whose code names its locals by the ids a compiler gives
// them holds those ids in its fixed slots: a store through the locals target
// is the cell that every other way of reaching the local reads; ids past the
// fixed slots live in its slot map, and id 1 is none of them.
TEST_F(VMTargetTest, LocalsOfCompilerIdsAreOneCellOnEveryPath) {
  QBObjectBase* locals = VM_NewLocals(4, true);
  GCRootScope keep(locals);
  RValue r = RunIn(locals,
                   "pushi.e 5\n pop.v.i local:100001\n"
                   "push.v local:100001\n pushloc 100001\n add.v.v\n push.v chain:100001\n add.v.v\n"
                   "push.v scope:100001\n add.v.v\n pop.v.v local:100002\n"
                   "pushi.e 9\n pop.v.i local:100007\n"
                   "push.v local:100002\n push.v local:100007\n add.v.v\n ret.v");
  EXPECT_EQ(r.val, 29);
  ASSERT_NE(locals->m_yyvars, nullptr);
  EXPECT_EQ(locals->FindSlot(100001), &locals->m_yyvars[1]);
  EXPECT_EQ(locals->m_yyvars[1].val, 5);
  EXPECT_EQ(locals->m_yyvars[2].val, 20);
  ASSERT_NE(locals->FindSlot(100007), nullptr);
  EXPECT_EQ(locals->FindSlot(100007)->val, 9);
  EXPECT_EQ(locals->FindSlot(1), nullptr);
}

TEST_F(VMTargetTest, TheScopeChainReadsAndWritesTheInnermostHolder) {
  QBObjectBase* outer = VM_NewLocals(8);
  QBObjectBase* inner = VM_NewLocals(8);
  GCRootScope keepOuter(outer), keepInner(inner);
  inner->m_pEnclosingScope = outer;
  *outer->GetSlot(100005) = RValue_MakeReal(7);
  outer->GetSlot(100005)->flags = PROPERTY_ASSIGNED;
  // Read through the chain, write back where it is held; a new name lands in the innermost scope.
  RValue r = RunIn(inner,
                   "push.v chain:100005\n push.i 1\n conv.i.v\n add.v.v\n pop.v.v chain:100005\n"
                   "push.i 3\n conv.i.v\n pop.v.v chain:100006\n push.v chain:100005\n ret.v");
  EXPECT_EQ(r.val, 8);
  EXPECT_EQ(outer->FindSlot(100005)->val, 8);
  EXPECT_EQ(inner->FindSlot(100005), nullptr);
  ASSERT_NE(inner->FindSlot(100006), nullptr);
  EXPECT_EQ(inner->FindSlot(100006)->val, 3);
  EXPECT_EQ(inner->FindSlot(100006)->flags, PROPERTY_ASSIGNED);
  // A name no scope holds reads unset: an error only without the script object library.
  EXPECT_EQ(RunIn(inner, "push.v chain:100009\n ret.v").Kind(), uint32_t(VALUE_UNSET));
  // Delete unsets a configurable variable and refuses one that is not.
  const char* del = "pop.v.~ chain:100005\n conv.v.b\n conv.b.v\n ret.v";
  outer->GetSlot(100005)->flags = PROPERTY_WRITABLE;
  EXPECT_EQ(RunIn(inner, del).val, 0);
  EXPECT_EQ(outer->FindSlot(100005)->Kind(), uint32_t(VALUE_REAL));
  outer->GetSlot(100005)->flags = PROPERTY_ASSIGNED;
  EXPECT_EQ(RunIn(inner, del).val, 1);
  EXPECT_EQ(outer->FindSlot(100005)->Kind(), uint32_t(VALUE_UNSET));
  inner->m_pEnclosingScope = nullptr;
}

TEST_F(VMTargetTest, BoundFunctionValuesPutTheirArgumentsFirst) {
  RValue target;
  RValue_Init(&target);
  JS_SetObject(&target, JS_NewCFunction(&Record, 3, false));
  GCRootScope keepTarget(target.pObj);
  // bind(object, 1, 2)
  RValue bindArgs[3];
  RValue_Copy(&bindArgs[0], &m_object);
  bindArgs[1] = RValue_MakeReal(1);
  bindArgs[2] = RValue_MakeReal(2);
  RValue bound;
  RValue_Init(&bound);
  JS_Function_Bind(&bound, reinterpret_cast<CInstance*>(target.pObj), nullptr, 3, bindArgs);
  RValue_Free(&bindArgs[0]);
  ASSERT_EQ(bound.Kind(), uint32_t(VALUE_OBJECT));
  GCRootScope keepBound(bound.pObj);
  // Called with (3, 4) and another self beneath the function value.
  g_calledWith.clear();
  RValue copy;
  RValue_Copy(&copy, &bound);
  RValue r = Run("push.d 4\n conv.d.v\n push.d 3\n conv.d.v\n push.d -1\n conv.d.v\n push.v arg:0\n callv 2\n ret.v",
                 {copy}, 1);
  EXPECT_EQ(r.val, 4);
  EXPECT_EQ(g_calledWith, (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(g_calledSelf, reinterpret_cast<CInstance*>(m_object.pObj));
  // The unbound function sees only what was passed.
  RValue_Copy(&copy, &target);
  r = Run("push.d 3\n conv.d.v\n push.v arg:1\n push.v arg:0\n callv 1\n ret.v", {copy, Object()}, 2);
  EXPECT_EQ(g_calledWith, (std::vector<double>{3}));
  EXPECT_EQ(g_calledSelf, reinterpret_cast<CInstance*>(m_object.pObj));
  RValue_Free(&bound);
  RValue_Free(&target);
}

}  // namespace
