// Gain and pitch of sounds and voices, gain fades moved by the frame tick,
// track positions and sound lengths.
#include <cmath>

#include "Files/Sound/Audio_Emitter.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/Audio_State.h"
#include "Files/Sound/DEVadaVE/AL.h"
#include "Platform/Console.h"
#include "Platform/Timing.h"

namespace {

// Close to the inverse of the upper bound: 1/256 is 0.00390625.
constexpr float kMinPitch = 0.0039f;
constexpr float kMaxPitch = 256.0f;

bool IsVoiceId(int32_t id) { return id >= AUDIO_VOICE_BASE; }
bool IsQueueId(int32_t id) { return id >= AUDIO_PLAY_QUEUE_BASE && id < AUDIO_STREAM_BASE; }

// Starts a fade of `gain` towards target over `milliseconds`, from now. The
// span is formed in 64 bits, so long fades keep their length; a negative time
// ends the fade at the next tick.
void StartFade(float gain, float target, int32_t milliseconds, float* startGain, float* targetGain,
               uint64_t* startTime, uint64_t* endTime) {
  const int64_t now = Timing_Now();
  // The clock is treated as microseconds, so 2500 ms become 2500000. Widening comes before the
  // product, because 32 bits would overflow above 2147483 ms, about 36 minutes.
  const int64_t span = milliseconds > 0 ? int64_t(milliseconds) * 1000 : 0;
  *targetGain = target;
  *startGain = gain;
  *startTime = static_cast<uint64_t>(now);
  *endTime = static_cast<uint64_t>(now + span);
  if (*endTime == 0) *endTime = 1;  // 0 means no fade
}

// Moves a running fade to `now`; the fade ends once now passes its end.
void StepFade(uint64_t now, float* gain, float startGain, float targetGain, uint64_t startTime, uint64_t* endTime) {
  if (*endTime == 0) return;
  // The second test catches a fade without length, which would otherwise divide by zero below.
  if (now > *endTime || *endTime <= startTime) {
    *gain = targetGain;
    *endTime = 0;
    return;
  }
  // From gain 1 to 0 between 1000000 and 3000000, a now of 1500000 gives 0.25 done and a gain of
  // 0.75. The differences are taken as signed, so a tick time slightly before the start gives a
  // small negative share and not a huge one.
  const double done = double(int64_t(now - startTime)) / double(int64_t(*endTime - startTime));
  *gain = static_cast<float>(startGain + done * (targetGain - startGain));
}

}  // namespace

// ---------------------------------------------------------------------------
// Gain

float Audio_SoundGainFactor(int32_t id) {
  // The answer is used as a factor, so a missing sound gives the neutral 1, where
  // Audio_GetSoundGain gives 0.
  if (Audio_Disabled()) return 1.0f;
  const CAudioSound* sound = Audio_GetSound(id);
  return sound ? sound->gain : 1.0f;
}

void Audio_ApplyVoiceGain(CAudioVoice* voice) {
  // A voice in a soft stop is left out, since writing its gain would make it audible again.
  if (!voice || !voice->active || voice->stopCountdown != 0 || voice->sourceIndex < 0) return;
  // The source holds the product of three gains: a sound at 0.5 with a voice at 0.8 and no emitter
  // gives 0.4. It has to be written again whenever one of them changes.
  alSourcef(Audio_VoiceSource(voice), AL_GAIN,
            Audio_SoundGainFactor(voice->soundId) * voice->gain * (voice->emitter ? voice->emitter->gain : 1.0f));
}

void Audio_ApplySoundGain(int32_t soundId) {
  for (CAudioVoice* voice : g_Audio.voices)
    if (voice->soundId == soundId) Audio_ApplyVoiceGain(voice);
}

void Audio_SetVoiceGain(CAudioVoice* voice, float gain, int32_t milliseconds) {
  if (!voice) return;
  if (milliseconds != 0) {
    // The fade starts from the present gain, so one begun in the middle of another goes on from
    // there without a jump.
    StartFade(voice->gain, gain, milliseconds, &voice->fadeStartGain, &voice->fadeTargetGain, &voice->fadeStartTime,
              &voice->fadeEndTime);
    return;
  }
  // An equal gain is not enough to leave early: a running fade still has to be ended, or it would
  // carry the gain away again.
  if (gain == voice->gain && voice->fadeEndTime == 0) return;
  voice->gain = gain;
  voice->fadeEndTime = 0;
  Audio_ApplyVoiceGain(voice);
}

void Audio_SetSoundGain(int32_t id, float gain, int32_t milliseconds) {
  if (Audio_Off()) return;
  // Clamped here for both kinds of id, as Audio_SetVoiceGain takes the gain as given.
  if (gain < 0.0f) gain = 0.0f;
  if (IsVoiceId(id)) {
    Audio_SetVoiceGain(Audio_FindVoice(id), gain, milliseconds);
    return;
  }
  CAudioSound* sound = Audio_GetSound(id);
  if (!sound) return;
  if (milliseconds != 0) {
    StartFade(sound->gain, gain, milliseconds, &sound->fadeStartGain, &sound->fadeTargetGain, &sound->fadeStartTime,
              &sound->fadeEndTime);
    return;
  }
  if (gain == sound->gain && sound->fadeEndTime == 0) return;
  sound->gain = gain;
  sound->fadeEndTime = 0;
  Audio_ApplySoundGain(id);
}

float Audio_GetSoundGain(int32_t id) {
  if (Audio_Off()) return 0.0f;
  if (IsVoiceId(id)) {
    const CAudioVoice* voice = Audio_FindVoice(id);
    // This is the voice's own share, without the sound's and the emitter's gain.
    return voice ? voice->gain : 0.0f;
  }
  const CAudioSound* sound = Audio_GetSound(id);
  return sound ? sound->gain : 0.0f;
}

void Audio_TickSoundFades(uint64_t now) {
  // Only the stored gains move here; no source is touched. Audio_TickVoices multiplies them in, so
  // running it afterwards makes the step audible in the same tick.
  for (const std::vector<CAudioSound*>* table : {&g_Audio.sounds, &g_Audio.bufferSounds, &g_Audio.playQueues})
    for (CAudioSound* sound : *table)
      if (sound)
        StepFade(now, &sound->gain, sound->fadeStartGain, sound->fadeTargetGain, sound->fadeStartTime,
                 &sound->fadeEndTime);
}

void Audio_TickVoices(uint64_t now) {
  for (CAudioVoice* voice : g_Audio.voices) {
    if (!voice->active) continue;
    // The request set 1; the first tick makes it 2 and the second 3, which triggers the immediate
    // stop. Should the voice still be active a tick later, the count passes 3 and falls back to 0.
    if (voice->stopCountdown != 0) {
      // A soft stop: silent since the request, stopped on the second tick.
      if (++voice->stopCountdown > 3) voice->stopCountdown = 0;
      else if (voice->stopCountdown == 3) Audio_StopVoice(voice, true);
      // Skipping the rest keeps the gain write below from undoing the silence.
      continue;
    }
    StepFade(now, &voice->gain, voice->fadeStartGain, voice->fadeTargetGain, voice->fadeStartTime,
             &voice->fadeEndTime);
    // Written on every tick, fade or not, so that changes to the sound's or the emitter's gain
    // also reach the source.
    if (voice->sourceIndex >= 0)
      alSourcef(Audio_VoiceSource(voice), AL_GAIN,
                voice->gain * Audio_SoundGainFactor(voice->soundId) * (voice->emitter ? voice->emitter->gain : 1.0f));
  }
}

// ---------------------------------------------------------------------------
// Pitch

void Audio_SetSoundPitch(int32_t id, float pitch) {
  if (Audio_Off()) return;
  if (pitch < kMinPitch) pitch = kMinPitch;
  if (pitch > kMaxPitch) pitch = kMaxPitch;
  if (IsVoiceId(id)) {
    CAudioVoice* voice = Audio_FindVoice(id);
    if (!voice) return;
    voice->pitch = pitch;
    if (voice->sourceIndex >= 0) alSourcef(Audio_VoiceSource(voice), AL_PITCH, pitch);
    return;
  }
  CAudioSound* sound = Audio_GetSound(id);
  if (!sound) return;
  // Kept for later plays, which read it in Audio_PlaySound; the voices already running get it from
  // the loop.
  sound->pitch = pitch;
  for (CAudioVoice* voice : g_Audio.voices)
    if (voice->soundId == id && voice->active && voice->stopCountdown == 0)
      alSourcef(Audio_VoiceSource(voice), AL_PITCH, pitch * (voice->emitter ? voice->emitter->pitch : 1.0f));
}

float Audio_GetSoundPitch(int32_t id) {
  if (Audio_Off()) return 1.0f;
  if (IsVoiceId(id)) {
    const CAudioVoice* voice = Audio_FindVoice(id);
    return voice ? voice->pitch : 1.0f;
  }
  const CAudioSound* sound = Audio_GetSound(id);
  return sound ? sound->pitch : 1.0f;
}

// ---------------------------------------------------------------------------
// Position and length

double Audio_SoundLength(int32_t id) {
  if (Audio_Off()) return -1.0;
  CAudioSound* sound = nullptr;
  if (IsVoiceId(id)) {
    const CAudioVoice* voice = Audio_FindVoice(id);
    sound = voice ? Audio_GetSound(voice->soundId) : nullptr;
  } else {
    sound = Audio_GetSound(id);
  }
  if (!sound) return -1.0;
  // A length above 0 is taken as known. Otherwise it is worked out now and kept in the sound, so
  // the mixer or stream player is normally asked once.
  if (sound->length > 0.0f) return sound->length;
  if (sound->IsOgg()) {
    g_OggAudio.ReadInfo(sound);
  } else if (sound->mixerBuffer > 0) {
    // The presets of -1 fail the test below if a query leaves its value unwritten.
    int32_t size = -1, bits = -1, channels = -1, frequency = -1;
    alGetBufferi(sound->mixerBuffer, AL_SIZE, &size);
    alGetBufferi(sound->mixerBuffer, AL_BITS, &bits);
    alGetBufferi(sound->mixerBuffer, AL_CHANNELS, &channels);
    alGetBufferi(sound->mixerBuffer, AL_FREQUENCY, &frequency);
    // At least 8 bits and one channel keep the divisors above zero. For example, 176400 bytes of
    // 16-bit stereo are 44100 frames, which at 44100 Hz last 1 second. If the test fails, the
    // length stays as it was.
    if (alGetError() == AL_NO_ERROR && size >= 0 && bits >= 8 && channels > 0 && frequency > 0)
      sound->length = static_cast<float>(size / channels / (bits / 8)) / static_cast<float>(frequency);
  }
  return sound->length;
}

void Audio_SetTrackPosition(int32_t id, float seconds) {
  if (Audio_Off()) return;
  if (seconds < 0.0f) seconds = 0.0f;
  if (IsQueueId(id)) {
    g_ReleaseConsole->Output("Error: audio_sound_set_track_position not supported on sound queues.\n");
    return;
  }
  if (id < 0) return;
  if (!IsVoiceId(id)) {
    CAudioSound* sound = Audio_GetSound(id);
    // Sets where later plays begin; voices already running do not move. As seconds is at least 0,
    // a sound whose length comes out as 0 or -1 refuses every position.
    if (sound && seconds < Audio_SoundLength(id)) sound->startPosition = seconds;
    return;
  }
  CAudioVoice* voice = Audio_FindVoice(id);
  if (!voice || !Audio_GetSound(voice->soundId)) return;
  // A stream's source holds only a few buffers, so the stream player has to do the seeking. A
  // sample is moved on its source, if that is playing or paused.
  if (voice->streamed) {
    g_OggAudio.SeekChannel(voice->sourceIndex, seconds);
  } else if (Audio_IsVoicePlaying(voice)) {
    alSourcef(Audio_VoiceSource(voice), AL_SEC_OFFSET, seconds);
    Audio_CheckError("Set track position failed");
  }
}

double Audio_GetTrackPosition(int32_t id) {
  if (Audio_Off()) return 0.0;
  const CAudioVoice* voice = nullptr;
  if (IsVoiceId(id)) {
    voice = Audio_FindVoice(id);
  } else if (IsQueueId(id)) {
    voice = Audio_FindQueueVoice(id);
  } else {
    const CAudioSound* sound = id >= 0 ? Audio_GetSound(id) : nullptr;
    // A sound id answers the start position set for its next play, not the progress of a voice.
    return sound ? sound->startPosition : 0.0;
  }
  CAudioSound* sound = voice ? Audio_GetSound(voice->soundId) : nullptr;
  if (!sound) return 0.0;
  const int32_t source = Audio_VoiceSource(voice);
  if (!sound->IsOgg()) {
    float seconds = 0.0f;
    alGetSourcef(source, AL_SEC_OFFSET, &seconds);
    return seconds;
  }
  // A stream told to stop at once may still be waiting for the player to release it, so its
  // position no longer counts.
  if (voice->stopRequested) return 0.0;
  if (sound->sampleRate == 0) g_OggAudio.ReadInfo(sound);
  float samples = 0.0f;
  alGetSourcef(source, AL_SAMPLE_OFFSET, &samples);
  Audio_CheckError("Audio_GetTrackPos");
  OggChannelInfo channel;
  if (!g_OggAudio.GetChannel(voice->sourceIndex, voice->syncGroup, &channel) || sound->sampleRate < 1) return 0.0;
  // Stream buffers hold 16384 bytes of 16-bit samples.
  const int32_t channels = sound->channels > 0 ? sound->channels : 1;
  // Each sample takes 2 bytes per channel: stereo gives 4096 frames per buffer, mono 8192.
  const double framesPerBuffer = 16384.0 / (channels * 2);
  int32_t processed = 0;
  alGetSourcei(channel.sourceName, AL_BUFFERS_PROCESSED, &processed);
  // Finished buffers, those processed but not yet counted, and the offset in the current one add
  // up to the frames played since the last seek. In stereo at 44100 Hz, 10 finished, 2 processed
  // and 1000 samples make 50152 frames, about 1.14 seconds; a seek to 5 gives about 6.14.
  double position = ((channel.buffersFinished + processed) * framesPerBuffer + samples) / sound->sampleRate +
                    channel.seekSeconds;
  // The count runs on through the repeats of a loop: with a length of 10, a position of 23.5
  // becomes 3.5 when looping and 10 when not.
  if (sound->length > 0.0f && position > sound->length)
    position = voice->looping ? std::fmod(position, double(sound->length)) : double(sound->length);
  return position;
}

int32_t Audio_GetType(int32_t id) {
  if (Audio_Off()) return -1;
  const CAudioSound* sound = Audio_GetSound(id);
  if (!sound) return -1;
  return sound->streamed ? 1 : 0;
}
