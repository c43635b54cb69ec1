// Calls of function objects, arguments objects, script function objects, and
// construction with the library's `new`, the language's `new` and instanceof.
#include "Files/Code/Code.h"
#include "JSFixture.h"
#include "tools/datafile/Assembler.h"

namespace {

class JSCallTest : public JSTest {};

// What the last call of Recording saw. These are globals that outlive a test, so call Reset before
// relying on them.
QBObjectBase* s_this = nullptr;
QBObjectBase* s_other = nullptr;
int s_calls = 0;
std::vector<uint32_t> s_argKinds;

// Keeps the instances and argument kinds of the latest call only, while the call count adds up
// until Reset. The result is the argument count, so a caller can see that it was passed back.
void Recording(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) {
  ++s_calls;
  s_this = reinterpret_cast<QBObjectBase*>(self);
  s_other = reinterpret_cast<QBObjectBase*>(other);
  s_argKinds.clear();
  for (int i = 0; i < argc; ++i) s_argKinds.push_back(args[i].Kind());
  RValue_SetReal(result, argc);
}

void Reset() {
  s_this = s_other = nullptr;
  s_calls = 0;
  s_argKinds.clear();
}

TEST_F(JSCallTest, NativeFunctionsGetThisOtherAndArguments) {
  Reset();
  RValue f = Fn(&Recording);
  QBObjectBase* self = NewObject();
  RValue args[2] = {Real(1), Real(2)};
  RValue result;
  RValue_SetUndefined(&result);
  EXPECT_EQ(JS_Call(self, &result, &f, 2, args), JS_RESULT_DONE);
  EXPECT_EQ(s_this, self);
  // JS_Call hands the same object over as both self and other.
  EXPECT_EQ(s_other, self);
  EXPECT_EQ(result.val, 2.0);
  RValue notFunction = ObjectValue(NewObject());
  // Starts at 99 so that a failed call can be seen to leave the result alone.
  RValue untouched = Real(99);
  EXPECT_EQ(JS_Call(self, &untouched, &notFunction, 0, nullptr), JS_RESULT_FAILED);
  EXPECT_EQ(untouched.val, 99.0);
}

TEST_F(JSCallTest, ABoundThisOverridesEveryCallIncludingAccessors) {
  Reset();
  QBObjectBase* bound = NewObject();
  CScriptRef* f = JS_NewCFunction(&Recording, 0, false);
  JS_SetObject(&f->m_boundSelf, bound);
  RValue result;
  RValue_SetUndefined(&result);
  // The call names another new object as this; the bound one has to win.
  JS_CallFunction(NewObject(), nullptr, &result, f, 0, nullptr);
  EXPECT_EQ(s_this, bound);

  QBObjectBase* accessor = JS_NewNativeAccessorProperty(nullptr, nullptr);
  // The accessor is made without routines and slot 0 is filled by hand, because the getter has to
  // be f itself, with its bound this.
  RValue* getter = JS_InternalSlot(accessor, 0);
  getter->pObj = f;
  getter->kind = VALUE_ACCESSOR;
  QBObjectBase* holder = NewObject();
  Define(holder, "p", ObjectValue(accessor), PROPERTY_HIDDEN);
  // Forgets the direct call above, so the count of 1 belongs to the getter alone.
  Reset();
  Get(holder, "p");
  EXPECT_EQ(s_calls, 1);
  EXPECT_EQ(s_this, bound);
}

TEST_F(JSCallTest, ScriptFunctionsSeeMissingArgumentsAsUndefined) {
  // A script of declared "length" 3 called with 1 argument.
  int32_t seenCount = -1;
  std::vector<uint32_t> seenKinds;
  fixture::g_Bodies[fixture::kScriptFoo] = [&](StackTraceFrame&, CInstance*, CInstance*, RValue* result, int32_t argc,
                                               RValue** args) {
    // This is the padded count: one argument is passed, but the script sees its declared 3.
    seenCount = argc;
    for (int32_t i = 0; i < argc; ++i) seenKinds.push_back(args[i]->Kind());
    RValue_SetReal(result, 5);
  };
  CScriptRef* f = JS_NewCFunction(nullptr, 3, false);
  // The function was made without a native routine, so the script attached here is what the call
  // runs.
  f->m_callScript = Script_Get(0);
  RValue one = Real(1), result;
  RValue_SetUndefined(&result);
  EXPECT_EQ(JS_CallFunction(nullptr, nullptr, &result, f, 1, &one), JS_RESULT_DONE);
  EXPECT_EQ(result.val, 5.0);
  EXPECT_EQ(seenCount, 3);
  EXPECT_EQ(seenKinds, (std::vector<uint32_t>{VALUE_REAL, VALUE_UNDEFINED, VALUE_UNDEFINED}));

  // Its arguments object counts what was passed and has room for the declared count.
  RValue arguments;
  RValue_SetUndefined(&arguments);
  // One argument against a declared 3: "length" says 1 while the element store holds 3 slots.
  JS_NewArgumentsObject(&arguments, f, 1, &one, false);
  QBObjectBase* a = arguments.pObj;
  EXPECT_STREQ(a->m_class, "Arguments");
  EXPECT_EQ(Get(a, "length").val, 1.0);
  EXPECT_EQ(JS_ElementStore(a)->m_numVars, 3);
  EXPECT_EQ(Get(a, "0").val, 1.0);
  EXPECT_EQ(Get(a, "2").Kind(), uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(Get(a, "callee").pObj, f);
  const RValue seven = Real(7);
  // Index 1 was not passed but lies within the declared room, so it can be written.
  EXPECT_NE(JS_PutProperty(a, &seven, "1", false), 0);
  EXPECT_EQ(Get(a, "1").val, 7.0);
  EXPECT_FALSE(JS_DeleteProperty(a, "3", false));  // at the element count
  EXPECT_TRUE(JS_DeleteProperty(a, "0", false));
  EXPECT_EQ(Get(a, "0").Kind(), uint32_t(VALUE_UNDEFINED));
}

TEST_F(JSCallTest, BytecodeScriptRunsInTheInterpreter) {
  // argument0 * 2, through the interpreter.
  std::vector<uint32_t> words = datafile::Assemble("push.v arg:0\n push.d 2\n conv.d.v\n mul.v.v\n ret.v");
  CScript script;
  CCode code(int32_t(0x80000000u), false);
  // With no compiled routine the call has to go through the bytecode.
  code.m_compiled = nullptr;
  auto* vm = new VMBuffer();
  // The buffer points into the words vector and does not copy it, so the vector must live until
  // the call is over. The size is in bytes, four for each word.
  vm->m_pBuffer = reinterpret_cast<uint8_t*>(words.data());
  vm->m_size = int32_t(words.size() * 4);
  code.m_pVM = vm;
  script.m_code = &code;
  CScriptRef* f = JS_NewCFunction(nullptr, 0, false);
  f->m_callScript = &script;
  RValue result;
  RValue_SetUndefined(&result);
  RValue args[1] = {Real(21)};
  JS_CallFunction(nullptr, nullptr, &result, f, 1, args);
  EXPECT_EQ(result.Kind(), uint32_t(VALUE_REAL));
  EXPECT_EQ(result.val, 42);
  // code is declared after script and so is destroyed first; clearing the pointer keeps the script
  // from holding a destroyed object.
  script.m_code = nullptr;
}

TEST_F(JSCallTest, ScriptRefMakesAFunctionWithACompanionPrototype) {
  RValue made = CallRow("@@script_ref@@", {Real(100000)});
  ASSERT_EQ(made.Kind(), uint32_t(VALUE_OBJECT));
  auto* f = static_cast<CScriptRef*>(made.pObj);
  // Script ids start at 100000, so 100000 is script 0 and 100001, used further down, is script 1.
  EXPECT_EQ(f->m_callScript, Script_Get(0));
  EXPECT_STREQ(f->m_class, "Function");
  // Internal slot 0 of a function holds the companion, whose "constructor" points back at the
  // function.
  QBObjectBase* companion = JS_InternalObject(f, 0);
  ASSERT_NE(companion, nullptr);
  EXPECT_STREQ(companion->m_class, "FunctionPrototype");
  EXPECT_EQ(Get(companion, "constructor").pObj, f);
  // A script that does not exist leaves the result as it was.
  EXPECT_EQ(CallRow("@@script_ref@@", {Real(100009)}).Kind(), uint32_t(VALUE_UNDEFINED));

  // Construction: a fresh object whose prototype is the companion, also when the script returns an object.
  fixture::g_Bodies[fixture::kScriptFoo] = [&](StackTraceFrame&, CInstance*, CInstance*, RValue* result, int32_t,
                                               RValue**) { JS_SetObject(result, g_GlobalObject); };
  RValue built = CallRow("@@new@@", {made});
  ASSERT_EQ(built.Kind(), uint32_t(VALUE_OBJECT));
  // The script returned the global object, and that result is dropped in favour of the new object.
  EXPECT_NE(built.pObj, g_GlobalObject);
  EXPECT_EQ(built.pObj->m_prototype, companion);
  // The function comes first and the value to test second, the reverse of how instanceof is
  // written in a script.
  EXPECT_EQ(CallRow("@@instanceof@@", {made, built}).val, 1.0);
  EXPECT_EQ(CallRow("@@instanceof@@", {made, ObjectValue(NewObject())}).val, 0.0);
  // A value that is no object answers 0 and raises no error.
  EXPECT_EQ(CallRow("@@instanceof@@", {made, Real(3)}).val, 0.0);
}

TEST_F(JSCallTest, NewOfANativeConstructorDoesNotRunTheRoutine) {
  Reset();
  // The last argument marks the function as a constructor; without it `new` refuses the function,
  // as the next test shows.
  RValue ctor = Fn(&Recording, 0, true);
  RValue built = CallRow("@@new@@", {ctor, Real(1)});
  ASSERT_EQ(built.Kind(), uint32_t(VALUE_OBJECT));
  EXPECT_STREQ(built.pObj->m_class, "Object");
  EXPECT_EQ(s_calls, 0);
}

TEST_F(JSCallTest, ConstructionAndInstanceofErrors) {
  g_ScriptObjectLibrary = false;  // TypeErrors come as plain run-time errors
  // Callable, but not marked as a constructor.
  RValue notConstructible = Fn(&Recording);
  EXPECT_EQ(REPORTED_ERROR(CallRow("@@new@@", {notConstructible})),
            "Trying to construct something that does not have a constructor");
  EXPECT_EQ(REPORTED_ERROR(CallRow("@@new@@", {ObjectValue(NewObject())})),
            "Trying to construct something that isn't a function");
  EXPECT_EQ(REPORTED_ERROR(CallRow("@@new@@", {Real(3)})), "Trying to construct something which isn't an object");
  // The function operand is checked in steps: first that it is an object, then that it is a
  // function, then that it has a companion. Each step has its own text.
  EXPECT_EQ(REPORTED_ERROR(CallRow("@@instanceof@@", {Real(3), ObjectValue(NewObject())})),
            "Trying to look for instances of something which isn't an object");
  EXPECT_EQ(REPORTED_ERROR(CallRow("@@instanceof@@", {ObjectValue(NewObject()), Real(1)})),
            "Trying to find instances of something which isn't a function (2)");
  // A function whose companion slot holds no object.
  RValue bare = Fn(&Recording);
  EXPECT_EQ(REPORTED_ERROR(CallRow("@@instanceof@@", {bare, ObjectValue(NewObject())})),
            "Left-hand side of instanceof is not an object");
  // A null object in the function's place answers 0 before any of these checks, even though the
  // other operand is a number.
  EXPECT_EQ(CallRow("@@instanceof@@", {ObjectValue(nullptr), Real(1)}).val, 0.0);
  // The reference errors need the library's own error objects: the throw
  // finds no handler and is reported.
  EXPECT_EQ(REPORTED_ERROR(CallRow("@@instanceof@@", {Real(1), Unset()})).rfind("Unable to find a handler", 0), 0u);
}

TEST_F(JSCallTest, NewTSLObjectRunsTheScriptConstructor) {
  QBObjectBase* seenSelf = nullptr;
  int32_t seenArgs = -1;
  fixture::g_Bodies[fixture::kScriptBar] = [&](StackTraceFrame&, CInstance* self, CInstance*, RValue* result,
                                               int32_t argc, RValue**) {
    seenSelf = reinterpret_cast<QBObjectBase*>(self);
    seenArgs = argc;
    // The script returns a number, yet the caller still gets the new object.
    RValue_SetReal(result, 1);
  };
  // Script 1 ("tsl_Script_bar") is a constructor; its global is made on first use.
  RValue built = CallRow("@@NewTSLObject@@", {Real(100001), Real(10), Real(20)});
  ASSERT_EQ(built.Kind(), uint32_t(VALUE_OBJECT));
  EXPECT_EQ(seenSelf, built.pObj);
  // The leading script id is not counted: only 10 and 20 reach the script.
  EXPECT_EQ(seenArgs, 2);
  EXPECT_STREQ(built.pObj->m_class, "tsl_Script_bar");
  // The global goes by the short name "bar", while the object's class is the script's full name.
  RValue* global = g_GlobalObject->FindValue("bar");
  ASSERT_NE(global, nullptr);
  ASSERT_TRUE(JS_IsCallable(global));
  EXPECT_EQ(built.pObj->m_prototype, static_cast<CScriptRef*>(global->pObj)->m_staticObject);

  // Script 0 was not made a constructor.
  EXPECT_EQ(REPORTED_ERROR(CallRow("@@NewTSLObject@@", {Real(100000)})),
            "target function for 'new' must be a constructor");
  // Makes the TypeError come as a plain run-time error whose text can be compared.
  g_ScriptObjectLibrary = false;
  EXPECT_EQ(REPORTED_ERROR(CallRow("@@NewTSLObject@@", {Real(7)})),
            "Trying to construct something that isn't a function");
}

}  // namespace
