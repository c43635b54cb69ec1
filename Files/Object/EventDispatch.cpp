// Event dispatch.
#include "Files/Object/EventDispatch.h"

#include "Files/Code/Code.h"
#include "Files/Code/Error.h"
#include "Files/Instance/Instance.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Variable/Variable_Globals.h"

int32_t g_EventDispatchDepth = 0;

CEvent::CEvent(int32_t codeId, int32_t owner) : m_owner(owner) { SetCode(codeId); }

CEvent::~CEvent() { delete m_code; }

void CEvent::SetCode(int32_t codeId) {
  delete m_code;
  m_code = nullptr;
  m_codeId = codeId;
  // An entry of the event's own, kept off the engine's list of entries.
  if (codeId >= 0) m_code = new CCode(static_cast<int32_t>(static_cast<uint32_t>(codeId) | 0x80000000u), false);
}

void CEvent::Execute(CInstance* self, CInstance* other) {
  RValue result;
  RValue_Init(&result);
  struct Release {
    RValue* v;
    ~Release() { RValue_Free(v); }
  } release{&result};
  // Every event starts with absolute action arguments; the caller's flag
  // comes back afterwards.
  struct RelativeFlag {
    bool saved = g_ArgumentRelative;
    RelativeFlag() { g_ArgumentRelative = false; }
    ~RelativeFlag() { g_ArgumentRelative = saved; }
  } relative;
  Code_ExecuteChecked(self, other, m_code, &result, 0);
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
