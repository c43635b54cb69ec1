// Stand-in for the legacy sound system's table and built-ins (the legacy back
// end's start, tick and shutdown are built: Files/Sound/Sound_Main.cpp). A
// game of the legacy system loads without its sounds: its SOND and AUDO
// chunks are left unread, so the table stays empty, there is nothing to
// prepare or to free, and each legacy sound, CD or MCI built-in is a
// run-time error naming it.
#include "Files/Code/Function.h"
#include "Files/Option/Option_Main.h"
#include "Files/Sound/Audio_Functions.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Sound_Main.h"
#include "Files/Stubs/StandIn.h"

namespace {
constinit StandIn s_standIn("Legacy sound");
}  // namespace

// The table is always empty.
void Sound_Clear() {}
bool Sound_Init(uint8_t*, uint32_t, uint8_t*) { return s_standIn.IgnoreChunk("SOND"); }
bool Wave_Init(uint8_t*, uint32_t, uint8_t*) { return s_standIn.IgnoreChunk("AUDO"); }

// No sound was read, so there is none to preload.
bool Sound_Prepare() {
  if (!Audio_NewSystemOn() && !Audio_Disabled()) s_standIn.Missing();
  return true;
}
void Sound_FreeAll() {}

void F_SoundLegacy(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
  s_standIn.MissingBuiltin(Function_RunningName());
}
