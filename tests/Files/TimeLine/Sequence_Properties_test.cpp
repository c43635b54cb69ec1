// Script properties of sequence objects that take lists and references:
// keyframe lists of tracks, stores and sequences, a keyframe's channels, the
// clip mask's tracks, interpolation, a key's curve, a message key's texts,
// the playing instance's hook properties and the node matrix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Error.h"
#include "Files/Code/GC.h"
#include "Files/Code/RefString.h"
#include "Files/Run/Run_Main.h"
#include "Files/Support/Support_Async.h"
#include "Files/TimeLine/Sequence_Main.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "support/CaptureConsole.h"
#include "tests/Files/TimeLine/SequenceObjectTest.h"

namespace {

// Helpers for reading and writing script properties by name. The error helpers turn a reported
// error into text to compare, and List and Objects convert between arrays of references and plain
// pointers.
class SequenceProperties : public SequenceObjectTest {
 protected:
  // The report a property write gives ("(no error)" when none).
  static std::string ErrorOfSet(QBObjectBase* o, const char* name, const RValue& v, int32_t index = ARRAY_NO_INDEX) {
    // With the scope active, a refused write can be checked and the test goes on; the flag and
    // text are read before the scope closes.
    ErrorSuppressScope quiet;
    Set(o, name, v, index);
    return g_ErrorRaised ? Error_LastReportText() : "(no error)";
  }
  static std::string ErrorOfGet(QBObjectBase* o, const char* name, int32_t index) {
    ErrorSuppressScope quiet;
    RValue r = Get(o, name, index);
    // The value is not needed, but a successful read may hold a reference, so it is released
    // either way.
    RValue_Clear(&r);
    return g_ErrorRaised ? Error_LastReportText() : "(no error)";
  }
  // An array value of object references.
  static RValue List(std::vector<QBObjectBase*> objects) {
    // The caller owns the returned array and must pass it to RValue_Clear.
    RValue v;
    RValue_Init(&v);
    Sequence_MakeObjectArray(&v, objects.data(), int32_t(objects.size()));
    return v;
  }
  // The objects of an array result (released).
  static std::vector<QBObjectBase*> Objects(RValue v) {
    // The array is released before returning, so the pointers are meant for comparing addresses.
    // An entry that is not an object would be misread, as the kind is checked for the array only.
    std::vector<QBObjectBase*> out;
    EXPECT_EQ(v.Kind(), uint32_t(VALUE_ARRAY));
    if (v.Kind() == VALUE_ARRAY && v.pArray)
      for (int32_t i = 0; i < v.pArray->m_length; ++i) out.push_back(v.pArray->m_items[i].pObj);
    RValue_Clear(&v);
    return out;
  }
  template <class K>
  static Keyframe<K>* AddKeyframe(CKeyFrameStore<K>* store, float at, std::vector<K*> keys = {}) {
    auto* map = new typename Keyframe<K>::ChannelMap(1);
    // Each key goes under the channel it already carries, so the caller sets channel first; two
    // keys with the same channel would collide.
    for (K* k : keys) map->Insert(k->channel, k);
    EXPECT_TRUE(store->AddKeyframe(at, 1, false, false, map));
    // The keyframe is found by its position in time, since the insertion point in the store is not
    // returned.
    for (int32_t i = 0; i < store->count; ++i)
      if (store->keyframes[i]->key == at) return store->keyframes[i];
    return nullptr;
  }
};

TEST_F(SequenceProperties, KeyframeListsKeepTheGivenOrderAndRefuseOtherKinds) {
  auto* track = new CSequenceGraphicTrack();
  auto* kf0 = AddKeyframe(track->keyframeStore, 0);
  auto* kf5 = AddKeyframe(track->keyframeStore, 5);
  auto* other = new CSequenceGraphicTrack();
  auto* kf9 = AddKeyframe(other->keyframeStore, 9);

  // kf9 comes from another track's store. It is accepted because its key kind is the same;
  // belonging to this store is not required.
  RValue list = List({kf9, kf5, kf0});
  EXPECT_EQ(ErrorOfSet(track, "keyframes", list), "(no error)");
  RValue_Clear(&list);
  // Stored in array order: not re-sorted.
  EXPECT_EQ(Objects(Get(track, "keyframes")), (std::vector<QBObjectBase*>{kf9, kf5, kf0}));
  EXPECT_EQ(Objects(Get(track->keyframeStore, "keyframes")), (std::vector<QBObjectBase*>{kf9, kf5, kf0}));

  // A number, or a keyframe of another key kind: reported, nothing changes.
  auto* audio = new CSequenceAudioTrack();
  auto* audioKeyframe = AddKeyframe(audio->keyframeStore, 1);
  RValue number;
  RValue_Init(&number);
  // List() can build only object references, so the array holding a number is made by hand.
  Array_Resize(Array_MakeIn(&number, nullptr), 1);
  RValue_SetReal(&number.pArray->m_items[0], 3);
  // The first entry is valid and the second is not. The count staying at 3 with kf9 in front shows
  // that the whole list is checked before anything is replaced.
  RValue wrongKind = List({kf0, audioKeyframe});
  for (const RValue* bad : {&number, &wrongKind}) {
    EXPECT_EQ(ErrorOfSet(track, "keyframes", *bad),
              "Invalid value found in keyframe array passed to keyframes property");
    EXPECT_EQ(track->keyframeStore->count, 3);
    EXPECT_EQ(track->keyframeStore->keyframes[0], kf9);
  }
  RValue_Clear(&number);
  RValue_Clear(&wrongKind);
  RValue one = List({kf0});
  // The value would be acceptable as a whole list; it is the index that gets the write refused.
  EXPECT_EQ(ErrorOfSet(track, "keyframes", one, 0),
            "Can't currently set an individual element of the keyframes property");
  RValue_Clear(&one);
  // A track without a store of its own has no keyframes.
  auto* group = new CSequenceGroupTrack();
  EXPECT_EQ(Get(group, "keyframes").val, -1.0);
  RValue empty = List({});
  EXPECT_EQ(ErrorOfSet(group, "keyframes", empty), "Track data is corrupted");
  RValue_Clear(&empty);

  // The event keyframes of a sequence.
  CSequence* s = g_SequenceManager.AddSequence();
  // A sequence holds message and moment keyframes in separate stores with different key types, so
  // a list taken from one is refused by the other.
  auto* message = AddKeyframe(s->messageEventKeyframes, 2);
  auto* moment = AddKeyframe(s->momentKeyframes, 3);
  EXPECT_EQ(Objects(Get(s, "messageEventKeyframes")), (std::vector<QBObjectBase*>{message}));
  RValue moments = List({moment, AddKeyframe(s->momentKeyframes, 1)});
  RValue messages = List({message});
  EXPECT_EQ(ErrorOfSet(s, "momentKeyframes", messages),
            "Invalid value found in keyframe array passed to keyframes property");
  EXPECT_EQ(ErrorOfSet(s, "momentKeyframes", moments), "(no error)");
  EXPECT_EQ(Objects(Get(s, "momentKeyframes")).size(), 2u);
  RValue_Clear(&moments);
  RValue_Clear(&messages);
}

TEST_F(SequenceProperties, ChannelsTakeKeysOfTheirOwnKindUnderTheirChannels) {
  auto* track = new CSequenceGraphicTrack();
  auto* kf = AddKeyframe(track->keyframeStore, 0);
  auto* k3 = new CGraphicTrackKey();
  k3->channel = 3;
  auto* k0 = new CGraphicTrackKey();
  k0->channel = 0;
  // The keys are given as 3, 0 and read back as 0, 3: a key's own channel decides where it goes,
  // not its place in the array. This differs from keyframe lists, which keep the given order.
  RValue keys = List({k3, k0});
  EXPECT_EQ(ErrorOfSet(kf, "channels", keys), "(no error)");
  RValue_Clear(&keys);
  EXPECT_EQ(kf->ChannelKey(3), k3);
  EXPECT_EQ(kf->ChannelKey(0), k0);
  EXPECT_EQ(Objects(Get(kf, "channels")), (std::vector<QBObjectBase*>{k0, k3}));

  auto* foreign = new CAudioTrackKey();
  foreign->channel = 1;
  RValue bad = List({k0, foreign});
  EXPECT_EQ(ErrorOfSet(kf, "channels", bad), "Entry 1 in array passed to channels property is not an keyframe channel");
  RValue_Clear(&bad);
  // k0 was a valid entry ahead of the foreign key, yet the old channels 0 and 3 both remain, so
  // one bad entry leaves the map as it was.
  EXPECT_EQ(kf->channels->Count(), 2);
  EXPECT_EQ(kf->ChannelKey(1), nullptr);
}

TEST_F(SequenceProperties, ClipMaskTracksAndInterpolation) {
  auto* clip = static_cast<CSequenceClipMaskTrack*>(Sequence_CreateTrack(TRACK_CLIPMASK));
  auto* mask = Sequence_CreateTrack(TRACK_CLIPMASK_MASK);
  auto* subject = Sequence_CreateTrack(TRACK_CLIPMASK_SUBJECT);
  // An unset mask reads as -1 rather than as an undefined value.
  EXPECT_EQ(Get(clip, "mask").val, -1.0);
  Set(clip, "mask", Obj(mask));
  Set(clip, "subject", Obj(subject));
  EXPECT_EQ(clip->maskTrack, mask);
  EXPECT_EQ(clip->subjectTrack, subject);
  EXPECT_EQ(Get(clip, "subject").pObj, subject);
  // A subject track is not a mask, nor a number.
  EXPECT_EQ(ErrorOfSet(clip, "mask", Obj(subject)), "Attempting to set mask track to an invalid value");
  EXPECT_EQ(ErrorOfSet(clip, "subject", R(3)), "Attempting to set subject track to an invalid value");
  EXPECT_EQ(clip->maskTrack, mask);
  EXPECT_EQ(clip->subjectTrack, subject);

  auto* real = new CSequenceRealTrack();
  {
    // An out-of-range interpolation is written to the release console instead of raising an error,
    // so the text is captured here. The inner block ends the capture before the next writes.
    CaptureConsole capture(&g_ReleaseConsole);
    Set(real, "interpolation", R(3));
    EXPECT_EQ(capture.text, "Trying to set interpolation property of track to out-of-bounds value 3.000000\n");
  }
  EXPECT_EQ(real->interpolation, 0);
  Set(real, "interpolation", R(1));
  EXPECT_EQ(Get(real, "interpolation").val, 1.0);
}

TEST_F(SequenceProperties, AKeyTakesItsCurveFromTheTableOrEmbedded) {
  CAnimCurve* table = g_AnimCurveManager.Add();
  auto* loose = new CAnimCurve();  // outside the table: embedded
  auto* key = new CRealTrackKey();
  key->value = 4;
  EXPECT_EQ(Get(key, "curve").val, -1.0);
  // A number is looked up in the curve table and stored as an index, while reading the property
  // gives back the curve object.
  Set(key, "curve", R(table->index));
  EXPECT_EQ(key->curveIndex, table->index);
  EXPECT_EQ(Get(key, "curve").pObj, table);
  // An index without a curve is reported and the key keeps its curve.
  EXPECT_EQ(ErrorOfSet(key, "curve", R(table->index + 7)), "Invalid curve passed to curve property of keyframe channel");
  EXPECT_EQ(key->curveIndex, table->index);
  Set(key, "curve", Obj(loose));
  EXPECT_TRUE(key->hasEmbeddedCurve);
  // An embedded curve resets the index to -1, so the key never has two sources for its curve at
  // once.
  EXPECT_EQ(key->curveIndex, -1);
  EXPECT_EQ(Get(key, "curve").pObj, loose);
  Set(key, "value", R(2));  // a value makes the key constant again
  EXPECT_FALSE(key->HasCurve());

  // A colour key set to a table curve after an embedded one uses the table curve.
  auto* colour = new CColorTrackKey();
  Set(colour, "curve", Obj(loose));
  // The table curve has to replace the embedded one completely; if the embedded curve still took
  // precedence, Curve() would return loose.
  Set(colour, "curve", Obj(table));
  EXPECT_EQ(colour->Curve(), table);
  EXPECT_EQ(Get(colour, "curve").pObj, table);
}

TEST_F(SequenceProperties, MessageKeyEventsAreOwnedCopies) {
  auto* key = new CMessageEventKey();
  RValue texts;
  RValue_Init(&texts);
  RefDynamicArrayOfRValue* a = Array_MakeIn(&texts, nullptr);
  Array_Resize(a, 2);
  RValue_SetString(&a->m_items[0], "go");
  RValue_SetString(&a->m_items[1], "stop");
  Set(key, "events", texts);
  ASSERT_EQ(key->messageCount, 2);
  EXPECT_STREQ(key->messages[1], "stop");
  RValue second = Get(key, "events", 1);
  EXPECT_STREQ(RValue_GetString(&second), "stop");
  RValue_Clear(&second);
  EXPECT_EQ(ErrorOfGet(key, "events", 2), "Trying to access entry 2 in an array with 2 elements");
  // The string in the slot is released before a number is written over it, so that its reference
  // is not lost.
  RValue_Free(&a->m_items[1]);
  RValue_SetReal(&a->m_items[1], 5);
  EXPECT_EQ(ErrorOfSet(key, "events", texts), "Entry 1 in array passed to events property is not a string");
  EXPECT_EQ(ErrorOfSet(key, "events", R(1)), "Invalid array passed to events property");
  EXPECT_EQ(ErrorOfSet(key, "events", texts, 0), "Can't currently set an individual element of the events property");
  // The failed writes, including the one whose first entry was valid, left the earlier texts in
  // place.
  EXPECT_STREQ(key->messages[0], "go");
  RValue_Clear(&texts);
  // The source array has already been released, so reading "go" here shows that the key holds its
  // own copies.
  RValue all = Get(key, "events");
  ASSERT_EQ(all.pArray->m_length, 2);
  EXPECT_STREQ(RValue_GetString(&all.pArray->m_items[0]), "go");
  RValue_Clear(&all);
}

TEST_F(SequenceProperties, NodeMatrixAndNestedSequence) {
  auto* node = new TrackEvalNode();
  EXPECT_EQ(Reals(Get(node, "matrix")),
            (std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  Set(node, "matrix", R(25), 13);
  EXPECT_EQ(Get(node, "matrix", 13).val, 25.0);
  // Writing one element marks several parameters as applied: 0x8C100 has bits 8, 14, 15 and 19
  // set. The x translation is element 12, so index 13 is the y one, but the mask does not depend
  // on which element was written.
  EXPECT_EQ(node->appliedMask, 0x8C100u);
  EXPECT_EQ(ErrorOfGet(node, "matrix", 16), "trying to access index 16 from an array with 16 elements");
  // Index -1 is reported as out of range, whereas leaving the index out means the whole matrix and
  // asks for an array. ARRAY_NO_INDEX therefore must not be treated as -1.
  EXPECT_EQ(ErrorOfSet(node, "matrix", R(1), -1), "Trying to access index -1 from an array with 16 elements");
  EXPECT_EQ(ErrorOfSet(node, "matrix", R(1)), "Invalid array passed to matrix property");

  CSequence* s = g_SequenceManager.AddSequence();
  EXPECT_EQ(Get(node, "sequence").val, -1.0);
  // The node reads as having a sequence once its track is a sequence track and primaryObject
  // points to one; sequenceID comes from secondaryRef.
  node->track = new CSequenceSequenceTrack();
  node->primaryObject = s;
  node->secondaryRef = s->index;
  EXPECT_EQ(Get(node, "sequence").pObj, s);
  EXPECT_EQ(Get(node, "sequenceID").val, double(s->index));

  CSequenceInstance* inst = g_SequenceManager.AddInstance();
  // These two properties read the globals at the moment of access, not values stored in the
  // instance. The globals are saved and restored so that later tests see them unchanged.
  const int32_t savedAsync = g_AsyncLoad, savedData = g_EventDataMap;
  g_AsyncLoad = 4;
  g_EventDataMap = 9;
  EXPECT_EQ(Get(inst, "async_load").val, 4.0);
  EXPECT_EQ(Get(inst, "event_data").val, 9.0);
  g_AsyncLoad = savedAsync;
  g_EventDataMap = savedData;
  EXPECT_EQ(Get(inst, "elementID").val, -1.0);  // no room
}

}  // namespace
