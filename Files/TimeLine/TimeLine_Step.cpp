#include "Files/TimeLine/TimeLine_Step.h"

#include "Files/TimeLine/TimeLine_Main.h"

TimeLineMomentRunner g_pfnTimeLineRunMoment = nullptr;

void TimeLine_RunMoment(CInstance* self, CInstance* other, int32_t timeline, int32_t moment) {
  const CTimeLine* t = TimeLine_Data(timeline);
  if (!t || t->GetEvent(moment) == 0 || !g_pfnTimeLineRunMoment) return;
  g_pfnTimeLineRunMoment(self, other, timeline, moment);
}

void TimeLine_Step(CInstance* self, TimeLineFollower& f) {
  if (!f.running || f.index < 0) return;
  const int32_t index = f.index;
  const CTimeLine* t = TimeLine_Data(index);
  if (!t || t->GetCount() < 1) return;

  const float p = f.position;
  const float s = f.speed;
  const float q = f.previous;
  const float next = p + s;
  const int32_t last = t->GetTime(t->GetCount() - 1);

  // The range is fixed before any moment runs.
  if (s > 0.0f) {
    const int32_t from = t->FirstMomentFrom(p), to = t->FirstMomentFrom(next);
    for (int32_t i = from; i < to; ++i) TimeLine_RunMoment(self, self, index, i);
  } else if (s == 0.0f) {
    const int32_t from = t->FirstMomentFrom(q), to = t->FirstMomentFrom(p);
    for (int32_t i = from; i < to; ++i) TimeLine_RunMoment(self, self, index, i);
  } else if (s < 0.0f) {
    const int32_t from = t->LastMomentUpTo(p), to = t->LastMomentUpTo(next);
    for (int32_t i = from; i > to; --i) TimeLine_RunMoment(self, self, index, i);
  }

  if (f.position == p) f.position = next;
  f.previous = p;
  if (f.looping) {
    if (s >= 0.0f && double(f.position) > double(last)) f.position = 0.0f;
    else if (s < 0.0f && f.position < 0.0f) f.position = static_cast<float>(last);
  }
}
