// Voices: one playing instance of a sound each, on its own mixer source.
// Voice i of the table always plays on source i; voices are made while the
// table holds fewer than the voice limit (one per source) and reused after.
// Every operation here does nothing (and answers its default) when audio is
// disabled or the audio system is not in use.
#pragma once

#include <cstdint>

struct CAudioSound;
struct CAudioEmitter;

struct CAudioVoice {
  bool looping = false;
  bool active = false;        // holds its source and was started (stays set after the sound ends)
  int32_t stopCountdown = 0;  // 1 to 3 while a soft stop runs
  bool streamed = false;      // plays an Ogg sound through the stream player
  bool stopRequested = false; // an immediate stop was issued
  int32_t sourceIndex = -1;   // into the mixer source-id array
  int32_t voiceId = 0;
  int32_t soundId = 0;
  float priority = 1.0f;
  float pitch = 1.0f;
  float gain = 1.0f;
  int32_t syncGroup = -1;
  uint32_t listenerMask = 1;
  float fadeStartGain = 0.0f;
  float fadeTargetGain = 0.0f;
  uint64_t fadeStartTime = 0;
  uint64_t fadeEndTime = 0;  // 0: no fade runs
  CAudioEmitter* emitter = nullptr;  // set while the voice plays on an emitter
};

// Starting.
// The new voice's id; -1 when off, when no voice can be had or when the
// sound's audio group is not loaded; 0 (logged) when no sound has that id.
int32_t Audio_PlaySound(int32_t soundId, double priority, int32_t loop);
CAudioVoice* Audio_AllocVoice(int32_t soundId, float priority);
bool Audio_StartVoice(CAudioSound* sound, CAudioVoice* voice);

// Stopping. A soft stop silences the voice at once and stops its source on
// the second tick after; an immediate one stops it now.
void Audio_StopSound(int32_t id);
void Audio_StopVoice(CAudioVoice* voice, bool immediate);
void Audio_StopAll(bool immediate);
void Audio_ReleaseVoice(CAudioVoice* voice);

// Pausing.
void Audio_PauseSound(int32_t id);
void Audio_PauseVoice(CAudioVoice* voice);
void Audio_PauseAll();
void Audio_ResumeSound(int32_t id);
void Audio_ResumeVoice(CAudioVoice* voice);
void Audio_ResumeAll();

// Queries.
CAudioVoice* Audio_FindVoice(int32_t voiceId);
CAudioVoice* Audio_FindQueueVoice(int32_t id);
bool Audio_IsVoicePlaying(const CAudioVoice* voice);
bool Audio_IsVoicePaused(const CAudioVoice* voice);
bool Audio_IsPlaying(int32_t id);
bool Audio_IsPaused(int32_t id);

// Gain and pitch. Times are milliseconds; a time of 0 changes the gain now,
// any other starts a fade that the tick moves.
void Audio_SetSoundGain(int32_t id, float gain, int32_t milliseconds);
void Audio_SetVoiceGain(CAudioVoice* voice, float gain, int32_t milliseconds);
void Audio_ApplyVoiceGain(CAudioVoice* voice);
void Audio_ApplySoundGain(int32_t soundId);
float Audio_SoundGainFactor(int32_t id);
float Audio_GetSoundGain(int32_t id);
void Audio_SetSoundPitch(int32_t id, float pitch);
float Audio_GetSoundPitch(int32_t id);

// Position and length, in seconds.
void Audio_SetTrackPosition(int32_t id, float seconds);
double Audio_GetTrackPosition(int32_t id);
double Audio_SoundLength(int32_t id);
// -1 when off or no such sound; 1 streamed; else 0.
int32_t Audio_GetType(int32_t id);

// `audio_channel_num`: rebuilds the sources (and the voices) for a new count.
void Audio_SetChannelCount(int32_t n);

// The tick's steps: the gain fades of the sounds, then the voices (stop
// countdowns, gain fades, each voice's mixer gain).
void Audio_TickSoundFades(uint64_t now);
void Audio_TickVoices(uint64_t now);
