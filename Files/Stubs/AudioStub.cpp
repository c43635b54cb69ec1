// Stand-in for audio, legacy sound and the audio system alike: the sound
// chunks are not read, no device is opened, nothing plays, the audio family
// registers no built-ins, and the system's status event is never posted (the
// system never becomes available).
#include "Files/Function/Function_Families.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Sound_Main.h"
#include "Files/Stubs/StandIn.h"

namespace {
constinit StandIn s_standIn("Audio");
}  // namespace

void Sound_Clear() { s_standIn.Missing(); }
bool Sound_Init(uint8_t*, uint32_t, uint8_t*) { return s_standIn.IgnoreChunk("SOND"); }
bool Wave_Init(uint8_t*, uint32_t, uint8_t*) { return s_standIn.IgnoreChunk("AUDO"); }
bool Audio_Load(uint8_t*, uint32_t, uint8_t*) { return s_standIn.IgnoreChunk("SOND"); }
bool AudioGroup_Load(uint8_t*, uint32_t, uint8_t*) { return s_standIn.IgnoreChunk("AGRP"); }
bool Audio_WAVs(uint8_t*, uint32_t, uint8_t*, int32_t) { return s_standIn.IgnoreChunk("AUDO"); }

void SoundSlot_Startup() { s_standIn.Missing(); }
void SoundSlot_Init() { s_standIn.Missing(); }
void SoundSlot_Quit() { s_standIn.Missing(); }
// No sound was read, so there is none to preload.
bool Sound_Prepare() { return true; }
void Sound_Tick() { s_standIn.Missing(); }
void Sound_FreeAll() { s_standIn.Missing(); }

void Audio_PostSystemStatusEvent() { s_standIn.Missing(); }
void Audio_StopAll() { s_standIn.Missing(); }

void InitAudioFunctions() { s_standIn.Missing(); }
int32_t Audio_CountEmitters() { return 0; }
