// The script built-ins of both sound systems, registered by InitAudioFunctions
// (Function_Families.h) in their fixed order.
#pragma once

#include <cstdint>

#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"

// Declares the functions that scripts call to reach two sound systems: an older set for sounds, CD
// and MCI, and a newer set for emitters, listeners, groups, queues, streams and recording. The
// TESSARO_BUILTIN macro gives them all one signature, whose args and result names the definitions
// rely on. The declarations hold no state. In the newer set, a number returned by a create call is
// what scripts later pass back to the calls that use or free that object.
class CInstance;

// The legacy sound, CD and MCI built-ins (Sound_Functions.cpp).
TESSARO_BUILTIN(F_SoundPlay);
TESSARO_BUILTIN(F_SoundLoop);
TESSARO_BUILTIN(F_SoundStop);
TESSARO_BUILTIN(F_SoundStopAll);
TESSARO_BUILTIN(F_SoundIsPlaying);
TESSARO_BUILTIN(F_SoundVolume);
TESSARO_BUILTIN(F_SoundFade);
TESSARO_BUILTIN(F_SoundPan);
TESSARO_BUILTIN(F_SoundBackgroundTempo);
TESSARO_BUILTIN(F_SoundGlobalVolume);
TESSARO_BUILTIN(F_SoundSetSearchDirectory);
TESSARO_BUILTIN(F_SoundEffect);
TESSARO_BUILTIN(F_Sound3DNoAudioOnly);
TESSARO_BUILTIN(F_CDInit);
TESSARO_BUILTIN(F_CDPresent);
TESSARO_BUILTIN(F_CDNumber);
TESSARO_BUILTIN(F_CDPlaying);
TESSARO_BUILTIN(F_CDPaused);
TESSARO_BUILTIN(F_CDTrack);
TESSARO_BUILTIN(F_CDLength);
TESSARO_BUILTIN(F_CDTrackLength);
TESSARO_BUILTIN(F_CDPosition);
TESSARO_BUILTIN(F_CDTrackPosition);
TESSARO_BUILTIN(F_CDPlay);
TESSARO_BUILTIN(F_CDStop);
TESSARO_BUILTIN(F_CDPause);
TESSARO_BUILTIN(F_CDResume);
TESSARO_BUILTIN(F_CDSetPosition);
TESSARO_BUILTIN(F_CDSetTrackPosition);
TESSARO_BUILTIN(F_CDOpenDoor);
TESSARO_BUILTIN(F_CDCloseDoor);
TESSARO_BUILTIN(F_MCICommand);

// Emitters, the listener, audio groups, buffer sounds, queues, streams, sync
// groups and recording (Audio_FunctionsMore.cpp).
TESSARO_BUILTIN(F_AudioListenerPosition);
TESSARO_BUILTIN(F_AudioListenerVelocity);
TESSARO_BUILTIN(F_AudioListenerOrientation);
TESSARO_BUILTIN(F_AudioEmitterPosition);
TESSARO_BUILTIN(F_AudioEmitterVelocity);
TESSARO_BUILTIN(F_AudioEmitterCreate);
TESSARO_BUILTIN(F_AudioEmitterFree);
TESSARO_BUILTIN(F_AudioPlaySoundOn);
TESSARO_BUILTIN(F_AudioPlaySoundAt);
TESSARO_BUILTIN(F_AudioFalloffSetModel);
// Takes only a gain and applies it with a fixed index of 0; F_AudioSetMasterGain reads that index
// from the script.
TESSARO_BUILTIN(F_AudioMasterGain);
TESSARO_BUILTIN(F_AudioEmitterExists);
TESSARO_BUILTIN(F_AudioEmitterGain);
TESSARO_BUILTIN(F_AudioEmitterPitch);
TESSARO_BUILTIN(F_AudioEmitterFalloff);
TESSARO_BUILTIN(F_AudioEmitterGetGain);
TESSARO_BUILTIN(F_AudioEmitterGetPitch);
TESSARO_BUILTIN(F_AudioEmitterGetX);
TESSARO_BUILTIN(F_AudioEmitterGetVx);
TESSARO_BUILTIN(F_AudioEmitterGetY);
TESSARO_BUILTIN(F_AudioEmitterGetVy);
TESSARO_BUILTIN(F_AudioEmitterGetZ);
TESSARO_BUILTIN(F_AudioEmitterGetVz);
// The three ListenerSet built-ins take the listener index as argument 0, so their numbers start at
// argument 1. The shorter-named versions above have no index and work on listener 0.
TESSARO_BUILTIN(F_AudioListenerSetPosition);
TESSARO_BUILTIN(F_AudioListenerSetVelocity);
TESSARO_BUILTIN(F_AudioListenerSetOrientation);
TESSARO_BUILTIN(F_AudioListenerGetData);
TESSARO_BUILTIN(F_AudioSetMasterGain);
TESSARO_BUILTIN(F_AudioGetMasterGain);
// Answers as soon as loading has begun, not when it has finished. Scripts follow the rest through
// F_AudioGroupIsLoaded, F_AudioGroupLoadProgress or the event posted at the end.
TESSARO_BUILTIN(F_AudioGroupLoad);
TESSARO_BUILTIN(F_AudioGroupUnload);
TESSARO_BUILTIN(F_AudioGroupIsLoaded);
TESSARO_BUILTIN(F_AudioGroupLoadProgress);
TESSARO_BUILTIN(F_AudioGroupName);
TESSARO_BUILTIN(F_AudioGroupStopAll);
TESSARO_BUILTIN(F_AudioGroupSetGain);
TESSARO_BUILTIN(F_AudioCreateBufferSound);
TESSARO_BUILTIN(F_AudioFreeBufferSound);
TESSARO_BUILTIN(F_AudioCreatePlayQueue);
TESSARO_BUILTIN(F_AudioFreePlayQueue);
TESSARO_BUILTIN(F_AudioQueueSound);
TESSARO_BUILTIN(F_AudioStartRecording);
TESSARO_BUILTIN(F_AudioStopRecording);
TESSARO_BUILTIN(F_AudioGetRecorderCount);
TESSARO_BUILTIN(F_AudioGetRecorderInfo);
// Masks exist at three levels: for one playing voice, for one emitter, and a general one that
// takes no index. Each level has its own get and set pair.
TESSARO_BUILTIN(F_AudioSoundGetListenerMask);
TESSARO_BUILTIN(F_AudioSoundSetListenerMask);
TESSARO_BUILTIN(F_AudioEmitterGetListenerMask);
TESSARO_BUILTIN(F_AudioEmitterSetListenerMask);
TESSARO_BUILTIN(F_AudioGetListenerMask);
TESSARO_BUILTIN(F_AudioSetListenerMask);
TESSARO_BUILTIN(F_AudioGetListenerInfo);
TESSARO_BUILTIN(F_AudioGetListenerCount);
TESSARO_BUILTIN(F_AudioCreateSyncGroup);
TESSARO_BUILTIN(F_AudioDestroySyncGroup);
TESSARO_BUILTIN(F_AudioStartSyncGroup);
TESSARO_BUILTIN(F_AudioPauseSyncGroup);
TESSARO_BUILTIN(F_AudioResumeSyncGroup);
TESSARO_BUILTIN(F_AudioStopSyncGroup);
TESSARO_BUILTIN(F_AudioPlayInSyncGroup);
TESSARO_BUILTIN(F_AudioSyncGroupGetTrackPos);
TESSARO_BUILTIN(F_AudioSyncGroupDebug);
TESSARO_BUILTIN(F_AudioSyncGroupIsPlaying);
TESSARO_BUILTIN(F_AudioCreateStream);
TESSARO_BUILTIN(F_AudioDestroyStream);

// Registers the audio built-ins (called in order by the built-in table).
void InitAudioFunctions();
