// Named recursive lock. The name is for the reader of the code only.
#pragma once

struct MutexHandle;

class Mutex {
 public:
  Mutex() = default;
  explicit Mutex(const char* name) { Init(name); }
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // Creates the lock in place (for a Mutex made without a name).
  void Init(const char* name);
  bool Lock();
  void Unlock();

 private:
  // Allocated from the runtime library's heap, never through the memory
  // manager, which itself depends on a Mutex.
  MutexHandle* m_handle = nullptr;
};
