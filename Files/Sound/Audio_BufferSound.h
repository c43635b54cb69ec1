// Sounds that do not come from the game data: buffer sounds over the bytes of
// a script buffer, play queues of such buffers, streams of Ogg files, sync
// groups (forwarded to the stream player) and recording from capture devices
// into script buffers.
#pragma once

#include <cstdint>

struct CAudioVoice;
class ALCdevice_struct;

struct CAudioRecorder {
  uint32_t sampleRate = 16000;
  uint32_t format = 0x1101;  // AL_FORMAT_MONO16
  char* deviceName = nullptr;
  bool recording = false;
  ALCdevice_struct* device = nullptr;
};

// Buffer sounds. The script buffer keeps one audio reference while the
// sound exists, so it can be neither deleted nor resized under the mixer.
int32_t Audio_CreateBufferSound(int32_t buffer, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels);
int32_t Audio_FreeBufferSound(int32_t id);

// Play queues.
int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t channels);
int32_t Audio_QueueBufferSound(int32_t queueId, int32_t buffer, int32_t offset, int32_t length);
int32_t Audio_FreePlayQueue(int32_t queueId);
// Every processed buffer of a queue's voice becomes an audio playback event
// (subtype 74), and its buffer sound is freed; other voices are left alone.
void Audio_DrainQueue(CAudioVoice* voice, int32_t queueId, bool shutdown);

// Streams.
int32_t Audio_CreateStream(const char* fileName);
int32_t Audio_DestroyStream(int32_t id);

// Sync groups.
int32_t Audio_CreateSyncGroup(bool loop);
void Audio_DestroySyncGroup(int32_t group);
void Audio_StartSyncGroup(int32_t group);
void Audio_StopSyncGroup(int32_t group);
void Audio_PauseSyncGroup(int32_t group);
void Audio_ResumeSyncGroup(int32_t group);
double Audio_SyncGroupGetTrackPos(int32_t group);
bool Audio_SyncGroupIsPlaying(int32_t group);
void Audio_SyncGroupDebug(int32_t group);
int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId);

// Recording.
int32_t Audio_EnumerateRecorders();
int32_t Audio_GetRecorderCount();
int32_t Audio_GetRecorderInfo(int32_t device);
int32_t Audio_StartRecording(int32_t device);
int32_t Audio_StopRecording(int32_t recorder);
CAudioRecorder* Audio_GetRecorder(int32_t index);
CAudioRecorder* Audio_FindRecorder(int32_t device);

// The tick's recorder and play-queue steps, and the shutdown of recorders
// and of the three tables.
void Audio_TickRecorders();
void Audio_TickPlayQueues();
void Audio_StopAllRecorders();
void Audio_FreeScriptSounds();
