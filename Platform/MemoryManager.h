// The engine's memory manager: size-class pools for small blocks, guarded heap
// blocks for the rest, and the value lock that guards the
// collector's deferred lists.
#pragma once

#include <cstddef>
#include <cstdint>

void* MemoryManager_Alloc(size_t size, const char* file, int line, bool clear);
void MemoryManager_Free(void* p);
void* MemoryManager_Realloc(void* p, size_t size, const char* file, int line);
void* MemoryManager_ReallocInPlace(void** pp, size_t size, const char* file, int line);
void* MemoryManager_AllocAligned(size_t size, size_t alignment, const char* file, int line, bool clear);
bool MemoryManager_IsHeapBlock(const void* p);
void MemoryManager_DumpMemory();
int64_t MemoryManager_TotalUsed();
// Hands the pages of freed blocks back to the system (after start-up, whose
// temporary blocks would otherwise stay resident).
void MemoryManager_ReturnFreed();
void MemoryManager_Init();
void MemoryManager_InitLock();
void MemoryManager_Term();
void MemoryManager_NextFrame();
void MemoryManager_PushContext(const char* label);
void MemoryManager_PopContext();
void MemoryManager_Lock();
void MemoryManager_Unlock();

// Diagnostics: whether p is a sound block of the manager (a pool block, or a
// heap block whose guard words are intact); and a walk of every pool's free
// list that stops the program when a free block lies outside its pool's pages.
bool MemoryManager_CheckBlock(const void* p);
void MemoryManager_VerifyPools();

// The failure handler receives the failure text and a flag; the early engine
// initialisation points it at the run-time error report.
using MemoryFailureHandler = void (*)(const char* text, int flag);
void MemoryManager_SetFailureHandler(MemoryFailureHandler handler);

// The allocator of last resort: called with the size when the C runtime cannot
// satisfy a request for a heap block. It does not return. Without one, the
// failure stops the program.
using OutOfMemoryHandler = void (*)(size_t size);
void MemoryManager_SetOutOfMemoryHandler(OutOfMemoryHandler handler);
// For a caller that cannot go on without the `size` bytes it was refused:
// the handler, else the failure stops the program. Does not return.
[[noreturn]] void MemoryManager_OutOfMemory(size_t size);

void Debug_EventLog(const char* format, ...);

#define MEM_ALLOC(size) MemoryManager_Alloc((size), __FILE__, __LINE__, false)
#define MEM_ALLOC_CLEAR(size) MemoryManager_Alloc((size), __FILE__, __LINE__, true)
#define MEM_REALLOC(p, size) MemoryManager_Realloc((p), (size), __FILE__, __LINE__)
#define MEM_FREE(p) MemoryManager_Free(p)
