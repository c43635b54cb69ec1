// Placeholder: plain runtime-library allocation until the pooled manager lands.
#include "Platform/MemoryManager.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {
std::recursive_mutex g_valueLock;
struct Header { size_t size; size_t pad; };
}

void* MemoryManager_Alloc(size_t size, const char*, int, bool clear) {
  if (size == 0) return nullptr;
  auto* h = static_cast<Header*>(std::malloc(size + sizeof(Header)));
  if (!h) return nullptr;
  h->size = size;
  if (clear) std::memset(h + 1, 0, size);
  return h + 1;
}
void MemoryManager_Free(void* p) {
  if (p) std::free(static_cast<Header*>(p) - 1);
}
void* MemoryManager_Realloc(void* p, size_t size, const char* file, int line) {
  if (!p) return MemoryManager_Alloc(size, file, line, true);
  Header* h = static_cast<Header*>(p) - 1;
  if (size == 0 || h->size >= size) return p;
  void* n = MemoryManager_Alloc(size, file, line, true);
  if (!n) return nullptr;
  std::memcpy(n, p, h->size);
  MemoryManager_Free(p);
  return n;
}
void* MemoryManager_ReallocInPlace(void** pp, size_t size, const char* file, int line) {
  void* n = MemoryManager_Realloc(*pp, size, file, line);
  if (n) *pp = n;
  return n;
}
void* MemoryManager_AllocAligned(size_t size, size_t alignment, const char*, int, bool clear) {
  if (size == 0) return nullptr;
  void* p = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
  if (p && clear) std::memset(p, 0, size);
  return p;
}
bool MemoryManager_IsHeapBlock(const void*) { return false; }
void MemoryManager_DumpMemory() {}
int64_t MemoryManager_TotalUsed() { return 0; }
void MemoryManager_Init() {}
void MemoryManager_InitLock() {}
void MemoryManager_Term() {}
void MemoryManager_NextFrame() {}
void MemoryManager_PushContext(const char*) {}
void MemoryManager_PopContext() {}
void MemoryManager_Lock() { g_valueLock.lock(); }
void MemoryManager_Unlock() { g_valueLock.unlock(); }
void MemoryManager_SetFailureHandler(MemoryFailureHandler) {}
void Debug_EventLog(const char*, ...) {}
