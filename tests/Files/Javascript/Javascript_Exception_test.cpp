// Script exceptions: the handler search over interpreter frames, the try
// hooks, unhandled throws, error objects and the unhandled-exception handler.
#include "JSFixture.h"
#include "Platform/GameData.h"
#include "support/ScriptedDialog.h"

namespace {

class JSExceptionTest : public JSTest {};

void ThrowsFive(RValue*, CInstance*, CInstance*, int, RValue*) {
  RValue five = RValue_MakeReal(5);
  JS_ThrowValue(&five);
}

TEST_F(JSExceptionTest, AnUnhandledThrowIsReportedWithItsText) {
  EXPECT_EQ(REPORTED_ERROR(CallRow("@@throw@@", {Real(5)})), "Unable to find a handler for exception 5\nNO CALLSTACK\n");
  EXPECT_FALSE(g_JSUnwinding);
  EXPECT_EQ(REPORTED_ERROR(CallRow("@@throw@@", {S("oops")})),
            "Unable to find a handler for exception oops\nNO CALLSTACK\n");
  // A frame without try records does not catch either.
  TestFrame f;
  g_VMCurrentFrame = &f.frame;
  EXPECT_EQ(REPORTED_ERROR(CallRow("@@throw@@", {Real(5)})), "Unable to find a handler for exception 5\nNO CALLSTACK\n");
}

TEST_F(JSExceptionTest, ATryWithOnlyFinallyLandsOnTheFinallyCode) {
  TestFrame f;
  f.Try(-1, 40);
  g_VMCurrentFrame = &f.frame;
  CallRow("@@throw@@", {Real(5)});
  EXPECT_TRUE(g_JSUnwinding);
  EXPECT_TRUE(g_JSExceptionPending);
  EXPECT_EQ(g_JSHandlingFrame, &f.frame);
  EXPECT_EQ(f.frame.pc, 40);
  EXPECT_EQ(f.frame.preparedIndex, 1010);  // the offset map's entry for word 10
  EXPECT_EQ(g_JSPendingException.val, 5.0);

  // The finally block ends with the exception still pending: it is thrown on,
  // and the block's result is the exception.
  f.Try(24, -1);
  RValue result = CallRow("@@finish_finally@@", {});
  EXPECT_EQ(f.frame.pc, 24);
  EXPECT_EQ(result.val, 5.0);
  // A finished catch clears the pending flag; finally then does nothing.
  CallRow("@@finish_catch@@", {});
  EXPECT_FALSE(g_JSExceptionPending);
  EXPECT_EQ(g_JSHandlingFrame, nullptr);
  f.frame.pc = 0;
  EXPECT_EQ(CallRow("@@finish_finally@@", {}).Kind(), uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(f.frame.pc, 0);
}

TEST_F(JSExceptionTest, TryRecordsStackAndUnstack) {
  TestFrame f;
  g_VMCurrentFrame = &f.frame;
  RValue* args = reinterpret_cast<RValue*>(f.stack + 64);  // arguments on the frame's value stack
  args[0] = RValue_MakeReal(8);
  args[1] = RValue_MakeReal(-1);
  RValue result;
  RValue_SetUndefined(&result);
  JS_TryHook(&result, nullptr, nullptr, 2, args);
  ASSERT_NE(f.record.tryChain, nullptr);
  EXPECT_EQ(f.record.tryChain->stackOffset, 64 + 2 * int32_t(sizeof(RValue)));
  EXPECT_EQ(f.record.tryChain->catchOffset, 8);
  CallRow("@@try_hook@@", {Real(16), Real(32)});
  EXPECT_EQ(f.record.tryChain->catchOffset, 16);
  CallRow("@@try_unhook@@", {});
  EXPECT_EQ(f.record.tryChain->catchOffset, 8);
  CallRow("@@try_unhook@@", {});
  EXPECT_EQ(f.record.tryChain, nullptr);
  CallRow("@@try_unhook@@", {});  // nothing left to pop
  // Without a running frame the hooks do nothing.
  g_VMCurrentFrame = nullptr;
  CallRow("@@try_hook@@", {Real(16), Real(32)});
  EXPECT_EQ(f.record.tryChain, nullptr);
}

TEST_F(JSExceptionTest, AHandlerInAnOuterFrameIsReachedThroughNativeCode) {
  // The outer activation catches; the inner one, which runs the native
  // getter, has no handler of its own.
  TestFrame outer, inner;
  outer.Try(12, -1);
  inner.frame.parent = &outer.frame;
  g_VMCurrentFrame = &inner.frame;

  QBObjectBase* o = NewObject();
  Define(o, "p", ObjectValue(JS_NewNativeAccessorProperty(&ThrowsFive, nullptr)), PROPERTY_HIDDEN);
  RValue got;
  RValue_Init(&got);
  JS_GetPropertyValue(o, &got, "p");  // returns: the exception is on its way
  EXPECT_TRUE(g_JSUnwinding);
  EXPECT_EQ(g_JSHandlingFrame, &outer.frame);
  EXPECT_EQ(outer.frame.pc, 12);

  RValue f = Fn(&ThrowsFive);
  RValue result;
  RValue_SetUndefined(&result);
  EXPECT_EQ(JS_Call(o, &result, &f, 0, nullptr), JS_RESULT_UNWINDING);
}

TEST_F(JSExceptionTest, ErrorObjects) {
  RValue plain;
  RValue_SetUndefined(&plain);
  JS_Error_Construct(&plain, nullptr, nullptr, 0, nullptr);
  QBObjectBase* e = plain.pObj;
  EXPECT_STREQ(e->m_class, "Error");
  EXPECT_EQ(Text(Get(e, "message")), "");
  EXPECT_EQ(Text(Get(e, "name")), "Error");
  QBObjectBase* companion = JS_InternalObject(e, 0);
  ASSERT_NE(companion, nullptr);
  EXPECT_EQ(Get(companion, "constructor").pObj, e);

  QBObjectBase* rangePrototype = NewObject();
  g_JSRangeErrorPrototype = rangePrototype;
  RValue message = S("too far");
  RValue range;
  RValue_SetUndefined(&range);
  JS_RangeError_Construct(&range, nullptr, nullptr, 1, &message);
  EXPECT_EQ(Text(Get(range.pObj, "message")), "too far");
  EXPECT_EQ(Text(Get(range.pObj, "name")), "RangeError");
  EXPECT_EQ(range.pObj->m_prototype, rangePrototype);
  RValue flags;
  JS_GetOwnProperty(range.pObj, &flags, "message");
  EXPECT_EQ(flags.flags, 0u);
}

TEST_F(JSExceptionTest, ATypeErrorIsCaughtAsAnErrorObject) {
  TestFrame f;
  f.Try(4, -1);
  g_VMCurrentFrame = &f.frame;
  JS_ThrowTypeError("bad thing");
  ASSERT_EQ(g_JSPendingException.Kind(), uint32_t(VALUE_OBJECT));
  EXPECT_EQ(Text(Get(g_JSPendingException.pObj, "name")), "TypeError");
  EXPECT_EQ(Text(Get(g_JSPendingException.pObj, "message")), "bad thing");
  // Without the library the text is a plain run-time error.
  g_ScriptObjectLibrary = false;
  g_VMCurrentFrame = nullptr;
  EXPECT_EQ(REPORTED_ERROR(JS_ThrowTypeError("plain")), "plain");
  g_ScriptObjectLibrary = true;
  f.Try(4, -1);
  g_VMCurrentFrame = &f.frame;
  JS_Unimplemented(nullptr, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(Text(Get(g_JSPendingException.pObj, "message")), "unimplemented function");
  EXPECT_EQ(Text(Get(g_JSPendingException.pObj, "name")), "ReferenceError");
}

struct ExitCalled {
  int code;
};
struct ThrowingExit final : GameDataExit {
  void Exit(int code) override { throw ExitCalled{code}; }
};

RValue g_handed, g_handlerResult;
void KeepsTheValue(RValue* result, CInstance*, CInstance*, int, RValue* args) {
  g_handed = args[0];
  *result = g_handlerResult;
}

TEST_F(JSExceptionTest, TheHandlerIsHandedTheUnhandledValueAndItsResultIsTheExitCode) {
  ScriptedDialogScope dialog;
  ThrowingExit exit;
  GameData_SetExit(&exit);
  CallRow("exception_unhandled_handler", {Fn(&KeepsTheValue)});
  const RValue thrown = RValue_MakeReal(7);
  struct Case {
    RValue result;
    int code;
  } cases[] = {
      {{{0}, 0, VALUE_UNDEFINED}, 0},
      {RValue_MakeReal(3), 3},
      {[] { RValue r{}; r.v32 = -2; r.kind = VALUE_INT32; return r; }(), -2},
  };
  for (const Case& c : cases) {
    g_ErrorSuppress = false;
    g_handlerResult = c.result;
    g_handed = RValue{};
    try {
      VM_ReportUnhandledException(thrown);
      ADD_FAILURE() << "the process did not end";
    } catch (const ExitCalled& e) {
      EXPECT_EQ(e.code, c.code);
    }
    EXPECT_EQ(g_handed.Kind(), uint32_t(VALUE_REAL));
    EXPECT_EQ(g_handed.val, 7.0);
    EXPECT_TRUE(g_ErrorSuppress);  // later errors are silent
  }
  EXPECT_TRUE(dialog.backend.shown.empty());
  // Later errors only raise the flag.
  Error_Report("after the handler");
  EXPECT_TRUE(g_ErrorRaised);
  g_ErrorSuppress = false;
  GameData_SetExit(nullptr);
}

TEST_F(JSExceptionTest, TheUnhandledExceptionHandlerMustBeCallable) {
  EXPECT_EQ(REPORTED_ERROR(CallRow("exception_unhandled_handler", {Real(3)})), "argument needs to be callable");
  RValue first = Fn(&ThrowsFive), second = Fn(&ThrowsFive);
  CallRow("exception_unhandled_handler", {first});
  EXPECT_EQ(g_UnhandledExceptionHandler.pObj, first.pObj);
  CallRow("exception_unhandled_handler", {second});
  EXPECT_EQ(g_UnhandledExceptionHandler.pObj, second.pObj);
  // Only the handler in place is kept alive by the engine's container.
  EXPECT_NE(g_ObjectContainer->m_objects->Find(second.pObj), nullptr);
  EXPECT_EQ(g_ObjectContainer->m_objects->Find(first.pObj), nullptr);
}

}  // namespace
