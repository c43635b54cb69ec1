// The sequence and instance tables, the per-frame player of a room's
// sequence instances, the instances' script events, the crossed message and
// moment keyframes and their delivery, and the set-up of what an instance
// drives (object instances of instance tracks, audio of audio tracks).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Files/Code/CodeChunks.h"
#include "Files/Code/Function.h"
#include "Files/Code/GC.h"
#include "Files/Instance/Instance.h"
#include "Files/Instance/Instance_Command.h"
#include "Files/Javascript/Javascript.h"
#include "Files/Object/EventDispatch.h"
#include "Files/Object/Object.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Layers.h"
#include "Platform/FrameTimer.h"
#include "Platform/RunState.h"
#include "Files/Sound/Audio_Emitter.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Support/Support_DsPools.h"
#include "Files/TimeLine/Sequence_Main.h"

namespace {

// Doubles the capacity: an empty table gets 1 slot, then 2, 4, 8. The new tail is set to null
// because the tables mark an empty slot by a null pointer, and both Place and the lookups rely on
// that.
template <class T>
void Grow(T**& items, int32_t& length) {
  const int32_t n = length == 0 ? 1 : length * 2;
  T** grown = static_cast<T**>(MEM_REALLOC(items, sizeof(T*) * size_t(n)));
  for (int32_t i = length; i < n; ++i) grown[i] = nullptr;
  items = grown;
  length = n;
}

// Stores the object in the lowest empty slot, so an index that Take gave back is handed out again.
// With length 4, used 3 and slot 1 empty, the new object gets index 1. `length` is the capacity
// and `used` the number of filled slots; the returned slot becomes the sequence index or the
// instance id.
template <class T>
int32_t Place(T**& items, int32_t& used, int32_t& length, T* object) {
  if (used == length) Grow(items, length);
  int32_t slot = 0;
  while (slot < length && items[slot]) ++slot;
  // Here slot equals the old length, and that is the first of the null slots Grow appends, so the
  // store below stays in range.
  if (slot == length) {
    Grow(items, length);
  }
  items[slot] = object;
  ++used;
  if (g_GCEnabled) GCObjectContainer_Add(object);
  return slot;
}

// Empties the object's slot without moving the others, so every other index and id stays valid.
// The capacity does not shrink.
template <class T>
void Take(T** items, int32_t& used, int32_t length, T* object) {
  for (int32_t i = 0; i < length; ++i)
    if (items[i] == object) {
      items[i] = nullptr;
      --used;
      break;
    }
  // Runs after the slot is cleared, so a lookup made during the drop can't return this object. It
  // also runs when the object was not in the table.
  Sequence_DropObject(object);
}

// The nesting path of sequences being walked (playback, drawing, set-up).
std::vector<const CSequence*>& NestingPath() {
  // The outermost sequence is first and the innermost last. One path is shared by all walks, so
  // each successful Enter needs its own Leave.
  static std::vector<const CSequence*> path;
  return path;
}

// Pending events of the current pass.
std::vector<std::pair<Keyframe<CMessageEventKey>*, int32_t>>& Messages() {
  // Each entry pairs a crossed keyframe with the layer element id that the message's data map will
  // report.
  static std::vector<std::pair<Keyframe<CMessageEventKey>*, int32_t>> list;
  return list;
}
std::vector<std::pair<Keyframe<CMomentEventKey>*, CSequenceInstance*>>& Moments() {
  // Moment entries keep the instance itself, since it becomes self of the called function.
  static std::vector<std::pair<Keyframe<CMomentEventKey>*, CSequenceInstance*>> list;
  return list;
}

// Calls a callable property value with self = other = the instance.
void CallWith(RValue* value, QBObjectBase* self) {
  // A missing property or a value that isn't a function is passed over silently, so callers may
  // hand in the result of FindValue without testing it.
  if (!value || value->Kind() != VALUE_OBJECT || !JS_IsFunctionObject(value->pObj)) return;
  auto* ref = static_cast<CScriptRef*>(value->pObj);
  // Resets the bound self on the function object itself, not on a copy, so the change outlasts
  // this call. The instance is then given to JS_Call as self.
  RValue_Free(&ref->m_boundSelf);
  RValue_SetReal(&ref->m_boundSelf, 0.0);
  RValue copy = *value;
  RValue result;
  RValue_Init(&result);
  JS_Call(self, &result, &copy, 0, nullptr);
  // The handler's return value is not used, only released.
  RValue_Free(&result);
}

// The position is the key used in a sequence's eventScripts, not an event type: step is at 3, its
// begin and end variants at 4 and 5. The order must match those keys.
const char* const kMethodByIndex[7] = {"event_create",     "event_destroy",    "event_clean_up",    "event_step",
                                       "event_step_begin", "event_step_end",   "event_async_system"};

// A method object for a function id (the built-in "method" with no self).
bool MakeMethod(int32_t functionId, RValue* out) {
  // Finds the built-in's row by name and calls its routine directly, with an undefined self and
  // the function id as a real. On true the caller owns `out` and must free it; on false there is
  // nothing to free.
  int32_t methodRow = -1;
  if (!Code_Function_Find("method", &methodRow)) return false;
  BuiltinFunction* row = Function_GetRow(methodRow);
  if (!row || !row->routine) return false;
  RValue args[2];
  RValue_Init(&args[0]);
  args[0].kind = VALUE_UNDEFINED;
  RValue_SetReal(&args[1], double(functionId));
  RValue_Init(out);
  row->routine(out, nullptr, nullptr, 2, args);
  // Only a callable object counts as success; any other result is released here.
  if (out->Kind() == VALUE_OBJECT && JS_IsFunctionObject(out->pObj)) return true;
  RValue_Free(out);
  return false;
}

// How far the head moves in one frame, before the instance's own scale and direction. Speed type 0
// is per second: 60 at 30 fps gives 2 per frame. Other types are taken as per frame already. An
// fps of 0 gives 0 instead of a division by zero.
double Rate(const CSequence* s, double fps) {
  double rate = s->playbackSpeed;
  if (s->playbackSpeedType == 0) rate = fps != 0.0 ? rate / fps : 0.0;
  return rate;
}

}  // namespace

// ---------------------------------------------------------------------------
// Nesting guard

bool SequenceNesting_Enter(const CSequence* sequence) {
  // Call Leave only after a true result. A false result adds nothing to the path, so a Leave after
  // it would remove an outer sequence.
  auto& path = NestingPath();
  if (std::find(path.begin(), path.end(), sequence) != path.end()) return false;
  path.push_back(sequence);
  return true;
}
void SequenceNesting_Leave() {
  // Pops the innermost entry without checking which sequence it is, so calls must nest strictly.
  // On an empty path it does nothing.
  if (!NestingPath().empty()) NestingPath().pop_back();
}

// ---------------------------------------------------------------------------
// Tables

CSequence* CSequenceManager::AddSequence() {
  auto* s = new CSequence();
  // The index has to stay equal to the slot, because GetSequence uses it directly as a table
  // position.
  s->index = Place(m_sequences, m_seqUsed, m_seqLength, s);
  return s;
}

void CSequenceManager::RemoveSequence(CSequence* sequence) {
  if (sequence) Take(m_sequences, m_seqUsed, m_seqLength, sequence);
}

// The comparison is exact and case-sensitive. With duplicate names the lowest slot wins, and
// sequences without a name are skipped.
CSequence* CSequenceManager::FindByName(const char* name) {
  if (!name) return nullptr;
  for (int32_t i = 0; i < m_seqLength; ++i)
    if (m_sequences[i] && m_sequences[i]->name && std::strcmp(m_sequences[i]->name, name) == 0) return m_sequences[i];
  return nullptr;
}

// Compares addresses only and never reads the object, so a pointer whose sequence may already be
// gone can be passed.
bool CSequenceManager::Exists(const CSequence* sequence) {
  if (!sequence) return false;
  for (int32_t i = 0; i < m_seqLength; ++i)
    if (m_sequences[i] == sequence) return true;
  return false;
}

CSequence* CSequenceManager::GetSequence(int32_t index) {
  // The bound is the capacity, not the number of sequences, because the table can have holes. An
  // index that falls on a hole gives null as well.
  return index >= 0 && index < m_seqLength ? m_sequences[index] : nullptr;
}

CSequenceInstance* CSequenceManager::AddInstance() {
  auto* inst = new CSequenceInstance();
  // The id is the slot in the instance table, so the id of a freed instance can later name a new
  // one.
  inst->id = Place(m_instances, m_instUsed, m_instLength, inst);
  return inst;
}

CSequenceInstance* CSequenceManager::GetInstance(int32_t id) {
  return id >= 0 && id < m_instLength ? m_instances[id] : nullptr;
}

void CSequenceManager::FreeInstance(CSequenceInstance* instance) {
  if (!instance) return;
  // The object instances it drove lose their link; those it made go.
  int i = 0;
  while (TrackInstanceEntry* e = instance->trackInstances->GetNext(i)) {
    // Such an entry has no object instance at present, for example an override that names an
    // object not yet created.
    if (e->instanceId < 0) continue;
    if (CInstance* n = Instance_Find(e->instanceId)) {
      n->m_instFlags &= ~INSTANCE_FLAG_IN_SEQUENCE;
      n->m_sequenceInstance = nullptr;
      // Only object instances made for the sequence are destroyed. One that was supplied by id
      // through an override just loses its link and lives on.
      if (e->createdBySequence == 1) Command_InstanceDestroy(n);
    }
    e->instanceId = -1;
  }
  // Must come before Take, which drops the instance and with it the table of voices and emitters.
  SequenceInstance_FreeAudio(instance);
  Take(m_instances, m_instUsed, m_instLength, instance);
}

void CSequenceManager::Clear() {
  for (int32_t i = 0; i < m_instLength; ++i)
    if (CSequenceInstance* inst = m_instances[i]) {
      // The slot is nulled before the drop, so a lookup by id made meanwhile finds nothing.
      m_instances[i] = nullptr;
      Sequence_DropObject(inst);
    }
  for (int32_t i = 0; i < m_seqLength; ++i)
    if (CSequence* s = m_sequences[i]) {
      m_sequences[i] = nullptr;
      Sequence_DropObject(s);
    }
  if (m_instances) MEM_FREE(m_instances);
  if (m_sequences) MEM_FREE(m_sequences);
  m_instances = nullptr;
  m_sequences = nullptr;
  m_instUsed = m_instLength = m_seqUsed = m_seqLength = 0;
  // These lists hold plain pointers to keyframes, instances and sequences, so they have to be
  // emptied together with the tables.
  Messages().clear();
  Moments().clear();
  NestingPath().clear();
}

CSequence* Sequence_GetFromValue(const RValue* value) {
  if (!value) return nullptr;
  // An object of another kind gives null at once and is not tried as a number.
  if (value->Kind() == VALUE_OBJECT)
    return value->pObj && value->pObj->m_kind == OBJECT_KIND_SEQUENCE ? static_cast<CSequence*>(value->pObj) : nullptr;
  return g_SequenceManager.GetSequence(Arg_GetInt32(value, 0));
}

bool Sequence_Exists(int32_t index) { return g_SequenceManager.GetSequence(index) != nullptr; }
int32_t Sequence_Find(const char* name) {
  const CSequence* s = g_SequenceManager.FindByName(name);
  return s ? s->index : -1;
}
const char* Sequence_GetName(int32_t index) {
  const CSequence* s = g_SequenceManager.GetSequence(index);
  return s ? s->name : nullptr;
}

// ---------------------------------------------------------------------------
// Loop modes

namespace {
// a - floor(a / b) x b: whole heads land exactly on their place in the loop.
float LoopFmod(float a, float b) { return b > 0.0f ? a - std::floor(a / b) * b : a; }
}  // namespace

// `finished` is reset on entry, but `wrapped` is only ever set to true, so the caller must
// initialise it to false. Either pointer may be null.
void Sequence_ApplyLoopMode(const CSequence* sequence, float* head, float* direction, bool* finished, bool* wrapped) {
  if (finished) *finished = false;
  if (!sequence) return;
  const float length = sequence->length;
  auto wrap = [&] {
    if (wrapped) *wrapped = true;
  };
  switch (sequence->loopMode) {
    case 0:
      // The head is clamped to the range, but the end counts only in the direction of travel. A
      // head resting at 0 and moving forward is not finished, which lets a sequence start there.
      // With length 100, head 104 and direction 1, the head becomes 100 and the sequence is
      // finished.
      if (*head <= 0.0f) {
        *head = 0.0f;
        if (*direction < 0.0f) {
          if (finished) *finished = true;
          wrap();
        }
      } else if (*head >= length) {
        *head = length;
        if (*direction > 0.0f) {
          if (finished) *finished = true;
          wrap();
        }
      }
      break;
    case 1:
      // The end itself belongs to the next round: with length 60, a head of 60 becomes 0, 62
      // becomes 2 and -3 becomes 57. The direction is kept, and a length of 0 leaves the head
      // where it is.
      if (*head < 0.0f || *head >= length) wrap();
      if (length > 0.0f) *head = LoopFmod(*head, length);
      break;
    case 2:
      if (*head >= 0.0f && *head < length) break;
      // Reflects at the start: -4 becomes 4, which for length 60 is pass 0, so the head stays at 4
      // and the direction turns to 1.
      if (*head < 0.0f) *head = -*head;
      if (length > 0.0f) {
        // Whether the head has made an odd number of passes; a head too far
        // out to count them (or no number) counts as even.
        const double passes = std::floor(static_cast<double>(*head) / static_cast<double>(length));
        const bool odd = std::isfinite(passes) && std::fmod(passes, 2.0) != 0.0;
        *head = LoopFmod(*head, length);
        // An odd pass runs backwards. With length 60, a head of 64 is in pass 1 with remainder 4,
        // so it lands on 56 with direction -1. A head of exactly 60 stays at 60 and turns round.
        if (odd) {
          *head = length - *head;
          *direction = -1.0f;
        } else {
          *direction = 1.0f;
        }
      } else {
        *direction = 1.0f;
      }
      wrap();
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// Instance events

void CSequenceManager::PerformInstanceEvent(CSequenceInstance* instance, int32_t type, int32_t subtype) {
  // Unlike PerformEvent, this does not test paused or finished, so create, destroy and clean-up
  // also reach an instance that isn't playing. A type without a handler name does nothing.
  if (!instance) return;
  const char* name = nullptr;
  if (type == 0) name = "event_create";
  else if (type == 1) name = "event_destroy";
  else if (type == 12) name = "event_clean_up";
  else if (type == 3 && subtype >= 0 && subtype <= 2)
    name = subtype == 0 ? "event_step" : subtype == 1 ? "event_step_begin" : "event_step_end";
  if (!name) return;
  CSequence* s = GetSequence(instance->sequenceIndex);
  if (!s) return;
  // The handler is a property of the sequence, so all its instances share it; the instance passed
  // as self tells them apart.
  CallWith(s->FindValue(name), instance);
}

void CSequenceManager::PerformEvent(CRoom* room, int32_t type, int32_t subtype) {
  if (!room) return;
  const char* name = nullptr;
  if (type == 3 && subtype == 0) name = "event_step";
  else if (type == 3 && subtype == 1) name = "event_step_begin";
  else if (type == 3 && subtype == 2) name = "event_step_end";
  else if (type == 7 && subtype == 75) name = "event_async_system";
  else if (type == 7 && subtype == 76) name = "event_broadcast_message";
  if (!name) return;
  const std::vector<int32_t> ids = room->m_sequenceElements;  // a handler may change the list
  for (int32_t id : ids) {
    CLayer* layer = nullptr;
    // Each id is looked up afresh, since an earlier handler may have removed the element or freed
    // its instance.
    CLayerElementBase* e = Layer_FindElement(room, id, &layer);
    if (!e || e->m_kind != LAYER_ELEMENT_SEQUENCE) continue;
    CSequenceInstance* inst = GetInstance(static_cast<CLayerSequenceElement*>(e)->m_instanceId);
    if (!inst || inst->paused || inst->finished) continue;
    CSequence* s = GetSequence(inst->sequenceIndex);
    if (!s) continue;
    CallWith(s->FindValue(name), inst);
  }
}

// ---------------------------------------------------------------------------
// The player

void CSequenceManager::Update(CRoom* room) {
  // For each sequence element: set up on the first pass, move the head, apply the loop mode,
  // evaluate the tracks, then collect the keyframes crossed. Events are delivered only after the
  // loop, when every instance has reached its head position for this frame.
  if (!room) return;
  Messages().clear();
  Moments().clear();
  const double fps = FrameTimer_GetFPS();
  // A copy, so that changes to the room's list during the pass can't upset the loop.
  const std::vector<int32_t> ids = room->m_sequenceElements;
  for (int32_t id : ids) {
    CLayer* layer = nullptr;
    CLayerElementBase* base = Layer_FindElement(room, id, &layer);
    if (!base || base->m_kind != LAYER_ELEMENT_SEQUENCE) continue;
    auto* element = static_cast<CLayerSequenceElement*>(base);
    CSequenceInstance* inst = GetInstance(element->m_instanceId);
    // An instance paused before its first pass still gets through once: its objects and emitters
    // are made and its tracks evaluated at the current head, without moving it. After that it is
    // skipped until it is unpaused.
    if (!inst || (inst->paused && inst->started) || inst->finished) continue;
    if (!inst->started) {
      if (CSequence* s = GetSequence(inst->sequenceIndex)) {
        // The walks below expect the instance's own sequence at the bottom of the stack, because
        // the stack is copied as the key of every object and audio entry.
        SequenceEvalStack_Push(s);
        // The two -1 values mean no override: keys with object -1 are skipped, so an override
        // object of -1 matches none.
        SpawnTrackInstances(inst, s->trackListHead, -1, -1, layer ? layer->m_id : -1);
        SequenceInstance_CreateAudioEmitters(inst, s->trackListHead);
        SequenceEvalStack_Pop();
      }
      // Set even when the index names no sequence, so the set-up is tried only once.
      inst->started = true;
    }
    CSequence* s = GetSequence(inst->sequenceIndex);
    if (!s) continue;
    SequenceEvalStack_Push(s);
    // Must be saved before the head moves; the event collection uses the span from here to the new
    // head to find the crossed keyframes.
    inst->previousHeadPosition = inst->headPosition;
    // With scale 1, direction 1 and a speed of 60 per second, a frame at 30 fps adds 2. A negative
    // direction or scale moves the head back.
    if (!inst->paused) inst->headPosition += float(inst->speedScale * inst->headDirection * Rate(s, fps));
    bool finished = false;
    Sequence_ApplyLoopMode(s, &inst->headPosition, &inst->headDirection, &finished);
    inst->finished = finished;
    // Also runs on the pass that finishes the sequence, so the tracks are applied at the end
    // position before the instance stops.
    Sequence_EvaluateInstance(element, s, inst);
    if (!inst->paused) {
      CollectMessageEvents(inst, s, element->m_id, fps);
      CollectMomentEvents(inst, s, element->m_id, fps);
    }
    // Comes after evaluation and collection, so the last frame's values and events still count
    // before the object instances are let go.
    if (inst->finished) SequenceInstance_SetTrackInstancesControlled(inst, false);
    SequenceEvalStack_Pop();
  }
  Sequence_DispatchMessageEvents();
  Sequence_DispatchMomentEvents();
}

namespace {

template <class K, class Fn>
void CollectCrossed(CSequenceInstance* inst, CSequence* s, CKeyFrameStore<K>* store, double fps, Fn queue) {
  if (!inst || !s || !store || store->count == 0) return;
  double rate = Rate(s, fps);
  // A scale of 0 is left out, so the rate handed on stays that of the sequence itself.
  if (inst->speedScale != 0.0f) rate *= inst->speedScale;
  float d = inst->headDirection;
  // The rate is kept positive and its sign moved into the direction: rate -2 with direction 1
  // becomes rate 2 with direction -1.
  if (rate < 0.0) {
    rate = -rate;
    d = -d;
  }
  int32_t first[2], last[2];
  // Passes the number of frames per unit of head travel, so a rate of 2 gives 0.5. A rate of 0
  // passes 0 and avoids the division.
  if (!store->CollectKeyframesInRange(s->loopMode, rate != 0.0 ? float(1.0 / rate) : 0.0f, s->length,
                                      inst->previousHeadPosition, inst->headPosition, d, first, last, true))
    return;
  for (int r = 0; r < 2; ++r) {
    // There can be two index ranges; a negative end marks one that is unused.
    if (first[r] < 0 || last[r] < 0) continue;
    // The order of the ends gives the order of delivery: 3 to 5 queues 3, 4, 5, while 5 to 3
    // queues 5, 4, 3.
    if (first[r] <= last[r]) {
      for (int32_t i = first[r]; i <= last[r]; ++i) queue(store->keyframes[i]);
    } else {
      for (int32_t i = first[r]; i >= last[r]; --i) queue(store->keyframes[i]);
    }
  }
}

}  // namespace

void CSequenceManager::CollectMessageEvents(CSequenceInstance* inst, CSequence* s, int32_t elementId, double fps) {
  if (!s) return;
  CollectCrossed(inst, s, s->messageEventKeyframes, fps,
                 [&](Keyframe<CMessageEventKey>* k) { Sequence_QueueMessageEvent(k, elementId); });
}

// The element id is not needed here, because a moment event goes to the instance alone.
void CSequenceManager::CollectMomentEvents(CSequenceInstance* inst, CSequence* s, int32_t, double fps) {
  if (!s) return;
  CollectCrossed(inst, s, s->momentKeyframes, fps,
                 [&](Keyframe<CMomentEventKey>* k) { Sequence_QueueMomentEvent(k, inst); });
}

// ---------------------------------------------------------------------------
// Event delivery

void Sequence_QueueMessageEvent(Keyframe<CMessageEventKey>* keyframe, int32_t elementId) {
  Messages().emplace_back(keyframe, elementId);
}
void Sequence_QueueMomentEvent(Keyframe<CMomentEventKey>* keyframe, CSequenceInstance* instance) {
  Moments().emplace_back(keyframe, instance);
}

void Sequence_DispatchMessageEvents() {
  // Works on a copy and empties the shared list first, so a handler that causes more events to be
  // queued does not disturb this loop.
  const auto list = Messages();
  Messages().clear();
  for (const auto& [keyframe, elementId] : list) {
    CMessageEventKey* key = keyframe ? keyframe->GetFirstChannelKey() : nullptr;
    if (!key) continue;
    for (int32_t m = 0; m < key->messageCount; ++m) {
      // A missing text is delivered as an empty message, not skipped.
      const char* text = key->messages[m] ? key->messages[m] : "";
      // Every message gets a data map of its own, even when one key holds several. The global id
      // has to be set before any handler runs and stays valid until all receivers have been
      // served.
      g_EventDataMap = DsMap_CreateWithPairs(3, "event_type", 0.0, "sequence event", "element_id", double(elementId),
                                             static_cast<const char*>(nullptr), "message", 0.0, text);
      // Sequence instances hear the message first, then the object instances below.
      g_SequenceManager.PerformEvent(g_RunRoom, 7, 76);
      // The counter moves on past the saved value, so an instance that takes its creation stamp
      // from it during this delivery fails the check below. With 40 saved, a stamp of 41 is
      // skipped.
      const uint64_t stamp = g_EventStepCounter++;
      const int32_t count = EventList_Count(7, 76);
      const int32_t* objects = EventList_Objects(7, 76);
      for (int32_t i = 0; i < count; ++i) {
        CObject* object = Object_Get(objects[i]);
        if (!object) continue;
        ObjectInstanceNode* next = nullptr;
        for (ObjectInstanceNode* node = object->m_instances.head; node; node = next) {
          // Read before the event runs, because the handler may take this node out of the list.
          next = node->next;
          CInstance* inst = node->instance;
          if (!inst->IsLive() || inst->m_creationStamp > stamp) continue;
          Perform_Event(inst, inst, 7, 76);
        }
      }
      if (g_EventDataMap >= 0) DsMap_Destroy(g_EventDataMap);
      g_EventDataMap = -1;
    }
  }
}

void Sequence_DispatchMomentEvents() {
  const auto list = Moments();
  Moments().clear();
  for (const auto& [keyframe, instance] : list) {
    if (!keyframe || !instance) continue;
    CMomentEventKey* key = keyframe->GetFirstChannelKey();
    if (!key) continue;
    // The property is the method that Sequence_BindEventScripts stored on the key; a key without
    // one is passed over.
    CallWith(key->FindValue("event"), instance);
  }
}

// ---------------------------------------------------------------------------
// Binding after code loading

bool Sequence_BindEventScripts() {
  // Turns function ids and names into callable properties, which is where the event methods look
  // for them. What can't be resolved is skipped, so a missing function leaves that event without a
  // handler and does not fail the preparation.
  for (int32_t i = 0; i < g_SequenceManager.SequenceTableLength(); ++i) {
    CSequence* s = g_SequenceManager.GetSequence(i);
    if (!s) continue;
    int slot = 0;
    int32_t index = 0;
    // GetNext advances `slot` and hands back the stored function id, with its key in `index`.
    while (int32_t* function = s->eventScripts->GetNext(slot, &index)) {
      // Keys outside 0 to 6 have no name in kMethodByIndex and would read past its end.
      if (index < 0 || index > 6) continue;
      RValue method;
      if (!MakeMethod(*function, &method)) continue;
      s->AddRValue(kMethodByIndex[index], &method, 0);
      RValue_Free(&method);
    }
    for (int32_t k = 0; k < s->momentKeyframes->count; ++k) {
      CMomentEventKey* key = s->momentKeyframes->keyframes[k]->GetFirstChannelKey();
      if (!key || !key->eventFunctionName) continue;
      int32_t id = -1;
      if (Code_Function_Find(key->eventFunctionName, &id)) {
        RValue method;
        if (MakeMethod(id, &method)) {
          key->AddRValue("event", &method, 0);
          RValue_Free(&method);
        }
      }
      // The name serves only for the lookup above, so it is freed whether or not a function was
      // found.
      Sequence_FreeText(key->eventFunctionName);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// What an instance drives

namespace {

// Walks the tracks from `first` along the sibling list with the stack kept
// as the path: sub-tracks, clip-mask parts and the sequences that sequence
// keys name (each sequence once along a path). `visit` handles one track.
template <class Fn>
void WalkTracks(CSequenceBaseTrack* first, Fn& visit) {
  // `visit` runs before the track's children, with the track on top of the stack. Every push is
  // undone before the next sibling, so a visitor has to leave the stack as it found it.
  for (CSequenceBaseTrack* t = first; t; t = t->nextInList) {
    SequenceEvalStack_Push(t);
    visit(t);
    if (t->type == TRACK_CLIPMASK) {
      auto* clip = static_cast<CSequenceClipMaskTrack*>(t);
      WalkTracks(clip->maskTrack, visit);
      WalkTracks(clip->subjectTrack, visit);
    } else if (t->type == TRACK_SEQUENCE) {
      auto* store = static_cast<CSequenceSequenceTrack*>(t)->keyframeStore;
      for (int32_t i = 0; store && i < store->count; ++i) {
        auto* kf = store->keyframes[i];
        SequenceEvalStack_Push(kf);
        int slot = 0;
        while (CSequenceTrackKey** key = kf->channels->GetNext(slot)) {
          if (!*key || (*key)->sequenceIndex == -1) continue;
          CSequence* nested = g_SequenceManager.GetSequence((*key)->sequenceIndex);
          // Enter is the last test before the pushes, so a skipped key needs neither a Pop nor a
          // Leave.
          if (!nested || !SequenceNesting_Enter(nested)) continue;
          // The key goes on the path ahead of the sequence it names. Two keys that play the same
          // nested sequence therefore give different paths, and each use gets its own objects and
          // emitters.
          SequenceEvalStack_Push(*key);
          SequenceEvalStack_Push(nested);
          WalkTracks(nested->trackListHead, visit);
          SequenceEvalStack_Pop();
          SequenceEvalStack_Pop();
          SequenceNesting_Leave();
        }
        SequenceEvalStack_Pop();
      }
    }
    WalkTracks(t->subTrackListHead, visit);
    SequenceEvalStack_Pop();
  }
}

// Walks from the instance's own sequence (already on the stack).
template <class Fn>
void WalkFromInstance(CSequenceInstance* instance, CSequenceBaseTrack* first, Fn visit) {
  // The own sequence is entered first, so a nested key that names it again is skipped instead of
  // walked without end.
  const CSequence* own = g_SequenceManager.GetSequence(instance->sequenceIndex);
  const bool entered = own && SequenceNesting_Enter(own);
  WalkTracks(first, visit);
  // Left only if it was entered here; otherwise the entry belongs to an outer walk.
  if (entered) SequenceNesting_Leave();
}

}  // namespace

void CSequenceManager::SpawnTrackInstances(CSequenceInstance* instance, CSequenceBaseTrack* first, int32_t o,
                                           int32_t r, int32_t layerId) {
  if (!instance) return;
  WalkFromInstance(instance, first, [&](CSequenceBaseTrack* t) {
    if (t->type != TRACK_INSTANCE) return;
    auto* store = static_cast<CSequenceInstanceTrack*>(t)->keyframeStore;
    for (int32_t i = 0; store && i < store->count; ++i) {
      auto* kf = store->keyframes[i];
      SequenceEvalStack_Push(kf);
      int slot = 0;
      while (CInstanceTrackKey** pk = kf->channels->GetNext(slot)) {
        CInstanceTrackKey* key = *pk;
        if (!key || key->objectIndex == -1) continue;
        SequenceEvalStack_Push(key);
        // The path identifies this key at this place in the nesting. Its items belong to this step
        // until an Insert takes them over.
        SequencePath path = SequenceEvalStack_CopyPath();
        TrackInstanceEntry* entry = instance->trackInstances->Find(path);
        // Creates at position 0, 0, on the given layer or, for layer -1, at depth 0. Gives -1 when
        // no instance was made.
        auto create = [&](int32_t objectIndex) -> int32_t {
          CInstance* n = layerId != -1 ? Command_InstanceCreateLayer(objectIndex, 0, 0, layerId, instance)
                                       : Command_InstanceCreateDepth(objectIndex, 0, 0, 0, instance);
          return n ? n->m_id : -1;
        };
        // An override object of -3 matches every key; any other value matches only keys that name
        // that object.
        if (o == -3 || o == key->objectIndex) {
          if (entry) {
            // Only an instance the sequence made is destroyed; one supplied by id is simply
            // replaced.
            if (entry->createdBySequence == 1)
              if (CInstance* n = Instance_Find(entry->instanceId)) Command_InstanceDestroy(n);
            SequencePath stored;
            TrackInstanceEntry old;
            int at = instance->trackInstances->FindIndex(path);
            // The stored path has to be fetched before RemoveAt, or its items could no longer be
            // reached to be freed.
            stored = instance->trackInstances->At(at).key;
            instance->trackInstances->RemoveAt(at);
            SequencePath_Free(stored);
            (void)old;
          }
          TrackInstanceEntry e;
          e.key = key;
          // The replacement is either an instance id or an object index, split at 9999: 100001 is
          // used as an existing instance, while 12 is recorded as the object to create.
          if (r > 9999) {
            e.instanceId = r;
          } else {
            e.objectIndex = r;
            e.createdBySequence = 1;
          }
          instance->trackInstances->Insert(path, e);
          // The entry owns the items now, and the null keeps the free at the end of the step from
          // releasing them.
          path.items = nullptr;
        } else if (entry) {
          // Creates the object recorded by an earlier override when the entry has no instance yet.
          // An entry that already has one is left alone, so repeated calls make no duplicates.
          if (entry->objectIndex != -1 && entry->instanceId == -1) entry->instanceId = create(entry->objectIndex);
        } else {
          const int32_t id = create(key->objectIndex);
          // A failed creation stores no entry, so a later call can try this key again.
          if (id >= 0) {
            TrackInstanceEntry e;
            e.key = key;
            e.instanceId = id;
            e.createdBySequence = 1;
            instance->trackInstances->Insert(path, e);
            path.items = nullptr;
          }
        }
        if (path.items) SequencePath_Free(path);
        SequenceEvalStack_Pop();
      }
      SequenceEvalStack_Pop();
    }
  });
}

// Every sounding key of the audio tracks gets an emitter of its own (none,
// and no entry, while the audio system is off).
void SequenceInstance_CreateAudioEmitters(CSequenceInstance* instance, CSequenceBaseTrack* first) {
  if (!instance) return;
  WalkFromInstance(instance, first, [&](CSequenceBaseTrack* t) {
    if (t->type != TRACK_AUDIO) return;
    auto* store = static_cast<CSequenceAudioTrack*>(t)->keyframeStore;
    for (int32_t i = 0; store && i < store->count; ++i) {
      auto* kf = store->keyframes[i];
      SequenceEvalStack_Push(kf);
      int slot = 0;
      while (CAudioTrackKey** pk = kf->channels->GetNext(slot)) {
        if (!*pk || (*pk)->soundIndex == -1) continue;
        SequenceEvalStack_Push(*pk);
        SequencePath path = SequenceEvalStack_CopyPath();
        // A key that already has an entry gives -1 like a failed creation, so no second emitter is
        // made and the copied path is freed below.
        const int32_t emitter = instance->audioVoices->Find(path) ? -1 : Audio_CreateEmitter();
        if (emitter != -1) {
          AudioVoiceEntry e;
          // No voice is playing yet; the entry only reserves the emitter.
          e.voice = -1;
          e.direction = 1;
          e.emitter = emitter;
          instance->audioVoices->Insert(path, e);
        } else {
          SequencePath_Free(path);
        }
        SequenceEvalStack_Pop();
      }
      SequenceEvalStack_Pop();
    }
  });
}

void SequenceInstance_FreeAudio(CSequenceInstance* instance) {
  if (!instance || !instance->audioVoices) return;
  int i = 0;
  while (AudioVoiceEntry* v = instance->audioVoices->GetNext(i)) {
    if (v->emitter < 0) continue;
    // The voice is stopped before the emitter it goes with is freed.
    if (v->voice >= 0) Audio_StopSound(v->voice);
    Audio_FreeEmitter(v->emitter);
    // The entries stay in the table, and the -1 makes a second call pass over them.
    v->voice = v->emitter = -1;
  }
}

void SequenceInstance_SetTrackInstancesControlled(CSequenceInstance* instance, bool on) {
  // Only release is done here; with `on` true the call changes nothing.
  if (!instance || on) return;
  int i = 0;
  while (TrackInstanceEntry* e = instance->trackInstances->GetNext(i)) {
    if (e->instanceId < 0) continue;
    if (CInstance* n = Instance_Find(e->instanceId)) {
      // The entry keeps its instance id, unlike in FreeInstance, so the instance can still be
      // found through it after release.
      n->m_instFlags &= ~INSTANCE_FLAG_IN_SEQUENCE;
      n->m_sequenceInstance = nullptr;
    }
  }
}

void SequenceInstance_Pause(CSequenceInstance* instance) {
  // A second pause is ignored, so voices and links are handled once per pause.
  if (!instance || instance->paused) return;
  instance->paused = true;
  int i = 0;
  while (AudioVoiceEntry* v = instance->audioVoices->GetNext(i))
    if (v->voice >= 0 && !Audio_IsPaused(v->voice)) Audio_PauseSound(v->voice);
  SequenceInstance_SetTrackInstancesControlled(instance, false);
}

void SequenceInstance_Unpause(CSequenceInstance* instance) {
  // Clears the flag and resumes every paused voice of the instance, including one that was paused
  // separately. The object links that Pause removed are not touched here.
  if (!instance || !instance->paused) return;
  instance->paused = false;
  int i = 0;
  while (AudioVoiceEntry* v = instance->audioVoices->GetNext(i))
    if (v->voice >= 0 && Audio_IsPaused(v->voice)) Audio_ResumeSound(v->voice);
}

// ---------------------------------------------------------------------------
// Objects a sequence uses

namespace {

// `seen` only grows, unlike the nesting path, so a sequence used in several places is searched
// once in total. That is enough here, because only the set of objects matters and not where they
// occur.
void CollectObjects(CSequenceBaseTrack* first, std::vector<int32_t>& out, std::vector<const CSequence*>& seen) {
  for (CSequenceBaseTrack* t = first; t; t = t->nextInList) {
    if (t->type == TRACK_INSTANCE) {
      auto* store = static_cast<CSequenceInstanceTrack*>(t)->keyframeStore;
      for (int32_t i = 0; store && i < store->count; ++i) {
        int slot = 0;
        while (CInstanceTrackKey** k = store->keyframes[i]->channels->GetNext(slot))
          if (*k && (*k)->objectIndex != -1 && std::find(out.begin(), out.end(), (*k)->objectIndex) == out.end())
            out.push_back((*k)->objectIndex);
      }
    } else if (t->type == TRACK_CLIPMASK) {
      CollectObjects(static_cast<CSequenceClipMaskTrack*>(t)->maskTrack, out, seen);
      CollectObjects(static_cast<CSequenceClipMaskTrack*>(t)->subjectTrack, out, seen);
    } else if (t->type == TRACK_SEQUENCE) {
      auto* store = static_cast<CSequenceSequenceTrack*>(t)->keyframeStore;
      for (int32_t i = 0; store && i < store->count; ++i) {
        int slot = 0;
        while (CSequenceTrackKey** k = store->keyframes[i]->channels->GetNext(slot)) {
          CSequence* nested = *k ? g_SequenceManager.GetSequence((*k)->sequenceIndex) : nullptr;
          if (!nested || std::find(seen.begin(), seen.end(), nested) != seen.end()) continue;
          seen.push_back(nested);
          CollectObjects(nested->trackListHead, out, seen);
        }
      }
    }
    CollectObjects(t->subTrackListHead, out, seen);
  }
}

}  // namespace

std::vector<int32_t> Sequence_CollectInstanceObjects(CSequence* sequence) {
  std::vector<int32_t> out;
  if (!sequence) return out;
  // Starts with the sequence itself, so a nested key that leads back to it is not followed.
  std::vector<const CSequence*> seen{sequence};
  CollectObjects(sequence->trackListHead, out, seen);
  return out;
}
