// The audio system: the sound assets of the data file, the tables that every
// audio id is decoded against, and the system's start, frame step and end.
// Voices and playback are in Audio_Voice.h; the script built-ins beside them.
//
// Audio ids: sound assets from 0, buffer sounds 100000 + i, play queues
// 200000 + i, streams 300000 + i, voices above 400000 (from a counter that is
// increased before each new voice; voice ids are never reused).
#pragma once

#include <cstdint>

struct CAudioVoice;

constexpr int32_t AUDIO_BUFFER_SOUND_BASE = 100000;
constexpr int32_t AUDIO_PLAY_QUEUE_BASE = 200000;
constexpr int32_t AUDIO_STREAM_BASE = 300000;
constexpr int32_t AUDIO_VOICE_BASE = 400000;

// One sound-like thing: a sound asset, buffer sound, play queue or stream.
struct CAudioSound {
  char* fileName = nullptr;          // owned; the data-file record's file name
  float gain = 1.0f;
  float pitch = 1.0f;
  const uint8_t* waveData = nullptr; // the AUDO entry {u32 length, bytes} inside a file image
  int32_t sourceBuffer = 0;          // buffer sounds: the script buffer the samples came from
  int32_t waveIndex = 0;             // the entry's index in its group's AUDO list
  int32_t mixerBuffer = -1;          // -1 new, 0 after a data-file record, above 0 once samples exist
  float fadeStartGain = 0.0f;
  float fadeTargetGain = 0.0f;
  uint64_t fadeStartTime = 0;        // microseconds of Timing_Now
  uint64_t fadeEndTime = 0;          // 0: no fade runs
  bool streamed = false;             // decoded from its own file while it plays
  bool compressed = false;           // Ogg Vorbis data
  bool decompressOnLoad = false;     // the Ogg data becomes a mixer buffer when prepared
  bool destroyed = false;            // streams: freed later by the stream player
  const uint8_t* compressedData = nullptr;
  uint32_t compressedSize = 0;
  char* resolvedPath = nullptr;      // owned; a streamed sound's file, found on first play
  float length = 0.0f;               // seconds; -1 until found
  int32_t sampleRate = 0;
  int32_t channels = 1;
  int64_t totalFrames = 0;
  float startPosition = 0.0f;        // seconds where new voices begin
  int32_t group = 0;                 // audio group; 0 lives in the data file itself
  int32_t queueFormat = 0;
  int32_t queueChannels = 0;
  CAudioVoice* boundVoice = nullptr; // play queues: the voice that plays the queue
  bool playQueue = false;

  // Streamed or compressed: played by the stream player, not from a mixer buffer.
  bool IsOgg() const { return streamed || compressed; }
  // Frees the texts and the mixer buffer (when the mixer knows it); the
  // record itself belongs to its table.
  void FreeData();
};

// Switches. The audio system is in use when the game's options select it
// (`Audio_NewSystemOn`, Files/Option/Option_Main.h: read from the options
// before the sound chunks; cleared by Audio_Init when audio is disabled);
// "-noaudio" disables both sound systems.
bool Audio_Disabled();
// Disabled, or the game uses the legacy sound system.
bool Audio_Off();

// The data file's chunks. Each logs its name on the loader console; a count,
// offset or length that does not fit the chunk fails the load.
bool Audio_Load(const uint8_t* chunk, uint32_t length, const uint8_t* file);         // SOND
bool AudioGroup_Load(const uint8_t* chunk, uint32_t length, const uint8_t* file);    // AGRP
// AUDO of the image `base` (the data file for group 0): points every sound of
// `group` at its entry.
bool Audio_WAVs(const uint8_t* chunk, uint32_t length, const uint8_t* base, int32_t group);

// Lifecycle.
void Audio_Init(void* hardware);
void Audio_CreateSources(int32_t n);
void Audio_Prepare();
void Audio_PrepareSound(CAudioSound* sound, int32_t group);
void Audio_Tick();
// 0 when the audio system is not in use.
int32_t Audio_Shutdown();
int32_t Audio_IsRunning();
// Takes the mixer's pending error; logs "OpenAL error: %d (%s)\n" and answers
// the code, or 0 when there is none.
int32_t Audio_CheckError(const char* context);
// The asynchronous system event (subtype 75) that announces the audio system.
void Audio_PostSystemStatusEvent();
// The number of live emitters (positional audio).
int32_t Audio_CountEmitters();
// `audio_debug`: the debug-overlay flag word becomes 16 when on, else 0.
void Audio_SetDebug(bool on);

// Lookups.
CAudioSound* Audio_GetSound(int32_t id);
bool Audio_Exists(int32_t id);
int32_t Audio_FindSoundByName(const char* name);
const char* Audio_GetName(int32_t id);
const char* Audio_GetSoundName(int32_t index);
int32_t Audio_GetSoundCount();

// Group support.
bool Audio_IsGroupIdle(int32_t group);
void Audio_FreeSoundBuffer(CAudioSound* sound);
void Audio_StopGroup(int32_t group);

// Static set-up and tear-down: the tables empty and the voice-id counter at
// its base; at exit every table is emptied.
void Audio_StaticSetup();
void Audio_StaticTearDown();
