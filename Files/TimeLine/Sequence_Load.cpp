// Sequences from the data file: the "SEQN" chunk and the sequence record a
// sprite record may embed. Every field is read through a bounded stream:
// a record, a count or a curve that does not fit what holds it fails the
// load with a message, never a read past the end.
#include <cstring>
#include <vector>

#include "Files/Code/CodeChunks.h"
#include "Files/Code/Function.h"
#include "Files/Code/GC.h"
#include "Platform/GameData.h"
#include "Files/TimeLine/Sequence_Main.h"
#include "Files/TimeLine/Sequence_SpriteRecord.h"
#include "Platform/TextUtils.h"

namespace {

// Sub-tracks deeper than this are refused (each level costs stack).
constexpr int kMaxTrackDepth = 64;

// A cursor over the file's bytes with a sticky failure flag. After the first failure each read
// returns 0 or null and leaves `at` where it is, so callers may read several fields in a row and
// test `failed` once; the first message is the one reported.
struct Stream {
  const uint8_t* file = nullptr;
  uint64_t fileSize = 0;  // texts may lie anywhere in the file
  uint64_t end = 0;       // records end here (the chunk's end, or the file's)
  uint64_t at = 0;
  bool failed = false;

  bool Need(uint64_t bytes, const char* what) {
    if (failed) return false;
    // Compares by subtraction, so a huge `bytes` cannot wrap the sum. The `at > end` test has to
    // come first: Align4 or a starting offset can put `at` beyond `end`, and `end - at` would then
    // wrap to a huge value.
    if (at > end || bytes > end - at) {
      failed = true;
      GameData_Fail("sequence data ends inside %s", what);
      return false;
    }
    return true;
  }
  uint32_t U32(const char* what) {
    if (!Need(4, what)) return 0;
    const uint8_t* p = file + at;
    at += 4;
    // Assembles the value low byte first, so the result doesn't depend on the host's byte order or
    // on `p` being aligned.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  // Keeps the bit pattern, so a stored 0xFFFFFFFF comes back as -1, the value the keys use for "no
  // index".
  int32_t I32(const char* what) { return int32_t(U32(what)); }
  float F32(const char* what) {
    const uint32_t bits = U32(what);
    float f;
    // Copies the bits instead of converting the number: 0x3F800000 becomes 1.0f.
    std::memcpy(&f, &bits, 4);
    return f;
  }
  // A text offset: null for 0; a bad offset fails the read.
  const char* Text(const char* what) {
    const uint32_t offset = U32(what);
    if (failed || offset == 0) return nullptr;
    const char* text = nullptr;
    if (!GameData_Text(file, fileSize, offset, &text)) {
      failed = true;
      GameData_Fail("sequence data: %s has a bad text offset", what);
      return nullptr;
    }
    return text;
  }
  // A count read as signed: none when zero or negative. Each item takes at
  // least `minBytes`, so a count that cannot fit fails here.
  int32_t Count(uint32_t minBytes, const char* what) {
    const int32_t n = I32(what);
    if (failed || n <= 0) return 0;
    // The multiplication is done in 64 bits so that it cannot wrap. `end - at` is valid here
    // because the successful read of the count left `at` no further than `end`. With 40 bytes left
    // and 12 per item, a count of 3 passes and 4 fails. This check also bounds the allocations
    // that callers size by the count.
    if (uint64_t(n) * minBytes > end - at) {
      failed = true;
      GameData_Fail("sequence data: %d %s do not fit", n, what);
      return 0;
    }
    return n;
  }
  // Rounds the file offset up to a multiple of 4: 13 becomes 16, and 16 stays. It may step past
  // `end`, which the next Need reports.
  void Align4() { at = (at + 3) & ~uint64_t(3); }
};

// ---------------------------------------------------------------------------
// Curves

CAnimCurve* ReadEmbeddedCurve(Stream& s, bool registerCurve) {
  // Reads one word and drops it, to bring the cursor to the channel count.
  s.U32("an embedded curve");
  // A channel takes at least 16 bytes: name offset, type, iterations and point count, four bytes
  // each.
  const int32_t k = s.Count(16, "curve channels");
  if (s.failed) return nullptr;
  // With `registerCurve` the curve comes from g_AnimCurveManager, as for a track's owned curves;
  // otherwise it is a plain object that the caller attaches to its key.
  CAnimCurve* curve = registerCurve ? g_AnimCurveManager.Add() : new CAnimCurve();
  std::vector<CAnimCurveChannel*> channels;
  for (int32_t j = 0; j < k && !s.failed; ++j) {
    const char* name = s.Text("a curve channel name");
    const int32_t type = s.I32("a curve channel");
    const int32_t iterations = s.I32("a curve channel");
    const int32_t p = s.Count(12, "curve points");
    if (s.failed) break;
    auto* channel = new CAnimCurveChannel();
    GC_WriteBarrier(curve, channel);
    channels.push_back(channel);
    channel->name = String_Duplicate(name);
    channel->curveType = type;
    channel->SetIterations(iterations);
    channel->MarkChanged();
    std::vector<CCurvePoint*> points;
    points.reserve(size_t(p));
    // Needs no failure test: Count has already made sure that `p` points of 12 bytes (x, value,
    // extra) fit.
    for (int32_t q = 0; q < p; ++q) {
      auto* point = new CCurvePoint();
      point->posx = s.F32("a curve point");
      point->value = s.F32("a curve point");
      point->extra = s.I32("a curve point");
      point->MarkChanged();
      GC_WriteBarrier(channel, point);
      points.push_back(point);
    }
    channel->SetPoints(points.data(), int32_t(points.size()));
  }
  // Also reached after a failure in the loop. The curve then gets the channels read so far and is
  // still returned, so the caller can attach it to its owner; `failed` tells that it is
  // incomplete.
  curve->SetChannels(channels.data(), int32_t(channels.size()));
  curve->MarkChanged();
  return curve;
}

// ---------------------------------------------------------------------------
// Keyframes

struct KeyframeHead {
  float key, length;
  bool stretch, disabled;
  int32_t channels;
};

// Reads the five words that start each kind of keyframe, which is why the callers count keyframes
// at 20 bytes each. `minChannelBytes` is the smallest size of one channel entry of the caller's
// key kind.
bool ReadHead(Stream& s, uint32_t minChannelBytes, KeyframeHead* h) {
  h->key = s.F32("a keyframe");
  h->length = s.F32("a keyframe");
  h->stretch = s.U32("a keyframe") != 0;
  h->disabled = s.U32("a keyframe") != 0;
  h->channels = s.Count(minChannelBytes, "keyframe channels");
  return !s.failed;
}

// Reads the part of a channel entry that follows the channel number, which ReadKeyframes has
// already taken. The general template has no body, so a new key kind needs its own specialisation
// here to build, and a matching kChannelBytes.
template <class K>
void ReadChannel(Stream& s, K* key);

template <>
void ReadChannel(Stream& s, CGraphicTrackKey* k) { k->spriteIndex = s.I32("a graphic key"); }
template <>
void ReadChannel(Stream& s, CInstanceTrackKey* k) { k->objectIndex = s.I32("an instance key"); }
template <>
void ReadChannel(Stream& s, CSpriteFramesTrackKey* k) { k->imageIndex = s.I32("a sprite frames key"); }
template <>
void ReadChannel(Stream& s, CSequenceTrackKey* k) { k->sequenceIndex = s.I32("a sequence key"); }
template <>
void ReadChannel(Stream& s, CAudioTrackKey* k) {
  k->soundIndex = s.I32("an audio key");
  k->emitterIndex = s.I32("an audio key");
  k->playbackMode = s.I32("an audio key");
}
template <>
void ReadChannel(Stream& s, CStringTrackKey* k) { k->value = String_Duplicate(s.Text("a string key")); }
template <>
void ReadChannel(Stream& s, CBoolTrackKey* k) {
  if (!s.Need(4, "a bool key")) return;
  // The value fills a four-byte slot but its first byte alone decides: bytes 01 00 00 00 give
  // true, 00 01 00 00 give false.
  k->value = s.file[s.at] != 0;
  s.at += 4;
}
// The order in the data is value, curve flag, curve index, then the curve itself if the flag is
// set. The index is kept even when a curve is embedded.
template <class K>
void ReadCurveChannel(Stream& s, K* k) {
  if constexpr (std::is_same_v<K, CRealTrackKey>) k->value = s.F32("a real key");
  else k->value = s.U32("a colour key");
  const bool hasCurve = s.U32("a curve key") != 0;
  k->curveIndex = s.I32("a curve key");
  if (hasCurve && !s.failed) {
    k->hasEmbeddedCurve = true;
    k->embeddedCurve = ReadEmbeddedCurve(s, false);
    if (k->embeddedCurve) GC_WriteBarrier(k, k->embeddedCurve);
  }
}
template <>
void ReadChannel(Stream& s, CRealTrackKey* k) { ReadCurveChannel(s, k); }
template <>
void ReadChannel(Stream& s, CColorTrackKey* k) { ReadCurveChannel(s, k); }

// Smallest size of a channel entry, channel number included. Most kinds add one word, giving 8.
// Audio adds three words, and real and colour keys add value, flag and index, giving 16; an
// embedded curve comes on top of that.
template <class K>
constexpr uint32_t kChannelBytes = 8;
template <>
constexpr uint32_t kChannelBytes<CAudioTrackKey> = 16;
template <>
constexpr uint32_t kChannelBytes<CRealTrackKey> = 16;
template <>
constexpr uint32_t kChannelBytes<CColorTrackKey> = 16;

// Reads a track's keyframes: alignment first, then an interpolation word for curve-valued kinds,
// then the count and the keyframes. K is deduced from the store passed in, so `own` must be the
// store of `track` itself.
template <class K>
void ReadKeyframes(Stream& s, CSequenceBaseTrack* track, CKeyFrameStore<K>* own) {
  s.Align4();
  // The keys land in the store at the end of the link chain (when it holds this key kind).
  CKeyFrameStore<K>* store = own;
  CSequenceBaseTrack* last = track->LastLinkedTrack();
  // The cast relies on the type test: equal track types mean stores of the same key kind. If the
  // types differ, the keys stay in the track's own store.
  if (last != track && last->type == track->type) store = static_cast<CKeyFrameStore<K>*>(last->GetKeyframeStore());
  if constexpr (std::is_base_of_v<CCurveTrackKey, K>)
    static_cast<CSequenceParameterTrack*>(track)->interpolation = s.I32("a track's interpolation");
  const int32_t n = s.Count(20, "keyframes");
  for (int32_t i = 0; i < n && !s.failed; ++i) {
    KeyframeHead h;
    // Returning here leaks nothing, because the map for this keyframe has not been created yet.
    if (!ReadHead(s, kChannelBytes<K>, &h)) return;
    auto* map = new typename Keyframe<K>::ChannelMap(1);
    for (int32_t c = 0; c < h.channels && !s.failed; ++c) {
      K* key = new K();
      key->channel = s.I32("a keyframe channel");
      ReadChannel(s, key);
      map->Insert(key->channel, key);
    }
    // The map is deleted here unless AddKeyframe took it. After a failed read the test stops
    // before AddKeyframe, so a half-read keyframe does not enter the store.
    if (s.failed || !store->AddKeyframe(h.key, h.length, h.stretch, h.disabled, map)) delete map;
  }
}

// ---------------------------------------------------------------------------
// Tracks

struct TrackKind {
  const char* name;
  int32_t type;
};
// Names as they appear in the data without their first two characters, which TrackTypeFromName
// skips.
constexpr TrackKind kTrackKinds[] = {
    {"RealTrack", TRACK_REAL},          {"GraphicTrack", TRACK_GRAPHIC},
    {"InstanceTrack", TRACK_INSTANCE},  {"ColourTrack", TRACK_COLOR},
    {"SpriteFramesTrack", TRACK_SPRITEFRAMES}, {"SequenceTrack", TRACK_SEQUENCE},
    {"AudioTrack", TRACK_AUDIO},        {"GroupTrack", TRACK_GROUP},
    {"ClipMaskTrack", TRACK_CLIPMASK},  {"ClipMask_Mask", TRACK_CLIPMASK_MASK},
    {"ClipMask_Subject", TRACK_CLIPMASK_SUBJECT}, {"StringTrack", TRACK_STRING},
    {"BoolTrack", TRACK_BOOL},
};

int32_t TrackTypeFromName(const char* typeName) {
  // The length test keeps `typeName + 2` inside the string. The two skipped characters aren't
  // checked: any two followed by "RealTrack" give TRACK_REAL. The comparison is case-sensitive.
  if (!typeName || std::strlen(typeName) < 2) return -1;
  for (const TrackKind& k : kTrackKinds)
    if (std::strcmp(typeName + 2, k.name) == 0) return k.type;
  return -1;
}

// Reads one track record with its sub-tracks; null (load failed) on an
// unknown type or a record that does not fit.
CSequenceBaseTrack* CreateTrackByTypeName(Stream& s, int depth) {
  // ReadRecord starts at depth 0, so depth 64 is still read and 65 is refused.
  if (depth > kMaxTrackDepth) {
    s.failed = true;
    GameData_Fail("sequence tracks nest more than %d deep", kMaxTrackDepth);
    return nullptr;
  }
  const char* typeName = s.Text("a track's type name");
  const char* name = s.Text("a track's name");
  const int32_t subType = s.I32("a track");
  const int32_t traits = s.I32("a track");
  const bool onceOnly = s.U32("a track") != 0;
  const int32_t g = s.Count(4, "track tags");
  const int32_t o = s.Count(4, "owned resources");
  // All three counts come before the first tag. The 32 bytes per sub-track are the eight words
  // read above, the least a track record can take.
  const int32_t n = s.Count(32, "sub-tracks");
  if (s.failed) return nullptr;
  const int32_t type = TrackTypeFromName(typeName);
  if (type < 0) {
    s.failed = true;
    GameData_Fail("Corrupt data: unknown sequence track type \"%s\"", typeName ? typeName : "");
    return nullptr;
  }
  CSequenceBaseTrack* track = Sequence_CreateTrack(type);
  track->name = String_Duplicate(name);
  track->subType = subType;
  track->traits = traits;
  track->onceOnly = onceOnly;

  // A tag is its kind word, plus an id for a link. Other kinds are passed over as a single word,
  // so a new tag that carries data needs a branch that reads it, or each later read is shifted.
  for (int32_t i = 0; i < g && !s.failed; ++i) {
    const uint32_t kind = s.U32("a track tag");
    if (kind == TRACK_TAG_LINK) {
      auto* link = new TagLink();
      link->linkedTrackId = s.I32("a link tag");
      track->AddTag(link);
    } else if (kind == TRACK_TAG_INVISIBLE) {
      track->AddTag(new TagInvisible());
    } else if (kind == TRACK_TAG_DISABLE) {
      track->AddTag(new TagDisable());
    }
  }
  for (int32_t i = 0; i < o && !s.failed; ++i) {
    const char* resourceType = s.Text("an owned resource");
    // For another resource type just the name is consumed, so such an entry must have no data
    // after it.
    if (resourceType && std::strcmp(resourceType, "TQAnimCurve") == 0) {
      if (CAnimCurve* curve = ReadEmbeddedCurve(s, true)) {
        track->AddOwnedCurve(curve);
        GC_WriteBarrier(track, curve);
      }
    }
  }
  for (int32_t i = 0; i < n && !s.failed; ++i) {
    CSequenceBaseTrack* sub = CreateTrackByTypeName(s, depth + 1);
    // A null sub-track comes with `failed` set, so the keyframes below are skipped as well.
    if (!sub) break;
    sub->parentTrack = track;
    track->AddSubTrack(sub);
  }
  // Keyframes come last in a record, after the complete sub-tracks. Group and clip mask tracks
  // take the default case: nothing is read for them, not even a count.
  if (!s.failed) {
    switch (type) {
      case TRACK_GRAPHIC: ReadKeyframes(s, track, static_cast<CSequenceGraphicTrack*>(track)->keyframeStore); break;
      case TRACK_AUDIO: ReadKeyframes(s, track, static_cast<CSequenceAudioTrack*>(track)->keyframeStore); break;
      case TRACK_REAL: ReadKeyframes(s, track, static_cast<CSequenceRealTrack*>(track)->keyframeStore); break;
      case TRACK_COLOR: ReadKeyframes(s, track, static_cast<CSequenceColorTrack*>(track)->keyframeStore); break;
      case TRACK_BOOL: ReadKeyframes(s, track, static_cast<CSequenceBoolTrack*>(track)->keyframeStore); break;
      case TRACK_STRING: ReadKeyframes(s, track, static_cast<CSequenceStringTrack*>(track)->keyframeStore); break;
      case TRACK_SEQUENCE: ReadKeyframes(s, track, static_cast<CSequenceSequenceTrack*>(track)->keyframeStore); break;
      case TRACK_SPRITEFRAMES:
        ReadKeyframes(s, track, static_cast<CSequenceSpriteFramesTrack*>(track)->keyframeStore);
        break;
      case TRACK_INSTANCE: ReadKeyframes(s, track, static_cast<CSequenceInstanceTrack*>(track)->keyframeStore); break;
      default: break;
    }
  }
  // Non-null doesn't mean success: a failure after the track was created still returns it, so the
  // caller attaches it and the partial tree stays reachable from its sequence. Test `s.failed` for
  // the outcome.
  return track;
}

// ---------------------------------------------------------------------------
// Sequence records

bool ReadRecord(Stream& s, CSequence* seq) {
  seq->name = String_Duplicate(s.Text("a sequence's name"));
  seq->loopMode = s.I32("a sequence record");
  seq->playbackSpeed = s.F32("a sequence record");
  seq->playbackSpeedType = s.I32("a sequence record");
  seq->length = s.F32("a sequence record");
  seq->xOrigin = float(s.I32("a sequence record"));
  seq->yOrigin = float(s.I32("a sequence record"));
  seq->volume = s.F32("a sequence record");

  const int32_t m = s.Count(20, "message keyframes");
  for (int32_t i = 0; i < m && !s.failed; ++i) {
    KeyframeHead h;
    if (!ReadHead(s, 8, &h)) break;
    auto* map = new Keyframe<CMessageEventKey>::ChannelMap(1);
    for (int32_t c = 0; c < h.channels && !s.failed; ++c) {
      auto* key = new CMessageEventKey();
      key->channel = s.I32("a message channel");
      const int32_t count = s.Count(4, "messages");
      if (count > 0) {
        key->messages = static_cast<char**>(MEM_ALLOC(sizeof(char*) * size_t(count)));
        // The offsets are known to fit, but a bad text offset can still fail midway. The loop runs
        // on regardless, so each slot is assigned before `messageCount` is set.
        for (int32_t j = 0; j < count; ++j) key->messages[j] = String_Duplicate(s.Text("a message"));
        key->messageCount = count;
      }
      map->Insert(key->channel, key);
    }
    // Event keyframes are stored with length 0; the length in their head is read to advance the
    // cursor and then ignored.
    if (s.failed || !seq->messageEventKeyframes->AddKeyframe(h.key, 0.0f, h.stretch, h.disabled, map)) delete map;
  }

  const int32_t t = s.Count(32, "tracks");
  for (int32_t i = 0; i < t && !s.failed; ++i) {
    CSequenceBaseTrack* track = CreateTrackByTypeName(s, 0);
    if (!track) break;
    seq->AddTrack(track);
  }

  const int32_t e = s.Count(8, "event scripts");
  seq->eventScriptCount = 0;
  for (int32_t i = 0; i < e && !s.failed; ++i) {
    const int32_t index = s.I32("an event script");
    const char* function = s.Text("an event script");
    if (!function || !*function) continue;
    int32_t id = -1;
    if (index != -1 && Code_Function_Find(function, &id)) seq->eventScripts->Insert(index, id);
    // Counts each entry with a function name, even if its index is -1 or the function wasn't
    // found. Of three entries, one unnamed and one not found, the count is 2 while one is
    // inserted.
    seq->eventScriptCount++;
  }

  const int32_t k = s.Count(20, "moment keyframes");
  for (int32_t i = 0; i < k && !s.failed; ++i) {
    KeyframeHead h;
    // A moment channel is at least 12 bytes: channel number, a word that is dropped, and the
    // function name's offset.
    if (!ReadHead(s, 12, &h)) break;
    auto* map = new Keyframe<CMomentEventKey>::ChannelMap(1);
    for (int32_t c = 0; c < h.channels && !s.failed; ++c) {
      auto* key = new CMomentEventKey();
      key->channel = s.I32("a moment channel");
      s.U32("a moment channel");
      key->eventFunctionName = String_Duplicate(s.Text("a moment's function"));
      map->Insert(key->channel, key);
    }
    if (s.failed || !seq->momentKeyframes->AddKeyframe(h.key, 0.0f, h.stretch, h.disabled, map)) delete map;
  }
  return !s.failed;
}

}  // namespace

// Reads the count at byte 4 of the chunk and the table of four-byte offsets from byte 8. `chunk`
// must point into `data`, since the offsets count from the start of `data`, not of the chunk.
bool Sequence_Load(uint8_t* chunk, uint32_t length, uint8_t* data) {
  if (length < 8) return GameData_Fail("the SEQN chunk is too short for its count");
  const uint32_t n = uint32_t(chunk[4]) | uint32_t(chunk[5]) << 8 | uint32_t(chunk[6]) << 16 | uint32_t(chunk[7]) << 24;
  // Multiplied in 64 bits: in 32 bits a count of 0x40000000 would wrap to 0 and pass.
  if (uint64_t(n) * 4 > length - 8) return GameData_Fail("the SEQN chunk's %u sequence offsets do not fit the chunk", n);
  const uint64_t start = uint64_t(chunk - data);
  // A second pass over the chunk replaces the sequences of the first.
  g_SequenceManager.Clear();
  for (uint32_t i = 0; i < n; ++i) {
    CSequence* seq = g_SequenceManager.AddSequence();
    seq->index = int32_t(i);
    seq->fromData = true;
    const uint8_t* p = chunk + 8 + 4 * size_t(i);
    const uint32_t offset = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    // The empty sequence stays in its slot, so later sequences keep the index they have in the
    // table.
    if (offset == 0) continue;
    // Texts may lie outside the chunk, so they are bounded by the file size when `data` is the
    // loaded game file; for other data the end of the chunk is the furthest known limit.
    Stream s{data, g_GameData.data == data ? g_GameData.size : start + length, start + length, offset};
    // The stream has no lower bound, so an offset before the chunk is refused here. One beyond the
    // chunk's end fails at the first read in ReadRecord.
    if (offset < start) return GameData_Fail("sequence %u lies outside the SEQN chunk", i);
    if (!ReadRecord(s, seq)) return false;
  }
  return true;
}

// Reads a record embedded outside the SEQN chunk, hence bounded by the whole file. The result
// isn't added to g_SequenceManager. Null stands for offset 0, no game data or a failed read.
CSequence* Sequence_ReadRecord(uint32_t offset) {
  if (offset == 0 || !g_GameData.data) return nullptr;
  Stream s{g_GameData.data, g_GameData.size, g_GameData.size, offset};
  auto* seq = new CSequence();
  if (!ReadRecord(s, seq)) {
    Sequence_DropObject(seq);
    return nullptr;
  }
  // Done after the read has succeeded, so a record dropped above was not yet in the container.
  if (g_GCEnabled) GCObjectContainer_Add(seq);
  return seq;
}

// A null sequence gives the origin 0, 0; `x` and `y` must both be valid, as they are written in
// either case.
void Sequence_GetOrigin(const CSequence* sequence, float* x, float* y) {
  *x = sequence ? sequence->xOrigin : 0.0f;
  *y = sequence ? sequence->yOrigin : 0.0f;
}

// The counterpart of Sequence_ReadRecord, using the same call that drops a half-read record there.
void Sequence_FreeEmbedded(CSequence* sequence) { Sequence_DropObject(sequence); }
