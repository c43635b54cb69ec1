// Stand-in for the event phases (see EventPhasesStub.h).
#include "Files/Stubs/EventPhasesStub.h"

#include "Files/Instance/Instance.h"
#include "Files/Object/Event.h"
#include "Files/Object/EventDispatch.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/TimeLine/TimeLine_Class.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Files/TimeLine/TimeLine_Step.h"

namespace {

// Takes the step counter for one phase: instances made during it are skipped.
uint64_t TakeCounter() { return g_EventStepCounter++; }

// A phase that takes stamp 7 leaves the counter at 8, so an instance stamped 8 while it runs fails
// 8 <= 7 and waits for a later phase.
bool Eligible(const CInstance* inst, uint64_t stamp) {
  return (inst->m_instFlags & (INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DEACTIVATED)) == 0 &&
         inst->m_creationStamp <= stamp;
}

// Every eligible instance of every object with the event, objects in index order.
template <typename Fn>
void ForEachWithEvent(int32_t type, int32_t subtype, uint64_t stamp, Fn fn) {
  const int32_t count = ObjectRegistry_Count();
  for (int32_t i = 0; i < count; i++) {
    CObject* object = Object_Get(i);
    if (!object || !object->HasEvent(type, subtype)) continue;
    ObjectInstanceNode* next = nullptr;
    for (ObjectInstanceNode* node = object->m_instances.head; node; node = next) {
      // Read before the event runs, because the event may unlink the current node.
      next = node->next;
      if (Eligible(node->instance, stamp)) fn(node->instance);
    }
  }
}

}  // namespace

// Nothing to build or free: ForEachWithEvent asks each object with HasEvent on every pass.
void Object_RebuildEventLists() {}
void Object_FreeEventLists() {}

// Each alarm takes its own stamp, so an instance made by an alarm 0 event can already take part in
// the pass for alarm 1. A value of 2 drops to 1 silently, 1 drops to 0 and fires, 0 drops to -1
// without firing, and negative values are left alone.
void Run_AlarmEvents() {
  for (int32_t a = 0; a < INSTANCE_ALARM_COUNT; a++) {
    const uint64_t stamp = TakeCounter();
    ForEachWithEvent(EVENT_ALARM, a, stamp, [a](CInstance* inst) {
      const int32_t value = inst->GetAlarm(a);
      if (value < 0) return;
      // Stored before the event is performed, so that an event which sets its own alarm again is
      // not overwritten.
      inst->SetAlarm(a, value - 1);
      if (value - 1 == 0) Perform_Event(inst, inst, EVENT_ALARM, a);
    });
  }
}

void Run_StepEvents(int32_t subtype) {
  const uint64_t stamp = TakeCounter();
  ForEachWithEvent(EVENT_STEP, subtype, stamp, [subtype](CInstance* inst) {
    Perform_Event(inst, inst, EVENT_STEP, subtype);
  });
}

void Run_TimeLines() {
  if (!g_RunRoom) return;
  const uint64_t stamp = TakeCounter();
  CInstance* next = nullptr;
  for (CInstance* inst = g_RunRoom->m_Active.first; inst; inst = next) {
    next = inst->m_pNext;
    // The timeline index lives in m_pathState, so an instance without one is skipped before it is
    // read.
    if (!Eligible(inst, stamp) || !(inst->m_instFlags & INSTANCE_FLAG_TIMELINE_RUNNING) || !inst->m_pathState)
      continue;
    const CTimeLine* timeline = TimeLine_Data(inst->m_pathState->timelineIndex);
    if (!timeline || timeline->GetCount() == 0) continue;
    TimeLine_StepInstance(inst);
  }
}
void Run_OtherEvents() {}
void Run_KeyboardEvents() {}
void Run_JoystickEvents() {}
void Run_MouseEvents() {}
