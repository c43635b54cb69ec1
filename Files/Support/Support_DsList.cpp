/*
 * Keeps a list's values in one growable block of m_capacity slots; the first m_count are elements,
 * the rest spare storage that may still hold values. Add, Insert and Set copy the given value
 * first, then grow the block, then put the copy in place bitwise, so a value that points into this
 * same block is read before the block can move. Clear also destroys the containers that marked
 * elements name and keeps the block for reuse.
 */
#include "Files/Support/Support_DsList.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Files/Code/Error.h"
#include "Platform/MemoryManager.h"
#include "Platform/Random.h"

CDS_List::~CDS_List() {
  Clear();
  MEM_FREE(m_elements);
  m_elements = nullptr;
  m_capacity = 0;
}

void CDS_List::GrowTo(int32_t capacity) {
  m_elements = DS_GrowSlots(m_elements, m_capacity, capacity);
  m_capacity = capacity;
}

void CDS_List::Add(const RValue* value) {
  RValue copy;
  DS_CopyForStore(&copy, value, &m_proxy, DS_KIND_LIST, this);
  if (m_count >= m_capacity) {
    // Both rules give 16 at 128 slots, so the step rises smoothly from there: 1024 slots grow to
    // 1152.
    const int32_t step = m_capacity < 128 ? 16 : m_capacity / 8;
    GrowTo(m_count + step);
  }
  RValue* slot = &m_elements[m_count++];
  RValue_Free(slot);
  *slot = copy;
}

void CDS_List::Insert(int32_t index, const RValue* value) {
  if (index < 0 || index > m_count) return;
  RValue copy;
  DS_CopyForStore(&copy, value, &m_proxy, DS_KIND_LIST, this);
  if (m_count >= m_capacity) GrowTo(m_count + 16);
  // The slot at count is spare storage: release what it kept before it is
  // overwritten by the move.
  RValue_Free(&m_elements[m_count]);
  std::memmove(static_cast<void*>(&m_elements[index + 1]), &m_elements[index],
               sizeof(RValue) * static_cast<size_t>(m_count - index));
  // This slot still has the bytes that moved to index + 1, so it is overwritten without a free,
  // which would release the moved element's content.
  m_elements[index] = copy;
  m_count++;
}

void CDS_List::Delete(int32_t index) {
  if (index < 0 || index >= m_count) return;
  RValue_Free(&m_elements[index]);
  std::memmove(static_cast<void*>(&m_elements[index]), &m_elements[index + 1],
               sizeof(RValue) * static_cast<size_t>(m_count - index - 1));
  // The last slot now repeats the bytes of the element before it. Without the reset, a later Add
  // would free that shared content: deleting index 1 of 3 leaves slot 2 as real 0.
  RValue_SetReal(&m_elements[m_count - 1], 0.0);
  m_count--;
}

RValue* CDS_List::Set(int32_t index, const RValue* value, RValue* out) {
  if (index < 0) {
    Error_Report("DS_LIST index is negative (%d)\n", index);
    return nullptr;
  }
  if (index > INT32_MAX - 17) {  // the count and the storage would pass the largest int32
    Error_Report("DS_LIST index is too large (%d)\n", index);
    return nullptr;
  }
  RValue copy;
  DS_CopyForStore(&copy, value, &m_proxy, DS_KIND_LIST, this);
  // Slots skipped over become elements with whatever the storage held, such as undefined after
  // Clear. Set at 5 on a new list gives count 6 and 22 slots.
  if (index >= m_count) m_count = index + 1;
  if (m_count >= m_capacity) GrowTo(m_count + 16);
  RValue* slot = &m_elements[index];
  if (out) DS_CopyOut(out, slot);
  RValue_Free(slot);
  *slot = copy;
  // Without out this is null on success too, so null means a refused index only when out was
  // given.
  return out;
}

void CDS_List::Replace(int32_t index, const RValue* value) {
  if (index < 0 || index >= m_count) return;
  DS_Store(&m_elements[index], value, &m_proxy, DS_KIND_LIST, this);
}

int32_t CDS_List::FindIndex(const RValue* value) const {
  for (int32_t i = 0; i < m_count; i++)
    if (DS_Equal(&m_elements[i], value)) return i;
  return -1;
}

void CDS_List::Clear() {
  DsMutexScope lock;
  // Marks can lead back to this list while it is being cleared; the inner call must leave the
  // elements to the outer loop.
  if (m_busy) return;
  m_busy = true;
  for (int32_t i = 0; i < m_count; i++) {
    RValue* v = &m_elements[i];
    if (v->kind & DS_MARKS) DS_DestroyNested(v);
    v->kind &= ~DS_MARKS;
    RValue_Free(v);
    RValue_SetUndefined(v);
  }
  m_count = 0;
  DS_DetachProxy(&m_proxy);
  m_busy = false;
}

void CDS_List::ResetStorage(int32_t capacity) {
  for (int32_t i = 0; i < m_capacity; i++) RValue_Free(&m_elements[i]);
  MEM_FREE(m_elements);
  m_elements = nullptr;
  m_capacity = 0;
  m_count = 0;
  if (capacity > 0) GrowTo(capacity);
}

void CDS_List::Copy(const CDS_List* source) {
  if (!source) {
    Clear();
    return;
  }
  if (source == this) return;
  for (int32_t i = 0; i < m_capacity; i++) {
    RValue_Free(&m_elements[i]);
    RValue_SetReal(&m_elements[i], 0.0);
  }
  if (source->m_capacity > m_capacity) GrowTo(source->m_capacity);
  // The block never shrinks; slots past the source's capacity were released
  // above and lie outside the list from now on.
  m_capacity = source->m_capacity;
  m_count = source->m_count;
  if (!m_proxy && source->m_proxy) m_proxy = new DS_GCProxy(DS_KIND_LIST, this);
  DsProxyRoot root(m_proxy);
  for (int32_t i = 0; i < source->m_capacity; i++) RValue_Copy(&m_elements[i], &source->m_elements[i]);
}

void CDS_List::Sort(bool ascending) {
  if (m_count < 2) return;
  // Flipping the sign, rather than reversing the result, keeps equal elements in their old order
  // in both directions.
  const int sign = ascending ? 1 : -1;
  // A merge sort: it stays inside the range even when the comparison is not a
  // strict order (numbers equal within the precision, NaN).
  std::stable_sort(m_elements, m_elements + m_count,
                   [sign](const RValue& a, const RValue& b) { return DS_Compare(&a, &b) * sign < 0; });
}

void CDS_List::Shuffle() {
  if (m_count <= 0) return;
  // Eight random swaps per element, so 10 elements take 80; a slot may be swapped with itself.
  for (int32_t n = 0; n < m_count * 8; n++) {
    const uint32_t a = Random_Int(m_count);
    const uint32_t b = Random_Int(m_count);
    std::swap(m_elements[a], m_elements[b]);
  }
}

void CDS_List::MarkValues() {
  GC_MarkValues(m_elements, m_count);
}
