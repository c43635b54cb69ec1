// A timeline: moments in ascending step order, each with one block of code to
// run: a compiled event owned by the timeline, or a call of a script.
#pragma once

#include <cstdint>
#include <vector>

class CEvent;

// A moment's entry: 0 no code; low bit clear, a CEvent pointer owned by
// the timeline; low bit set, a script call (script index = entry >> 1).
using TimeLineEntry = uintptr_t;

inline TimeLineEntry TimeLine_ScriptEntry(int32_t script) {
  return (static_cast<TimeLineEntry>(static_cast<uint32_t>(script)) << 1) | 1u;
}
inline bool TimeLine_EntryIsScript(TimeLineEntry e) { return (e & 1u) != 0; }
inline int32_t TimeLine_EntryScript(TimeLineEntry e) { return static_cast<int32_t>(static_cast<uint32_t>(e >> 1)); }
inline CEvent* TimeLine_EntryEvent(TimeLineEntry e) {
  return (e != 0 && !(e & 1u)) ? reinterpret_cast<CEvent*>(e) : nullptr;
}

class CTimeLine {
 public:
  CTimeLine() = default;
  virtual ~CTimeLine();
  CTimeLine(const CTimeLine&) = delete;
  CTimeLine& operator=(const CTimeLine&) = delete;

  void Clear();
  // Reads the timeline record at file offset `record`: name, M, then M moments
  // {int32 time, u32 event record offset}. False when a count or offset does not
  // fit the file (the timeline is then left empty).
  bool LoadFromChunk(uint32_t record);
  bool Prepare();

  int32_t GetCount() const { return static_cast<int32_t>(m_times.size()); }
  TimeLineEntry GetEvent(int32_t i) const;
  int32_t GetTime(int32_t i) const;

  int32_t FindMoment(double t) const;
  int32_t FirstMomentFrom(double x) const;
  int32_t LastMomentUpTo(double x) const;

  void AddScriptMoment(int32_t t, int32_t script);
  void SetMomentScript(int32_t t, int32_t script);
  void ClearMoment(int32_t t);

 private:
  static void Release(TimeLineEntry e);

  std::vector<TimeLineEntry> m_entries;
  std::vector<int32_t> m_times;
};
