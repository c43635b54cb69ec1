// Sequences: their loading from the data file, the sequence instances that
// play on room layers, and the per-frame player.
#pragma once

#include <cstdint>
#include <vector>

#include "Files/TimeLine/Sequence_Classes.h"
#include "Platform/Hash.h"

class CRoom;
struct CLayerSequenceElement;

class CSequenceManager {
 public:
  // A new sequence in the first empty slot of the sequence table (its index is
  // the slot).
  CSequence* AddSequence();
  // Takes the sequence out of the table and lets it go.
  void RemoveSequence(CSequence* sequence);
  // The first sequence whose name equals the text, or null.
  CSequence* FindByName(const char* name);
  // Whether the object is one of the table's sequences.
  bool Exists(const CSequence* sequence);
  int32_t SequenceTableLength() const { return m_seqLength; }
  int32_t InstanceCount() const { return m_instUsed; }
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

  // The object instances of the instance tracks from `first` on (nested
  // sequences included): made at a start, replaced by an override.
  void SpawnTrackInstances(CSequenceInstance* instance, CSequenceBaseTrack* first, int32_t overrideObject,
                           int32_t replacement, int32_t layerId);
  void CollectMessageEvents(CSequenceInstance* instance, CSequence* sequence, int32_t elementId, double fps);
  void CollectMomentEvents(CSequenceInstance* instance, CSequence* sequence, int32_t elementId, double fps);

 private:
  CHashMap<int32_t, CSequenceBaseTrack*>* m_trackMap = nullptr;
  CSequence** m_sequences = nullptr;
  int32_t m_seqUsed = 0, m_seqLength = 0;
  CSequenceInstance** m_instances = nullptr;
  int32_t m_instUsed = 0, m_instLength = 0;
};
extern CSequenceManager g_SequenceManager;

// The "SEQN" and "ACRV" chunk handlers (false fails the load).
bool Sequence_Load(uint8_t* chunk, uint32_t length, uint8_t* data);
bool AnimCurve_Load(uint8_t* chunk, uint32_t length, uint8_t* data);
// Binds the sequences' event scripts; false fails the game's preparation.
bool Sequence_BindEventScripts();
// Frees the sequences, their instances and the animation curves (engine shutdown).
void Sequence_Shutdown();

// Loop modes: 0 once, 1 loop, 2 ping-pong. Moves the head (and the direction)
// back inside 0..length; `finished` when a once sequence reached its end in
// the direction of travel, `wrapped` when the head left the range.
void Sequence_ApplyLoopMode(const CSequence* sequence, float* head, float* direction, bool* finished = nullptr,
                            bool* wrapped = nullptr);
// The sequence a script value names: a sequence object, or a number read as
// a sequence index; null for anything else or an index without a sequence.
CSequence* Sequence_GetFromValue(const RValue* value);
// Asset lookups of the resource functions (asset type sequence).
bool Sequence_Exists(int32_t index);
int32_t Sequence_Find(const char* name);
const char* Sequence_GetName(int32_t index);

// The distinct object indices that the sequence's instance keys name, nested
// sequences included (each sequence visited once), in the order first met.
std::vector<int32_t> Sequence_CollectInstanceObjects(CSequence* sequence);

// Pending events of one player pass and their delivery.
void Sequence_QueueMessageEvent(Keyframe<CMessageEventKey>* keyframe, int32_t elementId);
void Sequence_QueueMomentEvent(Keyframe<CMomentEventKey>* keyframe, CSequenceInstance* instance);
void Sequence_DispatchMessageEvents();
void Sequence_DispatchMomentEvents();

// Instance set-up and control (sequence_instance and layer built-ins).
void SequenceInstance_CreateAudioEmitters(CSequenceInstance* instance, CSequenceBaseTrack* first);
// Stops the voices of the instance's audio keys and frees their emitters.
void SequenceInstance_FreeAudio(CSequenceInstance* instance);
void SequenceInstance_SetTrackInstancesControlled(CSequenceInstance* instance, bool on);
void SequenceInstance_Pause(CSequenceInstance* instance);
void SequenceInstance_Unpause(CSequenceInstance* instance);

// The nesting guard: a sequence that contains itself (directly or through
// the sequences its tracks name) is visited once along a path. Enter is
// false when the sequence is already on the path.
bool SequenceNesting_Enter(const CSequence* sequence);
void SequenceNesting_Leave();

// The track evaluation of one playing instance (once per frame).
void Sequence_EvaluateInstance(CLayerSequenceElement* element, CSequence* sequence, CSequenceInstance* instance);
// Local matrix of a node: T(-origin) x S(scale) x Rz(rotation) x T(pos), multiplied onto `matrix`.
void TrackEvalNode_BuildMatrix(float* matrix, float posx, float posy, float scalex, float scaley, float rotation,
                               float xorigin, float yorigin);
