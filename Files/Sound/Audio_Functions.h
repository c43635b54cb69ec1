// The script built-ins of both sound systems, registered by InitAudioFunctions
// (Function_Families.h) in their fixed order.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

class CInstance;

// The routines of the rows whose subsystems are not built yet: emitters, the
// listener and listener masks; audio groups, buffer sounds, play queues,
// streams, sync groups and recording; the legacy sound, CD and MCI built-ins.
void F_AudioPositional(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioGroupsAndBuffers(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SoundLegacy(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
