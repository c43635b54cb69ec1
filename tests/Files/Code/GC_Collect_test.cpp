// The generational collector: reachability, write barrier and remembered
// sets, promotion and compaction, "dispose", the frame's choice of generation
// and the eager test mode.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Code/GCInternal.h"
#include "Files/Code/GC_Fixture.h"

namespace {

using GCCollectTest = GCFixture;

TEST_F(GCCollectTest, UnreachableStructIsFreedByGenerationZero) {
  QBObjectBase* kept = NewStruct();
  Store(global, "kept", kept);
  QBObjectBase* nested = NewStruct();
  Store(kept, "inner", nested);
  QBObjectBase* garbage = NewStruct();
  QBObjectBase* garbageChild = NewStruct();
  Store(garbage, "child", garbageChild);
  g_GCMultithreadRequested = false;

  GC_Frame(0);
  EXPECT_FALSE(GC_IsLive(garbage));
  EXPECT_FALSE(GC_IsLive(garbageChild));
  EXPECT_TRUE(GC_IsLive(kept));
  EXPECT_TRUE(GC_IsLive(nested));
  // The global object in generation 3 keeps it through any number of young collections.
  for (int i = 0; i < 5; i++) GC_Frame(0);
  EXPECT_TRUE(GC_IsLive(kept));
  EXPECT_TRUE(GC_IsLive(nested));
  EXPECT_EQ(kept->m_generation, 0);
  // Dropped from the global object, it stays in generation 0's remembered set
  // through young collections; a collection of the oldest generation frees it.
  global->AddReal("kept", 0, 0);
  GC_Frame(0);
  EXPECT_TRUE(GC_IsLive(kept));
  GC_Frame(3);
  EXPECT_FALSE(GC_IsLive(kept));
  EXPECT_FALSE(GC_IsLive(nested));
}

TEST_F(GCCollectTest, WriteBarrierFillsRememberedSetsBetweenGenerations) {
  struct Row {
    int container, stored;
    bool storedIn[4];
    bool containerIn[4];
  } rows[] = {
      {3, 0, {true, false, false, false}, {false, true, true, false}},
      {2, 0, {true, false, false, false}, {false, true, false, false}},
      {3, 2, {false, false, true, false}, {false, false, false, false}},
      {1, 1, {false, false, false, false}, {false, false, false, false}},
      {0, 2, {false, false, false, false}, {false, false, false, false}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.container << " <- " << row.stored);
    QBObjectBase* c = NewStruct();
    QBObjectBase* s = NewStruct();
    c->m_generation = row.container;
    s->m_generation = row.stored;
    GC_WriteBarrier(c, s);
    GC_WriteBarrier(c, s);  // a set: the second store adds nothing
    for (int g = 0; g < 4; g++) {
      EXPECT_EQ(GCGeneration_IsRemembered(g, s), row.storedIn[g]) << "generation " << g;
      EXPECT_EQ(GCGeneration_IsRemembered(g, c), row.containerIn[g]) << "generation " << g;
    }
    GC_RemoveFromRememberedSets(c);
    GC_RemoveFromRememberedSets(s);
    c->m_generation = 0;
    s->m_generation = 0;
  }
  GC_WriteBarrier(nullptr, global);
  GC_WriteBarrier(global, nullptr);
}

// A store skips the insert when the object is already in the set, so every
// way out of a set must leave the object to be inserted again.
TEST_F(GCCollectTest, ObjectTakenOutOfTheSetsIsRememberedAgainByTheNextStore) {
  QBObjectBase* young = NewStruct();
  Store(global, "young", young);
  ASSERT_TRUE(GCGeneration_IsRemembered(0, young));
  GCGeneration_Remove(0, young);
  GC_WriteBarrier(global, young);
  EXPECT_TRUE(GCGeneration_IsRemembered(0, young));
  GC_RemoveFromRememberedSets(young);
  GC_WriteBarrier(global, young);
  EXPECT_TRUE(GCGeneration_IsRemembered(0, young));
  // Shutdown takes the global object out of every set.
  GC_Shutdown();
  EXPECT_FALSE(GCGeneration_IsRemembered(3, global));
  GCGeneration_AddRemembered(3, global);
  EXPECT_TRUE(GCGeneration_IsRemembered(3, global));
}

TEST_F(GCCollectTest, GenerationTwoPromotesAndCompactsInOrder) {
  g_GCMultithreadRequested = false;
  std::vector<QBObjectBase*> live;
  for (int i = 0; i < 40; i++) {
    QBObjectBase* o = NewStruct();
    if (i % 3 == 0) {
      Store(global, ("m" + std::to_string(i)).c_str(), o);
      live.push_back(o);
    }
  }
  std::vector<QBObjectBase*> before;
  for (int i = 0; i < GC_TableCapacity(); i++)
    if (QBObjectBase* o = GC_TableEntry(i)) before.push_back(o);

  GC_Frame(2);
  std::vector<QBObjectBase*> after;
  for (int i = 0; i < GC_ObjectCount(); i++) {
    QBObjectBase* o = GC_TableEntry(i);
    ASSERT_NE(o, nullptr) << "hole at " << i;
    EXPECT_EQ(o->m_slot, i);
    after.push_back(o);
  }
  // Survivors at the lowest indices, in their previous order.
  std::vector<QBObjectBase*> expected;
  for (QBObjectBase* o : before)
    if (std::find(after.begin(), after.end(), o) != after.end()) expected.push_back(o);
  EXPECT_EQ(after, expected);
  EXPECT_EQ(after.size(), live.size() + 2);  // + the global object and the container
  for (QBObjectBase* o : live) EXPECT_EQ(o->m_generation, 1);
  EXPECT_EQ(global->m_generation, 3);

  // Generation 2 never promotes generation 1; generation 3 promotes 0 and 1.
  QBObjectBase* young = NewStruct();
  Store(global, "young", young);
  GC_Frame(2);
  EXPECT_EQ(live[0]->m_generation, 1);
  EXPECT_EQ(young->m_generation, 1);
  QBObjectBase* younger = NewStruct();
  Store(global, "younger", younger);
  GC_Frame(3);
  EXPECT_EQ(live[0]->m_generation, 2);
  EXPECT_EQ(younger->m_generation, 1);
  EXPECT_EQ(global->m_generation, 3);
  // Promoted objects stay reachable through the young collections that follow.
  for (int i = 0; i < 3; i++) GC_Frame(0);
  for (QBObjectBase* o : live) EXPECT_TRUE(GC_IsLive(o));
}

// An older collection moves the younger remembered sets up a generation; the
// members it freed leave them on the way, with or without the thread, and the
// survivors stay remembered exactly once (a later store inserts nothing).
TEST_F(GCCollectTest, OlderCollectionsShiftTheSetsWithoutTheFreedMembers) {
  // Generation 2 moves generation 0's set into a set that holds members
  // already; generation 3 moves it on after emptying generation 1's set.
  for (const auto& [older, threaded] :
       {std::pair{2, false}, std::pair{2, true}, std::pair{3, false}, std::pair{3, true}}) {
    SCOPED_TRACE(threaded ? "with the thread" : "without the thread");
    SCOPED_TRACE(older == 2 ? "generation 2 first" : "generation 3 first");
    g_GCMultithreadRequested = threaded;
    std::vector<QBObjectBase*> kept, dropped;
    for (int i = 0; i < 100; i++) {
      QBObjectBase* o = NewStruct();
      const std::string name = "s" + std::to_string(i);
      Store(global, name.c_str(), o);
      if (i % 4 == 0) {
        kept.push_back(o);
      } else {
        dropped.push_back(o);
        global->AddReal(name.c_str(), 0, 0);
      }
    }
    for (QBObjectBase* o : dropped) ASSERT_TRUE(GCGeneration_IsRemembered(0, o));

    GC_Frame(older);
    for (QBObjectBase* o : dropped) {
      EXPECT_FALSE(GC_IsLive(o));
      for (int g = 0; g < 4; g++) EXPECT_FALSE(GCGeneration_IsRemembered(g, o)) << "generation " << g;
    }
    for (QBObjectBase* o : kept) {
      EXPECT_EQ(o->m_generation, 1);
      EXPECT_FALSE(GCGeneration_IsRemembered(0, o));
      EXPECT_TRUE(GCGeneration_IsRemembered(1, o));
    }
    // Storing a survivor again finds it remembered; the next older
    // collection moves it up once more and keeps it alive.
    Store(global, "again", kept[0]);
    GC_Frame(3);
    GC_CollectAll();
    for (QBObjectBase* o : kept) {
      EXPECT_TRUE(GC_IsLive(o));
      EXPECT_EQ(o->m_generation, 2);
      EXPECT_FALSE(GCGeneration_IsRemembered(1, o));
      EXPECT_TRUE(GCGeneration_IsRemembered(2, o));
    }
    // Dropped now, they are freed by the next full collection and leave generation 2's set.
    for (int i = 0; i < 100; i += 4) global->AddReal(("s" + std::to_string(i)).c_str(), 0, 0);
    global->AddReal("again", 0, 0);
    GC_CollectAll();
    for (QBObjectBase* o : kept) {
      EXPECT_FALSE(GC_IsLive(o));
      EXPECT_FALSE(GCGeneration_IsRemembered(2, o));
    }
  }
}

TEST_F(GCCollectTest, OldContainerKeepsYoungObjectThroughRememberedSet) {
  g_GCMultithreadRequested = false;
  QBObjectBase* old = NewStruct();
  Store(global, "old", old);
  GC_Frame(2);
  GC_Frame(2);
  ASSERT_EQ(old->m_generation, 1);
  QBObjectBase* young = NewStruct();
  Store(old, "young", young);
  EXPECT_TRUE(GCGeneration_IsRemembered(0, young));
  GC_Frame(0);
  EXPECT_TRUE(GC_IsLive(young));
  // An array element store goes through the same barrier.
  RefDynamicArrayOfRValue* array = Array_Create();
  RValue holder;
  holder.pArray = array;
  holder.flags = 0;
  holder.kind = VALUE_ARRAY;
  old->AddRValue("array", &holder, 0);
  Array_DecRef(array);
  QBObjectBase* element = NewStruct();
  RValue elementValue;
  elementValue.pObj = element;
  elementValue.flags = 0;
  elementValue.kind = VALUE_OBJECT;
  RValue* slot = old->FindValue("array");
  Array_SetValue(slot, &elementValue, 3);
  GC_Frame(0);
  EXPECT_TRUE(GC_IsLive(reinterpret_cast<QBObjectBase*>(array)));
  EXPECT_TRUE(GC_IsLive(element));
  EXPECT_EQ(array->m_length, 4);
}

TEST_F(GCCollectTest, YoungStructWrittenIntoAnOldArraySurvivesAYoungCollection) {
  struct Path {
    const char* name;
    void (*write)(RValue* holder, const RValue* value, int32_t index);
  } paths[] = {
      {"element write", &Array_SetValue},
      {"indexed variable write", &RValue_SetIndexed},
  };
  for (const bool threaded : {false, true}) {
    for (const Path& path : paths) {
      SCOPED_TRACE(testing::Message() << path.name << (threaded ? ", collector thread" : ", main thread"));
      g_GCMultithreadRequested = threaded;
      // An array that only the global object holds, promoted out of generation 0.
      RefDynamicArrayOfRValue* array = Array_Create();
      RValue holder;
      holder.pArray = array;
      holder.flags = 0;
      holder.kind = VALUE_ARRAY;
      global->AddRValue("array", &holder, 0);
      Array_DecRef(array);
      GC_Frame(2);
      GC_Frame(2);
      ASSERT_GE(reinterpret_cast<QBObjectBase*>(array)->m_generation, 1);
      // A new struct whose only holder is the array's element.
      QBObjectBase* element = NewStruct();
      RValue elementValue;
      elementValue.pObj = element;
      elementValue.flags = 0;
      elementValue.kind = VALUE_OBJECT;
      path.write(global->FindValue("array"), &elementValue, 2);
      for (int i = 0; i < 4; i++) GC_Frame(0);  // a threaded sweep finishes on a later frame
      EXPECT_TRUE(GC_IsLive(element));
      RefDynamicArrayOfRValue* held = global->FindValue("array")->pArray;
      EXPECT_TRUE(GC_IsLive(reinterpret_cast<QBObjectBase*>(held)));
      EXPECT_EQ(held->m_items[2].pObj, element);
      global->AddReal("array", 0, 0);
    }
  }
}

// "dispose" ---------------------------------------------------------------

struct DisposeLog {
  int calls = 0;
  QBObjectBase* lastSelf = nullptr;
  QBObjectBase* storeSelfIn = nullptr;
};
DisposeLog g_disposeLog;

RValue& DisposeRoutine(CInstance* self, CInstance*, RValue& result, int argc, RValue**) {
  EXPECT_EQ(argc, 0);
  QBObjectBase* o = reinterpret_cast<QBObjectBase*>(self);
  g_disposeLog.calls++;
  g_disposeLog.lastSelf = o;
  if (g_disposeLog.storeSelfIn) g_disposeLog.storeSelfIn->AddObject("revived", o, 0);
  return result;
}

class GCDisposeTest : public GCFixture {
 protected:
  void SetUp() override {
    GCFixture::SetUp();
    g_disposeLog = DisposeLog();
  }
  QBObjectBase* NewDisposable() {
    QBObjectBase* o = NewStruct();
    CScriptRef* method = new CScriptRef();
    method->m_callNative = DisposeRoutine;
    method->m_name = "dispose";
    o->AddObject("dispose", method, 0);
    return o;
  }
};

TEST_F(GCDisposeTest, WithThreadDisposeRunsOnceAndTheNextCollectionFrees) {
  QBObjectBase* o = NewDisposable();
  QBObjectBase* method = o->FindValue("dispose")->pObj;
  GC_Frame(0);
  EXPECT_EQ(g_disposeLog.calls, 1);
  EXPECT_EQ(g_disposeLog.lastSelf, o);
  EXPECT_TRUE(GC_IsLive(o));
  EXPECT_TRUE(GC_IsLive(method));  // what it reaches stays with it
  EXPECT_TRUE(o->m_flags & QBOBJECT_FLAG_DISPOSED);
  GC_Frame(0);
  EXPECT_EQ(g_disposeLog.calls, 1);
  EXPECT_FALSE(GC_IsLive(o));
  EXPECT_FALSE(GC_IsLive(method));
  GC_Frame(0);
  EXPECT_EQ(g_disposeLog.calls, 1);
}

TEST_F(GCDisposeTest, WithoutThreadDisposeRunsAndFreesInOneCollection) {
  g_GCMultithreadRequested = false;
  QBObjectBase* o = NewDisposable();
  GC_Frame(0);
  EXPECT_EQ(g_disposeLog.calls, 1);
  EXPECT_FALSE(GC_IsLive(o));
  GC_Frame(0);
  EXPECT_EQ(g_disposeLog.calls, 1);
}

TEST_F(GCDisposeTest, RevivedObjectLivesOnAndIsDisposedAgainLater) {
  QBObjectBase* o = NewDisposable();
  g_disposeLog.storeSelfIn = global;
  GC_Frame(0);
  EXPECT_EQ(g_disposeLog.calls, 1);
  g_disposeLog.storeSelfIn = nullptr;
  GC_Frame(0);
  EXPECT_TRUE(GC_IsLive(o));
  EXPECT_FALSE(o->m_flags & QBOBJECT_FLAG_DISPOSED);
  global->AddReal("revived", 0, 0);
  GC_Frame(3);
  EXPECT_EQ(g_disposeLog.calls, 2);
  EXPECT_TRUE(GC_IsLive(o));
  GC_Frame(3);
  EXPECT_EQ(g_disposeLog.calls, 2);
  EXPECT_FALSE(GC_IsLive(o));
}

RValue& ThrowingDispose(CInstance*, CInstance*, RValue& result, int, RValue**) {
  g_disposeLog.calls++;
  Error_Report("dispose failed");
  return result;
}

TEST_F(GCDisposeTest, ScriptErrorInDisposeLeavesTheCollectorUsable) {
  QBObjectBase* o = NewDisposable();
  static_cast<CScriptRef*>(o->FindValue("dispose")->pObj)->m_callNative = ThrowingDispose;
  EXPECT_THROW(GC_Frame(0), QBTSLException);
  EXPECT_EQ(g_disposeLog.calls, 1);
  QBObjectBase* kept = NewStruct();
  Store(global, "kept", kept);
  GC_Frame(0);
  GC_Frame(0);
  EXPECT_EQ(g_disposeLog.calls, 1);
  EXPECT_FALSE(GC_IsLive(o));
  EXPECT_TRUE(GC_IsLive(kept));
}

TEST_F(GCDisposeTest, LibraryOffSkipsDisposeInTheThreadedSweep) {
  g_ScriptObjectLibrary = false;
  QBObjectBase* o = NewDisposable();
  GC_Frame(0);
  EXPECT_EQ(g_disposeLog.calls, 0);
  EXPECT_FALSE(GC_IsLive(o));
}

TEST_F(GCDisposeTest, FreeObjectCallsDispose) {
  QBObjectBase* o = NewDisposable();
  Store(global, "o", o);
  global->AddReal("o", 0, 0);
  GC_FreeObject(o, false);
  EXPECT_EQ(g_disposeLog.calls, 1);
  EXPECT_FALSE(GC_IsLive(o));
}

// The frame's choice of generation ------------------------------------------

TEST_F(GCCollectTest, AutomaticCollectionOffAndRequestedCollection) {
  g_GCAutoCollect = false;
  QBObjectBase* garbage = NewStruct();
  EXPECT_EQ(GC_Frame(-1), 0);
  GCStats stats;
  GC_GetStats(&stats);
  EXPECT_FALSE(stats.collectedThisFrame);
  EXPECT_TRUE(GC_IsLive(garbage));

  GC_RequestCollect();
  EXPECT_EQ(GC_Frame(-1), 1);
  GC_GetStats(&stats);
  EXPECT_TRUE(stats.collectedThisFrame);
  EXPECT_EQ(stats.generationCollected, 3);
  EXPECT_EQ(stats.collected, 1);
  EXPECT_EQ(GC_Frame(-1), 0);  // still off

  g_GCAutoCollect = true;
  GC_Frame(-1);
  GC_GetStats(&stats);
  EXPECT_EQ(stats.generationCollected, 0);  // few objects, a quick traversal: back to 0
  EXPECT_EQ(GC_NextTarget(), 0);
  EXPECT_EQ(stats.objectsInGeneration[3], 1);
}

TEST_F(GCCollectTest, StatisticsOfTheLastCollection) {
  g_GCMultithreadRequested = false;
  for (int i = 0; i < 10; i++) NewStruct();
  Store(global, "a", NewStruct());
  GC_Frame(0);
  GCStats stats;
  GC_GetStats(&stats);
  EXPECT_EQ(stats.collected, 10);
  EXPECT_EQ(stats.touched, 2);  // the roots of generation 0: the container and the stored struct
  EXPECT_EQ(stats.frame, 1);
}

TEST_F(GCCollectTest, NextGamePassDoesNotReachTheFreedGlobalObject) {
  g_GCMultithreadRequested = false;
  QBObjectBase* keeper = NewStruct();
  Store(global, "keeper", keeper);
  Store(keeper, "back", global);  // a member that points back to the global object
  GC_EndGamePass();
  EXPECT_EQ(g_GlobalObject, nullptr);
  // The pass's leftovers go with it: the next pass starts with an empty table.
  EXPECT_FALSE(GC_IsLive(keeper));
  EXPECT_EQ(GC_ObjectCount(), 0);
  QBObjectBase* next = GC_CreateGlobalObject(4);
  GC_StopThread();
  global = next;
  GC_Frame(1);  // would follow keeper back to the freed global object if keeper were still a root
  GC_Frame(3);
  EXPECT_TRUE(GC_IsLive(next));
}

// Survivors piling up in the young generation bring an older collection, the
// older generations take turns, and young collections follow each older one.
TEST_F(GCCollectTest, PilingUpSurvivorsBringOlderCollectionsInTurn) {
  g_GCMultithreadRequested = false;
  RefDynamicArrayOfRValue* array = Array_Create();
  RValue holder;
  holder.pArray = array;
  holder.flags = 0;
  holder.kind = VALUE_ARRAY;
  global->AddRValue("keep", &holder, 0);
  Array_DecRef(array);
  RValue* keep = global->FindValue("keep");
  int stored = 0;
  auto survivors = [&](int n) {
    for (int i = 0; i < n; i++) {
      RValue v;
      v.pObj = NewStruct();
      v.flags = 0;
      v.kind = VALUE_OBJECT;
      Array_SetValue(keep, &v, stored++);
    }
  };
  auto collectedNow = [] {
    GCStats stats;
    GC_GetStats(&stats);
    return stats.generationCollected;
  };
  survivors(3000);
  GC_Frame(-1);
  EXPECT_EQ(collectedNow(), 0);
  EXPECT_EQ(GC_NextTarget(), 2);
  GC_Frame(-1);
  EXPECT_EQ(collectedNow(), 2);
  EXPECT_EQ(GC_NextTarget(), 0);
  survivors(7000);
  GC_Frame(-1);
  EXPECT_EQ(collectedNow(), 0);
  EXPECT_EQ(GC_NextTarget(), 3);
  GC_Frame(-1);
  EXPECT_EQ(collectedNow(), 3);
  EXPECT_EQ(GC_NextTarget(), 0);
  EXPECT_EQ(array->m_length, 10000);
  for (int i = 0; i < 10000; i += 997) EXPECT_TRUE(GC_IsLive(array->m_items[i].pObj));
}

TEST(GCTargetTest, NextTargetFromThePacing) {
  struct Row {
    const char* what;
    GCCollectionFigures done;  // generation, touched, traversal time, objects after it
    GCPacing before;           // young time, older time, last older generation, objects after it
    int expected;
    int64_t youngTimeAfter;
  } rows[] = {
      {"an older collection restarts the count", {2, 90000, 8000, 90000}, {7000, 6000, 3, 80000}, 0, 0},
      {"young time below the older time", {0, 5000, 900, 90000}, {6000, 8000, 2, 90000}, 0, 6900},
      {"young time passes the older time", {0, 5000, 900, 90000}, {7500, 8000, 2, 90000}, 3, 8400},
      {"the older generations take turns", {0, 5000, 900, 90000}, {7500, 8000, 3, 90000}, 2, 8400},
      {"no older collection yet", {0, 5000, 900, 9000}, {0, 0, 0, 0}, 2, 900},
      {"young time equal to the older time", {0, 5000, 1000, 90000}, {7000, 8000, 2, 90000}, 0, 8000},
      {"small and quick stays young", {0, 200, 500, 9000}, {9000, 100, 2, 9000}, 0, 9500},
      {"survivors more than doubled", {0, 300, 100, 20001}, {0, 8000, 2, 10000}, 3, 100},
      {"doubling counted from 1024 objects", {0, 100, 10, 2048}, {0, 8000, 2, 10}, 0, 10},
      {"a young collection of generation 1", {1, 5000, 2000, 90000}, {7000, 8000, 2, 90000}, 3, 9000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    GCPacing pacing = row.before;
    EXPECT_EQ(GC_ChooseTarget(row.done, &pacing), row.expected);
    EXPECT_EQ(pacing.youngTime, row.youngTimeAfter);
    if (row.done.generation >= 2) {
      EXPECT_EQ(pacing.olderTime, row.done.traversalTime);
      EXPECT_EQ(pacing.lastOlder, row.done.generation);
      EXPECT_EQ(pacing.objectsAfterOlder, row.done.objects);
    }
  }
}

// Eager mode: a store that misses its barrier loses its object -----------------

TEST_F(GCCollectTest, EagerModeShowsAMissingWriteBarrier) {
  g_GCMultithreadRequested = false;
  GC_SetEagerMode(true);
  QBObjectBase* withBarrier = NewStruct();
  QBObjectBase* withoutBarrier = NewStruct();
  Store(global, "good", withBarrier);
  // A raw store into the global object's slot, as code that forgets the barrier would make.
  RValue* bad = global->GetValueByName("bad");
  bad->pObj = withoutBarrier;
  bad->kind = VALUE_OBJECT;
  GC_SafePoint();
  EXPECT_TRUE(GC_IsLive(withBarrier));
  EXPECT_FALSE(GC_IsLive(withoutBarrier));
  bad->kind = VALUE_UNDEFINED;

  // Eager frames collect even with automatic collection off, and age survivors.
  g_GCAutoCollect = false;
  for (int i = 0; i < 8; i++) GC_Frame(-1);
  EXPECT_GE(withBarrier->m_generation, 1);
}

}  // namespace
