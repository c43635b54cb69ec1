// Engine calls of the miscellaneous built-ins.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

class CInstance;

// Prints a value on the debug console (long texts in 1023-byte chunks) and
// hands it to the remote debugger.
void Debug_ShowMessage(const RValue* value);

// The running event of the running object's parent (event_inherited for compiled code).
void Event_CallInherited(CInstance* self, CInstance* other);
// debug_event("ResourceCounts"): the live resources of each kind on the main console.
void Debug_PrintResourceCounts();
