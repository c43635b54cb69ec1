// The audio built-ins of positional sound (emitters, the listener, falloff
// and listener masks) and of grouped and script-made sound (audio groups,
// buffer sounds, play queues, streams, sync groups and recording). Each reads
// its arguments and calls one worker; while audio is disabled it does nothing
// and writes no result, except audio_stop_recording.
#include <cstdint>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/RefString.h"
#include "Files/Sound/Audio_BufferSound.h"
#include "Files/Sound/Audio_Emitter.h"
#include "Files/Sound/Audio_Functions.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Voice.h"

namespace {

void Real(RValue* result, double value) { RValue_SetReal(result, value); }
void RealKindOnly(RValue* result) {
  result->flags = 0;
  result->kind = VALUE_REAL;
}

}  // namespace

void F_AudioListenerPosition(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Audio_ListenerPosition(0, static_cast<float>(Arg_GetReal(args, 0)), static_cast<float>(Arg_GetReal(args, 1)), static_cast<float>(Arg_GetReal(args, 2)));
}

void F_AudioListenerVelocity(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Audio_ListenerVelocity(0, static_cast<float>(Arg_GetReal(args, 0)), static_cast<float>(Arg_GetReal(args, 1)), static_cast<float>(Arg_GetReal(args, 2)));
}

void F_AudioListenerOrientation(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Audio_ListenerOrientation(0, static_cast<float>(Arg_GetReal(args, 0)), static_cast<float>(Arg_GetReal(args, 1)), static_cast<float>(Arg_GetReal(args, 2)), static_cast<float>(Arg_GetReal(args, 3)), static_cast<float>(Arg_GetReal(args, 4)), static_cast<float>(Arg_GetReal(args, 5)));
}

void F_AudioEmitterPosition(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Audio_EmitterPosition(Arg_GetInt32(args, 0), static_cast<float>(Arg_GetReal(args, 1)), static_cast<float>(Arg_GetReal(args, 2)), static_cast<float>(Arg_GetReal(args, 3)));
}

void F_AudioEmitterVelocity(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Audio_EmitterVelocity(Arg_GetInt32(args, 0), static_cast<float>(Arg_GetReal(args, 1)), static_cast<float>(Arg_GetReal(args, 2)), static_cast<float>(Arg_GetReal(args, 3)));
}

void F_AudioEmitterCreate(RValue* result, CInstance*, CInstance*, int32_t, RValue* ) {
  if (Audio_Disabled()) return;
  Real(result, Audio_CreateEmitter());
}

void F_AudioEmitterFree(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Audio_FreeEmitter(Arg_GetInt32(args, 0));
}

void F_AudioPlaySoundOn(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Real(result, Audio_PlaySoundOn(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetReal(args, 3)));
}

void F_AudioPlaySoundAt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Real(result, Audio_PlaySoundAt(Arg_GetInt32(args, 0), static_cast<float>(Arg_GetReal(args, 1)), static_cast<float>(Arg_GetReal(args, 2)), static_cast<float>(Arg_GetReal(args, 3)), static_cast<float>(Arg_GetReal(args, 4)), static_cast<float>(Arg_GetReal(args, 5)), static_cast<float>(Arg_GetReal(args, 6)), Arg_GetInt32(args, 7), Arg_GetReal(args, 8)));
}

void F_AudioFalloffSetModel(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Audio_SetFalloffModel(Arg_GetInt32(args, 0));
}

void F_AudioMasterGain(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Audio_SetMasterGain(0, static_cast<float>(Arg_GetReal(args, 0)));
}

void F_AudioEmitterExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Real(result, Audio_EmitterExists(Arg_GetInt32(args, 0)) ? 1.0 : 0.0);
}

void F_AudioEmitterGain(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Audio_EmitterGain(Arg_GetInt32(args, 0), static_cast<float>(Arg_GetReal(args, 1)));
}

void F_AudioEmitterPitch(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Audio_EmitterPitch(Arg_GetInt32(args, 0), static_cast<float>(Arg_GetReal(args, 1)));
}

void F_AudioEmitterFalloff(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Audio_EmitterFalloff(Arg_GetInt32(args, 0), static_cast<float>(Arg_GetReal(args, 1)), static_cast<float>(Arg_GetReal(args, 2)), static_cast<float>(Arg_GetReal(args, 3)));
}

void F_AudioEmitterGetGain(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Real(result, Audio_EmitterGetGain(Arg_GetInt32(args, 0)));
}

void F_AudioEmitterGetPitch(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Real(result, Audio_EmitterGetPitch(Arg_GetInt32(args, 0)));
}

void F_AudioEmitterGetX(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  float v[3];
  Audio_EmitterGetPosition(Arg_GetInt32(args, 0), v);
  Real(result, v[0]);
}

void F_AudioEmitterGetVx(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  float v[3];
  Audio_EmitterGetVelocity(Arg_GetInt32(args, 0), v);
  Real(result, v[0]);
}

void F_AudioEmitterGetY(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  float v[3];
  Audio_EmitterGetPosition(Arg_GetInt32(args, 0), v);
  Real(result, v[1]);
}

void F_AudioEmitterGetVy(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  float v[3];
  Audio_EmitterGetVelocity(Arg_GetInt32(args, 0), v);
  Real(result, v[1]);
}

void F_AudioEmitterGetZ(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  float v[3];
  Audio_EmitterGetPosition(Arg_GetInt32(args, 0), v);
  Real(result, v[2]);
}

void F_AudioEmitterGetVz(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  float v[3];
  Audio_EmitterGetVelocity(Arg_GetInt32(args, 0), v);
  Real(result, v[2]);
}

void F_AudioListenerSetPosition(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Audio_ListenerPosition(Arg_GetInt32(args, 0), static_cast<float>(Arg_GetReal(args, 1)), static_cast<float>(Arg_GetReal(args, 2)), static_cast<float>(Arg_GetReal(args, 3)));
}

void F_AudioListenerSetVelocity(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Audio_ListenerVelocity(Arg_GetInt32(args, 0), static_cast<float>(Arg_GetReal(args, 1)), static_cast<float>(Arg_GetReal(args, 2)), static_cast<float>(Arg_GetReal(args, 3)));
}

void F_AudioListenerSetOrientation(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Audio_ListenerOrientation(Arg_GetInt32(args, 0), static_cast<float>(Arg_GetReal(args, 1)), static_cast<float>(Arg_GetReal(args, 2)), static_cast<float>(Arg_GetReal(args, 3)), static_cast<float>(Arg_GetReal(args, 4)), static_cast<float>(Arg_GetReal(args, 5)), static_cast<float>(Arg_GetReal(args, 6)));
}

void F_AudioListenerGetData(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Real(result, Audio_ListenerGetData(Arg_GetInt32(args, 0)));
}

void F_AudioSetMasterGain(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Audio_SetMasterGain(Arg_GetInt32(args, 0), static_cast<float>(Arg_GetReal(args, 1)));
}

void F_AudioGetMasterGain(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Real(result, Audio_GetMasterGain(Arg_GetInt32(args, 0)));
}

void F_AudioGroupLoad(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Real(result, AudioGroup_LoadFile(Arg_GetInt32(args, 0)) ? 1.0 : 0.0);
}

void F_AudioGroupUnload(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Real(result, AudioGroup_Unload(Arg_GetInt32(args, 0)) ? 1.0 : 0.0);
}

void F_AudioGroupIsLoaded(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Real(result, g_AudioGroups.IsLoaded(Arg_GetInt32(args, 0)) ? 1.0 : 0.0);
}

void F_AudioGroupLoadProgress(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Real(result, g_AudioGroups.GetProgress(Arg_GetInt32(args, 0)));
}

void F_AudioGroupName(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  RValue_SetString(result, g_AudioGroups.GetName(Arg_GetInt32(args, 0)));
}

void F_AudioGroupStopAll(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Audio_StopGroup(Arg_GetInt32(args, 0));
}

void F_AudioGroupSetGain(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  const int32_t group = Arg_GetInt32(args, 0);
  const float gain = Arg_GetFloat(args, 1);
  const int32_t time = Arg_GetInt32(args, 2);
  for (int32_t i = 0; i < Audio_GetSoundCount(); ++i) {
    const CAudioSound* sound = Audio_GetSound(i);
    if (sound && sound->group == group) Audio_SetSoundGain(i, gain, time);
  }
}

void F_AudioCreateBufferSound(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Real(result, Audio_CreateBufferSound(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4), Arg_GetInt32(args, 5)));
}

void F_AudioFreeBufferSound(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Real(result, Audio_FreeBufferSound(Arg_GetInt32(args, 0)));
}

void F_AudioCreatePlayQueue(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Real(result, Audio_CreatePlayQueue(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)));
}

void F_AudioFreePlayQueue(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Real(result, Audio_FreePlayQueue(Arg_GetInt32(args, 0)));
}

void F_AudioQueueSound(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Real(result, Audio_QueueBufferSound(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3)));
}

void F_AudioStartRecording(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Real(result, Audio_StartRecording(Arg_GetInt32(args, 0)));
}

void F_AudioStopRecording(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Real(result, Audio_StopRecording(Arg_GetInt32(args, 0)));
}

void F_AudioGetRecorderCount(RValue* result, CInstance*, CInstance*, int32_t, RValue* ) {
  if (Audio_Disabled()) return;
  Real(result, Audio_GetRecorderCount());
}

void F_AudioGetRecorderInfo(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Real(result, Audio_GetRecorderInfo(Arg_GetInt32(args, 0)));
}

void F_AudioSoundGetListenerMask(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Real(result, Audio_GetVoiceListenerMask(Arg_GetInt32(args, 0)));
}

void F_AudioSoundSetListenerMask(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Audio_SetVoiceListenerMask(Arg_GetInt32(args, 0), static_cast<uint32_t>(static_cast<int64_t>(Arg_GetReal(args, 1))));
}

void F_AudioEmitterGetListenerMask(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Real(result, Audio_EmitterGetListenerMask(Arg_GetInt32(args, 0)));
}

void F_AudioEmitterSetListenerMask(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Audio_EmitterSetListenerMask(Arg_GetInt32(args, 0), static_cast<uint32_t>(static_cast<int64_t>(Arg_GetReal(args, 1))));
}

void F_AudioGetListenerMask(RValue* result, CInstance*, CInstance*, int32_t, RValue* ) {
  if (Audio_Disabled()) return;
  Real(result, Audio_GetListenerMask());
}

void F_AudioSetListenerMask(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Audio_SetListenerMask(static_cast<uint32_t>(static_cast<int64_t>(Arg_GetReal(args, 0))));
}

void F_AudioGetListenerInfo(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Real(result, Audio_GetListenerInfo(Arg_GetInt32(args, 0)));
}

void F_AudioGetListenerCount(RValue* result, CInstance*, CInstance*, int32_t, RValue* ) {
  if (Audio_Disabled()) return;
  Real(result, Audio_GetListenerCount());
}

void F_AudioCreateSyncGroup(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Real(result, Audio_CreateSyncGroup(Arg_GetInt32(args, 0) > 0));
}

void F_AudioDestroySyncGroup(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Audio_DestroySyncGroup(Arg_GetInt32(args, 0));
  RealKindOnly(result);
}

void F_AudioStartSyncGroup(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Audio_StartSyncGroup(Arg_GetInt32(args, 0));
  RealKindOnly(result);
}

void F_AudioPauseSyncGroup(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Audio_PauseSyncGroup(Arg_GetInt32(args, 0));
  RealKindOnly(result);
}

void F_AudioResumeSyncGroup(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Audio_ResumeSyncGroup(Arg_GetInt32(args, 0));
  RealKindOnly(result);
}

void F_AudioStopSyncGroup(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Audio_StopSyncGroup(Arg_GetInt32(args, 0));
  RealKindOnly(result);
}

void F_AudioPlayInSyncGroup(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Real(result, Audio_PlayInSyncGroup(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)));
}

void F_AudioSyncGroupGetTrackPos(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Real(result, Audio_SyncGroupGetTrackPos(Arg_GetInt32(args, 0)));
}

void F_AudioSyncGroupDebug(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Audio_SyncGroupDebug(Arg_GetInt32(args, 0));
  RealKindOnly(result);
}

void F_AudioSyncGroupIsPlaying(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Real(result, Audio_SyncGroupIsPlaying(Arg_GetInt32(args, 0)) ? 1.0 : 0.0);
}

void F_AudioCreateStream(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Real(result, Audio_CreateStream(Arg_GetString(args, 0)));
}

void F_AudioDestroyStream(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Audio_Disabled()) return;
  Real(result, Audio_DestroyStream(Arg_GetInt32(args, 0)));
}
