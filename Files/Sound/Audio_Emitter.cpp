// Emitters, the listener and the falloff model: the positional half of the
// audio system. The mixer computes the attenuation from the source
// parameters written here.
#include "Files/Sound/Audio_Emitter.h"

#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_State.h"
#include "Files/Sound/DEVadaVE/AL.h"
#include "Files/Support/Support_DsPools.h"
#include "Platform/Console.h"

namespace {

// Keeps the positional half of the sound state: the table of emitters in g_Audio and this one
// listener. Scripts mostly just store positions, velocities and gains here. Audio_TickEmitters and
// Audio_ApplyListener then carry positions and velocities to the mixer, while pitch, falloff and
// master gain are sent at once. A positional start checks the sound, takes a voice, links it to an
// emitter or to none, writes the source parameters and starts it last. Voice and emitter point at
// each other, so both links must change together, and Audio_ClearEmitterVoices has to cut them
// before voices are freed.
CAudioListener* s_listener = nullptr;

// Indexed by the script's falloff model, so model 2 gives AL_INVERSE_DISTANCE_CLAMPED. The 0 to 6
// range checks in Audio_SetFalloffModel and Audio_GetDistanceModel must match the length of this
// table.
constexpr int32_t kDistanceModels[7] = {AL_NONE,
                                        AL_INVERSE_DISTANCE,
                                        AL_INVERSE_DISTANCE_CLAMPED,
                                        AL_LINEAR_DISTANCE,
                                        AL_LINEAR_DISTANCE_CLAMPED,
                                        AL_EXPONENT_DISTANCE,
                                        AL_EXPONENT_DISTANCE_CLAMPED};

// Audio_GetEmitter also returns freed emitters, whose objects stay in their slots; this variant
// treats those as absent.
CAudioEmitter* ActiveEmitter(int32_t index) {
  CAudioEmitter* emitter = Audio_GetEmitter(index);
  return emitter && emitter->active ? emitter : nullptr;
}

// A voice whose stop countdown is already running does not count, so Audio_FreeEmitter does not
// stop it a second time.
bool Sounding(const CAudioVoice* voice) { return voice->active && voice->stopCountdown == 0 && voice->sourceIndex >= 0; }

// A new voice id and the fields every positional start gives its voice.
void TakeVoice(CAudioVoice* voice, int32_t soundId, int32_t loop, float priority) {
  // The counter moves on with each start, so a reused voice record no longer answers to the id of
  // its previous sound.
  voice->voiceId = ++g_Audio.voiceCounter;
  voice->soundId = soundId;
  // Zero and negative loop values both mean play once.
  voice->looping = loop > 0;
  voice->priority = priority;
  voice->gain = 1.0f;
  voice->fadeEndTime = 0;
}

// The sound of a positional start: null (logged) when missing or not loaded.
CAudioSound* PlayableSound(int32_t soundId) {
  CAudioSound* sound = Audio_GetSound(soundId);
  if (!sound) {
    g_ReleaseConsole->Output("Error: no sound exists for soundid %d\n", soundId);
    return nullptr;
  }
  // A sound record can exist while its audio group is unloaded, so finding the record is not
  // enough to start it.
  if (!g_AudioGroups.IsLoaded(sound->group)) {
    g_ReleaseConsole->Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->group);
    return nullptr;
  }
  return sound;
}

// Reading alGetError also clears it. A call before a start therefore reports leftovers from
// earlier work and keeps them from being blamed on the new sound.
void LogPending(const char* format) {
  const int32_t error = alGetError();
  if (error != AL_NO_ERROR) g_ReleaseConsole->Output(format, error);
}

}  // namespace

// ---------------------------------------------------------------------------
// Records

void CAudioEmitter::Reset() {
  *this = CAudioEmitter();
  // The member default is 1, so the global mask has to be written after the assignment above, or
  // emitters would ignore Audio_SetListenerMask.
  listenerMask = g_Audio.listenerMask;
}

// Reuses entries so the list grows only when each entry holds an active voice. The caller sets
// voice->emitter itself and must first remove the voice from this list, or it could be listed
// twice.
void CAudioEmitter::AddVoice(CAudioVoice* voice) {
  for (CAudioVoice*& entry : voices)
    if (!entry || !entry->active) {
      // The displaced voice must lose its back pointer, or it would still name an emitter that no
      // longer lists it.
      if (entry) entry->emitter = nullptr;
      entry = voice;
      return;
    }
  voices.push_back(voice);
}

// Nulls the entry instead of erasing it, so the other entries keep their places; code that walks
// the list has to skip nulls.
void CAudioEmitter::RemoveVoice(const CAudioVoice* voice) {
  for (CAudioVoice*& entry : voices)
    if (entry == voice) entry = nullptr;
}

// Errors are read after each call so that the message names the property that failed. The gain is
// not part of this step, since SetGain sends it directly.
void CAudioListener::Apply() const {
  alListener3f(AL_POSITION, x, y, z);
  int32_t error = alGetError();
  if (error != AL_NO_ERROR) g_ReleaseConsole->Output("Error setting listener position %d\n", error);
  alListener3f(AL_VELOCITY, vx, vy, vz);
  error = alGetError();
  if (error != AL_NO_ERROR) g_ReleaseConsole->Output("Error setting listener velocity %d\n", error);
  alListenerfv(AL_ORIENTATION, orientation);
  error = alGetError();
  if (error != AL_NO_ERROR) g_ReleaseConsole->Output("Error setting listener orientation %d\n", error);
}

void CAudioListener::SetGain(float value) {
  gain = value;
  alListenerf(AL_GAIN, value);
}

// ---------------------------------------------------------------------------
// Emitters

CAudioEmitter* Audio_GetEmitter(int32_t index) {
  // The negative test must come before the cast to size_t, which would turn -1 into a huge index.
  if (index < 0 || index >= static_cast<int32_t>(g_Audio.emitters.size())) return nullptr;
  return g_Audio.emitters[static_cast<size_t>(index)];
}

int32_t Audio_CreateEmitter() {
  if (Audio_Off()) return -1;
  // The lowest inactive slot wins, so a freed index soon comes back for a new emitter, and a
  // script that kept the old index then addresses the new one.
  for (size_t i = 0; i < g_Audio.emitters.size(); ++i) {
    CAudioEmitter*& slot = g_Audio.emitters[i];
    if (!slot) slot = new CAudioEmitter();
    if (slot->active) continue;
    slot->Reset();
    slot->active = true;
    return static_cast<int32_t>(i);
  }
  const size_t first = g_Audio.emitters.size();
  // Grows by eight null slots and fills just the first: with 8 active emitters the table becomes
  // 16 long and index 8 is returned. Slots 9 to 15 get their objects when the loop above reaches
  // them. Only pointers move in the resize, so voice->emitter stays valid.
  g_Audio.emitters.resize(first + 8, nullptr);
  CAudioEmitter* emitter = new CAudioEmitter();
  g_Audio.emitters[first] = emitter;
  emitter->Reset();
  emitter->active = true;
  return static_cast<int32_t>(first);
}

void Audio_FreeEmitter(int32_t index) {
  if (Audio_Off()) return;
  CAudioEmitter* emitter = Audio_GetEmitter(index);
  if (!emitter) return;
  for (CAudioVoice* voice : emitter->voices)
    if (voice && Sounding(voice)) Audio_StopSound(voice->voiceId);
  // The object is kept, not deleted, so voices that still point to it do not dangle;
  // Audio_CreateEmitter resets it when the slot is reused.
  emitter->active = false;
}

bool Audio_EmitterExists(int32_t index) {
  if (Audio_Disabled()) return false;
  return ActiveEmitter(index) != nullptr;
}

// Only stores the point; playing voices follow at the next Audio_TickEmitters, and new ones read
// it when they start.
void Audio_EmitterPosition(int32_t index, float x, float y, float z) {
  if (Audio_Off()) return;
  if (CAudioEmitter* e = Audio_GetEmitter(index)) {
    e->x = x;
    e->y = y;
    e->z = z;
  }
}

void Audio_EmitterVelocity(int32_t index, float x, float y, float z) {
  if (Audio_Off()) return;
  if (CAudioEmitter* e = Audio_GetEmitter(index)) {
    e->vx = x;
    e->vy = y;
    e->vz = z;
  }
}

void Audio_EmitterGain(int32_t index, float gain) {
  // Written as a negated comparison so that NaN is rejected along with negative values.
  if (Audio_Off() || !(gain >= 0.0f)) return;
  // Sources that are already playing are not touched here; Audio_PlaySoundOn multiplies the value
  // in at the next start.
  if (CAudioEmitter* e = Audio_GetEmitter(index)) e->gain = gain;
}

void Audio_EmitterPitch(int32_t index, float pitch) {
  if (Audio_Off() || !(pitch >= 0.0f)) return;
  CAudioEmitter* e = Audio_GetEmitter(index);
  if (!e) return;
  e->pitch = pitch;
  for (CAudioVoice* voice : e->voices) {
    if (!voice || !Sounding(voice)) continue;
    const CAudioSound* sound = Audio_GetSound(voice->soundId);
    // Emitter and sound pitch multiply, as in Audio_PlaySoundOn: an emitter at 2.0 with a sound at
    // 0.5 plays at 1.0.
    if (sound) alSourcef(Audio_VoiceSource(voice), AL_PITCH, pitch * sound->pitch);
  }
}

// Stores the values for later starts and also sends them to voices now playing, because the tick
// refreshes only position and velocity. The values are taken as given, without a range check.
void Audio_EmitterFalloff(int32_t index, float reference, float maximum, float factor) {
  if (Audio_Off()) return;
  CAudioEmitter* e = Audio_GetEmitter(index);
  if (!e) return;
  e->referenceDistance = reference;
  e->maxDistance = maximum;
  e->falloffFactor = factor;
  for (CAudioVoice* voice : e->voices) {
    if (!voice || !Audio_IsVoicePlaying(voice)) continue;
    const int32_t source = Audio_VoiceSource(voice);
    alSourcef(source, AL_MAX_DISTANCE, maximum);
    alSourcef(source, AL_REFERENCE_DISTANCE, reference);
    alSourcef(source, AL_ROLLOFF_FACTOR, factor);
    if (alGetError() != AL_NO_ERROR) g_ReleaseConsole->Output("Error updating emitter\n");
  }
}

float Audio_EmitterGetGain(int32_t index) {
  const CAudioEmitter* e = Audio_Off() ? nullptr : Audio_GetEmitter(index);
  return e ? e->gain : 0.0f;
}

float Audio_EmitterGetPitch(int32_t index) {
  const CAudioEmitter* e = Audio_Off() ? nullptr : Audio_GetEmitter(index);
  // An absent emitter reports 1.0, the neutral pitch, where the gain getter reports 0.
  return e ? e->pitch : 1.0f;
}

void Audio_EmitterGetPosition(int32_t index, float out[3]) {
  const CAudioEmitter* e = Audio_Off() ? nullptr : Audio_GetEmitter(index);
  out[0] = e ? e->x : 0.0f;
  out[1] = e ? e->y : 0.0f;
  out[2] = e ? e->z : 0.0f;
}

void Audio_EmitterGetVelocity(int32_t index, float out[3]) {
  const CAudioEmitter* e = Audio_Off() ? nullptr : Audio_GetEmitter(index);
  out[0] = e ? e->vx : 0.0f;
  out[1] = e ? e->vy : 0.0f;
  out[2] = e ? e->vz : 0.0f;
}

uint32_t Audio_EmitterGetListenerMask(int32_t index) {
  const CAudioEmitter* e = Audio_Off() ? nullptr : Audio_GetEmitter(index);
  return e ? e->listenerMask : 1u;
}

void Audio_EmitterSetListenerMask(int32_t index, uint32_t mask) {
  if (Audio_Off()) return;
  if (CAudioEmitter* e = Audio_GetEmitter(index)) e->listenerMask = mask;
}

// ---------------------------------------------------------------------------
// Positional starts

int32_t Audio_PlaySoundOn(int32_t index, int32_t soundId, int32_t loop, double priority) {
  if (Audio_Off()) return -1;
  LogPending("Error prior to playing sample 2 %d\n");
  if (index < 0 || index >= static_cast<int32_t>(g_Audio.emitters.size())) return -1;
  CAudioEmitter* emitter = ActiveEmitter(index);
  if (!emitter) {
    g_ReleaseConsole->Output("Audio_PlaySound Attempting to play sound on inactive emitter %d\n", index);
    return -1;
  }
  CAudioSound* sound = PlayableSound(soundId);
  // Checked before Audio_AllocVoice, so a bad sound id does not take a voice from the pool.
  if (!sound) return 0;
  const float level = static_cast<float>(priority);
  CAudioVoice* voice = Audio_AllocVoice(soundId, level);
  if (!voice) return -1;
  TakeVoice(voice, soundId, loop, level);
  // A recycled voice may still be listed by its former emitter, whose tick would go on moving the
  // source to the wrong place.
  if (voice->emitter && voice->emitter != emitter) voice->emitter->RemoveVoice(voice);
  voice->emitter = emitter;
  // A copy taken at the start: a later Audio_EmitterSetListenerMask does not change this voice.
  voice->listenerMask = emitter->listenerMask;
  // Clears an old entry for the same voice. Otherwise AddVoice could list it twice, or find it
  // still inactive and null the emitter pointer set just above.
  emitter->RemoveVoice(voice);
  emitter->AddVoice(voice);

  LogPending("Error prior to playing sample %d\n");
  const int32_t source = Audio_VoiceSource(voice);
  // With the flag at 0 the position is a point in the world, not an offset from the listener.
  alSourcei(source, AL_SOURCE_RELATIVE, 0);
  alSourcef(source, AL_MAX_DISTANCE, emitter->maxDistance);
  alSourcei(source, AL_DISTANCE_MODEL, Audio_GetDistanceModel());
  // Gains multiply: a sound at 0.5 on an emitter at 0.5 starts at 0.25, before the mixer applies
  // distance.
  alSourcef(source, AL_GAIN, sound->gain * emitter->gain);
  alSourcef(source, AL_PITCH, emitter->pitch * sound->pitch);
  alSourcef(source, AL_REFERENCE_DISTANCE, emitter->referenceDistance);
  alSourcef(source, AL_ROLLOFF_FACTOR, emitter->falloffFactor);
  alSource3f(source, AL_POSITION, emitter->x, emitter->y, emitter->z);
  alSource3f(source, AL_VELOCITY, emitter->vx, emitter->vy, emitter->vz);
  // Started only after the source is set up, so the first samples already have the right place,
  // gain and pitch.
  Audio_StartVoice(sound, voice);
  LogPending("Error playing sample %d\n");
  return voice->voiceId;
}

int32_t Audio_PlaySoundAt(int32_t soundId, float x, float y, float z, float reference, float maximum, float factor,
                          int32_t loop, double priority) {
  if (Audio_Off()) return -1;
  CAudioSound* sound = PlayableSound(soundId);
  if (!sound) return 0;
  const float level = static_cast<float>(priority);
  CAudioVoice* voice = Audio_AllocVoice(soundId, level);
  if (!voice) return -1;
  TakeVoice(voice, soundId, loop, level);
  // A voice taken over from an emitter must be unlinked, or Audio_TickEmitters would overwrite the
  // fixed position given here.
  if (voice->emitter) {
    voice->emitter->RemoveVoice(voice);
    voice->emitter = nullptr;
  }
  if (alGetError() != AL_NO_ERROR) g_ReleaseConsole->Output("Error prior to playing sample\n");
  const int32_t source = Audio_VoiceSource(voice);
  alSourcei(source, AL_SOURCE_RELATIVE, 0);
  alSourcef(source, AL_GAIN, sound->gain);
  alSourcef(source, AL_PITCH, sound->pitch);
  if (alGetError() != AL_NO_ERROR) g_ReleaseConsole->Output("Error setting sample buffer\n");
  alSourcef(source, AL_MAX_DISTANCE, maximum);
  alSourcei(source, AL_DISTANCE_MODEL, Audio_GetDistanceModel());
  if (alGetError() != AL_NO_ERROR) g_ReleaseConsole->Output("Error playing sample\n");
  alSourcef(source, AL_REFERENCE_DISTANCE, reference);
  alSourcef(source, AL_ROLLOFF_FACTOR, factor);
  alSource3f(source, AL_POSITION, x, y, z);
  alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
  if (alGetError() != AL_NO_ERROR) g_ReleaseConsole->Output("Error updating sample position\n");
  Audio_StartVoice(sound, voice);
  return voice->voiceId;
}

// ---------------------------------------------------------------------------
// Falloff

void Audio_SetFalloffModel(int32_t model) {
  if (Audio_Disabled()) return;
  // Stored even when out of range; the mixer then keeps its previous model, and
  // Audio_GetDistanceModel logs and returns -1 at later positional starts.
  g_Audio.falloffModel = model;
  if (model >= 0 && model <= 6) alDistanceModel(kDistanceModels[model]);
  else g_ReleaseConsole->Output("Attempting to set audio falloff to unknown model\n");
}

int32_t Audio_GetDistanceModel() {
  const int32_t model = g_Audio.falloffModel;
  if (model >= 0 && model <= 6) return kDistanceModels[model];
  g_ReleaseConsole->Output("Audio falloff is an unknown model\n");
  return -1;
}

// ---------------------------------------------------------------------------
// Listener

void Audio_InitListener() {
  if (!s_listener) s_listener = new CAudioListener();
  *s_listener = CAudioListener();
  // Look-at vector first, then up: facing along +z with +y up. This replaces the different default
  // in CAudioListener and reaches the mixer with Audio_ApplyListener.
  const float orientation[6] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
  for (int i = 0; i < 6; ++i) s_listener->orientation[i] = orientation[i];
}

void Audio_ApplyListener() {
  if (s_listener) s_listener->Apply();
}

void Audio_ListenerPosition(int32_t listener, float x, float y, float z) {
  if (listener != 0 || !s_listener) return;
  s_listener->x = x;
  s_listener->y = y;
  s_listener->z = z;
}

void Audio_ListenerVelocity(int32_t listener, float x, float y, float z) {
  if (listener != 0 || !s_listener) return;
  s_listener->vx = x;
  s_listener->vy = y;
  s_listener->vz = z;
}

void Audio_ListenerOrientation(int32_t listener, float lx, float ly, float lz, float ux, float uy, float uz) {
  if (listener != 0 || !s_listener) return;
  const float values[6] = {lx, ly, lz, ux, uy, uz};
  for (int i = 0; i < 6; ++i) s_listener->orientation[i] = values[i];
}

void Audio_SetMasterGain(int32_t listener, float gain) {
  if (Audio_Off() || listener != 0 || !s_listener) return;
  // Negative gains become silence, so -0.5 is stored and sent as 0.
  s_listener->SetGain(gain < 0.0f ? 0.0f : gain);
}

float Audio_GetMasterGain(int32_t listener) { return listener == 0 && s_listener ? s_listener->gain : 0.0f; }

int32_t Audio_ListenerGetData(int32_t listener) {
  if (listener != 0 || !s_listener) return -1;
  const CAudioListener& l = *s_listener;
  const float* o = l.orientation;
  // Each entry is a key, a number and a string, with nullptr where there is no string. The leading
  // count must equal the number of such triples, here 12.
  return DsMap_CreateWithPairs(12, "x", double(l.x), nullptr, "y", double(l.y), nullptr, "z", double(l.z), nullptr,
                               "vx", double(l.vx), nullptr, "vy", double(l.vy), nullptr, "vz", double(l.vz), nullptr,
                               "lookat_x", double(o[0]), nullptr, "lookat_y", double(o[1]), nullptr, "lookat_z",
                               double(o[2]), nullptr, "up_x", double(o[3]), nullptr, "up_y", double(o[4]), nullptr,
                               "up_z", double(o[5]), nullptr);
}

int32_t Audio_GetListenerInfo(int32_t listener) {
  if (listener != 0) return -1;
  return DsMap_CreateWithPairs(3, "name", 0.0, "default", "mask", 1.0, nullptr, "index", 0.0, nullptr);
}

int32_t Audio_GetListenerCount() { return 1; }
uint32_t Audio_GetListenerMask() { return g_Audio.listenerMask; }
// Existing emitters keep their masks; the new value is copied when CAudioEmitter::Reset prepares a
// slot.
void Audio_SetListenerMask(uint32_t mask) { g_Audio.listenerMask = mask; }

uint32_t Audio_GetVoiceListenerMask(int32_t id) {
  if (Audio_Off() || id < AUDIO_VOICE_BASE) return 1u;
  const CAudioVoice* voice = Audio_FindVoice(id);
  return voice ? voice->listenerMask : 1u;
}

void Audio_SetVoiceListenerMask(int32_t id, uint32_t mask) {
  if (Audio_Off() || id < AUDIO_VOICE_BASE) return;
  CAudioVoice* voice = Audio_FindVoice(id);
  if (!voice) return;
  voice->listenerMask = mask;
  // Sent to the source at once, because the emitter tick does not refresh masks.
  alSourceListenerMask(Audio_VoiceSource(voice), mask);
}

// ---------------------------------------------------------------------------
// Tick and teardown

void Audio_TickEmitters() {
  for (CAudioEmitter* emitter : g_Audio.emitters) {
    if (!emitter || !emitter->active) continue;
    // Taken by reference so that the release at the end of the loop body can null the list entry
    // itself.
    for (CAudioVoice*& voice : emitter->voices) {
      if (!voice) continue;
      const CAudioSound* sound = voice->active ? Audio_GetSound(voice->soundId) : nullptr;
      bool sounding = false;
      if (sound) {
        if (sound->IsOgg()) {
          // For Ogg sounds the source state is not asked; the link lasts as long as the voice is
          // active.
          sounding = true;
        } else {
          // Preset so that a failed query counts as not sounding. A paused source does count,
          // which lets it keep its emitter until it resumes.
          int32_t state = AL_INITIAL;
          alGetSourcei(Audio_VoiceSource(voice), AL_SOURCE_STATE, &state);
          sounding = state == AL_PLAYING || state == AL_PAUSED;
        }
      }
      if (sounding) {
        const int32_t source = Audio_VoiceSource(voice);
        alSource3f(source, AL_POSITION, emitter->x, emitter->y, emitter->z);
        alSource3f(source, AL_VELOCITY, emitter->vx, emitter->vy, emitter->vz);
        if (alGetError() != AL_NO_ERROR) g_ReleaseConsole->Output("Error updating emitter\n");
        continue;
      }
      // The sound has ended or is gone: the voice is freed for reuse and unlinked on both sides.
      // The entry must be nulled last, since voice is the entry and the lines above still read
      // through it.
      voice->active = false;
      voice->stopCountdown = 0;
      voice->stopRequested = false;
      voice->emitter = nullptr;
      voice = nullptr;
    }
  }
}

// Cuts the links from both sides, so neither a list nor a voice is left with a pointer to a freed
// object.
void Audio_ClearEmitterVoices() {
  for (CAudioEmitter* emitter : g_Audio.emitters)
    if (emitter) emitter->voices.clear();
  for (CAudioVoice* voice : g_Audio.voices) voice->emitter = nullptr;
}

void Audio_FreeEmitters() {
  for (CAudioEmitter* emitter : g_Audio.emitters) delete emitter;
  g_Audio.emitters.clear();
}

int32_t Audio_CountEmitters() {
  int32_t n = 0;
  // Counts allocated objects, including freed emitters waiting for reuse: after one create and one
  // free in an empty table the result is still 1.
  for (const CAudioEmitter* emitter : g_Audio.emitters)
    if (emitter) ++n;
  return n;
}
