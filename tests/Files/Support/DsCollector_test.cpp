// The collector and the ds containers: objects held only by a container live
// while it holds them, and go once it is cleared or destroyed.
#include <gtest/gtest.h>

#include "DsTestUtil.h"
#include "Files/Code/Array.h"
#include "Files/Code/GC_Fixture.h"
#include "Files/Support/Support_DsGrid.h"
#include "Files/Support/Support_DsList.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsQueues.h"

namespace {

class DsCollectorTest : public GCFixture {
 protected:
  void SetUp() override {
    GCFixture::SetUp();
    g_GCMultithreadRequested = false;
  }
  void TearDown() override {
    DS_FreeAll();
    GCFixture::TearDown();
  }
  static RValue ObjectValue(QBObjectBase* o) {
    RValue v;
    v.pObj = o;
    v.flags = 0;
    v.kind = VALUE_OBJECT;
    return v;
  }
};

TEST_F(DsCollectorTest, ContainersKeepTheirObjectsUntilCleared) {
  QBObjectBase* inList = NewStruct();
  QBObjectBase* inMapKey = NewStruct();
  QBObjectBase* inGrid = NewStruct();
  QBObjectBase* popped = NewStruct();
  QBObjectBase* inArray = NewStruct();
  const int32_t l = DsList_Create(), m = DsMap_Create(), g = DS_CreateGrid(2, 2), s = DS_CreateStack();
  RValue v = ObjectValue(inList);
  DS_List(l)->Add(&v);
  v = ObjectValue(inMapKey);
  Value one(1.0);
  DS_Map(m)->Add(&v, &one.v);
  v = ObjectValue(inGrid);
  DS_Grid(g)->Set(1, 1, &v);
  v = ObjectValue(popped);
  DS_Stack(s)->Push(&v);
  DS_Stack(s)->Pop();  // still in its slot, so still alive
  // An object inside an array inside a list.
  {
    Value arr;
    RefDynamicArrayOfRValue* a = Array_MakeIn(&arr.v, nullptr);
    Array_Resize(a, 1);
    v = ObjectValue(inArray);
    RValue_Copy(&a->m_items[0], &v);
    DS_List(l)->Add(&arr.v);
  }
  DS_GCProxy* listProxy = DS_List(l)->m_proxy;
  ASSERT_NE(listProxy, nullptr);

  GC_Frame(3);
  for (QBObjectBase* o : {inList, inMapKey, inGrid, popped, inArray}) EXPECT_TRUE(GC_IsLive(o));

  DS_List(l)->Clear();
  DsMap_Destroy(m);
  DsGrid_Destroy(g);
  DS_Stack(s)->Clear();
  EXPECT_EQ(listProxy->m_dsKind, DS_KIND_DETACHED);
  GC_Frame(3);
  for (QBObjectBase* o : {inList, inMapKey, inGrid, popped, inArray}) EXPECT_FALSE(GC_IsLive(o));
  EXPECT_FALSE(GC_IsLive(listProxy));

  // A later store makes a new proxy.
  QBObjectBase* again = NewStruct();
  v = ObjectValue(again);
  DS_List(l)->Add(&v);
  ASSERT_NE(DS_List(l)->m_proxy, nullptr);
  GC_Frame(3);
  EXPECT_TRUE(GC_IsLive(again));
}

}  // namespace
