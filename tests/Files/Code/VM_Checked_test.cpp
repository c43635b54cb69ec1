// The interpreter's two loops: the checked loop that runs while a debugger is
// connected (every word decoded through the opcode table, the debugger's
// pause and step requests before each) gives the same results as the
// prepared loop with its inline steps; "-trace" names every code entry run.
#include "Files/Code/CompiledCode.h"
#include "Files/Code/VMFixture.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Platform/EngineOptions.h"
#include "support/CaptureConsole.h"

namespace {

class VMCheckedTest : public VMTest {
 protected:
  // The link's own connection report, as a debugger's handshake makes it.
  static void SetConnected(bool on) {
    if (on != Debug_IsConnected()) Debug_SetConnected(on);
  }
  void TearDown() override {
    Debug_Shutdown();
    g_EngineOptions.Trace = false;
    VMTest::TearDown();
  }
  // The returned value as text (kind and payload), or the reported error.
  std::string Outcome(const std::string& program, std::vector<RValue> args = {}) {
    std::string text;
    const std::string error = REPORTED_ERROR({
      RValue r = Run(program, args, int32_t(args.size()));
      text = KindAndPayload(r);
      RValue_Free(&r);
    });
    return text + " / " + error;
  }
};

// Scripts for the comparison: 100000 is fib(n), 100001 stores a string in a
// local and returns the local, 100002 falls off its end.

TEST_F(VMCheckedTest, BothLoopsGiveTheSameResults) {
  Scripts({{kFib, 1}, {"push.i 5\n conv.i.s\n conv.s.v\n pop.v.v local:3\n push.v local:3\n ret.v", 0}, {"push.i 1\n popz.i", 0}});
  // Each program takes the inline steps of the prepared loop on some inputs
  // and falls back to the handlers on others.
  const std::vector<std::string> programs = {
      // fib(12) through script calls and returns.
      "push.i 12\n conv.i.v\n call 100000 1\n ret.v",
      // A counted loop over locals with a compare and branch.
      "push.i 0\n conv.i.v\n pop.v.v local:1\n push.i 0\n conv.i.v\n pop.v.v local:2\n"
      "loop:\n push.v local:2\n push.i 300\n conv.i.v\n set.v.v 1\n bf done\n"
      "push.v local:1\n push.v local:2\n push.i 3\n conv.i.v\n mul.v.v\n add.v.v\n pop.v.v local:1\n"
      "push.v local:2\n push.i 1\n conv.i.v\n add.v.v\n pop.v.v local:2\n b loop\n"
      "done:\n push.v local:1\n ret.v",
      // Plain and non-plain values through the same instruction shapes.
      "push.v arg:0\n push.v arg:1\n add.v.v\n push.v arg:1\n mul.v.v\n ret.v",
      "push.v arg:0\n push.v arg:1\n set.v.v 3\n bt yes\n push.i 5\n conv.i.v\n ret.v\n yes:\n push.i 6\n conv.i.v\n ret.v",
      // A string into a local (the local store's handler), its popz, and an int push.
      "call 100001 0\n pop.v.v local:4\n push.v local:4\n popz.v\n push.v local:4\n ret.v",
      // A script that falls off its end, then a 64-bit and a real constant.
      "call 100002 0\n popz.v\n push.l 5\n push.d 2.5\n conv.d.v\n ret.v",
      // Errors: a pop below the frame and an unset local.
      "popz.v\n ret.v",
      "push.v local:7\n ret.v",
      // The ends of a code block as branch targets.
      "b end\n push.i 1\n conv.i.v\n ret.v\n end:",
      "push.i 1\n bt end2\n push.i 3\n conv.i.v\n ret.v\n end2:",
  };
  const std::vector<std::pair<RValue, RValue>> inputs = {
      {RValue_MakeReal(2), RValue_MakeReal(3)},
      {RValue_MakeReal(1.0), RValue_MakeReal(1.0000001)},
      {I32(4), RValue_MakeReal(0.5)},
  };
  for (const std::string& program : programs) {
    for (const auto& in : inputs) {
      SCOPED_TRACE(program);
      SetConnected(false);
      const std::string prepared = Outcome(program, {in.first, in.second});
      SetConnected(true);
      const std::string checked = Outcome(program, {in.first, in.second});
      EXPECT_EQ(prepared, checked);
    }
  }
  SetConnected(false);
  EXPECT_EQ(Outcome("push.i 12\n conv.i.v\n call 100000 1\n ret.v").rfind("kind 0 value 144 /", 0), 0u);
}

TEST_F(VMCheckedTest, VariablesOfSelfAndOtherGiveTheSameOutcomeInBothLoops) {
  // Plain objects stand in for the two instances; their user variables are slots.
  const std::vector<std::string> programs = {
      "push.v self:100001\n push.d 1.5\n conv.d.v\n add.v.v\n pop.v.v self:100001\n push.v self:100001\n ret.v",
      "push.v other:100001\n pop.v.v self:100002\n push.v self:100002\n push.v self:100001\n add.v.v\n ret.v",
      "push.v arg:0\n pop.v.v other:100003\n push.v other:100003\n ret.v",
      "push.v self:100007\n ret.v",  // never set: reported
  };
  for (const std::string& program : programs) {
    std::string outcomes[2];
    double stored[2] = {0, 0};
    for (bool checked : {false, true}) {
      SCOPED_TRACE(program);
      SetConnected(checked);
      QBObjectBase* self = VM_NewLocals(0);
      QBObjectBase* other = VM_NewLocals(0);
      GCRootScope keepSelf(self), keepOther(other);
      *self->GetSlot(100001) = RValue_MakeReal(2.5);
      *other->GetSlot(100001) = RValue_MakeReal(10);
      AsmCode c(program, 1);
      RValue arg = RValue_MakeReal(7), result;
      RValue_SetUndefined(&result);
      const std::string error = REPORTED_ERROR(VM_ExecCode(&c.code, reinterpret_cast<CInstance*>(self),
                                                           reinterpret_cast<CInstance*>(other), &result, nullptr, 1,
                                                           &arg, nullptr, nullptr));
      outcomes[checked] = std::to_string(result.Kind()) + " " + std::to_string(result.val) + " / " + error;
      stored[checked] = self->GetSlot(100001)->val;
      RValue_Free(&result);
    }
    EXPECT_EQ(outcomes[0], outcomes[1]) << program;
    EXPECT_EQ(stored[0], stored[1]) << program;
    if (program == programs[0]) {
      EXPECT_EQ(stored[0], 4);
    }
  }
  SetConnected(false);
}

TEST_F(VMCheckedTest, RandomProgramsGiveTheSameOutcomeInBothLoops) {
  // Straight programs (branches go forward only) of the shapes the prepared
  // loop runs inline, mixed with shapes and operands it leaves to the handlers.
  const std::vector<std::string> shapes = {
      "push.i 3",     "push.i -2",      "push.d 2.5",     "push.l 7",       "push.b 1",       "push.f 1.5",
      "conv.i.v",     "conv.d.v",       "conv.i.d",       "conv.v.i",       "conv.v.b",       "conv.b.v",
      "add.v.v",      "sub.v.v",        "mul.v.v",        "div.v.v",        "add.i.i",        "set.v.v 1",
      "set.v.v 3",    "set.v.v 6",      "set.i.i 2",      "bf end",         "bt end",         "b end",
      "popz.v",       "popz.i",         "push.v arg:0",   "push.v arg:1",   "push.v local:1", "push.v local:2",
      "pop.v.v local:1", "pop.v.v local:2", "pop.v.i local:2", "dup.v 0", "push.v arg:5", "ret.v", "push.v local:1\n push.v arg:1\n add.v.v",
      "push.v arg:0\n push.i 1\n conv.i.v\n set.v.v 2\n bf end", "push.v arg:1\n pop.v.v local:2",
      "neg.v", "not.b",
  };
  uint32_t seed = 12345;
  auto next = [&]() {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) & 0xFFFF;
  };
  const std::vector<std::pair<RValue, RValue>> inputs = {{RValue_MakeReal(2), RValue_MakeReal(3)},
                                                         {I32(4), RValue_MakeReal(0.5)}};
  int completed = 0;
  for (int n = 0; n < 400; ++n) {
    std::string program =
        "push.i 1\n conv.i.v\n pop.v.v local:1\n push.i 2\n conv.i.v\n pop.v.v local:2\n"
        "push.v arg:0\n push.v arg:1\n push.v arg:0\n push.v arg:1\n";
    const int length = 2 + int(next() % 8);
    for (int i = 0; i < length; ++i) program += shapes[next() % shapes.size()] + "\n";
    program += "push.v local:1\n ret.v\n end:\n push.v local:2\n ret.v\n";
    for (const auto& in : inputs) {
      SCOPED_TRACE(program);
      SetConnected(false);
      const std::string prepared = Outcome(program, {in.first, in.second});
      SetConnected(true);
      const std::string checked = Outcome(program, {in.first, in.second});
      ASSERT_EQ(prepared, checked);
      completed += prepared.find("<no error>") != std::string::npos;
    }
  }
  // Enough of them run to their end for the comparison to mean something.
  EXPECT_GT(completed, 100);
}

TEST_F(VMCheckedTest, APauseRequestRunsTheNextWordAsABreak) {
  const char* program = "b over\n push.i 1\n conv.i.v\n ret.v\n over:\n push.i 2\n conv.i.v\n ret.v";
  // Without a debugger the prepared loop runs and the request waits.
  g_DebugRunControl.pauseRequested = true;
  EXPECT_EQ(Run(program).val, 2);
  EXPECT_TRUE(g_DebugRunControl.pauseRequested);
  // With one, the branch runs as a break: the link is asked (no connection
  // holds the game here), the request is spent, and the branch itself runs.
  SetConnected(true);
  EXPECT_EQ(Run(program).val, 2);
  EXPECT_FALSE(g_DebugRunControl.pauseRequested);
  EXPECT_EQ(Run(program).val, 2);
}

TEST_F(VMCheckedTest, TraceNamesEveryCodeEntryRun) {
  CaptureConsole console(&g_ReleaseConsole);
  RValue r = Run("push.i 1\n conv.i.v\n ret.v");
  EXPECT_EQ(console.text, "");
  g_EngineOptions.Trace = true;
  r = Run("push.i 1\n conv.i.v\n ret.v");
  EXPECT_EQ(console.text, "script = tsl_Script_test\n");
}

TEST_F(VMCheckedTest, TraceNamesScriptCallsInBothLoops) {
  Scripts({{"push.i 2\n conv.i.v\n ret.v", 0}});
  CaptureConsole console(&g_ReleaseConsole);
  g_EngineOptions.Trace = true;
  for (bool checked : {false, true}) {
    SetConnected(checked);
    console.text.clear();
    EXPECT_EQ(Run("call 100000 0\n ret.v").val, 2);
    EXPECT_EQ(console.text, "script = tsl_Script_test\nscript call = " + std::string(m_scripts[0]->m_name) + "\n");
  }
  SetConnected(false);
}

}  // namespace
