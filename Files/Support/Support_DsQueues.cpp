/*
 * Keeps the slot arrays of the stack, the queue and the priority queue. New values go in through
 * the DS_ storing calls, which are handed the container's m_proxy, and an array that is full grows
 * to sixteen slots past the entries in use. Pop and Dequeue leave the old value in its slot, so
 * releasing, copying and marking run over the capacity and not over the count. Callers receive
 * pointers into these slots and must take what they need before they change the container again.
 */
#include "Files/Support/Support_DsQueues.h"

#include <algorithm>

#include "Platform/MemoryManager.h"

namespace {

void ReleaseSlots(RValue* slots, int32_t n) {
  for (int32_t i = 0; i < n; i++) RValue_Free(&slots[i]);
}

// Sets the storage to `count` slots, all released first; new ones real 0.
RValue* Reallocate(RValue* slots, int32_t* capacity, int32_t count) {
  // A smaller count just lowers the capacity: going from 32 slots to 16 keeps the block, and the
  // upper 16 are left as real 0 with nothing more to release.
  ReleaseSlots(slots, *capacity);
  for (int32_t i = 0; i < *capacity; i++) RValue_SetReal(&slots[i], 0.0);
  if (count > *capacity) slots = DS_GrowSlots(slots, *capacity, count);
  *capacity = count;
  return slots;
}

}  // namespace

// ---------------------------------------------------------------------------
// Stack

CDS_Stack::~CDS_Stack() { Clear(); }

void CDS_Stack::Push(const RValue* value) {
  RValue copy;
  // The copy is taken before the array grows, because value may point into this stack's own slots,
  // which growing can move.
  DS_CopyForStore(&copy, value, &m_proxy, DS_KIND_STACK, this);
  if (m_count >= m_capacity) {
    m_elements = DS_GrowSlots(m_elements, m_capacity, m_count + 16);
    m_capacity = m_count + 16;
  }
  RValue* slot = &m_elements[m_count++];
  RValue_Free(slot);  // a popped value kept its slot until now
  *slot = copy;
}

RValue* CDS_Stack::Pop() {
  if (m_count <= 0) return nullptr;
  // Just the count drops. The stack still owns the slot and the next Push releases what it holds,
  // so a caller that keeps the value must copy it first.
  return &m_elements[--m_count];
}

void CDS_Stack::Clear() {
  // Slots above the top still hold the values popped last: they go too.
  ReleaseSlots(m_elements, m_capacity);
  MEM_FREE(m_elements);
  m_elements = nullptr;
  m_count = m_capacity = 0;
  DS_DetachProxy(&m_proxy);
}

void CDS_Stack::Copy(const CDS_Stack* source) {
  if (!source) {
    Clear();
    return;
  }
  if (source == this) return;
  m_elements = Reallocate(m_elements, &m_capacity, source->m_capacity);
  m_count = source->m_count;
  // The proxy has to exist before the root scope below, which is built from it and spans the
  // copying.
  if (!m_proxy && source->m_proxy) m_proxy = new DS_GCProxy(DS_KIND_STACK, this);
  DsProxyRoot root(m_proxy);
  for (int32_t i = 0; i < source->m_capacity; i++) RValue_Copy(&m_elements[i], &source->m_elements[i]);
}

void CDS_Stack::MarkValues() {
  // Popped values stay in their slots until overwritten, so they are kept
  // alive with the rest.
  GC_MarkValues(m_elements, m_capacity);
}

// ---------------------------------------------------------------------------
// Queue

CDS_Queue::~CDS_Queue() {
  Clear();
  MEM_FREE(m_elements);
  m_elements = nullptr;
  m_capacity = 0;
}

void CDS_Queue::Enqueue(const RValue* value) {
  RValue copy;
  DS_CopyForStore(&copy, value, &m_proxy, DS_KIND_QUEUE, this);
  if (m_tail >= m_capacity) {
    m_elements = DS_GrowSlots(m_elements, m_capacity, m_tail + 16);
    m_capacity = m_tail + 16;
  }
  RValue* slot = &m_elements[m_tail++];
  RValue_Free(slot);  // a copy left behind by a compaction
  *slot = copy;
}

RValue* CDS_Queue::Dequeue() {
  if (m_head >= m_tail) return nullptr;
  const int32_t old = m_head++;
  // With 40 values queued, the 21st Dequeue makes the head 21, which is above 16 and above 40 / 2.
  // The 19 live values move to slots 0 to 18, the tail becomes 19 and the head 0, and the returned
  // slot 20 is untouched. Since the head is past the middle, source and target slots never
  // overlap.
  if (m_head > 16 && m_head > m_tail / 2) {
    // Compaction: the live values move to the front; the slots they came
    // from keep their copies, and the slot being returned lies at or past
    // the new tail, so it still holds the value that left.
    for (int32_t i = 0; i < m_tail - m_head; i++)
      DS_Store(&m_elements[i], &m_elements[m_head + i], &m_proxy, DS_KIND_QUEUE, this);
    m_tail -= m_head;
    m_head = 0;
  }
  return &m_elements[old];
}

void CDS_Queue::Clear() {
  m_tail = m_head = 0;
  for (int32_t i = 0; i < m_capacity; i++) {
    RValue_Free(&m_elements[i]);
    // Enqueue calls RValue_Free on a slot before filling it, so a released slot must be left
    // holding a valid value.
    RValue_SetUndefined(&m_elements[i]);
  }
  DS_DetachProxy(&m_proxy);
}

void CDS_Queue::Copy(const CDS_Queue* source) {
  if (!source) {
    Clear();
    return;
  }
  if (source == this) return;
  m_elements = Reallocate(m_elements, &m_capacity, source->m_capacity);
  m_tail = source->m_tail;
  m_head = source->m_head;
  if (!m_proxy && source->m_proxy) m_proxy = new DS_GCProxy(DS_KIND_QUEUE, this);
  DsProxyRoot root(m_proxy);
  for (int32_t i = 0; i < source->m_capacity; i++) RValue_Copy(&m_elements[i], &source->m_elements[i]);
}

void CDS_Queue::MarkValues() {
  GC_MarkValues(m_elements, m_capacity);
}

// ---------------------------------------------------------------------------
// Priority queue

CDS_Priority::~CDS_Priority() { Clear(); }

void CDS_Priority::Add(const RValue* value, const RValue* priority) {
  DS_NoteStored(&m_proxy, DS_KIND_PRIORITY, this, value);
  DS_NoteStored(&m_proxy, DS_KIND_PRIORITY, this, priority);
  // The two arrays run in parallel: index i in both is one entry. Each has its own capacity, so
  // both must reach past m_count before the stores below.
  if (m_count >= m_capacity) {
    const int32_t n = m_count + 16;
    m_values = DS_GrowSlots(m_values, m_capacity, n);
    m_capacity = n;
    if (m_priorityCapacity < n) {
      m_priorities = DS_GrowSlots(m_priorities, m_priorityCapacity, n);
      m_priorityCapacity = n;
    }
  }
  if (m_count >= m_priorityCapacity) {  // a copy may have left the priorities shorter
    m_priorities = DS_GrowSlots(m_priorities, m_priorityCapacity, m_capacity);
    m_priorityCapacity = m_capacity;
  }
  DS_Store(&m_values[m_count], value, &m_proxy, DS_KIND_PRIORITY, this);
  DS_Store(&m_priorities[m_count], priority, &m_proxy, DS_KIND_PRIORITY, this);
  m_count++;
}

// A linear scan; the strict comparison keeps the earlier entry on a tie. Ties still don't leave in
// order of arrival: with A, B and C all at priority 9, DeleteMax takes A, C moves into slot 0, and
// the next call takes C before B. An empty queue gives 0, so callers check the count first.
int32_t CDS_Priority::Choose(bool max) const {
  int32_t best = 0;
  for (int32_t i = 1; i < m_count; i++) {
    const int r = DS_Compare(&m_priorities[i], &m_priorities[best]);
    if (max ? r > 0 : r < 0) best = i;
  }
  return best;
}

// Finds the first match only, so with equal values stored twice, deleting, changing or finding a
// priority concerns the entry in the lower slot.
int32_t CDS_Priority::IndexOf(const RValue* value) const {
  for (int32_t i = 0; i < m_count; i++)
    if (DS_Equal(&m_values[i], value)) return i;
  return -1;
}

void CDS_Priority::DeleteChosen(RValue* out, bool max) {
  RValue_Free(out);
  RValue_SetReal(out, 0.0);
  if (m_count <= 0) return;
  const int32_t best = Choose(max);
  DS_CopyOut(out, &m_values[best]);
  RValue_Free(&m_values[best]);
  RValue_Free(&m_priorities[best]);
  // The last entry moves into the place as raw slots; the vacated last slots
  // hold nothing any more.
  const int32_t last = m_count - 1;
  m_values[best] = m_values[last];
  m_priorities[best] = m_priorities[last];
  // The raw assignment handed over the references, so the old slots are overwritten without
  // RValue_Free; freeing them would release values that the entry at best still uses.
  RValue_SetReal(&m_values[last], 0.0);
  RValue_SetReal(&m_priorities[last], 0.0);
  m_count--;
}

void CDS_Priority::DeleteValue(const RValue* value) {
  const int32_t i = IndexOf(value);
  if (i < 0) return;
  const int32_t last = m_count - 1;
  RValue_Free(&m_values[i]);
  RValue_Free(&m_priorities[i]);
  if (i == last) {
    RValue_SetUndefined(&m_values[i]);
    RValue_SetUndefined(&m_priorities[i]);
  } else {
    DsProxyRoot root(m_proxy);
    // A real copy, unlike the raw move in DeleteChosen: the last slots keep their own values past
    // the count, and Clear releases them because it covers the whole capacity.
    RValue_Copy(&m_values[i], &m_values[last]);
    RValue_Copy(&m_priorities[i], &m_priorities[last]);
  }
  m_count--;
}

void CDS_Priority::ChangePriority(const RValue* value, const RValue* priority) {
  const int32_t i = IndexOf(value);
  if (i < 0) return;
  DS_NoteStored(&m_proxy, DS_KIND_PRIORITY, this, value);
  DS_Store(&m_priorities[i], priority, &m_proxy, DS_KIND_PRIORITY, this);
}

RValue* CDS_Priority::FindPriority(const RValue* value) {
  const int32_t i = IndexOf(value);
  return i < 0 ? nullptr : &m_priorities[i];
}

void CDS_Priority::Clear() {
  ReleaseSlots(m_values, m_capacity);
  ReleaseSlots(m_priorities, m_priorityCapacity);
  MEM_FREE(m_values);
  MEM_FREE(m_priorities);
  m_values = m_priorities = nullptr;
  m_count = m_capacity = m_priorityCapacity = 0;
  DS_DetachProxy(&m_proxy);
}

void CDS_Priority::Copy(const CDS_Priority* source) {
  if (!source) {
    Clear();
    return;
  }
  if (source == this) return;
  m_values = Reallocate(m_values, &m_capacity, source->m_capacity);
  m_priorities = Reallocate(m_priorities, &m_priorityCapacity, source->m_priorityCapacity);
  m_count = source->m_count;
  if (!m_proxy && source->m_proxy) m_proxy = new DS_GCProxy(DS_KIND_PRIORITY, this);
  DsProxyRoot root(m_proxy);
  for (int32_t i = 0; i < source->m_capacity; i++) RValue_Copy(&m_values[i], &source->m_values[i]);
  for (int32_t i = 0; i < source->m_priorityCapacity; i++) RValue_Copy(&m_priorities[i], &source->m_priorities[i]);
}

void CDS_Priority::MarkValues() {
  GC_MarkValues(m_values, m_capacity);
  GC_MarkValues(m_priorities, m_priorityCapacity);
}
