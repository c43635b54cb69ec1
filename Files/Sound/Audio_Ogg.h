// Ogg Vorbis sounds: decoding a whole sound held in memory into a mixer
// buffer, the in-memory reading callbacks of the decoder, and the stream
// player that feeds compressed and streamed sounds to their voices' sources.
#pragma once

#include <cstdint>
#include <cstddef>

struct CAudioSound;
struct CAudioVoice;

// The reading position of one decode or stream channel over a sound's bytes.
struct OggMemSource {
  const uint8_t* data;
  uint32_t size;
  uint32_t position;
};

// The decoder's callbacks over an OggMemSource.
size_t OggMem_Read(void* destination, size_t size, size_t count, void* channel);
// whence 0 from the start, 1 from the current position, 2 from the end
// (size + offset). A position past the end is set to the end and answers -1;
// one before the start, or another whence, answers -1 and moves nothing.
int OggMem_Seek(void* channel, int64_t offset, int whence);
int OggMem_Close(void* channel);
long OggMem_Tell(void* channel);

// Decodes the sound's compressed bytes into 16-bit PCM and answers a mixer
// buffer that owns the samples, or 0 (logged). `name` names the sound in the logs.
int32_t DecompressOgg(const CAudioSound* sound, const char* name);

// The stream position of a stream channel.
struct OggChannelInfo {
  int32_t buffersFinished = 0;  // stream buffers already played and recycled
  float seekSeconds = 0.0f;     // where the channel started
  int32_t sourceName = 0;       // the mixer source it feeds
};

// The stream player: compressed and streamed sounds decoded while they play.
class COggAudio {
 public:
  void Init(int32_t streamGroups, int32_t sources);
  // Stops and frees every stream group and sync group.
  void Shutdown();
  // Releases voices whose streams ended and frees destroyed streams.
  void Tick(CAudioVoice** voices, int32_t count);
  // Starts the sound on the channel of the source; -1 when it cannot play.
  int32_t PlaySound(int32_t sourceIndex, CAudioSound* sound, bool looping, float startSeconds, uint32_t listenerMask,
                    int32_t syncGroup);
  void StopChannel(int32_t sourceIndex);
  void PauseChannel(int32_t sourceIndex);
  void ResumeChannel(int32_t sourceIndex);
  void SeekChannel(int32_t sourceIndex, float seconds);
  // Fills length, rate, channels and total frames of the sound.
  void ReadInfo(CAudioSound* sound);
  bool GetChannel(int32_t sourceIndex, int32_t syncGroup, OggChannelInfo* out);
};

extern COggAudio g_OggAudio;
