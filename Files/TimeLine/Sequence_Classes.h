// The sequence object model: tracks and their tags, sequences, the playing
// instances of sequences and the per-track evaluation nodes.
#pragma once

#include <cstdint>

#include "Files/TimeLine/AnimCurve.h"
#include "Files/TimeLine/Sequence_Keyframes.h"
#include "Files/TimeLine/Sequence_Object.h"
#include "Files/TimeLine/Sequence_Properties.h"
#include "Platform/Hash.h"

// ---------------------------------------------------------------------------
// Track tags: at most one per kind in a track's tag map.

enum TrackTagKind : int32_t { TRACK_TAG_LINK = 0, TRACK_TAG_INVISIBLE = 1, TRACK_TAG_DISABLE = 2 };

class CSequenceBaseTrack;

struct TrackTag {
  explicit TrackTag(int32_t k) : kind(k) {}
  virtual ~TrackTag() = default;
  int32_t kind;
};
struct TagLink : TrackTag {
  TagLink() : TrackTag(TRACK_TAG_LINK) {}
  int32_t linkedTrackId = -1;
  CSequenceBaseTrack* linkedTrack = nullptr;  // resolved through the track map on first use
};
struct TagInvisible : TrackTag {
  TagInvisible() : TrackTag(TRACK_TAG_INVISIBLE) {}
};
struct TagDisable : TrackTag {
  TagDisable() : TrackTag(TRACK_TAG_DISABLE) {}
};

// ---------------------------------------------------------------------------
// Tracks

enum SequenceTrackType : int32_t {
  TRACK_GRAPHIC = 1,
  TRACK_AUDIO = 2,
  TRACK_REAL = 3,
  TRACK_COLOR = 4,
  TRACK_BOOL = 5,
  TRACK_STRING = 6,
  TRACK_SEQUENCE = 7,
  TRACK_CLIPMASK = 8,
  TRACK_CLIPMASK_MASK = 9,
  TRACK_CLIPMASK_SUBJECT = 10,
  TRACK_GROUP = 11,
  TRACK_SPRITEFRAMES = 13,
  TRACK_INSTANCE = 14,
};

// The global track id counter (0 at start).
extern int32_t g_SequenceTrackIdCounter;

class CSequenceBaseTrack : public CSequenceBaseClass {
 public:
  explicit CSequenceBaseTrack(int32_t trackType);
  ~CSequenceBaseTrack() override;
  void Mark(uint32_t* markBits, int bitCount) override;
  void PreFree() override;

  virtual IKeyframeStore** GetKeyframeStoreSlot() { return nullptr; }
  virtual IKeyframeStore* GetKeyframeStore() { return nullptr; }
  // Value of one channel at a head position through the last track of the link chain.
  bool EvaluateAtLinked(int32_t channel, float position, float length, float* out);

  // Sets subType from name, ignoring case.
  void SubTypeFromName();
  CAnimCurve* FindOwnedCurve(int32_t curveIndex) const;
  void AddOwnedCurve(CAnimCurve* curve);
  // Prepends a sub-track (the sub-track list is walked from its head).
  void AddSubTrack(CSequenceBaseTrack* track);

  bool IsEnabled() const { return !HasTag(TRACK_TAG_DISABLE); }
  bool IsVisible() const { return !HasTag(TRACK_TAG_INVISIBLE); }
  void SetEnabled(bool on);
  void SetVisible(bool on);
  bool HasTag(int32_t kind) const;
  // Adds (or replaces) a tag of its kind; the track owns it.
  void AddTag(TrackTag* tag);
  void RemoveTag(int32_t kind);
  CSequenceBaseTrack* GetLinkedTrack();
  // The last track of the link chain (the track itself when it has no link).
  CSequenceBaseTrack* LastLinkedTrack();
  IKeyframeStore* GetLinkedKeyframeStore();
  int32_t GetKeyframeCount();

  int32_t trackId = -1;
  int32_t type = 0;
  char* name = nullptr;
  int32_t subType = 0;
  int32_t traits = 0;
  bool onceOnly = false;
  int32_t ownedCurveCount = 0;
  int32_t ownedCurveCapacity = 0;
  CAnimCurve** ownedCurves = nullptr;
  CSequenceBaseTrack* parentTrack = nullptr;
  CSequenceBaseTrack* subTrackListHead = nullptr;
  CSequenceBaseTrack* subTrackListTail = nullptr;
  CHashMap<int32_t, TrackTag*>* tags = nullptr;
  CSequenceBaseTrack* nextInList = nullptr;
  CSequenceBaseTrack* prevInList = nullptr;

 private:
  void ReleaseGlobals();
  bool m_inTrackMap = false;
};

// A track with a keyframe store of key class K.
template <class K>
class CSequenceKeyedTrack : public CSequenceBaseTrack {
 public:
  using Store = CKeyFrameStore<K>;
  explicit CSequenceKeyedTrack(int32_t trackType) : CSequenceBaseTrack(trackType) {
    keyframeStore = new Store();
    GC_WriteBarrier(this, keyframeStore);
  }
  ~CSequenceKeyedTrack() override {
    if (!g_GCEnabled) delete keyframeStore;
  }
  IKeyframeStore** GetKeyframeStoreSlot() override { return reinterpret_cast<IKeyframeStore**>(&keyframeStore); }
  IKeyframeStore* GetKeyframeStore() override { return keyframeStore; }
  // The store of the last track of the link chain, when it holds keys of this class.
  Store* LinkedStore() { return static_cast<Store*>(GetLinkedKeyframeStore()); }
  Store* keyframeStore = nullptr;
};

class CSequenceGraphicTrack : public CSequenceKeyedTrack<CGraphicTrackKey> {
 public:
  CSequenceGraphicTrack() : CSequenceKeyedTrack(TRACK_GRAPHIC) {}
};
class CSequenceAudioTrack : public CSequenceKeyedTrack<CAudioTrackKey> {
 public:
  CSequenceAudioTrack() : CSequenceKeyedTrack(TRACK_AUDIO) {}
};
class CSequenceBoolTrack : public CSequenceKeyedTrack<CBoolTrackKey> {
 public:
  CSequenceBoolTrack() : CSequenceKeyedTrack(TRACK_BOOL) {}
};
class CSequenceStringTrack : public CSequenceKeyedTrack<CStringTrackKey> {
 public:
  CSequenceStringTrack() : CSequenceKeyedTrack(TRACK_STRING) {}
};
class CSequenceSequenceTrack : public CSequenceKeyedTrack<CSequenceTrackKey> {
 public:
  CSequenceSequenceTrack() : CSequenceKeyedTrack(TRACK_SEQUENCE) {}
};
class CSequenceInstanceTrack : public CSequenceKeyedTrack<CInstanceTrackKey> {
 public:
  CSequenceInstanceTrack() : CSequenceKeyedTrack(TRACK_INSTANCE) {}
};
class CSequenceSpriteFramesTrack : public CSequenceKeyedTrack<CSpriteFramesTrackKey> {
 public:
  CSequenceSpriteFramesTrack() : CSequenceKeyedTrack(TRACK_SPRITEFRAMES) {}
  // The image index at a position, or -1 when the track gives none.
  float GetFrameAt(float position);
};

class CSequenceClipMaskTrack : public CSequenceBaseTrack {
 public:
  CSequenceClipMaskTrack() : CSequenceBaseTrack(TRACK_CLIPMASK) { SequenceProps_ClipMask(this); }
  void Mark(uint32_t* markBits, int bitCount) override;
  CSequenceBaseTrack* maskTrack = nullptr;
  CSequenceBaseTrack* subjectTrack = nullptr;
};
class CSequenceClipMask_MaskTrack : public CSequenceBaseTrack {
 public:
  CSequenceClipMask_MaskTrack() : CSequenceBaseTrack(TRACK_CLIPMASK_MASK) {}
};
class CSequenceClipMask_SubjectTrack : public CSequenceBaseTrack {
 public:
  CSequenceClipMask_SubjectTrack() : CSequenceBaseTrack(TRACK_CLIPMASK_SUBJECT) {}
};
class CSequenceGroupTrack : public CSequenceBaseTrack {
 public:
  CSequenceGroupTrack() : CSequenceBaseTrack(TRACK_GROUP) {}
};

// Real and colour tracks: values per channel, read from flat point lists that
// are rebuilt from the keyframes and their curves when these change.
class CSequenceParameterTrack : public CSequenceBaseTrack {
 public:
  explicit CSequenceParameterTrack(int32_t trackType) : CSequenceBaseTrack(trackType) {
    SequenceProps_ParameterTrack(this);
  }
  ~CSequenceParameterTrack() override;
  void Mark(uint32_t* markBits, int bitCount) override;

  virtual bool EvaluateAt(int32_t channel, float position, float length, float* out) = 0;
  // Rebuilds the points of one channel from the keyframes.
  virtual void EvaluateLinkedCurve(int32_t channel, float length) = 0;
  bool KeysChangedSince(int32_t stamp);
  int32_t GetKeysStamp();

  bool LookupChannel(int32_t channel, float position, float length, float* out);
  CCurvePoint* AddChannelPoint(int32_t channel);
  void GrowChannels(int32_t count);
  int32_t ChannelPointCount(int32_t channel) const {
    return channel >= 0 && channel < channelCount ? channelPointCounts[channel] : -1;
  }

  int32_t interpolation = 0;
  int32_t channelCount = 0;
  int32_t* channelPointCounts = nullptr;      // -1: never built
  int32_t* channelPointCapacities = nullptr;
  CCurvePoint*** channelPoints = nullptr;
};

class CSequenceRealTrack : public CSequenceParameterTrack {
 public:
  CSequenceRealTrack();
  ~CSequenceRealTrack() override;
  IKeyframeStore** GetKeyframeStoreSlot() override { return reinterpret_cast<IKeyframeStore**>(&keyframeStore); }
  IKeyframeStore* GetKeyframeStore() override { return keyframeStore; }
  bool EvaluateAt(int32_t channel, float position, float length, float* out) override;
  void EvaluateLinkedCurve(int32_t channel, float length) override;
  CKeyFrameStore<CRealTrackKey>* keyframeStore = nullptr;
};

class CSequenceColorTrack : public CSequenceParameterTrack {
 public:
  CSequenceColorTrack();
  ~CSequenceColorTrack() override;
  IKeyframeStore** GetKeyframeStoreSlot() override { return reinterpret_cast<IKeyframeStore**>(&keyframeStore); }
  IKeyframeStore* GetKeyframeStore() override { return keyframeStore; }
  // The packed colour of channels 0-3 (the channel argument is not used);
  // the float out holds the colour's bits.
  bool EvaluateAt(int32_t channel, float position, float length, float* out) override;
  bool EvaluateColour(float position, float length, uint32_t* colour);
  void EvaluateLinkedCurve(int32_t channel, float length) override;
  CKeyFrameStore<CColorTrackKey>* keyframeStore = nullptr;
};

// A new track of a type (1-14 but 12), or null for a type without a class.
CSequenceBaseTrack* Sequence_CreateTrack(int32_t type);

// ---------------------------------------------------------------------------
// Sequences

class CSequence : public CSequenceBaseClass {
 public:
  CSequence();
  ~CSequence() override;
  void Mark(uint32_t* markBits, int bitCount) override;
  // Prepends a top-level track.
  void AddTrack(CSequenceBaseTrack* track);

  int32_t index = 0;
  char* name = nullptr;
  int32_t loopMode = 0;
  float playbackSpeed = 30.0f;
  int32_t playbackSpeedType = 0;
  float length = 0.0f;
  float xOrigin = 0.0f;
  float yOrigin = 0.0f;
  float volume = 1.0f;
  bool fromData = false;
  CKeyFrameStore<CMessageEventKey>* messageEventKeyframes = nullptr;
  CKeyFrameStore<CMomentEventKey>* momentKeyframes = nullptr;
  CSequenceBaseTrack* trackListHead = nullptr;
  CSequenceBaseTrack* trackListTail = nullptr;
  int32_t eventScriptCount = 0;
  CHashMap<int32_t, int32_t>* eventScripts = nullptr;
};

// The keyframes of a track's store (through link tags) crossed by the head
// of a sequence; false when the track or the sequence is missing.
bool Sequence_CollectCrossedKeyframes(float head, float previous, float direction, float speedFactor,
                                      CSequenceBaseTrack* track, CSequence* sequence, int32_t first[2],
                                      int32_t last[2]);

// ---------------------------------------------------------------------------
// Evaluation nodes and sequence instances

class TrackEvalNode : public CSequenceBaseClass {
 public:
  TrackEvalNode();
  void Mark(uint32_t* markBits, int bitCount) override;
  // Whether a parameter track set the value of that sub-type in the current
  // evaluation (17 image speed, 18 image index, 22 width, 23 height, 24/25 origin).
  bool IsParameterSet(int32_t subType) const;

  CSequenceBaseTrack* track = nullptr;
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float lastHead = -1.0f;
  uint8_t setFlags = 0;
  uint32_t stickyMask = 0;
  uint32_t appliedMask = 0;
  float posx = 0.0f, posy = 0.0f, rotation = 0.0f;
  float scalex = 1.0f, scaley = 1.0f;
  float colorMultiply[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // red, green, blue, alpha
  float colorAdd[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float xorigin = 0.0f, yorigin = 0.0f;
  float gain = 1.0f, pitch = 1.0f;
  float falloff = 0.0f;
  float width = 0.0f, height = 0.0f;
  float imageIndex = 0.0f;
  float imageSpeed = 1.0f;
  int32_t primaryRef = -1;
  QBObjectBase* primaryObject = nullptr;  // the nested sequence of a sequence track
  int32_t secondaryRef = -1;
  TrackEvalNode* nextNode = nullptr;
  TrackEvalNode* parentNode = nullptr;
  TrackEvalNode* firstChildNode = nullptr;
};

struct AudioVoiceEntry {
  int32_t voice = -1;
  int32_t direction = 0;
  int32_t emitter = -1;
};
class CInstanceTrackKey;
struct TrackInstanceEntry {
  CInstanceTrackKey* key = nullptr;
  int32_t objectIndex = -1;
  int32_t instanceId = -1;
  int32_t createdBySequence = 0;
};

class CSequenceInstance : public CSequenceBaseClass {
 public:
  using VoiceMap = CHashMap<SequencePath, AudioVoiceEntry, SequencePathKey>;
  using InstanceMap = CHashMap<SequencePath, TrackInstanceEntry, SequencePathKey>;
  CSequenceInstance();
  ~CSequenceInstance() override;
  void Mark(uint32_t* markBits, int bitCount) override;
  // Stops the voices and frees the emitters of its audio keys.
  void PreFree() override;

  int32_t id = -1;
  TrackEvalNode* firstEvalNode = nullptr;
  int32_t sequenceIndex = -1;
  float headPosition = 0.0f;
  float previousHeadPosition = 0.0f;
  float headDirection = 1.0f;
  float speedScale = 1.0f;
  float volume = 1.0f;
  bool paused = false;
  bool finished = false;
  bool started = false;
  int32_t elementId = -1;
  VoiceMap* audioVoices = nullptr;
  InstanceMap* trackInstances = nullptr;
};
