// The instance-by-id table: id -> the instance registered first under it that
// is still there. Open addressing with linear probing over a power-of-two
// slot array (at most three quarters full; halved below a sixteenth), so that
// registering and leaving takes no allocation of its own. An id held more than
// once (two room records may carry one id) keeps its later instances, in the
// order they came, beside the table; they are rare.
//
// Not locked: the main thread owns it.
#pragma once

#include <cstdint>
#include <map>

class CInstance;

class InstanceIdTable {
 public:
  InstanceIdTable() = default;
  ~InstanceIdTable();
  InstanceIdTable(const InstanceIdTable&) = delete;
  InstanceIdTable& operator=(const InstanceIdTable&) = delete;

  // Entries held (an instance registered twice counts twice).
  int64_t Count() const { return m_entries; }

  CInstance* Find(int32_t id) const;
  void Insert(int32_t id, CInstance* instance);
  // Removes the entry of this very instance under the id (its oldest one when
  // it is held more than once); false when there is none.
  bool Remove(int32_t id, const CInstance* instance);
  // The instance of the first slot in use at or after *cursor (the walk
  // starts again at 0 when there is none after it) and the id it is held
  // under, or null when the table is empty; *cursor is left at that slot. For
  // emptying the table one entry at a time.
  CInstance* FirstFrom(uint32_t* cursor, int32_t* id) const;
  // Calls fn for every entry; fn leaves the table alone.
  template <typename F>
  void ForEach(F fn) const {
    for (uint32_t i = 0; i < Capacity(); i++)
      if (m_slots[i].oldest) fn(m_slots[i].oldest);
    for (const auto& later : m_later) fn(later.second);
  }

 private:
  struct Slot {
    CInstance* oldest;  // null: the slot is empty
    int32_t id;
    int32_t held;  // entries under the id
  };
  static constexpr uint32_t kMinimum = 16;

  uint32_t Capacity() const { return m_slots ? m_mask + 1 : 0; }
  // Ids are counted up one by one: the top bits of a multiplicative hash
  // spread any set of them, however far apart the ones still held lie.
  uint32_t Home(int32_t id) const { return (static_cast<uint32_t>(id) * 0x9E3779B1u) >> m_shift; }
  Slot* FindSlot(int32_t id) const;
  void Place(const Slot& slot);
  void Resize(uint32_t capacity);
  void Vacate(Slot* slot);

  Slot* m_slots = nullptr;
  uint32_t m_mask = 0;
  int m_shift = 32;  // 32 - log2(capacity)
  uint32_t m_used = 0;   // slots in use
  int64_t m_entries = 0;
  // The entries after the first of an id held more than once, oldest first.
  std::multimap<int32_t, CInstance*> m_later;
};
