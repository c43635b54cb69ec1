// The interpreter's with-blocks ("pushenv" / "popenv") over room instances.
#include <gtest/gtest.h>

#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/VMFrame.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Run/Run_With.h"
#include "support/InstanceFixture.h"
#include "tools/datafile/Assembler.h"

namespace {

// Filled by Record in the order of the visits. It is shared by all tests here and cleared in
// SetUp, so several runs within one test add up unless the test clears it.
std::vector<CInstance*> g_visited;
// Called from the bytecode, where self is the instance the with-block is currently on. The 0 it
// returns is the value that "popz.v" then drops from the stack.
void Record(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
  g_visited.push_back(self);
  RValue_SetReal(result, 0);
}

class VMWith : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    AddObject(0, "enemy");
    AddObject(1, "wall");
    Link();
    Function_Add("vm_test_record", &Record, 0);
    ASSERT_TRUE(Code_Function_Find("vm_test_record", &m_record));
    g_visited.clear();
  }
  // Runs "with (target) record(); [exit]" as bytecode for self.
  void RunWith(int32_t target, CInstance* self, bool exitInside = false) {
    // pushenv jumps to "end" when there is nothing to visit, and popenv jumps back to "body" while
    // instances remain. With exitInside, "popenv.exit" gives up the block during the first visit
    // and "exit" leaves the program.
    Run("push.i " + std::to_string(target) + "\n pushenv end\n body:\n call " + std::to_string(m_record) +
            " 0\n popz.v\n" + (exitInside ? "popenv.exit\n exit\n" : "") + " end:\n popenv body\n",
        self);
  }
  void Run(const std::string& program, CInstance* self) {
    std::vector<uint32_t> words = datafile::Assemble(program);
    CCode code(int32_t(0x80000000u), false);
    code.m_compiled = nullptr;
    auto* vm = new VMBuffer();
    // The buffer points into the local vector, which therefore has to live until VM_ExecCode
    // returns. The size is in bytes, four for each word.
    vm->m_pBuffer = reinterpret_cast<uint8_t*>(words.data());
    vm->m_size = int32_t(words.size() * 4);
    code.m_pVM = vm;
    VM_ExecCode(&code, self, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
  }
  int32_t m_record = -1;
};

TEST_F(VMWith, ObjectTargetsVisitTheLastGatheredFirst) {
  for (int i = 0; i < 3; ++i) m_room->CreateInstance(0, 0, 0);
  CInstance* wall = m_room->CreateInstance(0, 0, 1);
  RunWith(0, wall);
  // Three visits that differ pairwise mean each enemy was visited once; the ASSERT guards the
  // indexing that follows.
  ASSERT_EQ(g_visited.size(), 3u);
  EXPECT_NE(g_visited[0], g_visited[1]);
  EXPECT_NE(g_visited[1], g_visited[2]);
  EXPECT_NE(g_visited[0], g_visited[2]);
  EXPECT_EQ(WithList_Count(), 0);
  // The same order as the compiled with-block.
  std::vector<CInstance*> compiled;
  CInstance* self = wall;
  CInstance* other = nullptr;
  WithIterator it;
  RValue target = RValue_MakeReal(0);
  // Begin returns the number of instances, and the check is needed because a do loop would
  // otherwise run its body once for an empty target.
  if (WithIterator_Begin(&it, &self, &other, &target) > 0) do compiled.push_back(self);
    while (WithIterator_Next(&it, &self));
  WithIterator_End(&it, &self, &other);
  EXPECT_EQ(g_visited, compiled);
}

TEST_F(VMWith, NobodyAndMissingTargetsRunNothing) {
  CInstance* wall = m_room->CreateInstance(0, 0, 1);
  RunWith(-4, wall);
  RunWith(123456, wall);
  EXPECT_TRUE(g_visited.empty());
  RunWith(-1, wall);
  // The list was not cleared in between, so this shows that recording works and that the two
  // earlier targets added nothing.
  EXPECT_EQ(g_visited, (std::vector<CInstance*>{wall}));
}

TEST_F(VMWith, ExitInsideTheBodyEndsTheBlock) {
  m_room->CreateInstance(0, 0, 0);
  m_room->CreateInstance(0, 0, 0);
  m_room->CreateInstance(0, 0, 0);
  CInstance* wall = m_room->CreateInstance(0, 0, 1);
  RunWith(0, wall, true);
  EXPECT_EQ(g_visited.size(), 1u);
  // Two instances were still waiting when the block was left, so their list must have been
  // released by the early exit.
  EXPECT_EQ(WithList_Count(), 0);
}

TEST_F(VMWith, BodiesRunAgainForTheSameInstancesInBothLoops) {
  // The loop without a debugger takes popenv's repeat in its decoded form;
  // the checked one runs its handler. A with inside a with, and a body that
  // leaves early after its second instance.
  for (int i = 0; i < 4; ++i) m_room->CreateInstance(0, 0, 0);
  CInstance* wall = m_room->CreateInstance(0, 0, 1);
  const std::string call = " call " + std::to_string(m_record) + " 0\n popz.v\n";
  // With four enemies the first program records 4 visits. The second records 4 inner ones and 1
  // outer one for each enemy, 20 in all. The third counts in local 1, leaves when it reaches 2 and
  // records once more after the block, which makes 3.
  const std::vector<std::string> programs = {
      "push.i 0\n pushenv end\n body:\n" + call + " end:\n popenv body\n",
      "push.i 0\n pushenv end\n body:\n push.i 0\n pushenv inEnd\n inBody:\n" + call +
          " inEnd:\n popenv inBody\n" + call + " end:\n popenv body\n",
      "push.i 0\n conv.i.v\n pop.v.v local:1\n push.i 0\n pushenv end\n body:\n" + call +
          " push.v local:1\n push.i 1\n conv.i.v\n add.v.v\n pop.v.v local:1\n push.v local:1\n push.i 2\n"
          " conv.i.v\n set.v.v 3\n bf end\n popenv.exit\n b out\n end:\n popenv body\n out:\n" + call,
  };
  for (const std::string& program : programs) {
    SCOPED_TRACE(program);
    std::vector<CInstance*> visits[2];
    for (const bool checked : {false, true}) {
      if (checked != Debug_IsConnected()) Debug_SetConnected(checked);
      g_visited.clear();
      Run(program, wall);
      visits[checked] = g_visited;
      EXPECT_EQ(WithList_Count(), 0);
    }
    EXPECT_EQ(visits[0], visits[1]);
    // Two empty lists would also be equal; 3 is the count of the shortest program.
    EXPECT_GE(visits[0].size(), 3u);
  }
  // The last pass leaves the debugger connected, which would put later tests on the checked loop.
  Debug_Shutdown();
}

}  // namespace
