/*
 * Stores a timeline as two parallel arrays, the moments' steps and their tagged entries, and
 * finds, edits and loads moments in them. Index i names the same moment in both, so each insertion
 * or erasure is made in both at the same position. The searches scan in step order, which script
 * moments keep by going in at the position FirstMomentFrom gives. Compiled events belong to the
 * timeline, so an entry passes through Release before it is dropped or overwritten.
 */
#include "Files/TimeLine/TimeLine_Class.h"

#include "Files/Code/Error.h"
#include "Files/Object/Event.h"
#include "Platform/GameData.h"

CTimeLine::~CTimeLine() { Clear(); }

// Script and empty entries yield a null event here, and deleting null does nothing, so any entry
// may be passed.
void CTimeLine::Release(TimeLineEntry e) { delete TimeLine_EntryEvent(e); }

void CTimeLine::Clear() {
  for (TimeLineEntry e : m_entries) Release(e);
  m_entries.clear();
  m_times.clear();
}

bool CTimeLine::LoadFromChunk(uint32_t record) {
  Clear();
  uint32_t count = 0;
  if (!GameData_U32(uint64_t(record) + 4, &count)) return false;
  const uint64_t first = uint64_t(record) + 8;
  // The sums are 64-bit, so a large offset or count cannot wrap. Testing first against the size
  // beforehand keeps the subtraction from going below zero.
  if (first > g_GameData.size || uint64_t(count) * 8 > g_GameData.size - first) return false;
  m_entries.reserve(count);
  m_times.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t time = 0, event = 0;
    GameData_U32(first + 8ull * i, &time);
    GameData_U32(first + 8ull * i + 4, &event);
    // An event offset of 0 leaves the moment without code.
    TimeLineEntry entry = 0;
    if (event != 0) {
      CEvent* e = new CEvent();
      if (event > g_GameData.size || !e->LoadFromChunk(g_GameData.data + event, g_GameData.data, g_GameData.size)) {
        delete e;
        // Frees the events already stored for earlier moments; the one that failed is not in the
        // list yet and is deleted separately.
        Clear();
        return false;
      }
      entry = reinterpret_cast<TimeLineEntry>(e);
    }
    m_times.push_back(static_cast<int32_t>(time));
    m_entries.push_back(entry);
  }
  return true;
}

// Each moment's event is prepared under its own event context.
bool CTimeLine::Prepare() {
  g_CurrentEventType = EVENT_TYPE_TIMELINE;
  for (size_t i = 0; i < m_times.size(); ++i) {
    g_CurrentEventNumber = m_times[i];
    if (CEvent* e = TimeLine_EntryEvent(m_entries[i])) e->Prepare();
  }
  return true;
}

TimeLineEntry CTimeLine::GetEvent(int32_t i) const {
  return (i >= 0 && i < GetCount()) ? m_entries[size_t(i)] : 0;
}

int32_t CTimeLine::GetTime(int32_t i) const { return (i >= 0 && i < GetCount()) ? m_times[size_t(i)] : 0; }

int32_t CTimeLine::FindMoment(double t) const {
  for (int32_t i = 0; i < GetCount(); ++i)
    if (double(m_times[size_t(i)]) == t) return i;
  return -1;
}

// With moments at 0, 10 and 20, x = 10 gives index 1, x = 10.5 gives 2 and x = 21 gives 3, the
// count.
int32_t CTimeLine::FirstMomentFrom(double x) const {
  int32_t i = 0;
  while (i < GetCount() && double(m_times[size_t(i)]) < x) ++i;
  return i;
}

// With moments at 0, 10 and 20, x = 19 gives index 1 and x = -1 gives -1.
int32_t CTimeLine::LastMomentUpTo(double x) const {
  int32_t i = GetCount() - 1;
  while (i >= 0 && double(m_times[size_t(i)]) > x) --i;
  return i;
}

void CTimeLine::AddScriptMoment(int32_t t, int32_t script) {
  if (FindMoment(t) >= 0) return;
  const int32_t at = FirstMomentFrom(t);
  m_times.insert(m_times.begin() + at, t);
  m_entries.insert(m_entries.begin() + at, TimeLine_ScriptEntry(script));
}

void CTimeLine::SetMomentScript(int32_t t, int32_t script) {
  const int32_t i = FindMoment(t);
  if (i < 0) return;
  Release(m_entries[size_t(i)]);
  m_entries[size_t(i)] = TimeLine_ScriptEntry(script);
}

void CTimeLine::ClearMoment(int32_t t) {
  const int32_t i = FindMoment(t);
  if (i < 0) return;
  Release(m_entries[size_t(i)]);
  m_entries.erase(m_entries.begin() + i);
  m_times.erase(m_times.begin() + i);
}
