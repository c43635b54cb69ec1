// The audio built-ins of positional sound (emitters, the listener, falloff
// and listener masks) and of grouped and script-made sound (audio groups,
// buffer sounds, play queues, streams, sync groups and recording). Each reads
// its arguments and calls one worker; while audio is disabled it does nothing
// and writes no result, except audio_stop_recording.
#include <cstdint>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Sound/Audio_BufferSound.h"
#include "Files/Sound/Audio_Emitter.h"
#include "Files/Sound/Audio_Functions.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Voice.h"

namespace {

// Converts script numbers to the types the audio workers take, and the workers' answers back to
// script reals. Positions, gains and pitches are narrowed from double to float, indices are read
// as 32-bit integers, and yes/no answers become 1.0 or 0.0. Real stores a number in the result,
// while RealKindOnly serves sync group commands that have no number to report. No state is kept
// here: it lives behind the workers and in g_AudioGroups, so call order matters only as far as an
// object must be created or loaded before it is used.
void Real(RValue* result, double value) { RValue_SetReal(result, value); }
// Writes only the flags and the kind, so whatever number the result already held stays in place.
void RealKindOnly(RValue* result) {
  result->flags = 0;
  result->kind = VALUE_REAL;
}

}  // namespace

// The fixed 0 picks the listener, so argument 0 is already the first coordinate.
// F_AudioListenerSetPosition calls the same worker with an index from the script.
TESSARO_BUILTIN(F_AudioListenerPosition) {
  if (Audio_Disabled()) return;
  Audio_ListenerPosition(0, static_cast<float>(Arg_GetReal(args, 0)), static_cast<float>(Arg_GetReal(args, 1)), static_cast<float>(Arg_GetReal(args, 2)));
}

TESSARO_BUILTIN(F_AudioListenerVelocity) {
  if (Audio_Disabled()) return;
  Audio_ListenerVelocity(0, static_cast<float>(Arg_GetReal(args, 0)), static_cast<float>(Arg_GetReal(args, 1)), static_cast<float>(Arg_GetReal(args, 2)));
}

// Six numbers go through in script order after the fixed listener 0. The version with an index
// shifts each of them up by one argument.
TESSARO_BUILTIN(F_AudioListenerOrientation) {
  if (Audio_Disabled()) return;
  Audio_ListenerOrientation(0, static_cast<float>(Arg_GetReal(args, 0)), static_cast<float>(Arg_GetReal(args, 1)), static_cast<float>(Arg_GetReal(args, 2)), static_cast<float>(Arg_GetReal(args, 3)), static_cast<float>(Arg_GetReal(args, 4)), static_cast<float>(Arg_GetReal(args, 5)));
}

TESSARO_BUILTIN(F_AudioEmitterPosition) {
  if (Audio_Disabled()) return;
  Audio_EmitterPosition(Arg_GetInt32(args, 0), static_cast<float>(Arg_GetReal(args, 1)), static_cast<float>(Arg_GetReal(args, 2)), static_cast<float>(Arg_GetReal(args, 3)));
}

TESSARO_BUILTIN(F_AudioEmitterVelocity) {
  if (Audio_Disabled()) return;
  Audio_EmitterVelocity(Arg_GetInt32(args, 0), static_cast<float>(Arg_GetReal(args, 1)), static_cast<float>(Arg_GetReal(args, 2)), static_cast<float>(Arg_GetReal(args, 3)));
}

// The number returned is the emitter index that scripts pass as argument 0 to the other emitter
// built-ins.
TESSARO_BUILTIN(F_AudioEmitterCreate) {
  if (Audio_Disabled()) return;
  Real(result, Audio_CreateEmitter());
}

TESSARO_BUILTIN(F_AudioEmitterFree) {
  if (Audio_Disabled()) return;
  Audio_FreeEmitter(Arg_GetInt32(args, 0));
}

// Argument 3 goes on as a double, without the narrowing to float that positions and gains get.
TESSARO_BUILTIN(F_AudioPlaySoundOn) {
  if (Audio_Disabled()) return;
  Real(result, Audio_PlaySoundOn(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetReal(args, 3)));
}

// Nine arguments in a fixed order: an integer, six floats, an integer and a double. Numeric types
// convert silently in C++, so swapping two of them would still compile; check the order against
// Audio_PlaySoundAt when changing this call.
TESSARO_BUILTIN(F_AudioPlaySoundAt) {
  if (Audio_Disabled()) return;
  Real(result, Audio_PlaySoundAt(Arg_GetInt32(args, 0), static_cast<float>(Arg_GetReal(args, 1)), static_cast<float>(Arg_GetReal(args, 2)), static_cast<float>(Arg_GetReal(args, 3)), static_cast<float>(Arg_GetReal(args, 4)), static_cast<float>(Arg_GetReal(args, 5)), static_cast<float>(Arg_GetReal(args, 6)), Arg_GetInt32(args, 7), Arg_GetReal(args, 8)));
}

TESSARO_BUILTIN(F_AudioFalloffSetModel) {
  if (Audio_Disabled()) return;
  Audio_SetFalloffModel(Arg_GetInt32(args, 0));
}

// Shares its worker with F_AudioSetMasterGain, but always passes index 0.
TESSARO_BUILTIN(F_AudioMasterGain) {
  if (Audio_Disabled()) return;
  Audio_SetMasterGain(0, static_cast<float>(Arg_GetReal(args, 0)));
}

TESSARO_BUILTIN(F_AudioEmitterExists) {
  if (Audio_Disabled()) return;
  Real(result, Audio_EmitterExists(Arg_GetInt32(args, 0)) ? 1.0 : 0.0);
}

TESSARO_BUILTIN(F_AudioEmitterGain) {
  if (Audio_Disabled()) return;
  Audio_EmitterGain(Arg_GetInt32(args, 0), static_cast<float>(Arg_GetReal(args, 1)));
}

TESSARO_BUILTIN(F_AudioEmitterPitch) {
  if (Audio_Disabled()) return;
  Audio_EmitterPitch(Arg_GetInt32(args, 0), static_cast<float>(Arg_GetReal(args, 1)));
}

TESSARO_BUILTIN(F_AudioEmitterFalloff) {
  if (Audio_Disabled()) return;
  Audio_EmitterFalloff(Arg_GetInt32(args, 0), static_cast<float>(Arg_GetReal(args, 1)), static_cast<float>(Arg_GetReal(args, 2)), static_cast<float>(Arg_GetReal(args, 3)));
}

TESSARO_BUILTIN(F_AudioEmitterGetGain) {
  if (Audio_Disabled()) return;
  Real(result, Audio_EmitterGetGain(Arg_GetInt32(args, 0)));
}

TESSARO_BUILTIN(F_AudioEmitterGetPitch) {
  if (Audio_Disabled()) return;
  Real(result, Audio_EmitterGetPitch(Arg_GetInt32(args, 0)));
}

// The worker delivers all three components and each axis getter keeps one: element 0 for x, 1 for
// y and 2 for z. Reading a full position from a script therefore takes three calls. The array has
// no starting values, so the answer rests wholly on what the worker writes.
TESSARO_BUILTIN(F_AudioEmitterGetX) {
  if (Audio_Disabled()) return;
  float v[3];
  Audio_EmitterGetPosition(Arg_GetInt32(args, 0), v);
  Real(result, v[0]);
}

// Works like the position getters, but asks for the velocity; the V in the name is the only sign
// of the difference.
TESSARO_BUILTIN(F_AudioEmitterGetVx) {
  if (Audio_Disabled()) return;
  float v[3];
  Audio_EmitterGetVelocity(Arg_GetInt32(args, 0), v);
  Real(result, v[0]);
}

TESSARO_BUILTIN(F_AudioEmitterGetY) {
  if (Audio_Disabled()) return;
  float v[3];
  Audio_EmitterGetPosition(Arg_GetInt32(args, 0), v);
  Real(result, v[1]);
}

TESSARO_BUILTIN(F_AudioEmitterGetVy) {
  if (Audio_Disabled()) return;
  float v[3];
  Audio_EmitterGetVelocity(Arg_GetInt32(args, 0), v);
  Real(result, v[1]);
}

TESSARO_BUILTIN(F_AudioEmitterGetZ) {
  if (Audio_Disabled()) return;
  float v[3];
  Audio_EmitterGetPosition(Arg_GetInt32(args, 0), v);
  Real(result, v[2]);
}

TESSARO_BUILTIN(F_AudioEmitterGetVz) {
  if (Audio_Disabled()) return;
  float v[3];
  Audio_EmitterGetVelocity(Arg_GetInt32(args, 0), v);
  Real(result, v[2]);
}

TESSARO_BUILTIN(F_AudioListenerSetPosition) {
  if (Audio_Disabled()) return;
  Audio_ListenerPosition(Arg_GetInt32(args, 0), static_cast<float>(Arg_GetReal(args, 1)), static_cast<float>(Arg_GetReal(args, 2)), static_cast<float>(Arg_GetReal(args, 3)));
}

TESSARO_BUILTIN(F_AudioListenerSetVelocity) {
  if (Audio_Disabled()) return;
  Audio_ListenerVelocity(Arg_GetInt32(args, 0), static_cast<float>(Arg_GetReal(args, 1)), static_cast<float>(Arg_GetReal(args, 2)), static_cast<float>(Arg_GetReal(args, 3)));
}

TESSARO_BUILTIN(F_AudioListenerSetOrientation) {
  if (Audio_Disabled()) return;
  Audio_ListenerOrientation(Arg_GetInt32(args, 0), static_cast<float>(Arg_GetReal(args, 1)), static_cast<float>(Arg_GetReal(args, 2)), static_cast<float>(Arg_GetReal(args, 3)), static_cast<float>(Arg_GetReal(args, 4)), static_cast<float>(Arg_GetReal(args, 5)), static_cast<float>(Arg_GetReal(args, 6)));
}

TESSARO_BUILTIN(F_AudioListenerGetData) {
  if (Audio_Disabled()) return;
  Real(result, Audio_ListenerGetData(Arg_GetInt32(args, 0)));
}

TESSARO_BUILTIN(F_AudioSetMasterGain) {
  if (Audio_Disabled()) return;
  Audio_SetMasterGain(Arg_GetInt32(args, 0), static_cast<float>(Arg_GetReal(args, 1)));
}

TESSARO_BUILTIN(F_AudioGetMasterGain) {
  if (Audio_Disabled()) return;
  Real(result, Audio_GetMasterGain(Arg_GetInt32(args, 0)));
}

// The file is read before this returns, so the call can take time; only preparing the sounds is
// left to the load thread. The answer is 0.0 for group 0, an unknown or empty group, a group that
// is not unloaded, or a file that cannot be read or has a bad format.
TESSARO_BUILTIN(F_AudioGroupLoad) {
  if (Audio_Disabled()) return;
  Real(result, AudioGroup_LoadFile(Arg_GetInt32(args, 0)) ? 1.0 : 0.0);
}

// A 1.0 means that unloading has begun. The memory is released later, by
// AudioGroup_PostLoadedEvent, once the group is idle.
TESSARO_BUILTIN(F_AudioGroupUnload) {
  if (Audio_Disabled()) return;
  Real(result, AudioGroup_Unload(Arg_GetInt32(args, 0)) ? 1.0 : 0.0);
}

TESSARO_BUILTIN(F_AudioGroupIsLoaded) {
  if (Audio_Disabled()) return;
  Real(result, g_AudioGroups.IsLoaded(Arg_GetInt32(args, 0)) ? 1.0 : 0.0);
}

// The answer is a percentage from 0 to 100, not a fraction.
TESSARO_BUILTIN(F_AudioGroupLoadProgress) {
  if (Audio_Disabled()) return;
  Real(result, g_AudioGroups.GetProgress(Arg_GetInt32(args, 0)));
}

// An index outside the table gives the text "<undefined>" rather than an empty string, so scripts
// can tell it from a group without a name.
TESSARO_BUILTIN(F_AudioGroupName) {
  if (Audio_Disabled()) return;
  RValue_SetString(result, g_AudioGroups.GetName(Arg_GetInt32(args, 0)));
}

// Stops the voices but leaves the group's state and memory alone, so a loaded group stays loaded.
// F_AudioGroupUnload uses the same worker as its first step towards freeing the group.
TESSARO_BUILTIN(F_AudioGroupStopAll) {
  if (Audio_Disabled()) return;
  Audio_StopGroup(Arg_GetInt32(args, 0));
}

// Sets the gain sound by sound, because Audio_SetSoundGain takes a sound index and not a group.
// The group number is never looked up, so an unknown one simply matches nothing.
TESSARO_BUILTIN(F_AudioGroupSetGain) {
  if (Audio_Disabled()) return;
  const int32_t group = Arg_GetInt32(args, 0);
  const float gain = Arg_GetFloat(args, 1);
  const int32_t time = Arg_GetInt32(args, 2);
  // Walks the whole sound table and filters by group. With sounds 0 to 4 in groups 0, 2, none
  // (null), 2 and 1, a call for group 2 changes sounds 1 and 3.
  for (int32_t i = 0; i < Audio_GetSoundCount(); ++i) {
    const CAudioSound* sound = Audio_GetSound(i);
    // Slots in the table may be null, so the pointer is tested before its group is read.
    if (sound && sound->group == group) Audio_SetSoundGain(i, gain, time);
  }
}

// All six arguments are read as integers and passed in script order; the returned number
// identifies the new sound for F_AudioFreeBufferSound.
TESSARO_BUILTIN(F_AudioCreateBufferSound) {
  if (Audio_Disabled()) return;
  Real(result, Audio_CreateBufferSound(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4), Arg_GetInt32(args, 5)));
}

TESSARO_BUILTIN(F_AudioFreeBufferSound) {
  if (Audio_Disabled()) return;
  Real(result, Audio_FreeBufferSound(Arg_GetInt32(args, 0)));
}

// The returned number identifies the queue for F_AudioFreePlayQueue.
TESSARO_BUILTIN(F_AudioCreatePlayQueue) {
  if (Audio_Disabled()) return;
  Real(result, Audio_CreatePlayQueue(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)));
}

TESSARO_BUILTIN(F_AudioFreePlayQueue) {
  if (Audio_Disabled()) return;
  Real(result, Audio_FreePlayQueue(Arg_GetInt32(args, 0)));
}

TESSARO_BUILTIN(F_AudioQueueSound) {
  if (Audio_Disabled()) return;
  Real(result, Audio_QueueBufferSound(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3)));
}

TESSARO_BUILTIN(F_AudioStartRecording) {
  if (Audio_Disabled()) return;
  Real(result, Audio_StartRecording(Arg_GetInt32(args, 0)));
}

// Calls the worker even while audio is disabled, so Audio_StopRecording has to cope with that
// state itself. Adding the usual early return would leave the result unwritten in that case.
TESSARO_BUILTIN(F_AudioStopRecording) {
  Real(result, Audio_StopRecording(Arg_GetInt32(args, 0)));
}

TESSARO_BUILTIN(F_AudioGetRecorderCount) {
  if (Audio_Disabled()) return;
  Real(result, Audio_GetRecorderCount());
}

TESSARO_BUILTIN(F_AudioGetRecorderInfo) {
  if (Audio_Disabled()) return;
  Real(result, Audio_GetRecorderInfo(Arg_GetInt32(args, 0)));
}

// A double holds every 32-bit integer exactly, so a mask of that width reaches the script without
// losing bits.
TESSARO_BUILTIN(F_AudioSoundGetListenerMask) {
  if (Audio_Disabled()) return;
  Real(result, Audio_GetVoiceListenerMask(Arg_GetInt32(args, 0)));
}

TESSARO_BUILTIN(F_AudioSoundSetListenerMask) {
  if (Audio_Disabled()) return;
  // The mask goes through int64_t because converting a negative or too large double straight to
  // uint32_t is undefined in C++. This way -1 and 4294967295 both give all 32 bits set, and
  // 4294967297 wraps to 1. Reading it as a signed 32-bit integer would not leave room for a mask
  // such as 2147483648.
  Audio_SetVoiceListenerMask(Arg_GetInt32(args, 0), static_cast<uint32_t>(static_cast<int64_t>(Arg_GetReal(args, 1))));
}

TESSARO_BUILTIN(F_AudioEmitterGetListenerMask) {
  if (Audio_Disabled()) return;
  Real(result, Audio_EmitterGetListenerMask(Arg_GetInt32(args, 0)));
}

TESSARO_BUILTIN(F_AudioEmitterSetListenerMask) {
  if (Audio_Disabled()) return;
  // Uses the same two-step conversion as the voice mask, so one script value means the same bits
  // at both levels.
  Audio_EmitterSetListenerMask(Arg_GetInt32(args, 0), static_cast<uint32_t>(static_cast<int64_t>(Arg_GetReal(args, 1))));
}

TESSARO_BUILTIN(F_AudioGetListenerMask) {
  if (Audio_Disabled()) return;
  Real(result, Audio_GetListenerMask());
}

TESSARO_BUILTIN(F_AudioSetListenerMask) {
  if (Audio_Disabled()) return;
  // Takes no index, so the mask is argument 0 here and not argument 1 as in the voice and emitter
  // setters.
  Audio_SetListenerMask(static_cast<uint32_t>(static_cast<int64_t>(Arg_GetReal(args, 0))));
}

TESSARO_BUILTIN(F_AudioGetListenerInfo) {
  if (Audio_Disabled()) return;
  Real(result, Audio_GetListenerInfo(Arg_GetInt32(args, 0)));
}

TESSARO_BUILTIN(F_AudioGetListenerCount) {
  if (Audio_Disabled()) return;
  Real(result, Audio_GetListenerCount());
}

TESSARO_BUILTIN(F_AudioCreateSyncGroup) {
  if (Audio_Disabled()) return;
  // Any integer above zero counts as true; zero and negative numbers count as false.
  Real(result, Audio_CreateSyncGroup(Arg_GetInt32(args, 0) > 0));
}

// This and the start, pause, resume, stop and debug calls have no answer to give, so they only
// mark the result as a real after the worker has run.
TESSARO_BUILTIN(F_AudioDestroySyncGroup) {
  if (Audio_Disabled()) return;
  Audio_DestroySyncGroup(Arg_GetInt32(args, 0));
  RealKindOnly(result);
}

TESSARO_BUILTIN(F_AudioStartSyncGroup) {
  if (Audio_Disabled()) return;
  Audio_StartSyncGroup(Arg_GetInt32(args, 0));
  RealKindOnly(result);
}

TESSARO_BUILTIN(F_AudioPauseSyncGroup) {
  if (Audio_Disabled()) return;
  Audio_PauseSyncGroup(Arg_GetInt32(args, 0));
  RealKindOnly(result);
}

TESSARO_BUILTIN(F_AudioResumeSyncGroup) {
  if (Audio_Disabled()) return;
  Audio_ResumeSyncGroup(Arg_GetInt32(args, 0));
  RealKindOnly(result);
}

TESSARO_BUILTIN(F_AudioStopSyncGroup) {
  if (Audio_Disabled()) return;
  Audio_StopSyncGroup(Arg_GetInt32(args, 0));
  RealKindOnly(result);
}

TESSARO_BUILTIN(F_AudioPlayInSyncGroup) {
  if (Audio_Disabled()) return;
  Real(result, Audio_PlayInSyncGroup(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)));
}

// The worker's number is passed on as it is; what it gives for an unknown group is decided there
// and not checked here.
TESSARO_BUILTIN(F_AudioSyncGroupGetTrackPos) {
  if (Audio_Disabled()) return;
  Real(result, Audio_SyncGroupGetTrackPos(Arg_GetInt32(args, 0)));
}

TESSARO_BUILTIN(F_AudioSyncGroupDebug) {
  if (Audio_Disabled()) return;
  Audio_SyncGroupDebug(Arg_GetInt32(args, 0));
  RealKindOnly(result);
}

// Unlike the sync group commands, this writes a full number, so scripts can test it directly.
TESSARO_BUILTIN(F_AudioSyncGroupIsPlaying) {
  if (Audio_Disabled()) return;
  Real(result, Audio_SyncGroupIsPlaying(Arg_GetInt32(args, 0)) ? 1.0 : 0.0);
}

// The only built-in here that reads a string argument. The number returned is what
// F_AudioDestroyStream takes.
TESSARO_BUILTIN(F_AudioCreateStream) {
  if (Audio_Disabled()) return;
  Real(result, Audio_CreateStream(Arg_GetString(args, 0)));
}

TESSARO_BUILTIN(F_AudioDestroyStream) {
  if (Audio_Disabled()) return;
  Real(result, Audio_DestroyStream(Arg_GetInt32(args, 0)));
}
