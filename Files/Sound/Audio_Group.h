// The audio groups named by the data file. Group 0 lives in the data file
// itself and is always loaded; the others keep their samples in files of
// their own and are not loaded until a script loads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CAudioGroupManager {
 public:
  // The table with `count` groups, none loaded but group 0.
  void Init(int32_t count);
  void SetName(int32_t group, const char* text);
  // The group's name, "<undefined>" for an unknown group.
  const char* GetName(int32_t group) const;
  int32_t Count() const { return static_cast<int32_t>(m_groups.size()); }
  // True for group 0, false outside the table, else whether it is loaded.
  bool IsLoaded(int32_t group) const;
  // Frees every group and the table.
  void Destroy();

 private:
  enum State : int32_t { kUnloaded = 0, kLoading = 1, kLoaded = 2, kUnloading = 3 };
  struct Group {
    std::string name;
    State state = kUnloaded;
  };
  std::vector<Group> m_groups;
};

extern CAudioGroupManager g_AudioGroups;
