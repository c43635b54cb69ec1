// Marks for AddressSanitizer over memory the engine's own pools hand out: a
// block or record lying free in a pool is poisoned, so that a read or write
// through a pointer kept past its free is reported as one into the system
// heap would be. Without the sanitizer (GCC's or clang's) the marks are
// nothing.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define TESSARO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSARO_ASAN 1
#endif
#endif

#if defined(TESSARO_ASAN)
#include <sanitizer/asan_interface.h>
#endif

// The bytes [p, p + n) lie free: any access is an error until MarkInUse.
inline void Asan_MarkFree(const void* p, size_t n) {
#if defined(TESSARO_ASAN)
  if (n) ASAN_POISON_MEMORY_REGION(p, n);
#else
  (void)p;
  (void)n;
#endif
}

inline void Asan_MarkInUse(const void* p, size_t n) {
#if defined(TESSARO_ASAN)
  if (n) ASAN_UNPOISON_MEMORY_REGION(p, n);
#else
  (void)p;
  (void)n;
#endif
}

// A free block whose first pointer is its free-list link: the rest is marked free.
inline void Asan_MarkFreeBlock(void* block, size_t size) {
  if (size > sizeof(void*)) Asan_MarkFree(static_cast<char*>(block) + sizeof(void*), size - sizeof(void*));
}

// Whether any byte of [p, p + n) is marked free (false without the sanitizer).
inline bool Asan_AnyMarkedFree(const void* p, size_t n) {
#if defined(TESSARO_ASAN)
  return __asan_region_is_poisoned(const_cast<void*>(p), n) != nullptr;
#else
  (void)p;
  (void)n;
  return false;
#endif
}
