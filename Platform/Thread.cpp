/*
 * Wraps a POSIX thread with start, join and priority handling. Start stores the entry and argument
 * in the object, and the new thread reads them back, applies its priority, runs the entry and
 * publishes the exit code. The object must therefore outlive the running thread. A separate
 * per-thread slot carries the main-thread mark.
 */
#include "Platform/Thread.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace {
thread_local void* t_threadMark = nullptr;

void ApplyPriority(int priority) {
  pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
  if (priority == kThreadPriorityBelowNormal) {
    // Raising the nice value needs no privileges.
    errno = 0;
    int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    // A nice value of -1 is legitimate, so errno, cleared beforehand, is what tells failure. The
    // result is capped at 19, the weakest priority.
    if (errno == 0) setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice + 1 > 19 ? 19 : nice + 1);
  } else if (priority == kThreadPriorityTimeCritical) {
    sched_param param{};
    param.sched_priority = sched_get_priority_max(SCHED_RR);
    if (pthread_setschedparam(pthread_self(), SCHED_RR, &param) != 0) {
      // Without real-time rights try a lower nice value; stay at the default
      // when that is refused as well.
      errno = 0;
      int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
      if (errno == 0) setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice - 5);
    }
  }
}
}  // namespace

Thread::Thread() { termMutex.Init("TermMutex"); }

Thread::~Thread() {
  // Detaching lets the system reclaim an unjoined thread when it ends; it does not stop it.
  if (m_started && !m_joined) pthread_detach(m_handle);
}

void* Thread_EntryPoint(void* p) {
  Thread* thread = static_cast<Thread*>(p);
  t_threadMark = nullptr;
  ApplyPriority(thread->priority);
  int result = thread->entry(thread);
  thread->exitCode = result;
  // Cleared after the exit code is stored, so a reader that sees false also sees the final code.
  thread->running = false;
  return reinterpret_cast<void*>(static_cast<intptr_t>(result));
}

bool Thread::Start(ThreadEntry entryFunction, void* arg, const char* name, int prio) {
  argument = arg;
  entry = entryFunction;
  priority = prio;
  // Set before creation because a short thread may finish and clear it before pthread_create
  // returns.
  running = true;
  int err = pthread_create(&m_handle, nullptr, Thread_EntryPoint, this);
  if (err != 0) {
    lastError = err;
    running = false;
    m_started = false;
    return false;
  }
  m_started = true;
  m_joined = false;
  if (name) {
    // The system keeps at most 15 characters of a thread name.
    char shortName[16];
    std::strncpy(shortName, name, sizeof(shortName) - 1);
    shortName[sizeof(shortName) - 1] = '\0';
    pthread_setname_np(m_handle, shortName);
  }
  return true;
}

void Thread::WaitForExit() {
  // Joining the same handle twice is undefined, so later calls return at once.
  if (!m_started || m_joined) return;
  pthread_join(m_handle, nullptr);
  m_joined = true;
}

void Thread_Sleep(int milliseconds) {
  if (milliseconds < 0) milliseconds = 0;
  timespec ts{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  // The unslept time is written back into ts, so a signal only resumes the wait.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

void Thread_SetMainThread() { t_threadMark = reinterpret_cast<void*>(1); }
bool Thread_IsMainThread() { return t_threadMark == reinterpret_cast<void*>(1); }
// Shares its slot with the main-thread mark: storing anything but the value 1 unmarks the calling
// thread.
void Thread_SetTlsValue(void* value) { t_threadMark = value; }
void* Thread_GetTlsValue() { return t_threadMark; }
