#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "Platform/Bucket.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "support/CaptureConsole.h"

namespace {

class MemoryManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { MemoryManager_Init(); }
};

template <typename Pool>
void FreePages(Pool& pool) {
  for (auto* page = pool.pages; page;) {
    auto* next = page->next;
    std::free(page);
    page = next;
  }
  pool.Reset();
}

bool AllBytesAre(const void* p, size_t n, unsigned char v) {
  const unsigned char* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; i++)
    if (b[i] != v) return false;
  return true;
}

}  // namespace

TEST_F(MemoryManagerTest, ZeroSizeGivesNull) {
  int64_t total = MemoryManager_TotalUsed();
  EXPECT_EQ(MEM_ALLOC(0), nullptr);
  EXPECT_EQ(MemoryManager_AllocAligned(0, 64, __FILE__, __LINE__, true), nullptr);
  EXPECT_EQ(MemoryManager_TotalUsed(), total);
  MEM_FREE(nullptr);
}

TEST_F(MemoryManagerTest, SizeClasses) {
  // Pool blocks are aligned to their own size and are not heap blocks; the
  // live total moves only for heap blocks.
  struct Case { size_t size; size_t poolBlock; };  // poolBlock 0 = heap block
  const Case cases[] = {{1, 8},     {8, 8},     {9, 16},    {16, 16},    {17, 32},   {33, 64},
                        {65, 128},  {129, 256}, {257, 512}, {512, 512},  {513, 0},  {16383, 0},
                        {16384, 16384}, {16385, 0}, {100000, 0}};
  for (const Case& c : cases) {
    int64_t total = MemoryManager_TotalUsed();
    void* p = MEM_ALLOC_CLEAR(c.size);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(AllBytesAre(p, c.size, 0)) << c.size;
    EXPECT_EQ(MemoryManager_IsHeapBlock(p), c.poolBlock == 0) << c.size;
    if (c.poolBlock) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.poolBlock, 0u) << c.size;
      EXPECT_EQ(MemoryManager_TotalUsed(), total) << c.size;
    } else {
      EXPECT_EQ(MemoryManager_TotalUsed(), total + static_cast<int64_t>(c.size)) << c.size;
    }
    std::memset(p, 0xAB, c.size);
    EXPECT_TRUE(MemoryManager_CheckBlock(p));
    MEM_FREE(p);
    EXPECT_EQ(MemoryManager_TotalUsed(), total) << c.size;
  }
}

TEST_F(MemoryManagerTest, PoolReusesFreedBlockAndServesWholePage) {
  void* a = MEM_ALLOC(24);
  MEM_FREE(a);
  void* b = MEM_ALLOC(30);
  EXPECT_EQ(a, b);  // same 32-byte pool, last freed is first out
  MEM_FREE(b);

  // Every 8-byte block is distinct and aligned; freeing them all and asking
  // again gives them back.
  std::vector<void*> blocks;
  for (int i = 0; i < 20000; i++) {
    void* p = MEM_ALLOC(8);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    std::memcpy(p, &i, sizeof(i));
    blocks.push_back(p);
  }
  for (int i = 0; i < 20000; i++) {
    int v;
    std::memcpy(&v, blocks[i], sizeof(v));
    ASSERT_EQ(v, i);
  }
  for (void* p : blocks) MEM_FREE(p);
  MemoryManager_VerifyPools();
}

TEST_F(MemoryManagerTest, PageTableFindsEveryPageAfterGrowing) {
  // 15 blocks per page of the 16384 pool: 400 blocks need 27 pages, more
  // than the table's first 16 entries.
  int64_t total = MemoryManager_TotalUsed();
  std::vector<unsigned char*> blocks;
  for (int i = 0; i < 400; i++) {
    auto* p = static_cast<unsigned char*>(MEM_ALLOC(16384));
    ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16384, 0u);
    p[0] = static_cast<unsigned char>(i);
    p[16383] = static_cast<unsigned char>(i);
    blocks.push_back(p);
  }
  EXPECT_EQ(MemoryManager_TotalUsed(), total);
  for (unsigned char* p : blocks) {
    ASSERT_FALSE(MemoryManager_IsHeapBlock(p));
    ASSERT_EQ(MEM_REALLOC(p, 16384), p);  // the pool block's own size is found
  }
  for (int i = 0; i < 400; i++) {
    ASSERT_EQ(blocks[i][0], static_cast<unsigned char>(i));
    ASSERT_EQ(blocks[i][16383], static_cast<unsigned char>(i));
    MEM_FREE(blocks[i]);
  }
  EXPECT_EQ(MemoryManager_TotalUsed(), total);
  MemoryManager_VerifyPools();
}

TEST_F(MemoryManagerTest, ReallocGrowsNeverShrinks) {
  auto* p = static_cast<unsigned char*>(MEM_ALLOC(9));
  std::memset(p, 0x5A, 9);
  EXPECT_FALSE(MemoryManager_IsHeapBlock(p));
  EXPECT_EQ(MEM_REALLOC(p, 16), p);  // the 16-byte pool block has room
  EXPECT_EQ(MEM_REALLOC(p, 3), p);
  EXPECT_EQ(MEM_REALLOC(p, 0), p);
  std::memset(p + 9, 0x77, 7);
  auto* q = static_cast<unsigned char*>(MEM_REALLOC(p, 17));
  ASSERT_NE(q, p);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 32, 0u);  // moved to the 32 pool
  EXPECT_TRUE(AllBytesAre(q, 9, 0x5A));
  EXPECT_TRUE(AllBytesAre(q + 9, 7, 0x77));
  EXPECT_EQ(q[16], 0);  // the tail is zeroed

  // Pool to heap, heap to a bigger heap block: contents kept, tail zeroed.
  int64_t total = MemoryManager_TotalUsed();
  auto* r = static_cast<unsigned char*>(MEM_REALLOC(q, 1000));
  EXPECT_TRUE(MemoryManager_IsHeapBlock(r));
  EXPECT_TRUE(AllBytesAre(r, 9, 0x5A));
  EXPECT_TRUE(AllBytesAre(r + 32, 1000 - 32, 0));
  EXPECT_EQ(MemoryManager_TotalUsed(), total + 1000);
  EXPECT_EQ(MEM_REALLOC(r, 999), r);
  auto* s = static_cast<unsigned char*>(MEM_REALLOC(r, 5000));
  EXPECT_TRUE(AllBytesAre(s + 1000, 4000, 0));
  EXPECT_EQ(MemoryManager_TotalUsed(), total + 5000);
  MEM_FREE(s);
  EXPECT_EQ(MemoryManager_TotalUsed(), total);

  void* fresh = MEM_REALLOC(nullptr, 40);
  EXPECT_TRUE(AllBytesAre(fresh, 40, 0));
  void* slot = nullptr;
  EXPECT_EQ(MemoryManager_ReallocInPlace(&slot, 600, __FILE__, __LINE__), slot);
  EXPECT_NE(slot, nullptr);
  MEM_FREE(slot);
  MEM_FREE(fresh);
}

TEST_F(MemoryManagerTest, TotalCountsHeapBlocksOnly) {
  int64_t total = MemoryManager_TotalUsed();
  std::vector<void*> v;
  for (int i = 0; i < 100; i++) v.push_back(MEM_ALLOC(100));
  EXPECT_EQ(MemoryManager_TotalUsed(), total);
  for (void* p : v) MEM_FREE(p);
  EXPECT_EQ(MemoryManager_TotalUsed(), total);

  for (int i = 0; i < 100; i++) v[i] = MEM_ALLOC(1000);
  EXPECT_EQ(MemoryManager_TotalUsed(), total + 100000);
  for (void* p : v) MEM_FREE(p);
  EXPECT_EQ(MemoryManager_TotalUsed(), total);
}

TEST_F(MemoryManagerTest, DumpMemoryPrintsTotal) {
  int64_t total = MemoryManager_TotalUsed();
  void* p = MEM_ALLOC(4096);
  CaptureConsole capture(&g_DebugConsole);
  MemoryManager_DumpMemory();
  std::string out = capture.text;
  char want[128];
  std::snprintf(want, sizeof(want), "Total memory used = %ld(0x%08lx) bytes\n", static_cast<long>(total + 4096),
                static_cast<unsigned long>(total + 4096));
  EXPECT_EQ(out, want);
  MEM_FREE(p);
}

TEST_F(MemoryManagerTest, AlignedBlocks) {
  for (size_t align : {1u, 8u, 16u, 64u, 256u, 4096u}) {
    for (size_t size : {1u, 100u, 600u, 20000u}) {
      int64_t total = MemoryManager_TotalUsed();
      auto* p = static_cast<unsigned char*>(MemoryManager_AllocAligned(size, align, __FILE__, __LINE__, true));
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u) << size << "/" << align;
      EXPECT_TRUE(AllBytesAre(p, size, 0)) << size << "/" << align;
      bool heap = size + align - 1 > 512 && size + align - 1 != 16384;
      EXPECT_EQ(MemoryManager_IsHeapBlock(p), heap) << size << "/" << align;
      if (heap) {
        EXPECT_EQ(MemoryManager_TotalUsed(), total + static_cast<int64_t>(size + align - 1));
      }
      std::memset(p, 0xCD, size);
      MEM_FREE(p);
      EXPECT_EQ(MemoryManager_TotalUsed(), total) << size << "/" << align;
    }
  }
}

// Memory the runtime library hands out again may still hold what it held: an
// aligned block made in memory full of words that look like a heap header's
// guards is still freed as the aligned block it is.
TEST_F(MemoryManagerTest, AlignedBlockInReusedMemoryIsNotTakenForAHeapBlock) {
  for (size_t align : {64u, 4096u}) {
    const size_t size = 20000, chunk = size + align - 1 + 32;
    auto* old = static_cast<uint32_t*>(std::malloc(chunk));
    ASSERT_NE(old, nullptr);
    for (size_t i = 0; i + 1 < chunk / 4; i += 2) {
      old[i] = 0xDEADC0DEu;
      old[i + 1] = 0xBAADB00Bu;
    }
    std::free(old);
    const int64_t total = MemoryManager_TotalUsed();
    void* p = MemoryManager_AllocAligned(size, align, __FILE__, __LINE__, false);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(MemoryManager_IsHeapBlock(p)) << align;
    MEM_FREE(p);
    EXPECT_EQ(MemoryManager_TotalUsed(), total) << align;
  }
}

TEST_F(MemoryManagerTest, ForeignPointerGoesToRuntimeFree) {
  void* p = std::malloc(64);
  std::memset(p, 0, 64);
  EXPECT_FALSE(MemoryManager_IsHeapBlock(p));
  int64_t total = MemoryManager_TotalUsed();
  MEM_FREE(p);  // a leak or a bad free would be reported by the sanitizers
  EXPECT_EQ(MemoryManager_TotalUsed(), total);
  int local = 0;
  EXPECT_FALSE(MemoryManager_IsHeapBlock(&local));
  // Large blocks of the runtime library sit near the start of their own
  // mapping; a pointer at the very start of a mapping whose previous page is
  // unmapped must be recognised as foreign without reading that page.
  long page = sysconf(_SC_PAGESIZE);
  auto* map = static_cast<char*>(mmap(nullptr, page * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(map, MAP_FAILED);
  munmap(map, page);
  EXPECT_FALSE(MemoryManager_IsHeapBlock(map + page));
  EXPECT_FALSE(MemoryManager_CheckBlock(map + page));
  EXPECT_FALSE(MemoryManager_IsHeapBlock(map + page + 8));
  munmap(map + page, page);
  void* big = std::malloc(1 << 20);
  EXPECT_FALSE(MemoryManager_IsHeapBlock(big));
  MEM_FREE(big);
}

TEST_F(MemoryManagerTest, CorruptedGuardIsDetected) {
  auto* p = static_cast<unsigned char*>(MEM_ALLOC(2000));
  EXPECT_TRUE(MemoryManager_CheckBlock(p));
  unsigned char saved = p[-24];
  p[-24] ^= 0xFF;  // an underrun through the header's guard word
  EXPECT_FALSE(MemoryManager_CheckBlock(p));
  EXPECT_FALSE(MemoryManager_IsHeapBlock(p));
  p[-24] = saved;
  EXPECT_TRUE(MemoryManager_CheckBlock(p));
  MEM_FREE(p);
}

TEST_F(MemoryManagerTest, FailedRequestCallsHandlerAndGivesNull) {
  static std::string s_text;
  static int s_flag = 0;
  MemoryManager_SetFailureHandler([](const char* text, int flag) {
    s_text = text;
    s_flag = flag;
  });
  std::string out;
  void* p;
  {
    CaptureConsole capture(&g_DebugConsole);
    p = MEM_ALLOC(0xFFFFFFDFull);
    out = capture.text;
  }
  MemoryManager_SetFailureHandler(nullptr);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(s_text, "Memory allocation failed: Attempting to allocate 4294967263 bytes\n");
  EXPECT_EQ(s_flag, 1);
  EXPECT_NE(out.find("Total memory used = "), std::string::npos);
  // Without a handler the failure is silent.
  EXPECT_EQ(MEM_ALLOC(size_t{1} << 40), nullptr);
}

TEST_F(MemoryManagerTest, ManyThreadsAllocateAndFree) {
  int64_t total = MemoryManager_TotalUsed();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([t] {
      std::vector<void*> mine;
      for (int i = 0; i < 3000; i++) {
        size_t size = static_cast<size_t>((i * 37 + t * 11) % 2000 + 1);
        void* p = MEM_ALLOC(size);
        std::memset(p, t, size);
        mine.push_back(p);
        if (i % 3 == 0) {
          MEM_FREE(mine.front());
          mine.erase(mine.begin());
        }
      }
      for (void* p : mine) MEM_FREE(p);
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(MemoryManager_TotalUsed(), total);
  MemoryManager_VerifyPools();
}

// Pool blocks travel between threads: blocks that one thread made are freed
// by another, threads that end give their cached blocks back, and no block is
// ever handed to two holders at once.
TEST_F(MemoryManagerTest, PoolBlocksCrossThreadsAndNeverGoToTwoHolders) {
  constexpr int kThreads = 4, kBlocks = 6000;
  std::vector<std::vector<void*>> made(kThreads);
  {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
      threads.emplace_back([t, &made] {
        for (int i = 0; i < kBlocks; i++) {
          const size_t size = static_cast<size_t>(8 << (i % 6));  // 8 .. 256
          void* p = MEM_ALLOC(size);
          std::memset(p, t + 1, size);
          made[t].push_back(p);
        }
      });
    for (auto& th : threads) th.join();
  }
  // Every block still holds its maker's bytes: none was handed out twice.
  for (int t = 0; t < kThreads; t++)
    for (int i = 0; i < kBlocks; i++)
      ASSERT_TRUE(AllBytesAre(made[t][i], static_cast<size_t>(8 << (i % 6)), static_cast<unsigned char>(t + 1)));
  // Each thread frees the blocks of the next one, while making new ones.
  {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
      threads.emplace_back([t, &made] {
        std::vector<void*> mine;
        for (int i = 0; i < kBlocks; i++) {
          MEM_FREE(made[(t + 1) % kThreads][i]);
          void* p = MEM_ALLOC(48);
          std::memset(p, 0xC0 + t, 48);
          mine.push_back(p);
        }
        for (void* p : mine) ASSERT_TRUE(AllBytesAre(p, 48, static_cast<unsigned char>(0xC0 + t)));
        for (void* p : mine) MEM_FREE(p);
      });
    for (auto& th : threads) th.join();
  }
  // What the ended threads cached is back in the pools; the main thread's
  // requests are served as before.
  MemoryManager_VerifyPools();
  void* a = MEM_ALLOC(24);
  MEM_FREE(a);
  EXPECT_EQ(MEM_ALLOC(30), a);
  MEM_FREE(a);
}

TEST_F(MemoryManagerTest, ValueLockIsRecursiveAndSeparate) {
  MemoryManager_InitLock();
  MemoryManager_Lock();
  MemoryManager_Lock();
  // Allocating inside the value lock takes the allocator lock inside it.
  void* p = MEM_ALLOC(5000);
  MEM_FREE(p);
  MemoryManager_Unlock();
  MemoryManager_Unlock();
}

TEST(BucketTest, PrivatePoolHandsOutLastBlockFirstAndRefusesForeignBlocks) {
  CBucket<32, 0x1000, 0> pool;
  pool.Reset();
  void* first = pool.Alloc();
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 32, 0u);
  EXPECT_EQ(pool.usedCount, 1);
  EXPECT_EQ(pool.freeCount, 0x1000 / 32 - 2);
  void* second = pool.Alloc();
  EXPECT_EQ(static_cast<char*>(first) - static_cast<char*>(second), 32);  // descending addresses
  EXPECT_TRUE(AllBytesAre(static_cast<char*>(second) + 8, 24, 'x'));       // page filled with 'x'
  int local[8];
  EXPECT_FALSE(pool.Free(local));
  EXPECT_EQ(pool.usedCount, 2);
  EXPECT_TRUE(pool.Free(second));
  EXPECT_TRUE(pool.Free(first));
  EXPECT_EQ(pool.Alloc(), first);
  pool.Verify();
  // Take every block of the first page, then one more: a second page appears.
  std::vector<void*> taken;
  for (int i = 0; i < CBucket<32, 0x1000, 0>::kBlocksPerPage; i++) taken.push_back(pool.Alloc());
  EXPECT_NE(pool.pages->next, nullptr);
  for (void* p : taken) EXPECT_TRUE(pool.Free(p));
  pool.Verify();
  FreePages(pool);  // the engine never returns pages; the test does
}

// How many of the memory pages holding [p, p + n) are resident.
size_t ResidentPages(const void* p, size_t n) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t first = reinterpret_cast<uintptr_t>(p) & ~(page - 1);
  const size_t count = (reinterpret_cast<uintptr_t>(p) + n - first + page - 1) / page;
  std::vector<unsigned char> in(count);
  if (mincore(reinterpret_cast<void*>(first), count * page, in.data()) != 0) return count;
  size_t resident = 0;
  for (unsigned char c : in) resident += c & 1;
  return resident;
}

TEST(BucketTest, NewPageCostsMemoryOnlyForTheBlocksTaken) {
  // A 2 MB page, as the 512-byte pool's: the runtime library maps it fresh.
  CBucket<512, 0x200000, 0> pool;
  pool.Reset();
  std::vector<void*> taken;
  for (int i = 0; i < 64; i++) taken.push_back(pool.Alloc());
  EXPECT_TRUE(AllBytesAre(taken.back(), 512, 'x'));
  const char* page = reinterpret_cast<const char*>(pool.pages);
  const size_t bytes = decltype(pool)::kPageBytes;
  // 64 blocks are 32 KB at the page's end; the rest of its 2 MB was never touched.
  EXPECT_LT(ResidentPages(page, bytes), size_t(64));
  // Freed and taken again they come back last-freed first, then the page goes
  // on downward from where it stopped.
  void* below = static_cast<char*>(taken.back()) - 512;
  EXPECT_TRUE(pool.Free(taken[10]));
  EXPECT_EQ(pool.Alloc(), taken[10]);
  EXPECT_EQ(pool.Alloc(), below);
  EXPECT_EQ(pool.freeCount, decltype(pool)::kBlocksPerPage - 65);
  pool.Verify();
  FreePages(pool);
}

TEST(MemoryManagerDeathTest, ReallocOfForeignPointerStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  void* foreign = std::malloc(32);
  EXPECT_DEATH(MemoryManager_Realloc(foreign, 64, __FILE__, __LINE__),
               "Why are we reallocing a block that we didn't alloc\\?!");
  std::free(foreign);
}

TEST(MemoryManagerDeathTest, CorruptedGuardStopsRealloc) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  MemoryManager_Init();
  auto* p = static_cast<unsigned char*>(MEM_ALLOC(700));
  unsigned char saved = p[-20];
  p[-20] = 0;
  EXPECT_DEATH(MemoryManager_Realloc(p, 800, __FILE__, __LINE__), "Why are we reallocing");
  p[-20] = saved;
  MEM_FREE(p);
}

TEST(MemoryManagerDeathTest, PoolCorruptionStopsVerify) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CBucket<16, 0x1000, 0> pool;
  pool.Reset();
  void* a = pool.Alloc();
  pool.Free(a);
  static void* outside[4];
  *static_cast<void**>(a) = outside;  // free-list link now leaves the pool's pages
  EXPECT_DEATH(pool.Verify(), "Memory pool corrupted");
  *static_cast<void**>(a) = nullptr;
  FreePages(pool);
}
