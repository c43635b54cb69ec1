// The interpreter's two loops: the checked loop that runs while a debugger is
// connected (every word decoded through the opcode table, the debugger's
// pause and step requests before each) gives the same results as the
// prepared loop with its inline steps; "-trace" names every code entry run.
#include <cmath>
#include <cstring>
#include <functional>
#include <tuple>

#include "Files/Code/Array.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/GC.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VM_ExecInternal.h"
#include "Files/Code/VMFixture.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Platform/EngineOptions.h"
#include "support/CaptureConsole.h"

namespace {

// A string value of the text.
RValue Text(const char* s) {
  RValue v;
  RValue_Init(&v);
  RValue_SetString(&v, s);
  return v;
}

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
  // The program's outcome in the prepared loop and in the checked one (a
  // debugger connected), each run with arguments made afresh, expected the same.
  void ExpectSameInBothLoops(const std::string& program, const std::function<std::vector<RValue>()>& args) {
    SetConnected(false);
    const std::string prepared = Outcome(program, args());
    SetConnected(true);
    EXPECT_EQ(prepared, Outcome(program, args()));
  }
  // The kind of step the prepared loop decodes the program's instruction at
  // `index` into (decoded once the prepared loop has run).
  static void ExpectDecodedAs(const std::string& program, int32_t index, uint8_t kind) {
    AsmCode code(program);
    code.code.m_pVM->Prepare();
    const VMFastStep* steps = VM_FastSteps(code.code.m_pVM);
    ASSERT_NE(steps, nullptr);
    EXPECT_EQ(steps[index].kind, kind);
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
      ExpectSameInBothLoops(program, [&] { return std::vector<RValue>{in.first, in.second}; });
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
      "push.v self:100007\n push.v arg:0\n add.v.v\n ret.v",  // pushed, never set: reported
      // Self's variable scaled and counted down in place, then pushed beside the argument.
      "push.v self:100001\n push.i 3\n conv.i.v\n mul.v.v\n pop.v.v self:100001\n push.v self:100001\n push.v arg:0\n"
      " add.v.v\n ret.v",
      "push.v self:100001\n push.i 1\n conv.i.v\n sub.v.v\n pop.v.v self:100001\n push.v self:100001\n push.v arg:0\n"
      " sub.v.v\n ret.v",
      "push.v self:100008\n push.i 1\n conv.i.v\n add.v.v\n pop.v.v self:100008\n push.v arg:0\n ret.v",  // never set
      // An element of a local array at the index self's variable holds (2.5: element 2).
      "push.i 10\n conv.i.v\n push.i 2\n pop.v.v local:1[]\n push.v self:100001\n conv.v.i\n push.v local:1[]\n ret.v",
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

TEST_F(VMCheckedTest, AFailedReadReportsTheSameAfterAnEarlierMissingInstanceInBothLoops) {
  // A read of an object with no instance leaves its report behind; the reads
  // after it (an element step, a member step, then a variable of self, which
  // there is none of) report as they do on their own. Each pair runs in one
  // loop, the earlier failure first, after which the same program must give
  // what it gave alone.
  const std::string missing = "push.v 3:100001\n ret.v";
  const std::string element = "push.i 10\n conv.i.v\n push.i 1\n pop.v.v local:1[]\n push.i 1\n conv.i.v\n"
                              " pop.v.v local:2\n push.v local:2\n conv.v.i\n push.v local:1[]\n pop.v.v local:3\n";
  const std::vector<std::string> programs = {
      element + "push.v self:100001\n ret.v",
      element + "push.v other:100002\n push.v local:3\n add.v.v\n ret.v",
      element + "push.v arg:0\n push.i -9\n push.v stk:100001\n pop.v.v local:4\n push.v self:100001\n ret.v",
      element + "push.v 4:100001\n ret.v",
  };
  for (const std::string& program : programs) {
    std::string outcomes[2];
    for (const bool checked : {false, true}) {
      SCOPED_TRACE(program);
      SetConnected(checked);
      QBObjectBase* object = QBObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
      GCRootScope keep(object);
      *object->GetSlot(100001) = RValue_MakeReal(5);
      const std::string alone = Outcome(program, {ObjectValue(object)});
      EXPECT_NE(Outcome(missing).find("Unable to find any instance"), std::string::npos);
      EXPECT_EQ(Outcome(program, {ObjectValue(object)}), alone);
      outcomes[checked] = alone;
    }
    EXPECT_EQ(outcomes[0], outcomes[1]) << program;
  }
  SetConnected(false);
  ExpectDecodedAs(programs[0], 7, VMF_VAR_ELEMENT_LOCAL);
}

TEST_F(VMCheckedTest, LocalArrayElementsCopiesAndIntConversionsGiveTheSameOutcomeInBothLoops) {
  // The prepared loop reads and writes plain elements of a local array, copies
  // the value on top and converts a real to an int32 itself; other elements,
  // values and indices go to the handlers. Local 1 is the array.
  const std::string fill =
      "push.i 0\n conv.i.v\n pop.v.v local:2\n"
      "fill:\n push.v local:2\n push.i 5\n conv.i.v\n set.v.v 1\n bf filled\n"
      "push.v arg:0\n push.v local:2\n conv.v.i\n pop.v.v local:1[]\n"
      "push.v local:2\n push.i 1\n conv.i.v\n add.v.v\n pop.v.v local:2\n b fill\n filled:\n";
  const std::vector<std::string> programs = {
      // Five elements written in a loop, two read back and added.
      fill + "push.i 3\n push.v local:1[]\n push.i 1\n push.v local:1[]\n add.v.v\n ret.v",
      // An element overwritten by a value of another kind.
      fill + "push.v arg:1\n push.i 2\n pop.v.v local:1[]\n push.i 2\n push.v local:1[]\n ret.v",
      // Reads past either end, and a write past the end that grows the array.
      fill + "push.i 5\n push.v local:1[]\n ret.v",
      fill + "push.i -1\n push.v local:1[]\n ret.v",
      fill + "push.v arg:1\n push.i 7\n pop.v.v local:1[]\n push.i 7\n push.v local:1[]\n ret.v",
      // The array copied into another local, then written through the copy.
      fill + "push.v local:1\n pop.v.v local:3\n push.v arg:1\n push.i 0\n pop.v.v local:3[]\n"
             "push.i 0\n push.v local:1[]\n ret.v",
      // Indices into a local that holds no array, and into an unset one.
      "push.v arg:0\n pop.v.v local:1\n push.i 0\n push.v local:1[]\n ret.v",
      "push.i 0\n push.v local:4[]\n ret.v",
      "push.v arg:0\n push.i 0\n pop.v.v local:1\n push.i 0\n pop.v.v local:1[]\n push.i 0\n push.v local:1[]\n ret.v",
      // Copies of the value on top: added to itself, dropped, of an unwritten entry.
      "push.v arg:0\n dup.v 0\n add.v.v\n ret.v",
      "push.v arg:1\n dup.v 0\n popz.v\n ret.v",
      "push.i 4\n dup.v 0\n ret.v",
      // Values to int32 and back (a real beyond the range of an int32 among them).
      "push.v arg:0\n conv.v.i\n conv.i.v\n push.v arg:1\n conv.v.i\n conv.i.v\n add.v.v\n ret.v",
      "push.i 2\n conv.v.i\n ret.v",
  };
  // (Made afresh for every run: a run releases its arguments.)
  const std::vector<std::function<std::vector<RValue>()>> inputs = {
      [] { return std::vector<RValue>{RValue_MakeReal(2.75), RValue_MakeReal(-3.5)}; },
      [] { return std::vector<RValue>{I32(4), RValue_MakeReal(1e12)}; },
      [&] { return std::vector<RValue>{Text("ab"), RValue_MakeReal(6)}; },
      [&] { return std::vector<RValue>{RValue_MakeReal(1), Text("cd")}; },
  };
  for (const std::string& program : programs) {
    for (size_t i = 0; i < inputs.size(); ++i) {
      SCOPED_TRACE(program + "\ninputs " + std::to_string(i));
      ExpectSameInBothLoops(program, inputs[i]);
    }
  }
  SetConnected(false);
  EXPECT_EQ(Outcome(programs[0], inputs[0]()), "kind 0 value 5.5 / <no error>");
}

TEST_F(VMCheckedTest, ElementStepsGiveTheSameOutcomeInBothLoops) {
  // Local 1 holds the array [10, 20]; argument 0 is the index (read from a
  // local or from the argument itself), argument 1 a value some cases store
  // into an element or into local 1. Every index and value kind is run by both
  // loops, with the error texts (an array given back as its elements); each
  // program starts its element step at the instruction given (checked against
  // the decoded steps).
  const std::string fill = "push.i 10\n conv.i.v\n push.i 0\n pop.v.v local:1[]\n push.i 20\n conv.i.v\n push.i 1\n"
                           " pop.v.v local:1[]\n";
  const std::string atIndex = " push.v arg:0\n conv.v.i\n";
  // The same array in local 9, past the locals' fixed slots (held in their map).
  const std::string fillPast = "push.i 10\n conv.i.v\n push.i 0\n pop.v.v local:9[]\n push.i 20\n conv.i.v\n push.i 1\n"
                               " pop.v.v local:9[]\n";
  // The element compared with argument 1 kept in local 2, and local 1 and
  // local 2 both holding argument 1 (0: false, 1: true).
  const std::string equalToArg = fill + " push.v arg:1\n pop.v.v local:2\n" + atIndex +
                                 " push.v local:1[]\n push.v local:2\n set.v.v 3\n bt same\n push.i 0\n conv.i.v\n"
                                 " ret.v\n same:\n push.i 1\n conv.i.v\n ret.v";
  const std::string argAboveItself = "push.v arg:1\n pop.v.v local:1\n push.v arg:1\n pop.v.v local:2\n" + atIndex +
                                     " push.v local:1[]\n push.v local:2\n set.v.v 6\n bt above\n push.i 0\n"
                                     " conv.i.v\n ret.v\n above:\n push.i 1\n conv.i.v\n ret.v";
  struct Case {
    std::string program;
    int32_t index;
    uint8_t kind;
  };
  std::function<std::string(const RValue&)> describe = [&describe](const RValue& r) {
    if (r.Kind() != VALUE_ARRAY || !r.pArray) return KindAndPayload(r);
    std::string text = "[";
    for (int32_t i = 0; i < r.pArray->m_length; ++i) text += " " + describe(r.pArray->m_items[i]);
    return text + " ]";
  };
  auto outcome = [this, &describe](const std::string& program, std::vector<RValue> args) {
    std::string text;
    const std::string error = REPORTED_ERROR({
      RValue r = Run(program, args, int32_t(args.size()));
      text = describe(r);
      RValue_Free(&r);
    });
    return text + " / " + error;
  };
  const std::vector<Case> cases = {
      // Reads at an index held in a local, and in the argument.
      {fill + " push.v arg:0\n pop.v.v local:2\n push.v local:2\n conv.v.i\n push.v local:1[]\n ret.v", 10,
       VMF_VAR_ELEMENT},
      {fill + atIndex + " push.v local:1[]\n ret.v", 8, VMF_VAR_ELEMENT},
      // A read of an element that holds the value of argument 1 (a string, an array).
      {fill + " push.v arg:1\n push.i 1\n pop.v.v local:1[]\n push.v arg:0\n pop.v.v local:2\n push.v local:2\n"
              " conv.v.i\n push.v local:1[]\n ret.v",
       13, VMF_VAR_ELEMENT},
      // A store at the index (past the end: the array grows), read back beside the first element.
      {fill + " push.d 0.5\n conv.d.v\n" + atIndex + " pop.v.v local:1[]\n" + atIndex +
           " push.v local:1[]\n push.i 0\n push.v local:1[]\n add.v.v\n ret.v",
       11, VMF_POP_ELEMENT},
      // A store over the value of argument 1, and a store of it.
      {fill + " push.v arg:1\n push.i 1\n pop.v.v local:1[]\n push.d 0.5\n conv.d.v\n" + atIndex +
           " pop.v.v local:1[]\n push.i 1\n push.v local:1[]\n ret.v",
       14, VMF_POP_ELEMENT},
      {fill + " push.v arg:1\n" + atIndex + " pop.v.v local:1[]\n" + atIndex + " push.v local:1[]\n ret.v", 10,
       VMF_POP_ELEMENT},
      // The index, or the array, in a local past the fixed slots: a read, and a
      // store read back.
      {fill + " push.v arg:0\n pop.v.v local:9\n push.v local:9\n conv.v.i\n push.v local:1[]\n ret.v", 10,
       VMF_VAR_ELEMENT},
      {fillPast + " push.v arg:0\n pop.v.v local:2\n push.v local:2\n conv.v.i\n push.v local:9[]\n ret.v", 10,
       VMF_VAR_ELEMENT},
      {fillPast + " push.v arg:1\n" + atIndex + " pop.v.v local:9[]\n" + atIndex + " push.v local:9[]\n ret.v", 10,
       VMF_POP_ELEMENT},
      // The same stores taken by the index's push: at the argument, and at a
      // local with 1 added or subtracted (read back at the same index), into
      // the array past the fixed slots too.
      {fill + " push.v arg:1\n" + atIndex + " pop.v.v local:1[]\n" + atIndex + " push.v local:1[]\n ret.v", 9,
       VMF_VAR_POP_ELEMENT},
      {fill + " push.v arg:0\n pop.v.v local:2\n push.v arg:1\n push.v local:2\n pushi.e 1\n add.v.i\n conv.v.i\n"
              " chkindex\n pop.v.v local:1[]\n push.v local:2\n pushi.e 1\n add.v.i\n conv.v.i\n push.v local:1[]\n ret.v",
       11, VMF_VAR_POP_ELEMENT},
      {fillPast + " push.v arg:0\n pop.v.v local:2\n push.v arg:1\n push.v local:2\n pushi.e 1\n sub.v.i\n"
                  " conv.v.i\n pop.v.v local:9[]\n push.v local:2\n pushi.e 1\n sub.v.i\n conv.v.i\n push.v local:9[]\n"
                  " ret.v",
       11, VMF_VAR_POP_ELEMENT},
      // The element stored into a local: one that holds a real, the value of
      // argument 1, the array itself, the index.
      {fill + atIndex + " push.v local:1[]\n pop.v.v local:2\n push.v local:2\n ret.v", 8, VMF_VAR_ELEMENT_LOCAL},
      {fill + " push.v arg:1\n pop.v.v local:2\n" + atIndex + " push.v local:1[]\n pop.v.v local:2\n push.v local:2\n ret.v",
       10, VMF_VAR_ELEMENT_LOCAL},
      {fill + atIndex + " push.v local:1[]\n pop.v.v local:1\n push.v local:1\n ret.v", 8, VMF_VAR_ELEMENT_LOCAL},
      {fill + " push.v arg:0\n pop.v.v local:2\n push.v local:2\n conv.v.i\n push.v local:1[]\n pop.v.v local:2\n"
              " push.v local:2\n ret.v",
       10, VMF_VAR_ELEMENT_LOCAL},
      // Argument 1 and the element added, subtracted, multiplied, the result
      // stored into a local (one that held argument 1 for the sub); the element
      // itself argument 1 (its index 1) for the mul.
      {fill + " push.v arg:1\n" + atIndex + " push.v local:1[]\n add.v.v\n pop.v.v local:2\n push.v local:2\n ret.v", 9,
       VMF_VAR_ELEMENT_ADD_LOCAL},
      {fill + " push.v arg:1\n pop.v.v local:2\n push.v arg:1\n" + atIndex +
           " push.v local:1[]\n sub.v.v\n pop.v.v local:2\n push.v local:2\n ret.v",
       11, VMF_VAR_ELEMENT_SUB_LOCAL},
      {fill + " push.v arg:1\n push.i 1\n pop.v.v local:1[]\n push.i 3\n conv.i.v\n" + atIndex +
           " push.v local:1[]\n mul.v.v\n pop.v.v local:2\n push.v local:2\n ret.v",
       13, VMF_VAR_ELEMENT_MUL_LOCAL},
      // The same with argument 1 pushed from a local: added into that local,
      // subtracted from it into another, and multiplied, the local past the
      // fixed slots.
      {fill + " push.v arg:1\n pop.v.v local:3\n push.v local:3\n" + atIndex +
           " push.v local:1[]\n add.v.v\n pop.v.v local:3\n push.v local:3\n ret.v",
       10, VMF_LOCAL_ELEMENT_ADD_LOCAL},
      {fill + " push.v arg:1\n pop.v.v local:3\n push.v local:3\n" + atIndex +
           " push.v local:1[]\n sub.v.v\n pop.v.v local:2\n push.v local:2\n push.v local:3\n add.v.v\n ret.v",
       10, VMF_LOCAL_ELEMENT_SUB_LOCAL},
      {fill + " push.v arg:1\n pop.v.v local:9\n push.v local:9\n" + atIndex +
           " push.v local:1[]\n mul.v.v\n pop.v.v local:2\n push.v local:2\n ret.v",
       10, VMF_LOCAL_ELEMENT_MUL_LOCAL},
      // The element compared with 15 kept in a local, and the branch (above
      // it: bt; equal: bf, element 1 the value of argument 1).
      {fill + " push.i 15\n conv.i.v\n pop.v.v local:2\n" + atIndex +
           " push.v local:1[]\n push.v local:2\n set.v.v 6\n bt above\n push.i 0\n ret.v\n above:\n push.i 1\n ret.v",
       11, VMF_VAR_ELEMENT_SET_BRANCH + 5},
      {fill + " push.v arg:1\n push.i 1\n pop.v.v local:1[]\n push.i 5\n conv.i.v\n pop.v.v local:2\n" + atIndex +
           " push.v local:1[]\n push.v local:2\n set.v.v 3\n bf other\n push.i 1\n ret.v\n other:\n push.i 0\n ret.v",
       14, VMF_VAR_ELEMENT_SET_BRANCH + 2},
      // The same with argument 1 kept in local 2 (equal: bt), and with local
      // 1 and local 2 both holding argument 1 (above: bt). An index that is
      // no int32 (outside its range, not a number) is the read's "no index":
      // the whole of local 1 is compared, an array by identity (the same
      // array is not above itself; another array, whose order is the one of
      // the addresses, is only told equal or not).
      {equalToArg, 10, VMF_VAR_ELEMENT_SET_BRANCH + 2},
      {argAboveItself, 4, VMF_VAR_ELEMENT_SET_BRANCH + 5},
      // The element compared with a constant: equal to an int one (element 1
      // holds argument 1), below a made real one.
      {fill + " push.v arg:1\n push.i 1\n pop.v.v local:1[]\n" + atIndex +
           " push.v local:1[]\n pushi.e 20\n set.v.i 3\n bt same\n push.i 0\n conv.i.v\n ret.v\n same:\n push.i 1\n"
           " conv.i.v\n ret.v",
       11, VMF_VAR_ELEMENT_K_SET_BRANCH + 2},
      {fill + atIndex + " push.v local:1[]\n push.d 15.5\n conv.d.v\n set.v.v 1\n bf no\n push.i 1\n conv.i.v\n ret.v\n"
                        " no:\n push.i 0\n conv.i.v\n ret.v",
       8, VMF_VAR_ELEMENT_K_SET_BRANCH},
      // The sum stored into the local array itself, read at an index in a local
      // past the fixed slots.
      {fill + " push.v arg:0\n pop.v.v local:9\n push.v arg:1\n push.v local:9\n conv.v.i\n push.v local:1[]\n add.v.v\n"
              " pop.v.v local:1\n push.v local:1\n ret.v",
       11, VMF_VAR_ELEMENT_ADD_LOCAL},
      // Local 1 holds argument 1 itself: a read of a value that is no array, or
      // of an array another owner holds; a store into that array, which local
      // 2 holds too (the store's copy is local 1's own: local 2 still reads 1).
      {"push.v arg:1\n pop.v.v local:1\n" + atIndex + " push.v local:1[]\n ret.v", 2, VMF_VAR_ELEMENT},
      {"push.v arg:1\n pop.v.v local:1\n push.v arg:1\n pop.v.v local:2\n push.d 0.5\n conv.d.v\n" + atIndex +
           " pop.v.v local:1[]\n push.i 0\n push.v local:2[]\n push.i 0\n push.v local:1[]\n add.v.v\n ret.v",
       7, VMF_POP_ELEMENT},
  };
  // The array [1, 2] of another owner.
  auto foreign = [] {
    RValue v;
    RValue_SetUndefined(&v);
    v.pArray = Array_Create();
    v.kind = VALUE_ARRAY;
    Array_Resize(v.pArray, 2);
    RValue_SetReal(&v.pArray->m_items[0], 1);
    RValue_SetReal(&v.pArray->m_items[1], 2);
    v.pArray->m_owner = 777;
    return v;
  };
  // In range, truncated toward zero, negative, past the end (by one, by a
  // few), outside the int32 range, not a number, and no real at all.
  const std::vector<std::function<RValue()>> indexes = {
      [] { return RValue_MakeReal(0); },           [] { return RValue_MakeReal(1); },
      [] { return RValue_MakeReal(1.9); },         [] { return RValue_MakeReal(-0.5); },
      [] { return RValue_MakeReal(-1); },          [] { return RValue_MakeReal(2); },
      [] { return RValue_MakeReal(6); },           [] { return RValue_MakeReal(2147483648.0); },
      [] { return RValue_MakeReal(-2147483649.0); }, [] { return RValue_MakeReal(-1e300); },
      [] { return RValue_MakeReal(std::nan("")); }, [] { return RValue_MakeReal(INFINITY); },
      [] { return I32(1); },                       [&] { return Text("ab"); },
      [] { return Undef(); },
  };
  // The array [1, 2] of no owner, that no write may change.
  auto immutable = [&foreign] {
    RValue v = foreign();
    v.pArray->m_owner = 0;
    v.pArray->m_arrayFlags |= ARRAY_FLAG_IMMUTABLE;
    return v;
  };
  const std::vector<std::function<RValue()>> values = {[] { return RValue_MakeReal(5); }, [&] { return Text("cd"); },
                                                       foreign, immutable};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    for (size_t i = 0; i < indexes.size(); ++i)
      for (size_t v = 0; v < values.size(); ++v) {
        SCOPED_TRACE("index " + std::to_string(i) + ", value " + std::to_string(v));
        SetConnected(false);
        const std::string prepared = outcome(c.program, {indexes[i](), values[v]()});
        SetConnected(true);
        const std::string checked = outcome(c.program, {indexes[i](), values[v]()});
        EXPECT_EQ(prepared, checked);
      }
    ExpectDecodedAs(c.program, c.index, c.kind);
  }
  // An index that is no int32 (a real outside its range, or not a number)
  // is the read's "no index": the whole variable is compared, two arrays by
  // identity; another array is not equal, the same array is not above
  // itself. An index past either end is reported.
  for (bool checked : {false, true}) {
    SetConnected(checked);
    for (double at : {double(INFINITY), -double(INFINITY), std::nan(""), 2147483648.0}) {
      SCOPED_TRACE(std::to_string(at) + (checked ? " checked" : " prepared"));
      EXPECT_EQ(outcome(equalToArg, {RValue_MakeReal(at), immutable()}), "kind 0 value 0 / <no error>");
      EXPECT_EQ(outcome(argAboveItself, {RValue_MakeReal(at), immutable()}), "kind 0 value 0 / <no error>");
      EXPECT_EQ(outcome(argAboveItself, {RValue_MakeReal(at), foreign()}), "kind 0 value 0 / <no error>");
    }
    EXPECT_EQ(outcome(equalToArg, {RValue_MakeReal(0), RValue_MakeReal(10)}), "kind 0 value 1 / <no error>");
    EXPECT_EQ(outcome(argAboveItself, {RValue_MakeReal(2), immutable()}).rfind(
                  " / Push :: Execution Error - Variable Index [2] out of range [2]", 0),
              0u);
    EXPECT_EQ(outcome(equalToArg, {RValue_MakeReal(-1), immutable()}).rfind(
                  " / Push :: Execution Error - Variable Index [-1] out of range [2]", 0),
              0u);
  }
  SetConnected(false);
  // The store's copy leaves the other owner's array as it was; the grown array
  // reads its new element.
  EXPECT_EQ(Outcome(cases.back().program, {RValue_MakeReal(0), foreign()}), "kind 0 value 1.5 / <no error>");
  EXPECT_EQ(Outcome(cases[3].program, {RValue_MakeReal(6), RValue_MakeReal(5)}), "kind 0 value 10.5 / <no error>");
  // A string stored at a negative index: the error, and the string released
  // once; the checked loop's store reports it as well (it used to store
  // nothing and say nothing).
  for (bool checked : {false, true}) {
    SetConnected(checked);
    EXPECT_EQ(Outcome(cases[5].program, {RValue_MakeReal(-1), Text("cd")})
                  .rfind(" / Pop :: Execution Error - Variable Index [-1] out of range [2]", 0),
              0u);
  }
  SetConnected(false);
}

// (arg): a switch of three cases that never hold, 5,000 times (five
// branches a round), then the count plus arg.
const char* const kCaseChainLoop =
    "push.i 0\n conv.i.v\n pop.v.v local:1\n loop:\n push.v local:1\n push.i 5000\n conv.i.v\n"
    " set.v.v 1\n bf done\n push.v local:1\n dup.v 0\n push.i -1\n conv.i.v\n set.v.v 3\n bt hit\n"
    " dup.v 0\n push.i -2\n conv.i.v\n set.v.v 3\n bt hit\n dup.v 0\n push.i -3\n conv.i.v\n"
    " set.v.v 3\n bt hit\n popz.v\n push.v local:1\n push.i 1\n conv.i.v\n add.v.v\n"
    " pop.v.v local:1\n b loop\n hit:\n popz.v\n push.i 99\n conv.i.v\n ret.v\n"
    " done:\n push.v local:1\n push.v arg:0\n add.v.v\n ret.v";

TEST_F(VMCheckedTest, EveryDecodedShapeGivesTheSameOutcomeInBothLoops) {
  // Each program starts the shape named beside it at the instruction given
  // (checked below against the block's decoded steps), and runs it on plain
  // reals, on values of other kinds (the instructions then run one by one)
  // and on reals whose comparison is decided by the epsilon or a NaN.
  struct Case {
    std::string program;
    int32_t index;  // the instruction that starts the shape
    uint8_t kind;
  };
  const std::string yesNo = "\n push.i 0\n conv.i.v\n ret.v\n yes:\n push.i 1\n conv.i.v\n ret.v";
  std::vector<Case> cases;
  for (int k = 1; k <= 6; ++k) {
    const std::string set = "set.v.v " + std::to_string(k);
    for (const char* branch : {"bt", "bf"}) {
      // Two variables; a value and a variable; a value and a constant.
      cases.push_back({"push.v arg:0\n push.v arg:1\n " + set + "\n " + branch + " yes" + yesNo, 0,
                       uint8_t(VMF_VAR_VAR_SET_BRANCH + k - 1)});
      cases.push_back({"push.v arg:0\n push.v arg:1\n add.v.v\n push.v arg:1\n " + set + "\n " + branch + " yes" +
                           yesNo,
                       3, uint8_t(VMF_VALUE_VAR_SET_BRANCH + k - 1)});
      cases.push_back({"push.v arg:0\n push.v arg:1\n add.v.v\n push.v arg:1\n push.v arg:0\n mul.v.v\n " + set +
                           "\n " + branch + " yes" + yesNo,
                       6, uint8_t(VMF_SET_BRANCH + k - 1)});
      cases.push_back({"push.v arg:0\n push.v arg:1\n add.v.v\n push.i 5\n conv.i.v\n " + set + "\n " + branch +
                           " yes" + yesNo,
                       3, uint8_t(VMF_K_SET_BRANCH + k - 1)});
      // A local (set from the argument, and one never set) and an argument.
      cases.push_back({"push.v arg:0\n pop.v.v local:1\n push.v local:1\n push.v arg:1\n " + set + "\n " + branch +
                           " yes" + yesNo,
                       2, uint8_t(VMF_VAR_VAR_SET_BRANCH + k - 1)});
      cases.push_back({"push.v local:2\n push.v arg:1\n " + set + "\n " + branch + " yes" + yesNo, 0,
                       uint8_t(VMF_VAR_VAR_SET_BRANCH + k - 1)});
      // A value and a local (set from the argument, and one never set).
      cases.push_back({"push.v arg:0\n pop.v.v local:1\n push.v arg:1\n push.v arg:0\n add.v.v\n push.v local:1\n " +
                           set + "\n " + branch + " yes" + yesNo,
                       5, uint8_t(VMF_VALUE_VAR_SET_BRANCH + k - 1)});
      cases.push_back({"push.v arg:0\n push.v arg:1\n add.v.v\n push.v local:2\n " + set + "\n " + branch + " yes" +
                           yesNo,
                       3, uint8_t(VMF_VALUE_VAR_SET_BRANCH + k - 1)});
      // A local (set from the argument, and one never set) and a constant.
      cases.push_back({"push.v arg:0\n pop.v.v local:1\n push.v local:1\n push.i 3\n conv.i.v\n " + set + "\n " +
                           branch + " yes" + yesNo,
                       2, uint8_t(VMF_VAR_K_SET_BRANCH + k - 1)});
      cases.push_back({"push.v local:2\n push.d 2.5\n conv.d.v\n " + set + "\n " + branch + " yes" + yesNo, 0,
                       uint8_t(VMF_VAR_K_SET_BRANCH + k - 1)});
      // A switch's case test: the value kept, and given back on either way.
      cases.push_back({"push.v arg:0\n push.v arg:1\n add.v.v\n dup.v 0\n push.i 5\n conv.i.v\n " + set + "\n " +
                           branch + " yes\n push.i 10\n conv.i.v\n add.v.v\n ret.v\n yes:\n ret.v",
                       3, uint8_t(VMF_DUP_K_SET_BRANCH + k - 1)});
    }
  }
  // A chain of case tests run as one: a case that holds at its start, in the
  // middle, by the epsilon, none (NaN), and the chain left for a test of
  // another kind that holds (infinity).
  {
    std::string chain = "push.v arg:0\n push.v arg:1\n add.v.v";
    for (const char* test : {"push.i 5\n conv.i.v\n set.v.v 3\n bt c5", "push.i 6\n conv.i.v\n set.v.v 3\n bt c6",
                             "push.i 10\n conv.i.v\n set.v.v 3\n bt c10", "push.d 9.5\n conv.d.v\n set.v.v 5\n bt big"})
      chain += std::string("\n dup.v 0\n ") + test;
    chain += "\n push.i 1000\n conv.i.v\n add.v.v\n ret.v";
    for (const char* label : {"c5", "c6", "c10", "big"})
      chain += std::string("\n ") + label + ":\n push.i " + std::to_string(std::strlen(label)) +
               "\n conv.i.v\n sub.v.v\n ret.v";
    cases.push_back({chain, 3, uint8_t(VMF_DUP_K_SET_BRANCH + 2)});
  }
  // A switch of three cases that never hold, 5,000 times: the 4096th branch
  // falls inside the chain as well as on the loop's own branches.
  cases.push_back({kCaseChainLoop, 9, uint8_t(VMF_DUP_K_SET_BRANCH + 2)});
  // A local against an argument, and a real constant.
  cases.push_back({"push.v arg:0\n pop.v.v local:1\n push.v local:1\n push.v arg:1\n set.v.v 2\n bt yes" + yesNo, 2,
                   uint8_t(VMF_VAR_VAR_SET_BRANCH + 1)});
  cases.push_back({"push.v arg:0\n push.v arg:1\n mul.v.v\n push.d 2.5\n conv.d.v\n set.v.v 3\n bf yes" + yesNo, 3,
                   uint8_t(VMF_K_SET_BRANCH + 2)});
  // A local pushed: set from either argument (a string twice, its copies
  // dropped), and one never set.
  cases.push_back({"push.v arg:0\n pop.v.v local:1\n push.v local:1\n push.v arg:1\n add.v.v\n ret.v", 2,
                   VMF_PUSH_VAR});
  cases.push_back({"push.v arg:1\n pop.v.v local:1\n push.v local:1\n popz.v\n push.v local:1\n push.v arg:0\n"
                   " add.v.v\n ret.v",
                   2, VMF_PUSH_VAR});
  cases.push_back({"push.v local:3\n push.v arg:0\n add.v.v\n ret.v", 0, VMF_PUSH_VAR});
  // A local counted up, down or scaled in place, and constants pushed.
  const char* ops[] = {"add.v.v", "sub.v.v", "mul.v.v"};
  for (int op = 0; op < 3; ++op) {
    cases.push_back({"push.v arg:0\n push.v arg:1\n add.v.v\n pushim -3\n conv.i.v\n " + std::string(ops[op]) +
                         "\n ret.v",
                     3, uint8_t(VMF_K_ADD + op)});
    cases.push_back({"push.v arg:0\n pop.v.v local:1\n push.v local:1\n push.i 2\n conv.i.v\n " +
                         std::string(ops[op]) + "\n pop.v.v local:1\n push.v local:1\n ret.v",
                     2, uint8_t(VMF_VAR_K_ADD_STORE + op)});
    cases.push_back({"push.v local:2\n push.i 2\n conv.i.v\n " + std::string(ops[op]) +
                         "\n pop.v.v local:2\n push.v local:2\n ret.v",
                     0, uint8_t(VMF_VAR_K_ADD_STORE + op)});
    // A local and a constant, the result left on the stack (and of a local never set).
    cases.push_back({"push.v arg:1\n pop.v.v local:1\n push.v local:1\n push.i 2\n conv.i.v\n " +
                         std::string(ops[op]) + "\n ret.v",
                     2, uint8_t(VMF_VAR_K_ADD + op)});
    cases.push_back({"push.v local:4\n push.i 2\n conv.i.v\n " + std::string(ops[op]) + "\n ret.v", 0,
                     uint8_t(VMF_VAR_K_ADD + op)});
    // The value beneath and an argument, and a local (set from an argument,
    // then one never set), the result in the value's place: two in a row.
    cases.push_back({"push.v arg:0\n push.v arg:1\n " + std::string(ops[op]) + "\n push.i 1\n conv.i.v\n add.v.v\n ret.v",
                     1, uint8_t(VMF_VALUE_VAR_ADD + op)});
    cases.push_back({"push.v arg:1\n pop.v.v local:1\n push.v arg:0\n push.v local:1\n " + std::string(ops[op]) +
                         "\n push.v arg:1\n sub.v.v\n push.i 2\n conv.i.v\n mul.v.v\n ret.v",
                     3, uint8_t(VMF_VALUE_VAR_ADD + op)});
    cases.push_back({"push.v arg:0\n push.v local:3\n " + std::string(ops[op]) + "\n push.i 2\n conv.i.v\n mul.v.v\n ret.v",
                     1, uint8_t(VMF_VALUE_VAR_ADD + op)});
    // Two values, the result stored into a local (over a number, over a string).
    cases.push_back({"push.v arg:0\n push.v arg:1\n " + std::string(ops[op]) + "\n pop.v.v local:1\n push.v local:1\n ret.v",
                     2, uint8_t(VMF_ADD_STORE + op)});
    cases.push_back({"push.v arg:1\n pop.v.v local:1\n push.v arg:1\n push.v arg:0\n " + std::string(ops[op]) +
                         "\n pop.v.v local:1\n push.v local:1\n ret.v",
                     4, uint8_t(VMF_ADD_STORE + op)});
  }
  // Mod: of a variable and a constant, of the value beneath and a constant,
  // of two values, by a difference that is 0 for equal inputs; and each
  // arithmetic of a variable and a constant stored into another local (one
  // never set, one over what the argument put there), and mod stored back.
  const char* withMod[] = {"add.v.v", "sub.v.v", "mul.v.v", "mod.v.v"};
  cases.push_back({"push.v arg:0\n push.i 3\n conv.i.v\n mod.v.v\n ret.v", 0, VMF_VAR_K_MOD});
  cases.push_back({"push.v arg:0\n push.v arg:1\n add.v.v\n pushim -3\n conv.i.v\n mod.v.v\n ret.v", 3, VMF_K_MOD});
  cases.push_back({"push.v arg:0\n push.v arg:1\n mod.v.v\n ret.v", 2, VMF_MOD});
  cases.push_back({"push.v arg:0\n push.v arg:1\n push.v arg:0\n sub.v.v\n mod.v.v\n ret.v", 4, VMF_MOD});
  for (int op = 0; op < 4; ++op) {
    cases.push_back({"push.v arg:0\n push.i 2\n conv.i.v\n " + std::string(withMod[op]) +
                         "\n pop.v.v local:1\n push.v local:1\n ret.v",
                     0, uint8_t(VMF_VAR_K_ADD_LOCAL + op)});
    cases.push_back({"push.v arg:1\n pop.v.v local:1\n push.v arg:0\n push.i 2\n conv.i.v\n " +
                         std::string(withMod[op]) + "\n pop.v.v local:1\n push.v local:1\n ret.v",
                     2, uint8_t(VMF_VAR_K_ADD_LOCAL + op)});
  }
  cases.push_back({"push.v arg:0\n pop.v.v local:1\n push.v local:1\n push.i 3\n conv.i.v\n mod.v.v\n pop.v.v local:1\n"
                   " push.v local:1\n ret.v",
                   2, VMF_VAR_K_MOD_LOCAL});
  // The add under the script-object rules (modes 1 and 2), and a local added
  // to itself and stored over itself (one string, three references).
  for (const std::string mode : {" 1", " 2"})
    cases.push_back({"push.v arg:1\n pop.v.v local:1\n push.v arg:1\n push.v arg:0\n add.v.v" + mode +
                         "\n pop.v.v local:1\n push.v local:1\n ret.v",
                     4, VMF_ADD_STORE});
  cases.push_back({"push.v arg:0\n pop.v.v local:1\n push.v local:1\n push.v local:1\n add.v.v\n pop.v.v local:1\n"
                   " push.v local:1\n ret.v",
                   4, VMF_ADD_STORE});
  cases.push_back({"push.i 7\n conv.i.v\n push.v arg:0\n add.v.v\n ret.v", 0, VMF_PUSH_REAL});
  // A constant stored into a local: over whatever the argument put there, and
  // into one not made yet.
  cases.push_back({"push.v arg:1\n pop.v.v local:1\n push.i 4\n conv.i.v\n pop.v.v local:1\n push.v local:1\n"
                   " push.v arg:0\n add.v.v\n ret.v",
                   2, VMF_K_STORE_LOCAL});
  cases.push_back({"push.d 2.5\n conv.d.v\n pop.v.v local:2\n push.v arg:0\n push.v local:2\n mul.v.v\n ret.v", 0,
                   VMF_K_STORE_LOCAL});
  // A value dropped (a string, an undefined and an int32 too).
  cases.push_back({"push.v arg:1\n push.v arg:0\n popz.v\n push.v arg:0\n popz.v\n ret.v", 2, VMF_POPZ});
  // An element of a local array at an argument's index (the array [arg:1, 5];
  // an index that is no int32 reads the whole array, kept in local 2).
  cases.push_back({"push.v arg:1\n push.i 0\n pop.v.v local:1[]\n push.i 5\n conv.i.v\n push.i 1\n pop.v.v local:1[]\n"
                   " push.v arg:0\n conv.v.i\n push.v local:1[]\n pop.v.v local:2\n push.i 1\n push.v local:1[]\n"
                   " push.v local:2\n add.v.v\n ret.v",
                   7, VMF_VAR_ELEMENT_LOCAL});
  // A value stored into an element at an index computed from an argument.
  cases.push_back({"push.i 1\n conv.i.v\n push.i 1\n pop.v.v local:1[]\n push.v arg:1\n push.v arg:0\n push.i 1\n"
                   " conv.i.v\n sub.v.v\n conv.v.i\n pop.v.v local:1[]\n push.i 0\n push.v local:1[]\n ret.v",
                   9, VMF_POP_ELEMENT});
  // Stores into a local: of a plain value, over a string, of a string.
  cases.push_back({"push.v arg:0\n pop.v.v local:1\n push.v local:1\n ret.v", 1, VMF_POP_LOCAL});
  cases.push_back({"push.v arg:1\n pop.v.v local:1\n push.v arg:0\n pop.v.v local:1\n push.v local:1\n ret.v", 3,
                   VMF_POP_LOCAL});
  // A jump, and a loop of 5,000 rounds whose branches meet the 4096th one.
  cases.push_back({"b over\n push.i 1\n conv.i.v\n ret.v\n over:\n push.v arg:0\n ret.v", 0, VMF_JUMP});
  cases.push_back({"push.i 0\n conv.i.v\n pop.v.v local:1\n loop:\n push.v local:1\n push.i 5000\n conv.i.v\n"
                   " set.v.v 1\n bf done\n push.v local:1\n push.i 1\n conv.i.v\n add.v.v\n pop.v.v local:1\n"
                   " b loop\n done:\n push.v local:1\n push.v arg:0\n add.v.v\n ret.v",
                   13, VMF_JUMP});
  const std::vector<std::function<std::vector<RValue>()>> inputs = {
      [] { return std::vector<RValue>{RValue_MakeReal(2), RValue_MakeReal(3)}; },
      [] { return std::vector<RValue>{RValue_MakeReal(3), RValue_MakeReal(3)}; },
      [] { return std::vector<RValue>{RValue_MakeReal(5), RValue_MakeReal(5.0000000001)}; },
      [] { return std::vector<RValue>{RValue_MakeReal(std::nan("")), RValue_MakeReal(1)}; },
      [] { return std::vector<RValue>{RValue_MakeReal(INFINITY), RValue_MakeReal(INFINITY)}; },
      [] { return std::vector<RValue>{I32(4), RValue_MakeReal(-0.5)}; },
      [&] { return std::vector<RValue>{Text("ab"), RValue_MakeReal(1)}; },
      [&] { return std::vector<RValue>{RValue_MakeReal(1), Text("cd")}; },
      [] { return std::vector<RValue>{RValue_MakeReal(1), Undef()}; },
      [&] { return std::vector<RValue>{Text("ab"), Text("cde")}; },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    for (size_t i = 0; i < inputs.size(); ++i) {
      SCOPED_TRACE("inputs " + std::to_string(i));
      ExpectSameInBothLoops(c.program, inputs[i]);
    }
    ExpectDecodedAs(c.program, c.index, c.kind);
  }
  SetConnected(false);
  // The loop's count comes back whole from the steps.
  EXPECT_EQ(Outcome(cases.back().program, inputs[0]()), "kind 0 value 5002 / <no error>");
}

// A switch on whole-number cases (a chain of tests decoded as one table) and
// its breaks (a jump to the popz of the switch value), under epsilons narrow
// and wide, on values that meet a case, miss them inside and outside their
// range, or are no whole number (each test then runs in turn): the same
// outcome in both loops, and the same count of branches run, also where the
// 4096th branch falls inside a chain or on a break.
TEST_F(VMCheckedTest, CaseChainsGiveTheSameOutcomeAndBranchesInBothLoops) {
  // (arg:0) switch over 6, -1, 5, 6 again, 12; each case, and the default
  // (arg:1), sets local 1; every way out breaks to the popz.
  // (The same switch over the constants pushed: case c sets 10 * (c + 1).)
  const auto switchOver = [](const std::vector<std::string>& constants, const std::string& test = " set.v.v 3\n bt") {
    std::string out = "push.v arg:0\n";
    for (size_t c = 0; c < constants.size(); ++c)
      out += " dup.v 0\n " + constants[c] + "\n" + test + " c" + std::to_string(c) + "\n";
    out += " b other\n";
    for (size_t c = 0; c < constants.size(); ++c)
      out += " c" + std::to_string(c) + ":\n push.i " + std::to_string(10 * (c + 1)) +
             "\n conv.i.v\n pop.v.v local:1\n b end\n";
    return out + " other:\n push.v arg:1\n pop.v.v local:1\n b end\n end:\n popz.v\n push.v local:1\n ret.v";
  };
  const auto whole = [](int n) { return "push.i " + std::to_string(n) + "\n conv.i.v"; };
  const auto real = [](const std::string& d) { return "push.d " + d + "\n conv.d.v"; };
  const std::string cases = switchOver({whole(6), whole(-1), whole(5), whole(6), whole(12)});
  // Chains past the scanned ones: of whole numbers (a table), and of
  // fractions (tests in turn); one of an infinite constant, one of few
  // fractions and a whole number.
  std::vector<std::string> wideWholes, wideFractions;
  for (int c : {6, -1, 5, 6, 12, 3, 8, 0, 2, 9, -4}) wideWholes.push_back(whole(c));
  for (const char* c : {"0.5", "6", "1.5", "5.000001", "2.5", "11.6", "3.5", "4.5", "-1"}) wideFractions.push_back(real(c));
  const std::string wide = switchOver(wideWholes), fractions = switchOver(wideFractions);
  const std::string infinite = switchOver({whole(5), real("inf"), whole(6)});
  const std::string few = switchOver({real("11.6"), whole(12), real("5.5")});
  // The same cases as tests of inequality, on a value computed (arg:0 + 0).
  std::string unequal = switchOver({whole(6), whole(-1), real("5.5"), whole(6)}, " set.v.v 4\n bf");
  unequal.insert(unequal.find('\n') + 1, " push.i 0\n conv.i.v\n add.v.v\n");
  // (arg): i mod 4 switched on over 3, 1, 2, 5,000 times, each case and the
  // miss breaking; then the count plus arg.
  std::string loop =
      "push.i 0\n conv.i.v\n pop.v.v local:1\n loop:\n push.v local:1\n push.i 5000\n conv.i.v\n set.v.v 1\n"
      " bf done\n push.v local:1\n push.i 4\n conv.i.v\n mod.v.v\n";
  for (int c : {3, 1, 2})
    loop += " dup.v 0\n push.i " + std::to_string(c) + "\n conv.i.v\n set.v.v 3\n bt hit" + std::to_string(c) + "\n";
  loop += " b next\n hit3:\n push.i 3\n conv.i.v\n pop.v.v local:3\n b next\n hit1:\n b next\n hit2:\n push.i 2\n"
          " conv.i.v\n pop.v.v local:3\n b next\n next:\n popz.v\n push.v local:1\n"
          " push.i 1\n conv.i.v\n add.v.v\n pop.v.v local:1\n b loop\n done:\n push.v local:1\n push.v arg:0\n"
          " add.v.v\n ret.v";
  const std::vector<std::function<RValue()>> values = {
      [] { return Real(6); },        [] { return Real(-1); },         [] { return Real(5); },
      [] { return Real(12); },       [] { return Real(7); },          [] { return Real(-100); },
      [] { return Real(1e12); },     [] { return Real(-0.0); },       [] { return Real(5.5); },
      [] { return Real(5.000001); }, [] { return Real(11.6); },       [] { return Real(std::nan("")); },
      [] { return Real(INFINITY); }, [] { return Real(-INFINITY); },  [] { return Real(1e308); },
      [] { return Real(-4); },       [] { return Real(9); },          [] { return Real(0.5); },
      [] { return I32(6); },         [] { return I64(12); },
      [&] { return Text("6"); },     [&] { return Text("x"); },       [] { return Undef(); }};
  // The same switch on a local that holds the value, and a switch of two
  // tests (no table), one of a fraction, on the argument pushed.
  const std::string onLocal = "push.v arg:0\n pop.v.v local:2\n push.v local:2\n" + cases.substr(cases.find('\n') + 1);
  const std::string twoTests =
      "push.v arg:0\n dup.v 0\n push.d 5.5\n conv.d.v\n set.v.v 3\n bt half\n dup.v 0\n push.i 6\n conv.i.v\n"
      " set.v.v 3\n bt six\n popz.v\n push.v arg:1\n ret.v\n half:\n popz.v\n push.i 1\n conv.i.v\n ret.v\n six:\n"
      " popz.v\n push.i 2\n conv.i.v\n ret.v";
  const double narrow = g_MathEpsilon;
  for (const double epsilon : {narrow, 0.75, 1e-11}) {
    g_MathEpsilon = epsilon;
    for (const std::string& program : {cases, loop, onLocal, twoTests, wide, fractions, infinite, few, unequal})
      for (size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE("epsilon " + std::to_string(epsilon) + ", value " + std::to_string(i) + "\n" + program);
        std::string outcomes[2];
        uint32_t branches[2];
        for (int checked = 0; checked < 2; ++checked) {
          SetConnected(checked == 1);
          const uint32_t before = g_BranchCounter;
          outcomes[checked] = Outcome(program, {values[i](), Real(-7)});
          branches[checked] = g_BranchCounter - before;
        }
        SetConnected(false);
        EXPECT_EQ(outcomes[0], outcomes[1]);
        EXPECT_EQ(branches[0], branches[1]);
      }
  }
  g_MathEpsilon = narrow;
  // The first of two tests of the same constant holds; a miss in range runs the default.
  EXPECT_EQ(Outcome(cases, {Real(6), Real(-7)}), "kind 0 value 10 / <no error>");
  EXPECT_EQ(Outcome(cases, {Real(12), Real(-7)}), "kind 0 value 50 / <no error>");
  EXPECT_EQ(Outcome(cases, {Real(7), Real(-7)}), "kind 0 value -7 / <no error>");
  EXPECT_EQ(Outcome(loop, {Real(1), Real(0)}), "kind 0 value 5001 / <no error>");
  EXPECT_EQ(Outcome(onLocal, {Real(-1), Real(-7)}), "kind 0 value 20 / <no error>");
  EXPECT_EQ(Outcome(twoTests, {Real(5.5), Real(-7)}), "kind 0 value 1 / <no error>");
  const std::vector<std::tuple<const std::string*, double, int>> held = {
      {&wide, -4, 110},     {&wide, 6, 10},     {&wide, 1, -7},          {&fractions, 5.000001, 40},
      {&fractions, 6, 20},  {&infinite, INFINITY, 20}, {&infinite, 6, 30}, {&few, 11.6, 10},
      {&few, 5.5, 30},      {&few, 12, 20},     {&unequal, 5.5, 30},     {&unequal, 6, 10}};
  for (const auto& [program, value, expected] : held)
    EXPECT_EQ(Outcome(*program, {Real(value), Real(-7)}), "kind 0 value " + std::to_string(expected) + " / <no error>")
        << *program << "\nat " << value;
  ExpectDecodedAs(cases, 0, VMF_PUSH_VAR_CASES);
  ExpectDecodedAs(onLocal, 2, VMF_PUSH_VAR_CASES);
  ExpectDecodedAs(twoTests, 0, VMF_PUSH_VAR_CASES);
  ExpectDecodedAs(cases, 1, uint8_t(VMF_DUP_K_SET_BRANCH + 2));
  ExpectDecodedAs(unequal, 4, uint8_t(VMF_DUP_K_SET_BRANCH + 3));
  ExpectDecodedAs(cases, 30, VMF_JUMP_POPZ);
  ExpectDecodedAs(cases, 27, VMF_K_STORE_LOCAL_BREAK);
  ExpectDecodedAs(cases, 26, VMF_JUMP);
  // A bounded run of the loop ends at the same branch, whichever of a
  // round's (a case test, a stored constant's break, the loop's) uses it up.
  for (uint32_t start = 0; start < 7; ++start) {
    std::string outcomes[2];
    for (const bool checked : {false, true}) {
      SetConnected(checked);
      g_BranchCounter = start;
      {
        VMBranchBudgetScope budget(10000);
        outcomes[checked] = Outcome(loop, {Real(0), Real(0)});
      }
      outcomes[checked] += " after " + std::to_string(g_BranchCounter);
    }
    EXPECT_EQ(outcomes[0], outcomes[1]) << "from " << start;
    EXPECT_NE(outcomes[0].find("instruction budget"), std::string::npos) << outcomes[0];
  }
  SetConnected(false);
}

// Counting loops whose step (a local by a constant, stored back) jumps to the
// test of that local against a constant, of each kind, counting up and down,
// started from values that run many rounds, none, one, no whole number, or
// another type (a string's add is an error): the same outcome and count of
// branches in both loops, also where the 4096th branch falls on the step's
// jump or on its test; a test of another local leaves the step its own.
TEST_F(VMCheckedTest, CountingLoopsGiveTheSameOutcomeAndBranchesInBothLoops) {
  struct Loop {
    int kind;
    const char* op;
    int limit;
  };
  // (arg:0) the start; local 2 counts the rounds, at most 6,000; gives
  // rounds * 100000 + the counter.
  const auto program = [](const Loop& l, int tested) {
    return "push.v arg:0\n pop.v.v local:1\n push.i 0\n conv.i.v\n pop.v.v local:2\n push.i 0\n conv.i.v\n"
           " pop.v.v local:3\n top:\n push.v local:" + std::to_string(tested) + "\n push.i " +
           std::to_string(l.limit) + "\n conv.i.v\n set.v.v " + std::to_string(l.kind) +
           "\n bf done\n push.v local:2\n push.i 6000\n conv.i.v\n set.v.v 5\n bt done\n push.v local:2\n"
           " push.i 1\n conv.i.v\n add.v.v\n pop.v.v local:2\n push.v local:1\n push.i 1\n conv.i.v\n " + l.op +
           ".v.v\n pop.v.v local:1\n b top\n done:\n push.v local:2\n push.i 100000\n conv.i.v\n mul.v.v\n"
           " push.v local:1\n add.v.v\n ret.v";
  };
  const Loop loops[] = {{1, "add", 5000}, {2, "add", 4500}, {3, "add", 7},     {4, "add", 5000},
                        {5, "sub", -4000}, {6, "sub", 2},   {1, "sub", 5000}, {4, "sub", -3}};
  const std::vector<std::function<RValue()>> starts = {
      [] { return Real(0); },    [] { return Real(7); },         [] { return Real(4999); },
      [] { return Real(-2.5); }, [] { return Real(1e300); },     [] { return Real(std::nan("")); },
      [] { return I32(3); },     [&] { return Text("a"); },      [] { return Undef(); }};
  for (const Loop& l : loops)
    for (const int tested : {1, 3}) {
      const std::string code = program(l, tested);
      for (size_t i = 0; i < starts.size(); ++i) {
        SCOPED_TRACE("start " + std::to_string(i) + "\n" + code);
        std::string outcomes[2];
        uint32_t branches[2];
        for (int checked = 0; checked < 2; ++checked) {
          SetConnected(checked == 1);
          const uint32_t before = g_BranchCounter;
          outcomes[checked] = Outcome(code, {starts[i]()});
          branches[checked] = g_BranchCounter - before;
        }
        SetConnected(false);
        EXPECT_EQ(outcomes[0], outcomes[1]);
        EXPECT_EQ(branches[0], branches[1]);
      }
      ExpectDecodedAs(code, 23, tested == 1 ? uint8_t(l.op[0] == 'a' ? VMF_VAR_K_ADD_STORE_TEST : VMF_VAR_K_SUB_STORE_TEST)
                                            : uint8_t(l.op[0] == 'a' ? VMF_VAR_K_ADD_STORE : VMF_VAR_K_SUB_STORE));
    }
  // A bounded run ends at the same branch, whichever of a round's three
  // (the test, the guard, the step's jump with the test) uses the budget up.
  for (uint32_t start = 0; start < 3; ++start) {
    std::string outcomes[2];
    for (const bool checked : {false, true}) {
      SetConnected(checked);
      g_BranchCounter = start;
      {
        VMBranchBudgetScope budget(10000);
        outcomes[checked] = Outcome(program(loops[0], 1), {Real(0)});
      }
      outcomes[checked] += " after " + std::to_string(g_BranchCounter);
    }
    EXPECT_EQ(outcomes[0], outcomes[1]) << "from " << start;
    EXPECT_NE(outcomes[0].find("instruction budget"), std::string::npos) << outcomes[0];
  }
  SetConnected(false);
  EXPECT_EQ(Outcome(program(loops[0], 1), {Real(0)}), "kind 0 value 500005000 / <no error>");
  EXPECT_EQ(Outcome(program(loops[4], 1), {Real(0)}), "kind 0 value 400095999 / <no error>");
}

// Constants pushed by their own type (pushi.e, push.i, push.d, push.l) and
// read by a typed operation: the steps that take them as a real variable's
// constant give what the typed rules give, and the forms whose rules differ
// (an arithmetic of mode 1, a store that keeps an int64) stay words; and the
// element shapes with the index check a compiler writes inside them.
TEST_F(VMCheckedTest, TypedConstantsGiveTheSameOutcomeInBothLoops) {
  struct Case {
    std::string program;
    int32_t index;
    uint8_t kind;
  };
  const std::string yesNo = "\n pushi.e 0\n pop.v.i local:2\n push.v local:2\n ret.v\n yes:\n push.v arg:0\n ret.v";
  std::vector<Case> cases;
  for (const char* k : {"pushi.e 3", "push.i 70000", "push.d 2.5", "push.l 5000000000"}) {
    const std::string t = k[4] == 'i' ? "i" : std::string(1, k[5]);  // (pushi.e is read as an int32)
    const std::string c = std::string(" ") + k + "\n ";
    for (const char* op : {"add", "sub", "mul"}) {
      const uint8_t at = std::string(op) == "add" ? 0 : std::string(op) == "sub" ? 1 : 2;
      cases.push_back({"push.v arg:0\n" + c + op + ".v." + t + "\n ret.v", 0, uint8_t(VMF_VAR_K_ADD + at)});
      cases.push_back({"push.v arg:0\n pop.v.v local:1\n push.v local:1\n" + c + op + ".v." + t +
                           "\n pop.v.v local:1\n push.v local:1\n ret.v",
                       2, uint8_t(VMF_VAR_K_ADD_STORE + at)});
    }
    for (int kind = 1; kind <= 6; ++kind) {
      const std::string set = "set.v." + t + " " + std::to_string(kind);
      cases.push_back({"push.v arg:0\n" + c + set + "\n bt yes" + yesNo, 0, uint8_t(VMF_VAR_K_SET_BRANCH + kind - 1)});
      cases.push_back({"push.v arg:0\n push.v arg:1\n add.v.v\n" + c + set + "\n bf yes" + yesNo, 3,
                       uint8_t(VMF_K_SET_BRANCH + kind - 1)});
    }
    // A switch's case tests, the typed one between made ones.
    cases.push_back({"push.v arg:0\n dup.v 0\n push.i 2\n conv.i.v\n set.v.v 3\n bt yes\n dup.v 0\n" + c +
                         "set.v." + t + " 3\n bt yes\n dup.v 0\n push.d 5\n conv.d.v\n set.v.v 3\n bt yes\n popz.v" +
                         yesNo,
                     6, uint8_t(VMF_DUP_K_SET_BRANCH + 2)});
    cases.push_back({"push.v arg:0\n" + c + "add.v." + t + " 1\n ret.v", 0, VMF_PUSH_VAR});
    // The value beneath and the constant (of mode 1: a word); mod of a variable and the constant.
    const char* arithmetic[] = {"add", "sub", "mul", "mod"};
    for (int at = 0; at < 4; ++at)
      cases.push_back({"push.v arg:0\n push.v arg:1\n add.v.v\n" + c + arithmetic[at] + ".v." + t + "\n ret.v", 3,
                       uint8_t(VMF_K_ADD + at)});
    cases.push_back({"push.v arg:0\n push.v arg:1\n add.v.v\n" + c + "add.v." + t + " 1\n ret.v", 3, VMF_WORD});
    cases.push_back({"push.v arg:0\n" + c + "mod.v." + t + "\n ret.v", 0, VMF_VAR_K_MOD});
  }
  // Stored into a local: as a real from pop.v.i and pop.v.d, kept an int64 by pop.v.l.
  cases.push_back({"push.v arg:1\n pop.v.v local:1\n pushi.e -7\n pop.v.i local:1\n push.v local:1\n ret.v", 2,
                   VMF_K_STORE_LOCAL});
  cases.push_back({"push.v arg:1\n pop.v.v local:1\n push.d 0.25\n pop.v.d local:1\n push.v local:1\n ret.v", 2,
                   VMF_K_STORE_LOCAL});
  cases.push_back({"push.v arg:1\n pop.v.v local:1\n push.l 5000000000\n pop.v.l local:1\n push.v local:1\n ret.v", 2,
                   VMF_WORD});
  // Elements read and stored at an index that a chkindex checks first (and
  // one it refuses, past the limit, of an array that has it).
  cases.push_back({"push.v arg:1\n push.i 3\n pop.v.v local:1[]\n push.v arg:0\n conv.v.i\n chkindex\n"
                   " push.v local:1[]\n ret.v",
                   3, VMF_VAR_ELEMENT});
  cases.push_back({"push.v arg:1\n push.i 3\n pop.v.v local:1[]\n push.v arg:1\n push.v arg:0\n conv.v.i\n"
                   " chkindex\n pop.v.v local:1[]\n push.i 3\n push.v local:1[]\n ret.v",
                   5, VMF_POP_ELEMENT});
  cases.push_back({"push.v arg:1\n push.i 32000\n pop.v.v local:1[]\n push.i 32000\n conv.i.v\n pop.v.v local:2\n"
                   " push.v local:2\n conv.v.i\n chkindex\n push.v local:1[]\n ret.v",
                   6, VMF_VAR_ELEMENT});
  const std::vector<std::function<std::vector<RValue>()>> inputs = {
      [] { return std::vector<RValue>{RValue_MakeReal(3), RValue_MakeReal(1)}; },
      [] { return std::vector<RValue>{RValue_MakeReal(2.5), RValue_MakeReal(-1)}; },
      [] { return std::vector<RValue>{RValue_MakeReal(2.9999999999), RValue_MakeReal(0)}; },
      [] { return std::vector<RValue>{RValue_MakeReal(5e9), RValue_MakeReal(0)}; },
      [] { return std::vector<RValue>{RValue_MakeReal(std::nan("")), RValue_MakeReal(1)}; },
      [] { return std::vector<RValue>{I32(3), I32(2)}; },
      [] { return std::vector<RValue>{I32(2147483647), I32(1)}; },
      [] { return std::vector<RValue>{I64(5000000000), I64(1)}; },
      [&] { return std::vector<RValue>{Text("3"), Text("ab")}; },
      [] { return std::vector<RValue>{Undef(), RValue_MakeReal(1)}; },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    for (size_t i = 0; i < inputs.size(); ++i) {
      SCOPED_TRACE("inputs " + std::to_string(i));
      ExpectSameInBothLoops(c.program, inputs[i]);
    }
    ExpectDecodedAs(c.program, c.index, c.kind);
  }
}

TEST_F(VMCheckedTest, ABoundedRunEndsAtTheSameBranchInBothLoops) {
  // The count starts at each place of the loop's round, so that the branch
  // that uses the budget up (every 4096th runs its handler) is each of the
  // round's five in turn, three of them case tests of a chain.
  for (uint32_t start = 0; start < 5; ++start) {
    std::string outcomes[2];
    for (const bool checked : {false, true}) {
      SetConnected(checked);
      g_BranchCounter = start;
      {
        VMBranchBudgetScope budget(10000);
        outcomes[checked] = Outcome(kCaseChainLoop, {RValue_MakeReal(0)});
      }
      outcomes[checked] += " after " + std::to_string(g_BranchCounter);
    }
    EXPECT_EQ(outcomes[0], outcomes[1]) << "from " << start;
    EXPECT_NE(outcomes[0].find("instruction budget"), std::string::npos) << outcomes[0];
  }
  SetConnected(false);
}

// A pushed copy of an owned pointer does not own it: dropped or returned, it
// never deletes the pointer, which its one owner, the argument, deletes once.
struct DeleteCounter : OwnedPointer {
  static int deleted;
  ~DeleteCounter() override { ++deleted; }
};
int DeleteCounter::deleted = 0;

TEST_F(VMCheckedTest, PushedCopiesOfAnOwnedPointerNeverOwnItInBothLoops) {
  for (const bool checked : {false, true}) {
    SCOPED_TRACE(checked ? "checked" : "prepared");
    SetConnected(checked);
    DeleteCounter::deleted = 0;
    RValue owned;
    owned.ptr = new DeleteCounter();
    owned.flags = RVALUE_FLAG_OWNED;
    owned.kind = VALUE_PTR;
    RValue r = Run("push.v arg:0\n popz.v\n push.v arg:0\n push.v arg:0\n popz.v\n ret.v", {owned}, 1);
    EXPECT_EQ(r.Kind(), VALUE_PTR);
    EXPECT_EQ(r.flags & RVALUE_FLAG_OWNED, 0u);
    RValue_Free(&r);
    EXPECT_EQ(DeleteCounter::deleted, 1);
  }
  SetConnected(false);
}

TEST_F(VMCheckedTest, EachActivationReadsItsOwnLocalsInBothLoops) {
  // 100001 sums n, n - 1, ..., 0
  // into a local of its own at every depth of a recursion (the same steps
  // reading the locals of each depth); the loop below keeps its sum and count
  // in locals across calls of fib (100000), entered and left the lean way.
  Scripts({{kFib, 1},
           {"push.v arg:0\n pop.v.v local:1\n push.v local:1\n push.i 0\n conv.i.v\n set.v.v 6\n bf done\n"
            " push.v local:1\n push.i 1\n conv.i.v\n sub.v.v\n call 100001 1\n push.v local:1\n add.v.v\n"
            " pop.v.v local:1\n done:\n push.v local:1\n ret.v",
            1}});
  const std::vector<std::pair<std::string, std::string>> programs = {
      {"push.v arg:0\n call 100001 1\n ret.v", "kind 0 value 1275 / <no error>"},
      {"push.i 0\n conv.i.v\n pop.v.v local:1\n push.i 0\n conv.i.v\n pop.v.v local:2\n"
       "loop:\n push.v local:2\n push.i 10\n conv.i.v\n set.v.v 1\n bf done\n"
       " push.v local:2\n push.i 0\n conv.i.v\n add.v.v\n call 100000 1\n push.v local:1\n add.v.v\n pop.v.v local:1\n"
       " push.v local:2\n push.i 1\n conv.i.v\n add.v.v\n pop.v.v local:2\n b loop\n"
       "done:\n push.v local:1\n push.v arg:0\n add.v.v\n ret.v",
       "kind 0 value 138 / <no error>"},
  };
  for (const auto& [program, expected] : programs) {
    SCOPED_TRACE(program);
    SetConnected(false);
    EXPECT_EQ(Outcome(program, {RValue_MakeReal(50)}), expected);
    SetConnected(true);
    EXPECT_EQ(Outcome(program, {RValue_MakeReal(50)}), expected);
  }
}

TEST_F(VMCheckedTest, EachCallReadsOnlyItsOwnLocalsAcrossLeanAndGeneralCallsInBothLoops) {
  // 100000 and 100001 have no locals object of their own (flag 4: entered
  // with none): given 0 they give it back, otherwise 100000 reads local 1 and
  // 100001 stores into local 2 and reads it back. 100002 has no locals at all
  // and returns its argument; 100003 has locals of its own, and doubles its
  // argument through its local 1. The caller sets its locals 1 and 2, calls
  // one with 0 (the general way, which prepares it) and again with 1 (the
  // lean way), and reads its own locals after the returns; the last calls
  // 100003 (the general way) after a lean return.
  const std::string unlessZero = "push.v arg:0\n push.i 0\n conv.i.v\n set.v.v 3\n bt zero\n";
  const std::string zero = "zero:\n push.v arg:0\n ret.v";
  Scripts({{unlessZero + " push.v local:1\n ret.v\n" + zero, 1},
           {unlessZero + " push.i 9\n conv.i.v\n pop.v.v local:2\n push.v local:2\n ret.v\n" + zero, 1},
           {"push.v arg:0\n ret.v", 1},
           {"push.v arg:0\n pop.v.v local:1\n push.v local:1\n push.v local:1\n add.v.v\n ret.v", 1}});
  for (size_t i = 0; i < 2; ++i) m_codes[i]->code.m_argFlags = 4;
  const std::string setLocals = "push.i 3\n conv.i.v\n pop.v.v local:1\n push.i 4\n conv.i.v\n pop.v.v local:2\n";
  const std::string ownLocals = " push.v local:1\n push.v local:2\n add.v.v\n";
  std::vector<std::string> programs;
  for (int id : {100000, 100001, 100002}) {
    const std::string call = " conv.i.v\n call " + std::to_string(id) + " 1\n popz.v\n";
    programs.push_back(setLocals + " push.i 0\n" + call + " push.i 1\n" + call + ownLocals + " ret.v");
  }
  programs.push_back(setLocals + " push.i 0\n conv.i.v\n call 100002 1\n popz.v\n push.i 1\n conv.i.v\n"
                     " call 100002 1\n popz.v\n push.i 10\n conv.i.v\n call 100003 1\n" + ownLocals +
                     " add.v.v\n ret.v");
  const std::vector<std::string> expected = {
      " / Push :: Execution Error - Variable Get -7.<unknown variable>(100001, -2147483648)",
      " / Push :: Execution Error - Variable Get -7.<unknown variable>(100002, -2147483648)",
      "kind 0 value 7 / <no error>",
      "kind 0 value 27 / <no error>",
  };
  for (size_t i = 0; i < programs.size(); ++i) {
    SCOPED_TRACE(programs[i]);
    SetConnected(false);
    EXPECT_EQ(Outcome(programs[i]), expected[i]);
    SetConnected(true);
    EXPECT_EQ(Outcome(programs[i]), expected[i]);
  }
  SetConnected(false);
}

TEST_F(VMCheckedTest, ScriptCallsOfOneToSixArgumentsGiveTheSameOutcomeInBothLoops) {
  // Scripts 100000 + n - 1 add their first and last of n arguments; 100006 +
  // n - 1 give back their last one. The caller passes n arguments, its own
  // two in turn (reals, strings, an undefined: some own what the return
  // releases), calls twice and joins the results; a pushed int32 among the
  // arguments is no value, and the call goes the general way.
  std::vector<std::pair<std::string, int32_t>> scripts;
  for (int n = 1; n <= 6; ++n)
    scripts.push_back({"push.v arg:0\n push.v arg:" + std::to_string(n - 1) + "\n add.v.v\n ret.v", n});
  for (int n = 1; n <= 6; ++n) scripts.push_back({"push.v arg:" + std::to_string(n - 1) + "\n ret.v", n});
  Scripts(scripts);
  std::vector<std::string> programs;
  for (int n = 1; n <= 6; ++n) {
    for (int last : {0, 6}) {
      std::string program;
      for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < n; ++i) program += "push.v arg:" + std::to_string((i + round) % 2) + "\n ";
        program += "call " + std::to_string(100000 + last + n - 1) + " " + std::to_string(n) + "\n ";
        program += round == 0 ? "pop.v.v local:1\n " : "push.v local:1\n add.v.v\n ret.v";
      }
      programs.push_back(program);
    }
  }
  programs.push_back("push.v arg:1\n push.i 3\n push.v arg:0\n call 100002 3\n ret.v");
  programs.push_back("push.i 3\n push.v arg:0\n push.v arg:1\n push.v arg:0\n push.v arg:1\n call 100010 5\n ret.v");
  const std::vector<std::function<std::vector<RValue>()>> inputs = {
      [] { return std::vector<RValue>{RValue_MakeReal(2), RValue_MakeReal(3)}; },
      [&] { return std::vector<RValue>{Text("ab"), RValue_MakeReal(1)}; },
      [&] { return std::vector<RValue>{Text("ab"), Text("cde")}; },
      [] { return std::vector<RValue>{RValue_MakeReal(1), Undef()}; },
  };
  for (const std::string& program : programs) {
    SCOPED_TRACE(program);
    for (size_t i = 0; i < inputs.size(); ++i) {
      SCOPED_TRACE("inputs " + std::to_string(i));
      ExpectSameInBothLoops(program, inputs[i]);
    }
  }
  SetConnected(false);
  // ("cde" + "cde") + ("ab" + "ab"): a string of 10
  EXPECT_EQ(Outcome(programs[4], {Text("ab"), Text("cde")}), "kind 1 value 10 / <no error>");
}

TEST_F(VMCheckedTest, VariablesOfAnObjectOnTheStackGiveTheSameOutcomeInBothLoops) {
  // The object is argument 0; the prepared loop reads and writes a plain
  // value its variable 100001 holds itself, through the stack target -9.
  const std::string read = "push.v arg:0\n push.i -9\n push.v stk:100001\n";
  const std::vector<std::string> programs = {
      read + "ret.v",
      read + "push.i 1\n conv.i.v\n add.v.v\n push.v arg:0\n push.i -9\n pop.v.v stk:100001\n" + read + "ret.v",
      "push.v arg:1\n push.v arg:0\n push.i -9\n pop.v.v stk:100001\n" + read + "ret.v",
      // Another variable (never made), and the target not -9.
      "push.v arg:0\n push.i -9\n push.v stk:100002\n ret.v",
      "push.v arg:1\n push.v arg:0\n push.i -9\n pop.v.v stk:100002\n push.v arg:0\n push.i -9\n"
      " push.v stk:100002\n ret.v",
      "push.v arg:0\n push.i -1\n push.v stk:100001\n ret.v",
      // The object's place taken by a number.
      "push.v arg:1\n push.i -9\n push.v stk:100001\n ret.v",
      // The short form of the target.
      "push.v arg:1\n push.v arg:0\n pushim -9\n pop.v.v stk:100001\n push.v arg:0\n pushim -9\n"
      " push.v stk:100001\n ret.v",
  };
  // The variable's value, made afresh ("none": not made), and argument 1.
  using Make = std::function<RValue()>;
  const Make none;
  const std::vector<std::pair<Make, Make>> cases = {
      {[] { return Real(2.5); }, [] { return Real(4); }},
      {[] { return I32(3); }, [] { return Str("q"); }},
      {[] { return Str("ab"); }, [] { return Real(1); }},
      {none, [] { return Undef(); }},
      {[] { return Undef(); }, [] { return I64(9); }},
  };
  for (const std::string& program : programs) {
    for (size_t i = 0; i < cases.size(); ++i) {
      std::string outcomes[2];
      for (const bool checked : {false, true}) {
        SCOPED_TRACE(program + "\ncase " + std::to_string(i));
        SetConnected(checked);
        QBObjectBase* object = QBObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
        GCRootScope keep(object);
        if (cases[i].first) *object->GetSlot(100001) = cases[i].first();
        RValue holder = ObjectValue(object);
        outcomes[checked] = Outcome(program, {holder, cases[i].second()});
        RValue* slot = object->FindSlot(100001);
        outcomes[checked] += " / held " + (slot ? KindAndPayload(*slot) : std::string("none"));
      }
      EXPECT_EQ(outcomes[0], outcomes[1]) << program << "\ncase " << i;
      if (program == programs[1] && i == 0) {
        EXPECT_EQ(outcomes[0], "kind 0 value 3.5 / <no error> / held kind 0 value 3.5");
      }
    }
  }
  SetConnected(false);
  // The target and the read or the store decode to one step.
  AsmCode c(programs.back());
  c.code.m_pVM->Prepare();
  const VMFastStep* steps = VM_FastSteps(c.code.m_pVM);
  ASSERT_NE(steps, nullptr);
  EXPECT_EQ(steps[2].kind, VMF_MEMBER_STORE);
  EXPECT_EQ(steps[5].kind, VMF_MEMBER);
}

TEST_F(VMCheckedTest, ArrayReferenceFormsAndMisusedValuesGiveTheirOutcomesInBothLoops) {
  // Local 1 holds an array of one element (3); argument 0 is a real, argument 1
  // an object without variables, argument 2 an array.
  const std::string array = "push.i 3\n conv.i.v\n push.i 0\n pop.v.v local:1[]\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      // The growing reference takes its index off the stack: b[1][2] = 7 then read back.
      {"push.i 7\n conv.i.v\n push.i 1\n push.v local:2[+]\n push.i 2\n popaf\n"
       " push.i 1\n push.v local:2[]\n push.i 2\n pushaf\n ret.v",
       "kind 0 value 7 / <no error>"},
      // An array compared with a number other than for equality.
      {array + "push.v local:1\n pushi.e 1\n set.v.i 1\n conv.b.v\n ret.v", " / illegal array use"},
      {array + "push.v arg:0\n push.v local:1\n set.v.v 6\n conv.b.v\n ret.v", " / illegal array use"},
      {array + "push.v local:1\n push.v arg:0\n set.v.v 3\n conv.b.v\n ret.v", "kind 13 value 0 / <no error>"},
      {array + "push.v local:1\n push.v local:1\n set.v.v 2\n conv.b.v\n ret.v", "kind 13 value 1 / <no error>"},
      // An array multiplied: malformed on the left, an illegal use on the right.
      {array + "push.v local:1\n pushi.e 2\n mul.v.i\n ret.v", " / Variable is malformed"},
      {array + "push.v arg:0\n push.v local:1\n mul.v.v\n ret.v", " / illegal array use"},
      {array + "push.v local:1\n push.v arg:0\n add.v.v\n ret.v", " / DoAdd :2: illegal array use"},
      // The same in the shapes of the prepared loop's fused steps: compared and
      // branched on, with a constant or a variable, and arithmetic stored back.
      {"push.v arg:2\n push.i 1\n conv.i.v\n set.v.v 1\n bf no\n push.i 1\n conv.i.v\n ret.v\n no:\n push.i 0\n"
       " conv.i.v\n ret.v",
       " / illegal array use"},
      {"push.v arg:2\n push.v arg:0\n set.v.v 5\n bt yes\n push.i 0\n conv.i.v\n ret.v\n yes:\n push.i 1\n"
       " conv.i.v\n ret.v",
       " / illegal array use"},
      {array + "push.v local:1\n push.i 1\n conv.i.v\n set.v.v 2\n bf no\n push.i 1\n conv.i.v\n ret.v\n no:\n"
               " push.i 0\n conv.i.v\n ret.v",
       " / illegal array use"},
      {"push.v arg:2\n push.i 2\n conv.i.v\n mul.v.v\n pop.v.v local:3\n push.v local:3\n ret.v",
       " / Variable is malformed"},
      {"push.v arg:2\n push.v arg:0\n mul.v.v\n pop.v.v local:3\n push.v local:3\n ret.v", " / Variable is malformed"},
      {"push.v arg:0\n push.v arg:2\n mul.v.v\n ret.v", " / illegal array use"},
      // A variable the object never had: not set, named with its object.
      {"push.v arg:1\n pushi.e -9\n push.v stk:100004\n ret.v",
       " / Variable <unknown_object>.<unknown variable>(100004, -2147483648) not set before reading it."},
  };
  QBObjectBase* object = QBObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  GCRootScope keep(object);
  const auto args = [object] { return std::vector<RValue>{Real(2.5), ObjectValue(object), ArrayOf({Real(4)})}; };
  for (const auto& [program, expected] : cases) {
    SCOPED_TRACE(program);
    ExpectSameInBothLoops(program, args);
    SetConnected(false);
    EXPECT_EQ(Outcome(program, args()), expected);
  }
}

TEST_F(VMCheckedTest, APushedObjectValueMakesTheSameWriteBarrierInBothLoops) {
  // An object value pushed from an argument and from a local: the barrier of
  // the copy takes the newest barrier container, and only an object younger
  // than it is remembered (the container too, in the generations between).
  const std::vector<std::string> programs = {
      "push.v arg:0\n ret.v",
      "push.v arg:0\n pop.v.v local:3\n push.v local:3\n ret.v",
  };
  // The container's generation; -1: no container at all.
  for (const std::string& program : programs) {
    for (const int containerGeneration : {-1, 0, 1, 2}) {
      std::string outcomes[2];
      for (const bool checked : {false, true}) {
        SCOPED_TRACE(program + "\ncontainer " + std::to_string(containerGeneration));
        SetConnected(checked);
        QBObjectBase* object = QBObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
        QBObjectBase* container = QBObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
        const int8_t madeIn = container->m_generation;
        if (containerGeneration > 0) container->m_generation = int8_t(containerGeneration);
        if (containerGeneration >= 0) GC_PushRoot(container);
        const std::string error = REPORTED_ERROR({
          RValue r = Run(program, {ObjectValue(object)}, 1);
          outcomes[checked] = r.Kind() == VALUE_OBJECT && r.pObj == object ? "the object" : KindAndPayload(r);
          RValue_Free(&r);
        });
        outcomes[checked] += " / " + error;
        if (containerGeneration >= 0) GC_PopRoot();
        outcomes[checked] += " / remembered " + std::to_string(object->m_remembered) + " " +
                             std::to_string(container->m_remembered);
        GC_RemoveFromRememberedSets(object);
        GC_RemoveFromRememberedSets(container);
        container->m_generation = madeIn;
      }
      EXPECT_EQ(outcomes[0], outcomes[1]) << program << "\ncontainer " << containerGeneration;
      const std::string remembered = containerGeneration == 1   ? "1 0"
                                     : containerGeneration == 2 ? "1 2"
                                                                : "0 0";
      EXPECT_EQ(outcomes[0], "the object / <no error> / remembered " + remembered);
    }
  }
  SetConnected(false);
}

TEST_F(VMCheckedTest, AVariableReadTwiceByTheSameStepIsTheCellItsObjectHoldsNowInBothLoops) {
  // The same code runs twice, each time adding 10 to variable 100001 of self
  // (or of the object on the stack) and returning it; between the runs the
  // object or its cells change. An old cell of the object then goes to
  // another object, which sets it to 99: a run that still reached it would
  // read 99 or overwrite it.
  const std::string stack = "push.v arg:0\n push.i -9\n push.v stk:100001\n";
  const std::vector<std::string> programs = {
      "push.v self:100001\n push.i 10\n conv.i.v\n add.v.v\n pop.v.v self:100001\n push.v self:100001\n ret.v",
      "push.v self:100001\n pop.v.v local:1\n push.v local:1\n push.i 10\n conv.i.v\n add.v.v\n"
      " pop.v.v self:100001\n push.v self:100001\n ret.v",
      stack + "push.i 10\n conv.i.v\n add.v.v\n push.v arg:0\n push.i -9\n pop.v.v stk:100001\n" + stack + "ret.v",
      // Two rounds of 5 added in place, copied through a local and through the
      // stack target: every step has found the cell before the second run.
      "push.i 0\n conv.i.v\n pop.v.v local:1\n loop:\n push.v local:1\n push.i 2\n conv.i.v\n set.v.v 1\n"
      " bf done\n push.v self:100001\n push.i 5\n conv.i.v\n add.v.v\n pop.v.v self:100001\n"
      " push.v self:100001\n pop.v.v local:2\n push.v local:2\n pop.v.v self:100001\n" +
          stack + "push.v arg:0\n push.i -9\n pop.v.v stk:100001\n push.v local:1\n push.i 1\n conv.i.v\n"
          " add.v.v\n pop.v.v local:1\n b loop\n done:\n push.v self:100001\n ret.v",
  };
  auto make = [] { return QBObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false); };
  // Variable 100002 takes the record's own cell; 100001 one of the shared cells.
  auto fill = [](QBObjectBase* o, bool with100001) {
    *o->GetSlot(100002) = RValue_MakeReal(5);
    if (with100001) *o->GetSlot(100001) = RValue_MakeReal(1);
  };
  struct Case {
    const char* name;
    bool firstHasVariable;
    // Changes the object after the first run; gives the one for the second,
    // whose variable 100001 then holds 2.
    std::function<QBObjectBase*(QBObjectBase*)> between;
  };
  const std::vector<Case> cases = {
      {"freed to its pool and made again in the same record", true,
       [&](QBObjectBase* o) {
         GC_FreeObject(o, true);
         QBObjectBase* again = make();
         EXPECT_EQ(again, o);
         *again->GetSlot(100001) = RValue_MakeReal(2);
         return again;
       }},
      {"deleted and made again at the same address", true,
       [&](QBObjectBase* o) {
         QBObjectBase_FreeAllPooled();  // (the run's locals, freed to the pool: taken before a new record)
         delete o;
         QBObjectBase* again = make();
         EXPECT_EQ(again, o);
         *again->GetSlot(100001) = RValue_MakeReal(2);
         return again;
       }},
      {"its members replaced by another object's", true,
       [&](QBObjectBase* o) {
         QBObjectBase* source = make();
         GCRootScope keep(source);
         *source->GetSlot(100001) = RValue_MakeReal(2);
         o->CloneSlots(source);
         return o;
       }},
      {"its variable made after the first run", false,
       [](QBObjectBase* o) {
         *o->GetSlot(100001) = RValue_MakeReal(2);
         return o;
       }},
  };
  auto run = [&](AsmCode& c, QBObjectBase* o) {
    RValue holder = ObjectValue(o);
    RValue result;
    RValue_SetUndefined(&result);
    const std::string error =
        REPORTED_ERROR(VM_ExecCode(&c.code, reinterpret_cast<CInstance*>(o), reinterpret_cast<CInstance*>(o), &result,
                                   nullptr, 1, &holder, nullptr, nullptr));
    std::string text = KindAndPayload(result) + " / " + error;
    RValue_Free(&result);
    return text;
  };
  for (const std::string& program : programs) {
    for (const Case& k : cases) {
      std::string firstOutcome[2];
      for (const bool checked : {false, true}) {
        SCOPED_TRACE(program + "\n" + k.name + (checked ? " (checked loop)" : " (prepared loop)"));
        SetConnected(checked);
        QBObjectBase_FreeAllPooled();
        AsmCode c(program, 1);
        QBObjectBase* o = make();
        fill(o, k.firstHasVariable);
        {
          GCRootScope keep(o);
          firstOutcome[checked] = run(c, o);
        }
        if (k.firstHasVariable) {
          EXPECT_EQ(firstOutcome[checked], "kind 0 value 11 / <no error>");
        }
        QBObjectBase* now = k.between(o);
        GCRootScope keepNow(now);
        QBObjectBase* taker = make();
        GCRootScope keepTaker(taker);
        *taker->GetSlot(100008) = RValue_MakeReal(0);
        *taker->GetSlot(100009) = RValue_MakeReal(99);
        EXPECT_EQ(run(c, now), "kind 0 value 12 / <no error>");
        EXPECT_EQ(KindAndPayload(*now->FindSlot(100001)), "kind 0 value 12");
        EXPECT_EQ(KindAndPayload(*taker->FindSlot(100009)), "kind 0 value 99");
      }
      EXPECT_EQ(firstOutcome[0], firstOutcome[1]) << program << "\n" << k.name;
    }
  }
  SetConnected(false);
}

TEST_F(VMCheckedTest, StringsStoredIntoLocalsAndJoinedKeepTheirReferencesInBothLoops) {
  const std::vector<std::pair<std::string, std::string>> programs = {
      // Stored over nothing, over itself, over another string and over a
      // number, then replaced by a number.
      {"push.v arg:0\n pop.v.v local:1\n push.v arg:0\n pop.v.v local:1\n push.v arg:1\n pop.v.v local:1\n"
       "push.i 2\n conv.i.v\n pop.v.v local:2\n push.v arg:0\n pop.v.v local:2\n push.v local:1\n"
       "pop.v.v local:2\n push.i 3\n conv.i.v\n pop.v.v local:1\n push.v local:2\n ret.v",
       "kind 1 value 2"},
      // Joined twice, the first join held by a local.
      {"push.v arg:0\n push.v arg:1\n add.v.v\n pop.v.v local:1\n push.v local:1\n push.v arg:0\n add.v.v\n ret.v",
       "kind 1 value 6"},
  };
  // When the run is over only our references are left. (Texts of records of
  // their own: one byte of ASCII is shared.)
  for (const auto& [program, expected] : programs) {
    for (const bool checked : {false, true}) {
      SCOPED_TRACE(program + (checked ? "\nchecked loop" : "\nfast loop"));
      SetConnected(checked);
      RValue a = Str("ad"), b = Str("bc");
      RefString *sa = a.pRefString, *sb = b.pRefString;
      RefString_AddRef(sa);
      RefString_AddRef(sb);
      RValue r = Run(program, {a, b}, 2);
      EXPECT_EQ(KindAndPayload(r), expected);
      RValue_Free(&r);
      EXPECT_EQ(sa->m_refCount, 1);
      EXPECT_EQ(sb->m_refCount, 1);
      RefString_Release(sa);
      RefString_Release(sb);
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
