// The collector's remembered sets: sets of object pointers, one pointer per
// entry (a null entry is free). Open addressing with Robin Hood displacement
// over a power-of-two entry array, with the engine's pointer hash and the
// growth rule of its hash map (doubles once the count passes capacity x 0.6),
// but at a third of the map's entry size: a set needs neither a value nor a
// stored hash (the hash of a pointer is recomputed from the pointer). A large
// set is walked whole by every collection of its generation and written at
// random by the write barrier: the smaller it is, the fewer cache lines that
// costs.
#pragma once

#include <cstdint>
#include <cstring>

#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"

class QBObjectBase;

class GCRememberedSet {
 public:
  explicit GCRememberedSet(int capacity) { Init(capacity); }
  ~GCRememberedSet() { MEM_FREE(m_entries); }
  GCRememberedSet(const GCRememberedSet&) = delete;
  GCRememberedSet& operator=(const GCRememberedSet&) = delete;

  // Fresh, empty storage of `capacity` entries (rounded up to a power of two).
  void Init(int capacity) {
    MEM_FREE(m_entries);
    m_entries = nullptr;
    SetStorage(RoundUp(capacity));
  }

  int Count() const { return m_count; }
  int Capacity() const { return m_capacity; }
  // The member held by entry i, or null.
  QBObjectBase* At(int i) const { return m_entries[i]; }
  // Where an object's search starts (for loading that entry ahead).
  const void* HomeOf(const QBObjectBase* o) const { return &m_entries[Home(o)]; }

  // Adds the object; a member already in the set stays once.
  void Insert(QBObjectBase* o) {
    if (m_threshold < m_count) Rebuild(m_capacity * 2);
    m_count++;
    QBObjectBase* placed = o;
    bool original = true;
    uint32_t i = Home(placed);
    uint32_t d = 0;
    for (;;) {
      QBObjectBase*& e = m_entries[i];
      if (!e) {
        e = placed;
        return;
      }
      const uint32_t ed = Distance(i, e);
      if (ed < d) {
        QBObjectBase* resident = e;
        e = placed;
        placed = resident;
        d = ed;
        original = false;
      } else if (original && e == placed) {
        m_count--;
        return;
      }
      d++;
      i = (i + 1) & m_mask;
    }
  }

  // Index of the entry holding the object, or -1.
  int FindIndex(const QBObjectBase* o) const {
    uint32_t i = Home(o);
    for (uint32_t k = 0; k <= m_mask; k++) {
      const QBObjectBase* e = m_entries[i];
      if (!e) return -1;
      if (e == o) return static_cast<int>(i);
      if (Distance(i, e) < k) return -1;
      i = (i + 1) & m_mask;
    }
    return -1;
  }

  // Backward-shift removal: followers away from their home entry move back
  // one place, so every remaining member stays reachable.
  bool Remove(const QBObjectBase* o) {
    const int index = FindIndex(o);
    if (index < 0) return false;
    uint32_t i = static_cast<uint32_t>(index);
    for (;;) {
      const uint32_t n = (i + 1) & m_mask;
      QBObjectBase* next = m_entries[n];
      if (!next || Distance(n, next) == 0) break;
      m_entries[i] = next;
      i = n;
    }
    m_entries[i] = nullptr;
    m_count--;
    return true;
  }

  // Entry-order walk: start with index 0; returns null at the end.
  QBObjectBase* GetNext(int& index) const {
    while (index < m_capacity) {
      QBObjectBase* e = m_entries[index++];
      if (e) return e;
    }
    return nullptr;
  }

  // Rebuilds into the smallest power of two >= max(minimum, count x 1.6666666)
  // when that is not larger than the current capacity.
  void Shrink(int minimum) {
    int want = static_cast<int>(m_count * 1.6666666);
    if (want < minimum) want = minimum;
    const int capacity = RoundUp(want);
    if (capacity > m_capacity) return;
    Rebuild(capacity);
  }

  // Empties the set, keeping its storage.
  void Clear() {
    std::memset(static_cast<void*>(m_entries), 0, sizeof(QBObjectBase*) * static_cast<size_t>(m_capacity));
    m_count = 0;
  }

 private:
  static int RoundUp(int n) {
    int c = 1;
    while (c < n && c < (1 << 30)) c <<= 1;
    return c;
  }

  uint32_t Home(const QBObjectBase* o) const { return (Hash_Pointer(o) & 0x7FFFFFFFu) & m_mask; }
  uint32_t Distance(uint32_t i, const QBObjectBase* e) const { return (i - Home(e)) & m_mask; }

  void SetStorage(int capacity) {
    m_capacity = capacity;
    m_mask = static_cast<uint32_t>(capacity - 1);
    m_threshold = static_cast<int>(static_cast<float>(capacity) * 0.6f);
    m_count = 0;
    m_entries = static_cast<QBObjectBase**>(MEM_ALLOC_CLEAR(sizeof(QBObjectBase*) * static_cast<size_t>(capacity)));
  }

  void Rebuild(int capacity) {
    QBObjectBase** old = m_entries;
    const int oldCapacity = m_capacity;
    SetStorage(capacity);
    for (int i = 0; i < oldCapacity; i++)
      if (old[i]) Insert(old[i]);
    MEM_FREE(old);
  }

  QBObjectBase** m_entries = nullptr;
  int m_capacity = 0;
  int m_count = 0;
  uint32_t m_mask = 0;
  int m_threshold = 0;
};
