// The finding index of a chained hash: integer key -> the oldest node that
// holds the key and how many nodes hold it. Open addressing with linear
// probing over a power-of-two table kept at most three quarters full, with
// backward-shift removal; it doubles as it fills and halves when it falls
// below an eighth. The chained hash keeps the order of its nodes; this index
// only makes finding a key cost the same however many keys share a bucket.
//
// Storage comes from the memory manager. Not locked; the owner locks.
#pragma once

#include <cstdint>

#include "Platform/MemoryManager.h"

template <typename NodeT>
class CHashIdIndex {
 public:
  struct Slot {
    NodeT* oldest;  // null: the slot is empty
    int32_t key;
    int32_t nodes;  // nodes of the chained hash that hold the key
  };

  CHashIdIndex() = default;
  ~CHashIdIndex() { MemoryManager_Free(m_slots); }
  CHashIdIndex(const CHashIdIndex&) = delete;
  CHashIdIndex& operator=(const CHashIdIndex&) = delete;

  int Count() const { return m_count; }

  // The slot of the key, or null.
  Slot* Find(int32_t key) const {
    if (!m_slots) return nullptr;
    for (uint32_t i = Home(key);; i = (i + 1) & m_mask) {
      Slot& s = m_slots[i];
      if (!s.oldest) return nullptr;
      if (s.key == key) return &s;
    }
  }

  // Counts one more node for the key; `node` becomes its oldest when the
  // key was not held yet.
  void Add(int32_t key, NodeT* node) {
    if (Slot* s = Find(key)) {
      s->nodes++;
      return;
    }
    if ((m_count + 1) * 4 > Capacity() * 3) Resize(Capacity() ? Capacity() * 2 : kMinimum);
    Place(key, node, 1);
    m_count++;
  }

  // Forgets the key altogether.
  void Remove(Slot* s) {
    uint32_t hole = static_cast<uint32_t>(s - m_slots);
    for (uint32_t i = (hole + 1) & m_mask; m_slots[i].oldest; i = (i + 1) & m_mask) {
      // An entry moves back into the hole when the hole lies on its probe
      // path (between its home and its slot).
      const uint32_t home = Home(m_slots[i].key);
      if (((i - home) & m_mask) >= ((i - hole) & m_mask)) {
        m_slots[hole] = m_slots[i];
        hole = i;
      }
    }
    m_slots[hole].oldest = nullptr;
    m_count--;
    if (Capacity() > kMinimum && m_count * 8 < Capacity()) Resize(Capacity() / 2);
  }

  void Clear() {
    MemoryManager_Free(m_slots);
    m_slots = nullptr;
    m_mask = 0;
    m_shift = 32;
    m_count = 0;
  }

 private:
  static constexpr int kMinimum = 16;

  int Capacity() const { return m_slots ? static_cast<int>(m_mask) + 1 : 0; }
  // The keys are ids counted up one by one, and the ones still held after
  // many come and go lie far apart: a multiplicative hash (its top bits)
  // spreads any such set over the table.
  uint32_t Home(int32_t key) const { return (static_cast<uint32_t>(key) * 0x9E3779B1u) >> m_shift; }

  void Place(int32_t key, NodeT* node, int32_t nodes) {
    uint32_t i = Home(key);
    while (m_slots[i].oldest) i = (i + 1) & m_mask;
    m_slots[i] = Slot{node, key, nodes};
  }

  void Resize(int capacity) {
    Slot* old = m_slots;
    const int oldCapacity = Capacity();
    m_slots = static_cast<Slot*>(
        MemoryManager_Alloc(sizeof(Slot) * static_cast<size_t>(capacity), "Platform/HashIndex", 91, true));
    m_mask = static_cast<uint32_t>(capacity - 1);
    m_shift = 32;
    for (int c = capacity; c > 1; c >>= 1) m_shift--;
    for (int i = 0; i < oldCapacity; i++)
      if (old[i].oldest) Place(old[i].key, old[i].oldest, old[i].nodes);
    MemoryManager_Free(old);
  }

  Slot* m_slots = nullptr;
  uint32_t m_mask = 0;
  int m_shift = 32;  // 32 - log2(capacity)
  int m_count = 0;
};
