// The instance-by-id table.
#include "Files/Instance/InstanceIdTable.h"

#include "Platform/MemoryManager.h"

// Finds, adds and removes instances by id, with Find, Insert and Remove reaching a page through
// FindPage and its one-page cache. The first instance under an id sits in the page's slot, and
// later ones wait in m_later until Remove moves one up. The table owns its pages but not the
// instances, so the destructor frees just the pages.
InstanceIdTable::~InstanceIdTable() {
  for (int i = 0; i < m_pages.Capacity(); i++)
    if (m_pages.At(i).InUse()) MemoryManager_Free(m_pages.At(i).value);
}

InstanceIdTable::Page* InstanceIdTable::FindPage(int32_t number) const {
  // m_lastPage is tested too, because m_lastNumber starts as 0, which is also a real page number.
  if (m_lastPage && m_lastNumber == number) return m_lastPage;
  Page* const* found = m_pages.Find(number);
  if (!found) return nullptr;
  m_lastNumber = number;
  m_lastPage = *found;
  return *found;
}

CInstance* InstanceIdTable::Find(int32_t id) const {
  // Id 130 lies in page 2 (130 >> 6) at slot 2 (130 & 63).
  const Page* page = FindPage(PageNumber(id));
  return page ? page->slots[SlotIndex(id)].oldest : nullptr;
}

void InstanceIdTable::Insert(int32_t id, CInstance* instance) {
  m_entries++;
  Page* page = FindPage(PageNumber(id));
  if (!page) {
    page = static_cast<Page*>(MemoryManager_Alloc(sizeof(Page), __FILE__, __LINE__, true));
    m_pages.Insert(PageNumber(id), page);
    m_lastNumber = PageNumber(id);
    m_lastPage = page;
  }
  Slot& s = page->slots[SlotIndex(id)];
  if (s.oldest) {
    s.held++;
    m_later.emplace(id, instance);  // after the id's earlier ones
    return;
  }
  s = Slot{instance, 1};
  page->used++;
}

bool InstanceIdTable::Remove(int32_t id, const CInstance* instance) {
  Page* page = FindPage(PageNumber(id));
  if (!page) return false;
  Slot& s = page->slots[SlotIndex(id)];
  if (!s.oldest) return false;
  if (s.oldest == instance) {
    m_entries--;
    // held counts the slot's own instance plus those in m_later, so above 1 means m_later has an
    // entry for this id.
    if (s.held > 1) {
      // The next oldest entry of the id takes the slot.
      auto next = m_later.find(id);
      s.oldest = next->second;
      s.held--;
      m_later.erase(next);
      return true;
    }
    s = Slot{nullptr, 0};
    if (--page->used == 0) {
      m_pages.Remove(PageNumber(id));
      // The cached pointer must go with the page, or the next FindPage for this number would
      // return freed memory.
      if (m_lastPage == page) m_lastPage = nullptr;
      MemoryManager_Free(page);
    }
    return true;
  }
  auto [from, to] = m_later.equal_range(id);
  for (auto it = from; it != to; ++it) {
    if (it->second != instance) continue;
    m_later.erase(it);
    s.held--;
    m_entries--;
    return true;
  }
  return false;
}

CInstance* InstanceIdTable::FirstFrom(uint32_t* cursor, int32_t* id) const {
  // The second pass starts at 0, so pages before the cursor are found too.
  for (int pass = 0; pass < 2; pass++, *cursor = 0) {
    for (uint32_t& i = *cursor; i < uint32_t(m_pages.Capacity()); i++) {
      const auto& entry = m_pages.At(int(i));
      if (!entry.InUse()) continue;
      for (int32_t k = 0; k < kPageIds; k++) {
        if (!entry.value->slots[k].oldest) continue;
        *id = int32_t(uint32_t(entry.key) << kPageBits) + k;
        return entry.value->slots[k].oldest;
      }
    }
  }
  return nullptr;
}
