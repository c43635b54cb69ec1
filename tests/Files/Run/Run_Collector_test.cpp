/*
 * Runs real collections to check that being in the room is what keeps an instance alive. The
 * fixture stops the collector thread, empties the heap and builds one object; the test then
 * compares an instance in the room with one merely registered, and at last removes the first by
 * destroying it and clearing the room's deleted instances.
 */
#include <gtest/gtest.h>

#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Instance/Instance_Command.h"
#include "support/InstanceFixture.h"

namespace {

// A room's instances under the real collector: kept alive while in the room,
// freed (main-thread unlinking first) once nothing holds them.
class InstanceCollectorTest : public InstanceFixture {
 protected:
  // The thread is stopped first so that nothing collects behind the checks, and old objects go
  // before new ones are made.
  void SetUp() override {
    GC_StopThread();
    GC_FreeAllObjects();
    g_GCMultithreadRequested = false;
    InstanceFixture::SetUp();
    GC_CreateGlobalObject(0);
    AddObject(0, "o");
    Link();
  }
  void TearDown() override {
    InstanceFixture::TearDown();
    GC_EndGamePass();
    GC_StopThread();
    GC_FreeAllObjects();
    g_GCMultithreadRequested = true;
  }
};

TEST_F(InstanceCollectorTest, RoomInstancesSurviveAndStrayOnesAreFreed) {
  CInstance* kept = Command_InstanceCreate(0, 0, 0);
  // Registering puts the stray in the object's list but not in the room, so nothing keeps it
  // alive.
  auto* stray = new CInstance(0, 0, 555555, 0, true);
  Instance_Register(stray);
  ASSERT_EQ(Object_Get(0)->m_instances.count, 2);
  ASSERT_GE(stray->m_slot, 0);

  ASSERT_NE(kept->m_prototype, nullptr);
  EXPECT_EQ(kept->m_prototype, stray->m_prototype);  // one shared prototype
  EXPECT_STREQ(kept->m_prototype->m_class, "[[Instance]]");
  EXPECT_TRUE(kept->m_prototype->HasValue("toString"));

  GC_CollectAll();
  EXPECT_TRUE(GC_IsLive(kept->m_prototype));
  EXPECT_EQ(Instance_Find(kept->m_id), kept);
  EXPECT_GE(kept->m_slot, 0);
  EXPECT_EQ(Instance_Find(555555), nullptr);  // unlinked by the collector's PreFree
  EXPECT_EQ(Object_Get(0)->m_instances.count, 1);

  const int before = GC_ObjectCount();
  Command_InstanceDestroy(kept);
  m_room->RemoveDeletedInstances();
  // Exactly one fewer: the instance goes, the prototype it used stays.
  EXPECT_EQ(GC_ObjectCount(), before - 1);
  EXPECT_EQ(Object_Get(0)->m_instances.count, 0);
}

}  // namespace
