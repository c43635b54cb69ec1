// The engine's growable arrays and their small companions. Storage grows
// through the memory manager's realloc, whose blocks never shrink.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Platform/MemoryManager.h"

namespace carray_detail {
// Resizes an item array to n entries; entries from `from` up to n start zeroed.
inline void* Resize(void* items, size_t entrySize, int from, int n) {
  void* p = MemoryManager_Realloc(items, entrySize * static_cast<size_t>(n), __FILE__, __LINE__);
  if (p && n > from)
    std::memset(static_cast<char*>(p) + entrySize * from, 0, entrySize * static_cast<size_t>(n - from));
  return p;
}
// Sets an item array to n entries (n <= 0 frees it); new entries start zeroed.
// A failed grow leaves the array as it was.
template <typename E>
void SetLength(E*& items, int& length, int n) {
  if (n < 0) n = 0;
  if (n == length) return;
  if (n == 0) {
    MemoryManager_Free(items);
    items = nullptr;
    length = 0;
    return;
  }
  E* p = static_cast<E*>(Resize(items, sizeof(E), length, n));
  if (!p) return;
  items = p;
  length = n;
}
}  // namespace carray_detail

// Array of owned object pointers. Setting the length to 0 deletes every item.
// `count` is one past the highest slot ever used; Add fills the lowest null
// slot first and otherwise appends, growing by `step` entries when full.
template <typename T>
class cARRAY_CLASS {
 public:
  int length = 0;
  int count = 0;
  int step = 0;
  T** items = nullptr;

  cARRAY_CLASS() = default;
  explicit cARRAY_CLASS(int initialLength, int growStep = 0) : step(growStep) { SetLength(initialLength); }
  ~cARRAY_CLASS() { SetLength(0); }
  cARRAY_CLASS(const cARRAY_CLASS&) = delete;
  cARRAY_CLASS& operator=(const cARRAY_CLASS&) = delete;

  T*& operator[](int i) { return items[i]; }
  T* Get(int i) const { return (i >= 0 && i < length) ? items[i] : nullptr; }

  void SetLength(int n) {
    if (n <= 0)
      for (int i = 0; i < length; i++) delete items[i];
    carray_detail::SetLength(items, length, n);
    if (count > length) count = length;
  }

  int Add(T* item) {
    for (int i = 0; i < count; i++) {
      if (items[i] == nullptr) {
        items[i] = item;
        return i;
      }
    }
    if (count >= length) {
      // A step of 0 still grows by one entry rather than writing past the end.
      SetLength(length + (step > 0 ? step : 1));
      if (count >= length) return -1;
    }
    items[count] = item;
    return count++;
  }
};

// Array of object pointers that it does not own: SetLength(0) frees only the array.
template <typename T>
class cARRAY_CLASS_NO_DELETE {
 public:
  int length = 0;
  T** items = nullptr;

  cARRAY_CLASS_NO_DELETE() = default;
  ~cARRAY_CLASS_NO_DELETE() { SetLength(0); }
  cARRAY_CLASS_NO_DELETE(const cARRAY_CLASS_NO_DELETE&) = delete;
  cARRAY_CLASS_NO_DELETE& operator=(const cARRAY_CLASS_NO_DELETE&) = delete;

  T*& operator[](int i) { return items[i]; }

  void SetLength(int n) { carray_detail::SetLength(items, length, n); }
};

// Array of plain records; new records start zeroed.
template <typename T>
class cARRAY_STRUCTURE {
 public:
  int length = 0;
  T* items = nullptr;

  cARRAY_STRUCTURE() = default;
  ~cARRAY_STRUCTURE() { SetLength(0); }
  cARRAY_STRUCTURE(const cARRAY_STRUCTURE&) = delete;
  cARRAY_STRUCTURE& operator=(const cARRAY_STRUCTURE&) = delete;

  T& operator[](int i) { return items[i]; }
  const T& operator[](int i) const { return items[i]; }

  void SetLength(int n) { carray_detail::SetLength(items, length, n); }
};

// Array of raw memory blocks (owned texts and the like). Clearing frees every
// item that is a heap block of the memory manager.
template <typename T = char>
class cARRAY_MEMORY {
 public:
  int length = 0;
  T** items = nullptr;

  cARRAY_MEMORY() = default;
  ~cARRAY_MEMORY() { Clear(); }
  cARRAY_MEMORY(const cARRAY_MEMORY&) = delete;
  cARRAY_MEMORY& operator=(const cARRAY_MEMORY&) = delete;

  T*& operator[](int i) { return items[i]; }

  void SetLength(int n) {
    if (n <= 0) {
      if (items) {
        for (int i = 0; i < length; i++) {
          if (MemoryManager_IsHeapBlock(items[i])) MemoryManager_Free(items[i]);
          items[i] = nullptr;
        }
        MemoryManager_Free(items);
        items = nullptr;
      }
      length = 0;
      return;
    }
    carray_detail::SetLength(items, length, n);
  }
  void Clear() { SetLength(0); }
};

// Set of pointers: AddUnique answers the index of the pointer, appending it
// when absent.
struct PtrArray {
  void** items = nullptr;
  int capacity = 0;
  int count = 0;
};
int PtrArray_AddUnique(PtrArray* array, void* p);
void PtrArray_Free(PtrArray* array);

// Small array {count, items}.
template <typename T>
struct SimpleArray {
  int count = 0;
  T* items = nullptr;
};
template <typename T>
void SimpleArray_Reset(SimpleArray<T>* a) {
  MemoryManager_Free(a->items);
  a->items = nullptr;
  a->count = 0;
}
template <typename T>
void SimpleArray_Free(SimpleArray<T>* a) {
  SimpleArray_Reset(a);
}

