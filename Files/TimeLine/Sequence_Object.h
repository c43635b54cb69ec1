// The common base of every sequence object (sequences, their instances,
// tracks, keyframe stores, keyframes, keys, animation curves, channels, points
// and evaluation nodes): script objects with a change stamp that derived data
// is rebuilt against; and the helpers they share (struct set-up, object
// arrays, owned texts, colour channels, the evaluation stack and its paths).
#pragma once

#include <cstdint>

#include "Files/Code/QBObject.h"
#include "Files/Code/RValue.h"

// Object kinds of the sequence classes (kind 16 is not used).
enum SequenceObjectKind : int32_t {
  OBJECT_KIND_SEQUENCE = 7,
  OBJECT_KIND_SEQUENCE_INSTANCE = 8,
  OBJECT_KIND_SEQUENCE_TRACK = 9,
  OBJECT_KIND_ANIMCURVE = 10,
  OBJECT_KIND_ANIMCURVE_CHANNEL = 11,
  OBJECT_KIND_CURVE_POINT = 12,
  OBJECT_KIND_KEYFRAME_STORE = 13,
  OBJECT_KIND_KEYFRAME = 14,
  OBJECT_KIND_TRACK_KEY = 15,
  OBJECT_KIND_EVAL_NODE = 17,
};

// The sequence change counter: 1 at start; every new object and every change
// takes its value and increments it, so no two stamps are equal.
extern int32_t g_SequenceChangeCounter;

class CSequenceBaseClass : public QBObjectBase {
 public:
  CSequenceBaseClass();
  ~CSequenceBaseClass() override = default;

  void Free(bool keepMap) override;
  void FreeDeferred(bool keepMap, GCDeferredLists* lists) override;

  // Recomputes derived data and raises changeStamp from the object's parts.
  virtual void Refresh() {}
  // Refreshes at most once per change of the counter, then answers whether
  // the object changed after `stamp` (strictly).
  virtual bool IsChangedSince(int32_t stamp);
  virtual void MarkChanged();

  int32_t changeStamp = 0;
  int32_t refreshStamp = 0;
};

// A new stamp: the counter's value, then the counter moves on.
inline int32_t Sequence_NewStamp() { return g_SequenceChangeCounter++; }

// Struct set-up of a sequence object: extensible, the script object hooks and
// the class name scripts see.
void Sequence_MakeStruct(QBObjectBase* object, const char* className);
// An accessor property on the object itself (getter and, unless null, setter).
void Sequence_AddAccessor(QBObjectBase* object, const char* name, ScriptRoutine getter, ScriptRoutine setter);
// The element index an accessor was called with; ARRAY_NO_INDEX when none.
// Getters receive it in args[0], setters in args[1].
int32_t Sequence_AccessorIndex(const RValue* indexArg);
// Reports "trying to index a property which is not an array" and answers
// true when an index was given to a plain property.
bool Sequence_RejectIndex(int32_t index);
// Sets `result` to a new array of object values referring to the objects.
void Sequence_MakeObjectArray(RValue* result, QBObjectBase* const* objects, int32_t count);
// Sets `result` to an object value (the real -1 for null).
void Sequence_SetObject(RValue* result, QBObjectBase* object);

// Frees an owned text (a memory-manager block, String_Duplicate's) and nulls it.
void Sequence_FreeText(char*& text);

// A table lets go of an object: unregisters it from the object container
// while the collector runs, deletes it otherwise.
void Sequence_DropObject(QBObjectBase* object);

// Channel of a packed colour (red bits 0-7, green 8-15, blue 16-23, alpha
// 24-31) as 0..1: 0 alpha, 1 red, 2 green, 3 blue, anything else 0.
float Color_GetChannel(uint32_t colour, int32_t channel);

// A copy of the evaluation stack: the objects from the outermost sequence
// down to one key occurrence. Owned by whoever holds it.
struct SequencePath {
  int32_t count = 0;
  QBObjectBase** items = nullptr;
};
void SequenceEvalStack_Push(QBObjectBase* object);
void SequenceEvalStack_Pop();
int32_t SequenceEvalStack_Count();
SequencePath SequenceEvalStack_CopyPath();
void SequencePath_Free(SequencePath& path);
uint32_t SequencePath_Hash(const SequencePath& path);
// Compares two paths and releases both copies it was given.
bool SequencePath_Equal(SequencePath a, SequencePath b);
// Frees the stack's storage (shutdown).
void SequenceEvalStack_Clear();

// Map key operations over paths (the maps keep their own copies).
struct SequencePathKey {
  static uint32_t Hash(const SequencePath& p) { return SequencePath_Hash(p); }
  static bool Equal(const SequencePath& a, const SequencePath& b);
};
