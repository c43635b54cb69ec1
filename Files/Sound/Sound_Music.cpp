// The legacy music player: MP3 files through the media control layer, which
// decodes them and hands the samples to the mixer through MixerMusicSink.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <strings.h>

#include "Files/IO/FileAccess.h"
#include "Files/Sound/DEVadaVE/AL.h"
#include "Files/Sound/Sound_Main.h"
#include "Files/Sound/Sound_Music.h"
#include "Linux/Media/Mci.h"
#include "Platform/Console.h"

namespace {

// Each piece of music is one mixer buffer over its samples on a source of
// its own, played unspatialised.
class MixerMusicSink final : public MciAudioSink {
 public:
  int32_t Load(MciPcm&& pcm) override {
    const int32_t format = pcm.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    const size_t bytes = pcm.samples.size() * sizeof(int16_t);
    if (bytes == 0 || bytes > 0x7fffffff) return 0;
    Music music;
    music.samples = std::move(pcm.samples);
    alGetError();
    alGenBuffers(1, &music.buffer);
    alGenSources(1, &music.source);
    if (alGetError() != AL_NO_ERROR || !music.buffer || !music.source) {
      Free(music);
      return 0;
    }
    Music& kept = m_music[++m_next] = std::move(music);
    alBufferData(kept.buffer, format, kept.samples.data(), static_cast<int32_t>(bytes), pcm.rate);
    alSourcei(kept.source, AL_BUFFER, kept.buffer);
    alSourcei(kept.source, AL_SOURCE_DIRECT, 1);
    if (alGetError() != AL_NO_ERROR) {
      Release(m_next);
      return 0;
    }
    return m_next;
  }
  void Play(int32_t handle, bool loop) override {
    if (Music* m = Find(handle)) {
      int32_t state = 0;
      alGetSourcei(m->source, AL_SOURCE_STATE, &state);
      alSourcei(m->source, AL_LOOPING, loop ? 1 : 0);
      if (state != AL_PLAYING) alSourcePlay(m->source);
    }
  }
  void Pause(int32_t handle) override {
    if (Music* m = Find(handle)) alSourcePause(m->source);
  }
  void Stop(int32_t handle) override {
    if (Music* m = Find(handle)) alSourceStop(m->source);
  }
  void Rewind(int32_t handle) override {
    if (Music* m = Find(handle)) alSourcei(m->source, AL_SAMPLE_OFFSET, 0);
  }
  void SetVolume(int32_t handle, float volume) override {
    if (Music* m = Find(handle)) alSourcef(m->source, AL_GAIN, volume);
  }
  bool IsPlaying(int32_t handle) override {
    Music* m = Find(handle);
    if (!m) return false;
    int32_t state = 0;
    alGetSourcei(m->source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
  }
  void Release(int32_t handle) override {
    const auto found = m_music.find(handle);
    if (found == m_music.end()) return;
    Free(found->second);
    m_music.erase(found);
  }

 private:
  struct Music {
    std::vector<int16_t> samples;  // the buffer reads them in place
    int32_t buffer = 0;
    int32_t source = 0;
  };
  Music* Find(int32_t handle) {
    const auto found = m_music.find(handle);
    return found == m_music.end() ? nullptr : &found->second;
  }
  static void Free(Music& music) {
    if (music.source) {
      alSourceStop(music.source);
      alSourcei(music.source, AL_BUFFER, 0);
      alDeleteSources(1, &music.source);
    }
    if (music.buffer) alDeleteBuffers(1, &music.buffer);
    alGetError();
    music = Music{};
  }

  std::map<int32_t, Music> m_music;
  int32_t m_next = 0;
};

MixerMusicSink* s_sink = nullptr;
int32_t s_mediaNumber = 0;
char s_errorText[1024];

const char* ErrorText(int32_t error) {
  MCI_GetErrorString(error, s_errorText, sizeof s_errorText);
  return s_errorText;
}

// Sends one command of the player; on failure logs `message` with the
// path (when given) and the error text. True on success.
bool Send(const char* command, const char* message, const char* path, char* answer = nullptr, uint32_t size = 0) {
  const int32_t error = MCI_SendString(command, answer, size);
  if (error == MCI_OK) return true;
  if (path) g_ReleaseConsole->Output(message, path, ErrorText(error));
  else g_ReleaseConsole->Output(message, ErrorText(error));
  return false;
}

// The status answer of the open media ("" when none or on failure).
std::string Mode() {
  if (s_mediaNumber == 0) return "";
  char command[64];
  char answer[1024] = "";
  std::snprintf(command, sizeof command, "status MediaFile%d mode", s_mediaNumber);
  if (!Send(command, "error getting mp3 status - %s\n", nullptr, answer, sizeof answer)) return "";
  return answer;
}

}  // namespace

void MP3_AttachMixer() {
  if (!s_sink) s_sink = new MixerMusicSink();
  MCI_SetAudioSink(s_sink);
}

void MP3_DetachMixer() {
  MCI_SetAudioSink(nullptr);
  delete s_sink;
  s_sink = nullptr;
  s_mediaNumber = 0;
}

int32_t MP3_MediaNumber() { return s_mediaNumber; }

void MP3_Open(const char* name, bool loop) {
  if (!name) return;
  // The file lies in the game's folder: an absolute name or one that climbs
  // out of it is refused like a missing file (unless the game lifted that).
  char path[FILE_PATH_MAX];
  File_BundlePath(path, sizeof path, name);
  if (path[0] == '\0') {
    g_ReleaseConsole->Output("error opening mp3 file %s - %s\n", name, ErrorText(MCI_ERROR_FILE_NOT_FOUND));
    return;
  }
  if (std::strlen(path) > 1023) return;
  ++s_mediaNumber;
  // The command text names the file for the log; the file itself goes to the
  // layer apart from it.
  std::string command = std::string("open \"") + path + "\" type mpegvideo alias MediaFile" + std::to_string(s_mediaNumber);
  const int32_t error = MCI_SendFileCommand(command.c_str(), path, nullptr, 0);
  if (error != MCI_OK) g_ReleaseConsole->Output("error opening mp3 file %s - %s\n", path, ErrorText(error));
  char text[64];
  std::snprintf(text, sizeof text, "set MediaFile%d time format milliseconds", s_mediaNumber);
  Send(text, "error opening set file time format for %s - %s\n", path);
  std::snprintf(text, sizeof text, "set MediaFile%d seek exactly on", s_mediaNumber);
  Send(text, "error opening set file seek exactly for %s - %s\n", path);
  std::snprintf(text, sizeof text, loop ? "play MediaFile%d repeat" : "play MediaFile%d", s_mediaNumber);
  Send(text, "error playing file for %s - %s\n", path);
  MP3_SetVolume(g_LegacyMusic.musicVolume);
}

void MP3_SetVolume(float volume) {
  if (s_mediaNumber == 0) return;
  const int32_t level = static_cast<int32_t>(volume * 1000.0f);
  char command[96];
  std::snprintf(command, sizeof command, "setaudio MediaFile%d volume to %d", s_mediaNumber, level);
  const int32_t error = MCI_SendString(command, nullptr, 0);
  if (error != MCI_OK)
    g_ReleaseConsole->Output("error setting mp3 volume to %g(%d) - %s\n", double(volume), level, ErrorText(error));
}

bool MP3_IsPlaying() {
  const std::string mode = Mode();
  return strcasecmp(mode.c_str(), "playing") == 0 || strcasecmp(mode.c_str(), "paused") == 0;
}

bool MP3_IsPlayingOnly() { return Mode() == "playing"; }

void MP3_Stop() {
  if (s_mediaNumber == 0 || !MP3_IsPlaying()) return;
  char command[64];
  std::snprintf(command, sizeof command, "seek MediaFile%d to start", s_mediaNumber);
  Send(command, "error stopping mp3 file seeking - %s\n", nullptr);
  std::snprintf(command, sizeof command, "stop MediaFile%d", s_mediaNumber);
  Send(command, "error stopping mp3 - %s\n", nullptr);
  std::snprintf(command, sizeof command, "close MediaFile%d", s_mediaNumber);
  Send(command, "error closing mp3 - %s\n", nullptr);
  s_mediaNumber = 0;
}

void MP3_Quit() { MP3_Stop(); }
