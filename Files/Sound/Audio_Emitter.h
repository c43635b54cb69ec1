// Positional sound: emitters (points with their own gain, pitch, falloff and
// listener mask on which voices play), the one listener, and the falloff
// model that selects the mixer's distance attenuation. Emitter indices stay
// valid for the whole run; a freed emitter's slot is handed out again.
#pragma once

#include <cstdint>
#include <vector>

struct CAudioVoice;

struct CAudioEmitter {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float vx = 0.0f, vy = 0.0f, vz = 0.0f;
  bool active = false;
  float referenceDistance = 100.0f;
  float maxDistance = 100000.0f;
  float falloffFactor = 1.0f;
  float gain = 1.0f;
  float pitch = 1.0f;
  uint32_t listenerMask = 1;
  std::vector<CAudioVoice*> voices;  // references only; null when empty

  // Every field to its default, the list emptied, the global listener mask.
  void Reset();
  // Takes the voice into the first null entry or the first with an inactive voice.
  void AddVoice(CAudioVoice* voice);
  void RemoveVoice(const CAudioVoice* voice);
};

struct CAudioListener {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float vx = 0.0f, vy = 0.0f, vz = 0.0f;
  float orientation[6] = {0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 1.0f};  // look-at, up
  float gain = 1.0f;

  // Position, velocity and orientation to the mixer's listener.
  void Apply() const;
  // Stores the master gain and sets the mixer listener's gain.
  void SetGain(float value);
};

// Emitters. Off: audio disabled or the audio system not in use.
int32_t Audio_CreateEmitter();
void Audio_FreeEmitter(int32_t index);
bool Audio_EmitterExists(int32_t index);
void Audio_EmitterPosition(int32_t index, float x, float y, float z);
void Audio_EmitterVelocity(int32_t index, float x, float y, float z);
void Audio_EmitterGain(int32_t index, float gain);
void Audio_EmitterPitch(int32_t index, float pitch);
void Audio_EmitterFalloff(int32_t index, float reference, float maximum, float factor);
float Audio_EmitterGetGain(int32_t index);
float Audio_EmitterGetPitch(int32_t index);
void Audio_EmitterGetPosition(int32_t index, float out[3]);
void Audio_EmitterGetVelocity(int32_t index, float out[3]);
uint32_t Audio_EmitterGetListenerMask(int32_t index);
void Audio_EmitterSetListenerMask(int32_t index, uint32_t mask);
// The emitter at an index, or null (outside the table, empty slot).
CAudioEmitter* Audio_GetEmitter(int32_t index);

// Positional starts: a voice id like Audio_PlaySound, -1 or 0.
int32_t Audio_PlaySoundOn(int32_t emitter, int32_t soundId, int32_t loop, double priority);
int32_t Audio_PlaySoundAt(int32_t soundId, float x, float y, float z, float reference, float maximum, float factor,
                          int32_t loop, double priority);

// Falloff.
void Audio_SetFalloffModel(int32_t model);
// The mixer distance model of the stored model; -1 (logged) for an unknown one.
int32_t Audio_GetDistanceModel();

// The listener (index 0 only).
void Audio_ListenerPosition(int32_t listener, float x, float y, float z);
void Audio_ListenerVelocity(int32_t listener, float x, float y, float z);
void Audio_ListenerOrientation(int32_t listener, float lx, float ly, float lz, float ux, float uy, float uz);
void Audio_SetMasterGain(int32_t listener, float gain);
float Audio_GetMasterGain(int32_t listener);
int32_t Audio_ListenerGetData(int32_t listener);
int32_t Audio_GetListenerInfo(int32_t listener);
int32_t Audio_GetListenerCount();
uint32_t Audio_GetListenerMask();
void Audio_SetListenerMask(uint32_t mask);
uint32_t Audio_GetVoiceListenerMask(int32_t id);
void Audio_SetVoiceListenerMask(int32_t id, uint32_t mask);

// Audio system hooks: the listener made by Audio_Init; the tick's listener
// and emitter steps; every emitter's list cleared before the voices are freed.
void Audio_InitListener();
void Audio_ApplyListener();
void Audio_TickEmitters();
void Audio_ClearEmitterVoices();
// Frees every emitter (program end).
void Audio_FreeEmitters();
