// CD audio: the "cdaudio" device of the media control layer. MCI errors are
// ignored: a failed status leaves the previous answer in the return buffer,
// and without media the operations answer 0 or false.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Sound/Sound_Music.h"
#include "Linux/Media/Mci.h"

namespace {

// Shared by every command, so an answer must be read before the next Send, including those inside
// CD_IsPresent.
char s_return[20];
char s_command[256];

void Send(const char* command) { MCI_SendString(command, s_return, sizeof s_return); }

bool Answered(const char* text) { return std::strcmp(s_return, text) == 0; }

int32_t AnswerNumber() { return std::atoi(s_return); }

}  // namespace

void CD_Init() {
  Send("close cdaudio");
  Send("open cdaudio");
}

bool CD_IsPresent() {
  Send("open cdaudio");
  Send("status cdaudio media present");
  return Answered("true");
}

int32_t CD_TrackCount() {
  Send("open cdaudio");
  // The check leaves "true" in s_return, which atoi reads as 0, so a track query that fails and
  // leaves the buffer alone counts as no tracks.
  if (!CD_IsPresent()) return 0;
  Send("status cdaudio number of tracks");
  return AnswerNumber();
}

bool CD_IsPlaying() {
  Send("open cdaudio");
  if (!CD_IsPresent()) return false;
  Send("status cdaudio mode");
  return Answered("playing");
}

bool CD_IsPaused() {
  Send("open cdaudio");
  if (!CD_IsPresent()) return false;
  Send("status cdaudio mode");
  // A stopped disc counts as paused too.
  return Answered("paused") || Answered("stopped");
}

int32_t CD_Track() {
  Send("open cdaudio");
  Send("set cdaudio time format tmsf wait");
  if (!CD_IsPresent()) return 0;
  Send("status cdaudio position");
  // In tmsf format the answer starts with the track: "07:01:30:00" gives 7. An empty answer gives
  // 0.
  const char track[3] = {s_return[0], s_return[0] ? s_return[1] : '\0', '\0'};
  return std::atoi(track);
}

int32_t CD_Length() {
  Send("open cdaudio");
  Send("set cdaudio time format ms wait");
  int32_t length = 0;
  if (CD_IsPresent()) {
    Send("status cdaudio length wait");
    length = AnswerNumber();
  }
  // The format is a setting of the device, not of one command, so it goes back to tmsf, in which
  // CD_Play's bare numbers mean tracks.
  Send("set cdaudio time format tmsf wait");
  return length;
}

int32_t CD_TrackLength(int32_t track) {
  // CD_TrackCount also opens the device, and its 0 without media refuses every track here.
  if (track <= 0 || track > CD_TrackCount()) return 0;
  Send("set cdaudio time format milliseconds wait");
  std::snprintf(s_command, sizeof s_command, "status cdaudio length track %d", track);
  Send(s_command);
  const int32_t length = AnswerNumber();
  Send("set cdaudio time format tmsf wait");
  return length;
}

int32_t CD_Position() {
  Send("open cdaudio");
  Send("set cdaudio time format milliseconds wait");
  int32_t position = 0;
  if (CD_IsPresent()) {
    Send("status cdaudio position");
    position = AnswerNumber();
  }
  Send("set cdaudio time format tmsf wait");
  return position;
}

int32_t CD_TrackPosition() {
  Send("open cdaudio");
  Send("set cdaudio time format tmsf wait");
  if (!CD_IsPresent()) return 0;
  Send("status cdaudio position");
  // "tt:mm:ss:ff": the minutes and seconds fields (a shorter answer reads 0
  // for what it lacks).
  const size_t length = std::strlen(s_return);
  // "03:02:15:40" gives minutes 2 and seconds 15, so the result is 135000 ms; the frames field is
  // dropped.
  const char minutes[3] = {length > 3 ? s_return[3] : '\0', length > 4 ? s_return[4] : '\0', '\0'};
  const char seconds[3] = {length > 6 ? s_return[6] : '\0', length > 7 ? s_return[7] : '\0', '\0'};
  return (std::atoi(minutes) * 60 + std::atoi(seconds)) * 1000;
}

void CD_Play(int32_t first, int32_t last) {
  if (!CD_IsPresent()) return;
  Send("set cdaudio time format tmsf wait");
  if (last < first) return;
  if (first < 1) first = 1;
  // The end point is the start of the track after the last one: tracks 2 to 4 of 10 become "from 2
  // to 5". When the range reaches the final track there is no next start to name, so the disc
  // plays to its end.
  if (last < CD_TrackCount()) std::snprintf(s_command, sizeof s_command, "play cdaudio from %d to %d", first, last + 1);
  else std::snprintf(s_command, sizeof s_command, "play cdaudio from %d", first);
  Send(s_command);
}

void CD_Stop() {
  if (CD_IsPresent()) Send("stop cdaudio");
}

void CD_Pause() {
  if (CD_IsPresent()) Send("pause cdaudio");
}

void CD_Resume() {
  if (CD_IsPresent()) Send("play cdaudio");
}

void CD_SetPosition(int32_t milliseconds) {
  if (!CD_IsPresent()) return;
  Send("set cdaudio time format milliseconds wait");
  const bool playing = CD_IsPlaying();
  // "play from" jumps and keeps playing, while "seek" moves without starting playback, so the
  // playing state survives the jump.
  std::snprintf(s_command, sizeof s_command, playing ? "play cdaudio from %d" : "seek cdaudio to %d", milliseconds);
  Send(s_command);
  Send("set cdaudio time format tmsf");
}

void CD_SetTrackPosition(int32_t milliseconds) {
  if (!CD_IsPresent()) return;
  const int32_t track = CD_Track();
  if (track <= 0) return;
  char position[64];
  // For track 3 and 135000 ms this builds "3:2:15", a tmsf position; the part below a second is
  // cut off.
  std::snprintf(position, sizeof position, "%d:%d:%d", track, milliseconds / 60000, milliseconds % 60000 / 1000);
  Send("set cdaudio time format tmsf wait");
  // CD_IsPlaying sends literal commands and overwrites only s_return, so it can run while
  // s_command is being built.
  std::snprintf(s_command, sizeof s_command, "%s%s", CD_IsPlaying() ? "play cdaudio from " : "seek cdaudio to ",
                position);
  Send(s_command);
  Send("set cdaudio time format tmsf");
}

void CD_OpenDoor() {
  Send("open cdaudio");
  Send("set cdaudio door open");
}

void CD_CloseDoor() {
  Send("open cdaudio");
  Send("set cdaudio door closed");
}
