// Fixed-size block pools of the memory manager.
//
// A page is one runtime-library allocation: a header of two words (next page
// of the pool, owning pool for registered pools), then page size + block size
// bytes filled with 'x'. Blocks are aligned to their own size and a page holds
// page size / block size - 1 of them. Under AddressSanitizer a free block is
// marked free past its link word. Registered pools enter their pages in the
// manager's page table, which lets MemoryManager_Free find a block's pool from
// its address alone.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Platform/AsanMarks.h"

class CBucketBase;

// Manager side of the pools (MemoryManager.cpp).
void MemoryManager_RegisterPage(void* page, size_t bytes);
[[noreturn]] void MemoryManager_Fatal(const char* format, ...);

class CBucketBase {
 public:
  virtual ~CBucketBase() = default;
  // Empties page list, free list and used count; pages are not given back.
  virtual void Reset() = 0;
  // Checks that every free block lies inside one of the pool's pages; stops
  // the program on a block outside them.
  virtual void Verify() = 0;
  virtual int GetSize() = 0;
  // Takes a block back. An unregistered pool answers false, changing nothing,
  // when none of its pages holds the block.
  virtual bool Free(void* block) = 0;

  struct Page {
    Page* next;
    CBucketBase* owner;
  };
  struct FreeBlock {
    FreeBlock* next;
  };

  Page* pages = nullptr;
  FreeBlock* freeList = nullptr;
  int32_t usedCount = 0;
  int32_t freeCount = 0;
  // The manager's per-thread cache that holds this pool's blocks (-1: none).
  int32_t cacheClass = -1;

  static inline int64_t s_verifiedBlocks = 0;  // diagnostic: free blocks walked by Verify
};

template <int BlockSize, int PageSize, int Registered>
class CBucket final : public CBucketBase {
  static_assert((BlockSize & (BlockSize - 1)) == 0 && BlockSize >= 8, "block size is a power of two");

 public:
  static constexpr int kBlocksPerPage = PageSize / BlockSize - 1;
  static constexpr size_t kPageBytes = sizeof(Page) + PageSize + BlockSize;

  void Reset() override {
    pages = nullptr;
    freeList = nullptr;
    usedCount = 0;
    freeCount = 0;
  }

  void Verify() override {
    for (FreeBlock* b = freeList; b; b = b->next) {
      s_verifiedBlocks++;
      if (!PageOf(b)) MemoryManager_Fatal("Memory pool corrupted: free block %p outside its pages\n", static_cast<void*>(b));
    }
  }

  int GetSize() override { return BlockSize; }

  bool Free(void* block) override {
    if (!Registered && !PageOf(block)) return false;
    FreeBlock* b = static_cast<FreeBlock*>(block);
    b->next = freeList;
    freeList = b;
    Asan_MarkFreeBlock(b, BlockSize);
    freeCount++;
    usedCount--;
    return true;
  }

  // Pops a free block, adding a page when the free list is empty.
  void* Alloc() {
    if (!freeList) AddPage();
    FreeBlock* b = freeList;
    freeList = b->next;
    Asan_MarkInUse(b, BlockSize);
    freeCount--;
    usedCount++;
    return b;
  }

  // The page holding p, or null.
  Page* PageOf(const void* p) const {
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    for (Page* page = pages; page; page = page->next) {
      uintptr_t first = reinterpret_cast<uintptr_t>(page);
      if (a >= first + sizeof(Page) && a < first + kPageBytes) return page;
    }
    return nullptr;
  }

 private:
  void AddPage() {
    Page* page = static_cast<Page*>(std::malloc(kPageBytes));
    if (!page) MemoryManager_Fatal("Out of memory adding a %d-byte pool page\n", PageSize);
    page->next = pages;
    page->owner = Registered ? this : nullptr;
    std::memset(reinterpret_cast<char*>(page) + sizeof(Page), 'x', PageSize + BlockSize);
    pages = page;
    if (Registered) MemoryManager_RegisterPage(page, kPageBytes);
    uintptr_t start = (reinterpret_cast<uintptr_t>(page) + sizeof(Page) + BlockSize) & ~uintptr_t(BlockSize - 1);
    // Pushed in address order: the last block of the page is handed out first.
    for (int i = 0; i < kBlocksPerPage; i++) {
      FreeBlock* b = reinterpret_cast<FreeBlock*>(start + static_cast<uintptr_t>(i) * BlockSize);
      b->next = freeList;
      freeList = b;
      Asan_MarkFreeBlock(b, BlockSize);
    }
    freeCount += kBlocksPerPage;
  }
};

// The two private pools: 32 KB value stacks of the interpreter and 16-byte
// value cells of script-object slot maps. Neither is locked; their owners
// empty them (Reset) before first use.
using CVMStackPool = CBucket<32768, 0x100000, 0>;
using CSlotCellPool = CBucket<16, 0x100000, 0>;
extern CVMStackPool g_VMStackPool;
extern CSlotCellPool g_SlotCellPool;
