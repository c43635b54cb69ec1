/*
 * Checks how code entries are created, listed, executed and freed, and how a buffer of instruction
 * words is prepared for execution. The fixture attaches a small compiled game whose event
 * functions record their calls in g_Calls. Code_Add ties an entry to a row of that game's event
 * table and returns its position in the code list, which Code_Get turns into the entry.
 * Code_Execute then calls the row's function or gives a constant, depending on m_kind. Further
 * tests attach event tables of different sizes, link ids by name, and let Prepare choose a handler
 * for each instruction.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Runner/CompiledGame.h"
#include "Files/Script/Script.h"
#include "Platform/EngineSettings.h"
#include "Platform/MemoryManager.h"
#include "support/CompiledGameFixture.h"

namespace {

class CodeEntryTest : public ::testing::Test {
 protected:
  // The reset comes before the attach so that entries and recorded calls of an earlier test do not
  // show up in this one's counts.
  void SetUp() override {
    fixture::ResetEngine();
    fixture::Attach();
  }
  void TearDown() override { fixture::ResetEngine(); }
};

TEST_F(CodeEntryTest, CompiledEntryRunsItsEventTableFunction) {
  // The result is a position in the code list, not the event index that was passed in. Passing
  // false gives an entry of kind 1, and true gives kind 2.
  int32_t at = Code_Add(fixture::kLineEndStep, false);
  CCode* code = Code_Get(at);
  ASSERT_NE(code, nullptr);
  EXPECT_STREQ(code->m_name, "tsl_Object_obj_line_Step_2");
  EXPECT_EQ(code->m_compiled, &fixture::g_Events[fixture::kLineEndStep]);
  EXPECT_EQ(code->m_kind, 1);
  EXPECT_EQ(code->m_count, 1);
  EXPECT_STREQ(code->m_source, "");

  // These addresses point to no real instances. They are only passed through and compared, so
  // nothing on this path may dereference them.
  auto* self = reinterpret_cast<CInstance*>(0x10);
  auto* other = reinterpret_cast<CInstance*>(0x20);
  RValue result{};
  result.kind = VALUE_UNDEFINED;
  // With an argument count of 0 the event function receives a null argument list, as checked
  // below.
  EXPECT_TRUE(Code_Execute(self, other, code, &result, 0));
  ASSERT_EQ(fixture::g_Calls.size(), 1u);
  const fixture::Call& c = fixture::g_Calls[0];
  EXPECT_EQ(c.code, fixture::kLineEndStep);
  EXPECT_EQ(c.self, self);
  EXPECT_EQ(c.other, other);
  EXPECT_EQ(c.result, &result);
  EXPECT_EQ(c.argc, 0);
  EXPECT_EQ(c.args, nullptr);

  // The checked and script names run the same way.
  Code_ExecuteChecked(self, other, code, &result, 0);
  Code_ExecuteScript(self, other, code, &result, 0);
  EXPECT_EQ(fixture::g_Calls.size(), 3u);
}

TEST_F(CodeEntryTest, OldExecRunsNoCode) {
  CCode* code = Code_Get(Code_Add(fixture::kRoomCreate, false));
  // With execution switched off, the calls still report success, so callers cannot tell from the
  // result that nothing ran.
  g_CodeExecutionEnabled = false;
  RValue result{};
  result.kind = VALUE_UNDEFINED;
  EXPECT_TRUE(Code_Execute(nullptr, nullptr, code, &result, 0));
  EXPECT_TRUE(Code_ExecuteScript(nullptr, nullptr, code, &result, 0));
  EXPECT_TRUE(fixture::g_Calls.empty());
}

TEST_F(CodeEntryTest, NothingToRunReportsSuccess) {
  RValue result{};
  result.kind = VALUE_UNDEFINED;
  // A null entry is accepted and counts as having nothing to do.
  EXPECT_TRUE(Code_Execute(nullptr, nullptr, nullptr, &result, 0));
  // An index beyond the event table gives an entry without a function.
  CCode* beyond = Code_Get(Code_Add(fixture::kEventCount + 3, true));
  ASSERT_NE(beyond, nullptr);
  EXPECT_EQ(beyond->m_compiled, nullptr);
  EXPECT_EQ(beyond->m_name, nullptr);
  EXPECT_EQ(beyond->m_kind, 2);
  EXPECT_TRUE(Code_Execute(nullptr, nullptr, beyond, &result, 0));
  // Kind 0 gives the same outcome as a missing function: success without a call.
  beyond->m_kind = 0;
  EXPECT_TRUE(Code_Execute(nullptr, nullptr, beyond, &result, 0));
  EXPECT_TRUE(fixture::g_Calls.empty());
}

TEST_F(CodeEntryTest, ConstantEntryGivesItsValue) {
  CCode* code = Code_Get(Code_Add(0, false));
  // Turning an event entry into kind 3 makes execution write m_value to the result, and no event
  // function is called.
  code->m_kind = 3;
  code->m_value.val = 12.5;
  code->m_value.kind = VALUE_REAL;
  RValue result{};
  result.kind = VALUE_UNDEFINED;
  Code_Execute(nullptr, nullptr, code, &result, 0);
  EXPECT_EQ(result.Kind(), uint32_t(VALUE_REAL));
  EXPECT_EQ(result.val, 12.5);
  EXPECT_TRUE(fixture::g_Calls.empty());
}

TEST_F(CodeEntryTest, TableAndListBookkeeping) {
  // The counter is compared with its value at the start, so the test does not depend on it being
  // zero.
  const int32_t before = g_TotalCodeBlocks;
  EXPECT_EQ(Code_Add(-1, false), 0);  // a null entry still takes a position
  EXPECT_EQ(Code_Get(0), nullptr);
  // The modulo keeps the event index within the table while i goes on counting positions. Several
  // entries may therefore share one event row.
  for (int i = 1; i < 40; ++i) EXPECT_EQ(Code_Add(i % fixture::kEventCount, false), i);
  EXPECT_EQ(Code_GetCount(), 40);
  EXPECT_EQ(Code_Get(40), nullptr);
  EXPECT_EQ(Code_Get(-1), nullptr);
  // There are 40 positions but only 39 blocks, because position 0 holds null.
  EXPECT_EQ(g_TotalCodeBlocks, before + 39);
  EXPECT_EQ(g_pFirstCode, Code_Get(39));  // newest at the head

  // An entry made with the top bit set stays off the list but keeps its index.
  {
    // The constructor removes the top bit from the index before looking up the event, so the name
    // is still found. The block counter does not move for an unlisted entry.
    CCode unlisted(int32_t(0x80000000u | fixture::kLineCreate), false);
    EXPECT_EQ(unlisted.m_index, fixture::kLineCreate);
    EXPECT_STREQ(unlisted.m_name, "tsl_Object_obj_line_Create_0");
    EXPECT_EQ(g_TotalCodeBlocks, before + 39);
  }
  // A listed temporary entry unlinks itself.
  {
    // A listed entry on the stack becomes the head of the list, so its destructor must unlink it
    // or the head would be left pointing at a dead object. Afterwards entry 39 is the head again.
    CCode temporary(fixture::kRoomCreate, false);
    EXPECT_EQ(g_pFirstCode, &temporary);
  }
  EXPECT_EQ(g_pFirstCode, Code_Get(39));
  Code_Free();
  EXPECT_EQ(g_TotalCodeBlocks, before);
  EXPECT_EQ(Code_GetCount(), 0);
}

TEST_F(CodeEntryTest, EventFunctionErrorPassesThroughCodeExecute) {
  fixture::g_Bodies[fixture::kLineCreate] = [](StackTraceFrame& frame, CInstance*, CInstance*, RValue*, int32_t,
                                               RValue**) {
    frame.Line(2);
    Error_Report("inside");
  };
  CCode* code = Code_Get(Code_Add(fixture::kLineCreate, false));
  RValue result{};
  result.kind = VALUE_UNDEFINED;
  EXPECT_THROW(Code_Execute(nullptr, nullptr, code, &result, 0), QBTSLException);
  // The exception passes through the event function's frame, which has to take itself off the
  // stack trace on the way out. The report keeps its own text of the stack, so the line can still
  // be read afterwards.
  EXPECT_EQ(fixture::g_StackTraceHead, nullptr);
  EXPECT_EQ(Error_LastReport().stack.at(0), "tsl_Object_obj_line_Create_0 (line 2)");
}

TEST_F(CodeEntryTest, AttachTakesTheTableUpToItsEndEntry) {
  CompiledGameDescriptor d;
  fixture::Describe(&d);
  d.eventCount = 1000;  // more than the table holds: the null-named entry ends it
  CompiledGame_Attach(&d);
  EXPECT_EQ(CompiledGame_EventCount(), fixture::kEventCount);
  EXPECT_EQ(CompiledGame_Event(fixture::kEventCount), nullptr);
  EXPECT_EQ(CompiledGame_Event(-1), nullptr);
  // A count smaller than the table limits it as well: only rows 0 and 1 stay reachable, although
  // the table has more.
  d.eventCount = 2;
  CompiledGame_Attach(&d);
  EXPECT_EQ(CompiledGame_EventCount(), 2);
  EXPECT_EQ(CompiledGame_Event(2), nullptr);
  CCode code(3, false);  // beyond the attached count: nothing to run
  EXPECT_EQ(code.m_compiled, nullptr);
  CompiledGame_Detach();
  EXPECT_EQ(CompiledGame_EventCount(), 0);
  EXPECT_EQ(CompiledGame_StackHead(), nullptr);
}

TEST_F(CodeEntryTest, LoaderLinksCodeIdsAndBuiltinsThroughTheRegistry) {
  // A script bearing an event's name gives that event's code id its function id;
  // built-in references get their rows, and a name found nowhere fails the load.
  ASSERT_TRUE(fixture::LoadScripts(
      {{true, "a", 0}, {true, "b", 0}, {true, "c", 0}, {true, "tsl_Object_obj_line_Create_0", 0}}));
  // Registration order decides the rows: draw_text gets 0 and lerp gets 1. The references below
  // list them the other way round, so the expected indices are 1 and 0.
  Function_Add("draw_text", [](RValue*, CInstance*, CInstance*, int32_t, RValue*) {}, 3);
  Function_Add("lerp", [](RValue*, CInstance*, CInstance*, int32_t, RValue*) {}, 3);
  CompiledBuiltinRef refs[] = {{"lerp", 0}, {"draw_text", 0}, {"no_such_fn", 0}};
  CompiledBuiltinRef* list[] = {&refs[0], &refs[1], &refs[2], nullptr};
  g_pCompiledGame->builtinRefs = list;
  // One unknown name makes the whole link fail, yet the other references are still filled in and
  // the unknown one gets -1.
  EXPECT_FALSE(GameData_LinkCompiledGame());
  // The reference list lives on this test's stack, so the game must not keep pointing to it.
  g_pCompiledGame->builtinRefs = nullptr;
  EXPECT_EQ(refs[0].index, 1);
  EXPECT_EQ(refs[1].index, 0);
  EXPECT_EQ(refs[2].index, -1);
  // The script with this event's name is the fourth one loaded, at position 3, which gives the
  // function id 100000 + 3. The other two events have no script of their name here.
  EXPECT_EQ(fixture::g_Events[fixture::kLineCreate].codeId->id, 100003);
  EXPECT_EQ(fixture::g_Events[fixture::kRoomCreate].codeId->id, 100000);
  EXPECT_EQ(fixture::g_Events[fixture::kLineEndStep].codeId->id, 100002);
  fixture::g_Events[fixture::kLineCreate].codeId->id = 100001;  // the table is shared by the tests
}

// Instruction words: opcode in bits 24-28, types in 16-19 and 20-23, bit 30 an operand.
uint32_t Op(uint32_t opcode, uint32_t type1, uint32_t type2 = 0, bool operand = false, uint32_t low = 0) {
  // The low 16 bits are masked so that a negative value cannot spill into the type fields. Op(5,
  // 5, 5, true, -7) gives 0x4555FFF9, where FFF9 is -7 in 16 bits.
  return (opcode << 24) | (type2 << 20) | (type1 << 16) | (operand ? 1u << 30 : 0) | (low & 0xFFFF);
}

// The vector owns the memory that m_pBuffer points to, so words must not be resized after
// construction. The buffer's size is in bytes, four for each word.
struct Block {
  std::vector<uint32_t> words;
  VMBuffer buffer;
  explicit Block(std::vector<uint32_t> w) : words(std::move(w)) {
    buffer.m_pBuffer = reinterpret_cast<uint8_t*>(words.data());
    buffer.m_size = int32_t(words.size() * 4);
  }
};

// The handlers are only compared by address and never called. Their different return values keep
// the bodies distinct, so a linker that merges identical functions cannot give two of them one
// address.
uint8_t* HandlerA(uint32_t, uint8_t* sp, const uint8_t*, VMFrame*) { return sp + 1; }
uint8_t* HandlerPush(uint32_t, uint8_t* sp, const uint8_t*, VMFrame*) { return sp + 2; }
uint8_t* HandlerPopLocal(uint32_t, uint8_t* sp, const uint8_t*, VMFrame*) { return sp + 3; }
uint8_t* HandlerConv(uint32_t, uint8_t* sp, const uint8_t*, VMFrame*) { return sp + 4; }
uint8_t* HandlerBuiltin(uint32_t, uint8_t* sp, const uint8_t*, VMFrame*) { return sp + 5; }
uint8_t* HandlerGeneral(uint32_t, uint8_t* sp, const uint8_t*, VMFrame*) { return sp + 6; }
uint8_t* HandlerScript(uint32_t, uint8_t* sp, const uint8_t*, VMFrame*) { return sp + 7; }

TEST_F(CodeEntryTest, PrepareMapsOffsetsToInstructionNumbers) {
  // Three instructions, the second with an 8-byte operand.
  Block b({Op(1, 2), Op(2, 0, 0, true), 0, 0, Op(3, 2)});
  b.buffer.Prepare();
  EXPECT_EQ(b.buffer.m_instructionCount, 3);
  // The map is indexed by word offset. The second instruction covers words 1 to 3 with its
  // operand, so the third starts at word 4 and has number 2.
  EXPECT_EQ(b.buffer.m_pOffsetMap[0], 0);
  EXPECT_EQ(b.buffer.m_pOffsetMap[1], 1);
  EXPECT_EQ(b.buffer.m_pOffsetMap[4], 2);
  VMHandler* first = b.buffer.m_pHandlers;
  b.buffer.Prepare();  // once only
  // An unchanged pointer shows that the second call kept the existing handler array.
  EXPECT_EQ(b.buffer.m_pHandlers, first);
}

TEST_F(CodeEntryTest, PrepareChoosesTheSpecialHandlers) {
  // The handler table is global, so it is saved here and put back at the end.
  VMHandlerTable saved = g_VMHandlers;
  g_VMHandlers = VMHandlerTable{};
  // These are the default handlers by opcode. The special ones below replace them only for certain
  // types or operands, which lets both kinds appear in the expected list.
  g_VMHandlers.byOpcode[5] = &HandlerA;
  g_VMHandlers.byOpcode[7] = &HandlerA;
  g_VMHandlers.byOpcode[25] = &HandlerA;
  g_VMHandlers.byOpcode[9] = &HandlerPush;
  g_VMHandlers.popLocal = &HandlerPopLocal;
  g_VMHandlers.convInt32ToVar = &HandlerConv;
  g_VMHandlers.callBuiltin = &HandlerBuiltin;
  g_VMHandlers.callGeneral = &HandlerGeneral;
  g_VMHandlers.callScript = &HandlerScript;
  Block b({
      Op(5, 5, 5, true, uint32_t(-7)), 0,   // pop to a local
      Op(5, 5, 5, true, 0), 0,              // pop to another variable
      Op(7, 2, 5),                          // int32 -> variable (0x52)
      Op(25, 2, 0, true), 12,               // call built-in 12
      Op(25, 2, 0, true), 100004,           // call script
      Op(25, 2, 0, true), 500001,           // call an extension
      Op(25, 2, 0, true), 499999,           // the general call
      Op(9, 8),                             // no operand for types 8-15
  });
  b.buffer.Prepare();
  // Opcode 5 with the low value -7 gets the local handler, and with 0 it keeps its default. For
  // opcode 25 the operand decides: 12 is a built-in, 100004 a script, and both 499999 and 500001
  // take the general call.
  const VMHandler expected[] = {&HandlerPopLocal, &HandlerA,       &HandlerConv,    &HandlerBuiltin,
                                &HandlerScript,   &HandlerGeneral, &HandlerGeneral, &HandlerPush};
  // The buffer has 14 words: six instructions with a one-word operand and two without. A count of
  // 8 shows that no operand was taken for an instruction.
  ASSERT_EQ(b.buffer.m_instructionCount, 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(b.buffer.m_pHandlers[i], expected[i]) << i;
  g_VMHandlers = saved;
}

TEST_F(CodeEntryTest, PrepareStopsAtAnOperandPastTheEnd) {
  Block b({Op(1, 2), Op(2, 0, 0, true), 0});  // the 8-byte operand is cut short
  b.buffer.Prepare();
  // The second instruction needs two operand words but only one is left, so it is not counted and
  // the first remains usable.
  EXPECT_EQ(b.buffer.m_instructionCount, 1);
}

}  // namespace
