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
  int32_t sourceName = 0;       // the mixer source it feeds (0 in a sync group)
  int32_t mode = 0;             // 0 idle, 1 playing, 2 looping, 3 at the end of its data
  bool active = false;          // playing or about to
};

// The stream player: compressed and streamed sounds decoded while they play,
// 16 KB at a time into two mixer buffers per channel, by one "OggThread" per
// group of channels (channel c of group g feeds engine source g + groups * c);
// and sync groups, up to 32 Ogg sounds mixed in step into one stream on a
// source of the group's own by an "Ogg Sync Thread" each. The main thread
// only posts requests; the threads report their errors through texts that
// the tick prints.
class COggAudio {
 public:
  void Init(int32_t streamGroups, int32_t sources);
  // Stops and frees every stream group and sync group.
  void Shutdown();
  // Prints the threads' errors, releases voices whose streams ended, frees
  // destroyed streams nothing plays any more and destroyed sync groups.
  void Tick(CAudioVoice** voices, int32_t count);
  // Starts the sound on the channel of the source (syncGroup -1) or adds it
  // to a sync group; the channel or member index, -1 when it cannot play.
  int32_t PlaySound(int32_t sourceIndex, CAudioSound* sound, bool looping, float startSeconds, uint32_t listenerMask,
                    int32_t syncGroup);
  void StopChannel(int32_t sourceIndex);
  void PauseChannel(int32_t sourceIndex);
  void ResumeChannel(int32_t sourceIndex);
  void SeekChannel(int32_t sourceIndex, float seconds);
  // Fills length, rate, channels and total frames of the sound.
  void ReadInfo(CAudioSound* sound);
  bool GetChannel(int32_t sourceIndex, int32_t syncGroup, OggChannelInfo* out);

  // Sync groups; unknown indices are ignored (-1 from the position query).
  int32_t CreateSyncGroup(bool loop);
  void DestroySyncGroup(int32_t index);
  void StartSyncGroup(int32_t index);
  void StopSyncGroup(int32_t index);
  void PauseSyncGroup(int32_t index);
  void ResumeSyncGroup(int32_t index);
  bool IsSyncGroupPlaying(int32_t index);
  double GetSyncGroupTrackPos(int32_t index);
  void SetDebugSyncGroup(int32_t index);
  // A sync group member's state (mode, active, blocks finished).
  bool GetSyncMember(int32_t index, int32_t member, OggChannelInfo* out);
};

extern COggAudio g_OggAudio;
