// Event dispatch: runs an event of an instance's object with a self and an
// other, keeps the current event (type, subtype, owning object) that the
// error report and the event_* variables read, and refuses runaway nesting.
#pragma once

#include <cstdint>

#include "Files/Code/Error.h"

class CInstance;

// The current event (g_CurrentEventType, g_CurrentEventNumber and
// g_CurrentObjectIndex, kept with the error report) holds the values of the
// last restore while no event runs.
// Nested dispatches in progress.
extern int32_t g_EventDispatchDepth;

constexpr int32_t EVENT_DISPATCH_MAX_DEPTH = 32;

// Nothing for a null self; otherwise Perform_Event_Object with self's object.
void Perform_Event(CInstance* self, CInstance* other, int32_t type, int32_t subtype);
// The gate (running room, error-raised clean-up, pending room change), then PerformEvent.
void Perform_Event_Object(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype);
// The core: the object's flattened event, the depth limit, the current event.
void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype);
// The event on every live instance of the running room, in active-list order.
void Perform_Event_All(int32_t type, int32_t subtype);

// Sets the current event and one more dispatch level for a scope; both are
// put back on exit, also when a script exception passes.
class EventDispatchScope {
 public:
  EventDispatchScope(int32_t type, int32_t subtype, int32_t objectIndex) : m_context(type, subtype, objectIndex) {}
  ~EventDispatchScope() { g_EventDispatchDepth--; }
  EventDispatchScope(const EventDispatchScope&) = delete;
  EventDispatchScope& operator=(const EventDispatchScope&) = delete;

 private:
  EventContextScope m_context;
};
