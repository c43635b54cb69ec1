/*
 * Wraps a recursive pthread mutex in a malloc'd handle that Init or the first Lock makes and the
 * destructor frees.
 */
#include "Platform/Mutex.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>

struct MutexHandle {
  pthread_mutex_t mutex;
};

void Mutex::Init(const char* name) {
  if (m_handle) return;
  auto* h = static_cast<MutexHandle*>(std::malloc(sizeof(MutexHandle)));
  if (!h) {
    std::fprintf(stderr, "Out of memory creating mutex %s\n", name ? name : "");
    std::abort();
  }
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // Recursive because a thread may lock again while holding it: a failed allocation reports under
  // the allocator lock, and MemoryManager_DumpMemory takes that lock once more.
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&h->mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  m_handle = h;
}

Mutex::~Mutex() {
  if (!m_handle) return;
  pthread_mutex_destroy(&m_handle->mutex);
  std::free(m_handle);
  m_handle = nullptr;
}

bool Mutex::Lock() {
  if (!m_handle) Init(nullptr);
  pthread_mutex_lock(&m_handle->mutex);
  return true;
}

void Mutex::Unlock() {
  if (m_handle) pthread_mutex_unlock(&m_handle->mutex);
}
