// Construction, marking and destruction of the sequence classes; track tags
// and links; the track map.
#include "Files/TimeLine/Sequence_Classes.h"

#include <strings.h>

#include "Files/Code/GC.h"
#include "Files/Instance/Instance.h"
#include "Files/TimeLine/Sequence_Main.h"
#include "Files/TimeLine/Sequence_Properties.h"
#include "Platform/MemoryManager.h"

// Keeps sequence objects alive and releases them under two regimes: while g_GCEnabled is set, the
// Mark methods push what an object refers to and the collector frees it; otherwise destructors
// delete children themselves. A Mark that finds its object already visited pushes nothing more,
// which is what lets parent, sibling and link references form cycles. A track takes its id from
// the counter here and enters the track map at construction. Links between tracks are held as ids,
// resolved through that map on first use, and keyframes are then read from the last track of the
// link chain.
int32_t g_SequenceTrackIdCounter = 0;
CSequenceManager g_SequenceManager;

// ---------------------------------------------------------------------------
// Keys

CTrackKeyBase::CTrackKeyBase() {
  m_kind = OBJECT_KIND_TRACK_KEY;
  Sequence_MakeStruct(this, "SequenceKeyframeData");
  SequenceProps_KeyChannel(this);
}

// The flag decides, not the pointer: with hasEmbeddedCurve set and embeddedCurve null the result
// is null, with no fallback to the curve table.
CAnimCurve* CCurveTrackKey::Curve() const {
  if (hasEmbeddedCurve) return embeddedCurve;
  return g_AnimCurveManager.GetCurve(curveIndex);
}

// Both possible sources are pushed whatever hasEmbeddedCurve says, so changing the flag later
// cannot expose a curve that was left unmarked.
void CCurveTrackKey::Mark(uint32_t* markBits, int bitCount) {
  if (!MarkBase(markBits, bitCount)) return;
  if (CAnimCurve* c = g_AnimCurveManager.GetCurve(curveIndex)) GC_PushMark(c, false);
  if (embeddedCurve) GC_PushMark(embeddedCurve, false);
}

// The key holds its sequence by index rather than by pointer, so the object has to be looked up in
// order to be marked.
void CSequenceTrackKey::Mark(uint32_t* markBits, int bitCount) {
  if (!MarkBase(markBits, bitCount)) return;
  if (CSequence* s = g_SequenceManager.GetSequence(sequenceIndex)) GC_PushMark(s, false);
}

CMessageEventKey::CMessageEventKey() { SequenceProps_MessageKey(this); }

CMessageEventKey::~CMessageEventKey() {
  if (messages) {
    // The strings and the array are separate allocations, and single entries may be null. The
    // strings must go first, since the array is the only way to reach them here.
    for (int32_t i = 0; i < messageCount; ++i)
      if (messages[i]) MEM_FREE(messages[i]);
    MEM_FREE(messages);
  }
}

CColorTrackKey::CColorTrackKey() {
  SequenceProps_ColourKey(this);
  SequenceProps_KeyCurve(this);
}

CMomentEventKey::CMomentEventKey() { AddReal("event", -1.0, 0); }

CMomentEventKey::~CMomentEventKey() { Sequence_FreeText(eventFunctionName); }

CStringTrackKey::~CStringTrackKey() { Sequence_FreeText(value); }

// ---------------------------------------------------------------------------
// The track map

void CSequenceManager::AddTrack(CSequenceBaseTrack* track) {
  // The map is made by the first track to register, and would be made again by a track constructed
  // after FreeTrackMap.
  if (!m_trackMap) m_trackMap = new CHashMap<int32_t, CSequenceBaseTrack*>(128);
  m_trackMap->Insert(track->trackId, track);
}

void CSequenceManager::RemoveTrack(int32_t trackId) {
  if (m_trackMap) m_trackMap->Remove(trackId);
}

CSequenceBaseTrack* CSequenceManager::FindTrackById(int32_t trackId) {
  if (!m_trackMap) return nullptr;
  // Find gives a pointer to the stored value, so an unknown id is told apart before anything is
  // dereferenced.
  CSequenceBaseTrack** t = m_trackMap->Find(trackId);
  return t ? *t : nullptr;
}

void CSequenceManager::FreeTrackMap() {
  delete m_trackMap;
  m_trackMap = nullptr;
}

// ---------------------------------------------------------------------------
// Tracks

CSequenceBaseTrack::CSequenceBaseTrack(int32_t trackType) : trackId(g_SequenceTrackIdCounter++), type(trackType) {
  m_kind = OBJECT_KIND_SEQUENCE_TRACK;
  Sequence_MakeStruct(this, "SequenceTrack");
  SequenceProps_Track(this);
  // The flag set after registration is what arms ReleaseGlobals; until then there is nothing in
  // the map to take out.
  g_SequenceManager.AddTrack(this);
  m_inTrackMap = true;
}

// Lets go of what the engine's tables hold for the track: its owned curves
// leave the curve table, its id leaves the track map. Runs once, on the main
// thread (before the collector's freeing, or at a direct delete).
void CSequenceBaseTrack::ReleaseGlobals() {
  if (!m_inTrackMap) return;
  // Cleared before the work starts, so when PreFree has already run, the destructor's call returns
  // at once instead of releasing the curves a second time.
  m_inTrackMap = false;
  for (int32_t i = 0; i < ownedCurveCount; ++i) {
    CAnimCurve* c = ownedCurves[i];
    if (!c) continue;
    // The table must forget the curve before it can be deleted, otherwise its slot would keep a
    // pointer to freed memory.
    g_AnimCurveManager.Unlink(c);
    // With the collector on, the curve is only taken out of the object container and not deleted
    // here. With it off, the track is the owner: it deletes the curve and clears the entry so that
    // later loops skip it.
    if (g_GCEnabled) {
      GCObjectContainer_Remove(c);
    } else {
      delete c;
      ownedCurves[i] = nullptr;
    }
  }
  // Removal goes by the current trackId, so a track whose id is changed after construction must
  // also be mapped again under the new id.
  g_SequenceManager.RemoveTrack(trackId);
}

void CSequenceBaseTrack::PreFree() { ReleaseGlobals(); }

CSequenceBaseTrack::~CSequenceBaseTrack() {
  ReleaseGlobals();
  // Under the collector the subtracks are objects of their own with their own freeing, so deleting
  // them here would free them twice. Without it, each delete runs this same destructor, which
  // takes down the whole tree below.
  if (!g_GCEnabled) {
    CSequenceBaseTrack* t = subTrackListHead;
    while (t) {
      // The successor is read before the delete because it is stored inside the track being
      // deleted.
      CSequenceBaseTrack* next = t->nextInList;
      delete t;
      t = next;
    }
  }
  if (ownedCurves) MEM_FREE(ownedCurves);
  if (tags) {
    int i = 0;
    while (TrackTag** tag = tags->GetNext(i)) delete *tag;
    delete tags;
  }
  Sequence_FreeText(name);
}

void CSequenceBaseTrack::Mark(uint32_t* markBits, int bitCount) {
  if (!MarkBase(markBits, bitCount)) return;
  for (int32_t i = 0; i < ownedCurveCount; ++i)
    if (ownedCurves[i]) GC_PushMark(ownedCurves[i], false);
  if (parentTrack) GC_PushMark(parentTrack, false);
  for (CSequenceBaseTrack* t = subTrackListHead; t; t = t->nextInList) GC_PushMark(t, false);
  if (nextInList) GC_PushMark(nextInList, false);
  // The store pushed is the one keyframes are really read from, which for a linked track belongs
  // to the end of the chain. The direct link target is pushed as well, and its own Mark carries on
  // along the chain.
  if (IKeyframeStore* store = GetLinkedKeyframeStore()) GC_PushMark(store, false);
  if (CSequenceBaseTrack* linked = GetLinkedTrack()) GC_PushMark(linked, false);
}

void CSequenceBaseTrack::SubTypeFromName() {
  static const struct {
    const char* name;
    int32_t subType;
  } kNames[] = {{"position", 14},     {"scale", 15},           {"gain", 5},          {"pitch", 6},
                {"falloff", 7},       {"rotation", 8},         {"blend_add", 9},     {"blend_multiply", 10},
                {"mask", 12},         {"subject", 13},         {"origin", 16},       {"image_speed", 17},
                {"image_index", 18},  {"image_angle", 19},     {"image_blend", 20}};
  // Reset first, so a null or unlisted name leaves 0 and not the value of an earlier name. The
  // comparison ignores case: "Scale" gives 15 just as "scale" does.
  subType = 0;
  if (!name) return;
  for (const auto& n : kNames)
    if (strcasecmp(name, n.name) == 0) {
      subType = n.subType;
      return;
    }
}

// Matches on the curve's slot in the curve table, not on its position in ownedCurves.
CAnimCurve* CSequenceBaseTrack::FindOwnedCurve(int32_t curveIndex) const {
  for (int32_t i = 0; i < ownedCurveCount; ++i)
    if (ownedCurves[i] && ownedCurves[i]->index == curveIndex) return ownedCurves[i];
  return nullptr;
}

void CSequenceBaseTrack::AddOwnedCurve(CAnimCurve* curve) {
  // Capacity runs 1, 2, 4, 8: adding a fifth curve with capacity 4 reallocates to 8. Duplicates
  // are not checked for, and without the collector ReleaseGlobals deletes once per entry, so a
  // curve must be added only once.
  if (ownedCurveCount == ownedCurveCapacity) {
    ownedCurveCapacity = ownedCurveCapacity == 0 ? 1 : ownedCurveCapacity * 2;
    ownedCurves = static_cast<CAnimCurve**>(MEM_REALLOC(ownedCurves, sizeof(CAnimCurve*) * size_t(ownedCurveCapacity)));
  }
  ownedCurves[ownedCurveCount++] = curve;
  GC_WriteBarrier(this, curve);
}

// Inserts at the front, so adding A, B, C gives the order C, B, A, with A staying the tail. The
// track's list pointers are overwritten, so it must not be in another list. Parent and child now
// refer to each other, hence a write barrier in each direction.
void CSequenceBaseTrack::AddSubTrack(CSequenceBaseTrack* track) {
  track->nextInList = subTrackListHead;
  track->prevInList = nullptr;
  if (subTrackListHead) subTrackListHead->prevInList = track;
  subTrackListHead = track;
  if (!subTrackListTail) subTrackListTail = track;
  track->parentTrack = this;
  GC_WriteBarrier(this, track);
  GC_WriteBarrier(track, this);
}

bool CSequenceBaseTrack::HasTag(int32_t kind) const { return tags && tags->Find(kind) != nullptr; }

// Takes ownership of the tag. The map holds at most one tag per kind, so an older one of the same
// kind is deleted and its slot reused.
void CSequenceBaseTrack::AddTag(TrackTag* tag) {
  if (!tags) tags = new CHashMap<int32_t, TrackTag*>(8);
  if (TrackTag** old = tags->Find(tag->kind)) {
    delete *old;
    *old = tag;
    return;
  }
  tags->Insert(tag->kind, tag);
}

void CSequenceBaseTrack::RemoveTag(int32_t kind) {
  if (!tags) return;
  if (TrackTag** old = tags->Find(kind)) {
    delete *old;
    tags->Remove(kind);
  }
}

// The disabled state is the presence of a tag, so enabling removes it and disabling adds it. The
// early return avoids allocating a new tag when the state does not change.
void CSequenceBaseTrack::SetEnabled(bool on) {
  if (IsEnabled() == on) return;
  if (!tags) tags = new CHashMap<int32_t, TrackTag*>(8);
  if (on) RemoveTag(TRACK_TAG_DISABLE);
  else AddTag(new TagDisable());
}

void CSequenceBaseTrack::SetVisible(bool on) {
  if (IsVisible() == on) return;
  if (!tags) tags = new CHashMap<int32_t, TrackTag*>(8);
  if (on) RemoveTag(TRACK_TAG_INVISIBLE);
  else AddTag(new TagInvisible());
}

CSequenceBaseTrack* CSequenceBaseTrack::GetLinkedTrack() {
  if (!tags) return nullptr;
  TrackTag** tag = tags->Find(TRACK_TAG_LINK);
  if (!tag) return nullptr;
  TagLink* link = static_cast<TagLink*>(*tag);
  // Only a successful lookup is remembered. While the target id is not in the map the result is
  // null and the next call tries again, so a link may be set up before its target exists.
  if (!link->linkedTrack) link->linkedTrack = g_SequenceManager.FindTrackById(link->linkedTrackId);
  return link->linkedTrack;
}

// Never returns null: a track without a link returns itself, and for A linked to B linked to C the
// result is C.
CSequenceBaseTrack* CSequenceBaseTrack::LastLinkedTrack() {
  // Links read from a file can form a ring: the walk stops once the faster
  // of two walkers meets the slower one (a ring has no last track).
  CSequenceBaseTrack* slow = this;
  CSequenceBaseTrack* fast = this;
  for (;;) {
    CSequenceBaseTrack* next = fast->GetLinkedTrack();
    if (!next) return fast;
    fast = next;
    next = fast->GetLinkedTrack();
    if (!next) return fast;
    fast = next;
    // The slow walker follows links the fast one has already resolved, so it does not run off the
    // chain. In a ring of A and B starting at A, the fast walker is back at A after each round
    // while the slow one goes to B and then A, so they meet in the second round and A is returned.
    slow = slow->GetLinkedTrack();
    if (slow == fast) return fast;
  }
}

IKeyframeStore* CSequenceBaseTrack::GetLinkedKeyframeStore() { return LastLinkedTrack()->GetKeyframeStore(); }

int32_t CSequenceBaseTrack::GetKeyframeCount() {
  IKeyframeStore* store = GetLinkedKeyframeStore();
  return store ? store->GetKeyframeCount() : 0;
}

bool CSequenceBaseTrack::EvaluateAtLinked(int32_t channel, float position, float length, float* out) {
  CSequenceBaseTrack* t = LastLinkedTrack();
  // The type check guards the cast below: other track types need not be parameter tracks. On this
  // path out is left unwritten.
  if (t->type != TRACK_REAL && t->type != TRACK_COLOR) return false;
  return static_cast<CSequenceParameterTrack*>(t)->EvaluateAt(channel, position, length, out);
}

void CSequenceClipMaskTrack::Mark(uint32_t* markBits, int bitCount) {
  // The base Mark returns nothing, so whether it did a first visit is read from m_visitedPass:
  // unchanged means this pass has already been here. A track with a link tag does not push its own
  // mask and subject tracks.
  const uint32_t pass = m_visitedPass;
  CSequenceBaseTrack::Mark(markBits, bitCount);
  if (m_visitedPass == pass || HasTag(TRACK_TAG_LINK)) return;
  if (maskTrack) GC_PushMark(maskTrack, false);
  if (subjectTrack) GC_PushMark(subjectTrack, false);
}

CSequenceParameterTrack::~CSequenceParameterTrack() {
  for (int32_t i = 0; i < channelCount; ++i)
    if (channelPoints[i]) MEM_FREE(channelPoints[i]);
  if (channelPoints) MEM_FREE(channelPoints);
  if (channelPointCounts) MEM_FREE(channelPointCounts);
  if (channelPointCapacities) MEM_FREE(channelPointCapacities);
}

// Uses the same m_visitedPass comparison as the clip mask track, then pushes every point of each
// channel, since points are collected objects in their own right.
void CSequenceParameterTrack::Mark(uint32_t* markBits, int bitCount) {
  const uint32_t pass = m_visitedPass;
  CSequenceBaseTrack::Mark(markBits, bitCount);
  if (m_visitedPass == pass) return;
  for (int32_t c = 0; c < channelCount; ++c)
    for (int32_t i = 0; i < channelPointCounts[c]; ++i) GC_PushMark(channelPoints[c][i], false);
}

CSequenceRealTrack::CSequenceRealTrack() : CSequenceParameterTrack(TRACK_REAL) {
  keyframeStore = new CKeyFrameStore<CRealTrackKey>();
  GC_WriteBarrier(this, keyframeStore);
}

CSequenceRealTrack::~CSequenceRealTrack() {
  // The store is a collected object reached through Mark, so the track deletes it only when no
  // collector will.
  if (!g_GCEnabled) delete keyframeStore;
}

CSequenceColorTrack::CSequenceColorTrack() : CSequenceParameterTrack(TRACK_COLOR) {
  keyframeStore = new CKeyFrameStore<CColorTrackKey>();
  GC_WriteBarrier(this, keyframeStore);
}

CSequenceColorTrack::~CSequenceColorTrack() {
  if (!g_GCEnabled) delete keyframeStore;
}

// Creating a track also uses up an id and enters it in the track map. An unknown type, for example
// one read from data, gives null and does neither, so callers must check the result.
CSequenceBaseTrack* Sequence_CreateTrack(int32_t type) {
  switch (type) {
    case TRACK_GRAPHIC: return new CSequenceGraphicTrack();
    case TRACK_AUDIO: return new CSequenceAudioTrack();
    case TRACK_REAL: return new CSequenceRealTrack();
    case TRACK_COLOR: return new CSequenceColorTrack();
    case TRACK_BOOL: return new CSequenceBoolTrack();
    case TRACK_STRING: return new CSequenceStringTrack();
    case TRACK_SEQUENCE: return new CSequenceSequenceTrack();
    case TRACK_CLIPMASK: return new CSequenceClipMaskTrack();
    case TRACK_CLIPMASK_MASK: return new CSequenceClipMask_MaskTrack();
    case TRACK_CLIPMASK_SUBJECT: return new CSequenceClipMask_SubjectTrack();
    case TRACK_GROUP: return new CSequenceGroupTrack();
    case TRACK_SPRITEFRAMES: return new CSequenceSpriteFramesTrack();
    case TRACK_INSTANCE: return new CSequenceInstanceTrack();
    default: return nullptr;
  }
}

// ---------------------------------------------------------------------------
// Sequences

CSequence::CSequence() {
  m_kind = OBJECT_KIND_SEQUENCE;
  Sequence_MakeStruct(this, "Sequence");
  SequenceProps_Sequence(this);
  messageEventKeyframes = new CKeyFrameStore<CMessageEventKey>();
  GC_WriteBarrier(this, messageEventKeyframes);
  momentKeyframes = new CKeyFrameStore<CMomentEventKey>();
  GC_WriteBarrier(this, momentKeyframes);
  eventScripts = new CHashMap<int32_t, int32_t>(128);
}

CSequence::~CSequence() {
  if (!g_GCEnabled) {
    delete messageEventKeyframes;
    delete momentKeyframes;
  }
  // The script map is deleted in both regimes: unlike the keyframe stores it is not pushed by
  // Mark, so the sequence is its sole owner.
  delete eventScripts;
  Sequence_FreeText(name);
}

void CSequence::Mark(uint32_t* markBits, int bitCount) {
  if (!MarkBase(markBits, bitCount)) return;
  if (messageEventKeyframes) GC_PushMark(messageEventKeyframes, false);
  if (momentKeyframes) GC_PushMark(momentKeyframes, false);
  for (CSequenceBaseTrack* t = trackListHead; t; t = t->nextInList) GC_PushMark(t, false);
}

// Inserts at the front as AddSubTrack does, but leaves parentTrack alone, because the owner here
// is a sequence and not a track.
void CSequence::AddTrack(CSequenceBaseTrack* track) {
  track->nextInList = trackListHead;
  track->prevInList = nullptr;
  if (trackListHead) trackListHead->prevInList = track;
  trackListHead = track;
  if (!trackListTail) trackListTail = track;
  GC_WriteBarrier(this, track);
}

bool Sequence_CollectCrossedKeyframes(float head, float previous, float direction, float speedFactor,
                                      CSequenceBaseTrack* track, CSequence* sequence, int32_t first[2],
                                      int32_t last[2]) {
  if (!track || !sequence) return false;
  float rate = sequence->playbackSpeed * speedFactor;
  float d = direction;
  // The store receives a rate that is not negative, with the sign moved into the direction. A
  // playbackSpeed of 2 with a speedFactor of -0.5 gives -1, so a direction of 1 is passed on as
  // rate 1, direction -1.
  if (rate < 0.0f) {
    rate = -rate;
    d = -d;
  }
  IKeyframeStore* store = track->GetLinkedKeyframeStore();
  if (!store) {
    // Marks both ranges as empty. The return above for a null track or sequence leaves first and
    // last untouched, so callers must look at the result before reading them.
    first[0] = first[1] = last[0] = last[1] = -1;
    return false;
  }
  return store->CollectKeyframesInRange(sequence->loopMode, rate, sequence->length, previous, head, d, first, last,
                                        false);
}

// ---------------------------------------------------------------------------
// Evaluation nodes and instances

TrackEvalNode::TrackEvalNode() {
  m_kind = OBJECT_KIND_EVAL_NODE;
  Sequence_MakeStruct(this, "SequenceEvalNode");
  SequenceProps_Node(this);
}

void TrackEvalNode::Mark(uint32_t* markBits, int bitCount) {
  if (!MarkBase(markBits, bitCount)) return;
  if (track) GC_PushMark(track, false);
  if (primaryObject) GC_PushMark(primaryObject, false);
  if (nextNode) GC_PushMark(nextNode, false);
  if (parentNode) GC_PushMark(parentNode, false);
  if (firstChildNode) GC_PushMark(firstChildNode, false);
}

// Each listed subtype has its own bit in setFlags, and the bits do not follow the numeric order.
// 17 and 18 are what SubTypeFromName gives for "image_speed" and "image_index"; any subtype not
// listed counts as not set.
bool TrackEvalNode::IsParameterSet(int32_t subType) const {
  switch (subType) {
    case 17: return (setFlags & 0x04) != 0;
    case 18: return (setFlags & 0x08) != 0;
    case 22: return (setFlags & 0x10) != 0;
    case 23: return (setFlags & 0x20) != 0;
    case 24: return (setFlags & 0x01) != 0;
    case 25: return (setFlags & 0x02) != 0;
    default: return false;
  }
}

CSequenceInstance::CSequenceInstance() {
  m_kind = OBJECT_KIND_SEQUENCE_INSTANCE;
  Sequence_MakeStruct(this, "SequenceInstance");
  SequenceProps_Instance(this);
  // Both maps exist for the instance's whole life, which is why Mark and the destructor use them
  // without a null check.
  audioVoices = new VoiceMap(8);
  trackInstances = new InstanceMap(8);
}

CSequenceInstance::~CSequenceInstance() {
  // Audio is released while the voice map still exists. For a collected instance PreFree has
  // already made this call, so it has to tolerate running twice.
  SequenceInstance_FreeAudio(this);
  if (!g_GCEnabled) {
    TrackEvalNode* n = firstEvalNode;
    while (n) {
      TrackEvalNode* next = n->nextNode;
      delete n;
      n = next;
    }
  }
  int i = 0;
  SequencePath path;
  AudioVoiceEntry voice;
  while (audioVoices->TakeNext(i, &path, &voice)) SequencePath_Free(path);
  delete audioVoices;
  // The position is shared by both loops and must start again at 0, or entries of the second map
  // could be passed over and their paths not freed.
  i = 0;
  TrackInstanceEntry entry;
  while (trackInstances->TakeNext(i, &path, &entry)) SequencePath_Free(path);
  delete trackInstances;
}

void CSequenceInstance::PreFree() { SequenceInstance_FreeAudio(this); }

void CSequenceInstance::Mark(uint32_t* markBits, int bitCount) {
  if (!MarkBase(markBits, bitCount)) return;
  if (CSequence* s = g_SequenceManager.GetSequence(sequenceIndex)) GC_PushMark(s, false);
  if (firstEvalNode) GC_PushMark(firstEvalNode, false);
  int i = 0;
  // Entries hold instance ids, not pointers, so each is looked up again. Negative ids and
  // instances that no longer exist are skipped.
  while (TrackInstanceEntry* e = trackInstances->GetNext(i))
    if (e->instanceId >= 0)
      if (CInstance* n = Instance_Find(e->instanceId)) GC_PushMark(n, false);
}

void Sequence_Shutdown() {
  g_SequenceManager.Clear();
  g_AnimCurveManager.Clear();
  SequenceEvalStack_Clear();
  // The track map goes last, so tracks destroyed by the steps above can still take their ids out
  // of it. RemoveTrack does nothing once the map is gone, so a track destroyed later is harmless
  // to it.
  g_SequenceManager.FreeTrackMap();
}
