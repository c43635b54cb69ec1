#include "Linux/StackRoom.h"

#include <pthread.h>

#include <cstdint>
#include <limits>

namespace {

// The low end of this thread's stack, read once per thread; 0 when unknown.
uintptr_t StackLowEnd() {
  thread_local uintptr_t low = [] {
    uintptr_t end = 0;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      void* base = nullptr;
      size_t size = 0;
      if (pthread_attr_getstack(&attr, &base, &size) == 0) end = reinterpret_cast<uintptr_t>(base);
      pthread_attr_destroy(&attr);
    }
    return end;
  }();
  return low;
}

}  // namespace

size_t Stack_BytesLeft() {
  const uintptr_t low = StackLowEnd();
  // The frame address, not a local's: a local may live on a sanitizer's
  // side stack.
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (low == 0 || here <= low) return low == 0 ? std::numeric_limits<size_t>::max() : 0;
  return here - low;
}
