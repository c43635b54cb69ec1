// The sequence built-ins: read and change sequences, list their tracks,
// curves and objects, read one keyframe of a track as a ds map, make
// sequences, tracks, keyframes and keyframe data, and override the object of
// a playing instance's instance tracks.
#include <cstring>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/GC.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_ResourceRows.h"
#include "Files/Support/Support_DsPools.h"
#include "Files/TimeLine/Sequence_Main.h"
#include "Platform/TextUtils.h"

namespace {

// Exposes sequences and their tracks to scripts. A typical call presets result to -1, checks its
// argument count, resolves its first argument to a sequence or track, and then overwrites result
// with a number, string, array, ds map id or object. Sequences are found through the sequence
// manager, so the ids and objects a script holds lead to shared records that setters change in
// place. New keyframes, keys and tracks are given to the garbage collector, when it is on, before
// result refers to them. The simple getters and setters are stamped out from two templates and a
// macro.
constexpr ResourceRowMode kLayer = ResourceRowMode::LayerMode;

// Releases what result holds before storing the number. That makes it fit to be called twice in
// one built-in, first for the default and then for the answer, whatever result held on entry.
void Real(RValue* result, double d) {
  RValue_Free(result);
  RValue_SetReal(result, d);
}

// Track and object ids go out as reals, which is why callers collect them into doubles first. The
// array is made inside result, resized once and then filled by position.
void RealArray(RValue* result, const std::vector<double>& values) {
  RValue_Free(result);
  RefDynamicArrayOfRValue* a = Array_MakeIn(result, GC_PeekRoot());
  // An empty list still leaves an array in result, not the -1 that the caller preset.
  if (values.empty()) return;
  Array_Resize(a, int32_t(values.size()));
  for (size_t i = 0; i < values.size(); ++i) RValue_SetReal(&a->m_items[i], values[i]);
}

// False means the error has been reported and the caller should just return, leaving its default
// in result. The text goes through "%s", so a percent sign in it would print as it is.
bool Count(int32_t argc, int32_t want, const char* text) {
  if (argc == want) return true;
  Error_Report("%s", text);
  return false;
}

// Accepts a track object or a numeric track id. An object of another kind, or a null one, gives
// null and is not tried as an id; the kind test is what makes the downcast valid.
CSequenceBaseTrack* TrackArg(const RValue* v) {
  if (v->Kind() == VALUE_OBJECT)
    return v->pObj && v->pObj->m_kind == OBJECT_KIND_SEQUENCE_TRACK ? static_cast<CSequenceBaseTrack*>(v->pObj)
                                                                     : nullptr;
  return g_SequenceManager.FindTrackById(Arg_GetInt32(v, 0));
}

// The body runs with s known to be non-null and may use args. Result stays -1 after a successful
// change too, since none of the bodies below writes it. A comma outside parentheses in a body
// would split the macro argument, even inside braces.
#define SEQUENCE_SETTER(fn, name, body)                                      \
  TESSARO_BUILTIN(fn) {                                                     \
    Real(result, -1);                                                        \
    if (!Count(argc, 2, name "() - wrong number of arguments")) return;      \
    CSequence* s = Sequence_GetFromValue(&args[0]);                          \
    if (!s) return;                                                          \
    body;                                                                    \
  }

// A length below 1 is stored as 0: -3 gives 0.0f, 60 gives 60.0f. Of the four setters only this
// one calls MarkChanged. The frame rate is tested with f > 0, so negative values and NaN both end
// as 0.
SEQUENCE_SETTER(F_SequenceLength, "sequence_length", {
  const int32_t n = Arg_GetInt32(args, 1);
  s->length = n < 1 ? 0.0f : float(n);
  s->MarkChanged();
})
SEQUENCE_SETTER(F_SequenceFps, "sequence_fps", {
  const float f = Arg_GetFloat(args, 1);
  s->playbackSpeed = f > 0.0f ? f : 0.0f;
})
SEQUENCE_SETTER(F_SequenceLoopmode, "sequence_loopmode", s->loopMode = Arg_GetInt32(args, 1))
SEQUENCE_SETTER(F_SequenceName, "sequence_name", {
  Sequence_FreeText(s->name);
  s->name = String_Duplicate(Arg_GetString(args, 1));
})

enum class Field { kLength, kFps, kLoopmode, kName, kTracks, kObjects };
// One body serves six built-ins. F is fixed when the template is instantiated, so each instance
// takes one case of the switch.
template <Field F>
TESSARO_BUILTIN(SequenceGet) {
  // Indexed by int(F), so the texts must keep the order of Field: kLoopmode is 2 and picks the
  // third one.
  static constexpr const char* kText[] = {
      "sequence_get_length() - wrong number of arguments", "sequence_get_fps() - wrong number of arguments",
      "sequence_get_loopmode() - wrong number of arguments", "sequence_get_name() - wrong number of arguments",
      "sequence_get_tracks() - wrong number of arguments", "sequence_get_objects() - wrong number of arguments"};
  Real(result, -1);
  if (!Count(argc, 1, kText[int(F)])) return;
  CSequence* s = Sequence_GetFromValue(&args[0]);
  if (!s) return;
  switch (F) {
    case Field::kLength: return Real(result, s->length);
    case Field::kFps: return Real(result, s->playbackSpeed);
    case Field::kLoopmode: return Real(result, s->loopMode);
    case Field::kName:
      // RValue_SetString is called directly here, so the preset is released first, as Real does by
      // itself.
      RValue_Free(result);
      return RValue_SetString(result, s->name ? s->name : "");
    case Field::kTracks: {
      std::vector<double> ids;
      // Walks the top level only. Child tracks hang from each track's own subTrackListHead and are
      // listed by sequence_track_get_tracks.
      for (CSequenceBaseTrack* t = s->trackListHead; t; t = t->nextInList) ids.push_back(t->trackId);
      return RealArray(result, ids);
    }
    case Field::kObjects: {
      std::vector<double> out;
      for (int32_t o : Sequence_CollectInstanceObjects(s)) out.push_back(o);
      return RealArray(result, out);
    }
  }
}

enum class TrackField { kName, kType, kCurves, kKeyframes, kTracks };
template <TrackField F>
TESSARO_BUILTIN(TrackGet) {
  // Same rule as in SequenceGet: the texts follow the order of TrackField.
  static constexpr const char* kText[] = {
      "sequence_track_get_name() - wrong number of arguments", "sequence_track_get_type() - wrong number of arguments",
      "sequence_track_get_animcurves() - wrong number of arguments",
      "sequence_track_get_numkeyframes() - wrong number of arguments",
      "sequence_track_get_tracks() - wrong number of arguments"};
  // The keyframe count and the child list fall back to 0, the other three fields to -1. A wrong
  // argument count or an unknown track therefore reads as "no keyframes".
  const bool zero = F == TrackField::kKeyframes || F == TrackField::kTracks;
  Real(result, zero ? 0 : -1);
  if (!Count(argc, 1, kText[int(F)])) return;
  CSequenceBaseTrack* t = TrackArg(&args[0]);
  if (!t) return;
  switch (F) {
    case TrackField::kName:
      RValue_Free(result);
      return RValue_SetString(result, t->name ? t->name : "");
    case TrackField::kType: return Real(result, t->type);
    case TrackField::kCurves: {
      std::vector<double> ids;
      // Empty slots are skipped, so the array can be shorter than ownedCurveCount and its
      // positions need not match the slots.
      for (int32_t i = 0; i < t->ownedCurveCount; ++i)
        if (t->ownedCurves[i]) ids.push_back(t->ownedCurves[i]->index);
      return RealArray(result, ids);
    }
    case TrackField::kKeyframes: return Real(result, t->GetKeyframeCount());
    case TrackField::kTracks: {
      std::vector<double> ids;
      // Siblings are chained by nextInList at this level just as at the top; deeper levels are not
      // entered.
      for (CSequenceBaseTrack* c = t->subTrackListHead; c; c = c->nextInList) ids.push_back(c->trackId);
      return RealArray(result, ids);
    }
  }
}

// K must be the key type of the linked track, because the cast of the store is not checked; the
// caller chooses it from LastLinkedTrack. Only the upper bound is tested here, so n must not be
// negative.
template <class K>
Keyframe<K>* KeyframeAt(CSequenceBaseTrack* t, int32_t n) {
  auto* store = static_cast<CKeyFrameStore<K>*>(t->GetLinkedKeyframeStore());
  return store && n < store->count ? store->keyframes[n] : nullptr;
}

// Turns the curve reference of a key into the index of the curve itself. An embedded reference is
// searched among the track's own curves, any other in the curve manager, and -1 means that the
// search found nothing.
int32_t CurveIndexOf(CSequenceBaseTrack* t, const CCurveTrackKey* k) {
  if (k->hasEmbeddedCurve) {
    const CAnimCurve* c = t->FindOwnedCurve(k->curveIndex);
    return c ? c->index : -1;
  }
  const CAnimCurve* c = g_AnimCurveManager.GetCurve(k->curveIndex);
  return c ? c->index : -1;
}

TESSARO_BUILTIN(F_SequenceTrackGetKeyframe) {
  Real(result, -1);
  if (!Count(argc, 2, "sequence_track_get_keyframe() - wrong number of arguments")) return;
  CSequenceBaseTrack* t = TrackArg(&args[0]);
  const int32_t n = Arg_GetInt32(args, 1);
  // Valid positions run from 0 to the count less one: with three keyframes, position 3 leaves -1
  // in result.
  if (!t || n < 0 || n >= t->GetKeyframeCount()) return;
  // Read from the end of the link chain, not from t, because KeyframeAt takes its keyframes from
  // the linked store and the cast there has to agree with this type.
  const int32_t type = t->LastLinkedTrack()->type;
  int32_t map = -1;
  // Builds the map from four common entries plus those of the track type. Each entry is a triple
  // of key, number and text, with a null text for numbers, so the pair count is 4 plus a third of
  // the extra arguments: audio passes nine and gets 4 + 3 = 7.
  auto head = [&](auto* kf, auto&&... more) {
    map = DsMap_CreateWithPairs(4 + int32_t(sizeof...(more) / 3), "key", double(kf->key), (const char*)nullptr,
                                "length", double(kf->length), (const char*)nullptr, "stretch",
                                kf->stretch ? 1.0 : 0.0, (const char*)nullptr, "disabled", kf->disabled ? 1.0 : 0.0,
                                (const char*)nullptr, more...);
  };
  // Gives the argument pack a real const char*; a bare nullptr would be deduced as nullptr_t.
  const char* none = nullptr;
  switch (type) {
    case TRACK_GRAPHIC:
      // The pattern of all the cases: only the first channel's key is read, and a keyframe without
      // one skips head, so map stays -1.
      if (auto* kf = KeyframeAt<CGraphicTrackKey>(t, n))
        if (auto* k = kf->GetFirstChannelKey()) head(kf, "sprite_index", double(k->spriteIndex), none);
      break;
    case TRACK_AUDIO:
      if (auto* kf = KeyframeAt<CAudioTrackKey>(t, n))
        if (auto* k = kf->GetFirstChannelKey())
          head(kf, "sound_index", double(k->soundIndex), none, "emitter_index", double(k->emitterIndex), none,
               "mode", double(k->playbackMode), none);
      break;
    case TRACK_REAL:
      if (auto* kf = KeyframeAt<CRealTrackKey>(t, n))
        if (auto* k = kf->GetFirstChannelKey())
          head(kf, "value", double(k->value), none, "curve_index", double(CurveIndexOf(t, k)), none);
      break;
    case TRACK_COLOR:
      if (auto* kf = KeyframeAt<CColorTrackKey>(t, n))
        if (auto* k = kf->GetFirstChannelKey()) head(kf, "value", double(k->value), none);
      break;
    case TRACK_BOOL:
      if (auto* kf = KeyframeAt<CBoolTrackKey>(t, n))
        if (auto* k = kf->GetFirstChannelKey()) head(kf, "value", k->value ? 1.0 : 0.0, none);
      break;
    case TRACK_STRING:
      // The text travels in the third place of the triple with 0.0 as its number. A null value
      // becomes an empty string, since null in that place is what the numeric entries pass.
      if (auto* kf = KeyframeAt<CStringTrackKey>(t, n))
        if (auto* k = kf->GetFirstChannelKey()) head(kf, "value", 0.0, static_cast<const char*>(k->value ? k->value : ""));
      break;
    case TRACK_SEQUENCE:
      if (auto* kf = KeyframeAt<CSequenceTrackKey>(t, n))
        if (auto* k = kf->GetFirstChannelKey()) head(kf, "sequence_index", double(k->sequenceIndex), none);
      break;
    case TRACK_INSTANCE:
      if (auto* kf = KeyframeAt<CInstanceTrackKey>(t, n))
        if (auto* k = kf->GetFirstChannelKey()) head(kf, "object_index", double(k->objectIndex), none);
      break;
    // Not every type that NewOfType can make is readable here: TRACK_SPRITEFRAMES, for one, ends
    // in this branch and returns -1.
    default:
      break;
  }
  // Zero counts as a valid map id. The map is not destroyed here; its id passes to the script.
  if (map >= 0) Real(result, map);
}

TESSARO_BUILTIN(F_SequenceCreate) {
  Real(result, -1);
  CSequence* s = g_SequenceManager.AddSequence();
  if (!s) return Error_Report("sequence_create() - could not create new sequence");
  RValue_Free(result);
  Sequence_SetObject(result, s);
}

TESSARO_BUILTIN(F_SequenceDestroy) {
  Real(result, -1);
  if (!Count(argc, 1, "sequence_destroy() - requires a sequence ID or object")) return;
  CSequence* s = Sequence_GetFromValue(&args[0]);
  // Resolving the argument is not enough: the manager must also hold the sequence before it may be
  // asked to remove it.
  if (!s || !g_SequenceManager.Exists(s)) return Error_Report("sequence_destroy() - specified sequence not valid");
  // Sequences loaded with the game data are refused; only those made at run time can go. A
  // successful removal leaves -1 in result as well.
  if (s->fromData) return Error_Report("sequence_destroy() - can't delete a sequence created in the IDE");
  g_SequenceManager.RemoveSequence(s);
}

TESSARO_BUILTIN(F_SequenceGet) {
  Real(result, -1);
  if (!Count(argc, 1, "sequence_get() - requires a sequence ID")) return;
  CSequence* s = Sequence_GetFromValue(&args[0]);
  if (!s) return Error_Report("sequence_get() - specified sequence not valid");
  RValue_Free(result);
  Sequence_SetObject(result, s);
}

TESSARO_BUILTIN(F_SequenceExists) {
  Real(result, -1);
  if (!Count(argc, 1, "sequence_exists() - requires a sequence ID or struct")) return;
  // For objects the kind is tested before the cast, so a null or an object of another kind answers
  // 0. The preset -1 is left only by a wrong argument count.
  if (args[0].Kind() == VALUE_OBJECT) {
    const QBObjectBase* o = args[0].pObj;
    return Real(result, o && o->m_kind == OBJECT_KIND_SEQUENCE &&
                                g_SequenceManager.Exists(static_cast<const CSequence*>(o))
                            ? 1
                            : 0);
  }
  Real(result, g_SequenceManager.GetSequence(Arg_GetInt32(args, 0)) ? 1 : 0);
}

// Both results are returned as QBObjectBase, the type that the collector call and
// Sequence_SetObject are given, so the caller needs no knowledge of K.
template <class K>
QBObjectBase* NewKeyframe(bool data) {
  if (data) return new K();
  return new Keyframe<K>();
}

// A keyframe (data false) or a key (data true) of a track type, or null.
QBObjectBase* NewOfType(int32_t type, bool data) {
  // One list serves both built-ins, so a type added here becomes available as keyframe and as key
  // together.
  switch (type) {
    case TRACK_GRAPHIC: return NewKeyframe<CGraphicTrackKey>(data);
    case TRACK_AUDIO: return NewKeyframe<CAudioTrackKey>(data);
    case TRACK_REAL: return NewKeyframe<CRealTrackKey>(data);
    case TRACK_COLOR: return NewKeyframe<CColorTrackKey>(data);
    case TRACK_BOOL: return NewKeyframe<CBoolTrackKey>(data);
    case TRACK_STRING: return NewKeyframe<CStringTrackKey>(data);
    case TRACK_SEQUENCE: return NewKeyframe<CSequenceTrackKey>(data);
    case TRACK_SPRITEFRAMES: return NewKeyframe<CSpriteFramesTrackKey>(data);
    case TRACK_INSTANCE: return NewKeyframe<CInstanceTrackKey>(data);
    case 15: return NewKeyframe<CMessageEventKey>(data);
    case 16: return NewKeyframe<CMomentEventKey>(data);
    default: return nullptr;
  }
}

template <bool Data>
TESSARO_BUILTIN(F_SequenceKeyframeNew) {
  Real(result, -1);
  if (!Count(argc, 1, Data ? "sequencekeyframedata_new() - requires a type parameter"
                           : "sequencekeyframe_new() - requires a type parameter"))
    return;
  QBObjectBase* o = NewOfType(Arg_GetInt32(args, 0), Data);
  // An unknown type allocates nothing, so there is nothing to release on this path.
  if (!o) return Error_Report("Unsupported keyframe type");
  // The object is handed over before it is stored in result; with the collector off this step is
  // skipped.
  if (g_GCEnabled) GCObjectContainer_Add(o);
  RValue_Free(result);
  Sequence_SetObject(result, o);
}

TESSARO_BUILTIN(F_SequenceTrackNew) {
  Real(result, -1);
  if (!Count(argc, 1, "sequencetrack_new() - requires a type parameter")) return;
  CSequenceBaseTrack* t = Sequence_CreateTrack(Arg_GetInt32(args, 0));
  if (!t) return Error_Report("Unsupported track type");
  if (g_GCEnabled) GCObjectContainer_Add(t);
  RValue_Free(result);
  Sequence_SetObject(result, t);
}

TESSARO_BUILTIN(F_SequenceInstanceOverrideObject) {
  Real(result, -1);
  if (!Count(argc, 3, "sequence_instance_override_object() - wrong number of arguments")) return;
  // The kind test must precede the cast below, as a script can pass any object.
  if (args[0].Kind() != VALUE_OBJECT || !args[0].pObj || args[0].pObj->m_kind != OBJECT_KIND_SEQUENCE_INSTANCE)
    return Error_Report("sequence_instance_override_object() - specified sequence instance is not valid");
  auto* inst = static_cast<CSequenceInstance*>(args[0].pObj);
  // The instance stores only an index, so the lookup can fail; the call then ends with -1 and no
  // message.
  CSequence* s = g_SequenceManager.GetSequence(inst->sequenceIndex);
  if (!s) return;
  // The push and the pop must stay paired: an early return added between them would leave the
  // sequence on the evaluation stack.
  SequenceEvalStack_Push(s);
  g_SequenceManager.SpawnTrackInstances(inst, s->trackListHead, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), -1);
  SequenceEvalStack_Pop();
}

// All rows carry kLayer, so none of these names is registered outside layer mode. Where a routine
// calls Count, the number there and the one here must agree.
const ResourceRow kSequenceRows[] = {
    {"sequence_length", F_SequenceLength, 2, kLayer},
    {"sequence_fps", F_SequenceFps, 2, kLayer},
    {"sequence_loopmode", F_SequenceLoopmode, 2, kLayer},
    {"sequence_name", F_SequenceName, 2, kLayer},
    {"sequence_get_length", SequenceGet<Field::kLength>, 1, kLayer},
    {"sequence_get_fps", SequenceGet<Field::kFps>, 1, kLayer},
    {"sequence_get_loopmode", SequenceGet<Field::kLoopmode>, 1, kLayer},
    {"sequence_get_name", SequenceGet<Field::kName>, 1, kLayer},
    {"sequence_get_tracks", SequenceGet<Field::kTracks>, 1, kLayer},
    {"sequence_track_get_name", TrackGet<TrackField::kName>, 1, kLayer},
    {"sequence_track_get_type", TrackGet<TrackField::kType>, 1, kLayer},
    {"sequence_track_get_animcurves", TrackGet<TrackField::kCurves>, 1, kLayer},
    {"sequence_track_get_numkeyframes", TrackGet<TrackField::kKeyframes>, 1, kLayer},
    {"sequence_track_get_keyframe", F_SequenceTrackGetKeyframe, 2, kLayer},
    {"sequence_track_get_tracks", TrackGet<TrackField::kTracks>, 1, kLayer},
    {"sequence_create", F_SequenceCreate, 0, kLayer},
    {"sequence_destroy", F_SequenceDestroy, 1, kLayer},
    {"sequence_get", F_SequenceGet, 1, kLayer},
    {"sequence_exists", F_SequenceExists, 1, kLayer},
    {"sequence_keyframe_new", F_SequenceKeyframeNew<false>, 1, kLayer},
    {"sequence_keyframedata_new", F_SequenceKeyframeNew<true>, 1, kLayer},
    {"sequence_track_new", F_SequenceTrackNew, 1, kLayer},
    {"sequence_get_objects", SequenceGet<Field::kObjects>, 1, kLayer},
    {"sequence_instance_override_object", F_SequenceInstanceOverrideObject, 3, kLayer},
};

}  // namespace

void Resource_RegisterSequenceRows() { Resource_AddRows(kSequenceRows); }
