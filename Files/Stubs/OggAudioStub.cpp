// STAND-IN for the Ogg stream player (Files/Sound/Audio_Ogg.h): compressed and
// streamed sounds cannot play until it is built. PlaySound answers -1 (the
// player's "cannot play"), so such a voice never starts; the rest has no
// channel to act on. Whole-sound decoding (decompress-on-load) does not need it.
#include <atomic>

#include "Files/Sound/Audio_Ogg.h"
#include "Platform/Console.h"

COggAudio g_OggAudio;

namespace {
std::atomic<bool> s_noted{false};
void Missing() {
  if (!s_noted.exchange(true)) g_DebugConsole->Output("Ogg stream player is not available in this build\n");
}
}  // namespace

void COggAudio::Init(int32_t, int32_t) {}
void COggAudio::Shutdown() {}
void COggAudio::Tick(CAudioVoice**, int32_t) {}
int32_t COggAudio::PlaySound(int32_t, CAudioSound*, bool, float, uint32_t, int32_t) {
  Missing();
  return -1;
}
void COggAudio::StopChannel(int32_t) {}
void COggAudio::PauseChannel(int32_t) {}
void COggAudio::ResumeChannel(int32_t) {}
void COggAudio::SeekChannel(int32_t, float) {}
void COggAudio::ReadInfo(CAudioSound*) { Missing(); }
bool COggAudio::GetChannel(int32_t, int32_t, OggChannelInfo*) { return false; }
