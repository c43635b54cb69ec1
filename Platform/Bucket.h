// Fixed-size block pools of the memory manager.
//
// A page is one runtime-library allocation: a header of two words (next page
// of the pool, owning pool for registered pools), then page size + block size
// bytes. Blocks are aligned to their own size and a page holds page size /
// block size - 1 of them. A block reads 'x' throughout the first time it is
// handed out. The newest page's blocks are carved one at a time, from its last
// block down, as the free list runs dry: a page costs memory only as far as
// its blocks have been taken, and the order blocks are handed out in is that
// of a page whose blocks all lay on the free list in address order. Under
// AddressSanitizer a free block is marked free past its link word, and the
// blocks not carved yet are marked free whole. Registered pools enter their pages in the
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
    m_carveNext = 0;
    m_carveLeft = 0;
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

  // Pops a free block; with none, carves the next block of the newest page,
  // adding a page when that one is used up.
  void* Alloc() {
    FreeBlock* b = freeList;
    if (b) {
      freeList = b->next;
      Asan_MarkInUse(b, BlockSize);
    } else {
      if (m_carveLeft == 0) AddPage();
      b = reinterpret_cast<FreeBlock*>(m_carveNext);
      m_carveNext -= BlockSize;
      m_carveLeft--;
      Asan_MarkInUse(b, BlockSize);
      std::memset(static_cast<void*>(b), 'x', BlockSize);
    }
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
  // A new page, none of its blocks carved: its memory stays untouched.
  void AddPage() {
    Page* page = static_cast<Page*>(std::malloc(kPageBytes));
    if (!page) MemoryManager_Fatal("Out of memory adding a %d-byte pool page\n", PageSize);
    page->next = pages;
    page->owner = Registered ? this : nullptr;
    pages = page;
    if (Registered) MemoryManager_RegisterPage(page, kPageBytes);
    const uintptr_t start =
        (reinterpret_cast<uintptr_t>(page) + sizeof(Page) + BlockSize) & ~uintptr_t(BlockSize - 1);
    Asan_MarkFree(reinterpret_cast<void*>(start), static_cast<size_t>(kBlocksPerPage) * BlockSize);
    // The last block of the page is handed out first.
    m_carveNext = start + static_cast<uintptr_t>(kBlocksPerPage - 1) * BlockSize;
    m_carveLeft = kBlocksPerPage;
    freeCount += kBlocksPerPage;
  }

  uintptr_t m_carveNext = 0;  // the next block of the newest page to carve
  int32_t m_carveLeft = 0;    // blocks of the newest page not carved yet
};

// The two private pools: 32 KB value stacks of the interpreter and 16-byte
// value cells of script-object slot maps. Neither is locked; their owners
// empty them (Reset) before first use.
using CVMStackPool = CBucket<32768, 0x100000, 0>;
using CSlotCellPool = CBucket<16, 0x100000, 0>;
extern CVMStackPool g_VMStackPool;
extern CSlotCellPool g_SlotCellPool;
