// The ds pools: index reuse and growth, the destroy rules of each kind,
// ds_exists and ds_set_precision, counts, the queue helpers and the end of a game.
#include <gtest/gtest.h>

#include "DsTestUtil.h"
#include "Files/Code/Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Support/Support_Async.h"
#include "Files/Support/Support_DsGrid.h"
#include "Files/Support/Support_DsList.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsQueues.h"
#include "support/BuiltinCall.h"

namespace {

class DsPoolsTest : public DsTest {
 protected:
  void SetUp() override {
    // The function table is emptied before the ds functions are registered, so the tests see only
    // this set.
    Function_Free();
    DS_RegisterFunctions();
  }
  void TearDown() override {
    Function_Free();
    DsTest::TearDown();
  }
  // Asks through the registered script function, looked up by name, so its registration and
  // argument handling are tested as well.
  static double Exists(double index, double kind) {
    return CallBuiltinWithReals("ds_exists", nullptr, nullptr, {index, kind}).val;
  }
};

TEST_F(DsPoolsTest, FreedIndicesAreReusedLowestFirst) {
  EXPECT_EQ(DsList_Create(), 0);
  EXPECT_EQ(DsList_Create(), 1);
  EXPECT_EQ(DsList_Create(), 2);
  // Slot 0 is the only hole, so the next list takes it; after that no slot is free and the pool
  // grows to index 3.
  DsList_Destroy(0);
  EXPECT_EQ(DsList_Create(), 0);
  EXPECT_EQ(DsList_Create(), 3);
  // Each kind counts on its own.
  EXPECT_EQ(DsMap_Create(), 0);
  EXPECT_EQ(DS_CreateGrid(2, 2), 0);
  EXPECT_EQ(DS_CreateStack(), 0);
  EXPECT_EQ(DS_CreateQueue(), 0);
  EXPECT_EQ(DS_CreatePriority(), 0);
  EXPECT_EQ(DS_CountLists(), 4);
  EXPECT_EQ(DS_CountMaps(), 1);
}

TEST_F(DsPoolsTest, TheSeventeenthContainerGrowsThePoolAndKeepsTheOthers) {
  CDS_Stack* first = DS_Stack(DS_CreateStack());
  for (int i = 1; i < 16; i++) DS_CreateStack();
  int32_t count = 0;
  DS_GetStackPool(&count);
  EXPECT_EQ(count, 16);
  EXPECT_EQ(DS_CreateStack(), 16);
  // The pool pointer is fetched again because growth may move the table. The containers themselves
  // stay where they are, so first is still good.
  CDS_Stack** pool = DS_GetStackPool(&count);
  EXPECT_EQ(count, 17);
  EXPECT_EQ(pool[0], first);
  EXPECT_EQ(DS_Stack(0), first);
}

TEST_F(DsPoolsTest, DestroyingTwiceIsQuietOnlyForListsAndMaps) {
  const int32_t l = DsList_Create(), m = DsMap_Create(), g = DS_CreateGrid(1, 1), s = DS_CreateStack(),
                q = DS_CreateQueue(), p = DS_CreatePriority();
  // Marks may name a container that is already gone, so a second destroy of a list or map has to
  // be quiet.
  DsList_Destroy(l);
  DsMap_Destroy(m);
  DsGrid_Destroy(g);
  DsStack_Destroy(s);
  DsQueue_Destroy(q);
  DsPriority_Destroy(p);
  EXPECT_EQ(ReportOf([&] { DsList_Destroy(l); }), "");
  EXPECT_EQ(ReportOf([&] { DsMap_Destroy(m); }), "");
  EXPECT_EQ(ReportOf([&] { DsGrid_Destroy(g); }), kDsMissingText);
  EXPECT_EQ(ReportOf([&] { DsStack_Destroy(s); }), kDsMissingText);
  EXPECT_EQ(ReportOf([&] { DsQueue_Destroy(q); }), kDsMissingText);
  EXPECT_EQ(ReportOf([&] { DsPriority_Destroy(p); }), kDsMissingText);
  // Outside the pool every kind reports.
  EXPECT_EQ(ReportOf([&] { DsList_Destroy(7); }), kDsMissingText);
  EXPECT_EQ(ReportOf([&] { DsMap_Destroy(-1); }), kDsMissingText);
  // Only destroying is lenient: reading or adding through the freed list index reports.
  EXPECT_EQ(ReportOf([&] { DsList_Get(l); }), kDsMissingText);
  EXPECT_EQ(ReportOf([&] { DsList_AddInt64(l, 1); }), kDsMissingText);
}

TEST_F(DsPoolsTest, ExistsAnswersPerKindAndNeverReports) {
  DsMap_Create();
  const int32_t l = DsList_Create();
  EXPECT_EQ(Exists(0, DS_KIND_MAP), 1.0);
  EXPECT_EQ(Exists(0, DS_KIND_LIST), 1.0);
  EXPECT_EQ(Exists(0, DS_KIND_GRID), 0.0);
  DsList_Destroy(l);
  EXPECT_EQ(Exists(0, DS_KIND_LIST), 0.0);
  EXPECT_EQ(Exists(-1, DS_KIND_MAP), 0.0);
  // Numbers that match no container kind answer 0 as well.
  EXPECT_EQ(Exists(0, 7), 0.0);
  EXPECT_EQ(Exists(0, 0), 0.0);

  CallBuiltinWithReals("ds_set_precision", nullptr, nullptr, {-0.25});
  EXPECT_EQ(g_DsPrecision, 0.25);
}

TEST_F(DsPoolsTest, ListHelpersOfEngineCode) {
  const int32_t l = DsList_Create();
  // 1 << 33 is beyond int32, so the item needs the int64 kind.
  DsList_AddInt64(l, int64_t(1) << 33);
  // Map 5 was never created. Adding its mark does not check that, and the clear below passes over
  // it quietly.
  DsList_AddMap(l, 5);
  CDS_List* list = DS_List(l);
  EXPECT_EQ(list->GetItem(0)->kind, VALUE_INT64);
  EXPECT_EQ(list->GetItem(1)->kind, VALUE_REAL | DS_MARK_MAP);  // ds_list_is_map answers true
  EXPECT_EQ(list->GetItem(1)->val, 5.0);
  DsList_Clear(l);
  EXPECT_TRUE(list->Empty());
}

TEST_F(DsPoolsTest, QueueHelpersOfTheQueuedCalls) {
  const int32_t q = DS_CreateQueue();
  Value a("a");
  DS_Queue(q)->Enqueue(&a.v);
  EXPECT_EQ(DsQueue_Size(-1), 0);
  EXPECT_EQ(DsQueue_Size(q), 1);
  // An index of -1 stands for no queue: the size is 0, and a dequeue leaves the out value alone.
  // An empty queue that exists sets it to undefined, and any other missing index reports.
  Value out(7.0);
  DsQueue_Dequeue(-1, &out.v);
  EXPECT_EQ(out.v.val, 7.0);
  DsQueue_Dequeue(q, &out.v);
  EXPECT_EQ(TextOf(&out.v), "a");
  DsQueue_Dequeue(q, &out.v);
  EXPECT_EQ(out.v.kind, VALUE_UNDEFINED);
  EXPECT_EQ(ReportOf([&] { DsQueue_Size(q + 1); }), kDsMissingText);
}

TEST_F(DsPoolsTest, FreeAllEmptiesEverySlotAndStartsIndicesAgain) {
  for (int i = 0; i < 3; i++) {
    DsList_Create();
    DsMap_Create();
    DS_CreateGrid(2, 3);
    DS_CreateStack();
    DS_CreateQueue();
    DS_CreatePriority();
  }
  // Any value but -1 will do, so that the reset done by DS_FreeAll can be seen.
  g_AsyncLoad = 2;
  DS_FreeAll();
  EXPECT_EQ(g_AsyncLoad, -1);
  EXPECT_EQ(DS_CountLists() + DS_CountMaps() + DS_CountGrids() + DS_CountStacks() + DS_CountQueues() +
                DS_CountPriorities(),
            0);
  int32_t count = 0;
  DS_GetGridPool(&count);
  EXPECT_EQ(count, 3);  // counts stay
  // The pools keep their three slots, but all are empty, so the lowest free index is 0 again.
  EXPECT_EQ(DsList_Create(), 0);
  EXPECT_EQ(DS_CreateGrid(1, 1), 0);
}

}  // namespace
