// The instances a target names: -1 self, -2 other, -3 every instance of the
// running room, an id of 100000 or more that one instance, an object index
// the object's instances with its descendants' (plus those changed into it or
// activated this frame, and the deactivated ones when asked). Each instance
// is yielded once; callers filter deleted and deactivated instances.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CInstance;

// A new gather mark; an instance whose m_gatherMark equals it was collected.
uint32_t Instance_NextGatherMark();

class InstanceIterator {
 public:
  InstanceIterator() = default;
  InstanceIterator(CInstance* self, CInstance* other, int32_t target, bool includeDeactivated) {
    Init(self, other, target, includeDeactivated);
  }
  void Init(CInstance* self, CInstance* other, int32_t target, bool includeDeactivated);
  CInstance* Get() const { return m_pos < m_items.size() ? m_items[m_pos] : nullptr; }
  void Advance() { m_pos++; }

 private:
  std::vector<CInstance*> m_items;
  size_t m_pos = 0;
};
