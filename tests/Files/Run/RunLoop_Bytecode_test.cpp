// A game whose events are bytecode only (code entries without compiled
// functions) runs frame by frame with the same instance state as the same
// logic compiled.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Instance/Instance.h"
#include "Files/Run/Run_Main.h"
#include "Files/Runner/Entry.h"
#include "Files/Runner/GameLoader.h"
#include "Files/Variable/Variable.h"
#include "Platform/EngineOptions.h"
#include "tests/Files/Run/RunLoopGame.h"
#include "tools/datafile/Assembler.h"
#include "tools/datafile/CodeChunk.h"
#include "tools/datafile/DataFileWriter.h"

namespace {

// Variable ids. The bytecode text spells them out again as "self:100001" and "self:100002", so the
// constants and the strings must change together.
constexpr int32_t kCount = 100001, kTotal = 100002;
// Instance ids. They happen to equal the variable ids above but are passed to Instance_Find, not
// to Get and Set.
constexpr int32_t kIds[] = {100001, 100002};

// create: count = 0; total = 5 + x (the built-in variable's index follows "self:")
std::string Create(int32_t xIndex) {
  return "push.d 0\n conv.d.v\n pop.v.v self:100001\n push.i 5\n conv.i.v\n push.v self:" +
         std::to_string(xIndex) + "\n add.v.v\n pop.v.v self:100002\n";
}
// Index of the built-in x, or -1 until found. The compiled create event fills it and the bytecode
// is assembled from it, so the compiled run has to come first.
int32_t s_x = -1;

// Linear search by name. Entries with a null name are skipped because a std::string cannot be
// built from null; -1 means no match.
int32_t BuiltinIndex(const char* name) {
  for (int32_t i = 0; i < g_BuiltinVariableCount; ++i)
    if (g_BuiltinVariables[i].name && std::string(g_BuiltinVariables[i].name) == name) return i;
  return -1;
}

// step: count += 1; total += count * 2; if (total > 50) total -= 40
const char* kStep = R"(
    push.v self:100001
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v self:100001
    push.v self:100002
    push.v self:100001
    push.i 2
    conv.i.v
    mul.v.v
    add.v.v
    pop.v.v self:100002
    push.v self:100002
    push.i 50
    conv.i.v
    set.v.v 6
    bf done
    push.v self:100002
    push.i 40
    conv.i.v
    sub.v.v
    pop.v.v self:100002
  done:
)";

double Get(CInstance* self, int32_t id) {
  RValue v;
  RValue_SetUndefined(&v);
  Variable_GetValueOfObject(reinterpret_cast<QBObjectBase*>(self), id, ARRAY_NO_INDEX, &v, false, false);
  // Copied out before the value is freed. The number is read without checking the kind, so this
  // suits only variables that hold reals.
  const double d = v.val;
  RValue_Free(&v);
  return d;
}
void Set(CInstance* self, int32_t id, double d) {
  RValue v = RValue_MakeReal(d);
  Variable_SetValueOfObject(reinterpret_cast<QBObjectBase*>(self), id, ARRAY_NO_INDEX, &v);
}

// The instances stand at x = 10 and x = 30, so their totals start at 15 and 35 and a mix-up
// between them would show in the recorded state.
datafile::RoomDef TwoInstances() {
  datafile::RoomDef room;
  room.name = "room0";
  room.speed = 1000;
  for (int32_t id : kIds) {
    datafile::RoomInstanceDef d;
    d.objectIndex = 0;
    d.id = id;
    d.x = 10 + 20 * (id - kIds[0]);
    room.instances.push_back(d);
  }
  return room;
}

class RunLoopBytecode : public RunLoopGame {
 protected:
  // The state after each of n frames: every instance's count and total.
  std::vector<std::vector<double>> Record(int n) {
    std::vector<std::vector<double>> frames;
    for (int i = 0; i < n; ++i) {
      // A frame that did not run ends the recording early; the size checks in the test then fail.
      if (Frames(1) != 1) break;
      std::vector<double> state;
      for (int32_t id : kIds) {
        CInstance* inst = Instance_Find(id);
        if (!inst) {
          // One -1 stands in for both values, so a row with a missing instance is shorter than the
          // usual four numbers.
          state.push_back(-1);
          continue;
        }
        state.push_back(Get(inst, kCount));
        state.push_back(Get(inst, kTotal));
      }
      frames.push_back(state);
    }
    return frames;
  }
};

TEST_F(RunLoopBytecode, BytecodeEventsGiveTheSameStateAsCompiledOnesEveryFrame) {
  // Enough frames to take the branch both ways: the first instance's total goes 15, 17, 21, 27,
  // 35, 45, then 57 drops to 17.
  constexpr int kFrames = 12;
  // Compiled: the event table's functions do the same.
  rungame::Game game;
  datafile::ObjectDef mover;
  mover.name = "mover";
  mover.events.push_back({0, 0, rungame::Code("create", [](CInstance* self, CInstance*) {
                            Set(self, kCount, 0);
                            if (s_x < 0) s_x = BuiltinIndex("x");
                            Set(self, kTotal, 5 + Get(self, s_x));
                          })});
  mover.events.push_back({3, 0, rungame::Code("step", [](CInstance* self, CInstance*) {
                            Set(self, kCount, Get(self, kCount) + 1);
                            // Reads the count just raised, so frame 1 adds 2, not 0; the bytecode
                            // stores the count before reading it again for the same reason.
                            Set(self, kTotal, Get(self, kTotal) + Get(self, kCount) * 2);
                            if (Get(self, kTotal) > 50) Set(self, kTotal, Get(self, kTotal) - 40);
                          })});
  game.objects.push_back(mover);
  game.rooms.push_back(TwoInstances());
  // Cleared so that a repeated run of the test in one process looks the index up again.
  s_x = -1;
  Start(game);
  ASSERT_GE(s_x, 0);
  const auto compiled = Record(kFrames);
  Finish();
  ASSERT_EQ(compiled.size(), size_t(kFrames));

  // Bytecode: no compiled game; the events' code entries carry bytecode only.
  rungame::Detach();
  datafile::DataFileWriter w;
  datafile::HeaderInfo h;
  h.gameSpeed = 60.0f;
  h.lastInstanceId = 100100;
  h.displayName = std::string("Fixture");
  h.roomOrder = {0};
  w.Header(h);
  datafile::CodeEntry create{"tsl_Object_mover_Create_0", datafile::Assemble(Create(s_x)), 4};
  datafile::CodeEntry step{"tsl_Object_mover_Step_0", datafile::Assemble(kStep), 4};
  // Declarators initialize left to right, so the create entry is added first; the returned ids tie
  // the events below to their code.
  const int createId = w.Code().Add(create), stepId = w.Code().Add(step);
  datafile::ObjectDef bytecodeMover;
  bytecodeMover.name = "mover";
  bytecodeMover.events.push_back({0, 0, createId});
  bytecodeMover.events.push_back({3, 0, stepId});
  auto& objects = w.AddChunk(std::make_unique<datafile::ObjectChunkWriter>());
  // The only object, so it has index 0, which both room instances refer to.
  objects.Add(bytecodeMover);
  auto& rooms = w.AddChunk(std::make_unique<datafile::RoomChunkWriter>());
  rooms.Add(TwoInstances());
  const std::string path = m_folder.Text() + "bytecode.win";
  ASSERT_TRUE(datafile::WriteFile(path, w.Build()));
  g_EngineOptions.GameFilePath = path;
  m_finished = false;
  Runner_InstallLoader();
  ASSERT_TRUE(Startup_InitEngine());
  Startup_Sequence();
  const auto bytecode = Record(kFrames);
  Finish();
  // Placed ahead of the assertions below, since a failing ASSERT returns from the test at once.
  rungame::Attach();
  ASSERT_EQ(bytecode.size(), compiled.size());
  // Exact comparison of doubles is fine here: the values are small whole numbers.
  for (size_t i = 0; i < compiled.size(); ++i) EXPECT_EQ(bytecode[i], compiled[i]) << "frame " << i;
  // The logic ran: the counts follow the frames.
  EXPECT_EQ(compiled.back()[0], double(kFrames));
}

}  // namespace
