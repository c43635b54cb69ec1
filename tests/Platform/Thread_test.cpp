/*
 * Runs real threads against the mutex and thread wrappers to check locking, exit codes, the stop
 * request and the main-thread mark. The entry functions are lambdas without captures, so shared
 * state reaches them through the thread's argument pointer, which points at locals of the test.
 * Those locals must outlive the thread, hence WaitForExit comes before final results are read.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "Platform/Mutex.h"
#include "Platform/Thread.h"

TEST(Mutex, RecursiveLockMustBeLeftAsOftenAsEntered) {
  Mutex m("DsMutex");
  ASSERT_TRUE(m.Lock());
  ASSERT_TRUE(m.Lock());
  std::atomic<bool> taken{false};
  Thread other;
  struct Ctx {
    Mutex* m;
    std::atomic<bool>* taken;
  } ctx{&m, &taken};
  ASSERT_TRUE(other.Start(
      [](Thread* t) {
        auto* c = static_cast<Ctx*>(t->argument);
        c->m->Lock();
        c->taken->store(true);
        c->m->Unlock();
        return 0;
      },
      &ctx, "Locker", 1));
  // Lowers the hold from two to one, so the other thread must still block in Lock.
  m.Unlock();
  // Gives the other thread time to reach its Lock. A slow start cannot make the next check fail,
  // since the mutex is held either way.
  Thread_Sleep(30);
  EXPECT_FALSE(taken.load());  // still held once by this thread
  m.Unlock();
  other.WaitForExit();
  EXPECT_TRUE(taken.load());
}

TEST(Mutex, ExcludesConcurrentWriters) {
  Mutex m;
  m.Init("Counter");
  struct Ctx {
    Mutex* m;
    long counter = 0;
  } ctx{&m};
  Thread threads[4];
  for (Thread& t : threads) {
    ASSERT_TRUE(t.Start(
        [](Thread* t) {
          auto* c = static_cast<Ctx*>(t->argument);
          for (int i = 0; i < 20000; i++) {
            c->m->Lock();
            // A plain long, so the lock alone keeps increments from being lost: 4 threads times
            // 20000 rounds make 80000.
            c->counter++;
            c->m->Unlock();
          }
          return 0;
        },
        &ctx, "Counter thread", 1));
  }
  for (Thread& t : threads) t.WaitForExit();
  EXPECT_EQ(ctx.counter, 80000);
}

TEST(Thread, EntryGetsThreadAndRunningFlagClears) {
  // Every priority class, including ones that need privileges (which fall
  // back quietly) and values outside the table (default priority).
  for (int priority : {0, 1, 2, 3, -1}) {
    Thread t;
    int value = 41;
    ASSERT_TRUE(t.Start(
        [](Thread* self) {
          int* v = static_cast<int*>(self->argument);
          (*v)++;
          return *v;
        },
        &value, "Worker", priority))
        << priority;
    EXPECT_TRUE(t.HasHandle());
    t.WaitForExit();
    EXPECT_FALSE(t.running.load());
    EXPECT_EQ(value, 42);
    // The entry raises 41 to 42 and returns it, so the same number shows up in the argument and as
    // exit code.
    EXPECT_EQ(t.exitCode, 42);
    t.WaitForExit();  // a second wait returns at once
  }
}

TEST(Thread, StopFlagEndsPollingLoop) {
  Thread t;
  std::atomic<int> loops{0};
  ASSERT_TRUE(t.Start(
      [](Thread* self) {
        auto* n = static_cast<std::atomic<int>*>(self->argument);
        while (!self->stop.load()) {
          n->fetch_add(1);
          Thread_Sleep(1);
        }
        return 0;
      },
      &loops, "GC Thread", 1));
  while (loops.load() < 3) Thread_Sleep(1);
  // Three counted rounds prove that the entry is inside its loop, which it cannot leave before
  // stop is set.
  EXPECT_TRUE(t.running.load());
  t.termMutex.Lock();
  t.stop = true;
  t.termMutex.Unlock();
  t.WaitForExit();
  EXPECT_FALSE(t.running.load());
}

TEST(Thread, MainThreadMarkIsClearedInStartedThreads) {
  Thread_SetMainThread();
  EXPECT_TRUE(Thread_IsMainThread());
  Thread t;
  // Starts at -1, so an entry that never ran is told apart from one that stored 0.
  std::atomic<int> seen{-1};
  ASSERT_TRUE(t.Start(
      [](Thread* self) {
        static_cast<std::atomic<int>*>(self->argument)->store(Thread_IsMainThread() ? 1 : 0);
        return 0;
      },
      &seen, "Audio group load thread", 1));
  t.WaitForExit();
  EXPECT_EQ(seen.load(), 0);
  EXPECT_TRUE(Thread_IsMainThread());
}

TEST(Thread, SleepWaitsAtLeastTheTime) {
  auto start = std::chrono::steady_clock::now();
  Thread_Sleep(20);
  // Only the lower bound is checked, because the scheduler may wake a thread late.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
  Thread_Sleep(0);
  Thread_Sleep(-5);
}
