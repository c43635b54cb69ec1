// With-blocks over instances, objects and structs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/Error.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RefString.h"
#include "Files/Instance/Instance_Command.h"
#include "Files/Instance/Instance_Deferred.h"
#include "Files/Run/Run_With.h"
#include "support/InstanceFixture.h"

namespace {

// Objects: 0 "enemy", 1 "boss" child of enemy, 2 "wall".
class WithBlocks : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    AddObject(0, "enemy");
    AddObject(1, "boss", 0);
    AddObject(2, "wall");
    Link();
  }

  // Runs a with-block the way compiled code does and lists the selves visited.
  std::vector<CInstance*> Visit(const RValue& target, CInstance*& self, CInstance*& other,
                                std::vector<CInstance*>* others = nullptr) {
    std::vector<CInstance*> seen;
    WithIterator it;
    if (WithIterator_Begin(&it, &self, &other, &target) > 0) {
      do {
        seen.push_back(self);
        if (others) others->push_back(other);
      } while (WithIterator_Next(&it, &self));
    }
    WithIterator_End(&it, &self, &other);
    return seen;
  }
};

TEST_F(WithBlocks, AllRunsInReverseRoomOrder) {
  CInstance* a = m_room->CreateInstance(0, 0, 0);
  CInstance* b = m_room->CreateInstance(0, 0, 2);
  CInstance* c = m_room->CreateInstance(0, 0, 1);
  CInstance* self = a;
  CInstance* other = b;
  std::vector<CInstance*> others;
  EXPECT_EQ(Visit(RValue_MakeReal(-3), self, other, &others), (std::vector<CInstance*>{c, b, a}));
  EXPECT_EQ(others, (std::vector<CInstance*>{a, a, a}));
  EXPECT_EQ(self, a);
  EXPECT_EQ(other, b);
  EXPECT_EQ(WithList_Count(), 0);
}

TEST_F(WithBlocks, TargetsThatRunNothingLeaveSelfAndOther) {
  CInstance* a = m_room->CreateInstance(0, 0, 0);
  CInstance* self = a;
  CInstance* other = nullptr;
  for (double target : {-4.0, -5.0, -7.0, -8.0, 999999.0, 77.0}) {
    WithIterator it;
    const int32_t n = WithIterator_Begin(&it, &self, &other, &(const RValue&)RValue_MakeReal(target));
    EXPECT_LE(n, 0) << target;
    WithIterator_End(&it, &self, &other);
    EXPECT_EQ(self, a) << target;
    EXPECT_EQ(other, nullptr) << target;
  }
  // An object without instances.
  EXPECT_TRUE(Visit(RValue_MakeReal(2), self, other).empty());
  EXPECT_EQ(self, a);
}

TEST_F(WithBlocks, SelfOtherAndInstanceIds) {
  CInstance* a = m_room->CreateInstance(0, 0, 0);
  CInstance* b = m_room->CreateInstance(0, 0, 2);
  CInstance* self = a;
  CInstance* other = b;
  std::vector<CInstance*> others;
  EXPECT_EQ(Visit(RValue_MakeReal(-2), self, other, &others), (std::vector<CInstance*>{b}));
  EXPECT_EQ(others, (std::vector<CInstance*>{a}));
  EXPECT_EQ(self, a);
  EXPECT_EQ(other, b);
  others.clear();
  EXPECT_EQ(Visit(RValue_MakeReal(-1), self, other, &others), (std::vector<CInstance*>{a}));
  EXPECT_EQ(others, (std::vector<CInstance*>{a}));
  RValue id;
  RValue_SetInt32(&id, b->m_id);
  EXPECT_EQ(Visit(id, self, other), (std::vector<CInstance*>{b}));
  b->SetDeactivated(true);
  EXPECT_TRUE(Visit(id, self, other).empty());
}

TEST_F(WithBlocks, ObjectTargetsVisitDescendantsAndEachInstanceOnce) {
  CInstance* e1 = m_room->CreateInstance(0, 0, 0);
  CInstance* boss = m_room->CreateInstance(0, 0, 1);
  CInstance* e2 = m_room->CreateInstance(0, 0, 0);
  CInstance* wall = m_room->CreateInstance(0, 0, 2);
  CInstance* self = wall;
  CInstance* other = nullptr;
  EXPECT_EQ(Visit(RValue_MakeReal(0), self, other), (std::vector<CInstance*>{e2, boss, e1}));
  // Deactivated this step: skipped. Activated this step (also on the
  // object's list): visited once.
  e2->SetDeactivated(true);
  Instance_RecordActivation(e2);
  Instance_RecordActivation(e1);
  EXPECT_EQ(Visit(RValue_MakeReal(0), self, other), (std::vector<CInstance*>{e1, boss}));
  // Changed into the object this step.
  Instance_RecordObjectChange(wall);
  wall->m_objectIndex = 0;
  EXPECT_EQ(Visit(RValue_MakeReal(0), self, other), (std::vector<CInstance*>{e1, wall, boss}));
}

// A parent chain that comes back to an object (set at run time) puts an
// instance on that object's lists more than once: the block still visits it
// once, with nothing else pending to make the walk take care.
TEST_F(WithBlocks, AParentChainThatComesBackVisitsEachInstanceOnce) {
  CObject* enemy = Object_Get(0);
  CObject* boss = Object_Get(1);
  enemy->m_parentIndex = 1;
  enemy->m_pParent = boss;
  CInstance* e1 = m_room->CreateInstance(0, 0, 0);
  CInstance* b1 = m_room->CreateInstance(0, 0, 1);
  CInstance* e2 = m_room->CreateInstance(0, 0, 0);
  ASSERT_GT(enemy->m_instancesAll.count, 3);
  CInstance* self = b1;
  CInstance* other = nullptr;
  EXPECT_EQ(Visit(RValue_MakeReal(0), self, other), (std::vector<CInstance*>{e2, b1, e1}));
  Command_InstanceDestroy(e1);
  Command_InstanceDestroy(b1);
  Command_InstanceDestroy(e2);
  Instance_ProcessDeferred();
  m_room->RemoveDeletedInstances();
  EXPECT_EQ(enemy->m_instancesAll.count, 0);
  EXPECT_FALSE(enemy->m_instancesAll.repeats);
  enemy->m_parentIndex = -1;
  enemy->m_pParent = nullptr;
}

// Many instances (ids across every bucket of the id table): each target
// visits its instances in the reverse of its gathering order; destroying an
// instance still to come in the body does not take it out of the block, and
// an instance made in the body is not visited by it.
TEST_F(WithBlocks, ManyInstancesKeepTheirOrderWhenDestroyedOrMadeInTheBody) {
  std::vector<CInstance*> made, enemies;
  for (int i = 0; i < 1500; i++) {
    CInstance* inst = m_room->CreateInstance(float(i), 0, i % 7 == 3 ? 1 : 0);
    made.push_back(inst);
    enemies.push_back(inst);
  }
  made.push_back(m_room->CreateInstance(0, 0, 2));
  for (size_t i = 0; i < made.size(); i++) {
    ASSERT_EQ(made[i]->m_id, made[0]->m_id + int32_t(i));
    ASSERT_EQ(Instance_Find(made[i]->m_id), made[i]);
  }
  const std::vector<CInstance*> reversedEnemies(enemies.rbegin(), enemies.rend());
  const std::vector<CInstance*> reversedAll(made.rbegin(), made.rend());
  CInstance* self = made.back();
  CInstance* other = nullptr;
  EXPECT_EQ(Visit(RValue_MakeReal(0), self, other), reversedEnemies);
  EXPECT_EQ(Visit(RValue_MakeReal(-3), self, other), reversedAll);

  for (double target : {0.0, -3.0}) {
    const std::vector<CInstance*> want = Visit(RValue_MakeReal(target), self, other);
    std::vector<CInstance*> seen;
    CInstance* born = nullptr;
    WithIterator it;
    ASSERT_EQ(WithIterator_Begin(&it, &self, &other, &(const RValue&)RValue_MakeReal(target)), int32_t(want.size()));
    do {
      seen.push_back(self);
      if (seen.size() == 1) {
        Command_InstanceDestroy(want[1]);
        Command_InstanceDestroy(want.back());
        born = m_room->CreateInstance(0, 0, 0);
      }
    } while (WithIterator_Next(&it, &self));
    WithIterator_End(&it, &self, &other);
    EXPECT_EQ(seen, want) << target;
    // The next block sees what the body changed: the new instance first
    // (gathered last), the destroyed ones gone.
    std::vector<CInstance*> after = {born, want[0]};
    after.insert(after.end(), want.begin() + 2, want.end() - 1);
    EXPECT_EQ(Visit(RValue_MakeReal(target), self, other), after) << target;
    Instance_ProcessDeferred();
    m_room->RemoveDeletedInstances();
    EXPECT_EQ(Visit(RValue_MakeReal(target), self, other), after) << target;
  }
}

// An object's instances after most of a long list was destroyed: a block
// visits those left, and one deactivated or destroyed in the body by an
// earlier visit is still visited by that block but by no later one.
TEST_F(WithBlocks, ObjectTargetsAfterManyRemovalsSeeDeactivationAndDestruction) {
  std::vector<CInstance*> made;
  for (int i = 0; i < 600; i++) made.push_back(m_room->CreateInstance(float(i), 0, i % 5 == 2 ? 1 : 0));
  std::vector<CInstance*> left;
  for (int i = 0; i < 600; i++) {
    if ((i * 29) % 13 < 10) Command_InstanceDestroy(made[size_t(i)]);
    else left.insert(left.begin(), made[size_t(i)]);
  }
  Instance_ProcessDeferred();
  m_room->RemoveDeletedInstances();
  CInstance* self = made[0];
  CInstance* other = nullptr;
  ASSERT_EQ(Visit(RValue_MakeReal(0), self, other), left);

  struct Case {
    const char* name;
    void (*change)(CInstance* inst);
  };
  const Case cases[] = {
      {"deactivated", [](CInstance* inst) { Instance_DeactivateObject(nullptr, nullptr, inst->m_id); }},
      {"destroyed", [](CInstance* inst) { Command_InstanceDestroy(inst); }},
  };
  for (const Case& c : cases) {
    CInstance* later = left[left.size() / 2];
    std::vector<CInstance*> seen;
    WithIterator it;
    ASSERT_EQ(WithIterator_Begin(&it, &self, &other, &(const RValue&)RValue_MakeReal(0)), int32_t(left.size()));
    do {
      seen.push_back(self);
      if (seen.size() == 1) c.change(later);
    } while (WithIterator_Next(&it, &self));
    WithIterator_End(&it, &self, &other);
    EXPECT_EQ(seen, left) << c.name;
    left.erase(std::find(left.begin(), left.end(), later));
    EXPECT_EQ(Visit(RValue_MakeReal(0), self, other), left) << c.name;
    Instance_ProcessDeferred();
    m_room->RemoveDeletedInstances();
    EXPECT_EQ(Visit(RValue_MakeReal(0), self, other), left) << c.name << ", after the step";
  }
}

TEST_F(WithBlocks, StructValuesRunOnceAndBadTargetsAreReported) {
  CInstance* a = m_room->CreateInstance(0, 0, 0);
  QBObjectBase* st = QBObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  RValue target;
  target.v64 = 0;
  target.pObj = st;
  target.flags = 0;
  target.kind = VALUE_OBJECT;
  CInstance* self = a;
  CInstance* other = nullptr;
  std::vector<CInstance*> others;
  const auto seen = Visit(target, self, other, &others);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(reinterpret_cast<QBObjectBase*>(seen[0]), st);
  EXPECT_EQ(others[0], a);
  EXPECT_EQ(self, a);
  GC_FreeObject(st, false);

  RValue undefined;
  RValue_SetUndefined(&undefined);
  {
    ErrorSuppressScope suppress;
    EXPECT_TRUE(Visit(undefined, self, other).empty());
    EXPECT_TRUE(suppress.Raised());
    EXPECT_STREQ(Error_LastReportText(), "invalid with reference");
  }
  EXPECT_EQ(self, a);
}

TEST_F(WithBlocks, WithBlockRestoresSelfAndOtherWhenAnExceptionLeavesTheBody) {
  CInstance* a = m_room->CreateInstance(0, 0, 0);
  m_room->CreateInstance(0, 0, 0);
  CInstance* self = a;
  CInstance* other = nullptr;
  try {
    WithBlock with(self, other, RValue_MakeReal(0));
    ASSERT_EQ(with.Count(), 2);
    EXPECT_NE(self, a);
    Error_Report("boom");
  } catch (const QBTSLException& e) {
    RValue v = e.m_value;
    RValue_Free(&v);
  }
  EXPECT_EQ(self, a);
  EXPECT_EQ(other, nullptr);
}

// The frame every compiled function keeps: stack record and array owner are
// put back when an exception passes through it.
TEST_F(WithBlocks, CompiledFunctionFrameRestoresOnException) {
  StackTraceRecord* head = nullptr;
  CompiledGameDescriptor d{};
  d.stackTraceHead = &head;
  CompiledGame_Attach(&d);
  CInstance* a = m_room->CreateInstance(0, 0, 0);
  const int64_t owner = Array_SetCurrentOwner(12345);
  try {
    CompiledFunctionFrame outer("tsl_Object_enemy_Step_0", a);
    outer.Line(4);
    EXPECT_EQ(g_CurrentArrayOwner, Array_OwnerOf(a));
    CompiledFunctionFrame inner("tsl_Object_enemy_Create_0", nullptr);
    EXPECT_EQ(head->previous->line, 4);
    EXPECT_STREQ(head->name, "tsl_Object_enemy_Create_0");
    throw 1;
  } catch (int) {
  }
  EXPECT_EQ(head, nullptr);
  EXPECT_EQ(g_CurrentArrayOwner, 12345);
  Array_RestoreCurrentOwner(owner);
  CompiledGame_Detach();
}

}  // namespace
