// STAND-IN routines of the audio built-ins whose subsystems are not built yet
// (Files/Sound/Audio_Functions.h). Calling one raises a run-time error naming
// the built-in and the missing subsystem.
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Sound/Audio_Functions.h"

namespace {
void Missing(const char* subsystem) {
  Error_Report("%s: %s is not available in this build", Function_RunningName(), subsystem);
}
}  // namespace

void F_AudioPositional(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
  Missing("positional audio (emitters and listeners)");
}
void F_AudioGroupsAndBuffers(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
  Missing("audio groups, buffer sounds, queues, streams, sync groups and recording");
}
void F_SoundLegacy(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
  Missing("the legacy sound system with CD and MCI audio");
}
