// The engine's memory manager.
//
// Requests of 1..512 bytes and of exactly 16384 bytes come from fixed-size
// pools (Bucket.h); every other request is a heap block: a runtime-library
// block of size + 32 bytes whose 32-byte header holds the size and two guard
// words in front of the caller's pointer. Pool blocks carry no header: their
// pool is found through the sorted page table.
//
// Every thread keeps a small cache of free blocks of each pool size: most
// pool allocations and frees take and give back a block there without the
// allocator lock, which is taken only to move a batch of blocks between a
// cache and its pool. The page table is read without the lock too: it
// changes only under the lock, inside a sequence count that tells a reader
// to look again, and a table that grows is never freed under a reader.
#include "Platform/MemoryManager.h"

#include <malloc.h>
#include <pthread.h>

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

#include "Platform/AsanMarks.h"
#include "Platform/Bucket.h"
#include "Platform/Console.h"
#include "Platform/Mutex.h"


CVMStackPool g_VMStackPool;
CSlotCellPool g_SlotCellPool;

namespace {

constexpr uint32_t kGuard1 = 0xDEADC0DEu;
constexpr uint32_t kGuard2 = 0xBAADB00Bu;
constexpr uint32_t kAlignedMarker = 0x1234ABCDu;
constexpr size_t kHeaderBytes = 32;
constexpr size_t kLargestHeapRequest = 0xFFFFFFDEu;  // size + 32 must fit in 32 bits

struct HeapHeader {
  uint32_t zero;
  uint32_t size;
  uint32_t guard1;
  uint32_t guard2;
  uint8_t unused[16];
};
static_assert(sizeof(HeapHeader) == kHeaderBytes);

CBucket<8, 0x20000, 1> s_pool8;
CBucket<16, 0x40000, 1> s_pool16;
CBucket<32, 0x40000, 1> s_pool32;
CBucket<64, 0x80000, 1> s_pool64;
CBucket<128, 0x80000, 1> s_pool128;
CBucket<256, 0x100000, 1> s_pool256;
CBucket<512, 0x200000, 1> s_pool512;
CBucket<16384, 0x40000, 1> s_pool16384;

struct PageRange {
  uintptr_t first;
  uintptr_t last;
};
// One allocation: the capacity, then the pairs. Readers clamp the count to
// the capacity of the table they read, which may be an older one.
struct PageTable {
  int capacity;
  PageRange ranges[1];
};
PageTable* s_pageTable = nullptr;
int s_pageCount = 0;
// Odd while the table changes; a reader that sees it change looks again.
uint32_t s_pageSeq = 0;
// Tables replaced by a larger one: kept, since a reader may still be in them.
PageTable* s_retiredTables[64];
int s_retiredCount = 0;

std::atomic<bool> s_poolsEnabled{false};
std::atomic<bool> s_poolsSetUp{false};
int64_t s_totalUsed = 0;
int64_t s_frameCount = 0;
MemoryFailureHandler s_failureHandler = nullptr;
std::atomic<OutOfMemoryHandler> s_outOfMemory{nullptr};

alignas(Mutex) unsigned char s_allocLockStorage[sizeof(Mutex)];
alignas(Mutex) unsigned char s_valueLockStorage[sizeof(Mutex)];

// Both locks live for the whole process: never destroyed, so allocations made
// by other globals' destructors at exit still find them.
Mutex& AllocLock() {
  static Mutex* lock = new (s_allocLockStorage) Mutex("MemoryManagerMutex");
  return *lock;
}
Mutex& ValueLock() {
  static Mutex* lock = new (s_valueLockStorage) Mutex("MemoryManagerMutex");
  return *lock;
}

struct AllocGuard {
  AllocGuard() { AllocLock().Lock(); }
  ~AllocGuard() { AllocLock().Unlock(); }
};

// Whether the n bytes in front of p+n (the caller's pointer, which is taken to
// be valid) may be read to look for a header. Foreign memory has no
// header in front of it: when those bytes reach into the page before p's (a
// block at the start of its own mapping) that page must be checked to be
// mapped; under AddressSanitizer a foreign block's red zone must not be touched.
bool Readable(const void* p, size_t n) {
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  if (a < 4096 + n) return false;
  static const uintptr_t pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  uintptr_t firstPage = a & ~(pageSize - 1);
  uintptr_t lastPage = (a + n) & ~(pageSize - 1);
  if (firstPage != lastPage) {
    unsigned char residency;
    if (mincore(reinterpret_cast<void*>(firstPage), pageSize, &residency) != 0) return false;
  }
  return !Asan_AnyMarkedFree(p, n);
}

// Reading in front of a foreign block looks into memory that is not the
// caller's; the thread checker is told this read is intended.
__attribute__((no_sanitize("thread"))) uint32_t ReadWord(const void* p) {
  uint32_t v;
  __builtin_memcpy(&v, p, 4);
  return v;
}

const unsigned char* Bytes(const void* p) { return static_cast<const unsigned char*>(p); }

// The heap header of p, when p is the caller's pointer of a heap block.
HeapHeader* HeapHeaderOf(const void* p) {
  if (!p || !Readable(Bytes(p) - kHeaderBytes, kHeaderBytes)) return nullptr;
  if (ReadWord(Bytes(p) - 24) != kGuard1 || ReadWord(Bytes(p) - 20) != kGuard2) return nullptr;
  return reinterpret_cast<HeapHeader*>(const_cast<unsigned char*>(Bytes(p) - kHeaderBytes));
}

// The real heap block behind an aligned pointer that rounding moved, or null.
void* AlignedBaseOf(const void* p) {
  if (!p || !Readable(Bytes(p) - 8, 8)) return nullptr;
  uint32_t distance = ReadWord(Bytes(p) - 4);
  if (!(distance & 0x80000000u) || ReadWord(Bytes(p) - 8) != kAlignedMarker) return nullptr;
  distance &= 0x7FFFFFFFu;
  if (distance > reinterpret_cast<uintptr_t>(p)) return nullptr;
  void* base = const_cast<unsigned char*>(Bytes(p) - distance);
  return HeapHeaderOf(base) ? base : nullptr;
}

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

template <typename T>
T LoadRelaxed(const T* p) {
  return __atomic_load_n(p, __ATOMIC_RELAXED);
}
template <typename T>
void StoreRelaxed(T* p, T v) {
  __atomic_store_n(p, v, __ATOMIC_RELAXED);
}

// Pages a thread found last: a page never moves nor changes pool, so a
// remembered range answers for good.
struct PageHint {
  uintptr_t first;
  uintptr_t last;
  CBucketBase* owner;
};
thread_local PageHint t_pageHints[4];

// The registered pool whose page holds p. The table is sorted by first
// address and pages do not overlap, so p belongs to the last page whose first
// address is below it, when p is not past that page's last address. Runs
// without the allocator lock (see the sequence count above).
CBucketBase* PoolOf(const void* p) {
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  PageHint& hint = t_pageHints[(a >> 17) & 3];
  if (hint.first < a && a <= hint.last) return hint.owner;
  for (;;) {
    const uint32_t before = __atomic_load_n(&s_pageSeq, __ATOMIC_ACQUIRE);
    if (before & 1) {
      CpuRelax();
      continue;
    }
    const PageTable* table = __atomic_load_n(&s_pageTable, __ATOMIC_ACQUIRE);
    uintptr_t page = 0, pageLast = 0;
    if (table) {
      int n = LoadRelaxed(&s_pageCount);
      const int capacity = LoadRelaxed(&table->capacity);
      if (n > capacity) n = capacity;
      if (n > 0) {
        const PageRange* base = table->ranges;
        while (n > 1) {
          int half = n / 2;
          base = (LoadRelaxed(&base[half].first) < a) ? base + half : base;
          n -= half;
        }
        const uintptr_t first = LoadRelaxed(&base->first);
        const uintptr_t last = LoadRelaxed(&base->last);
        if (first < a && a <= last) {
          page = first;
          pageLast = last;
        }
      }
    }
    __atomic_thread_fence(__ATOMIC_ACQUIRE);
    if (__atomic_load_n(&s_pageSeq, __ATOMIC_RELAXED) != before) continue;
    // Only a page read from a settled table is followed: its owner word was
    // written before the page was entered, and pages are never freed.
    if (!page) return nullptr;
    CBucketBase* owner = reinterpret_cast<CBucketBase::Page*>(page)->owner;
    hint = PageHint{page, pageLast, owner};
    return owner;
  }
}

PageTable* NewPageTable(int capacity) {
  auto* table =
      static_cast<PageTable*>(std::malloc(sizeof(PageTable) + sizeof(PageRange) * static_cast<size_t>(capacity - 1)));
  if (!table) MemoryManager_Fatal("Out of memory creating the pool page table\n");
  table->capacity = capacity;
  return table;
}

// The pools in cache-class order.
constexpr int kCacheClasses = 8;
CBucketBase* const kPools[kCacheClasses] = {&s_pool8,   &s_pool16,  &s_pool32,  &s_pool64,
                                            &s_pool128, &s_pool256, &s_pool512, &s_pool16384};

void SetUpPools() {
  // Runs once, on the first pool request: pages are never returned, so a
  // page once entered belongs to its pool for the life of the process.
  __atomic_store_n(&s_pageTable, NewPageTable(16), __ATOMIC_RELEASE);
  for (int c = 0; c < kCacheClasses; c++) {
    kPools[c]->Reset();
    kPools[c]->cacheClass = c;
  }
  s_poolsSetUp.store(true, std::memory_order_release);
}

// Heap blocks from this size on are walked in no particular order by their
// users (a large array, the collector's object table and work list): the
// large pages inside them miss the address translation caches less.
constexpr size_t kLargePage = 2u << 20;
constexpr size_t kLargePagesFrom = 2 * kLargePage;

void AdviseLargePages(void* block, size_t n) {
#if defined(MADV_HUGEPAGE)
  if (n < kLargePagesFrom) return;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + n) & ~(kLargePage - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
  (void)block;
  (void)n;
#endif
}

void* AllocHeap(size_t n) {
  if (n > kLargestHeapRequest) return nullptr;
  auto* h = static_cast<HeapHeader*>(std::malloc(n + kHeaderBytes));
  if (!h) MemoryManager_OutOfMemory(n);
  AdviseLargePages(h, n + kHeaderBytes);
  std::memset(h, 0, kHeaderBytes);
  h->size = static_cast<uint32_t>(n);
  h->guard1 = kGuard1;
  h->guard2 = kGuard2;
  s_totalUsed += static_cast<int64_t>(n);
  return h + 1;
}

void FreeHeap(HeapHeader* h) {
  s_totalUsed -= h->size;
  // A second free of the same pointer then no longer looks like ours.
  h->guard1 = h->guard2 = 0;
  std::free(h);
}

// A block of n bytes (n > 0), never zeroed here; null when it cannot be made.
void* AllocBlock(size_t n) {
  if (!s_poolsEnabled) return AllocHeap(n);
  if (n > 512 && n != 16384) return AllocHeap(n);
  if (!s_poolsSetUp) SetUpPools();
  if (n <= 8) return s_pool8.Alloc();
  if (n <= 16) return s_pool16.Alloc();
  if (n <= 32) return s_pool32.Alloc();
  if (n <= 64) return s_pool64.Alloc();
  if (n <= 128) return s_pool128.Alloc();
  if (n <= 256) return s_pool256.Alloc();
  if (n <= 512) return s_pool512.Alloc();
  if (n == 16384) return s_pool16384.Alloc();
  MemoryManager_Fatal("shouldn't get here - size %d - %08x\n", static_cast<int>(n), static_cast<unsigned>(n));
}

// ---------------------------------------------------------------------------
// Per-thread caches of free pool blocks

// Blocks a cache holds at most per pool (8, 16, ... 512, 16384 bytes): up to
// 64 KB of each small size, so that a thread that makes and drops a thousand
// blocks at a time stays within its cache; half of it moves to or from the
// pool at a time.
constexpr int32_t kCacheLimit[kCacheClasses] = {2048, 2048, 2048, 1024, 512, 256, 128, 4};
// The block size of each cache class.
constexpr size_t kClassBytes[kCacheClasses] = {8, 16, 32, 64, 128, 256, 512, 16384};

enum CacheState : uint8_t { CACHE_UNUSED = 0, CACHE_LIVE = 1, CACHE_GONE = 2 };

struct ThreadCache {
  CBucketBase::FreeBlock* head[kCacheClasses];
  int32_t count[kCacheClasses];
  uint8_t state;
};
// Zero-initialised and trivially destructible: the blocks go back to their
// pools through the thread-exit hook below, not a destructor.
thread_local ThreadCache t_cache;

pthread_key_t s_cacheKey;
pthread_once_t s_cacheKeyOnce = PTHREAD_ONCE_INIT;

// Thread exit: the cached blocks go back to their pools; later requests of
// the ending thread take the locked path.
void ReturnThreadCache(void* arg) {
  auto* cache = static_cast<ThreadCache*>(arg);
  AllocGuard guard;
  for (int c = 0; c < kCacheClasses; c++) {
    while (CBucketBase::FreeBlock* b = cache->head[c]) {
      cache->head[c] = b->next;
      kPools[c]->Free(b);
    }
    cache->count[c] = 0;
  }
  cache->state = CACHE_GONE;
}

void CreateCacheKey() {
  if (pthread_key_create(&s_cacheKey, ReturnThreadCache) != 0) MemoryManager_Fatal("No thread key for the block caches\n");
}

// The calling thread's cache, or null once the thread is ending.
ThreadCache* Cache() {
  ThreadCache* cache = &t_cache;
  if (cache->state == CACHE_LIVE) return cache;
  if (cache->state == CACHE_GONE) return nullptr;
  pthread_once(&s_cacheKeyOnce, CreateCacheKey);
  pthread_setspecific(s_cacheKey, cache);
  cache->state = CACHE_LIVE;
  return cache;
}

// The cache class of a request of n bytes served by a pool, or -1.
inline int CacheClassOf(size_t n) {
  if (n <= 8) return 0;
  if (n <= 16) return 1;
  if (n <= 32) return 2;
  if (n <= 64) return 3;
  if (n <= 128) return 4;
  if (n <= 256) return 5;
  if (n <= 512) return 6;
  if (n == 16384) return 7;
  return -1;
}

// A block from the pool of a cache class (under the lock).
void* PoolAlloc(int c) {
  switch (c) {
    case 0: return s_pool8.Alloc();
    case 1: return s_pool16.Alloc();
    case 2: return s_pool32.Alloc();
    case 3: return s_pool64.Alloc();
    case 4: return s_pool128.Alloc();
    case 5: return s_pool256.Alloc();
    case 6: return s_pool512.Alloc();
    default: return s_pool16384.Alloc();
  }
}

// An empty cache takes half its limit from the pool (under the lock).
void* RefillAndTake(ThreadCache* cache, int c) {
  AllocGuard guard;
  if (!s_poolsSetUp.load(std::memory_order_relaxed)) SetUpPools();
  for (int32_t i = 0; i < kCacheLimit[c] / 2; i++) {
    auto* b = static_cast<CBucketBase::FreeBlock*>(PoolAlloc(c));
    b->next = cache->head[c];
    cache->head[c] = b;
    Asan_MarkFreeBlock(b, kClassBytes[c]);
    cache->count[c]++;
  }
  CBucketBase::FreeBlock* b = cache->head[c];
  cache->head[c] = b->next;
  cache->count[c]--;
  Asan_MarkInUse(b, kClassBytes[c]);
  return b;
}

// A full cache gives half its blocks back to the pool (under the lock).
void Spill(ThreadCache* cache, int c) {
  AllocGuard guard;
  for (int32_t i = 0; i < kCacheLimit[c] / 2; i++) {
    CBucketBase::FreeBlock* b = cache->head[c];
    cache->head[c] = b->next;
    cache->count[c]--;
    kPools[c]->Free(b);
  }
}

void ReportFailure(size_t n) {
  if (!s_failureHandler) return;
  MemoryManager_DumpMemory();
  char text[1024];
  std::snprintf(text, sizeof(text), "Memory allocation failed: Attempting to allocate %llu bytes\n",
                static_cast<unsigned long long>(n));
  s_failureHandler(text, 1);
}

}  // namespace

void MemoryManager_Fatal(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  if (g_ReleaseConsole) g_ReleaseConsole->Output("%s", text);
  std::fputs(text, stderr);
  std::abort();
}

// Under the allocator lock. Readers see the sequence count odd until the
// table is whole again.
void MemoryManager_RegisterPage(void* page, size_t bytes) {
  const uint32_t seq = s_pageSeq;
  __atomic_store_n(&s_pageSeq, seq + 1, __ATOMIC_RELAXED);
  __atomic_thread_fence(__ATOMIC_RELEASE);
  PageTable* table = s_pageTable;
  const int count = s_pageCount;
  if (count == table->capacity) {
    // Grows by half into a new table; the old one stays readable.
    int capacity = table->capacity * 3 / 2;
    if (capacity <= table->capacity) capacity = table->capacity + 16;
    PageTable* grown = NewPageTable(capacity);
    for (int i = 0; i < count; i++) grown->ranges[i] = table->ranges[i];
    if (s_retiredCount == static_cast<int>(sizeof s_retiredTables / sizeof s_retiredTables[0]))
      MemoryManager_Fatal("Pool page table grew too often\n");
    s_retiredTables[s_retiredCount++] = table;
    __atomic_store_n(&s_pageTable, grown, __ATOMIC_RELEASE);
    table = grown;
  }
  uintptr_t first = reinterpret_cast<uintptr_t>(page);
  int at = count;
  while (at > 0 && table->ranges[at - 1].first > first) {
    StoreRelaxed(&table->ranges[at].first, table->ranges[at - 1].first);
    StoreRelaxed(&table->ranges[at].last, table->ranges[at - 1].last);
    at--;
  }
  StoreRelaxed(&table->ranges[at].first, first);
  StoreRelaxed(&table->ranges[at].last, first + bytes - 1);
  StoreRelaxed(&s_pageCount, count + 1);
  __atomic_store_n(&s_pageSeq, seq + 2, __ATOMIC_RELEASE);
}

void* MemoryManager_Alloc(size_t size, const char* file, int line, bool clear) {
  if (size == 0) return nullptr;
  void* p;
  const int c = CacheClassOf(size);
  if (c >= 0 && s_poolsEnabled.load(std::memory_order_relaxed)) {
    if (ThreadCache* cache = Cache()) {
      if (CBucketBase::FreeBlock* b = cache->head[c]) {
        cache->head[c] = b->next;
        cache->count[c]--;
        Asan_MarkInUse(b, kClassBytes[c]);
        p = b;
      } else {
        p = RefillAndTake(cache, c);
      }
      if (clear) std::memset(p, 0, size);
      return p;
    }
  }
  {
    AllocGuard guard;
    p = AllocBlock(size);
    if (!p) ReportFailure(size);
  }
  if (p && clear) std::memset(p, 0, size);
  return p;
}

void MemoryManager_Free(void* p) {
  if (!p) return;
  if (CBucketBase* pool = PoolOf(p)) {
    const int c = pool->cacheClass;
    ThreadCache* cache = c >= 0 ? Cache() : nullptr;
    if (!cache) {
      AllocGuard guard;
      pool->Free(p);
      return;
    }
    auto* b = static_cast<CBucketBase::FreeBlock*>(p);
    b->next = cache->head[c];
    cache->head[c] = b;
    Asan_MarkFreeBlock(b, kClassBytes[c]);
    if (++cache->count[c] > kCacheLimit[c]) Spill(cache, c);
    return;
  }
  AllocGuard guard;
  if (HeapHeader* h = HeapHeaderOf(p)) {
    FreeHeap(h);
    return;
  }
  if (void* base = AlignedBaseOf(p)) {
    FreeHeap(HeapHeaderOf(base));
    return;
  }
  std::free(p);
}

void* MemoryManager_Realloc(void* p, size_t size, const char* file, int line) {
  if (!p) return MemoryManager_Alloc(size, file, line, true);
  size_t capacity;
  if (CBucketBase* pool = PoolOf(p)) {
    capacity = static_cast<size_t>(pool->GetSize());
  } else {
    AllocGuard guard;
    if (HeapHeader* h = HeapHeaderOf(p))
      capacity = h->size;
    else
      MemoryManager_Fatal("Why are we reallocing a block that we didn't alloc?!\n");
  }
  // Blocks never shrink; size 0 keeps the block as well.
  if (capacity >= size) return p;
  void* q = MemoryManager_Alloc(size, file, line, true);
  if (!q) return nullptr;
  std::memcpy(q, p, capacity);
  MemoryManager_Free(p);
  return q;
}

void* MemoryManager_ReallocInPlace(void** pp, size_t size, const char* file, int line) {
  void* q = MemoryManager_Realloc(*pp, size, file, line);
  if (q) *pp = q;
  return q;
}

void* MemoryManager_AllocAligned(size_t size, size_t alignment, const char* file, int line, bool clear) {
  if (size == 0) return nullptr;
  if (alignment == 0) alignment = 1;
  if ((alignment & (alignment - 1)) != 0 || alignment > 0x40000000u) return nullptr;
  size_t total = size + alignment - 1;
  if (total < size) return nullptr;
  AllocGuard guard;
  void* block = AllocBlock(total);
  if (!block) {
    ReportFailure(total);
    return nullptr;
  }
  // The whole block is cleared so the caller's n bytes are zero wherever the
  // rounding put them.
  if (clear) std::memset(block, 0, total);
  uintptr_t a = reinterpret_cast<uintptr_t>(block);
  uintptr_t aligned = (a + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
  if (aligned != a) {
    // A moved pointer is at least 16 bytes past a heap block's start (heap
    // blocks are 16-byte aligned), so both words fit inside the block.
    uint32_t distance = static_cast<uint32_t>(aligned - a) | 0x80000000u;
    // The two words where a heap header's guards would be are cleared too: left
    // as the runtime library handed them over, they may hold what the memory
    // held before, and a free would then take the block for a heap block of its
    // own. They lie in the block or in its header's unused bytes.
    std::memset(reinterpret_cast<void*>(aligned - 24), 0, 8);
    std::memcpy(reinterpret_cast<void*>(aligned - 4), &distance, 4);
    std::memcpy(reinterpret_cast<void*>(aligned - 8), &kAlignedMarker, 4);
  }
  return reinterpret_cast<void*>(aligned);
}

bool MemoryManager_IsHeapBlock(const void* p) {
  if (!p) return false;
  AllocGuard guard;
  if (PoolOf(p)) return false;
  return HeapHeaderOf(p) != nullptr || AlignedBaseOf(p) != nullptr;
}

bool MemoryManager_CheckBlock(const void* p) {
  if (!p) return true;
  AllocGuard guard;
  if (PoolOf(p)) return true;
  if (HeapHeaderOf(p) || AlignedBaseOf(p)) return true;
  return false;
}

void MemoryManager_VerifyPools() {
  AllocGuard guard;
  CBucketBase* pools[] = {&s_pool8, &s_pool16, &s_pool32, &s_pool64, &s_pool128, &s_pool256, &s_pool512, &s_pool16384};
  for (CBucketBase* pool : pools) pool->Verify();
}

void MemoryManager_DumpMemory() {
  int64_t total;
  {
    AllocGuard guard;
    total = s_totalUsed;
  }
  if (g_DebugConsole)
    g_DebugConsole->Output("Total memory used = %ld(0x%08lx) bytes\n", static_cast<long>(total),
                           static_cast<unsigned long>(total));
}

int64_t MemoryManager_TotalUsed() {
  AllocGuard guard;
  return s_totalUsed;
}

void MemoryManager_Init() {
  AllocGuard guard;
  s_poolsEnabled = true;
}

void MemoryManager_InitLock() {
  ValueLock();
  AllocGuard guard;
  s_poolsEnabled = true;
}

void MemoryManager_Term() {}

void MemoryManager_NextFrame() { s_frameCount++; }

void MemoryManager_ReturnFreed() { malloc_trim(0); }

void MemoryManager_PushContext(const char*) {}
void MemoryManager_PopContext() {}

void MemoryManager_Lock() { ValueLock().Lock(); }
void MemoryManager_Unlock() { ValueLock().Unlock(); }

void MemoryManager_SetOutOfMemoryHandler(OutOfMemoryHandler handler) { s_outOfMemory.store(handler); }

void MemoryManager_OutOfMemory(size_t size) {
  if (OutOfMemoryHandler handler = s_outOfMemory.load()) handler(size);
  MemoryManager_Fatal("Out of memory: %zu bytes\n", size);
}

void MemoryManager_SetFailureHandler(MemoryFailureHandler handler) {
  AllocGuard guard;
  s_failureHandler = handler;
}

// No event log file is ever opened, so the record is formatted and dropped.
void Debug_EventLog(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
}
