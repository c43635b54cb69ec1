// The scripted twin of the CD drive: a drive with media whose status answers
// are given by the test. While it is installed, "status cdaudio <item>" (with
// any trailing "wait" dropped) answers status[item] (an unknown item fails),
// "play"/"pause"/"stop"/"resume" set the "mode" answer, and every other
// cdaudio command succeeds. The twin also keeps, in order, the text of every
// command sent to the layer while it is installed, for any device (the layer
// itself keeps none: a game polling the drive each frame would grow forever).
// A drive scripted with "media present" "false" is a drive without media.
#pragma once

#include <map>
#include <string>
#include <vector>

struct ScriptedCdDrive {
  std::map<std::string, std::string> status;
  std::vector<std::string> log;
};

// Installs a scripted drive (null: back to the drive without media).
void MCI_SetCdDrive(ScriptedCdDrive* drive);

class ScriptedCdDriveScope {
 public:
  ScriptedCdDriveScope() { MCI_SetCdDrive(&drive); }
  ~ScriptedCdDriveScope() { MCI_SetCdDrive(nullptr); }
  ScriptedCdDriveScope(const ScriptedCdDriveScope&) = delete;
  ScriptedCdDriveScope& operator=(const ScriptedCdDriveScope&) = delete;

  ScriptedCdDrive drive;
};
