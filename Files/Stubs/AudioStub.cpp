// Stand-in for the parts of the audio system that are not built: the Ogg
// stream player (compressed and streamed sounds played while they decode),
// emitters and the listener, audio group files, buffer sounds, play queues,
// streams, sync groups and recording. A sound that needs the stream player
// never starts a voice (PlaySound answers -1, the player's "cannot play"); no
// channel exists for the other stream calls to act on; no emitter exists; and
// each built-in of these parts is a run-time error naming it. Whole-sound Ogg
// decoding (decompress-on-load) does not need the stream player.
#include "Files/Code/Function.h"
#include "Files/Sound/Audio_Functions.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Stubs/StandIn.h"

namespace {
constinit StandIn s_standIn("Audio streams, groups and emitters");
}  // namespace

COggAudio g_OggAudio;

void COggAudio::Init(int32_t, int32_t) {}
void COggAudio::Shutdown() {}
void COggAudio::Tick(CAudioVoice**, int32_t) {}
int32_t COggAudio::PlaySound(int32_t, CAudioSound*, bool, float, uint32_t, int32_t) {
  s_standIn.Missing();
  return -1;
}
void COggAudio::StopChannel(int32_t) {}
void COggAudio::PauseChannel(int32_t) {}
void COggAudio::ResumeChannel(int32_t) {}
void COggAudio::SeekChannel(int32_t, float) {}
// The length, rate and channels stay unknown.
void COggAudio::ReadInfo(CAudioSound*) { s_standIn.Missing(); }
bool COggAudio::GetChannel(int32_t, int32_t, OggChannelInfo*) { return false; }

int32_t Audio_CountEmitters() { return 0; }

void F_AudioPositional(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
  s_standIn.MissingBuiltin(Function_RunningName());
}
void F_AudioGroupsAndBuffers(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
  s_standIn.MissingBuiltin(Function_RunningName());
}
