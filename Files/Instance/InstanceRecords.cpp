// The slabs of instance records.
#include "Files/Instance/InstanceRecords.h"

#include <cstdlib>
#include <vector>

#include "Platform/AsanMarks.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"

namespace {

constexpr size_t kLine = 64;
// A large slab starts on a large page: the memory manager asks for large pages
// over the whole pages inside a large block, and a walk over a million
// instances (a with-block's visits) then misses the address translation
// caches a few hundred times instead of once every few instances.
constexpr size_t kLargePage = size_t(2) << 20;
// Slabs grow from a few records to many as a game makes more instances.
constexpr int64_t kFirstSlabRecords = 64;
constexpr int64_t kLargestSlabRecords = 8192;

// A record lying free: its first word links it to the next free record.
struct FreeRecord {
  FreeRecord* next;
};

struct Store {
  size_t recordSize = 0;
  // Free records, first freed first handed out: records freed in the order
  // they were made are made again in that order.
  FreeRecord* freeHead = nullptr;
  FreeRecord* freeTail = nullptr;
  // The newest slab's records not yet handed out.
  char* fresh = nullptr;
  char* freshEnd = nullptr;
  int64_t nextSlabRecords = kFirstSlabRecords;
  int64_t inUse = 0;
  int64_t capacity = 0;
  std::vector<char*> slabs;  // every slab, kept for the process
};

Store& TheStore() {
  static Store* store = new Store();  // never destroyed: records are freed until the end
  return *store;
}

Mutex& Lock() {
  static Mutex* lock = new Mutex("InstanceRecords");  // never destroyed: records are freed until the end
  return *lock;
}

struct Guard {
  Guard() { Lock().Lock(); }
  ~Guard() { Lock().Unlock(); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
};

void AddSlab(Store& s) {
  const int64_t records = s.nextSlabRecords;
  const size_t bytes = s.recordSize * static_cast<size_t>(records);
  const size_t alignment = bytes >= 2 * kLargePage ? kLargePage : kLine;
  auto* block = static_cast<char*>(MemoryManager_AllocAligned(bytes, alignment, __FILE__, __LINE__, false));
  if (!block) MemoryManager_OutOfMemory(bytes);
  Asan_MarkFree(block, bytes);
  s.slabs.push_back(block);
  s.fresh = block;
  s.freshEnd = block + bytes;
  s.capacity += records;
  if (s.nextSlabRecords < kLargestSlabRecords) s.nextSlabRecords *= 2;
}

}  // namespace

void* InstanceRecords_Take(size_t size) {
  Guard guard;
  Store& s = TheStore();
  if (s.recordSize == 0) s.recordSize = (size + kLine - 1) / kLine * kLine;
  if (size > s.recordSize) std::abort();  // one record size for the whole store
  void* record;
  if (s.freeHead) {
    FreeRecord* r = s.freeHead;
    Asan_MarkInUse(r, sizeof(FreeRecord));
    s.freeHead = r->next;
    if (!s.freeHead) s.freeTail = nullptr;
    record = r;
  } else {
    if (s.fresh == s.freshEnd) AddSlab(s);
    record = s.fresh;
    s.fresh += s.recordSize;
  }
  Asan_MarkInUse(record, s.recordSize);
  s.inUse++;
  return record;
}

void InstanceRecords_Give(void* record) {
  if (!record) return;
  Guard guard;
  Store& s = TheStore();
  Asan_MarkFree(record, s.recordSize);
  Asan_MarkInUse(record, sizeof(FreeRecord));
  auto* r = static_cast<FreeRecord*>(record);
  r->next = nullptr;
  if (s.freeTail) {
    Asan_MarkInUse(s.freeTail, sizeof(FreeRecord));
    s.freeTail->next = r;
    Asan_MarkFree(s.freeTail, sizeof(FreeRecord));
  } else {
    s.freeHead = r;
  }
  s.freeTail = r;
  Asan_MarkFree(r, sizeof(FreeRecord));
  s.inUse--;
}

int64_t InstanceRecords_InUse() {
  Guard guard;
  return TheStore().inUse;
}

int64_t InstanceRecords_Capacity() {
  Guard guard;
  return TheStore().capacity;
}
