#include "Files/Sound/Audio_Group.h"

CAudioGroupManager g_AudioGroups;

void CAudioGroupManager::Init(int32_t count) {
  m_groups.clear();
  m_groups.resize(static_cast<size_t>(count > 0 ? count : 0));
}

void CAudioGroupManager::SetName(int32_t group, const char* text) {
  if (group < 0 || group >= Count()) return;
  m_groups[static_cast<size_t>(group)].name = text ? text : "";
}

const char* CAudioGroupManager::GetName(int32_t group) const {
  if (group < 0 || group >= Count()) return "<undefined>";
  return m_groups[static_cast<size_t>(group)].name.c_str();
}

bool CAudioGroupManager::IsLoaded(int32_t group) const {
  if (group == 0) return true;
  if (group < 0 || group >= Count()) return false;
  return m_groups[static_cast<size_t>(group)].state == kLoaded;
}

void CAudioGroupManager::Destroy() {
  m_groups.clear();
  m_groups.shrink_to_fit();
}
