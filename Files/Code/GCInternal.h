// Shared between the script-object code and the collector; not for engine code.
#pragma once

#include <cstdint>

#include "Files/Code/QBObject.h"

// Starts the marking of one object for the current pass: handles root mode
// and the generation limit, then sets the mark. True when the object's
// children are to be traversed.
bool GC_MarkBegin(QBObjectBase* object, uint32_t* markBits, int bitCount);
// Counts one newly marked object in the current collection.
void GC_NoteMarked();
// Pushes the children of the base record: prototype, slot map and fixed slots.
void MarkContents(QBObjectBase* object);

int QBObject_FindSlotId(const char* name);
int QBObject_FindAllocSlotId(const char* name);

// The main thread's free list heads, for splicing the thread-side lists.
void GCThread_SpliceFreeLists();

// The figures of one generation that choose the next frame's target.
struct GCTargetInput {
  int64_t touchedAtReference;
  int64_t collectedAtReference;
  int64_t touched;
  int64_t collected;
  int64_t traversalTime;
  float survivalRatio;
};
// The next target after a collection of generation g (updates the survival
// ratio of g, and generation 3's reference when the target would pass 3).
int GC_ChooseTarget(int g, GCTargetInput* gens);

// Takes a registered object out of the object table and the remembered sets.
void GC_ForgetObject(QBObjectBase* object);
