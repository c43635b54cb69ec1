// The script properties of sequences, tracks, keyframe stores, keyframes,
// keys, playing instances and evaluation nodes: what each getter gives and
// what each setter checks, changes and reports.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Code/GC.h"
#include "Files/Code/RefString.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Layers.h"
#include "Platform/RunState.h"
#include "Files/Support/Support_Async.h"
#include "Platform/MemoryManager.h"
#include "Files/TimeLine/Sequence_Main.h"
#include "Files/TimeLine/Sequence_Properties.h"
#include "Platform/Console.h"
#include "Platform/TextUtils.h"

namespace {

using Routine = RValue& (*)(CInstance*, CInstance*, RValue&, int, RValue**);

// Recovers the typed object behind the CInstance pointer that script accessors receive. The
// downcast from QBObjectBase has no runtime check, so an accessor must be registered on an object
// that really is a T; on another class it would read or write a field at the wrong place.
template <class T>
T* Self(CInstance* self) {
  return static_cast<T*>(reinterpret_cast<QBObjectBase*>(self));
}

// A getter's argument list starts with the element index, while a setter's starts with the new
// value and has the index second. Swapping the two helpers would make a setter take its value for
// an index.
int32_t GetIndex(RValue** args) { return Sequence_AccessorIndex(args[0]); }
int32_t SetIndex(RValue** args) { return Sequence_AccessorIndex(args[1]); }

// The value goes out as a double, so the format needs a floating-point specifier such as %f.
// Without a release console the message is dropped.
void Console(const char* format, double v) {
  if (g_ReleaseConsole) g_ReleaseConsole->Output(format, v);
}

// The old content of the result is released before it is overwritten, since RValue_SetReal is
// handed a value that may still hold a string, array or object.
void SetReal(RValue& r, double d) {
  RValue_Free(&r);
  RValue_SetReal(&r, d);
}

// Shared tail of the list getters: ARRAY_NO_INDEX asks for the whole list as an array, and any
// other index for one object. With 3 items, indices 0 to 2 give an object, while 3 or -5 is
// reported and leaves the result as it was.
template <class T>
void ObjectList(RValue& result, const std::vector<T*>& items, int32_t index) {
  if (index == ARRAY_NO_INDEX) {
    // The pointer array is reinterpreted, not converted entry by entry, so this relies on
    // QBObjectBase lying at the very start of T. A class that put another base first would hand
    // out wrong addresses.
    Sequence_MakeObjectArray(&result, reinterpret_cast<QBObjectBase* const*>(items.data()), int32_t(items.size()));
    return;
  }
  if (index < 0 || index >= int32_t(items.size())) {
    Error_Report("trying to access index %d from an array with %d elements", index, int32_t(items.size()));
    return;
  }
  Sequence_SetObject(&result, items[size_t(index)]);
}

// The signature has to match Routine, and setters use it as well. The second instance and the
// argument count are unnamed because the bodies do not read them; a setter returns the result it
// was given without storing anything in it.
#define GETTER(name) RValue& name(CInstance* self, CInstance*, RValue& result, int, RValue** args)
// Guards a property that is one value and not a list: it returns from the enclosing accessor when
// Sequence_RejectIndex refuses the index. It expands to a bare if that needs the names args and
// result in scope, so an else must not follow it.
#define PLAIN_GET                                 \
  if (Sequence_RejectIndex(GetIndex(args))) return result
// The same guard for setters, testing args[1]. It has to come before the first change to the
// object, so that a refused index leaves the field untouched.
#define PLAIN_SET                                 \
  if (Sequence_RejectIndex(SetIndex(args))) return result

// ---------------------------------------------------------------------------
// Sequence

template <class T, float T::*F>
GETTER(GetFloat) {
  PLAIN_GET;
  SetReal(result, Self<T>(self)->*F);
  return result;
}
// Stores the number with no range check, narrowed to float: a script that writes 0.1 reads back
// about 0.10000000149. Fields with limits have setters of their own, such as SequenceSetLength.
template <class T, float T::*F>
GETTER(SetFloat) {
  PLAIN_SET;
  Self<T>(self)->*F = float(RValue_ToReal(args[0]));
  return result;
}
template <class T, int32_t T::*F>
GETTER(GetInt) {
  PLAIN_GET;
  SetReal(result, Self<T>(self)->*F);
  return result;
}
// Neither checks a range nor calls MarkChanged. Key fields use KeySetInt, which differs in making
// that call.
template <class T, int32_t T::*F>
GETTER(SetInt) {
  PLAIN_SET;
  Self<T>(self)->*F = RValue_ToInt32(args[0]);
  return result;
}
template <class T, bool T::*F>
GETTER(GetBool) {
  PLAIN_GET;
  SetReal(result, Self<T>(self)->*F ? 1 : 0);
  return result;
}
// Calls MarkChanged, so T must have that method. GetBool does not need it, which lets a class
// register the getter alone, as the paused and finished properties do.
template <class T, bool T::*F>
GETTER(SetBool) {
  PLAIN_SET;
  Self<T>(self)->*F = RValue_ToBool(args[0]);
  Self<T>(self)->MarkChanged();
  return result;
}
template <class T, char* T::*F>
GETTER(GetText) {
  PLAIN_GET;
  RValue_Free(&result);
  // A field that was never given a text is null and reads as an empty string.
  RValue_SetString(&result, Self<T>(self)->*F ? Self<T>(self)->*F : "");
  return result;
}
template <class T, char* T::*F>
GETTER(SetText) {
  PLAIN_SET;
  // A string value is read directly; any other kind goes through Arg_GetString, which takes the
  // argument list and a position, here 0.
  const char* text = args[0]->Kind() == VALUE_STRING ? RValue_GetString(args[0]) : Arg_GetString(args[0], 0);
  // The copy is made before the old text is freed, so a source that points into the old text is
  // still readable. The field owns its copy, and a null source is stored as an empty string.
  char* copy = String_Duplicate(text ? text : "");
  Sequence_FreeText(Self<T>(self)->*F);
  Self<T>(self)->*F = copy;
  return result;
}

// Accepts 0, 1 and 2. Anything else is logged to the console with the number as the script gave
// it, and the old mode stays. The range is tested on the converted integer, which is also what
// gets stored.
GETTER(SequenceSetLoopmode) {
  PLAIN_SET;
  const int32_t v = RValue_ToInt32(args[0]);
  if (v > 2 || v < 0) {
    Console("Trying to set loopmode property of sequence to out-of-bounds value %f\n", RValue_ToReal(args[0]));
    return result;
  }
  Self<CSequence>(self)->loopMode = v;
  return result;
}
// Accepts 0 and 1, with the same log-and-keep handling as the loop mode.
GETTER(SequenceSetSpeedType) {
  PLAIN_SET;
  const int32_t v = RValue_ToInt32(args[0]);
  if (v > 1 || v < 0) {
    Console("Trying to set playbackSpeedType property of sequence to out-of-bounds value %f\n",
            RValue_ToReal(args[0]));
    return result;
  }
  Self<CSequence>(self)->playbackSpeedType = v;
  return result;
}
// A negative length becomes 0. Playing instances are not touched here: InstanceSetHead compares
// with the length at the time of its own write, so shortening a sequence does not by itself move a
// head position.
GETTER(SequenceSetLength) {
  PLAIN_SET;
  const float v = float(RValue_ToReal(args[0]));
  Self<CSequence>(self)->length = v < 0.0f ? 0.0f : v;
  return result;
}
GETTER(SequenceSetVolume) {
  PLAIN_SET;
  const float v = float(RValue_ToReal(args[0]));
  // Written so that a NaN fails the comparison and is stored as 0, just like a negative volume.
  // There is no upper limit.
  Self<CSequence>(self)->volume = v > 0.0f ? v : 0.0f;
  return result;
}

// Copies the linked list into a vector, head first, so that ObjectList can count and index it. A
// null head gives an empty vector.
std::vector<CSequenceBaseTrack*> TrackList(CSequenceBaseTrack* head) {
  std::vector<CSequenceBaseTrack*> out;
  for (CSequenceBaseTrack* t = head; t; t = t->nextInList) out.push_back(t);
  return out;
}

// The tracks a write of a tracks property hands over (false, reported, for a
// write of one element or a value that is no array of tracks), and the list
// it replaces, which it empties.
bool TakeTrackList(RValue** args, CSequenceBaseTrack*& head, CSequenceBaseTrack*& tail,
                   std::vector<QBObjectBase*>* tracks, std::vector<QBObjectBase*>* old) {
  // The refusal of single elements and the check of the array both come before the list is
  // touched, so a failed write leaves the existing tracks in place.
  if (SetIndex(args) != ARRAY_NO_INDEX) {
    Error_Report("Can't currently set an individual element of the tracks property");
    return false;
  }
  if (!Sequence_CheckObjectList(args[0], OBJECT_KIND_SEQUENCE_TRACK, "Invalid array passed to tracks property",
                                "Entry %d in array passed to tracks property is not a track", nullptr, tracks))
    return false;
  // The old tracks must be collected while the head still reaches them; once both ends are null,
  // the caller fills the list from empty and later passes the collected tracks to
  // Sequence_DropReplaced.
  for (CSequenceBaseTrack* t = head; t; t = t->nextInList) old->push_back(t);
  head = tail = nullptr;
  return true;
}

GETTER(SequenceGetTracks) {
  ObjectList(result, TrackList(Self<CSequence>(self)->trackListHead), GetIndex(args));
  return result;
}
// Replaces the whole track list. With tracks A, B, C and the array [C, A, C], C and A are added
// once each and B is left for Sequence_DropReplaced. An empty array is valid and clears the list.
GETTER(SequenceSetTracks) {
  CSequence* s = Self<CSequence>(self);
  std::vector<QBObjectBase*> tracks, old;
  if (!TakeTrackList(args, s->trackListHead, s->trackListTail, &tracks, &old)) return result;
  // A track listed twice is taken once (twice would link it to itself).
  std::vector<QBObjectBase*> added;
  for (QBObjectBase* o : tracks) {
    if (std::find(added.begin(), added.end(), o) != added.end()) continue;
    added.push_back(o);
    s->AddTrack(static_cast<CSequenceBaseTrack*>(o));
  }
  // Runs last because it needs the finished list of kept tracks: a track present both before and
  // after the write must survive.
  Sequence_DropReplaced(old, added);
  return result;
}

// ---------------------------------------------------------------------------
// Tracks

GETTER(TrackSetName) {
  PLAIN_SET;
  // SetText stores the name first, and SubTypeFromName then runs on the new text. The guard above
  // is needed although SetText repeats it, since without it a refused index would still reach
  // SubTypeFromName. The 2 only fills the unread argument count.
  SetText<CSequenceBaseTrack, &CSequenceBaseTrack::name>(self, nullptr, result, 2, args);
  Self<CSequenceBaseTrack>(self)->SubTypeFromName();
  return result;
}
GETTER(TrackGetTracks) {
  ObjectList(result, TrackList(Self<CSequenceBaseTrack>(self)->subTrackListHead), GetIndex(args));
  return result;
}
// Replaces the sub-tracks, following the steps of SequenceSetTracks with one more test that keeps
// cycles out. An entry that fails the test is skipped without a report and the rest are still
// taken.
GETTER(TrackSetTracks) {
  CSequenceBaseTrack* t = Self<CSequenceBaseTrack>(self);
  std::vector<QBObjectBase*> tracks, old;
  if (!TakeTrackList(args, t->subTrackListHead, t->subTrackListTail, &tracks, &old)) return result;
  // A track is not a sub-track of itself or of its own sub-tracks, and a
  // track listed twice is taken once: the track tree stays a tree.
  std::vector<QBObjectBase*> added;
  // Entries are handed to AddSubTrack from last to first, so of two equal entries the later one
  // counts: [A, B, A] passes on A, then B, and skips the first A.
  for (auto it = tracks.rbegin(); it != tracks.rend(); ++it) {
    auto* sub = static_cast<CSequenceBaseTrack*>(*it);
    bool ancestor = false;
    // The climb starts at the track itself, so this one loop covers both self-assignment and any
    // track further up the parent chain. A cycle would make this very walk, and others like it,
    // run forever.
    for (CSequenceBaseTrack* p = t; p && !ancestor; p = p->parentTrack) ancestor = p == sub;
    if (ancestor || std::find(added.begin(), added.end(), sub) != added.end()) continue;
    added.push_back(sub);
    sub->parentTrack = t;
    t->AddSubTrack(sub);
  }
  Sequence_DropReplaced(old, added);
  return result;
}
// Visibility and the enabled state go through the track's methods in both directions, not through
// a field pointer as the templated accessors do.
GETTER(TrackGetVisible) {
  PLAIN_GET;
  SetReal(result, Self<CSequenceBaseTrack>(self)->IsVisible() ? 1 : 0);
  return result;
}
GETTER(TrackSetVisible) {
  PLAIN_SET;
  Self<CSequenceBaseTrack>(self)->SetVisible(RValue_ToBool(args[0]));
  return result;
}
GETTER(TrackGetEnabled) {
  PLAIN_GET;
  SetReal(result, Self<CSequenceBaseTrack>(self)->IsEnabled() ? 1 : 0);
  return result;
}
GETTER(TrackSetEnabled) {
  PLAIN_SET;
  Self<CSequenceBaseTrack>(self)->SetEnabled(RValue_ToBool(args[0]));
  return result;
}
// Tells only whether a linked track exists; the track itself comes from the next getter.
GETTER(TrackGetLinked) {
  PLAIN_GET;
  SetReal(result, Self<CSequenceBaseTrack>(self)->GetLinkedTrack() ? 1 : 0);
  return result;
}
GETTER(TrackGetLinkedTrack) {
  PLAIN_GET;
  Sequence_SetObject(&result, Self<CSequenceBaseTrack>(self)->GetLinkedTrack());
  return result;
}
GETTER(TrackGetTraits) {
  PLAIN_GET;
  RValue_Free(&result);
  // Gives the script a 32-bit integer value, where the templated GetInt would have given a real.
  RValue_SetInt32(&result, Self<CSequenceBaseTrack>(self)->traits);
  return result;
}

// ---------------------------------------------------------------------------
// Colour keys and evaluation-node colours

GETTER(ColourKeyGet) {
  const uint32_t c = Self<CColorTrackKey>(self)->value;
  const int32_t index = GetIndex(args);
  // The four channels are taken apart once, so entry i of the whole array and a single read of
  // index i give the same number.
  const float parts[4] = {Color_GetChannel(c, 0), Color_GetChannel(c, 1), Color_GetChannel(c, 2),
                          Color_GetChannel(c, 3)};
  if (index == ARRAY_NO_INDEX) {
    RValue_Free(&result);
    RefDynamicArrayOfRValue* a = Array_MakeIn(&result, GC_PeekRoot());
    Array_Resize(a, 4);
    for (int i = 0; i < 4; ++i) RValue_SetReal(&a->m_items[i], parts[i]);
  } else if (index < 0 || index > 3) {
    Error_Report("trying to access index %d from an array with 4 elements", index);
  } else {
    SetReal(result, parts[index]);
  }
  return result;
}
// Takes either an array of exactly four numbers, alpha first, or one packed 32-bit colour that is
// stored as it is. A wrong array is reported and leaves both the value and the curve alone.
GETTER(ColourKeySet) {
  CColorTrackKey* k = Self<CColorTrackKey>(self);
  const RValue* v = args[0];
  if (v->Kind() == VALUE_ARRAY) {
    const RefDynamicArrayOfRValue* a = v->pArray;
    if (!a || a->m_length != 4 || !a->m_items) {
      Error_Report("Invalid array passed to color property");
      return result;
    }
    const int shifts[4] = {24, 0, 8, 16};  // alpha, red, green, blue
    uint32_t c = 0;
    // Each number is scaled by 255, truncated and moved to its byte. The array [1, 0.5, 0, 1]
    // gives alpha 255, red 127, green 0 and blue 255, so 0xFFFF007F. The mask keeps the low eight
    // bits and does not clamp: 2 becomes 510 and is kept as 254.
    for (int i = 0; i < 4; ++i)
      c |= (static_cast<uint32_t>(static_cast<int64_t>(RValue_ToReal(&a->m_items[i]) * 255.0)) & 0xFF) << shifts[i];
    k->value = c;
  } else {
    k->value = static_cast<uint32_t>(RValue_ToInt32(v));
  }
  // A fixed colour takes the place of any curve, so the table index and the embedded curve are
  // both cleared; otherwise KeyGetCurve would still find the old one. KeySetCurve is the way to
  // attach one again.
  k->curveIndex = -1;
  k->hasEmbeddedCurve = false;
  k->embeddedCurve = nullptr;
  k->MarkChanged();
  return result;
}

// F picks one of the node's colour arrays, so one body serves both the multiply and the add
// colour.
template <float (TrackEvalNode::*F)[4]>
GETTER(NodeColourGet) {
  const float* c = Self<TrackEvalNode>(self)->*F;  // red, green, blue, alpha
  const int32_t index = GetIndex(args);
  if (index == ARRAY_NO_INDEX) {
    RValue_Free(&result);
    RefDynamicArrayOfRValue* a = Array_MakeIn(&result, GC_PeekRoot());
    Array_Resize(a, 4);
    // The node stores alpha last but a script array has it first. Stored 1, 0.5, 0, 0.25 is read
    // as [0.25, 1, 0.5, 0], the order NodeColourSet expects, so an array that was read can be
    // written back.
    const float order[4] = {c[3], c[0], c[1], c[2]};
    for (int i = 0; i < 4; ++i) RValue_SetReal(&a->m_items[i], order[i]);
  } else if (index < 0 || index > 3) {
    Error_Report("trying to access index %d from an array with 4 elements", index);
  } else {
    SetReal(result, c[index]);
  }
  return result;
}
// Mask holds the bits of appliedMask that belong to the colour F points to, so the two template
// arguments have to be changed as a pair.
template <float (TrackEvalNode::*F)[4], uint32_t Mask>
GETTER(NodeColourSet) {
  TrackEvalNode* n = Self<TrackEvalNode>(self);
  float* c = n->*F;
  const int32_t index = SetIndex(args);
  if (index != ARRAY_NO_INDEX) {
    if (index < 0 || index > 3) {
      Error_Report("Trying to access index %d from an array with 4 elements", index);
      return result;
    }
    c[index] = float(RValue_ToReal(args[0]));
    return result;
  }
  const RValue* v = args[0];
  if (v->Kind() == VALUE_ARRAY) {
    const RefDynamicArrayOfRValue* a = v->pArray;
    if (!a || a->m_length != 4 || !a->m_items) {
      // The mask also tells which property the error text should name, as 0x200 is used for the
      // add colour.
      Error_Report(Mask == 0x200 ? "Invalid array passed to colorAdd property"
                                 : "Invalid array passed to colorMultiply property");
      return result;
    }
    // Moves alpha from the front of the script array to the end of the stored one. The numbers are
    // kept as given, without scaling or clamping.
    c[3] = float(RValue_ToReal(&a->m_items[0]));
    c[0] = float(RValue_ToReal(&a->m_items[1]));
    c[1] = float(RValue_ToReal(&a->m_items[2]));
    c[2] = float(RValue_ToReal(&a->m_items[3]));
  } else {
    // In a packed colour the lowest byte is red and the highest is alpha. 0xFF8000FF gives red 1,
    // green 0, blue 128/255 (about 0.502) and alpha 1, while a colour with nothing in its top byte
    // gets alpha 0.
    const uint32_t packed = static_cast<uint32_t>(RValue_ToInt32(v));
    for (int i = 0; i < 4; ++i) c[i] = float((packed >> (8 * i)) & 0xFF) / 255.0f;
  }
  n->appliedMask |= Mask;
  return result;
}

// Starts again from the identity and builds from the node's current position, scale, rotation and
// origin. Nothing of the former matrix survives, including one a script wrote through
// NodeSetMatrix.
void RebuildNodeMatrix(TrackEvalNode* n) {
  static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::memcpy(n->matrix, kIdentity, sizeof kIdentity);
  TrackEvalNode_BuildMatrix(n->matrix, n->posx, n->posy, n->scalex, n->scaley, n->rotation, n->xorigin, n->yorigin);
}
// One setter for the plain numbers of a node. Flag is added to setFlags and earlier flags stay:
// writing width (0x10) and then height (0x20) leaves both bits set. A Flag of 0 records nothing.
template <float TrackEvalNode::*F, uint8_t Flag, bool Matrix>
GETTER(NodeSetFloat) {
  PLAIN_SET;
  TrackEvalNode* n = Self<TrackEvalNode>(self);
  n->*F = float(RValue_ToReal(args[0]));
  n->setFlags |= Flag;
  // Has to follow the store above, since the rebuild reads the fields back from the node.
  if (Matrix) RebuildNodeMatrix(n);
  return result;
}

// ---------------------------------------------------------------------------
// Sequence instances

GETTER(InstanceGetSequence) {
  PLAIN_GET;
  CSequenceInstance* inst = Self<CSequenceInstance>(self);
  // The instance holds an index and not a pointer, so the sequence is looked up on each read. If
  // the index finds no sequence, the script gets the bare number.
  if (CSequence* s = g_SequenceManager.GetSequence(inst->sequenceIndex)) Sequence_SetObject(&result, s);
  else SetReal(result, inst->sequenceIndex);
  return result;
}
// Accepts a sequence object or an index, and stores the index in both cases. Each check comes
// before its store, so after a refused value the instance keeps its old sequence.
GETTER(InstanceSetSequence) {
  PLAIN_SET;
  CSequenceInstance* inst = Self<CSequenceInstance>(self);
  const RValue* v = args[0];
  if (v->Kind() == VALUE_OBJECT) {
    if (!v->pObj) {
      if (g_ReleaseConsole) g_ReleaseConsole->Output("sequence property - invalid sequence specified\n");
      return result;
    }
    if (v->pObj->m_kind != OBJECT_KIND_SEQUENCE) {
      if (g_ReleaseConsole) g_ReleaseConsole->Output("sequence property - specified object is not a sequence\n");
      return result;
    }
    inst->sequenceIndex = static_cast<CSequence*>(v->pObj)->index;
  } else {
    const int32_t index = RValue_ToInt32(v);
    // An index is accepted only if the manager has a sequence for it at this moment.
    if (!g_SequenceManager.GetSequence(index)) {
      if (g_ReleaseConsole) g_ReleaseConsole->Output("sequence property - specified sequence does not exist\n");
      return result;
    }
    inst->sequenceIndex = index;
  }
  if (g_ReleaseConsole) g_ReleaseConsole->Output("setting sequence ID %d!!!\n", RValue_ToInt32(v));
  return result;
}
// Keeps the head between 0 and the length of the sequence: with a length of 60, a write of 75
// gives 60 and -3 gives 0. If the instance's index finds no sequence there is no upper limit.
GETTER(InstanceSetHead) {
  PLAIN_SET;
  CSequenceInstance* inst = Self<CSequenceInstance>(self);
  float v = float(RValue_ToReal(args[0]));
  if (v < 0.0f) v = 0.0f;
  if (CSequence* s = g_SequenceManager.GetSequence(inst->sequenceIndex))
    if (v > s->length) v = s->length;
  // Both positions move together, so that a jump made by a script leaves no distance between the
  // previous and the current head.
  inst->headPosition = inst->previousHeadPosition = v;
  return result;
}
// Only the sign counts: 2.5 is stored as 1 and -0.1 as -1. Zero is neither, so it leaves the
// direction unchanged.
GETTER(InstanceSetDirection) {
  PLAIN_SET;
  const double v = RValue_ToReal(args[0]);
  CSequenceInstance* inst = Self<CSequenceInstance>(self);
  if (v > 0) inst->headDirection = 1.0f;
  else if (v < 0) inst->headDirection = -1.0f;
  return result;
}
GETTER(InstanceSetVolume) {
  PLAIN_SET;
  const float v = float(RValue_ToReal(args[0]));
  // Negative numbers and NaN become 0, as with the volume of a sequence; larger values are not
  // limited.
  Self<CSequenceInstance>(self)->volume = v > 0.0f ? v : 0.0f;
  return result;
}

}  // namespace

// Checks a script array of objects and copies it to out only when every entry passes, so a caller
// never sees half a list. A value that is not an array returns false without a report; the other
// failures are reported. An empty array passes and gives an empty list.
bool Sequence_CheckObjectList(const RValue* value, int32_t kind, const char* invalid, const char* badEntry,
                              const std::function<bool(QBObjectBase*)>& accept,
                              std::vector<QBObjectBase*>* out) {
  if (value->Kind() != VALUE_ARRAY || !value->pArray) return false;
  const RefDynamicArrayOfRValue* a = value->pArray;
  // A missing item buffer is an error only if the array claims to have entries; an empty array may
  // have none.
  if (a->m_length > 0 && !a->m_items) {
    Error_Report("%s", invalid);
    return false;
  }
  std::vector<QBObjectBase*> items;
  for (int32_t i = 0; i < a->m_length; ++i) {
    const RValue& v = a->m_items[i];
    // The order of the tests matters: the object pointer is read only after the value is known to
    // hold an object, and accept runs last, so it can rely on a non-null object of the wanted
    // kind. An empty accept skips that step.
    if (v.Kind() != VALUE_OBJECT || !v.pObj || v.pObj->m_kind != kind || (accept && !accept(v.pObj))) {
      // badEntry is used as the format itself and receives the entry's position, unlike the other
      // text, which is printed literally through %s.
      Error_Report(badEntry, i);
      return false;
    }
    items.push_back(v.pObj);
  }
  *out = std::move(items);
  return true;
}

// With the collector on, nothing is deleted here and replaced objects are left to it. With it off,
// the old objects missing from kept are deleted at once, so call this after the new list is
// complete, and never with an object listed twice in old, as it would be deleted twice.
void Sequence_DropReplaced(const std::vector<QBObjectBase*>& old, const std::vector<QBObjectBase*>& kept) {
  if (g_GCEnabled) return;
  for (QBObjectBase* o : old)
    if (std::find(kept.begin(), kept.end(), o) == kept.end()) delete o;
}

// Registers the script properties of one sequence object. Fields that take any number use the
// templated setters; those with limits or side effects have a setter written for them.
void SequenceProps_Sequence(CSequence* s) {
  Sequence_AddAccessor(s, "name", &GetText<CSequence, &CSequence::name>, &SetText<CSequence, &CSequence::name>);
  Sequence_AddAccessor(s, "loopmode", &GetInt<CSequence, &CSequence::loopMode>, &SequenceSetLoopmode);
  Sequence_AddAccessor(s, "playbackSpeed", &GetFloat<CSequence, &CSequence::playbackSpeed>,
                       &SetFloat<CSequence, &CSequence::playbackSpeed>);
  Sequence_AddAccessor(s, "playbackSpeedType", &GetInt<CSequence, &CSequence::playbackSpeedType>,
                       &SequenceSetSpeedType);
  Sequence_AddAccessor(s, "length", &GetFloat<CSequence, &CSequence::length>, &SequenceSetLength);
  Sequence_AddAccessor(s, "xorigin", &GetFloat<CSequence, &CSequence::xOrigin>,
                       &SetFloat<CSequence, &CSequence::xOrigin>);
  Sequence_AddAccessor(s, "yorigin", &GetFloat<CSequence, &CSequence::yOrigin>,
                       &SetFloat<CSequence, &CSequence::yOrigin>);
  Sequence_AddAccessor(s, "volume", &GetFloat<CSequence, &CSequence::volume>, &SequenceSetVolume);
  Sequence_AddAccessor(s, "tracks", &SequenceGetTracks, &SequenceSetTracks);
  SequenceProps_SequenceEventKeyframes(s);
  // The event slots are plain values that start at -1, with no getter or setter in between.
  for (const char* name : {"event_create", "event_destroy", "event_clean_up", "event_step", "event_step_begin",
                           "event_step_end", "event_async_system", "event_broadcast_message"})
    s->AddReal(name, -1.0, 0);
}

// The type, subType, linked and linkedTrack properties get no setter. A new name is the write that
// leads to the sub-type, through SubTypeFromName in TrackSetName.
void SequenceProps_Track(CSequenceBaseTrack* t) {
  SequenceProps_TrackKeyframes(t);
  Sequence_AddAccessor(t, "type", &GetInt<CSequenceBaseTrack, &CSequenceBaseTrack::type>, nullptr);
  Sequence_AddAccessor(t, "name", &GetText<CSequenceBaseTrack, &CSequenceBaseTrack::name>, &TrackSetName);
  Sequence_AddAccessor(t, "subType", &GetInt<CSequenceBaseTrack, &CSequenceBaseTrack::subType>, nullptr);
  Sequence_AddAccessor(t, "traits", &TrackGetTraits, &SetInt<CSequenceBaseTrack, &CSequenceBaseTrack::traits>);
  Sequence_AddAccessor(t, "tracks", &TrackGetTracks, &TrackSetTracks);
  Sequence_AddAccessor(t, "visible", &TrackGetVisible, &TrackSetVisible);
  Sequence_AddAccessor(t, "enabled", &TrackGetEnabled, &TrackSetEnabled);
  Sequence_AddAccessor(t, "linked", &TrackGetLinked, nullptr);
  Sequence_AddAccessor(t, "linkedTrack", &TrackGetLinkedTrack, nullptr);
}

// Both spellings share one getter and setter, so they read and write the same value.
void SequenceProps_ColourKey(CColorTrackKey* k) {
  Sequence_AddAccessor(k, "color", &ColourKeyGet, &ColourKeySet);
  Sequence_AddAccessor(k, "colour", &ColourKeyGet, &ColourKeySet);
}

// The head position and direction pair a plain getter with a checking setter; paused and finished
// are registered with a getter alone.
void SequenceProps_Instance(CSequenceInstance* i) {
  using I = CSequenceInstance;
  Sequence_AddAccessor(i, "sequence", &InstanceGetSequence, &InstanceSetSequence);
  Sequence_AddAccessor(i, "headPosition", &GetFloat<I, &I::headPosition>, &InstanceSetHead);
  Sequence_AddAccessor(i, "headDirection", &GetFloat<I, &I::headDirection>, &InstanceSetDirection);
  Sequence_AddAccessor(i, "speedScale", &GetFloat<I, &I::speedScale>, &SetFloat<I, &I::speedScale>);
  Sequence_AddAccessor(i, "volume", &GetFloat<I, &I::volume>, &InstanceSetVolume);
  Sequence_AddAccessor(i, "paused", &GetBool<I, &I::paused>, nullptr);
  Sequence_AddAccessor(i, "finished", &GetBool<I, &I::finished>, nullptr);
  SequenceProps_InstanceNodes(i);
}

// The template arguments tell what a write causes. Position, rotation, scale and origin rebuild
// the matrix, and the origins also set a flag; size and image properties set just a flag; gain,
// pitch and falloff do neither. A new property that feeds RebuildNodeMatrix needs true as its last
// argument.
void SequenceProps_Node(TrackEvalNode* n) {
  using N = TrackEvalNode;
  SequenceProps_NodeRefs(n);
  Sequence_AddAccessor(n, "posx", &GetFloat<N, &N::posx>, &NodeSetFloat<&N::posx, 0, true>);
  Sequence_AddAccessor(n, "posy", &GetFloat<N, &N::posy>, &NodeSetFloat<&N::posy, 0, true>);
  Sequence_AddAccessor(n, "rotation", &GetFloat<N, &N::rotation>, &NodeSetFloat<&N::rotation, 0, true>);
  Sequence_AddAccessor(n, "scalex", &GetFloat<N, &N::scalex>, &NodeSetFloat<&N::scalex, 0, true>);
  Sequence_AddAccessor(n, "scaley", &GetFloat<N, &N::scaley>, &NodeSetFloat<&N::scaley, 0, true>);
  Sequence_AddAccessor(n, "xorigin", &GetFloat<N, &N::xorigin>, &NodeSetFloat<&N::xorigin, 0x01, true>);
  Sequence_AddAccessor(n, "yorigin", &GetFloat<N, &N::yorigin>, &NodeSetFloat<&N::yorigin, 0x02, true>);
  Sequence_AddAccessor(n, "gain", &GetFloat<N, &N::gain>, &NodeSetFloat<&N::gain, 0, false>);
  Sequence_AddAccessor(n, "pitch", &GetFloat<N, &N::pitch>, &NodeSetFloat<&N::pitch, 0, false>);
  Sequence_AddAccessor(n, "falloff", &GetFloat<N, &N::falloff>, &NodeSetFloat<&N::falloff, 0, false>);
  Sequence_AddAccessor(n, "width", &GetFloat<N, &N::width>, &NodeSetFloat<&N::width, 0x10, false>);
  Sequence_AddAccessor(n, "height", &GetFloat<N, &N::height>, &NodeSetFloat<&N::height, 0x20, false>);
  Sequence_AddAccessor(n, "imageindex", &GetFloat<N, &N::imageIndex>, &NodeSetFloat<&N::imageIndex, 0x08, false>);
  Sequence_AddAccessor(n, "imagespeed", &GetFloat<N, &N::imageSpeed>, &NodeSetFloat<&N::imageSpeed, 0x04, false>);
  // The mask for the multiply colour consists of two bits, 0x100000 and 0x400, and a write of the
  // whole colour sets both.
  for (const char* name : {"colormultiply", "colourmultiply"})
    Sequence_AddAccessor(n, name, &NodeColourGet<&N::colorMultiply>, &NodeColourSet<&N::colorMultiply, 0x100400>);
  for (const char* name : {"coloradd", "colouradd"})
    Sequence_AddAccessor(n, name, &NodeColourGet<&N::colorAdd>, &NodeColourSet<&N::colorAdd, 0x200>);
}

// ---------------------------------------------------------------------------
// Keys, track keyframes and node references

namespace {

template <class T, int32_t T::*F>
GETTER(KeyGetInt) {
  PLAIN_GET;
  SetReal(result, Self<T>(self)->*F);
  return result;
}
// Like SetInt but followed by MarkChanged, which key fields need so that the change is noted. No
// range is checked.
template <class T, int32_t T::*F>
GETTER(KeySetInt) {
  PLAIN_SET;
  Self<T>(self)->*F = RValue_ToInt32(args[0]);
  Self<T>(self)->MarkChanged();
  return result;
}

// A fixed number replaces any curve on the key, just as ColourKeySet does for colours.
GETTER(RealKeySetValue) {
  PLAIN_SET;
  CRealTrackKey* k = Self<CRealTrackKey>(self);
  k->value = float(RValue_ToReal(args[0]));
  k->curveIndex = -1;
  k->hasEmbeddedCurve = false;
  k->embeddedCurve = nullptr;
  k->MarkChanged();
  return result;
}

GETTER(SequenceKeyGet) {
  PLAIN_GET;
  // The key stores an index, so the object is looked up at each read and follows whatever the
  // manager holds under that index.
  Sequence_SetObject(&result, g_SequenceManager.GetSequence(Self<CSequenceTrackKey>(self)->sequenceIndex));
  return result;
}
// Takes a sequence object or an index. A null object, an object of another kind and an unknown
// index all leave s null and end in the same error, with the key unchanged.
GETTER(SequenceKeySet) {
  PLAIN_SET;
  const RValue* v = args[0];
  CSequence* s = nullptr;
  if (v->Kind() == VALUE_OBJECT) {
    if (v->pObj && v->pObj->m_kind == OBJECT_KIND_SEQUENCE) s = static_cast<CSequence*>(v->pObj);
  } else {
    s = g_SequenceManager.GetSequence(RValue_ToInt32(v));
  }
  if (!s) {
    Error_Report("Invalid sequence passed to sequence property of keyframe channel");
    return result;
  }
  // Only the index is kept, so no reference to the sequence object is created and no write barrier
  // is needed.
  Self<CSequenceTrackKey>(self)->sequenceIndex = s->index;
  Self<CSequenceTrackKey>(self)->MarkChanged();
  return result;
}

GETTER(TrackGetKeyframes) {
  // Reads from the store that GetLinkedKeyframeStore returns, the same one TrackSetKeyframes
  // writes to. Without a store the property behaves as a single number, -1, and so an element
  // index is put to Sequence_RejectIndex in that branch alone.
  IKeyframeStore* store = Self<CSequenceBaseTrack>(self)->GetLinkedKeyframeStore();
  if (!store) {
    PLAIN_GET;
    SetReal(result, -1);
    return result;
  }
  // Every store class keeps its keyframes as the same pointer array.
  auto* any = static_cast<CKeyFrameStore<CGraphicTrackKey>*>(store);
  // Each keyframe pointer is converted to its base as the vector is filled; a count of 0 gives an
  // empty list.
  std::vector<QBObjectBase*> items(any->keyframes, any->keyframes + any->count);
  ObjectList(result, items, GetIndex(args));
  return result;
}

// Selects at compile time which reference NodeGetRef returns, so that one body can serve seven
// properties.
enum class NodeRef { kSprite, kEmitter, kSound, kInstance, kSequenceId, kTrack, kParent };
template <NodeRef R>
GETTER(NodeGetRef) {
  PLAIN_GET;
  TrackEvalNode* n = Self<TrackEvalNode>(self);
  // What primaryRef and secondaryRef mean depends on the track type, so the type decides whether
  // they may be read at all. On an audio track primaryRef is the emitter, and asking for the
  // sprite gives -1 and not the emitter's number. A node without a track counts as type 0.
  const int32_t type = n->track ? n->track->type : 0;
  switch (R) {
    case NodeRef::kSprite: SetReal(result, type == TRACK_GRAPHIC ? n->primaryRef : -1); break;
    case NodeRef::kEmitter: SetReal(result, type == TRACK_AUDIO ? n->primaryRef : -1); break;
    case NodeRef::kSound: SetReal(result, type == TRACK_AUDIO ? n->secondaryRef : -1); break;
    // The value for no instance is -4, where the other numeric references use -1.
    case NodeRef::kInstance: SetReal(result, type == TRACK_INSTANCE ? n->primaryRef : -4); break;
    case NodeRef::kSequenceId: SetReal(result, type == TRACK_SEQUENCE ? n->secondaryRef : -1); break;
    case NodeRef::kTrack: Sequence_SetObject(&result, n->track); break;
    case NodeRef::kParent: Sequence_SetObject(&result, n->parentNode); break;
  }
  return result;
}
// Lists the direct children, which are chained through nextNode; deeper nodes are reached by
// asking a child for its own list.
GETTER(NodeGetChildren) {
  std::vector<TrackEvalNode*> nodes;
  for (TrackEvalNode* c = Self<TrackEvalNode>(self)->firstChildNode; c; c = c->nextNode) nodes.push_back(c);
  ObjectList(result, nodes, GetIndex(args));
  return result;
}
// Gives the top level of the node tree, starting from the instance and using the same nextNode
// chain as NodeGetChildren.
GETTER(InstanceGetNodes) {
  std::vector<TrackEvalNode*> nodes;
  for (TrackEvalNode* c = Self<CSequenceInstance>(self)->firstEvalNode; c; c = c->nextNode) nodes.push_back(c);
  ObjectList(result, nodes, GetIndex(args));
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// Keyframe lists, clip masks, interpolation, curves, messages, instance hooks
// and node matrices

namespace {

// Passed to Sequence_CheckObjectList both for a broken array and for a bad entry, so the report
// does not say which entry failed.
constexpr const char* kBadKeyframe = "Invalid value found in keyframe array passed to keyframes property";

// Reads a keyframe store's keyframes as a property (-1 without a store).
void StoreKeyframesGet(RValue& result, IKeyframeStore* store, int32_t index) {
  // Without a store there is no list to index, so the property acts as a single number and an
  // element index goes to Sequence_RejectIndex.
  if (!store) {
    if (Sequence_RejectIndex(index)) return;
    SetReal(result, -1);
    return;
  }
  std::vector<QBObjectBase*> items;
  store->GetKeyframeObjects(&items);
  ObjectList(result, items, index);
}

// Sets a keyframe store's keyframes from a script array; `missing` is
// reported when there is no store.
void StoreKeyframesSet(IKeyframeStore* store, const RValue* value, int32_t index, const char* missing) {
  if (index != ARRAY_NO_INDEX) {
    Error_Report("Can't currently set an individual element of the keyframes property");
    return;
  }
  if (!store) {
    Error_Report("%s", missing);
    return;
  }
  // A value that is not an array is ignored without a report, and the store keeps its keyframes.
  if (value->Kind() != VALUE_ARRAY || !value->pArray) return;
  // Only keyframes of the store's own key kind fit: any other would be read
  // as keys they are not.
  std::vector<QBObjectBase*> items;
  // The kind test inside the check runs before the lambda, so AcceptsKeyframe is asked only about
  // objects already known to be keyframes.
  if (!Sequence_CheckObjectList(value, OBJECT_KIND_KEYFRAME, kBadKeyframe, kBadKeyframe,
                                [store](QBObjectBase* o) { return store->AcceptsKeyframe(o); }, &items))
    return;
  // Reached only with a fully checked list, so one bad entry means that no keyframe is replaced.
  // An empty list is passed on too.
  store->ReplaceKeyframes(items);
}

template <int Which>  // 0 message store, 1 moment store
IKeyframeStore* EventStore(CSequence* s) {
  if (Which == 0) return s->messageEventKeyframes;
  return s->momentKeyframes;
}
// A sequence that has no such store reads as -1, through StoreKeyframesGet.
template <int Which>
GETTER(SequenceGetEventKeyframes) {
  StoreKeyframesGet(result, EventStore<Which>(Self<CSequence>(self)), GetIndex(args));
  return result;
}
template <int Which>
GETTER(SequenceSetEventKeyframes) {
  StoreKeyframesSet(EventStore<Which>(Self<CSequence>(self)), args[0], SetIndex(args), "Sequence data is corrupted");
  return result;
}

// Writes to the store found through GetLinkedKeyframeStore, so reading and writing the property on
// one track concern the same keyframes.
GETTER(TrackSetKeyframes) {
  StoreKeyframesSet(Self<CSequenceBaseTrack>(self)->GetLinkedKeyframeStore(), args[0], SetIndex(args),
                    "Track data is corrupted");
  return result;
}

// Here the object is itself the store, so no lookup is needed before the shared helper.
GETTER(StoreGetKeyframes) {
  StoreKeyframesGet(result, Self<IKeyframeStore>(self), GetIndex(args));
  return result;
}
GETTER(StoreSetKeyframes) {
  StoreKeyframesSet(Self<IKeyframeStore>(self), args[0], SetIndex(args), "Track data is corrupted");
  return result;
}

// Clip-mask tracks: the mask (type 9) and subject (type 10) tracks.
template <bool Mask>
GETTER(ClipMaskGet) {
  PLAIN_GET;
  CSequenceClipMaskTrack* t = Self<CSequenceClipMaskTrack>(self);
  Sequence_SetObject(&result, Mask ? t->maskTrack : t->subjectTrack);
  return result;
}
// Mask chooses both the field and the one track type it accepts, so a subject track cannot be set
// as the mask or the other way round.
template <bool Mask>
GETTER(ClipMaskSet) {
  PLAIN_SET;
  const RValue* v = args[0];
  const int32_t want = Mask ? TRACK_CLIPMASK_MASK : TRACK_CLIPMASK_SUBJECT;
  // Each test protects the next: the cast to a track is reached only for a non-null object whose
  // kind says it is one.
  if (v->Kind() != VALUE_OBJECT || !v->pObj || v->pObj->m_kind != OBJECT_KIND_SEQUENCE_TRACK ||
      static_cast<CSequenceBaseTrack*>(v->pObj)->type != want) {
    Error_Report(Mask ? "Attempting to set mask track to an invalid value"
                      : "Attempting to set subject track to an invalid value");
    return result;
  }
  CSequenceClipMaskTrack* t = Self<CSequenceClipMaskTrack>(self);
  auto* track = static_cast<CSequenceBaseTrack*>(v->pObj);
  if (Mask) t->maskTrack = track;
  else t->subjectTrack = track;
  // Tells the collector that this track now refers to the other one. Without it, a collection
  // already under way could miss the new reference.
  GC_WriteBarrier(t, track);
  return result;
}

// Accepts 0 and 1; another value is logged and the old setting stays.
GETTER(ParameterSetInterpolation) {
  PLAIN_SET;
  const int32_t v = RValue_ToInt32(args[0]);
  if (v > 1 || v < 0) {
    Console("Trying to set interpolation property of track to out-of-bounds value %f\n", RValue_ToReal(args[0]));
    return result;
  }
  Self<CSequenceParameterTrack>(self)->interpolation = v;
  return result;
}

// The curve of a real or colour key: embedded, from the curve table, or -1.
GETTER(KeyGetCurve) {
  PLAIN_GET;
  CCurveTrackKey* k = Self<CCurveTrackKey>(self);
  // An embedded curve wins, but only if both the flag and the pointer are set; otherwise the curve
  // table is asked for curveIndex.
  CAnimCurve* c = k->hasEmbeddedCurve && k->embeddedCurve ? k->embeddedCurve : g_AnimCurveManager.GetCurve(k->curveIndex);
  Sequence_SetObject(&result, c);
  return result;
}
// Takes a curve object or an index into the curve table. An object of the wrong kind, a null
// object and an unknown index share one error, and the key keeps its curve.
GETTER(KeySetCurve) {
  PLAIN_SET;
  CCurveTrackKey* k = Self<CCurveTrackKey>(self);
  const RValue* v = args[0];
  CAnimCurve* curve = nullptr;
  if (v->Kind() == VALUE_OBJECT) {
    if (v->pObj && v->pObj->m_kind == OBJECT_KIND_ANIMCURVE) curve = static_cast<CAnimCurve*>(v->pObj);
  } else {
    curve = g_AnimCurveManager.GetCurve(RValue_ToInt32(v));
  }
  if (!curve) {
    Error_Report("Invalid curve passed to curve property of keyframe channel");
    return result;
  }
  // An index of -1 marks a curve outside the table, so the key must hold the object itself. A
  // curve with index 7 is stored as curveIndex 7 with the embedded pointer cleared. Setting one
  // form resets the other, so the two never compete in KeyGetCurve.
  if (curve->index == -1) {
    k->embeddedCurve = curve;
    k->hasEmbeddedCurve = true;
    k->curveIndex = -1;
  } else {
    k->curveIndex = curve->index;
    k->hasEmbeddedCurve = false;
    k->embeddedCurve = nullptr;
  }
  GC_WriteBarrier(k, curve);
  k->MarkChanged();
  return result;
}

// The texts of a message key.
GETTER(MessageKeyGetEvents) {
  CMessageEventKey* k = Self<CMessageEventKey>(self);
  const int32_t index = GetIndex(args);
  if (index != ARRAY_NO_INDEX) {
    // The upper bound is the key's own count: with 2 messages, 0 and 1 are valid and 2 is
    // reported.
    if (index < 0 || index >= k->messageCount) {
      Error_Report("Trying to access entry %d in an array with %d elements", index, k->messageCount);
      return result;
    }
    RValue_Free(&result);
    RValue_SetString(&result, k->messages[index] ? k->messages[index] : "");
    return result;
  }
  RValue_Free(&result);
  RefDynamicArrayOfRValue* a = Array_MakeIn(&result, GC_PeekRoot());
  Array_Resize(a, k->messageCount);
  // A null entry reads as an empty string, here as in the single read above.
  for (int32_t i = 0; i < k->messageCount; ++i)
    RValue_SetString(&a->m_items[i], k->messages[i] ? k->messages[i] : "");
  return result;
}
// Replaces all texts of the key at once. The entries are checked before anything is allocated or
// freed, so a single entry that is not a string leaves the key as it was.
GETTER(MessageKeySetEvents) {
  if (SetIndex(args) != ARRAY_NO_INDEX) {
    Error_Report("Can't currently set an individual element of the events property");
    return result;
  }
  const RValue* v = args[0];
  const RefDynamicArrayOfRValue* a = v->Kind() == VALUE_ARRAY ? v->pArray : nullptr;
  if (!a || (a->m_length > 0 && !a->m_items)) {
    Error_Report("Invalid array passed to events property");
    return result;
  }
  for (int32_t i = 0; i < a->m_length; ++i)
    if (a->m_items[i].Kind() != VALUE_STRING) {
      Error_Report("Entry %d in array passed to events property is not a string", i);
      return result;
    }
  CMessageEventKey* k = Self<CMessageEventKey>(self);
  // An empty array gives a null pointer with a count of 0, and the freeing code below allows for
  // that.
  char** texts = a->m_length > 0 ? static_cast<char**>(MEM_ALLOC(sizeof(char*) * size_t(a->m_length))) : nullptr;
  for (int32_t i = 0; i < a->m_length; ++i) {
    const char* text = RValue_GetString(&a->m_items[i]);
    texts[i] = String_Duplicate(text ? text : "");
  }
  // The new texts are complete before the old ones go. The key owns the array and each text in it,
  // so both are freed, the texts first, as they are reached through the array.
  for (int32_t i = 0; i < k->messageCount; ++i) Sequence_FreeText(k->messages[i]);
  if (k->messages) MEM_FREE(k->messages);
  k->messages = texts;
  // The count must change together with the pointer, since the readers use it as the limit of the
  // array.
  k->messageCount = a->m_length;
  k->MarkChanged();
  return result;
}

// The layer element that plays a sequence instance in the current room.
GETTER(InstanceGetElementId) {
  PLAIN_GET;
  CSequenceInstance* inst = Self<CSequenceInstance>(self);
  CRoom* room = g_RunRoom;
  int32_t found = -1;
  if (room) {
    auto plays = [&](const CLayerElementBase* e) {
      return e && e->m_kind == LAYER_ELEMENT_SEQUENCE &&
             static_cast<const CLayerSequenceElement*>(e)->m_instanceId == inst->id;
    };
    // The id found by an earlier read is tried first, but it counts only if that element still is
    // a sequence element playing this instance. This saves the walk through the layers in the
    // usual case.
    if (inst->elementId != -1 && plays(Layer_FindElement(room, inst->elementId, nullptr))) {
      found = inst->elementId;
    } else {
      // The inner break leaves just one layer's list, so the outer loop also tests found to stop
      // at the first match.
      for (CLayer* l = room->m_layers.head; l && found == -1; l = l->m_next)
        for (CLayerElementBase* e = l->m_elementsHead; e; e = e->m_next)
          if (plays(e)) {
            found = e->m_id;
            break;
          }
    }
  }
  // This getter writes: it remembers the result for the next read, and stores -1 when there is no
  // room or no match, which also clears an outdated id.
  inst->elementId = found;
  SetReal(result, found);
  return result;
}
// These values are global, so at a given moment every sequence instance reads the same ones.
template <int Which>  // 0 async_load, 1 event_data
GETTER(InstanceGetGlobalMap) {
  PLAIN_GET;
  SetReal(result, Which == 0 ? g_AsyncLoad : g_EventDataMap);
  return result;
}

constexpr uint32_t kMatrixGroups = 0x8C100;  // rotation, position, scale, image angle

// Gives the matrix as a flat array of 16 numbers in stored order, or one of them for an index from
// 0 to 15.
GETTER(NodeGetMatrix) {
  const float* m = Self<TrackEvalNode>(self)->matrix;
  const int32_t index = GetIndex(args);
  if (index == ARRAY_NO_INDEX) {
    RValue_Free(&result);
    RefDynamicArrayOfRValue* a = Array_MakeIn(&result, GC_PeekRoot());
    Array_Resize(a, 16);
    for (int i = 0; i < 16; ++i) RValue_SetReal(&a->m_items[i], m[i]);
  } else if (index < 0 || index > 15) {
    Error_Report("trying to access index %d from an array with 16 elements", index);
  } else {
    SetReal(result, m[index]);
  }
  return result;
}
// Writes one element, or all 16 from an array of exactly that length. The position, scale and
// rotation fields are not recalculated from it, so a later write to one of them rebuilds the
// matrix and the values set here are lost.
GETTER(NodeSetMatrix) {
  TrackEvalNode* n = Self<TrackEvalNode>(self);
  const int32_t index = SetIndex(args);
  if (index != ARRAY_NO_INDEX) {
    if (index < 0 || index > 15) {
      Error_Report("Trying to access index %d from an array with 16 elements", index);
      return result;
    }
    n->matrix[index] = float(RValue_ToReal(args[0]));
  } else {
    const RValue* v = args[0];
    const RefDynamicArrayOfRValue* a = v->Kind() == VALUE_ARRAY ? v->pArray : nullptr;
    if (!a || a->m_length != 16 || !a->m_items) {
      Error_Report("Invalid array passed to matrix property");
      return result;
    }
    for (int i = 0; i < 16; ++i) n->matrix[i] = float(RValue_ToReal(&a->m_items[i]));
  }
  // Even a single element marks all the groups in the constant as applied, because one matrix
  // carries them together.
  n->appliedMask |= kMatrixGroups;
  return result;
}
GETTER(NodeGetSequence) {
  PLAIN_GET;
  TrackEvalNode* n = Self<TrackEvalNode>(self);
  // The object is given out only if the track is a sequence track and the object's own kind
  // confirms it; in any other case the property is set from a null object.
  const bool nested = n->track && n->track->type == TRACK_SEQUENCE && n->primaryObject &&
                      n->primaryObject->m_kind == OBJECT_KIND_SEQUENCE;
  Sequence_SetObject(&result, nested ? n->primaryObject : nullptr);
  return result;
}

}  // namespace

// Registered on the key base class, so the same accessor pair works for any key type derived from
// it.
void SequenceProps_KeyChannel(CTrackKeyBase* k) {
  Sequence_AddAccessor(k, "channel", &KeyGetInt<CTrackKeyBase, &CTrackKeyBase::channel>,
                       &KeySetInt<CTrackKeyBase, &CTrackKeyBase::channel>);
}
void SequenceProps_TrackKeyframes(CSequenceBaseTrack* t) {
  Sequence_AddAccessor(t, "keyframes", &TrackGetKeyframes, &TrackSetKeyframes);
}
// Apart from the matrix, these properties describe what the node is bound to and have no setter.
void SequenceProps_NodeRefs(TrackEvalNode* n) {
  Sequence_AddAccessor(n, "spriteIndex", &NodeGetRef<NodeRef::kSprite>, nullptr);
  Sequence_AddAccessor(n, "emitterIndex", &NodeGetRef<NodeRef::kEmitter>, nullptr);
  Sequence_AddAccessor(n, "soundIndex", &NodeGetRef<NodeRef::kSound>, nullptr);
  Sequence_AddAccessor(n, "instanceID", &NodeGetRef<NodeRef::kInstance>, nullptr);
  Sequence_AddAccessor(n, "sequenceID", &NodeGetRef<NodeRef::kSequenceId>, nullptr);
  Sequence_AddAccessor(n, "track", &NodeGetRef<NodeRef::kTrack>, nullptr);
  Sequence_AddAccessor(n, "parent", &NodeGetRef<NodeRef::kParent>, nullptr);
  Sequence_AddAccessor(n, "activeTracks", &NodeGetChildren, nullptr);
  Sequence_AddAccessor(n, "matrix", &NodeGetMatrix, &NodeSetMatrix);
  Sequence_AddAccessor(n, "sequence", &NodeGetSequence, nullptr);
}
void SequenceProps_InstanceNodes(CSequenceInstance* i) {
  Sequence_AddAccessor(i, "activeTracks", &InstanceGetNodes, nullptr);
  Sequence_AddAccessor(i, "elementID", &InstanceGetElementId, nullptr);
  Sequence_AddAccessor(i, "async_load", &InstanceGetGlobalMap<0>, nullptr);
  Sequence_AddAccessor(i, "event_data", &InstanceGetGlobalMap<1>, nullptr);
}

// Accessors are added per object, in the constructor, so each new key carries its own set. The
// setters are the KeySetInt kind, which mark the key as changed.
CAudioTrackKey::CAudioTrackKey() {
  using K = CAudioTrackKey;
  Sequence_AddAccessor(this, "soundIndex", &KeyGetInt<K, &K::soundIndex>, &KeySetInt<K, &K::soundIndex>);
  Sequence_AddAccessor(this, "emitterIndex", &KeyGetInt<K, &K::emitterIndex>, &KeySetInt<K, &K::emitterIndex>);
  Sequence_AddAccessor(this, "playbackMode", &KeyGetInt<K, &K::playbackMode>, &KeySetInt<K, &K::playbackMode>);
}
CBoolTrackKey::CBoolTrackKey() {
  Sequence_AddAccessor(this, "value", &GetBool<CBoolTrackKey, &CBoolTrackKey::value>,
                       &SetBool<CBoolTrackKey, &CBoolTrackKey::value>);
}
// The value and the curve are alternatives: RealKeySetValue drops the curve, while KeySetCurve
// leaves the stored value in place.
CRealTrackKey::CRealTrackKey() {
  Sequence_AddAccessor(this, "value", &GetFloat<CRealTrackKey, &CRealTrackKey::value>, &RealKeySetValue);
  SequenceProps_KeyCurve(this);
}
CGraphicTrackKey::CGraphicTrackKey() {
  using K = CGraphicTrackKey;
  Sequence_AddAccessor(this, "spriteIndex", &KeyGetInt<K, &K::spriteIndex>, &KeySetInt<K, &K::spriteIndex>);
}
CInstanceTrackKey::CInstanceTrackKey() {
  using K = CInstanceTrackKey;
  Sequence_AddAccessor(this, "objectIndex", &KeyGetInt<K, &K::objectIndex>, &KeySetInt<K, &K::objectIndex>);
}
// Uses its own accessors and not KeyGetInt, because scripts exchange sequence objects while the
// key keeps an index.
CSequenceTrackKey::CSequenceTrackKey() { Sequence_AddAccessor(this, "sequence", &SequenceKeyGet, &SequenceKeySet); }
CSpriteFramesTrackKey::CSpriteFramesTrackKey() {
  using K = CSpriteFramesTrackKey;
  Sequence_AddAccessor(this, "imageIndex", &KeyGetInt<K, &K::imageIndex>, &KeySetInt<K, &K::imageIndex>);
}
CStringTrackKey::CStringTrackKey() {
  Sequence_AddAccessor(this, "value", &GetText<CStringTrackKey, &CStringTrackKey::value>,
                       &SetText<CStringTrackKey, &CStringTrackKey::value>);
}


// The template argument must be the same in the getter and the setter, 0 for the message store and
// 1 for the moment store, or a read would show a different list from the one written.
void SequenceProps_SequenceEventKeyframes(CSequence* s) {
  Sequence_AddAccessor(s, "messageEventKeyframes", &SequenceGetEventKeyframes<0>, &SequenceSetEventKeyframes<0>);
  Sequence_AddAccessor(s, "momentKeyframes", &SequenceGetEventKeyframes<1>, &SequenceSetEventKeyframes<1>);
}
void SequenceProps_ClipMask(CSequenceClipMaskTrack* t) {
  Sequence_AddAccessor(t, "mask", &ClipMaskGet<true>, &ClipMaskSet<true>);
  Sequence_AddAccessor(t, "subject", &ClipMaskGet<false>, &ClipMaskSet<false>);
}
void SequenceProps_ParameterTrack(CSequenceParameterTrack* t) {
  using P = CSequenceParameterTrack;
  Sequence_AddAccessor(t, "interpolation", &GetInt<P, &P::interpolation>, &ParameterSetInterpolation);
}
// Works on the shared curve key class, so the accessors can reach the curve fields without knowing
// the type of the key's value.
void SequenceProps_KeyCurve(CCurveTrackKey* k) { Sequence_AddAccessor(k, "curve", &KeyGetCurve, &KeySetCurve); }
void SequenceProps_MessageKey(CMessageEventKey* k) {
  Sequence_AddAccessor(k, "events", &MessageKeyGetEvents, &MessageKeySetEvents);
}
// Offers the same list as the keyframes property of a track, with the same checks on writing, but
// straight on the store object.
void SequenceProps_KeyframeStore(IKeyframeStore* store) {
  Sequence_AddAccessor(store, "keyframes", &StoreGetKeyframes, &StoreSetKeyframes);
}
