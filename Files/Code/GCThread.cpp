// The collector thread: frees the unreachable objects of one collection at a
// time while the game goes on, and hands everything whose release belongs to
// the main thread back on deferred lists.
//
// Publication: the main thread fills the batch, then raises the request
// counter with release order; the thread reads the counter with acquire order
// before it touches the batch. The thread raises the done counter with release
// order after its last write to the batch, the deferred lists and its free
// lists; the main thread reads it with acquire order before it touches them.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "Files/Code/Array.h"
#include "Files/Code/GC.h"
#include "Files/Code/GCInternal.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RefString.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/Thread.h"
#include "Platform/Timing.h"

std::atomic<int> g_GCThreadFPS{60};

namespace {

int64_t NowMicros() { return Timing_Now(); }

// The "GC Thread" (priority 1, normal), held through a pointer so that no
// static destructor touches it.
class CollectorThread {
 public:
  bool Start(ThreadEntry entry) {
    m_thread = new Thread();
    if (!m_thread->Start(entry, nullptr, "GC Thread", kThreadPriorityNormal)) {
      delete m_thread;
      m_thread = nullptr;
      return false;
    }
    return true;
  }
  void Join() {
    if (!m_thread) return;
    m_thread->WaitForExit();
    delete m_thread;
    m_thread = nullptr;
  }
  bool Started() const { return m_thread != nullptr; }

 private:
  Thread* m_thread = nullptr;
};

// Plain data with static storage: nothing here is destroyed at exit while the
// thread may still run (the thread is joined first, see GC_StopThread).
CollectorThread s_thread;
bool s_atExitRegistered = false;
std::atomic<bool> s_stop{false};
std::atomic<int32_t> s_requestCount{0};
std::atomic<int32_t> s_doneCount{0};
std::atomic<int64_t> s_freeingTime{0};

QBObjectBase** s_batch = nullptr;
int s_batchCount = 0;
int s_batchCapacity = 0;
int s_threadBatchSize = 0;

QBObjectBase* s_threadHead[OBJECT_KIND_COUNT];
QBObjectBase* s_threadTail[OBJECT_KIND_COUNT];
GCDeferredLists s_lists;

template <typename T>
void Grow(T*& items, int& capacity, int needed) {
  if (needed <= capacity) return;
  int cap = capacity ? capacity : 1;
  while (cap < needed) cap *= 2;
  items = static_cast<T*>(MEM_REALLOC(items, sizeof(T) * cap));
  capacity = cap;
}

// Pooled objects keep their emptied slot map for their next use (the map is
// not touched again until the main thread has spliced the object back onto
// its free list), which spares a map allocation and free per object.
constexpr bool kKeepMaps = true;

void FreeBatch(int count, bool keepMap) {
  const bool prefetch = count >= 256;
  for (int i = 0; i < count; i++) {
    if (prefetch) GC_PrefetchAhead(s_batch, i, count);
    GC_FreeObjectDeferred(s_batch[i], keepMap, &s_lists);
  }
}

int ThreadProc(Thread*) {
  bool first = true;
  int64_t previous = 0;
  double previousSleep = 0.0;
  bool slept = false;
  while (!s_stop.load(std::memory_order_acquire)) {
    int64_t now = NowMicros();
    bool waiting =
        s_doneCount.load(std::memory_order_relaxed) < s_requestCount.load(std::memory_order_acquire);
    int64_t deadline = 0;
    if (!first) {
      int fps = g_GCThreadFPS.load(std::memory_order_relaxed);
      if (fps < 2) fps = 1;
      int64_t frame = 1000000 / fps;
      int64_t budget = waiting ? now - previous : frame;
      if (budget > frame) budget = frame;
      if (budget > 40000) budget = 40000;
      deadline = now + budget;
    }
    if (waiting) {
      FreeBatch(s_threadBatchSize, kKeepMaps);
      s_doneCount.fetch_add(1, std::memory_order_release);
      s_doneCount.notify_all();
    }
    previous = now;
    if (first) {
      first = false;
      continue;
    }
    s_freeingTime.store(NowMicros() - now, std::memory_order_relaxed);
    double remaining = static_cast<double>(deadline - NowMicros());
    double sleep = 0.0;
    if (slept) {
      if (previousSleep > 0.7 * remaining)
        sleep = 0.7 * remaining;
      else
        sleep = previousSleep + (remaining - previousSleep) * 0.02;
    }
    if (sleep < 0.0) sleep = 0.0;
    slept = true;
    previousSleep = sleep;
    // The sleep is cut into short steps so that a stop request ends it early.
    // A clock whose origin moved back (the engine's timing taken again by a
    // later game pass) must not stretch it: more left than was asked ends it.
    const int64_t span = static_cast<int64_t>(sleep);
    int64_t until = NowMicros() + span;
    while (!s_stop.load(std::memory_order_acquire)) {
      int64_t left = until - NowMicros();
      if (left <= 0 || left > span) break;
      std::this_thread::sleep_for(std::chrono::microseconds(left < 1000 ? left : 1000));
    }
  }
  return 0;
}

void StopAtExit() { GC_StopThread(); }

}  // namespace

// ---------------------------------------------------------------------------
// Deferred lists

void GCDeferred_AddCell(GCDeferredLists* lists, RValue* cell) {
  cell->ptr = nullptr;
  cell->flags = 0;
  cell->kind = VALUE_UNSET;
  if (lists->cellTail)
    lists->cellTail->ptr = cell;
  else
    lists->cellHead = cell;
  lists->cellTail = cell;
}

void GCDeferred_AddDecRef(GCDeferredLists* lists, RValue* value, bool isCell) {
  Grow(lists->decRefs, lists->decRefCapacity, lists->decRefCount + 1);
  lists->decRefs[lists->decRefCount++] = {value, static_cast<uint8_t>(isCell ? 1 : 0)};
}

void GCDeferred_AddDecRefCarrier(GCDeferredLists* lists, RValue* carrier) {
  Grow(lists->decRefs, lists->decRefCapacity, lists->decRefCount + 1);
  lists->decRefs[lists->decRefCount++] = {carrier, 2};
}

void GCDeferred_AddArray(GCDeferredLists* lists, QBObjectBase* array) {
  Grow(lists->arrays, lists->arrayCapacity, lists->arrayCount + 1);
  lists->arrays[lists->arrayCount++] = array;
}

void GCDeferred_ReleaseValue(GCDeferredLists* lists, RValue* value, bool isCell) {
  uint32_t k = value->Kind();
  if (k == VALUE_STRING || k == VALUE_ARRAY) {
    GCDeferred_AddDecRef(lists, value, isCell);
    return;
  }
  QBObject_ReleaseValue(value);
  if (isCell) {
    GCDeferred_AddCell(lists, value);
  } else {
    RValue_SetUndefined(value);
  }
}

// ---------------------------------------------------------------------------
// Batch and handover (main thread)

void GCThread_AddToBatch(QBObjectBase* object) {
  Grow(s_batch, s_batchCapacity, s_batchCount + 1);
  s_batch[s_batchCount++] = object;
}

void GCThread_HandOver() {
  if (s_batchCount == 0) {
    s_freeingTime.store(0, std::memory_order_relaxed);
    return;
  }
  s_threadBatchSize = s_batchCount;
  if (!s_thread.Started()) {
    // No thread (tests, tools, after shutdown): the batch is freed here, on
    // the same deferred lists, and processed before the next collection.
    int64_t start = NowMicros();
    FreeBatch(s_threadBatchSize, kKeepMaps);
    s_requestCount.fetch_add(1, std::memory_order_relaxed);
    s_doneCount.fetch_add(1, std::memory_order_release);
    s_freeingTime.store(NowMicros() - start, std::memory_order_relaxed);
    return;
  }
  s_requestCount.fetch_add(1, std::memory_order_release);
}

void GCThread_FreeBatchNow() {
  FreeBatch(s_batchCount, true);
  GC_ProcessDeferred();
}

int64_t GCThread_FreeingTime() { return s_freeingTime.load(std::memory_order_relaxed); }
int32_t GCThread_RequestCount() { return s_requestCount.load(std::memory_order_acquire); }
int32_t GCThread_DoneCount() { return s_doneCount.load(std::memory_order_acquire); }

// The main thread sleeps until the thread raises the done counter rather than
// spinning: the thread may still be in its paced sleep, and a spinning wait
// costs processor time for nothing (and takes it from the thread when the two
// share a core).
void GC_WaitForThread() {
  const int32_t requested = s_requestCount.load(std::memory_order_relaxed);
  for (;;) {
    const int32_t done = s_doneCount.load(std::memory_order_acquire);
    if (done >= requested) return;
    s_doneCount.wait(done, std::memory_order_acquire);
  }
}

// ---------------------------------------------------------------------------
// Thread side

void GC_FreeObjectDeferred(QBObjectBase* object, bool keepMap, GCDeferredLists* lists) {
  int kind = object->m_kind;
  object->m_class = nullptr;
  object->m_flags = QBOBJECT_FLAG_EXTENSIBLE;
  object->m_generation = 0;
  object->FreeDeferred(keepMap, lists);
  if (kind == OBJECT_KIND_PLAIN || kind == OBJECT_KIND_ACCESSOR || kind == OBJECT_KIND_PROPERTY) {
    object->m_pNextFree = s_threadHead[kind];
    if (!s_threadHead[kind]) s_threadTail[kind] = object;
    s_threadHead[kind] = object;
  }
}

void GC_StartThread() {
  if (s_thread.Started()) return;
  s_stop.store(false, std::memory_order_release);
  if (!s_atExitRegistered) {
    // Registered after every static that the thread reads was constructed,
    // so it runs before their tear-down.
    s_atExitRegistered = true;
    std::atexit(StopAtExit);
  }
  s_thread.Start(ThreadProc);
}

void GC_StopThread() {
  if (!s_thread.Started()) return;
  GC_WaitForThread();
  s_stop.store(true, std::memory_order_release);
  s_thread.Join();
  GC_ProcessDeferred();
}

bool GC_ThreadRunning() { return s_thread.Started(); }

// ---------------------------------------------------------------------------
// Main thread: processing the deferred lists

void GCThread_SpliceFreeLists() {
  for (int kind = 0; kind < OBJECT_KIND_COUNT; kind++) {
    if (!s_threadHead[kind]) continue;
    QBObjectBase*& head = QBObjectBase_FreeList(kind);
    s_threadTail[kind]->m_pNextFree = head;
    head = s_threadHead[kind];
    s_threadHead[kind] = nullptr;
    s_threadTail[kind] = nullptr;
  }
}

void GC_ProcessDeferred() {
  GCThread_SpliceFreeLists();
  for (int i = s_lists.decRefCount - 1; i >= 0; i--) {
    GCDecRefEntry& e = s_lists.decRefs[i];
    RValue* v = e.value;
    switch (v->Kind()) {
      case VALUE_STRING:
        MemoryManager_Lock();
        if (v->pRefString) RefString_Release(v->pRefString);
        MemoryManager_Unlock();
        break;
      case VALUE_ARRAY:
        if (v->pArray) Array_DecRef(v->pArray);
        break;
      default:
        g_ReleaseConsole->Output("Invalid rval found in decref list\n");
        break;
    }
    v->v64 = 0;
    v->flags = 0;
    v->kind = VALUE_UNSET;
    if (e.isCell == 1)
      GCDeferred_AddCell(&s_lists, v);
    else if (e.isCell == 2)
      MEM_FREE(v);
  }
  for (int i = s_lists.arrayCount - 1; i >= 0; i--) {
    QBObjectBase* array = s_lists.arrays[i];
    if (!array) {
      g_ReleaseConsole->Output("NULL array found in free list\n");
      continue;
    }
    delete array;
  }
  QBObject_RecycleCells(s_lists.cellHead, s_lists.cellTail);
  s_lists.cellHead = nullptr;
  s_lists.cellTail = nullptr;
  s_lists.decRefCount = 0;
  s_lists.arrayCount = 0;
  s_batchCount = 0;
}
