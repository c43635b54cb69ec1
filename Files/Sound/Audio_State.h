// The audio system's tables and process-wide values, shared by the sound,
// voice and lifecycle code of this folder (not for other subsystems).
#pragma once

#include <cstdint>
#include <vector>

#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Voice.h"

struct CAudioEmitter;
struct CAudioRecorder;

struct AudioState {
  std::vector<CAudioSound*> sounds;     // one slot per SOND record; null for an empty one
  std::vector<char*> soundNames;        // owned copies, parallel to sounds
  std::vector<CAudioVoice*> voices;     // voice i plays on source i
  std::vector<int32_t> sourceIds;       // the mixer's source names
  std::vector<CAudioSound*> bufferSounds;  // id 100000 + slot; null for a free slot
  std::vector<CAudioSound*> playQueues;    // id 200000 + slot
  std::vector<CAudioSound*> streams;       // id 300000 + slot
  std::vector<CAudioEmitter*> emitters;    // slots filled as needed, kept until exit
  std::vector<CAudioRecorder*> recorders;  // a recorder's id is its slot
  std::vector<char*> recorderNames;        // capture devices as last enumerated (owned)
  int32_t voiceLimit = 0;
  uint32_t listenerMask = 1;
  float defaultMaxDistance = 100000.0f;
  int32_t falloffModel = 0;
  int32_t voiceCounter = AUDIO_VOICE_BASE;  // increased before each new voice
  uint64_t tickTime = 0;                    // the current tick's Timing_Now
};

// Never destroyed: what the tables still hold at exit stays reachable (the
// static tear-down empties them in an orderly run).
extern AudioState& g_Audio;

// The mixer source a voice plays on (0 when it has none).
inline int32_t Audio_VoiceSource(const CAudioVoice* voice) {
  if (!voice || voice->sourceIndex < 0 || voice->sourceIndex >= static_cast<int32_t>(g_Audio.sourceIds.size()))
    return 0;
  return g_Audio.sourceIds[static_cast<size_t>(voice->sourceIndex)];
}

// Empties the voice table (freeing its voices).
void Audio_FreeVoices();
// Empties the sound and sound-name tables (freeing each sound's data).
void Audio_FreeSounds();
