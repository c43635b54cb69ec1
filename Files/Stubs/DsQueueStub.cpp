// Stand-in ds queues (see DsQueueStub.h).
#include "Files/Stubs/DsQueueStub.h"

#include <deque>
#include <vector>

namespace {
std::vector<std::deque<RValue>> s_queues;

std::deque<RValue>* QueueOf(int32_t queue) {
  if (queue < 0 || queue >= static_cast<int32_t>(s_queues.size())) return nullptr;
  return &s_queues[static_cast<size_t>(queue)];
}
}  // namespace

int32_t DsQueue_Size(int32_t queue) {
  std::deque<RValue>* q = QueueOf(queue);
  return q ? static_cast<int32_t>(q->size()) : 0;
}

// Hands the head over as it is: ownership moves to out, which is why the entry is popped without
// RValue_Free. Whatever out held before is overwritten, not released.
void DsQueue_Dequeue(int32_t queue, RValue* out) {
  std::deque<RValue>* q = QueueOf(queue);
  if (!q || q->empty()) {
    RValue_SetUndefined(out);
    return;
  }
  *out = q->front();
  q->pop_front();
}

int32_t DsQueueStub_Create() {
  s_queues.emplace_back();
  return static_cast<int32_t>(s_queues.size()) - 1;
}

void DsQueueStub_Enqueue(int32_t queue, const RValue* value) {
  std::deque<RValue>* q = QueueOf(queue);
  if (!q) return;
  RValue copy;
  RValue_Init(&copy);
  RValue_Copy(&copy, value);
  // The queue owns this copy until it is dequeued or cleared.
  q->push_back(copy);
}

void DsQueueStub_Clear() {
  // The entries still queued are released first, since dropping the containers comes next; indices
  // then restart at 0.
  for (auto& q : s_queues)
    for (RValue& v : q) RValue_Free(&v);
  s_queues.clear();
}
