// Sequences: their loading from the data file, the sequence instances that
// play on room layers, and the per-frame player.
#pragma once

#include <cstdint>

#include "Files/TimeLine/Sequence_Classes.h"
#include "Platform/Hash.h"

class CRoom;

class CSequenceManager {
 public:
  // A new sequence instance, or null when none can be made.
  CSequenceInstance* AddInstance();
  void FreeInstance(CSequenceInstance* instance);
  // Null when no instance has the id.
  CSequenceInstance* GetInstance(int32_t id);
  // Null when the index names no sequence.
  CSequence* GetSequence(int32_t index);
  // Runs an event of an instance's sequence (type 0 create, 1 destroy, 12 clean-up).
  void PerformInstanceEvent(CSequenceInstance* instance, int32_t type, int32_t subtype);
  // Runs an event for every active sequence instance of the room.
  void PerformEvent(CRoom* room, int32_t type, int32_t subtype);
  // The per-frame player of the room's sequence instances.
  void Update(CRoom* room);
  // Frees every sequence and every instance and empties both tables.
  void Clear();

  // The track map: every live track by its id.
  void AddTrack(CSequenceBaseTrack* track);
  void RemoveTrack(int32_t trackId);
  // Null when no live track has the id.
  CSequenceBaseTrack* FindTrackById(int32_t trackId);
  // Frees the track map's storage (the tracks stay).
  void FreeTrackMap();

 private:
  CHashMap<int32_t, CSequenceBaseTrack*>* m_trackMap = nullptr;
};
extern CSequenceManager g_SequenceManager;

// The "SEQN" and "ACRV" chunk handlers (false fails the load).
bool Sequence_Load(uint8_t* chunk, uint32_t length, uint8_t* data);
bool AnimCurve_Load(uint8_t* chunk, uint32_t length, uint8_t* data);
// Binds the sequences' event scripts; false fails the game's preparation.
bool Sequence_BindEventScripts();
// Frees the sequences, their instances and the animation curves (engine shutdown).
void Sequence_Shutdown();
