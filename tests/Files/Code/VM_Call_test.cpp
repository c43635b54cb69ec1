#include <cmath>
#include <functional>

#include "Files/Code/CompiledCode.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VMFixture.h"
#include "Files/Code/VM_ExecInternal.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Javascript/Javascript_Call.h"
#include "Files/Javascript/Javascript_Internals.h"
#include "Files/Javascript/Javascript_Method.h"
#include "Files/Javascript/Javascript_Object.h"
#include "Files/Script/Script.h"
#include "Platform/GameData.h"

namespace {

int32_t g_seenArgc = 0;
double g_seenFirst = 0;
void TestSum(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  g_seenArgc = argc;
  g_seenFirst = argc > 0 ? args[0].val : 0;
  double sum = 0;
  for (int32_t i = 0; i < argc; ++i) sum += args[i].val;
  RValue_SetReal(result, sum);
}

// The running frame's locals object before and after asking for it.
QBObjectBase* g_localsBefore = nullptr;
QBObjectBase* g_localsAsked = nullptr;
void AskLocals(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  g_localsBefore = g_VMCurrentFrame->locals;
  g_localsAsked = VM_FrameLocals(g_VMCurrentFrame);
  RValue_SetReal(result, g_localsAsked ? g_localsAsked->m_numVars : -1);
}

// The call depth of the activation a built-in was called from (-1: none), and its self and other.
int32_t g_seenDepth = -1;
CInstance* g_seenSelf = nullptr;
CInstance* g_seenOther = nullptr;
void Observe(RValue* result, CInstance* self, CInstance* other, int32_t, RValue*) {
  g_seenDepth = g_VMCurrentFrame ? g_VMCurrentFrame->callDepth : -1;
  g_seenSelf = self;
  g_seenOther = other;
  RValue_SetReal(result, 0);
}
// The count of arguments the running code has.
void ArgumentCount(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  RValue_SetReal(result, g_ScriptArgContext.count);
}

class VMCallTest : public VMTest {
 protected:
  void SetUp() override {
    VMTest::SetUp();
    Function_Add("vm_test_sum", &TestSum, -1);
    ASSERT_TRUE(Code_Function_Find("vm_test_sum", &m_sum));
    Function_Add("debug_get_callstack", &F_debug_get_callstack, 0);
    ASSERT_TRUE(Code_Function_Find("debug_get_callstack", &m_stack));
  }
  std::string Call(int32_t id, int argc) { return "call " + std::to_string(id) + " " + std::to_string(argc) + "\n"; }
  int32_t m_sum = -1, m_stack = -1;
};

TEST_F(VMCallTest, BuiltinsTakeArgumentZeroFromTheTop) {
  // The caller pushes the last argument first; the result replaces the arguments.
  RValue r = Run("push.i 100\n push.d 3\n conv.d.v\n push.d 1\n conv.d.v\n" + Call(m_sum, 2) +
                 "pop.v.v local:0\n conv.i.v\n push.v local:0\n add.v.v\n ret.v");
  EXPECT_EQ(g_seenArgc, 2);
  EXPECT_EQ(g_seenFirst, 1);
  EXPECT_EQ(r.val, 104);
}

TEST_F(VMCallTest, ScriptsReturnFallOffAndTakeDeclaredArguments) {
  Scripts({
      {"push.v arg:0\n push.v arg:1\n add.v.v\n ret.v", 2},  // 100000: a + b
      {"push.i 1\n popz.i", 0},                                // 100001: falls off its end
      {"push.v arg:2\n ret.v", 3},                             // 100002: the third declared argument
      {"push.v arg:0\n push.d 10\n conv.d.v\n mul.v.v\n ret.v", 1},  // 100003: a * 10
  });
  EXPECT_EQ(Run("push.d 2\n conv.d.v\n push.d 5\n conv.d.v\n" + Call(100000, 2) + "ret.v").val, 7);
  RValue zero = Run(Call(100001, 0) + "ret.v");
  EXPECT_EQ(zero.Kind(), uint32_t(VALUE_REAL));
  EXPECT_EQ(zero.val, 0);
  EXPECT_EQ(Run("push.d 1\n conv.d.v\n" + Call(100002, 1) + "ret.v").Kind(), uint32_t(VALUE_UNDEFINED));
  // Call 499999 with 100003 on top and the argument beneath calls script 3.
  EXPECT_EQ(Run("push.d 4\n conv.d.v\n push.i 100003\n conv.i.v\n" + Call(499999, 2) + "ret.v").val, 40);
}

TEST_F(VMCallTest, RecursionGrowsTheStackSafely) {
  // depth(n): n <= 0 ? 0 : depth(n - 1) + 1, nested 5000 deep.
  Scripts({{R"(
      push.v arg:0
      push.i 0
      conv.i.v
      set.v.v 2
      bf more
      push.i 0
      conv.i.v
      ret.v
    more:
      push.v arg:0
      push.i 1
      conv.i.v
      sub.v.v
      call 100000 1
      push.i 1
      conv.i.v
      add.v.v
      ret.v
  )", 1}});
  EXPECT_EQ(Run("push.d 5000\n conv.d.v\n" + Call(100000, 1) + "ret.v").val, 5000);
  // A run-away recursion is an error, not a crash.
  Scripts({{"push.i 1\n conv.i.v\n call 100000 1\n ret.v", 1}});
  EXPECT_EQ(RunError(Call(100000, 0) + "ret.v").rfind("Stack overflow", 0), 0u);
}

TEST_F(VMCallTest, ArgumentFlagsAreNotCountedAsArguments) {
  // depth(n) as above, in code flagged as using no locals (flag bits above the
  // 13-bit count): each call takes its one argument, so 3000 levels fit.
  Scripts({{"push.v arg:0\n push.i 0\n conv.i.v\n set.v.v 2\n bf more\n push.i 0\n conv.i.v\n ret.v\n more:\n"
            "push.v arg:0\n push.i 1\n conv.i.v\n sub.v.v\n call 100000 1\n push.i 1\n conv.i.v\n add.v.v\n ret.v",
            1}});
  m_codes[0]->code.m_pVM->m_args = (4 << 13) | 1;
  m_codes[0]->code.m_argFlags = 4;
  EXPECT_EQ(Run("push.d 3000\n conv.d.v\n" + Call(100000, 1) + "ret.v").val, 3000);
  AsmCode flagged("push.v arg:0\n ret.v", 1);
  flagged.code.m_pVM->m_args = (4 << 13) | 1;
  RValue a = RValue_MakeReal(6), r;
  RValue_SetUndefined(&r);
  VM_ExecCode(&flagged.code, nullptr, nullptr, &r, nullptr, 1, &a, nullptr, nullptr);
  EXPECT_EQ(r.val, 6);
}

TEST_F(VMCallTest, SuppressedErrorsEndTheWholeActivation) {
  Scripts({{"push.i 1\n push.i 0\n div.i.i\n popz.i\n push.d 5\n conv.d.v\n pop.v.v arg:0\n ret.v", 1}});
  g_ErrorSuppress = true;
  g_ErrorRaised = false;
  // The caller's store after the call must not run either.
  RValue r = Run("push.d 1\n conv.d.v\n" + Call(100000, 1) + "popz.v\n push.d 9\n conv.d.v\n ret.v");
  g_ErrorSuppress = false;
  EXPECT_TRUE(g_ErrorRaised);
  EXPECT_EQ(r.Kind(), uint32_t(VALUE_UNDEFINED));
  g_ErrorRaised = false;
  EXPECT_EQ(g_VMCurrentFrame, nullptr);
}

TEST_F(VMCallTest, ValuesLeftOnTheStackByAFailedRunAreReleased) {
  // Every level holds copies of the caller's string when the run fails:
  // at the top, two calls deep, and in a run-away recursion.
  Scripts({{"push.v arg:0\n push.v arg:0\n push.i 1\n push.i 0\n div.i.i\n ret.v", 1},
           {"push.v arg:0\n push.v arg:0\n call 100001 1\n ret.v", 1}});
  RValue kept = Str("held");
  const std::string programs[] = {
      "push.v arg:0\n push.v arg:0\n push.i 1\n push.i 0\n div.i.i\n ret.v",
      "push.v arg:0\n push.v arg:0\n" + Call(100000, 1) + "ret.v",
      "push.v arg:0\n push.v arg:0\n" + Call(100001, 1) + "ret.v",
  };
  for (const std::string& program : programs) {
    for (bool suppressed : {false, true}) {
      AsmCode code(program, 1);
      RValue arg, result;
      RValue_Copy(&arg, &kept);
      RValue_SetUndefined(&result);
      g_ErrorSuppress = suppressed;
      const std::string error =
          REPORTED_ERROR(VM_ExecCode(&code.code, nullptr, nullptr, &result, nullptr, 1, &arg, nullptr, nullptr));
      g_ErrorSuppress = false;
      g_ErrorRaised = false;
      RValue_Free(&arg);
      RValue_Free(&result);
      EXPECT_EQ(kept.pRefString->m_refCount, 1) << program << "suppressed " << suppressed << ": " << error;
      EXPECT_EQ(g_VMCurrentFrame, nullptr);
    }
  }
  RValue_Free(&kept);
}

TEST_F(VMCallTest, StringEntriesAndOperandsAreReleasedWhenARunFails) {
  // A 4-byte string entry (conv.v.s) left beneath a failing instruction, at
  // the top and inside a script; string operands whose parse fails in add,
  // sub, neg, conv and set.
  Scripts({{"push.v arg:0\n conv.v.s\n push.i 1\n push.i 0\n div.i.i\n ret.v", 1}});
  RValue kept = Str("held");
  const std::string programs[] = {
      "push.v arg:0\n conv.v.s\n push.i 1\n push.i 0\n div.i.i\n ret.v",
      "push.v arg:0\n conv.v.s\n push.v arg:0\n" + Call(100000, 1) + "ret.v",
      "push.d 1.5\n push.v arg:0\n conv.v.s\n add.s.d\n conv.d.v\n ret.v",
      "push.d 1.5\n push.v arg:0\n conv.v.s\n sub.s.d\n conv.d.v\n ret.v",
      "push.v arg:0\n conv.v.s\n neg.s\n ret.v",
      "push.v arg:0\n conv.v.s\n conv.s.d\n conv.d.v\n ret.v",
      "push.d 1.5\n push.v arg:0\n conv.v.s\n set.s.d 1\n conv.b.v\n ret.v",
  };
  for (const std::string& program : programs) {
    for (bool suppressed : {false, true}) {
      AsmCode code(program, 1);
      RValue arg, result;
      RValue_Copy(&arg, &kept);
      RValue_SetUndefined(&result);
      g_ErrorSuppress = suppressed;
      const std::string error =
          REPORTED_ERROR(VM_ExecCode(&code.code, nullptr, nullptr, &result, nullptr, 1, &arg, nullptr, nullptr));
      g_ErrorSuppress = false;
      g_ErrorRaised = false;
      RValue_Free(&arg);
      RValue_Free(&result);
      EXPECT_EQ(kept.pRefString->m_refCount, 1) << program << "suppressed " << suppressed << ": " << error;
    }
  }
  // A string entry a run leaves on its stack without an error goes too.
  AsmCode left("push.v arg:0\n conv.v.s\n push.i 3\n conv.i.v\n ret.v", 1);
  RValue arg, result;
  RValue_Copy(&arg, &kept);
  RValue_SetUndefined(&result);
  VM_ExecCode(&left.code, nullptr, nullptr, &result, nullptr, 1, &arg, nullptr, nullptr);
  RValue_Free(&arg);
  EXPECT_EQ(result.val, 3);
  EXPECT_EQ(kept.pRefString->m_refCount, 1);
  RValue_Free(&kept);
}

TEST_F(VMCallTest, PopOfNoValueUndefinesAScopeLocalAndStoresUnsetElsewhere) {
  const bool library = g_ScriptObjectLibrary;
  g_ScriptObjectLibrary = false;  // with the library on, the unset store is a ReferenceError
  QBObjectBase* locals = VM_NewLocals(8);
  GCRootScope keep(locals);
  *locals->GetSlot(100005) = RValue_MakeReal(7);
  *locals->GetSlot(100002) = RValue_MakeReal(4);  // local 2
  AsmCode c("pop.v.u scope:100005\n pop.v.u local:2\n push.d 1\n conv.d.v\n ret.v");
  RValue result;
  RValue_SetUndefined(&result);
  VM_ExecCode(&c.code, nullptr, nullptr, &result, locals, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(result.val, 1);
  EXPECT_EQ(locals->FindSlot(100005)->Kind(), uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(locals->FindSlot(100002)->kind, uint32_t(VALUE_UNSET));
  g_ScriptObjectLibrary = library;
}

TEST_F(VMCallTest, CodeThatUsesNoLocalsGetsItsLocalsObjectOnlyWhenAskedFor) {
  Function_Add("vm_test_ask_locals", &AskLocals, 0);
  int32_t ask = -1;
  ASSERT_TRUE(Code_Function_Find("vm_test_ask_locals", &ask));
  Scripts({{Call(ask, 0) + "ret.v", 0}});
  // At the top and inside a script call: made when asked for, with the code's slot count.
  for (const std::string& program : {Call(ask, 0) + "ret.v", Call(100000, 0) + "ret.v"}) {
    g_localsBefore = g_localsAsked = nullptr;
    EXPECT_EQ(Run(program).val, 8) << program;
    EXPECT_EQ(g_localsBefore, nullptr) << program;
    EXPECT_NE(g_localsAsked, nullptr) << program;
  }
  // Code that stores a local has its object from the start.
  RValue r = Run("push.i 1\n conv.i.v\n pop.v.v local:0\n" + Call(ask, 0) + "ret.v");
  EXPECT_EQ(r.val, 8);
  EXPECT_NE(g_localsBefore, nullptr);
  EXPECT_EQ(g_localsBefore, g_localsAsked);
}

TEST_F(VMCallTest, CallStackNamesTheBuiltinFirstAndEndsInZero) {
  RValue r = Run(Call(m_stack, 0) + "ret.v");
  ASSERT_EQ(r.Kind(), uint32_t(VALUE_ARRAY));
  ASSERT_GE(r.pArray->m_length, 2);
  EXPECT_STREQ(r.pArray->m_items[0].pRefString->m_pString, "debug_get_callstack");
  EXPECT_EQ(r.pArray->m_items[r.pArray->m_length - 1].val, 0);
  RValue_Free(&r);
}

// What a crash report would print at this point of a run, and debug_get_callstack's entries.
std::string g_crashText, g_shortCrashText;
void TakeCrashStack(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  char text[4096];
  const size_t n = VM_WriteCrashStack(text, sizeof text);
  g_crashText.assign(text, n);
  char small[6];
  const size_t kept = VM_WriteCrashStack(small, sizeof small);  // what fits, NUL-terminated
  g_shortCrashText = kept < sizeof small && small[kept] == '\0' ? std::string(small, kept) : "unterminated";
  F_debug_get_callstack(result, self, other, argc, args);
}

TEST_F(VMCallTest, CrashStackTextHasTheCallStacksEntriesAndTheFailingBuiltin) {
  Function_Add("vm_test_crash_stack", &TakeCrashStack, 0);
  int32_t take = -1;
  ASSERT_TRUE(Code_Function_Find("vm_test_crash_stack", &take));
  Scripts({{Call(take, 0) + "ret.v", 0}});
  RValue r = Run(Call(100000, 0) + "ret.v");
  ASSERT_EQ(r.Kind(), uint32_t(VALUE_ARRAY));
  std::string expected;
  for (int32_t i = 0; i + 1 < r.pArray->m_length; ++i) expected += std::string(r.pArray->m_items[i].pRefString->m_pString) + "\n";
  RValue_Free(&r);
  ASSERT_GE(expected.size(), 1u);
  EXPECT_EQ(g_crashText, expected + "Failing function is\nvm_test_crash_stack\n");
  EXPECT_EQ(g_shortCrashText, g_crashText.substr(0, 5));
}

TEST_F(VMCallTest, ErrorsInsideScriptsLeaveNoFrameBehind) {
  Scripts({{"push.i 1\n push.i 0\n div.i.i\n ret.i", 0}});
  EXPECT_EQ(RunError(Call(100000, 0) + "ret.v"), "DoDiv :: Divide by zero");
  EXPECT_EQ(g_VMCurrentFrame, nullptr);
}

}  // namespace

namespace {

class VMExceptionTest : public VMCallTest {
 protected:
  void SetUp() override {
    VMCallTest::SetUp();
    g_ScriptObjectLibrary = true;
    JS_RegisterInternals();
    ASSERT_TRUE(Code_Function_Find("@@try_hook@@", &m_try));
    ASSERT_TRUE(Code_Function_Find("@@throw@@", &m_throw));
  }
  void TearDown() override {
    g_ScriptObjectLibrary = false;
    VMCallTest::TearDown();
  }
  // A try statement around a call of script 100000; the catch returns the caught value.
  std::string Caller() {
    return "push.i -1\n conv.i.v\n push.i @catch\n conv.i.v\n" + Call(m_try, 2) + "popz.v\n" + Call(100000, 0) +
           "popz.v\n push.d 1\n conv.d.v\n ret.v\n catch:\n ret.v\n";
  }
  int32_t m_try = -1, m_throw = -1;
};

TEST_F(VMExceptionTest, AThrowInACalledScriptReachesTheCallersCatch) {
  Scripts({{"push.d 5\n conv.d.v\n" + Call(m_throw, 1) + "popz.v\n push.d 2\n conv.d.v\n ret.v", 0}});
  RValue r = Run(Caller());
  EXPECT_EQ(r.Kind(), uint32_t(VALUE_REAL));
  EXPECT_EQ(r.val, 5);
  EXPECT_EQ(g_VMCurrentFrame, nullptr);
}

TEST_F(VMExceptionTest, ACatchReleasesWhatLayBetweenTheThrowAndTheTry) {
  Scripts({{"push.v arg:0\n push.v arg:0\n push.d 5\n conv.d.v\n" + Call(m_throw, 1) + "popz.v\n ret.v", 1}});
  RValue kept = Str("held"), copy;
  RValue_Copy(&copy, &kept);
  RValue r = Run("push.i -1\n conv.i.v\n push.i @catch\n conv.i.v\n" + Call(m_try, 2) +
                     "popz.v\n push.v arg:0\n push.v arg:0\n" + Call(100000, 1) +
                     "popz.v\n popz.v\n push.d 1\n conv.d.v\n ret.v\n catch:\n ret.v\n",
                 {copy}, 1);
  EXPECT_EQ(r.val, 5);
  EXPECT_EQ(kept.pRefString->m_refCount, 1);
  RValue_Free(&kept);
}

TEST_F(VMExceptionTest, ACatchLeavesTheStackAtTheTryStatementsLevelBeneathAnEntryOfFourBytes) {
  // An int32 lies beneath the try statement, so the hook's arguments are not
  // 8-aligned; the body has a value of its own on the stack when the called
  // script throws. After the catch drops the caught value, the int32 is on top.
  Scripts({{"push.v arg:0\n push.v arg:0\n" + Call(m_throw, 1) + "popz.v\n ret.v", 1}});
  const std::string program = "push.i 77\n push.i -1\n conv.i.v\n push.i @catch\n conv.i.v\n" + Call(m_try, 2) +
                              "popz.v\n push.d 5\n conv.d.v\n push.d 6\n conv.d.v\n" + Call(100000, 1) +
                              "popz.v\n popz.v\n catch:\n popz.v\n conv.i.v\n ret.v\n";
  for (const bool checked : {false, true}) {
    SCOPED_TRACE(checked ? "checked loop" : "prepared loop");
    if (checked != Debug_IsConnected()) Debug_SetConnected(checked);
    RValue r = Run(program);
    EXPECT_EQ(r.Kind(), uint32_t(VALUE_REAL));
    EXPECT_EQ(r.val, 77);
    RValue_Free(&r);
  }
  if (Debug_IsConnected()) Debug_SetConnected(false);
}

TEST_F(VMExceptionTest, AnEngineErrorInACalledScriptIsCaughtToo) {
  Scripts({{"push.i 1\n push.i 0\n div.i.i\n conv.i.v\n ret.v", 0}});
  RValue r = Run(Caller());
  EXPECT_EQ(r.Kind(), uint32_t(VALUE_OBJECT));  // the error object
  RValue_Free(&r);
  // Without a try statement the error leaves the interpreter.
  EXPECT_EQ(RunError(Call(100000, 0) + "ret.v"), "DoDiv :: Divide by zero");
}

}  // namespace

namespace {

TEST_F(VMCallTest, RecursiveFibonacci) {
  Scripts({{kFib, 1}});
  m_codes.back()->code.m_argFlags = 4;  // no locals
  EXPECT_EQ(Run("push.d 15\n conv.d.v\n call 100000 1\n ret.v").val, 610);
  EXPECT_EQ(Run("push.v arg:0\n push.i 2\n conv.i.v\n set.v.v 1\n bf r\n push.v arg:0\n ret.v\n r:\n push.d 9\n conv.d.v\n ret.v", {Real(1)}, 1).val, 1);
}

}  // namespace

namespace {

TEST_F(VMExceptionTest, ACatchAfterTheStackGrewLandsAtTheTryLevel) {
  // Script 0 recurses 3000 deep (the stack grows), then throws 5 from the bottom.
  Scripts({{R"(
      push.v arg:0
      push.i 0
      conv.i.v
      set.v.v 2
      bf deeper
      push.d 5
      conv.d.v
      call -1 1
      popz.v
    deeper:
      push.v arg:0
      push.i 1
      conv.i.v
      sub.v.v
      call 100000 1
      ret.v
  )", 1}});
  // The throw's built-in id is only known now: patch it into the call's operand.
  for (size_t i = 0; i + 1 < m_codes.back()->words.size(); ++i)
    if (m_codes.back()->words[i] == 0xD9020001u && m_codes.back()->words[i + 1] == 0xFFFFFFFFu)
      m_codes.back()->words[i + 1] = uint32_t(m_throw);
  // 7 on the caller's stack under the try: the catch adds the thrown 5 to it.
  RValue r = Run("push.d 7\n conv.d.v\n push.i -1\n conv.i.v\n push.i @catch\n conv.i.v\n" + Call(m_try, 2) +
                 "popz.v\n push.d 3000\n conv.d.v\n" + Call(100000, 1) +
                 "popz.v\n push.d 1\n conv.d.v\n ret.v\n catch:\n add.v.v\n ret.v\n");
  EXPECT_EQ(r.val, 12);
}

}  // namespace

namespace {

TEST_F(VMExceptionTest, ScriptObjectComparisonKinds) {
  struct Case {
    int kind;
    double expected;
  } cases[] = {{12, 1}, {13, 0}, {14, 0}, {15, 1}, {7, 0}, {8, 0}, {9, 1}, {10, 1}};
  // The left is the real 1, the right the text "1".
  for (const Case& c : cases) {
    RValue r = Run("push.d 1\n conv.d.v\n push.v arg:0\n set.v.v " + std::to_string(c.kind) + "\n conv.b.v\n ret.v",
                   {Str("1")}, 1);
    EXPECT_EQ(r.val, c.expected) << c.kind;
  }
  // A NaN makes the relational kinds false.
  RValue nan = Run("push.d 0\n push.d 0\n div.d.d\n conv.d.v\n push.d 1\n conv.d.v\n set.v.v 10\n conv.b.v\n ret.v");
  EXPECT_EQ(nan.val, 0);
}

}  // namespace

namespace {

TEST_F(VMExceptionTest, ScriptObjectArithmeticMode) {
  RValue cat = Run("push.v arg:0\n push.d 1\n conv.d.v\n add.v.v 1\n ret.v", {Str("a")}, 1);
  ASSERT_EQ(cat.Kind(), uint32_t(VALUE_STRING));
  EXPECT_STREQ(cat.pRefString->m_pString, "a1");
  RValue_Free(&cat);
  EXPECT_EQ(Run("push.v arg:0\n push.d 2\n conv.d.v\n sub.v.v 1\n ret.v", {Str("5")}, 1).val, 3);
  EXPECT_TRUE(std::isnan(Run("push.d 5\n conv.d.v\n push.d 0\n conv.d.v\n mod.v.v 1\n ret.v").val));
  EXPECT_EQ(Run("push.i -8\n push.i 1\n shr.u.i.i 1\n ret.v").val, 2147483644.0);
}

}  // namespace

namespace {

TEST_F(VMCallTest, ExtensionCallsReportThatNoneIsAvailable) {
  EXPECT_EQ(RunError("push.i 1\n conv.i.v\n" + Call(500001, 1) + "ret.v"),
            "DoCall :: extension function 500001 is not available");
}

TEST_F(VMCallTest, StaticVariablesLiveOnTheCodeEntry) {
  // arg0 true: static 100003 := 9; then a later run of the same entry reads it back.
  AsmCode c(R"(
      push.v arg:0
      conv.v.b
      bf read
      push.i 9
      conv.i.v
      pop.v.v static:100003
      push.i 1
      conv.i.v
      ret.v
    read:
      push.v static:100003
      ret.v
  )", 1);
  auto run = [&](double arg) {
    RValue a = RValue_MakeReal(arg), result;
    RValue_SetUndefined(&result);
    VM_ExecCode(&c.code, nullptr, nullptr, &result, nullptr, 1, &a, nullptr, nullptr);
    return result;
  };
  EXPECT_EQ(run(1).val, 1);
  RValue r = run(0);
  EXPECT_EQ(r.Kind(), uint32_t(VALUE_REAL));
  EXPECT_EQ(r.val, 9);
  ASSERT_NE(c.code.m_static, nullptr);
}

TEST_F(VMCallTest, ScopeTargetsFindTheFirstObjectUpTheChainThatHoldsTheId) {
  QBObjectBase* outer = VM_NewLocals(8);
  QBObjectBase* inner = VM_NewLocals(8);
  GCRootScope keepOuter(outer), keepInner(inner);
  inner->m_pEnclosingScope = outer;
  *outer->GetSlot(100005) = RValue_MakeReal(7);
  // Read through the chain, then write where the id is held.
  AsmCode c("push.v scope:100005\n push.i 1\n conv.i.v\n add.v.v\n pop.v.v scope:100005\n push.v scope:100005\n ret.v");
  RValue result;
  RValue_SetUndefined(&result);
  VM_ExecCode(&c.code, nullptr, nullptr, &result, inner, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(result.val, 8);
  EXPECT_EQ(outer->FindSlot(100005)->val, 8);
  EXPECT_EQ(inner->FindSlot(100005), nullptr);
  // An id no object holds fails the store.
  AsmCode store("push.i 1\n conv.i.v\n pop.v.v scope:100009");
  EXPECT_NE(REPORTED_ERROR(VM_ExecCode(&store.code, nullptr, nullptr, &result, inner, 0, nullptr, nullptr, nullptr))
                .find("Variable set failed"),
            std::string::npos);
  inner->m_pEnclosingScope = nullptr;
}

}  // namespace

namespace {

TEST_F(VMExceptionTest, StoringAnUnsetValueIsAReferenceErrorAndStoresNothing) {
  QBObjectBase* locals = VM_NewLocals(8);
  GCRootScope keep(locals);
  *locals->GetSlot(2) = RValue_MakeReal(4);
  for (const char* store : {"pop.v.u local:2\n", "push.v local:5\n pop.v.v local:2\n",
                            "push.v local:5\n pop.i.v local:2\n", "push.v local:5\n pop.v.v self:2\n"}) {
    AsmCode c("push.i -1\n conv.i.v\n push.i @catch\n conv.i.v\n" + Call(m_try, 2) + "popz.v\n" + store +
              "push.d 1\n conv.d.v\n ret.v\n catch:\n ret.v\n");
    RValue result, message;
    RValue_SetUndefined(&result);
    RValue_SetUndefined(&message);
    VM_ExecCode(&c.code, nullptr, nullptr, &result, locals, 0, nullptr, nullptr, nullptr);
    ASSERT_EQ(result.Kind(), uint32_t(VALUE_OBJECT)) << store;
    JS_GetProperty(result.pObj, &message, "message");  // the object's own value, not a copy
    ASSERT_EQ(message.Kind(), uint32_t(VALUE_STRING)) << store;
    EXPECT_EQ(std::string(message.pRefString->m_pString).find("Attempting to set variable"), 0u) << store;
    EXPECT_EQ(locals->FindSlot(2)->val, 4) << store;
    RValue_Free(&result);
  }
}

TEST_F(VMExceptionTest, UnaryScriptObjectModesAndIn) {
  // neg: mode 1 negates ToNumber, mode 2 is the number alone; not: mode 1 is
  // !ToBoolean as a bool, mode 2 the complement of ToInt32.
  EXPECT_EQ(Run("push.v arg:0\n neg.v 1\n ret.v", {Str("4")}, 1).val, -4);
  EXPECT_EQ(Run("push.v arg:0\n neg.v 2\n ret.v", {Str("4")}, 1).val, 4);
  EXPECT_EQ(Run("push.v arg:0\n not.v 1\n conv.b.v\n ret.v", {Str("")}, 1).val, 1);
  EXPECT_EQ(Run("push.v arg:0\n not.v 2\n ret.v", {Str("5")}, 1).val, -6);
  // "in": the left names a property of the right object.
  RValue object;
  RValue_SetUndefined(&object);
  JS_NewPlainObject(&object);
  GCRootScope root(object.pObj);
  object.pObj->AddReal("x", 1, 0);
  const std::string in = "push.v arg:1\n push.v arg:0\n set.v.v 11\n conv.b.v\n ret.v";
  RValue copy;
  RValue_Copy(&copy, &object);
  EXPECT_EQ(Run(in, {copy, Str("x")}, 2).val, 1);
  RValue_Copy(&copy, &object);
  EXPECT_EQ(Run(in, {copy, Str("y")}, 2).val, 0);
  RValue_Free(&object);
}

}  // namespace

namespace {

// Calls of a method value of script 0 made with a real self value run inside
// the caller's activation; with a string self value (released after the call)
// they take the general way, through an activation of their own. Both must
// give the same outcome.
class VMMethodCallTest : public VMExceptionTest {
 protected:
  void SetUp() override {
    VMExceptionTest::SetUp();
    Function_Add("vm_test_observe", &Observe, 0);
    ASSERT_TRUE(Code_Function_Find("vm_test_observe", &m_observe));
    RValue_SetUndefined(&m_object);
    JS_NewPlainObject(&m_object);
    GC_PushRoot(m_object.pObj);
  }
  void TearDown() override {
    GC_PopRoot();
    RValue_Free(&m_object);
    VMExceptionTest::TearDown();
  }
  // The method value of script 0, bound to `bound` (null: unbound).
  RValue Method(QBObjectBase* bound) {
    RValue m, id = RValue_MakeReal(100000);
    RValue_SetUndefined(&m);
    JS_MakeMethod(&m, bound, &id);
    return m;
  }
  // m(1, 2, 3) with the self value given, returned.
  RValue CallMethod(const RValue& method, RValue selfValue) {
    RValue m;
    RValue_Copy(&m, &method);
    return Run("push.d 3\n conv.d.v\n push.d 2\n conv.d.v\n push.d 1\n conv.d.v\n push.v arg:1\n push.v arg:0\n"
               " callv 3\n ret.v",
               {m, selfValue}, 2);
  }
  RValue m_object;
  int32_t m_observe = -1;
};

TEST_F(VMMethodCallTest, AMethodCallInsideTheActivationGivesWhatItsOwnActivationGives) {
  struct Case {
    const char* what;
    std::string body;
    int32_t declared;
  };
  const std::vector<Case> cases = {
      {"a + b - c", "push.v arg:0\n push.v arg:1\n add.v.v\n push.v arg:2\n sub.v.v\n ret.v", 3},
      {"running off its end gives undefined", "push.v arg:0\n popz.v", 3},
      {"exit gives undefined", "exit", 3},
      {"a store into an argument", "push.d 7\n conv.d.v\n pop.v.v arg:0\n push.v arg:0\n ret.v", 3},
      {"fewer passed than declared", "push.v arg:3\n ret.v", 5},
      {"an argument past all", "push.v arg:6\n ret.v", 0},
      {"more passed than declared", "push.v arg:2\n ret.v", 1},
      {"a local", "push.v arg:1\n pop.v.v local:1\n push.v local:1\n push.v local:1\n mul.v.v\n ret.v", 3},
      {"a script call inside", "push.v arg:2\n push.v arg:1\n push.v arg:0\n call 100001 3\n ret.v", 3},
  };
  for (const Case& c : cases) {
    Scripts({{c.body, c.declared}, {"push.v arg:0\n push.v arg:1\n sub.v.v\n push.v arg:2\n mul.v.v\n ret.v", 3}});
    RValue m = Method(nullptr);
    ASSERT_EQ(m.Kind(), uint32_t(VALUE_OBJECT)) << c.what;
    GCRootScope keep(m.pObj);
    RValue inFrame, general;
    RValue_SetUndefined(&inFrame);
    RValue_SetUndefined(&general);
    const std::string inFrameError = REPORTED_ERROR(inFrame = CallMethod(m, RValue_MakeReal(-1)));
    EXPECT_EQ(inFrameError, REPORTED_ERROR(general = CallMethod(m, Str("self")))) << c.what;
    EXPECT_EQ(inFrame.Kind(), general.Kind()) << c.what;
    if (inFrame.Kind() == VALUE_REAL) {
      EXPECT_EQ(inFrame.val, general.val) << c.what;
    }
    RValue_Free(&inFrame);
    RValue_Free(&general);
    RValue_Free(&m);
  }
}

TEST_F(VMMethodCallTest, TheMethodSeesItsBoundSelfAsSelfAndOther) {
  Scripts({{Call(m_observe, 0) + "ret.v", 3}});
  RValue m = Method(m_object.pObj);
  GCRootScope keep(m.pObj);
  CInstance* const bound = reinterpret_cast<CInstance*>(m_object.pObj);
  for (bool inFrame : {true, false}) {
    g_seenDepth = -1;
    g_seenSelf = g_seenOther = nullptr;
    RValue r = CallMethod(m, inFrame ? RValue_MakeReal(-1) : Str("self"));
    EXPECT_EQ(r.val, 0);
    EXPECT_EQ(g_seenSelf, bound);
    EXPECT_EQ(g_seenOther, bound);
    // Inside the caller's activation the method is a call of it; the general
    // way runs it in an activation of its own.
    EXPECT_EQ(g_seenDepth, inFrame ? 1 : 0);
    RValue_Free(&r);
  }
  EXPECT_EQ(g_VMCurrentFrame, nullptr);
  RValue_Free(&m);
}

TEST_F(VMMethodCallTest, ErrorsAndThrowsLeaveAMethodCallAsTheyLeaveItsActivation) {
  // An engine error: the same text either way.
  Scripts({{"push.i 1\n push.i 0\n div.i.i\n conv.i.v\n ret.v", 3}});
  RValue m = Method(nullptr);
  GCRootScope keep(m.pObj);
  const std::string inFrame = REPORTED_ERROR({
    RValue r = CallMethod(m, RValue_MakeReal(-1));
    RValue_Free(&r);
  });
  const std::string general = REPORTED_ERROR({
    RValue r = CallMethod(m, Str("self"));
    RValue_Free(&r);
  });
  EXPECT_NE(inFrame, "<no error>");
  EXPECT_EQ(inFrame, general);
  EXPECT_EQ(g_VMCurrentFrame, nullptr);
  RValue_Free(&m);
  // A throw inside the method reaches the caller's catch.
  Scripts({{"push.d 5\n conv.d.v\n" + Call(m_throw, 1) + "popz.v\n push.d 2\n conv.d.v\n ret.v", 3}});
  m = Method(nullptr);
  GCRootScope keepThrower(m.pObj);
  for (const char* self : {"-1", "\"self\""}) {
    RValue mc;
    RValue_Copy(&mc, &m);
    const bool real = self[0] == '-';
    RValue r = Run("push.i -1\n conv.i.v\n push.i @catch\n conv.i.v\n" + Call(m_try, 2) +
                       "popz.v\n push.d 3\n conv.d.v\n push.d 2\n conv.d.v\n push.d 1\n conv.d.v\n push.v arg:1\n"
                       " push.v arg:0\n callv 3\n popz.v\n push.d 1\n conv.d.v\n ret.v\n catch:\n ret.v\n",
                   {mc, real ? RValue_MakeReal(-1) : Str("self")}, 2);
    EXPECT_EQ(r.Kind(), uint32_t(VALUE_REAL)) << self;
    EXPECT_EQ(r.val, 5) << self;
    RValue_Free(&r);
  }
  EXPECT_EQ(g_VMCurrentFrame, nullptr);
  RValue_Free(&m);
}

TEST_F(VMMethodCallTest, DeepRecursionOfAMethodGoesOnInActivationsOfItsOwn) {
  // f(n, f, selfValue) = n < 1 ? 0 : n + f(n - 1, f, selfValue)
  Scripts({{"push.v arg:0\n push.d 1\n conv.d.v\n set.v.v 1\n bf more\n push.d 0\n conv.d.v\n ret.v\n more:\n"
            " push.v arg:0\n push.v arg:2\n push.v arg:1\n push.v arg:0\n push.d 1\n conv.d.v\n sub.v.v\n"
            " push.v arg:2\n push.v arg:1\n callv 3\n add.v.v\n ret.v",
            3}});
  RValue m = Method(nullptr);
  GCRootScope keep(m.pObj);
  for (double n : {50.0, 1200.0}) {
    RValue mc;
    RValue_Copy(&mc, &m);
    RValue r = Run("push.d -1\n conv.d.v\n push.v arg:1\n push.v arg:0\n push.d -1\n conv.d.v\n push.v arg:1\n"
                   " callv 3\n ret.v",
                   {RValue_MakeReal(n), mc}, 2);
    EXPECT_EQ(r.val, n * (n + 1) / 2) << n;
  }
  // Past the nesting limit of calls (3,000) the same error either way: the
  // calls inside the activation count towards it.
  for (double n : {3010.0}) {
    std::string outcomes[2];
    for (int k = 0; k < 2; ++k) {
      RValue mc;
      RValue_Copy(&mc, &m);
      std::string kind;
      const std::string error = REPORTED_ERROR({
        RValue r = Run("push.d -1\n conv.d.v\n push.v arg:1\n push.v arg:0\n push.v arg:2\n push.v arg:1\n"
                       " callv 3\n ret.v",
                       {RValue_MakeReal(n), mc, k == 0 ? RValue_MakeReal(-1) : Str("self")}, 3);
        kind = std::to_string(r.Kind()) + " " + (r.Kind() == VALUE_REAL ? std::to_string(r.val) : "");
        RValue_Free(&r);
      });
      outcomes[k] = kind + " / " + error;
    }
    EXPECT_EQ(outcomes[0], outcomes[1]) << n;
    EXPECT_EQ(outcomes[0].find("<no error>"), std::string::npos) << outcomes[0];
    EXPECT_EQ(g_VMMethodsInFrame, 0);  // every call inside the activation was left, and uncounted
  }
  EXPECT_EQ(g_VMCurrentFrame, nullptr);
  RValue_Free(&m);
}


// The call site of these tests: script 2 calls the method value it is given
// (argument 0) with the self value given (argument 1) and the arguments 7, 2
// and 3. Its steps, and what its call step found, stay from run to run.
class VMMethodCallSiteTest : public VMMethodCallTest {
 protected:
  void SetUp() override {
    VMMethodCallTest::SetUp();
    Function_Add("vm_test_argument_count", &ArgumentCount, 0);
    ASSERT_TRUE(Code_Function_Find("vm_test_argument_count", &m_argumentCount));
  }
  void TearDown() override {
    if (Debug_IsConnected()) Debug_SetConnected(false);
    Debug_Shutdown();
    VMMethodCallTest::TearDown();
  }
  static std::string Site() {
    return "push.d 3\n conv.d.v\n push.d 2\n conv.d.v\n push.d 7\n conv.d.v\n push.v arg:1\n push.v arg:0\n"
           " callv 3\n ret.v";
  }
  // Scripts 0 and 1 (a + b - c, and (a - b) * c), the site, and script 3
  // (its count of arguments, of five declared).
  void SiteScripts() {
    Scripts({{"push.v arg:0\n push.v arg:1\n add.v.v\n push.v arg:2\n sub.v.v\n ret.v", 3},
             {"push.v arg:0\n push.v arg:1\n sub.v.v\n push.v arg:2\n mul.v.v\n ret.v", 3},
             {Site(), 2},
             {Call(m_argumentCount, 0) + "ret.v", 5}});
  }
  RValue MethodOf(int32_t script, QBObjectBase* bound) {
    RValue m, id = RValue_MakeReal(100000 + script);
    RValue_SetUndefined(&m);
    JS_MakeMethod(&m, bound, &id);
    return m;
  }
  // What the site gives for the method (a copy is passed) and self value,
  // run as the activation's own code (a program made for the run would
  // decode every block again when it goes).
  std::string AtSite(const RValue& method, RValue selfValue) {
    RValue args[2];
    RValue_Copy(&args[0], &method);
    args[1] = selfValue;
    std::string text;
    const std::string error = REPORTED_ERROR({
      RValue r;
      RValue_SetUndefined(&r);
      VM_ExecCode(&m_codes[2]->code, nullptr, nullptr, &r, nullptr, 2, args, nullptr, nullptr);
      text = KindAndPayload(r);
      RValue_Free(&r);
    });
    for (RValue& a : args) RValue_Free(&a);
    return text + " / " + error;
  }
  // The same as the general way gives it (a self value to release takes it).
  std::string InOwnActivation(const RValue& method) { return AtSite(method, Str("self")); }
  int32_t m_argumentCount = -1;
};

TEST_F(VMMethodCallSiteTest, TheMethodCallStepGivesTheSameOutcomeInBothLoops) {
  SiteScripts();
  RValue plain = MethodOf(0, nullptr), bound = MethodOf(0, m_object.pObj), padded = MethodOf(3, nullptr);
  GCRootScope keep1(plain.pObj), keep2(bound.pObj), keep3(padded.pObj);
  RValue undefinedValue;
  RValue_SetUndefined(&undefinedValue);
  struct Case {
    const char* what;
    const RValue* method;
    std::function<RValue()> self;
  };
  const std::vector<Case> cases = {
      {"an unbound method, a real self", &plain, [] { return RValue_MakeReal(-1); }},
      {"an unbound method, an object self", &plain, [this] {
         RValue o;
         RValue_Copy(&o, &m_object);
         return o;
       }},
      {"a bound method", &bound, [] { return RValue_MakeReal(-1); }},
      {"arguments padded to the declared count", &padded, [] { return RValue_MakeReal(-1); }},
      {"a string self value", &plain, [] { return Str("self"); }},
      {"no method value", &undefinedValue, [] { return RValue_MakeReal(-1); }},
  };
  for (const Case& c : cases) {
    Debug_SetConnected(false);
    const std::string prepared = AtSite(*c.method, c.self());
    Debug_SetConnected(true);
    const std::string checked = AtSite(*c.method, c.self());
    Debug_SetConnected(false);
    EXPECT_EQ(prepared, checked) << c.what;
  }
  EXPECT_EQ(AtSite(plain, RValue_MakeReal(-1)), "kind 0 value 6 / <no error>");
  EXPECT_EQ(g_VMMethodsInFrame, 0);
  // The site's call is the decoded step.
  const VMFastStep* steps = VM_FastSteps(m_codes[2]->code.m_pVM);
  ASSERT_NE(steps, nullptr);
  EXPECT_EQ(steps[8].kind, VMF_CALL_VALUE);
  RValue_Free(&plain);
  RValue_Free(&bound);
  RValue_Free(&padded);
}

TEST_F(VMMethodCallSiteTest, TheSiteFindsTheMethodAgainWhenItIsAnotherOrChanged) {
  SiteScripts();
  RValue first = MethodOf(0, nullptr), second = MethodOf(1, nullptr);
  GCRootScope keep(second.pObj);
  const RValue real = RValue_MakeReal(-1);
  EXPECT_EQ(AtSite(first, real), "kind 0 value 6 / <no error>");
  EXPECT_EQ(AtSite(second, real), "kind 0 value 15 / <no error>");
  EXPECT_EQ(AtSite(first, real), "kind 0 value 6 / <no error>");
  // The first freed and another made (in its place, as the heap gives it)
  // whose script is the padded one.
  GC_FreeObject(first.pObj, false);
  RValue third = MethodOf(3, nullptr);
  GCRootScope keep3(third.pObj);
  EXPECT_EQ(AtSite(third, real), "kind 0 value 5 / <no error>");
  EXPECT_EQ(InOwnActivation(third), "kind 0 value 5 / <no error>");
  EXPECT_EQ(AtSite(second, real), "kind 0 value 15 / <no error>");
  // The script of a method given other code between two calls.
  m_scripts[1]->m_code = &m_codes[0]->code;
  EXPECT_EQ(AtSite(second, real), "kind 0 value 6 / <no error>");
  m_scripts[1]->m_code = &m_codes[1]->code;
  EXPECT_EQ(AtSite(second, real), "kind 0 value 15 / <no error>");
  // A function value whose "length" is stored over between two calls: past
  // the arguments passed, they are padded as its own activation pads them.
  // (Script 3 declares 3 now, the "length" the function is made with; its
  // block and the site's are decoded again.)
  m_codes[3]->code.m_argCount = 3;
  m_codes[3]->code.m_pVM->m_args = 3;
  VM_CodePatched();
  ASSERT_NE(VM_FastSteps(m_codes[3]->code.m_pVM), nullptr);
  RValue function, id = RValue_MakeReal(100003);
  RValue_SetUndefined(&function);
  JS_ScriptRef(&function, nullptr, nullptr, 1, &id);
  ASSERT_EQ(function.Kind(), uint32_t(VALUE_OBJECT));
  GCRootScope keepFunction(function.pObj);
  EXPECT_EQ(AtSite(function, real), "kind 0 value 3 / <no error>");
  EXPECT_EQ(InOwnActivation(function), "kind 0 value 3 / <no error>");
  function.pObj->AddReal("length", 5, 0);
  EXPECT_EQ(AtSite(function, real), "kind 0 value 5 / <no error>");
  EXPECT_EQ(InOwnActivation(function), "kind 0 value 5 / <no error>");
  function.pObj->AddReal("length", 2, 0);
  EXPECT_EQ(AtSite(function, real), "kind 0 value 3 / <no error>");
  EXPECT_EQ(g_VMMethodsInFrame, 0);
  RValue_Free(&function);
  RValue_Free(&second);
  RValue_Free(&third);
}

}  // namespace
