/*
 * Input records pass through one file that is open either for writing or for reading.
 * IO_RecordOpen chooses the direction from the engine options, after which IO_RecordWrite and
 * IO_PlaybackRead each act only in their own mode and otherwise return at once. The file handle
 * and the two mode flags are the shared state, and IO_RecordClose resets all three.
 */
#include "Files/IO/IO_Record.h"

#include <cstdio>

#include "Files/IO/FileAccess.h"
#include "Files/IO/IO_Main.h"
#include "Platform/Console.h"
#include "Platform/EngineOptions.h"

namespace {

FILE* s_file = nullptr;
bool s_recording = false;
bool s_playing = false;

}  // namespace

void IO_RecordOpen() {
  IO_RecordClose();
  s_recording = s_playing = false;
  if (!(g_EngineOptions.InputRecord || g_EngineOptions.InputPlayback) || !g_EngineOptions.InputFilePath || !g_EngineOptions.InputFilePath[0]) return;
  const bool playback = g_EngineOptions.InputPlayback;
  // Opening for recording empties an existing file of that name.
  s_file = File_OpenUtf8(g_EngineOptions.InputFilePath, playback ? "rb" : "w+b");
  if (!s_file) {
    g_ReleaseConsole->Output("Unable to open input %s file %s: live input is used\n",
                             playback ? "playback" : "recording", g_EngineOptions.InputFilePath);
    return;
  }
  std::setvbuf(s_file, nullptr, _IONBF, 0);
  s_playing = playback;
  s_recording = !playback;
}

void IO_RecordClose() {
  if (s_file) std::fclose(s_file);
  s_file = nullptr;
  s_recording = s_playing = false;
}

bool IO_PlaybackActive() { return s_playing; }
bool IO_RecordActive() { return s_recording; }

void IO_RecordWrite() {
  if (!s_recording || !s_file) return;
  uint8_t record[IO_RECORD_SIZE];
  IO_EncodeRecord(record);
  std::fwrite(record, 1, sizeof record, s_file);
  std::fflush(s_file);
}

void IO_PlaybackRead() {
  if (!s_playing || !s_file) return;
  uint8_t record[IO_RECORD_SIZE];
  // A short read leaves the frame state as it was, and playback mode stays on.
  if (std::fread(record, 1, sizeof record, s_file) != sizeof record) return;
  IO_ApplyRecord(record);
}
