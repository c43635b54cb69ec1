// Fuzzes the stream player's Ogg Vorbis decoding with its real threads over
// a mixer without a thread of its own. Byte 0 holds the options: bit 0 a
// looping stream, bit 1 a sound streamed from its own file (else compressed
// bytes in memory), bits 2-3 the start (0, 0.05, 0.5 or 5 seconds), bit 4 a
// sync group in place of a channel. The rest is the sound's bytes. The sound
// is measured, played while the mixer takes its buffers, sought, and stopped;
// the player is shut down after each input, so no thread outlives the sound.
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Files/IO/FileAccess.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/Audio_State.h"
#include "Files/Option/Option_Main.h"
#include "Files/Sound/DEVadaVE/ALu.h"
#include "Platform/EngineOptions.h"
#include "Platform/TextUtils.h"
#include "Platform/Thread.h"
#include "Platform/Timing.h"
#include "fuzz/FuzzSupport.h"

namespace {

ALCdevice_struct* s_device = nullptr;

bool Prepare() {
  fuzz::SilenceConsoles();
  // The player started after the last input goes before the process's leak
  // check: its stream groups would otherwise be dropped with their list.
  std::atexit([] { g_OggAudio.Shutdown(); });
  s_device = new ALCdevice_struct();
  s_device->format = AL_FORMAT_STEREO_FLOAT32;
  s_device->frequency = 48000;
  ALC_ConfigureDevice(s_device);
  alcMakeContextCurrent(alcCreateContext(s_device, nullptr));
  alGetError();
  g_EngineOptions.AudioOn = true;
  Audio_StaticSetup();
  g_GameOptions.UseNewAudio = true;
  Audio_Init(nullptr);
  const std::string program = fuzz::PrivateFolder() + "program/";
  std::filesystem::create_directories(program);
  File_SetFolders(program, fuzz::PrivateFolder() + "save/", program);
  return true;
}

// Mixes a block and gives the stream threads (which wake every 16 ms) the
// time to answer.
void MixAndWait(int32_t frames) {
  std::vector<float> out(static_cast<size_t>(frames) * 2);
  ALu_MixData(s_device, out.data(), frames);
  ALu_AdvanceSources(s_device, frames);
  Thread_Sleep(20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Prepare();
  (void)ready;
  if (size < 1) return 0;
  const uint8_t options = data[0];
  const bool loop = (options & 1) != 0;
  static constexpr float kStarts[] = {0.0f, 0.05f, 0.5f, 5.0f};
  const float start = kStarts[(options >> 2) & 3];
  std::vector<uint8_t> bytes(data + 1, data + size);

  CAudioSound sound;
  if (options & 2) {
    fuzz::WriteScratchFile("program/stream.ogg", bytes);
    sound.streamed = true;
    sound.fileName = String_Duplicate("stream.ogg");
  } else {
    sound.compressed = true;
    sound.compressedData = bytes.empty() ? nullptr : bytes.data();
    sound.compressedSize = static_cast<uint32_t>(bytes.size());
  }
  g_OggAudio.ReadInfo(&sound);

  if (options & 16) {
    const int32_t group = g_OggAudio.CreateSyncGroup(loop);
    if (g_OggAudio.PlaySound(-1, &sound, false, start, 1, group) >= 0) {
      g_OggAudio.StartSyncGroup(group);
      for (int i = 0; i < 3; ++i) {
        MixAndWait(8192);
        g_OggAudio.GetSyncGroupTrackPos(group);
      }
      g_OggAudio.StopSyncGroup(group);
    }
    g_OggAudio.DestroySyncGroup(group);
  } else if (g_OggAudio.PlaySound(0, &sound, loop, start, 1, -1) >= 0) {
    OggChannelInfo info;
    for (int i = 0; i < 4 && g_OggAudio.GetChannel(0, -1, &info) && info.active; ++i) {
      MixAndWait(8192);
      if (i == 1) g_OggAudio.SeekChannel(0, start / 2);
    }
    g_OggAudio.StopChannel(0);
  }
  // Joins the threads, then starts the player again for the next input.
  g_OggAudio.Shutdown();
  g_OggAudio.Init(4, static_cast<int32_t>(g_Audio.sourceIds.size()));
  sound.FreeData();
  if (options & 2) std::remove((fuzz::PrivateFolder() + "program/stream.ogg").c_str());
  return 0;
}
