// The fast loop's decoded steps: fused shapes and lean script calls and
// returns. A block decoded before a breakpoint was set still stops at it under
// a debugger and runs its restored words after; a call remembers its callee
// only while the script still has that code; what the frame shows while a
// lean call runs (its name in errors, its arguments' references) is the
// callee's.
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "Files/Code/VMFixture.h"
#include "Files/Code/Array.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VM_ExecInternal.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Platform/Profiler.h"

namespace {

class VMPreparedTest : public VMTest {
 protected:
  void TearDown() override {
    Debug_ClearWatchpoints();
    Debug_Shutdown();
    CProfiler::SetPaused(false);
    VMTest::TearDown();
  }
};


// A code entry on the engine's list (breakpoints are only set in those).
struct ListedCode : AsmCode {
  explicit ListedCode(const std::string& source) : AsmCode(source, 1, "tsl_Script_listed", 123457) {}
  double Run(double n) {
    RValue arg = RValue_MakeReal(n), result;
    RValue_SetUndefined(&result);
    VM_ExecCode(&code, nullptr, nullptr, &result, nullptr, 1, &arg, nullptr, nullptr);
    return result.val;
  }
};

TEST_F(VMPreparedTest, ABreakpointSetAfterTheBlockWasDecodedStops) {
  // The block itself is the script: its calls come back into it.
  ListedCode fib(kFib);
  Scripts({{"push.i 0\n conv.i.v\n ret.v", 0}});
  m_scripts[0]->m_code = &fib.code;
  EXPECT_EQ(fib.Run(15), 610);  // decoded and run without a debugger
  // A breakpoint on the bf, inside the compare-and-branch step, and on the
  // sub inside an argument-minus-constant step.
  uint8_t* const bf = reinterpret_cast<uint8_t*>(fib.words.data()) + 24;
  uint8_t* const sub = reinterpret_cast<uint8_t*>(fib.words.data()) + 60;
  ASSERT_TRUE(Debug_AddWatchpoint(bf, 0, nullptr));
  ASSERT_TRUE(Debug_AddWatchpoint(sub, 0, nullptr));
  Debug_WatchpointsUpdate();
  ASSERT_EQ(fib.words[6], DEBUG_BREAK_WORD);
  ASSERT_EQ(fib.words[15], DEBUG_BREAK_WORD);
  Debug_SetConnected(true);
  EXPECT_EQ(fib.Run(10), 55);
  EXPECT_TRUE(CProfiler::Paused());
  Debug_SetConnected(false);
  CProfiler::SetPaused(false);
  // Removed again, the words are the program's and the loop runs them.
  Debug_ClearWatchpoints();
  EXPECT_EQ(fib.words, datafile::Assemble(kFib));
  EXPECT_EQ(fib.Run(20), 6765);
  EXPECT_FALSE(CProfiler::Paused());
  m_scripts[0]->m_code = nullptr;
}

TEST_F(VMPreparedTest, ACallRunsTheCodeTheScriptHasNow) {
  Scripts({{"push.i 1\n conv.i.v\n ret.v", 0}, {"push.i 7\n conv.i.v\n call 100000 1\n ret.v", 0}});
  const std::string program = "push.i 3\n conv.i.v\n call 100001 0\n push.i 2\n conv.i.v\n call 100000 1\n add.v.v\n ret.v";
  // Script 0 takes no arguments: script 1's call passes one more than it declares.
  EXPECT_EQ(Run(program).val, 2);
  // Replaced by code that returns its argument, then by code that declares two
  // (the missing one undefined), then by the first again.
  AsmCode echo("push.v arg:0\n ret.v", 1);
  AsmCode two("push.v arg:1\n push.v arg:0\n pop.v.v local:1\n ret.v", 2);
  m_scripts[0]->m_code = &echo.code;
  EXPECT_EQ(Run(program).val, 9);
  m_scripts[0]->m_code = &two.code;
  RValue r = Run("push.i 3\n conv.i.v\n call 100000 1\n ret.v");
  EXPECT_EQ(r.Kind(), VALUE_UNDEFINED);
  m_scripts[0]->m_code = &m_codes[0]->code;
  EXPECT_EQ(Run(program).val, 2);
  m_scripts[0]->m_code = &echo.code;
  EXPECT_EQ(Run(program).val, 9);
  m_scripts[0]->m_code = &m_codes[0]->code;
}

TEST_F(VMPreparedTest, ACalledScriptShowsItsOwnNameAndKeepsItsArgumentsReferences) {
  Scripts({{kFib, 1}, {"push.v arg:0\n ret.v", 1}, {"push.i 1\n conv.i.v\n popz.v\n .word 3053453376", 0}});
  m_codes[2]->code.m_name = "tsl_Script_jumper";
  m_codes[2]->code.m_pVM->Prepare();  // so that even its first call is a lean one
  // An error inside a script entered from a decoded call names that script.
  const std::string error = RunError("push.i 1\n conv.i.v\n call 100000 1\n popz.v\n call 100002 0\n ret.v");
  EXPECT_NE(error.find("outside the code of tsl_Script_jumper"), std::string::npos) << error;
  // A string passed and returned through lean calls keeps one reference per holder.
  RValue text;
  RValue_InitString(&text, "a passed text");
  RValue copy;
  RValue_Copy(&copy, &text);
  std::vector<RValue> args = {copy};
  RValue r = Run("push.v arg:0\n call 100001 1\n call 100001 1\n ret.v", args, 1);
  ASSERT_EQ(r.Kind(), VALUE_STRING);
  EXPECT_STREQ(RValue_GetString(&r), "a passed text");
  EXPECT_EQ(r.pRefString, text.pRefString);
  EXPECT_EQ(text.pRefString->m_refCount, 2);
  RValue_Free(&r);
  RValue_Free(&text);
  // fib through the same calls still adds up.
  EXPECT_EQ(Run("push.i 18\n conv.i.v\n call 100000 1\n ret.v").val, 2584);
}

TEST_F(VMPreparedTest, AFusedCompareAndBranchLetsEveryBranchCount) {
  // 10,000 rounds of a local compared with a constant: the branch counter
  // passes several multiples of 4096, where the branch's handler runs.
  const uint32_t before = g_BranchCounter;
  RValue r = Run(
      "push.i 0\n conv.i.v\n pop.v.v local:1\n"
      "loop:\n push.v local:1\n push.i 10000\n conv.i.v\n set.v.v 1\n bf done\n"
      "push.v local:1\n push.i 1\n conv.i.v\n add.v.v\n pop.v.v local:1\n b loop\n"
      "done:\n push.v local:1\n ret.v");
  EXPECT_EQ(r.val, 10000);
  EXPECT_EQ(g_BranchCounter - before, 20001u);
}

TEST_F(VMPreparedTest, DecodedShapesGiveWhatTheCheckedLoopGivesForEveryKindOfOperand) {
  // Scripts whose bodies decode to the fused shapes: a variable minus a
  // constant and ret, an argument added to itself and returned at once, an
  // argument returned as it is, and fib.
  Scripts({{"push.v arg:0\n push.i 1\n conv.i.v\n sub.v.v\n ret.v", 1},
           {"push.v arg:0\n push.v arg:0\n add.v.v\n ret.v", 1},
           {"push.v arg:0\n ret.v", 1},
           {kFib, 1}});
  const std::vector<std::string> programs = {
      "push.v arg:0\n push.i 1\n conv.i.v\n add.v.v\n call 100002 1\n ret.v",
      "push.v arg:0\n pushim 3\n conv.i.v\n mul.v.v\n call 100000 1\n ret.v",
      "push.v arg:0\n call 100001 1\n push.v arg:1\n call 100001 1\n add.v.v\n ret.v",
      "push.v arg:1\n call 100002 1\n ret.v",
      // Each argument returned where it was passed, then added.
      "push.v arg:0\n call 100002 1\n push.v arg:1\n call 100002 1\n add.v.v\n ret.v",
      "push.v arg:0\n push.d 0.5\n conv.d.v\n set.v.v 2\n bt yes\n push.i 1\n conv.i.v\n ret.v\n"
      "yes:\n push.i 2\n conv.i.v\n ret.v",
      "push.v arg:0\n call 100003 1\n ret.v",
  };
  const std::vector<std::pair<RValue, RValue>> inputs = {
      {Real(6), Real(3)},         {Real(std::nan("")), Str("x")}, {I32(4), I64(5)},
      {Str("ab"), Bool(true)},    {Undef(), Real(-1)},            {Real(0.5), Real(1e300)},
  };
  auto outcome = [&](const std::string& program, const std::pair<RValue, RValue>& in) {
    std::string text;
    const std::string error = REPORTED_ERROR({
      std::vector<RValue> args(2);
      RValue_Copy(&args[0], &in.first);
      RValue_Copy(&args[1], &in.second);
      RValue r = Run(program, args, 2);
      text = KindAndPayload(r);
      RValue_Free(&r);
    });
    return text + " / " + error;
  };
  for (const std::string& program : programs) {
    for (const auto& in : inputs) {
      SCOPED_TRACE(program);
      Debug_SetConnected(false);
      const std::string fast = outcome(program, in);
      const std::string again = outcome(program, in);  // the callees decoded by now
      Debug_SetConnected(true);
      const std::string checked = outcome(program, in);
      EXPECT_EQ(fast, checked);
      EXPECT_EQ(again, checked);
    }
  }
  Debug_SetConnected(false);
  for (auto& in : inputs) {
    RValue_Free(const_cast<RValue*>(&in.first));
    RValue_Free(const_cast<RValue*>(&in.second));
  }
}

TEST_F(VMPreparedTest, InstanceVariableStepsGiveWhatTheCheckedLoopGives) {
  // User variables of self and other read and stored by decoded steps: with
  // plain values, and with values and states the steps leave to the general
  // path (a variable not made yet, unset, a string, an array, no instance).
  constexpr int32_t kX = 100001, kY = 100002;
  const std::vector<std::string> programs = {
      "push.v self:100001\n push.d 1.5\n conv.d.v\n add.v.v\n pop.v.v self:100001\n push.v self:100001\n ret.v",
      "push.v other:100001\n push.i 2\n conv.i.v\n mul.v.v\n pop.v.v self:100002\n push.v self:100002\n ret.v",
      "loop:\n push.v self:100001\n push.i 10\n conv.i.v\n set.v.v 1\n bf done\n"
      "push.v self:100001\n push.i 1\n conv.i.v\n add.v.v\n pop.v.v self:100001\n b loop\n"
      "done:\n push.v self:100001\n ret.v",
      "push.v self:100001\n pop.v.v other:100001\n push.v other:100001\n ret.v",
      "push.v self:100001\n ret.v",
      "push.v self:100002\n ret.v",
      "push.i 5\n conv.i.v\n pop.v.v other:100002\n push.v other:100002\n push.v other:100001\n add.v.v\n ret.v",
      "push.v other:100001\n push.i 3\n conv.i.v\n sub.v.v\n pop.v.v other:100001\n push.v other:100001\n ret.v",
      "push.v self:100001\n push.i 3\n conv.i.v\n mul.v.v\n pop.v.v other:100001\n push.v other:100001\n ret.v",
  };
  // Each case makes the values of self.x and other.x afresh ("none": not made).
  using Make = std::function<RValue()>;
  const Make none;
  const std::vector<std::pair<Make, Make>> cases = {
      {[] { return Real(3); }, [] { return Real(7); }},
      {[] { return I32(4); }, [] { return Str("q"); }},
      {[] { return Str("ab"); }, [] { return ArrayOf({Real(1)}); }},
      {[] { return ArrayOf({Real(2), Real(3)}); }, [] { return Real(1); }},
      {none, [] { return Real(2); }},
      {[] { return Undef(); }, none},
      {[] { return Unset(); }, [] { return I64(9); }},
      {[] { return Real(std::nan("")); }, [] { return Bool(true); }},
  };
  auto describe = [](QBObjectBase* o, int32_t id) {
    RValue* slot = o->FindSlot(id);
    if (!slot) return std::string("none");
    return std::to_string(slot->Kind()) + ":" + (slot->kind == VALUE_UNSET ? std::string() : TextOf(*slot));
  };
  auto outcome = [&](const std::string& program, const std::pair<Make, Make>& in, bool withSelf) {
    QBObjectBase* self = VM_NewLocals(0);
    QBObjectBase* other = VM_NewLocals(0);
    GCRootScope rootSelf(self), rootOther(other);
    if (in.first) *self->GetSlot(kX) = in.first();
    if (in.second) *other->GetSlot(kX) = in.second();
    std::string text;
    const std::string error = REPORTED_ERROR({
      AsmCode c(program);
      RValue r;
      RValue_SetUndefined(&r);
      VM_ExecCode(&c.code, withSelf ? reinterpret_cast<CInstance*>(self) : nullptr,
                  reinterpret_cast<CInstance*>(other), &r, nullptr, 0, nullptr, nullptr, nullptr);
      text = std::to_string(r.Kind()) + ":" + (r.kind == VALUE_UNSET ? std::string() : TextOf(r));
      RValue_Free(&r);
    });
    return text + " / " + error + " / self " + describe(self, kX) + " " + describe(self, kY) + " / other " +
           describe(other, kX) + " " + describe(other, kY);
  };
  for (const std::string& program : programs) {
    for (size_t i = 0; i < cases.size(); ++i) {
      for (const bool withSelf : {true, false}) {
        SCOPED_TRACE(program + " / case " + std::to_string(i) + (withSelf ? "" : " without self"));
        Debug_SetConnected(false);
        const std::string fast = outcome(program, cases[i], withSelf);
        Debug_SetConnected(true);
        const std::string checked = outcome(program, cases[i], withSelf);
        EXPECT_EQ(fast, checked);
      }
    }
  }
  Debug_SetConnected(false);
  // The plain case runs as steps: the read, add and store decode to one, and
  // the store keeps its own for a jump to it.
  EXPECT_EQ(outcome(programs[0], cases[0], true).rfind(std::to_string(VALUE_REAL) + ":4.50 / <no error>", 0), 0u);
  AsmCode c(programs[0]);
  c.code.m_pVM->Prepare();
  const VMFastStep* steps = VM_FastSteps(c.code.m_pVM);
  ASSERT_NE(steps, nullptr);
  EXPECT_EQ(steps[0].kind, VMF_VAR_K_ADD_STORE);
  EXPECT_EQ(steps[0].after, &steps[5]);
  EXPECT_EQ(steps[0].arg, VMF_AT_SELF);
  EXPECT_EQ(steps[4].kind, VMF_POP_INSTANCE);
  EXPECT_EQ(steps[5].kind, VMF_RET_VAR);
}

TEST_F(VMPreparedTest, MemberAndTargetStepsGiveWhatTheCheckedLoopGives) {
  // Members of what an argument or a local names (the variable, the stack
  // target -9, the push or pop), of a value left on the stack, and of
  // constant targets (no instance exists here): a struct with plain members
  // runs as steps, every other holder or member as the words do, errors
  // included.
  constexpr int32_t kX = 100001, kY = 100002;
  const std::string x = " pushi.e -9\n push.v stk:100001\n";
  const std::vector<std::string> programs = {
      "push.v arg:0\n" + x + " push.d 1.5\n conv.d.v\n add.v.v\n push.v arg:0\n pushi.e -9\n pop.v.v stk:100001\n"
      " push.v arg:0\n" + x + " ret.v",
      "loop:\n push.v arg:0\n" + x + " push.i 10\n conv.i.v\n set.v.v 1\n bf done\n push.v arg:0\n" + x +
          " push.i 1\n conv.i.v\n add.v.v\n push.v arg:0\n push.i -9\n pop.v.v stk:100001\n b loop\n"
          "done:\n push.v arg:0\n push.i -9\n push.v stk:100001\n ret.v",
      "push.v arg:0\n pop.v.v local:0\n push.i 5\n conv.i.v\n push.v local:0\n pushi.e -9\n pop.v.v stk:100002\n"
      " push.v local:0\n pushi.e -9\n push.v stk:100002\n push.v local:0\n" + x + " add.v.v\n ret.v",
      "push.v arg:0\n dup.v 0\n popz.v\n" + x + " ret.v",
      "push.v 100001:100001\n ret.v",
      "push.i 100005\n push.v stk:100001\n ret.v",
      "push.i 1\n conv.i.v\n push.i 100005\n pop.v.v stk:100001\n push.i 0\n conv.i.v\n ret.v",
  };
  // Each case: the member x of a struct made afresh (none: not made), or,
  // without a member, the holder value itself.
  using Make = std::function<RValue()>;
  const Make none;
  struct Case {
    bool structure;
    Make value;
  };
  const std::vector<Case> cases = {
      {true, [] { return Real(3); }},  {true, [] { return I32(4); }},   {true, [] { return Str("q"); }},
      {true, [] { return ArrayOf({Real(1)}); }}, {true, none},          {true, [] { return Unset(); }},
      {false, [] { return Real(100001); }},      {false, [] { return Real(-4); }},
      {false, [] { return Undef(); }},           {false, [] { return Str("ab"); }},
  };
  auto describe = [](QBObjectBase* o, int32_t id) {
    RValue* slot = o->FindSlot(id);
    if (!slot) return std::string("none");
    return std::to_string(slot->Kind()) + ":" + (slot->kind == VALUE_UNSET ? std::string() : TextOf(*slot));
  };
  auto outcome = [&](const std::string& program, const Case& in) {
    QBObjectBase* st = VM_NewLocals(0);
    GCRootScope root(st);
    if (in.structure && in.value) *st->GetSlot(kX) = in.value();
    std::string text;
    const std::string error = REPORTED_ERROR({
      std::vector<RValue> args(1);
      args[0] = in.structure ? ObjectValue(st) : in.value();
      RValue r = Run(program, args, 1);
      text = std::to_string(r.Kind()) + ":" + (r.kind == VALUE_UNSET ? std::string() : TextOf(r));
      RValue_Free(&r);
    });
    return text + " / " + error + " / " + describe(st, kX) + " " + describe(st, kY);
  };
  for (const std::string& program : programs) {
    for (size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(program + " / case " + std::to_string(i));
      Debug_SetConnected(false);
      const std::string fast = outcome(program, cases[i]);
      Debug_SetConnected(true);
      const std::string checked = outcome(program, cases[i]);
      EXPECT_EQ(fast, checked);
    }
  }
  Debug_SetConnected(false);
  // The plain member runs as steps: the read, add and store decode to one
  // of what the argument names.
  EXPECT_EQ(outcome(programs[0], cases[0]).rfind(std::to_string(VALUE_REAL) + ":4.50 / <no error>", 0), 0u);
  AsmCode c(programs[0]);
  c.code.m_pVM->Prepare();
  const VMFastStep* steps = VM_FastSteps(c.code.m_pVM);
  ASSERT_NE(steps, nullptr);
  EXPECT_EQ(steps[0].kind, VMF_VAR_K_ADD_STORE);
  EXPECT_EQ(steps[0].arg, VMF_AT_MEMBER);
  EXPECT_EQ(steps[0].arg2, VMF_AT_ARG);
  EXPECT_EQ(steps[0].after, &steps[9]);
  EXPECT_EQ(steps[9].kind, VMF_RET_VAR);
  EXPECT_EQ(steps[9].after, &steps[12]);
}

TEST_F(VMPreparedTest, AStringOperandThatCannotBeANumberIsReleasedOnceByTheError) {
  // A string minus a number: the conversion's report ends the run, and the
  // string's reference the stack held is released once, in either loop.
  for (const bool checked : {false, true}) {
    Debug_SetConnected(checked);
    RValue text = Str("qq");  // (a record of its own: one byte of ASCII is shared)
    RefString* s = text.pRefString;
    RefString_AddRef(s);  // ours, kept past the run
    const std::string error =
        REPORTED_ERROR(Run("push.v arg:0\n push.i 3\n conv.i.v\n sub.v.v\n ret.v", {text}, 1));
    EXPECT_NE(error, "<no error>");
    EXPECT_EQ(s->m_refCount, 1) << (checked ? "checked loop" : "fast loop");
    RefString_Release(s);
  }
  Debug_SetConnected(false);
}

}  // namespace
