// Event dispatch.
#include "Files/Object/EventDispatch.h"

#include "Files/Code/Error.h"
#include "Files/Instance/Instance.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"

// The error report keeps the current event too; its definitions take over
// these where both are linked.
__attribute__((weak)) int32_t g_CurrentEventType = 0;
__attribute__((weak)) int32_t g_CurrentEventNumber = 0;
__attribute__((weak)) int32_t g_CurrentObjectIndex = 0;
int32_t g_EventDispatchDepth = 0;

EventRunner g_EventRunner = nullptr;

void CEvent::Execute(CInstance* self, CInstance* other) {
  if (g_EventRunner) g_EventRunner(this, self, other);
}

void Perform_Event(CInstance* self, CInstance* other, int32_t type, int32_t subtype) {
  if (!self) return;
  Perform_Event_Object(self, other, self->m_objectIndex, type, subtype);
}

void Perform_Event_Object(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype) {
  if (!g_RunRoom) return;
  if (type == EVENT_CLEANUP) {
    if (g_ErrorRaised) return;
  } else if (g_NewRoom != -1) {
    const bool persistent = (self && (self->m_instFlags & INSTANCE_FLAG_PERSISTENT)) || g_RunRoom->m_persistent;
    if (!persistent) return;
    if (type != EVENT_CREATE && type != EVENT_DESTROY && type != EVENT_ALARM && type != EVENT_OTHER &&
        type != EVENT_PRE_CREATE)
      return;
  }
  PerformEvent(self, other, objectIndex, type, subtype);
}

void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype) {
  CObject* object = Object_Get(objectIndex);
  if (!object) return;
  CEvent* event = object->GetEvent(type, subtype);
  if (!event) return;
  if (++g_EventDispatchDepth > EVENT_DISPATCH_MAX_DEPTH) {
    // With errors suppressed the report returns: the dispatch is refused.
    struct Undo {
      ~Undo() { g_EventDispatchDepth--; }
    } undo;
    Error_Report("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
    return;
  }
  EventDispatchScope scope(type, subtype, event->m_owner);
  event->Execute(self, other);
}

void Perform_Event_All(int32_t type, int32_t subtype) {
  if (g_NewRoom != -1 || !g_RunRoom) return;
  CInstance* next = nullptr;
  for (CInstance* inst = g_RunRoom->m_Active.first; inst; inst = next) {
    next = inst->m_pNext;
    if (!inst->IsLive()) continue;
    Perform_Event_Object(inst, inst, inst->m_objectIndex, type, subtype);
  }
}
