#include "Files/TimeLine/TimeLine_Class.h"

#include "Files/Code/Code.h"
#include "Files/Code/Error.h"
#include "Files/Runner/GameData.h"

CTimeLineEvent::CTimeLineEvent(int32_t id) : codeId(id) {
  if (id >= 0) code = new CCode(static_cast<int32_t>(static_cast<uint32_t>(id) | 0x80000000u), false);
}

CTimeLineEvent::~CTimeLineEvent() { delete code; }

void CTimeLineEvent::Execute(CInstance* self, CInstance* other) {
  RValue result;
  RValue_Init(&result);
  struct Release {
    RValue* v;
    ~Release() { RValue_Free(v); }
  } release{&result};
  Code_ExecuteChecked(self, other, code, &result, 0);
}

CTimeLine::~CTimeLine() { Clear(); }

void CTimeLine::Release(TimeLineEntry e) { delete TimeLine_EntryEvent(e); }

void CTimeLine::Clear() {
  for (TimeLineEntry e : m_entries) Release(e);
  m_entries.clear();
  m_times.clear();
}

namespace {

// The code id of the event record at `offset`: {int32 subtype, u32 action
// count, u32 offset of the first action record}; the code id is at +32 of the
// action record. -1 when the event has no action.
bool ReadEventCode(uint32_t offset, int32_t* codeId) {
  uint32_t actions = 0, action = 0, id = 0;
  if (!GameData_U32(uint64_t(offset) + 4, &actions) || !GameData_U32(uint64_t(offset) + 8, &action)) return false;
  *codeId = -1;
  if (actions == 0 || action == 0) return true;
  if (!GameData_U32(uint64_t(action) + 32, &id)) return false;
  *codeId = static_cast<int32_t>(id);
  return true;
}

}  // namespace

bool CTimeLine::LoadFromChunk(uint32_t record) {
  Clear();
  uint32_t count = 0;
  if (!GameData_U32(uint64_t(record) + 4, &count)) return false;
  const uint64_t first = uint64_t(record) + 8;
  if (first > g_GameData.size || uint64_t(count) * 8 > g_GameData.size - first) return false;
  m_entries.reserve(count);
  m_times.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t time = 0, event = 0;
    GameData_U32(first + 8ull * i, &time);
    GameData_U32(first + 8ull * i + 4, &event);
    TimeLineEntry entry = 0;
    if (event != 0) {
      int32_t codeId = -1;
      if (!ReadEventCode(event, &codeId)) {
        Clear();
        return false;
      }
      if (codeId >= 0) entry = reinterpret_cast<TimeLineEntry>(new CTimeLineEvent(codeId));
    }
    m_times.push_back(static_cast<int32_t>(time));
    m_entries.push_back(entry);
  }
  return true;
}

// Each moment is prepared under its own event context. A compiled moment has
// nothing to prepare, so only the context changes: afterwards it names the
// last moment.
bool CTimeLine::Prepare() {
  g_CurrentEventType = EVENT_TYPE_TIMELINE;
  for (int32_t time : m_times) g_CurrentEventNumber = time;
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

int32_t CTimeLine::FirstMomentFrom(double x) const {
  int32_t i = 0;
  while (i < GetCount() && double(m_times[size_t(i)]) < x) ++i;
  return i;
}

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
