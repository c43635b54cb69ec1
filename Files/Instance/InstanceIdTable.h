// The instance-by-id table: id -> the instance registered first under it that
// is still there. Ids are counted up one by one, so the table is a set of
// pages of 64 consecutive ids each, found by their number in a small map:
// registering and leaving touches the page of the id (the one of the last
// lookup, mostly, which is kept at hand) and allocates only when a page is
// made. A page goes when its last id leaves. An id held more than once (two
// room records may carry one id) keeps its later instances, in the order they
// came, beside the pages; they are rare.
//
// Not locked: the main thread owns it.
#pragma once

#include <cstdint>
#include <map>

#include "Platform/Hash.h"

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
  // The instance of the first id held in the first page at or after *cursor
  // (the walk starts again at 0 when there is none after it) and that id, or
  // null when the table is empty; *cursor is left at that page. For emptying
  // the table one entry at a time.
  CInstance* FirstFrom(uint32_t* cursor, int32_t* id) const;
  // Calls fn for every entry; fn leaves the table alone.
  template <typename F>
  void ForEach(F fn) const {
    for (int i = 0; i < m_pages.Capacity(); i++) {
      if (!m_pages.At(i).InUse()) continue;
      for (const Slot& s : m_pages.At(i).value->slots)
        if (s.oldest) fn(s.oldest);
    }
    for (const auto& later : m_later) fn(later.second);
  }

 private:
  static constexpr int kPageBits = 6;
  static constexpr int32_t kPageIds = 1 << kPageBits;
  struct Slot {
    CInstance* oldest;  // null: the id is not held
    int32_t held;       // entries under the id
  };
  struct Page {
    Slot slots[kPageIds];
    int32_t used;  // ids of the page held
  };
  static int32_t PageNumber(int32_t id) { return id >> kPageBits; }  // (rounds down below 0 too)
  static int32_t SlotIndex(int32_t id) { return id & (kPageIds - 1); }
  Page* FindPage(int32_t number) const;

  CHashMap<int32_t, Page*> m_pages;
  mutable int32_t m_lastNumber = 0;
  mutable Page* m_lastPage = nullptr;  // the page of the last lookup, or null
  int64_t m_entries = 0;
  // The entries after the first of an id held more than once, oldest first.
  std::multimap<int32_t, CInstance*> m_later;
};
