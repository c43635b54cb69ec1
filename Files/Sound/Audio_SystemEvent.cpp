// The system event that announces the audio system to scripts, posted once by
// the start-up after the first room started, whichever sound system the game
// uses (and with "-noaudio").
#include "Files/Sound/Audio_Main.h"
#include "Files/Support/Support_Async.h"
#include "Files/Support/Support_DsPools.h"

void Audio_PostSystemStatusEvent() {
  const int32_t map = DsMap_CreateWithPairs(2, "event_type", 0.0, "audio_system_status", "status", 0.0, "available");
  Async_PostEvent(map, 75);
}
