// The scripted twin of the media layer's back end, for tests: a CD drive with
// media whose status answers are given by the test, in front of the layer's
// own back end. While it is installed, "status cdaudio <item>" (with any
// trailing "wait" or "notify" dropped) answers status[item] (an unknown item
// fails), "play"/"pause"/"stop"/"resume" set the "mode" answer, and every
// other cdaudio command succeeds; every other command goes on to the layer's
// own back end. The twin keeps, in order, the text of every command sent to
// the layer while it is installed, for any device. A drive scripted with
// "media present" "false" is a drive without media.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Linux/Media/Mci.h"

struct ScriptedCdDrive final : MciBackend {
  std::map<std::string, std::string> status;
  std::vector<std::string> log;

  int32_t Send(const char* command, const char* file, char* answer, uint32_t size) override;
};

class ScriptedCdDriveScope {
 public:
  ScriptedCdDriveScope() { MCI_SetBackend(&drive); }
  ~ScriptedCdDriveScope() { MCI_SetBackend(nullptr); }
  ScriptedCdDriveScope(const ScriptedCdDriveScope&) = delete;
  ScriptedCdDriveScope& operator=(const ScriptedCdDriveScope&) = delete;

  ScriptedCdDrive drive;
};
