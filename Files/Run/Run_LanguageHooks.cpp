/*
 * Plugs the instance and event layers into the language built-ins by storing function pointers in
 * g_LanguageBuiltinHooks. Run_InstallLanguageHooks must run before a built-in relies on these
 * entries. The event and alarm routines then act on the self passed with each call.
 */
#include "Files/Run/Run_LanguageHooks.h"

#include "Files/Function/Function_Hooks.h"
#include "Files/Instance/Instance.h"
#include "Files/Object/EventDispatch.h"
#include "Files/Object/Object.h"
#include "Files/Run/Run_Command.h"

namespace {

QBObjectBase* FindInstance(CInstance* self, CInstance* other, int32_t target) {
  return Instance_FindNth(self, other, target, 0);
}

bool InstanceId(const QBObjectBase* object, double* id) {
  // On false, *id is left unwritten, so the caller must check the result before using it.
  if (!object || object->m_kind != OBJECT_KIND_INSTANCE) return false;
  *id = static_cast<const CInstance*>(object)->m_id;
  return true;
}

void PerformEventHook(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number) {
  // -1 runs the event through self's ordinary dispatch; another index runs that object's version
  // on self.
  if (objectIndex == -1) {
    Perform_Event(self, other, type, number);
    return;
  }
  if (self) Perform_Event_Object(self, other, objectIndex, type, number);
}

// The current event of the parent of the current event's object; a parent
// without that event does nothing.
void PerformInherited(CInstance* self, CInstance* other) {
  // The parent is taken from the object whose event is running, not from self's own object, which
  // may be a descendant of it.
  CObject* current = Object_Get(g_CurrentObjectIndex);
  if (!self || !current || !current->m_pParent) return;
  Perform_Event_Object(self, other, current->m_pParent->m_index, g_CurrentEventType, g_CurrentEventNumber);
}

int32_t AlarmGet(CInstance* self, int32_t n) { return self ? self->GetAlarm(n) : -1; }
void AlarmSet(CInstance* self, int32_t n, int32_t steps) {
  if (self) self->SetAlarm(n, steps);
}

}  // namespace

void Run_InstallLanguageHooks() {
  g_LanguageBuiltinHooks.findInstance = &FindInstance;
  g_LanguageBuiltinHooks.instanceId = &InstanceId;
  g_LanguageBuiltinHooks.performEvent = &PerformEventHook;
  g_LanguageBuiltinHooks.performInherited = &PerformInherited;
  g_LanguageBuiltinHooks.alarmGet = &AlarmGet;
  g_LanguageBuiltinHooks.alarmSet = &AlarmSet;
}
