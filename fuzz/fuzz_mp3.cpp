// Fuzzes MP3 files as the media layer reads them for the music player: the
// input is the file. It is decoded whole (what is handed out must be whole
// frames of one format), then opened, played, asked for and closed as the
// music player does, over a sink that reads every sample and drops them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Linux/Media/Mci.h"
#include "fuzz/FuzzSupport.h"

namespace {

volatile int32_t g_sink;

struct DroppingSink final : MciAudioSink {
  int32_t Load(MciPcm&& pcm) override {
    int32_t sum = pcm.rate + pcm.channels;
    for (int16_t s : pcm.samples) sum += s;
    g_sink = sum;
    return 1;
  }
  void Play(int32_t, bool) override {}
  void Pause(int32_t) override {}
  void Stop(int32_t) override {}
  void Rewind(int32_t) override {}
  void SetVolume(int32_t, float) override {}
  bool IsPlaying(int32_t) override { return true; }
  void Release(int32_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static DroppingSink s_sink;
  const std::string path = fuzz::WriteScratchFile("music.mp3", std::vector<uint8_t>(data, data + size));

  MciPcm pcm;
  std::string reason;
  if (MCI_DecodeMp3(path.c_str(), &pcm, &reason)) {
    if (pcm.rate <= 0 || pcm.channels < 1 || pcm.channels > 2 || pcm.samples.empty() ||
        pcm.samples.size() % static_cast<size_t>(pcm.channels) != 0)
      __builtin_trap();
  } else if (reason.empty()) {
    __builtin_trap();
  }

  MCI_SetAudioSink(&s_sink);
  char answer[64];
  const std::string open = "open \"" + path + "\" type mpegvideo alias music";
  if (MCI_SendFileCommand(open.c_str(), path.c_str(), answer, sizeof answer) == MCI_OK) {
    MCI_SendString("play music repeat", answer, sizeof answer);
    MCI_SendString("status music mode", answer, sizeof answer);
    MCI_SendString("close music", answer, sizeof answer);
  }
  MCI_SetAudioSink(nullptr);
  return 0;
}
