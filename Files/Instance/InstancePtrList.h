// A growable list of instance pointers (capacity 32 to start, doubling).
#pragma once

#include <cstdint>

#include "Platform/MemoryManager.h"

class CInstance;

struct InstancePtrList {
  CInstance** items = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;

  void Add(CInstance* instance) {
    if (count >= capacity) {
      const int32_t grown = capacity ? capacity * 2 : 32;
      items = static_cast<CInstance**>(MEM_REALLOC(items, sizeof(CInstance*) * static_cast<size_t>(grown)));
      capacity = grown;
    }
    items[count++] = instance;
  }
  bool Contains(const CInstance* instance) const {
    for (int32_t i = 0; i < count; i++)
      if (items[i] == instance) return true;
    return false;
  }
  // Removes every occurrence, keeping the order of the rest.
  void Remove(const CInstance* instance) {
    int32_t w = 0;
    for (int32_t i = 0; i < count; i++)
      if (items[i] != instance) items[w++] = items[i];
    count = w;
  }
  void Clear() { count = 0; }
  void Free() {
    MEM_FREE(items);
    items = nullptr;
    count = capacity = 0;
  }
};
