// Events: one block of compiled code attached to an object type under an
// event type and subtype, and the event-type numbers the engine dispatches.
#pragma once

#include <cstdint>

class CInstance;

enum EventType : int32_t {
  EVENT_CREATE = 0,
  EVENT_DESTROY = 1,
  EVENT_ALARM = 2,
  EVENT_STEP = 3,
  EVENT_COLLISION = 4,
  EVENT_KEYBOARD = 5,
  EVENT_MOUSE = 6,
  EVENT_OTHER = 7,
  EVENT_DRAW = 8,
  EVENT_KEYPRESS = 9,
  EVENT_KEYRELEASE = 10,
  EVENT_TRIGGER = 11,
  EVENT_CLEANUP = 12,
  EVENT_GESTURE = 13,
  EVENT_PRE_CREATE = 14,
  EVENT_TIMELINE_MOMENT = 100000,
};

class CCode;

class CEvent {
 public:
  CEvent() = default;
  // An event running code entry `codeId` of the compiled game (-1: no code).
  CEvent(int32_t codeId, int32_t owner);
  ~CEvent();
  CEvent(const CEvent&) = delete;
  CEvent& operator=(const CEvent&) = delete;

  // Reads an event record {int32 subtype, u32 action count, u32 offset of the
  // first action record}; the code id is the word at +32 of that action
  // record. `file`/`fileSize` bound every read; false for a record that does
  // not fit.
  bool LoadFromChunk(const uint8_t* record, const uint8_t* file, uint64_t fileSize);
  bool Prepare() { return true; }
  // Runs the code (Code_ExecuteChecked) with self, other and a result it releases.
  void Execute(CInstance* self, CInstance* other);

  CCode* m_code = nullptr;  // owned by the event
  int32_t m_codeId = -1;    // the code entry that runs the event; -1 none
  int32_t m_owner = -1;     // the object type that defined it (kept when inherited)

 private:
  void SetCode(int32_t codeId);
};
