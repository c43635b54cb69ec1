// The collector thread: handover counters, deferred lists, the multithreaded
// switch, and a clean exit while the thread runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <future>
#include <thread>

#include "Files/Code/Array.h"
#include "Files/Code/GC_Fixture.h"
#include "Files/Code/RefString.h"
#include "Platform/Timing.h"

namespace {

class GCThreadTest : public GCFixture {
 protected:
  void SetUp() override {
    GCFixture::SetUp();
    GC_StartThread();
  }
};

TEST_F(GCThreadTest, BatchIsHandedOverAndPooledObjectsComeBack) {
  ASSERT_TRUE(GC_ThreadRunning());
  int32_t requests = GCThread_RequestCount();
  QBObjectBase* garbage[3] = {NewStruct(), NewStruct(), NewStruct()};
  for (QBObjectBase* o : garbage) o->AddReal("x", 1.0, 0);
  GC_Frame(0);
  EXPECT_EQ(GCThread_RequestCount(), requests + 1);
  for (QBObjectBase* o : garbage) EXPECT_FALSE(GC_IsLive(o));
  GC_WaitForThread();
  EXPECT_EQ(GCThread_DoneCount(), GCThread_RequestCount());
  GC_ProcessDeferred();
  // Freed on the thread, back on the main free list after processing.
  int pooled = QBObjectBase_PooledCount(OBJECT_KIND_PLAIN);
  EXPECT_GE(pooled, 3);
  for (QBObjectBase* o : garbage) {
    bool found = false;
    for (QBObjectBase* p = QBObjectBase_FreeList(OBJECT_KIND_PLAIN); p; p = p->m_pNextFree) found |= p == o;
    EXPECT_TRUE(found);
  }

  // A collection that finds nothing raises no counter and reports no freeing time.
  GC_Frame(0);
  EXPECT_EQ(GCThread_RequestCount(), requests + 1);
  GCStats stats;
  GC_GetStats(&stats);
  EXPECT_EQ(stats.collectionTime, 0);
}

// A later game pass takes the engine's clock origin again while the thread
// sleeps: its sleep must not stretch by the time the clock moved back (the
// collection at the end of the pass would wait that long for it).
std::atomic<int64_t> s_clockShift{0};
int64_t ShiftedClock() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000 + s_clockShift.load();
}

TEST_F(GCThreadTest, AClockTakenAgainDoesNotStallTheThread) {
  s_clockShift = 3'600'000'000;  // an hour into the first pass
  Timing_SetBackend(&ShiftedClock, nullptr);
  Timing_Init();
  s_clockShift = 7'200'000'000;
  std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the thread sleeps under this clock
  s_clockShift = 0;
  Timing_Init();  // the next pass: the clock reads far less than before

  QBObjectBase* garbage = NewStruct();
  garbage->AddReal("x", 1.0, 0);
  GC_Frame(0);
  std::future<void> waited = std::async(std::launch::async, [] { GC_WaitForThread(); });
  const bool done = waited.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  s_clockShift = 7'200'000'000;  // lets a stalled thread go on, so the test can end
  waited.wait();
  Timing_SetBackend(nullptr, nullptr);
  Timing_Init();
  EXPECT_TRUE(done) << "the collector thread slept on after the clock moved back";
}

TEST_F(GCThreadTest, ArrayIsDeletedOnlyAfterItsStringsLostTheirReference) {
  RValue outside;
  RValue_Init(&outside);
  RValue_SetString(&outside, "shared text");
  RefDynamicArrayOfRValue* array = Array_Create();
  RValue holder;
  holder.pArray = array;
  holder.flags = 0;
  holder.kind = VALUE_ARRAY;
  Array_SetValue(&holder, &outside, 0);
  QBObjectBase* structWithString = NewStruct();
  structWithString->AddRValue("s", &outside, 0);
  EXPECT_EQ(outside.pRefString->m_refCount, 3);

  GC_Frame(0);
  GC_WaitForThread();
  // The thread never changes a count: the releases wait on the deferred lists.
  EXPECT_EQ(outside.pRefString->m_refCount, 3);
  GC_ProcessDeferred();
  EXPECT_EQ(outside.pRefString->m_refCount, 1);
  RValue_Free(&outside);
}

TEST_F(GCThreadTest, SwitchingOffTakesEffectAtTheNextCollection) {
  NewStruct();
  GC_Frame(0);
  int32_t requests = GCThread_RequestCount();
  g_GCMultithreadRequested = false;
  QBObjectBase* later = NewStruct();
  later->AddReal("x", 1.0, 0);
  GC_Frame(0);  // waits for the earlier batch, then frees here
  EXPECT_FALSE(g_GCMultithreadActive);
  EXPECT_EQ(GCThread_RequestCount(), requests);
  EXPECT_EQ(GCThread_DoneCount(), requests);
  EXPECT_EQ(QBObjectBase_FreeList(OBJECT_KIND_PLAIN), later);
  g_GCMultithreadRequested = true;
}

TEST_F(GCThreadTest, StartingTwiceKeepsOneThread) {
  GC_StartThread();
  EXPECT_TRUE(GC_ThreadRunning());
  GC_StopThread();
  EXPECT_FALSE(GC_ThreadRunning());
  GC_StartThread();
  EXPECT_TRUE(GC_ThreadRunning());
}

TEST_F(GCThreadTest, ShutdownStopsTheThreadAndForgetsTheGlobalObject) {
  NewStruct();
  GC_Frame(0);
  GC_Shutdown();
  EXPECT_FALSE(GC_ThreadRunning());
  EXPECT_EQ(GCThread_DoneCount(), GCThread_RequestCount());
  EXPECT_EQ(g_GlobalObject, nullptr);
  EXPECT_EQ(g_ObjectContainer, nullptr);
  for (int g = 0; g < GC_GENERATIONS; g++) EXPECT_FALSE(GCGeneration_IsRemembered(g, global));
}

// The thread is still running when the process ends: its exit hook stops it
// before static tear-down, so nothing it reads is freed under it.
TEST(GCThreadExitTest, ProcessExitsCleanlyWithTheThreadRunning) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        QBObjectBase* global = GC_CreateGlobalObject(4);
        for (int i = 0; i < 1000; i++) {
          QBObjectBase* o = QBObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
          o->AddString("s", "text", 0);
          if (i % 10 == 0) global->AddObject("keep", o, 0);
        }
        GC_Frame(0);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
