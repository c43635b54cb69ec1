// The instance-by-id table.
#include "Files/Instance/InstanceIdTable.h"

#include "Platform/MemoryManager.h"

InstanceIdTable::~InstanceIdTable() { MemoryManager_Free(m_slots); }

InstanceIdTable::Slot* InstanceIdTable::FindSlot(int32_t id) const {
  if (!m_slots) return nullptr;
  for (uint32_t i = Home(id);; i = (i + 1) & m_mask) {
    Slot& s = m_slots[i];
    if (!s.oldest) return nullptr;
    if (s.id == id) return &s;
  }
}

CInstance* InstanceIdTable::Find(int32_t id) const {
  const Slot* s = FindSlot(id);
  return s ? s->oldest : nullptr;
}

void InstanceIdTable::Place(const Slot& slot) {
  uint32_t i = Home(slot.id);
  while (m_slots[i].oldest) i = (i + 1) & m_mask;
  m_slots[i] = slot;
}

void InstanceIdTable::Resize(uint32_t capacity) {
  Slot* old = m_slots;
  const uint32_t oldCapacity = Capacity();
  m_slots = static_cast<Slot*>(MemoryManager_Alloc(sizeof(Slot) * capacity, __FILE__, __LINE__, true));
  m_mask = capacity - 1;
  m_shift = 32;
  for (uint32_t c = capacity; c > 1; c >>= 1) m_shift--;
  for (uint32_t i = 0; i < oldCapacity; i++)
    if (old[i].oldest) Place(old[i]);
  MemoryManager_Free(old);
}

void InstanceIdTable::Insert(int32_t id, CInstance* instance) {
  m_entries++;
  if (Slot* s = FindSlot(id)) {
    s->held++;
    m_later.emplace(id, instance);  // after the id's earlier ones
    return;
  }
  if ((m_used + 1) * 4 > Capacity() * 3) Resize(Capacity() ? Capacity() * 2 : kMinimum);
  Place(Slot{instance, id, 1});
  m_used++;
}

// Backward-shift removal: an entry after the hole moves into it when the hole
// lies on its probe path (between its home and its slot).
void InstanceIdTable::Vacate(Slot* slot) {
  uint32_t hole = static_cast<uint32_t>(slot - m_slots);
  for (uint32_t i = (hole + 1) & m_mask; m_slots[i].oldest; i = (i + 1) & m_mask) {
    const uint32_t home = Home(m_slots[i].id);
    if (((i - home) & m_mask) >= ((i - hole) & m_mask)) {
      m_slots[hole] = m_slots[i];
      hole = i;
    }
  }
  m_slots[hole].oldest = nullptr;
  m_used--;
  if (Capacity() > kMinimum && m_used * 16 < Capacity()) Resize(Capacity() / 4 > kMinimum ? Capacity() / 4 : kMinimum);
}

bool InstanceIdTable::Remove(int32_t id, const CInstance* instance) {
  Slot* s = FindSlot(id);
  if (!s) return false;
  if (s->oldest == instance) {
    m_entries--;
    if (s->held == 1) {
      Vacate(s);
      return true;
    }
    // The next oldest entry of the id takes the slot.
    auto next = m_later.find(id);
    s->oldest = next->second;
    s->held--;
    m_later.erase(next);
    return true;
  }
  auto [from, to] = m_later.equal_range(id);
  for (auto it = from; it != to; ++it) {
    if (it->second != instance) continue;
    m_later.erase(it);
    s->held--;
    m_entries--;
    return true;
  }
  return false;
}

CInstance* InstanceIdTable::FirstFrom(uint32_t* cursor, int32_t* id) const {
  for (int pass = 0; pass < 2; pass++, *cursor = 0)
    for (uint32_t& i = *cursor; i < Capacity(); i++)
      if (m_slots[i].oldest) {
        *id = m_slots[i].id;
        return m_slots[i].oldest;
      }
  return nullptr;
}
