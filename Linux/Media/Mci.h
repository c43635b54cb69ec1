// The media control layer: command strings for two kinds of device, in the
// shape the engine's music player and CD operations send them.
//   - Music files, opened as "mpegvideo" devices under an alias: MP3 decoded
//     with libmpg123 and played by the engine's mixer through MciAudioSink.
//   - "cdaudio": there is no CD drive, so every status answers as a drive
//     without media.
// Both are the layer's own back end; another back end may be installed in
// its place (MciBackend).
// A command that opens a file is given the file apart from its text
// (MCI_SendFileCommand): the words before the file's type are not read, so
// nothing in a file name can change what is done.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Error codes of the layer (0: success).
constexpr int32_t MCI_OK = 0;
constexpr int32_t MCI_ERROR_UNRECOGNIZED_COMMAND = 1;
constexpr int32_t MCI_ERROR_INVALID_DEVICE = 2;
constexpr int32_t MCI_ERROR_BAD_ARGUMENT = 3;
constexpr int32_t MCI_ERROR_FILE_NOT_FOUND = 4;
constexpr int32_t MCI_ERROR_BAD_FILE = 5;
constexpr int32_t MCI_ERROR_DEVICE_OPEN = 6;
constexpr int32_t MCI_ERROR_NO_MEDIA = 7;
constexpr int32_t MCI_ERROR_NO_SOUND = 8;
constexpr int32_t MCI_ERROR_FILE_IN_TEXT = 9;

// Decoded samples: interleaved signed 16-bit frames.
struct MciPcm {
  std::vector<int16_t> samples;
  int32_t rate = 0;
  int32_t channels = 0;
};

// What the engine gives the layer to make decoded music heard: each handle
// holds one piece of music in the mixer.
class MciAudioSink {
 public:
  virtual ~MciAudioSink() = default;
  // Takes the samples over; a handle above 0, or 0 when they cannot be played.
  virtual int32_t Load(MciPcm&& pcm) = 0;
  virtual void Play(int32_t handle, bool loop) = 0;
  virtual void Pause(int32_t handle) = 0;
  virtual void Stop(int32_t handle) = 0;
  virtual void Rewind(int32_t handle) = 0;
  virtual void SetVolume(int32_t handle, float volume) = 0;
  virtual bool IsPlaying(int32_t handle) = 0;
  virtual void Release(int32_t handle) = 0;
};

// The engine's sink while its mixer is open (null: music cannot be heard, and
// opening a music file fails with MCI_ERROR_NO_SOUND). Removing the sink
// closes every open music device first.
void MCI_SetAudioSink(MciAudioSink* sink);

// What the layer hands every command to: the layer's own back end
// (MCI_OwnBackend) unless another is installed. `file` is null but for an
// "open" command that names a file (MCI_SendFileCommand's). Returns an error
// code; the answer as MCI_SendString's.
class MciBackend {
 public:
  virtual ~MciBackend() = default;
  virtual int32_t Send(const char* command, const char* file, char* answer, uint32_t size) = 0;
};
MciBackend* MCI_OwnBackend();
void MCI_SetBackend(MciBackend* backend);  // null: the layer's own

// Sends a command; the answer (a NUL-terminated text, at most size - 1
// characters) is written when the command has one. Returns an error code.
int32_t MCI_SendString(const char* command, char* answer, uint32_t size);
// The same for an "open" command that names a file: `file` is the file to
// open, and `command` must be "open \"<file>\"" followed by the device's
// words (type, alias). Only those words are read from the text.
int32_t MCI_SendFileCommand(const char* command, const char* file, char* answer, uint32_t size);
// The text of an error code, copied into text (at most size - 1 characters).
void MCI_GetErrorString(int32_t error, char* text, uint32_t size);

// Decodes a whole MP3 file; false (with a reason) when it cannot be read.
bool MCI_DecodeMp3(const char* path, MciPcm* out, std::string* reason);

// Closes every device (engine shutdown and tests).
void MCI_CloseAll();
