/*
 * Keeps a set of pointers in insertion order, searched linearly; freeing releases the slots, not
 * what they point to.
 */
#include "Platform/cARRAY.h"

int PtrArray_AddUnique(PtrArray* array, void* p) {
  // Runs before the search, so a full array grows (8 to 16), or returns -1, even when p is already
  // present.
  if (array->count >= array->capacity) {
    // An array made without a capacity starts with room for 8.
    int capacity = array->capacity > 0 ? array->capacity * 2 : 8;
    void* items = MemoryManager_Realloc(array->items, sizeof(void*) * static_cast<size_t>(capacity), __FILE__, __LINE__);
    if (!items) return -1;
    array->items = static_cast<void**>(items);
    array->capacity = capacity;
  }
  for (int i = 0; i < array->count; i++)
    if (array->items[i] == p) return i;
  array->items[array->count] = p;
  return array->count++;
}

void PtrArray_Free(PtrArray* array) {
  MemoryManager_Free(array->items);
  array->items = nullptr;
  array->capacity = array->count = 0;
}

