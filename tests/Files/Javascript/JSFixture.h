// The script object library over a collector with its global object, a small
// compiled game with two scripts, the internal built-ins registered, and
// helpers for values, objects, native functions and interpreter frames.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/VMFrame.h"
#include "Files/Code/ValueTestUtil.h"
#include "Files/Code/VariableNames.h"
#include "Files/Javascript/Javascript.h"
#include "Files/Javascript/Javascript_Array.h"
#include "Files/Javascript/Javascript_Call.h"
#include "Files/Javascript/Javascript_Convert.h"
#include "Files/Javascript/Javascript_Exception.h"
#include "Files/Javascript/Javascript_Internals.h"
#include "Files/Javascript/Javascript_Library.h"
#include "Files/Javascript/Javascript_Object.h"
#include "Platform/GameData.h"
#include "Files/Script/Script.h"
#include "Platform/MemoryManager.h"
#include "support/BuiltinCall.h"
#include "support/CompiledGameFixture.h"

// An interpreter activation as the library sees it: one frame whose running
// call has a call record. Try records hung on it are freed with it.
struct TestFrame {
  TestFrame() {
    frame.callRecord = &record;
    frame.stackBlock = stack;
    frame.stackSize = sizeof stack;
    frame.codeLength = 256;
    for (int32_t i = 0; i < 64; ++i) offsets[i] = 1000 + i;
    frame.offsetMap = offsets;
  }
  ~TestFrame() {
    while (VMTryRecord* t = record.tryChain) {
      record.tryChain = t->previous;
      MemoryManager_Free(t);
    }
  }
  // Hangs a try record as "@@try_hook@@" does while this frame runs.
  void Try(int32_t catchOffset, int32_t finallyOffset) {
    VMFrame* saved = g_VMCurrentFrame;
    g_VMCurrentFrame = &frame;
    RValue args[2] = {RValue_MakeReal(catchOffset), RValue_MakeReal(finallyOffset)};
    RValue result;
    RValue_SetUndefined(&result);
    JS_TryHook(&result, nullptr, nullptr, 2, args);
    g_VMCurrentFrame = saved;
  }
  VMFrame frame;
  VMCallRecord record;
  uint8_t stack[512] = {};
  int32_t offsets[64];
};

class JSTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture::ResetEngine();
    fixture::Attach();
    ASSERT_TRUE(fixture::LoadScripts({{true, "tsl_Script_Point", fixture::kScriptFoo},
                                      {true, "tsl_Script_bar", 0x80000000u | fixture::kScriptBar}}));
    ASSERT_TRUE(Script_Prepare());
    Code_Variable_ResetForTests();
    m_savedFormat = g_NewCodeFormat;
    g_NewCodeFormat = true;
    g_ScriptObjectLibrary = true;
    GC_StopThread();
    GC_FreeAllObjects();
    QBObjectBase_FreeAllPooled();
    GC_CreateGlobalObject(0);
    GC_StopThread();
    JS_RegisterInternals();
    JS_ResetExceptionState();
  }

  void TearDown() override {
    for (RValue& v : m_keep) RValue_Clear(&v);
    m_keep.clear();
    g_VMCurrentFrame = nullptr;
    JS_ResetExceptionState();
    g_JSObjectPrototype = g_JSFunctionPrototype = g_JSArrayPrototype = nullptr;
    g_JSTypeErrorPrototype = g_JSRangeErrorPrototype = nullptr;
    RValue_Clear(&g_UnhandledExceptionHandler);
    g_ScriptObjectLibrary = false;
    g_NewCodeFormat = m_savedFormat;
    GC_EndGamePass();
    GC_StopThread();
    GC_FreeAllObjects();
    QBObjectBase_FreeAllPooled();
    fixture::ResetEngine();
  }

  // A string value released at the end of the test.
  RValue S(const char* text) {
    m_keep.push_back(Str(text));
    return m_keep.back();
  }
  RValue Keep(RValue v) {
    m_keep.push_back(v);
    return v;
  }

  static QBObjectBase* NewObject() { return JS_NewPlainObjectRaw(); }
  static RValue Fn(BuiltinRoutine routine, int32_t length = 0, bool constructible = false) {
    return ObjectValue(JS_NewCFunction(routine, length, constructible));
  }

  // A property read through the getters; the result is kept until the end of the test.
  RValue Get(QBObjectBase* object, const char* name) {
    RValue v;
    RValue_Init(&v);
    JS_GetPropertyValue(object, &v, name);
    return Keep(v);
  }
  static std::string Text(const RValue& v) {
    const char* s = RValue_GetString(&v);
    return s ? s : "<not a string>";
  }
  // Defines a data property with the attribute flags.
  static int Define(QBObjectBase* object, const char* name, RValue value, uint32_t flags, bool throwFlag = false) {
    value.flags = flags;
    return JS_DefineOwnProperty(object, name, &value, throwFlag);
  }

  // Calls a registered built-in by name with self and other.
  RValue CallRow(const char* name, std::vector<RValue> args, CInstance* self = nullptr, CInstance* other = nullptr) {
    std::vector<RValue*> pointers;
    for (RValue& a : args) pointers.push_back(&a);
    RValue result;
    RValue_SetUndefined(&result);
    CallBuiltinByPointers(name, self, other, &result, pointers);
    return Keep(result);
  }

  // The element names a for-in over the value gives, in order.
  std::vector<std::string> ForIn(RValue value) {
    std::vector<std::string> names;
    RValue it = CallRow("@@ForInIterator@@", {value});
    if (it.Kind() != VALUE_ITERATOR) return names;
    for (;;) {
      RValue name = CallRow("@@ForInIteratorGetNext@@", {it});
      if (name.Kind() != VALUE_STRING) break;
      names.push_back(Text(name));
    }
    CallRow("@@ForInIteratorDelete@@", {it});
    return names;
  }

  std::vector<RValue> m_keep;
  bool m_savedFormat = false;
};

// The fixture with the standard prototypes and constructors in place.
class JSPrototypesTest : public JSTest {
 protected:
  void SetUp() override {
    JSTest::SetUp();
    JS_InitPrototypes();
  }
  void TearDown() override {
    JS_ResetLibrary();
    JSTest::TearDown();
  }
};
