// Voices: starting a sound on a free, released or stolen voice, stopping,
// pausing and resuming, and the queries of whether a sound or voice sounds.
#include "Files/Sound/Audio_Voice.h"

#include "Files/IO/FileAccess.h"
#include "Files/Option/Option_Main.h"
#include "Files/Sound/Audio_BufferSound.h"
#include "Files/Sound/Audio_Emitter.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/Audio_State.h"
#include "Files/Sound/DEVadaVE/AL.h"
#include "Files/Code/CompiledCode.h"
#include "Platform/Console.h"
#include "Platform/TextUtils.h"

namespace {

// Given to a voice in a soft stop, so that the steal search in Audio_AllocVoice, which looks for
// the lowest priority, takes such a voice before one of ordinary priority.
constexpr float kStoppingPriority = -1000000000.0f;

// One id parameter serves both kinds: from AUDIO_VOICE_BASE up it names a single playing instance,
// below that a sound, whose voices are then found by comparing soundId.
bool IsVoiceId(int32_t id) { return id >= AUDIO_VOICE_BASE; }
// The range is half open: with the bases noted in the state header, 200000 is a queue and 300000
// is already a stream.
bool IsQueueId(int32_t id) { return id >= AUDIO_PLAY_QUEUE_BASE && id < AUDIO_STREAM_BASE; }

// The preset AL_INITIAL stands when the query writes nothing, so such a voice reads as one that
// has not played.
int32_t SourceState(const CAudioVoice* voice) {
  int32_t state = AL_INITIAL;
  alGetSourcei(Audio_VoiceSource(voice), AL_SOURCE_STATE, &state);
  return state;
}

// A new voice on the next source: inactive, gains and pitch 1.
CAudioVoice* NewVoice() {
  CAudioVoice* voice = new CAudioVoice();
  // Read before the push, so the index equals the voice's own slot: with 3 voices present the new
  // one gets source 3. Audio_VoiceSource relies on this pairing.
  voice->sourceIndex = static_cast<int32_t>(g_Audio.voices.size());
  voice->listenerMask = g_Audio.listenerMask;
  g_Audio.voices.push_back(voice);
  return voice;
}

// A streamed sound's file, looked for in the program folder on first play.
void ResolveStreamPath(CAudioSound* sound) {
  // A path once found is kept. A failed lookup leaves resolvedPath null, so the next start looks
  // again.
  if (!sound->streamed || sound->resolvedPath || !sound->fileName) return;
  char path[1024];
  if (File_BundlePath(path, sizeof path, sound->fileName) == 0 && path[0] != '\0' && File_BundleExists(sound->fileName))
    sound->resolvedPath = String_Duplicate(path);
}

}  // namespace

// ---------------------------------------------------------------------------
// Starting

CAudioVoice* Audio_AllocVoice(int32_t soundId, float priority) {
  // Tried in order: the voice already bound to a play queue, the first reusable voice of the
  // table, a new voice while under the limit, and last a stolen one. Null means that none of these
  // gave a voice. The caller fills in the id, sound and priority of what it gets.
  if (Audio_Disabled()) return nullptr;
  const CAudioSound* sound = Audio_GetSound(soundId);
  const bool ogg = sound && sound->IsOgg();
  if (sound && sound->playQueue)
    if (CAudioVoice* bound = Audio_FindQueueVoice(soundId)) return bound;

  const size_t present = g_Audio.voices.size();
  for (size_t i = 0; i < present; ++i) {
    CAudioVoice* voice = g_Audio.voices[i];
    // A queue's voice with buffers still on its source is passed over even while inactive, because
    // reuse would take the source away from that pending data.
    if (IsQueueId(voice->soundId)) {
      int32_t queued = 0;
      alGetSourcei(Audio_VoiceSource(voice), AL_BUFFERS_QUEUED, &queued);
      if (queued > 0) continue;
    }
    if (!voice->active) return voice;
    // The active flag outlives the sound, so finished voices are recognised by asking the mixer. A
    // paused source is neither stopped nor initial and therefore keeps its voice.
    if (!voice->streamed) {
      const int32_t state = SourceState(voice);
      if (state == AL_STOPPED || state == AL_INITIAL) {
        Audio_ReleaseVoice(voice);
        return voice;
      }
    } else if (voice->stopRequested && ogg && voice->stopCountdown == 0) {
      // Reached only when an Ogg sound asks and this stream was told to stop at once. The emitter
      // has to forget the voice before it is handed to another sound.
      if (voice->emitter) {
        voice->emitter->RemoveVoice(voice);
        voice->emitter = nullptr;
      }
      return voice;
    }
  }
  if (static_cast<int32_t>(present) < g_Audio.voiceLimit) return NewVoice();

  // Steal the voice of lowest priority below the one asked for (the first of
  // equals); Ogg voices only for an Ogg sound.
  CAudioVoice* lowest = nullptr;
  for (CAudioVoice* voice : g_Audio.voices) {
    if (voice->streamed && !ogg) continue;
    // Both comparisons are strict. With priorities 5, 2, 2 and a request of 4 the first 2 is
    // taken; a request of 2 finds nothing to steal.
    if (voice->priority < priority && (!lowest || voice->priority < lowest->priority)) lowest = voice;
  }
  if (!lowest) return nullptr;
  // The stop must be immediate: a soft one would leave a countdown running on the voice, and the
  // tick would then cut off the new sound.
  Audio_StopVoice(lowest, true);
  return lowest;
}

bool Audio_StartVoice(CAudioSound* sound, CAudioVoice* voice) {
  // How a sound starts depends on its kind: a queue's source is simply played, an Ogg sound goes
  // to the stream player, and a sample is bound to the source first. A sound with none of these
  // starts nothing and gives false.
  if (Audio_Disabled() || !sound || !voice) return false;
  const int32_t source = Audio_VoiceSource(voice);
  bool started = false;
  if (sound->playQueue) {
    alSourcePlay(source);
    started = true;
  } else if (sound->IsOgg()) {
    ResolveStreamPath(sound);
    started = g_OggAudio.PlaySound(voice->sourceIndex, sound, voice->looping, sound->startPosition,
                                   voice->listenerMask, -1) != -1;
  } else if (sound->mixerBuffer > 0) {
    alSourcei(source, AL_BUFFER, sound->mixerBuffer);
    alBufferName(sound->mixerBuffer, sound->fileName ? sound->fileName : "");
    if (alGetError() != AL_NO_ERROR) g_ReleaseConsole->Output("Error setting sample buffer\n");
    alSourcei(source, AL_LOOPING, voice->looping ? 1 : 0);
    alcSetListenerMask(voice->listenerMask);
    alSourcePlay(source);
    // Starting a source rewinds it, so the start position is set once it plays.
    if (sound->startPosition > 0.0f) {
      alSourcef(source, AL_SEC_OFFSET, sound->startPosition);
      Audio_CheckError("set track position offset failed");
    }
    started = true;
  }
  // A reused voice may still carry the stop request of its last sound, so that is cleared here.
  // The streamed flag decides later whether stop, pause and seek go to the stream player or
  // straight to the source.
  if (started) {
    voice->stopRequested = false;
    voice->streamed = sound->IsOgg();
    voice->active = true;
  } else if (voice->emitter) {
    // A voice that did not start must not stay listed with its emitter.
    voice->emitter->RemoveVoice(voice);
    voice->emitter = nullptr;
  }
  return started;
}

int32_t Audio_PlaySound(int32_t soundId, double priority, int32_t loop) {
  if (Audio_Off()) return -1;
  CAudioSound* sound = Audio_GetSound(soundId);
  if (!sound) {
    g_ReleaseConsole->Output("Error: no sound exists for soundid %d\n", soundId);
    return 0;
  }
  // Checked before a voice is sought, since Audio_AllocVoice may silence another sound to get one.
  if (!g_AudioGroups.IsLoaded(sound->group)) {
    g_ReleaseConsole->Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->group);
    return -1;
  }
  const float level = static_cast<float>(priority);
  CAudioVoice* voice = Audio_AllocVoice(soundId, level);
  if (!voice) return -1;
  if (sound->playQueue && SourceState(voice) == AL_PLAYING) return -1;  // the queue already plays
  // Reading the error also clears it, so a leftover from earlier calls is not blamed on this sound
  // further down.
  const int32_t pending = alGetError();
  if (pending != AL_NO_ERROR) g_ReleaseConsole->Output("Error before playing sample %d\n", pending);

  // Each play gets a fresh id, so an id kept from the voice's previous use no longer finds it. The
  // first one handed out is AUDIO_VOICE_BASE + 1.
  voice->voiceId = ++g_Audio.voiceCounter;
  voice->soundId = soundId;
  voice->gain = 1.0f;
  // Ends a fade left from the voice's previous use; otherwise the tick would go on moving the new
  // sound's gain.
  voice->fadeEndTime = 0;
  voice->listenerMask = g_Audio.listenerMask;
  voice->looping = loop >= 1;
  voice->priority = level;

  // Relative to the listener at its own place: no attenuation by distance.
  const int32_t source = Audio_VoiceSource(voice);
  alSourcef(source, AL_MAX_DISTANCE, g_Audio.defaultMaxDistance);
  // The voice's own gain was just set to 1, so for a voice without an emitter this already equals
  // the product that Audio_TickVoices writes.
  alSourcef(source, AL_GAIN, sound->gain);
  alSourcef(source, AL_PITCH, sound->pitch);
  alSourcei(source, AL_SOURCE_RELATIVE, 1);
  alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
  alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
  Audio_StartVoice(sound, voice);
  const int32_t error = alGetError();
  if (error != AL_NO_ERROR) g_ReleaseConsole->Output("Error playing simple sound %d\n", error);
  return voice->voiceId;
}

// ---------------------------------------------------------------------------
// Stopping

void Audio_ReleaseVoice(CAudioVoice* voice) {
  // Makes the voice reusable: flags first, then the emitter link, then queued buffers, and the
  // bound buffer last. Both callers in this file come with the source stopped or not yet started.
  // The ids stay as they were; the cleared active flag is what hides the voice from
  // Audio_FindVoice.
  if (!voice) return;
  voice->active = false;
  voice->stopCountdown = 0;
  voice->stopRequested = false;
  if (voice->emitter) {
    voice->emitter->RemoveVoice(voice);
    voice->emitter = nullptr;
  }
  Audio_DrainQueue(voice, voice->soundId, true);
  alSourcei(Audio_VoiceSource(voice), AL_BUFFER, 0);
}

void Audio_StopVoice(CAudioVoice* voice, bool immediate) {
  if (Audio_Disabled() || !voice) return;
  // An inactive voice has nothing to stop, except that a queue's voice may still hold buffers
  // which the release has to drain.
  if (!voice->active && !IsQueueId(voice->soundId)) return;
  if (immediate) {
    voice->stopRequested = true;
    if (voice->streamed) {
      g_OggAudio.StopChannel(voice->sourceIndex);  // the stream player releases the voice
      return;
    }
    alSourceStop(Audio_VoiceSource(voice));
    const int32_t error = alGetError();
    if (error != AL_NO_ERROR)
      g_ReleaseConsole->Output("Error stopping sound %d error code %d\n", voice->soundId, error);
    Audio_ReleaseVoice(voice);
    return;
  }
  // A repeated soft stop must not restart the countdown, or frequent calls would keep the voice
  // from ever being released.
  if (voice->stopCountdown != 0) return;
  // The countdown is 1 now, 2 after the first tick and 3 on the second, when Audio_TickVoices
  // makes the immediate stop. Any value but 0 already hides the voice from Audio_FindVoice.
  voice->stopCountdown = 1;
  voice->gain = 0.0f;
  voice->priority = kStoppingPriority;
  alSourcef(Audio_VoiceSource(voice), AL_GAIN, 0.0f);
}

void Audio_StopSound(int32_t id) {
  if (Audio_Off()) return;
  if (IsVoiceId(id)) {
    Audio_StopVoice(Audio_FindVoice(id), false);
    return;
  }
  // One sound may play on several voices at once, so the loop runs through the whole table.
  for (CAudioVoice* voice : g_Audio.voices)
    if (voice->soundId == id && !voice->stopRequested) Audio_StopVoice(voice, false);
}

void Audio_StopAll(bool immediate) {
  for (CAudioVoice* voice : g_Audio.voices) Audio_StopVoice(voice, immediate);
}

// ---------------------------------------------------------------------------
// Pausing

void Audio_PauseVoice(CAudioVoice* voice) {
  if (Audio_Disabled() || !voice || !voice->active || !Audio_GetSound(voice->soundId)) return;
  if (voice->streamed) {
    g_OggAudio.PauseChannel(voice->sourceIndex);
    return;
  }
  // A voice whose sound has ended is still marked active, so the source itself is asked whether
  // there is anything to pause.
  if (SourceState(voice) != AL_PLAYING) return;
  alSourcePause(Audio_VoiceSource(voice));
  const int32_t error = alGetError();
  if (error != AL_NO_ERROR) g_ReleaseConsole->Output("Error pausing sound %d error code %d\n", voice->soundId, error);
}

void Audio_ResumeVoice(CAudioVoice* voice) {
  if (Audio_Disabled() || !voice || !voice->active || !Audio_GetSound(voice->soundId)) return;
  if (voice->streamed) {
    g_OggAudio.ResumeChannel(voice->sourceIndex);
    return;
  }
  // Playing a source that is already playing or has stopped would start it again from the
  // beginning, so only a paused one goes on.
  if (SourceState(voice) != AL_PAUSED) return;
  alcSetListenerMask(voice->listenerMask);
  alSourcePlay(Audio_VoiceSource(voice));
  const int32_t error = alGetError();
  if (error != AL_NO_ERROR) g_ReleaseConsole->Output("Error resuming sound %d error code %d\n", voice->soundId, error);
}

void Audio_PauseSound(int32_t id) {
  if (Audio_Off()) return;
  if (IsVoiceId(id)) {
    Audio_PauseVoice(Audio_FindVoice(id));
    return;
  }
  for (CAudioVoice* voice : g_Audio.voices)
    if (voice->soundId == id) Audio_PauseVoice(voice);
}

void Audio_ResumeSound(int32_t id) {
  if (Audio_Off()) return;
  if (IsVoiceId(id)) {
    Audio_ResumeVoice(Audio_FindVoice(id));
    return;
  }
  for (CAudioVoice* voice : g_Audio.voices)
    if (voice->soundId == id) Audio_ResumeVoice(voice);
}

void Audio_PauseAll() {
  if (Audio_Off()) return;
  for (CAudioVoice* voice : g_Audio.voices)
    if (voice->active) Audio_PauseVoice(voice);
}

void Audio_ResumeAll() {
  // Voices paused one by one are resumed as well, since nothing records which call paused them.
  if (Audio_Off()) return;
  for (CAudioVoice* voice : g_Audio.voices)
    if (voice->active) Audio_ResumeVoice(voice);
}

// ---------------------------------------------------------------------------
// Queries

CAudioVoice* Audio_FindVoice(int32_t voiceId) {
  // A voice in a soft stop is no longer found, so to callers holding its id it is gone at once,
  // although its source runs on for two ticks.
  for (CAudioVoice* voice : g_Audio.voices)
    if (voice->active && voice->stopCountdown == 0 && voice->voiceId == voiceId) return voice;
  return nullptr;
}

CAudioVoice* Audio_FindQueueVoice(int32_t id) {
  // Unlike Audio_FindVoice this accepts an inactive voice, so a voice bound to a queue is found
  // before it has been started.
  for (CAudioVoice* voice : g_Audio.voices)
    if (voice->stopCountdown == 0 && voice->soundId == id) return voice;
  return nullptr;
}

bool Audio_IsVoicePlaying(const CAudioVoice* voice) {
  if (!voice || !voice->active) return false;
  const CAudioSound* sound = Audio_GetSound(voice->soundId);
  if (!sound) return false;
  // For an Ogg sound the active flag alone decides. Other sounds also need the source's state,
  // where paused counts as playing.
  if (sound->IsOgg()) return true;
  const int32_t state = SourceState(voice);
  return state == AL_PLAYING || state == AL_PAUSED;
}

bool Audio_IsVoicePaused(const CAudioVoice* voice) {
  return voice && voice->active && SourceState(voice) == AL_PAUSED;
}

bool Audio_IsPlaying(int32_t id) {
  if (Audio_Off()) return false;
  if (IsVoiceId(id)) return Audio_IsVoicePlaying(Audio_FindVoice(id));
  for (const CAudioVoice* voice : g_Audio.voices)
    if (voice->soundId == id && voice->stopCountdown == 0 && Audio_IsVoicePlaying(voice)) return true;
  return false;
}

bool Audio_IsPaused(int32_t id) {
  if (Audio_Off()) return false;
  if (IsVoiceId(id)) return Audio_IsVoicePaused(Audio_FindVoice(id));
  for (const CAudioVoice* voice : g_Audio.voices)
    if (voice->soundId == id && Audio_IsVoicePaused(voice)) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Sources

void Audio_SetChannelCount(int32_t n) {
  if (!Audio_NewSystemOn()) return;
  if (n < 2) n = 2;
  // Adds the remainder by 4, in 64 bits so that a huge n cannot overflow: 5 gives 6, 6 gives 8, 7
  // gives 10, and 128 stays 128.
  const int64_t wanted = int64_t(n) + int64_t(n % 4);
  const int32_t count = wanted > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(wanted);
  // Compared after the adjustment, so asking again for the same number leaves playing sounds
  // alone.
  if (count == static_cast<int32_t>(g_Audio.sourceIds.size())) return;
  g_ReleaseConsole->Output("Audio setting channel count to %d\n", count);
  // The order matters: voices are stopped while their source ids can still be looked up, buffers
  // are detached before the sources are deleted, and the voices go before new sources are made
  // because their indices refer to the old table. Voice ids handed out earlier find nothing
  // afterwards.
  Audio_StopAll(true);
  g_OggAudio.Shutdown();
  for (int32_t source : g_Audio.sourceIds) alSourcei(source, AL_BUFFER, 0);
  alDeleteSources(static_cast<int32_t>(g_Audio.sourceIds.size()), g_Audio.sourceIds.data());
  g_Audio.sourceIds.clear();
  Audio_FreeVoices();
  Audio_CreateSources(count);
}
