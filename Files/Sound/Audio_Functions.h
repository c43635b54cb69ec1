// The script built-ins of both sound systems, registered by InitAudioFunctions
// (Function_Families.h) in their fixed order.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

class CInstance;

// The legacy sound, CD and MCI built-ins (Sound_Functions.cpp).
void F_SoundPlay(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SoundLoop(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SoundStop(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SoundStopAll(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SoundIsPlaying(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SoundVolume(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SoundFade(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SoundPan(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SoundBackgroundTempo(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SoundGlobalVolume(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SoundSetSearchDirectory(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SoundEffect(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Sound3DNoAudioOnly(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CDInit(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CDPresent(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CDNumber(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CDPlaying(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CDPaused(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CDTrack(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CDLength(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CDTrackLength(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CDPosition(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CDTrackPosition(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CDPlay(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CDStop(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CDPause(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CDResume(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CDSetPosition(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CDSetTrackPosition(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CDOpenDoor(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CDCloseDoor(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MCICommand(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// Emitters, the listener, audio groups, buffer sounds, queues, streams, sync
// groups and recording (Audio_FunctionsMore.cpp).
void F_AudioListenerPosition(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioListenerVelocity(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioListenerOrientation(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioEmitterPosition(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioEmitterVelocity(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioEmitterCreate(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioEmitterFree(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioPlaySoundOn(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioPlaySoundAt(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioFalloffSetModel(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioMasterGain(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioEmitterExists(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioEmitterGain(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioEmitterPitch(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioEmitterFalloff(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioEmitterGetGain(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioEmitterGetPitch(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioEmitterGetX(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioEmitterGetVx(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioEmitterGetY(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioEmitterGetVy(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioEmitterGetZ(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioEmitterGetVz(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioListenerSetPosition(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioListenerSetVelocity(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioListenerSetOrientation(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioListenerGetData(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioSetMasterGain(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioGetMasterGain(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioGroupLoad(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioGroupUnload(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioGroupIsLoaded(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioGroupLoadProgress(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioGroupName(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioGroupStopAll(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioGroupSetGain(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioCreateBufferSound(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioFreeBufferSound(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioCreatePlayQueue(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioFreePlayQueue(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioQueueSound(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioStartRecording(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioStopRecording(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioGetRecorderCount(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioGetRecorderInfo(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioSoundGetListenerMask(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioSoundSetListenerMask(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioEmitterGetListenerMask(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioEmitterSetListenerMask(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioGetListenerMask(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioSetListenerMask(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioGetListenerInfo(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioGetListenerCount(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioCreateSyncGroup(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioDestroySyncGroup(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioStartSyncGroup(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioPauseSyncGroup(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioResumeSyncGroup(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioStopSyncGroup(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioPlayInSyncGroup(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioSyncGroupGetTrackPos(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioSyncGroupDebug(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioSyncGroupIsPlaying(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioCreateStream(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioDestroyStream(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// Registers the audio built-ins (called in order by the built-in table).
void InitAudioFunctions();
