// The legacy sound built-ins (sound_*, sound_effect_*, sound_3d_*), the CD
// audio built-ins and MCI_command. The legacy sound routines do nothing while
// audio is disabled or the audio system is in use (the legacy table is then
// empty); three of the 3D rows test only "-noaudio". A sound index that names
// no legacy sound raises "Sound does not exist.".
#include <cstring>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Option/Option_Main.h"
#include "Files/Sound/Audio_Functions.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Sound_Main.h"
#include "Files/Sound/Sound_Music.h"
#include "Linux/Media/Mci.h"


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

TESSARO_BUILTIN(F_SoundPlay) { Play(args, false); }
TESSARO_BUILTIN(F_SoundLoop) { Play(args, true); }

TESSARO_BUILTIN(F_SoundStop) {
  const int32_t index = Arg_GetInt32(args, 0);
  if (LegacyOff()) return;
  CSound* sound = Sound_Data(index);
  if (!sound) {
    Error_Report("Sound does not exist.");
    return;
  }
  SoundSlot_Stop(sound->fileName.c_str(), sound->hardwareSlot);
}

TESSARO_BUILTIN(F_SoundStopAll) {
  if (LegacyOff()) return;
  SoundSlot_StopAll();
}

TESSARO_BUILTIN(F_SoundIsPlaying) {
  if (LegacyOff()) return;
  CSound* sound = Sound_Data(Arg_GetInt32(args, 0));
  Bool(result, sound && SoundSlot_IsPlaying(sound->fileName.c_str(), sound->hardwareSlot));
}

TESSARO_BUILTIN(F_SoundVolume) {
  if (LegacyOff()) return;
  CSound* sound = SoundArg(args);
  if (!sound) return;
  const double volume = Arg_GetReal(args, 1);
  sound->volume = volume;
  SoundSlot_SetVolume(sound->hardwareSlot, static_cast<float>(volume), 1);
}

TESSARO_BUILTIN(F_SoundFade) {
  if (LegacyOff()) return;
  CSound* sound = SoundArg(args);
  if (!sound) return;
  const double volume = Arg_GetReal(args, 1);
  const int32_t time = Arg_GetInt32(args, 2);
  SoundSlot_SetVolume(sound->hardwareSlot, static_cast<float>(volume), time);
}

TESSARO_BUILTIN(F_SoundPan) {
  if (LegacyOff()) return;
  CSound* sound = SoundArg(args);
  if (!sound) return;
  SoundSlot_SetPan(sound->hardwareSlot, Arg_GetReal(args, 1));
}

// Tempo and search folder: read and dropped (nothing here uses them).
TESSARO_BUILTIN(F_SoundBackgroundTempo) {
  if (LegacyOff()) return;
  (void)Arg_GetReal(args, 0);
}

TESSARO_BUILTIN(F_SoundGlobalVolume) {
  if (LegacyOff()) return;
  SoundSlot_SetMasterVolume(Arg_GetFloat(args, 0));
}

TESSARO_BUILTIN(F_SoundSetSearchDirectory) {
  if (LegacyOff()) return;
  (void)Arg_GetString(args, 0);
}

// The effect rows and sound_3d_set_sound_position: the sound must exist; the
// settings are read and have no effect on this platform.
TESSARO_BUILTIN(F_SoundEffect) {
  if (LegacyOff()) return;
  if (!SoundArg(args)) return;
  ReadReals(args, argc);
}

// The 3D rows that test only "-noaudio".
TESSARO_BUILTIN(F_Sound3DNoAudioOnly) {
  if (Audio_Disabled()) return;
  if (!SoundArg(args)) return;
  ReadReals(args, argc);
}

// ---------------------------------------------------------------------------
// CD audio and MCI: they run whatever the audio switches say.

TESSARO_BUILTIN(F_CDInit) { CD_Init(); }
TESSARO_BUILTIN(F_CDPresent) { Bool(result, CD_IsPresent()); }
TESSARO_BUILTIN(F_CDNumber) { Real(result, CD_TrackCount()); }
TESSARO_BUILTIN(F_CDPlaying) { Bool(result, CD_IsPlaying()); }
TESSARO_BUILTIN(F_CDPaused) { Bool(result, CD_IsPaused()); }
TESSARO_BUILTIN(F_CDTrack) { Real(result, CD_Track()); }
TESSARO_BUILTIN(F_CDLength) { Real(result, CD_Length()); }
TESSARO_BUILTIN(F_CDTrackLength) { Real(result, CD_TrackLength(Arg_GetInt32(args, 0))); }
TESSARO_BUILTIN(F_CDPosition) { Real(result, CD_Position()); }
TESSARO_BUILTIN(F_CDTrackPosition) { Real(result, CD_TrackPosition()); }
TESSARO_BUILTIN(F_CDPlay) {
  const int32_t first = Arg_GetInt32(args, 0);
  CD_Play(first, Arg_GetInt32(args, 1));
}
TESSARO_BUILTIN(F_CDStop) { CD_Stop(); }
TESSARO_BUILTIN(F_CDPause) { CD_Pause(); }
TESSARO_BUILTIN(F_CDResume) { CD_Resume(); }
TESSARO_BUILTIN(F_CDSetPosition) { CD_SetPosition(Arg_GetInt32(args, 0)); }
TESSARO_BUILTIN(F_CDSetTrackPosition) { CD_SetTrackPosition(Arg_GetInt32(args, 0)); }
TESSARO_BUILTIN(F_CDOpenDoor) { CD_OpenDoor(); }
TESSARO_BUILTIN(F_CDCloseDoor) { CD_CloseDoor(); }

TESSARO_BUILTIN(F_MCICommand) {
  const char* command = Arg_GetString(args, 0);
  char answer[256];
  std::memset(answer, 0, sizeof answer);
  MCI_SendString(command ? command : "", answer, sizeof answer - 1);
  RValue_SetString(result, answer);
}
