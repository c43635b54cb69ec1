// Named worker threads with an entry function, an argument, a priority class
// and a stop flag that the thread polls.
#pragma once

#include <pthread.h>

#include <atomic>

#include "Platform/Mutex.h"

class Thread;
using ThreadEntry = int (*)(Thread* thread);

// Priority classes of Thread::Start.
enum ThreadPriority { kThreadPriorityBelowNormal = 0, kThreadPriorityNormal = 1, kThreadPriorityTimeCritical = 2 };

class Thread {
 public:
  Thread();
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts the thread at once. Priority 0 is below normal, 1 normal, 2 time
  // critical; any other value leaves the default. A priority that needs
  // privileges the process lacks falls back quietly to the default. Returns
  // false (with lastError set) when the thread could not be created.
  bool Start(ThreadEntry entry, void* argument, const char* name, int priority);
  // Waits without limit for the thread's end.
  void WaitForExit();

  bool HasHandle() const { return m_started; }

  int lastError = 0;
  std::atomic<bool> stop{false};     // set by the owner; polled by the thread
  std::atomic<bool> running{false};  // set by Start, cleared when the entry returns
  void* argument = nullptr;
  ThreadEntry entry = nullptr;
  Mutex termMutex;
  int exitCode = 0;
  int priority = -1;

 private:
  friend void* Thread_EntryPoint(void* thread);
  pthread_t m_handle{};
  bool m_started = false;
  bool m_joined = false;
};

void* Thread_EntryPoint(void* thread);
void Thread_Sleep(int milliseconds);

// The main-thread mark: the start-up sequence marks the main thread; every
// thread started through Thread::Start clears the mark on entry.
void Thread_SetMainThread();
bool Thread_IsMainThread();
void Thread_SetTlsValue(void* value);
void* Thread_GetTlsValue();
