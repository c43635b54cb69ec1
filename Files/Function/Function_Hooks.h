// What the language built-ins need from layers that register their own
// services later (instances, events, variables, the remote debugger). Each
// hook is null until its layer sets it; the built-in then gives the stated
// fallback.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

class CInstance;
class QBObjectBase;

struct LanguageBuiltinHooks {
  // The first instance an instance target names (an id, an object index,
  // self, other, all), as a script object; fallback none.
  QBObjectBase* (*findInstance)(CInstance* self, CInstance* other, int32_t target) = nullptr;
  // The id of an instance object; fallback: none (the object itself is given).
  bool (*instanceId)(const QBObjectBase* instance, double* id) = nullptr;

  // Event calls: the event of an object (objectIndex -1: self's object); fallback nothing.
  void (*performEvent)(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number) = nullptr;
  // The running event of the running object's parent; fallback nothing.
  void (*performInherited)(CInstance* self, CInstance* other) = nullptr;

  // Alarm n (0..11) of an instance; fallback -1 and nothing.
  int32_t (*alarmGet)(CInstance* self, int32_t n) = nullptr;
  void (*alarmSet)(CInstance* self, int32_t n, int32_t steps) = nullptr;

  // Queues a debug text for the remote debugger (called for games past
  // major version 1 without the debug flag); fallback nothing.
  void (*queueDebuggerMessage)(const char* text) = nullptr;
  // The debug_event switches owned by the interpreter (bad references) and
  // the error dialog; fallback nothing.
  enum DebugSwitch { kVMBadRefsIgnore, kBreakOnError };
  void (*debugSwitch)(DebugSwitch which, bool on) = nullptr;
  // Prints the "ResourceCounts" lines; fallback: the heading only.
  void (*printResourceCounts)() = nullptr;

  // The variable_* built-ins where they meet instances and built-in
  // variables (the instance layer and the built-in variable table): targets
  // that are instances (self, ids, instance objects) and the names of
  // built-in variables on the global object. Structs and the global
  // object's own members are handled without them. Fallbacks: false,
  // undefined, nothing, an empty array and -1.
  struct {
    void (*globalExists)(RValue* result, const char* name) = nullptr;
    void (*globalGet)(RValue* result, const char* name) = nullptr;
    void (*globalSet)(const char* name, const RValue* value) = nullptr;
    void (*instanceExists)(RValue* result, CInstance* self, const RValue* target, const char* name) = nullptr;
    void (*instanceGet)(RValue* result, CInstance* self, const RValue* target, const char* name) = nullptr;
    void (*instanceSet)(CInstance* self, const RValue* target, const char* name, const RValue* value) = nullptr;
    void (*instanceGetNames)(RValue* result, CInstance* self, const RValue* target) = nullptr;
    void (*instanceNamesCount)(RValue* result, CInstance* self, const RValue* target) = nullptr;
  } variables;
};
extern LanguageBuiltinHooks g_LanguageBuiltinHooks;
