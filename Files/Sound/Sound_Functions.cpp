// The legacy sound built-ins (sound_*, sound_effect_*, sound_3d_*), the CD
// audio built-ins and MCI_command. The legacy sound routines do nothing while
// audio is disabled or the audio system is in use (the legacy table is then
// empty); three of the 3D rows test only "-noaudio". A sound index that names
// no legacy sound raises "Sound does not exist.".
#include <cstring>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Error.h"
#include "Files/Code/RefString.h"
#include "Files/Option/Option_Main.h"
#include "Files/Sound/Audio_Functions.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Sound_Main.h"
#include "Files/Sound/Sound_Music.h"
#include "Linux/Media/Mci.h"

#define LEGACY_ROUTINE(name) void name(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)

namespace {

bool LegacyOff() { return Audio_Disabled() || Audio_NewSystemOn(); }

// The sound of the first argument, or null after the missing-sound report.
CSound* SoundArg(RValue* args) {
  CSound* sound = Sound_Data(Arg_GetInt32(args, 0));
  if (!sound) Error_Report("Sound does not exist.");
  return sound;
}

// Reads the arguments after the sound (the hooks take them and do nothing).
void ReadReals(RValue* args, int32_t argc) {
  for (int32_t i = 1; i < argc; ++i) (void)Arg_GetReal(args, i);
}

void Play(RValue* args, bool loop) {
  if (LegacyOff()) return;
  CSound* sound = SoundArg(args);
  if (!sound) return;
  const int32_t slot = sound->GetHardwareSound();
  SoundSlot_Play(sound->fileName.c_str(), slot, loop);
  SoundSlot_SetVolume(slot, static_cast<float>(sound->volume), 1);
}

void Real(RValue* result, double value) { RValue_SetReal(result, value); }
void Bool(RValue* result, bool value) { RValue_SetReal(result, value ? 1.0 : 0.0); }

}  // namespace

LEGACY_ROUTINE(F_SoundPlay) { Play(args, false); }
LEGACY_ROUTINE(F_SoundLoop) { Play(args, true); }

LEGACY_ROUTINE(F_SoundStop) {
  const int32_t index = Arg_GetInt32(args, 0);
  if (LegacyOff()) return;
  CSound* sound = Sound_Data(index);
  if (!sound) {
    Error_Report("Sound does not exist.");
    return;
  }
  SoundSlot_Stop(sound->fileName.c_str(), sound->hardwareSlot);
}

LEGACY_ROUTINE(F_SoundStopAll) {
  if (LegacyOff()) return;
  SoundSlot_StopAll();
}

LEGACY_ROUTINE(F_SoundIsPlaying) {
  if (LegacyOff()) return;
  CSound* sound = Sound_Data(Arg_GetInt32(args, 0));
  Bool(result, sound && SoundSlot_IsPlaying(sound->fileName.c_str(), sound->hardwareSlot));
}

LEGACY_ROUTINE(F_SoundVolume) {
  if (LegacyOff()) return;
  CSound* sound = SoundArg(args);
  if (!sound) return;
  const double volume = Arg_GetReal(args, 1);
  sound->volume = volume;
  SoundSlot_SetVolume(sound->hardwareSlot, static_cast<float>(volume), 1);
}

LEGACY_ROUTINE(F_SoundFade) {
  if (LegacyOff()) return;
  CSound* sound = SoundArg(args);
  if (!sound) return;
  const double volume = Arg_GetReal(args, 1);
  const int32_t time = Arg_GetInt32(args, 2);
  SoundSlot_SetVolume(sound->hardwareSlot, static_cast<float>(volume), time);
}

LEGACY_ROUTINE(F_SoundPan) {
  if (LegacyOff()) return;
  CSound* sound = SoundArg(args);
  if (!sound) return;
  SoundSlot_SetPan(sound->hardwareSlot, Arg_GetReal(args, 1));
}

// Tempo and search folder: read and dropped (nothing here uses them).
LEGACY_ROUTINE(F_SoundBackgroundTempo) {
  if (LegacyOff()) return;
  (void)Arg_GetReal(args, 0);
}

LEGACY_ROUTINE(F_SoundGlobalVolume) {
  if (LegacyOff()) return;
  SoundSlot_SetMasterVolume(Arg_GetFloat(args, 0));
}

LEGACY_ROUTINE(F_SoundSetSearchDirectory) {
  if (LegacyOff()) return;
  (void)Arg_GetString(args, 0);
}

// The effect rows and sound_3d_set_sound_position: the sound must exist; the
// settings are read and have no effect on this platform.
LEGACY_ROUTINE(F_SoundEffect) {
  if (LegacyOff()) return;
  if (!SoundArg(args)) return;
  ReadReals(args, argc);
}

// The 3D rows that test only "-noaudio".
LEGACY_ROUTINE(F_Sound3DNoAudioOnly) {
  if (Audio_Disabled()) return;
  if (!SoundArg(args)) return;
  ReadReals(args, argc);
}

// ---------------------------------------------------------------------------
// CD audio and MCI: they run whatever the audio switches say.

LEGACY_ROUTINE(F_CDInit) { CD_Init(); }
LEGACY_ROUTINE(F_CDPresent) { Bool(result, CD_IsPresent()); }
LEGACY_ROUTINE(F_CDNumber) { Real(result, CD_TrackCount()); }
LEGACY_ROUTINE(F_CDPlaying) { Bool(result, CD_IsPlaying()); }
LEGACY_ROUTINE(F_CDPaused) { Bool(result, CD_IsPaused()); }
LEGACY_ROUTINE(F_CDTrack) { Real(result, CD_Track()); }
LEGACY_ROUTINE(F_CDLength) { Real(result, CD_Length()); }
LEGACY_ROUTINE(F_CDTrackLength) { Real(result, CD_TrackLength(Arg_GetInt32(args, 0))); }
LEGACY_ROUTINE(F_CDPosition) { Real(result, CD_Position()); }
LEGACY_ROUTINE(F_CDTrackPosition) { Real(result, CD_TrackPosition()); }
LEGACY_ROUTINE(F_CDPlay) {
  const int32_t first = Arg_GetInt32(args, 0);
  CD_Play(first, Arg_GetInt32(args, 1));
}
LEGACY_ROUTINE(F_CDStop) { CD_Stop(); }
LEGACY_ROUTINE(F_CDPause) { CD_Pause(); }
LEGACY_ROUTINE(F_CDResume) { CD_Resume(); }
LEGACY_ROUTINE(F_CDSetPosition) { CD_SetPosition(Arg_GetInt32(args, 0)); }
LEGACY_ROUTINE(F_CDSetTrackPosition) { CD_SetTrackPosition(Arg_GetInt32(args, 0)); }
LEGACY_ROUTINE(F_CDOpenDoor) { CD_OpenDoor(); }
LEGACY_ROUTINE(F_CDCloseDoor) { CD_CloseDoor(); }

LEGACY_ROUTINE(F_MCICommand) {
  const char* command = Arg_GetString(args, 0);
  char answer[256];
  std::memset(answer, 0, sizeof answer);
  MCI_SendString(command ? command : "", answer, sizeof answer - 1);
  RValue_SetString(result, answer);
}
