// The audio groups named by the data file. Group 0 lives in the data file
// itself and is always loaded; every other group keeps its samples in a file
// of its own beside the program, "audiogroup<n>.dat", read when a script
// loads the group: the main thread reads the file and points the group's
// sounds at their entries, a load thread prepares them, and the audio tick
// marks the group loaded and posts the event. Unloading waits in the tick
// until no voice plays a sound of the group.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Mutex.h"
#include "Platform/Thread.h"

struct CAudioSound;

struct CAudioGroup {
  enum State : int32_t { kUnloaded = 0, kLoading = 1, kLoaded = 2, kUnloading = 3 };

  CAudioGroup();
  ~CAudioGroup();
  CAudioGroup(const CAudioGroup&) = delete;
  CAudioGroup& operator=(const CAudioGroup&) = delete;

  // After each prepared sound: progress = prepared * 100 / sounds.
  void StepProgress();
  int32_t Progress();

  int32_t state = kUnloaded;
  int32_t index = 0;
  int32_t soundsPrepared = 0;
  int32_t progress = 0;
  uint8_t* fileData = nullptr;  // the group file's image while loaded
  std::string name;
  Thread* loadThread = nullptr;  // made at the first load and kept
  Mutex progressLock{"AudioGroupProgress"};
  std::vector<CAudioSound*> sounds;  // the group's sound assets (not owned)
};

class CAudioGroupManager {
 public:
  // The table with `count` groups, none loaded but group 0.
  void Init(int32_t count);
  void SetName(int32_t group, const char* text);
  // Files every sound asset (null entries skipped) under its group.
  void AssignSounds(const std::vector<CAudioSound*>& sounds);
  CAudioGroup* GetGroup(int32_t group) const;
  // The group's name, "<undefined>" for an unknown group.
  const char* GetName(int32_t group) const;
  int32_t Count() const { return static_cast<int32_t>(m_groups.size()); }
  // True for group 0, false outside the table, else whether it is loaded.
  bool IsLoaded(int32_t group) const;
  // 100 for group 0 and loaded groups, the percentage while loading, else 0.
  double GetProgress(int32_t group) const;
  // Frees every group (waiting for a load still running) and the table.
  void Destroy();

 private:
  std::vector<CAudioGroup*> m_groups;
};

extern CAudioGroupManager g_AudioGroups;

// Loads group i from "audiogroup<i>.dat": false for group 0, an unknown group,
// one without sounds or one that is not unloaded, a missing file ("Failed to
// load %s\n") or a malformed one ("Format error loading %s\n").
bool AudioGroup_LoadFile(int32_t group);
// The same over a file image already read (a memory-manager block, taken
// over); fileName names it in the messages.
bool AudioGroup_LoadImage(int32_t group, uint8_t* image, size_t size, const char* fileName);
// Starts unloading a loaded group other than 0 (its voices stop softly).
bool AudioGroup_Unload(int32_t group);
// The tick's step: finishes loads (event 72) and unloads.
void AudioGroup_PostLoadedEvent();
// Prepares every sound of the group (the load thread's work).
void Audio_PrepareGroup(int32_t group);
// Points the group's sounds at the entries of the AUDO chunk body of a group
// file image; a bad entry answers false without failing the game's load.
bool AudioGroup_PointSounds(const uint8_t* chunk, uint32_t length, const uint8_t* base, int32_t group);
