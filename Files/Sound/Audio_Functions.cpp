// The built-ins of the audio and legacy sound systems: the registration of all
// of them in their fixed order, and the playback and sound-query routines.
// Each audio_* routine reads its arguments and calls one worker; it does
// nothing at all, and writes no result, while audio is disabled ("-noaudio"),
// except the two that always answer.
#include "Files/Code/Function.h"
#include "Files/Sound/Audio_Functions.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/RefString.h"
#include "Files/Code/Function_Rows.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Voice.h"
#include "Platform/Console.h"

namespace {

// Connects script function names to the audio workers. A call reaches its routine through a row of
// kRows; the routine reads arguments by position, passes them to a worker and turns the answer
// into a script value. InitAudioFunctions hands the table over and must run before scripts can
// find these names. The routines keep no state of their own, and this guard stands first in those
// that use it, so nothing is read or changed while audio is disabled. Being a bare if, it relies
// on the semicolon at its point of use.
#define IF_DISABLED_RETURN \
  if (Audio_Disabled()) return

// Voice ids, types and yes/no answers all pass through here as doubles, so a worker's integer -1
// reaches the script as -1.0.
void Real(RValue* result, double value) { RValue_SetReal(result, value); }
// A result that becomes a real without a value being written.
void RealKindOnly(RValue* result) {
  // The flags are cleared along with the kind so that none set for an earlier value stay attached
  // to the real. The number itself is left as it was, so callers must not rely on it.
  result->flags = 0;
  result->kind = VALUE_REAL;
}

TESSARO_BUILTIN(F_AudioPlaySound) {
  IF_DISABLED_RETURN;
  // C++ does not fix the order in which call arguments are evaluated; reading into locals first
  // makes the reads run from left to right.
  const int32_t sound = Arg_GetInt32(args, 0);
  const double priority = Arg_GetReal(args, 1);
  const int32_t loop = Arg_GetInt32(args, 2);
  // The result is what the worker returns, normally the id of the new voice, which scripts hand
  // back to the stop, pause and gain routines.
  Real(result, Audio_PlaySound(sound, priority, loop));
}
TESSARO_BUILTIN(F_AudioStopSound) {
  IF_DISABLED_RETURN;
  // No result is written, here or in the other pure commands, so the script sees whatever the
  // caller had put into result beforehand.
  Audio_StopSound(Arg_GetInt32(args, 0));
}
TESSARO_BUILTIN(F_AudioStopAll) {
  IF_DISABLED_RETURN;
  Audio_StopAll(false);
}
TESSARO_BUILTIN(F_AudioPauseSound) {
  IF_DISABLED_RETURN;
  Audio_PauseSound(Arg_GetInt32(args, 0));
}
TESSARO_BUILTIN(F_AudioResumeSound) {
  IF_DISABLED_RETURN;
  Audio_ResumeSound(Arg_GetInt32(args, 0));
}
TESSARO_BUILTIN(F_AudioPauseAll) {
  IF_DISABLED_RETURN;
  Audio_PauseAll();
}
TESSARO_BUILTIN(F_AudioResumeAll) {
  IF_DISABLED_RETURN;
  Audio_ResumeAll();
}
TESSARO_BUILTIN(F_AudioIsPlaying) {
  IF_DISABLED_RETURN;
  // The bool is spelled out as 1.0 or 0.0, since the script gets a real. With audio disabled not
  // even 0.0 is written, because the guard leaves first.
  Real(result, Audio_IsPlaying(Arg_GetInt32(args, 0)) ? 1.0 : 0.0);
}
TESSARO_BUILTIN(F_AudioIsPaused) {
  IF_DISABLED_RETURN;
  Real(result, Audio_IsPaused(Arg_GetInt32(args, 0)) ? 1.0 : 0.0);
}
TESSARO_BUILTIN(F_AudioExists) {
  IF_DISABLED_RETURN;
  Real(result, Audio_Exists(Arg_GetInt32(args, 0)) ? 1.0 : 0.0);
}
// Makes the same test as audio_exists but without the guard, so a script gets a definite answer
// even when audio is disabled.
TESSARO_BUILTIN(F_AudioSoundIsPlayable) { Real(result, Audio_Exists(Arg_GetInt32(args, 0)) ? 1.0 : 0.0); }
// A constant answer: it reports neither the disabled state nor a failed start of the audio system.
// Scripts that need the running state have audio_system.
TESSARO_BUILTIN(F_AudioSystemIsAvailable) { Real(result, 1.0); }
TESSARO_BUILTIN(F_AudioGetType) {
  IF_DISABLED_RETURN;
  Real(result, Audio_GetType(Arg_GetInt32(args, 0)));
}
TESSARO_BUILTIN(F_AudioGetName) {
  IF_DISABLED_RETURN;
  // The one routine here whose result is a string, so its kind differs from the reals written by
  // the other queries.
  RValue_SetString(result, Audio_GetName(Arg_GetInt32(args, 0)));
}
TESSARO_BUILTIN(F_AudioSoundGain) {
  IF_DISABLED_RETURN;
  // All three values are read before the worker runs, so no gain change begins until the whole
  // argument list has been taken. Gain and time are passed on without a range check here.
  const int32_t id = Arg_GetInt32(args, 0);
  const float gain = Arg_GetFloat(args, 1);
  const int32_t time = Arg_GetInt32(args, 2);
  Audio_SetSoundGain(id, gain, time);
}
TESSARO_BUILTIN(F_AudioSoundGetGain) {
  IF_DISABLED_RETURN;
  Real(result, Audio_GetSoundGain(Arg_GetInt32(args, 0)));
}
TESSARO_BUILTIN(F_AudioSoundPitch) {
  IF_DISABLED_RETURN;
  const int32_t id = Arg_GetInt32(args, 0);
  // The id is already in a local, so the pitch is read second. Reading both inside the call would
  // leave their order open.
  Audio_SetSoundPitch(id, Arg_GetFloat(args, 1));
}
TESSARO_BUILTIN(F_AudioSoundGetPitch) {
  IF_DISABLED_RETURN;
  Real(result, Audio_GetSoundPitch(Arg_GetInt32(args, 0)));
}
TESSARO_BUILTIN(F_AudioSoundLength) {
  IF_DISABLED_RETURN;
  Real(result, Audio_SoundLength(Arg_GetInt32(args, 0)));
}
TESSARO_BUILTIN(F_AudioSoundSetTrackPosition) {
  IF_DISABLED_RETURN;
  const int32_t id = Arg_GetInt32(args, 0);
  // The position is narrowed to a float on the way in, which holds about seven significant digits,
  // so a very late position in a long track loses some fineness.
  Audio_SetTrackPosition(id, Arg_GetFloat(args, 1));
}
TESSARO_BUILTIN(F_AudioSoundGetTrackPosition) {
  IF_DISABLED_RETURN;
  Real(result, Audio_GetTrackPosition(Arg_GetInt32(args, 0)));
}
TESSARO_BUILTIN(F_AudioChannelNum) {
  IF_DISABLED_RETURN;
  Audio_SetChannelCount(Arg_GetInt32(args, 0));
}
TESSARO_BUILTIN(F_AudioSystem) {
  IF_DISABLED_RETURN;
  // The worker's value is passed on unchanged, not reduced to 1.0 or 0.0 as in audio_is_playing.
  Real(result, Audio_IsRunning());
}
TESSARO_BUILTIN(F_AudioDebug) {
  IF_DISABLED_RETURN;
  // Just values above zero switch debugging on: 1 does, while 0 and -1 switch it off.
  Audio_SetDebug(Arg_GetInt32(args, 0) > 0);
  // Marks the result as a real although there is no value to report, unlike the other commands,
  // which leave result alone.
  RealKindOnly(result);
}

// The music built-ins of older games only say that they are gone.
#define DEPRECATED_ROUTINE(routine, name)                                  \
  TESSARO_BUILTIN(routine) {                                                 \
    IF_DISABLED_RETURN;                                                    \
    g_ReleaseConsole->Output("%s :: deprecated function\n", name);         \
  }
// The script name is given as a string beside the routine name because the message prints it.
// Arguments are neither read nor checked, and no result is written; the rows in kRows stay so that
// old scripts still find the names.
DEPRECATED_ROUTINE(F_AudioPlayMusic, "audio_play_music")
DEPRECATED_ROUTINE(F_AudioStopMusic, "audio_stop_music")
DEPRECATED_ROUTINE(F_AudioPauseMusic, "audio_pause_music")
DEPRECATED_ROUTINE(F_AudioResumeMusic, "audio_resume_music")
DEPRECATED_ROUTINE(F_AudioMusicGain, "audio_music_gain")
TESSARO_BUILTIN(F_AudioMusicIsPlaying) {
  // Written out by hand because the macro above writes no result, while a script that asks this
  // question needs a value to test.
  IF_DISABLED_RETURN;
  g_ReleaseConsole->Output("%s :: deprecated function\n", "audio_music_is_playing");
  // Answers that no music is playing, so an old script that waits for its music to end does not
  // wait forever.
  Real(result, 0.0);
}
#undef DEPRECATED_ROUTINE

// Each row gives the script name, the routine and the number of arguments. That number must cover
// the highest index the routine reads: audio_play_sound reads arguments 0 to 2 and so has 3.
// Several names may share one routine, as F_SoundEffect does with counts from 2 to 8, so such a
// routine cannot assume one argument layout. Keep existing rows in place, because their order is
// fixed, and keep the names exact, because scripts call by them.
const BuiltinRow kRows[] = {
    {"sound_play", F_SoundPlay, 1},
    {"sound_loop", F_SoundLoop, 1},
    {"sound_stop", F_SoundStop, 1},
    {"sound_stop_all", F_SoundStopAll, 0},
    {"sound_isplaying", F_SoundIsPlaying, 1},
    {"sound_volume", F_SoundVolume, 2},
    {"sound_fade", F_SoundFade, 3},
    {"sound_pan", F_SoundPan, 2},
    {"sound_background_tempo", F_SoundBackgroundTempo, 1},
    {"sound_global_volume", F_SoundGlobalVolume, 1},
    {"sound_set_search_directory", F_SoundSetSearchDirectory, 1},
    {"sound_effect_set", F_SoundEffect, 2},
    {"sound_effect_chorus", F_SoundEffect, 8},
    {"sound_effect_compressor", F_SoundEffect, 7},
    {"sound_effect_echo", F_SoundEffect, 6},
    {"sound_effect_flanger", F_SoundEffect, 8},
    {"sound_effect_gargle", F_SoundEffect, 3},
    {"sound_effect_equalizer", F_SoundEffect, 4},
    {"sound_effect_reverb", F_SoundEffect, 5},
    {"sound_3d_set_sound_position", F_SoundEffect, 4},
    {"sound_3d_set_sound_velocity", F_Sound3DNoAudioOnly, 4},
    {"sound_3d_set_sound_distance", F_Sound3DNoAudioOnly, 3},
    {"sound_3d_set_sound_cone", F_Sound3DNoAudioOnly, 7},
    {"cd_init", F_CDInit, 0},
    {"cd_present", F_CDPresent, 0},
    {"cd_number", F_CDNumber, 0},
    {"cd_playing", F_CDPlaying, 0},
    {"cd_paused", F_CDPaused, 0},
    {"cd_track", F_CDTrack, 0},
    {"cd_length", F_CDLength, 0},
    {"cd_track_length", F_CDTrackLength, 1},
    {"cd_position", F_CDPosition, 0},
    {"cd_track_position", F_CDTrackPosition, 0},
    {"cd_play", F_CDPlay, 2},
    {"cd_stop", F_CDStop, 0},
    {"cd_pause", F_CDPause, 0},
    {"cd_resume", F_CDResume, 0},
    {"cd_set_position", F_CDSetPosition, 1},
    {"cd_set_track_position", F_CDSetTrackPosition, 1},
    {"cd_open_door", F_CDOpenDoor, 0},
    {"cd_close_door", F_CDCloseDoor, 0},
    {"MCI_command", F_MCICommand, 1},
    {"audio_listener_position", F_AudioListenerPosition, 3},
    {"audio_listener_velocity", F_AudioListenerVelocity, 3},
    {"audio_listener_orientation", F_AudioListenerOrientation, 6},
    {"audio_emitter_position", F_AudioEmitterPosition, 4},
    {"audio_emitter_velocity", F_AudioEmitterVelocity, 4},
    {"audio_system", F_AudioSystem, 0},
    {"audio_emitter_create", F_AudioEmitterCreate, 0},
    {"audio_emitter_free", F_AudioEmitterFree, 1},
    {"audio_play_sound", F_AudioPlaySound, 3},
    {"audio_play_sound_on", F_AudioPlaySoundOn, 4},
    {"audio_play_sound_at", F_AudioPlaySoundAt, 9},
    {"audio_falloff_set_model", F_AudioFalloffSetModel, 1},
    {"audio_stop_sound", F_AudioStopSound, 1},
    {"audio_pause_sound", F_AudioPauseSound, 1},
    {"audio_resume_sound", F_AudioResumeSound, 1},
    {"audio_pause_all", F_AudioPauseAll, 0},
    {"audio_resume_all", F_AudioResumeAll, 0},
    {"audio_is_playing", F_AudioIsPlaying, 1},
    {"audio_is_paused", F_AudioIsPaused, 1},
    {"audio_exists", F_AudioExists, 1},
    {"audio_system_is_available", F_AudioSystemIsAvailable, 0},
    {"audio_sound_is_playable", F_AudioSoundIsPlayable, 1},
    {"audio_master_gain", F_AudioMasterGain, 1},
    {"audio_emitter_exists", F_AudioEmitterExists, 1},
    {"audio_get_type", F_AudioGetType, 1},
    {"audio_emitter_gain", F_AudioEmitterGain, 2},
    {"audio_emitter_pitch", F_AudioEmitterPitch, 2},
    {"audio_emitter_falloff", F_AudioEmitterFalloff, 4},
    {"audio_channel_num", F_AudioChannelNum, 1},
    {"audio_play_music", F_AudioPlayMusic, 2},
    {"audio_stop_music", F_AudioStopMusic, 0},
    {"audio_pause_music", F_AudioPauseMusic, 0},
    {"audio_resume_music", F_AudioResumeMusic, 0},
    {"audio_music_is_playing", F_AudioMusicIsPlaying, 0},
    {"audio_music_gain", F_AudioMusicGain, 2},
    {"audio_sound_gain", F_AudioSoundGain, 3},
    {"audio_sound_pitch", F_AudioSoundPitch, 2},
    {"audio_stop_all", F_AudioStopAll, 0},
    {"audio_sound_length", F_AudioSoundLength, 1},
    {"audio_emitter_get_gain", F_AudioEmitterGetGain, 1},
    {"audio_emitter_get_pitch", F_AudioEmitterGetPitch, 1},
    {"audio_emitter_get_x", F_AudioEmitterGetX, 1},
    {"audio_emitter_get_y", F_AudioEmitterGetY, 1},
    {"audio_emitter_get_z", F_AudioEmitterGetZ, 1},
    {"audio_emitter_get_vx", F_AudioEmitterGetVx, 1},
    {"audio_emitter_get_vy", F_AudioEmitterGetVy, 1},
    {"audio_emitter_get_vz", F_AudioEmitterGetVz, 1},
    {"audio_listener_set_position", F_AudioListenerSetPosition, 4},
    {"audio_listener_set_velocity", F_AudioListenerSetVelocity, 4},
    {"audio_listener_set_orientation", F_AudioListenerSetOrientation, 7},
    {"audio_listener_get_data", F_AudioListenerGetData, 1},
    {"audio_set_master_gain", F_AudioSetMasterGain, 2},
    {"audio_get_master_gain", F_AudioGetMasterGain, 1},
    {"audio_sound_get_gain", F_AudioSoundGetGain, 1},
    {"audio_sound_get_pitch", F_AudioSoundGetPitch, 1},
    {"audio_get_name", F_AudioGetName, 1},
    {"audio_sound_set_track_position", F_AudioSoundSetTrackPosition, 2},
    {"audio_sound_get_track_position", F_AudioSoundGetTrackPosition, 1},
    {"audio_group_load", F_AudioGroupLoad, 1},
    {"audio_group_unload", F_AudioGroupUnload, 1},
    {"audio_group_is_loaded", F_AudioGroupIsLoaded, 1},
    {"audio_group_load_progress", F_AudioGroupLoadProgress, 1},
    {"audio_group_name", F_AudioGroupName, 1},
    {"audio_group_stop_all", F_AudioGroupStopAll, 1},
    {"audio_group_set_gain", F_AudioGroupSetGain, 3},
    {"audio_create_buffer_sound", F_AudioCreateBufferSound, 6},
    {"audio_free_buffer_sound", F_AudioFreeBufferSound, 1},
    {"audio_create_play_queue", F_AudioCreatePlayQueue, 3},
    {"audio_free_play_queue", F_AudioFreePlayQueue, 1},
    {"audio_queue_sound", F_AudioQueueSound, 4},
    {"audio_start_recording", F_AudioStartRecording, 1},
    {"audio_stop_recording", F_AudioStopRecording, 1},
    {"audio_get_recorder_count", F_AudioGetRecorderCount, 0},
    {"audio_get_recorder_info", F_AudioGetRecorderInfo, 1},
    {"audio_sound_get_listener_mask", F_AudioSoundGetListenerMask, 1},
    {"audio_sound_set_listener_mask", F_AudioSoundSetListenerMask, 2},
    {"audio_emitter_get_listener_mask", F_AudioEmitterGetListenerMask, 1},
    {"audio_emitter_set_listener_mask", F_AudioEmitterSetListenerMask, 2},
    {"audio_get_listener_mask", F_AudioGetListenerMask, 0},
    {"audio_set_listener_mask", F_AudioSetListenerMask, 1},
    {"audio_get_listener_info", F_AudioGetListenerInfo, 1},
    {"audio_get_listener_count", F_AudioGetListenerCount, 0},
    {"audio_create_sync_group", F_AudioCreateSyncGroup, 1},
    {"audio_destroy_sync_group", F_AudioDestroySyncGroup, 1},
    {"audio_play_in_sync_group", F_AudioPlayInSyncGroup, 4},
    {"audio_start_sync_group", F_AudioStartSyncGroup, 1},
    {"audio_pause_sync_group", F_AudioPauseSyncGroup, 1},
    {"audio_resume_sync_group", F_AudioResumeSyncGroup, 1},
    {"audio_stop_sync_group", F_AudioStopSyncGroup, 1},
    {"audio_sync_group_get_track_pos", F_AudioSyncGroupGetTrackPos, 1},
    {"audio_sync_group_debug", F_AudioSyncGroupDebug, 1},
    {"audio_sync_group_is_playing", F_AudioSyncGroupIsPlaying, 1},
    {"audio_create_stream", F_AudioCreateStream, 1},
    {"audio_destroy_stream", F_AudioDestroyStream, 1},
    {"audio_debug", F_AudioDebug, 1},
};

#undef IF_DISABLED_RETURN

}  // namespace

// The only name here visible outside the unnamed namespace. The whole array is passed, with no end
// marker or separate count, so a new built-in needs just its routine and a row in kRows. The table
// is constant and lives for the whole run, which keeps its rows and name strings valid after this
// call.
void InitAudioFunctions() { Function_AddRows(kRows); }
