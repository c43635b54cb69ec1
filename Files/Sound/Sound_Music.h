// The music player of the legacy sound system (one MP3 at a time under the
// alias "MediaFile<n>") and the CD audio operations, both speaking command
// strings to the media control layer (Linux/Media/Mci.h).
#pragma once

#include <cstdint>

// Music player. Failed commands are logged on the release console.
void MP3_Open(const char* name, bool loop);
void MP3_SetVolume(float volume);
// "playing" or "paused".
bool MP3_IsPlaying();
// Exactly "playing".
bool MP3_IsPlayingOnly();
void MP3_Stop();
void MP3_Quit();
// The number of the open media (0: none).
int32_t MP3_MediaNumber();
// Installs the mixer as the layer's sound output (the mixer is open), or
// takes it away (before the mixer closes).
void MP3_AttachMixer();
void MP3_DetachMixer();

// CD audio.
void CD_Init();
bool CD_IsPresent();
int32_t CD_TrackCount();
bool CD_IsPlaying();
bool CD_IsPaused();
int32_t CD_Track();
int32_t CD_Length();
int32_t CD_TrackLength(int32_t track);
int32_t CD_Position();
int32_t CD_TrackPosition();
void CD_Play(int32_t first, int32_t last);
void CD_Stop();
void CD_Pause();
void CD_Resume();
void CD_SetPosition(int32_t milliseconds);
void CD_SetTrackPosition(int32_t milliseconds);
void CD_OpenDoor();
void CD_CloseDoor();
