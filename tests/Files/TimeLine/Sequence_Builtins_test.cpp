// The sequence resource built-ins: setters and getters of sequences and
// tracks, a keyframe as a ds map, made objects of every type, destroying,
// the objects a sequence uses and the sequence asset lookups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Error.h"
#include "Files/Code/GC.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Function/Function_ResourceRows.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsPools.h"
#include "Files/TimeLine/Sequence_Main.h"
#include "Platform/EngineSettings.h"
#include "support/CaptureConsole.h"
#include "tests/Files/Function/BuiltinTestUtil.h"
#include "tests/Files/TimeLine/SequenceObjectTest.h"

namespace {

// Turns g_LayerMode on and registers the sequence rows before a test looks a built-in up by name.
// TearDown switches the flag off again so that it does not carry over into other tests of the
// process.
class SequenceBuiltins : public SequenceObjectTest {
 protected:
  void SetUp() override {
    SequenceObjectTest::SetUp();
    g_LayerMode = true;
    Resource_RegisterSequenceRows();
  }
  void TearDown() override {
    g_LayerMode = false;
    SequenceObjectTest::TearDown();
  }
  // Takes its argument by value and clears that copy, so the result of a Get can be passed
  // straight in without a leak. Anything but an array gives an empty vector, which then fails the
  // caller's comparison instead of being dereferenced.
  static std::vector<double> Reals(RValue v) {
    std::vector<double> out;
    if (v.Kind() == VALUE_ARRAY && v.pArray)
      for (int32_t i = 0; i < v.pArray->m_length; ++i) out.push_back(v.pArray->m_items[i].val);
    RValue_Clear(&v);
    return out;
  }
};

TEST_F(SequenceBuiltins, SettersClampAndGettersReadBack) {
  CSequence* s = g_SequenceManager.AddSequence();
  // A negative length is stored as 0. Setter and getter are called with the object in one place
  // and the table index in the other, to show that both forms reach the same sequence.
  CallBuiltinNamed("sequence_length", {Obj(s), R(-5)});
  EXPECT_EQ(Num(CallBuiltinNamed("sequence_get_length", {R(s->index)})), 0.0);
  // The fraction is dropped: 42.7 reads back as 42.
  CallBuiltinNamed("sequence_length", {R(s->index), R(42.7)});
  EXPECT_EQ(Num(CallBuiltinNamed("sequence_get_length", {Obj(s)})), 42.0);
  CallBuiltinNamed("sequence_fps", {Obj(s), R(-1)});
  EXPECT_EQ(Num(CallBuiltinNamed("sequence_get_fps", {Obj(s)})), 0.0);
  CallBuiltinNamed("sequence_loopmode", {Obj(s), R(2)});
  EXPECT_EQ(Num(CallBuiltinNamed("sequence_get_loopmode", {Obj(s)})), 2.0);
  // A sequence without a name gives an empty string here, not an error. Each returned string is
  // cleared before the variable is used again, because the next assignment would otherwise lose
  // its reference.
  RValue name = CallBuiltinNamed("sequence_get_name", {Obj(s)});
  EXPECT_STREQ(RValue_GetString(&name), "");
  RValue_Clear(&name);
  RValue text;
  RValue_Init(&text);
  RValue_SetString(&text, "seq_made");
  CallBuiltinNamed("sequence_name", {Obj(s), text});
  RValue_Clear(&text);
  name = CallBuiltinNamed("sequence_get_name", {Obj(s)});
  EXPECT_STREQ(RValue_GetString(&name), "seq_made");
  RValue_Clear(&name);
  // Starts at -1 so that the later check proves the lookup wrote the type. Naming the sequence is
  // enough for the asset lookups to find it, in both directions.
  int32_t type = -1;
  EXPECT_EQ(Resource_FindAssetByName("seq_made", &type), s->index);
  EXPECT_EQ(type, ASSET_SEQUENCE);
  EXPECT_STREQ(Resource_GetAssetName(s->index, ASSET_SEQUENCE), "seq_made");
  // No sequence: -1 quietly.
  EXPECT_EQ(Num(CallBuiltinNamed("sequence_get_length", {R(77)})), -1.0);
  // One argument where two are needed: the call fails on the count, with an error instead of the
  // quiet -1 above.
  EXPECT_EQ(ErrorOf("sequence_length", {R(0)}), "sequence_length() - wrong number of arguments");
}

TEST_F(SequenceBuiltins, MadeObjectsAndUnsupportedTypes) {
  RValue track = CallBuiltinNamed("sequence_track_new", {R(7)});
  ASSERT_EQ(track.Kind(), uint32_t(VALUE_OBJECT));
  EXPECT_EQ(Num(CallBuiltinNamed("sequence_track_get_type", {track})), 7.0);
  // The three constructors do not refuse the same numbers in the same words: a track of type 12 is
  // an unsupported track type, while keys and key data report a keyframe type.
  EXPECT_EQ(ErrorOf("sequence_track_new", {R(12)}), "Unsupported track type");
  EXPECT_EQ(ErrorOf("sequence_keyframe_new", {R(8)}), "Unsupported keyframe type");
  EXPECT_EQ(ErrorOf("sequence_keyframedata_new", {R(12)}), "Unsupported keyframe type");
  // The accepted types have a gap from 8 to 12, and each accepted one must give both a keyframe
  // and a key of the right object kind. The type is streamed so that a failure names it.
  for (int type : {1, 2, 3, 4, 5, 6, 7, 13, 14, 15, 16}) {
    RValue k = CallBuiltinNamed("sequence_keyframe_new", {R(type)});
    EXPECT_EQ(k.Kind(), uint32_t(VALUE_OBJECT)) << type;
    EXPECT_EQ(k.pObj->m_kind, OBJECT_KIND_KEYFRAME) << type;
    RValue d = CallBuiltinNamed("sequence_keyframedata_new", {R(type)});
    EXPECT_EQ(d.pObj->m_kind, OBJECT_KIND_TRACK_KEY) << type;
  }
  RValue made = CallBuiltinNamed("sequence_create");
  ASSERT_EQ(made.Kind(), uint32_t(VALUE_OBJECT));
  EXPECT_EQ(Num(CallBuiltinNamed("sequence_exists", {made})), 1.0);
  // The RValue still refers to the sequence after this call, and sequence_exists must answer 0 for
  // it all the same.
  CallBuiltinNamed("sequence_destroy", {made});
  EXPECT_EQ(Num(CallBuiltinNamed("sequence_exists", {made})), 0.0);
  // An unknown index is an error for sequence_get, unlike sequence_get_length, which returns -1
  // for one.
  EXPECT_EQ(ErrorOf("sequence_get", {R(99)}), "sequence_get() - specified sequence not valid");
}

TEST_F(SequenceBuiltins, DataFileSequencesCannotBeDestroyed) {
  CSequence* s = g_SequenceManager.AddSequence();
  // This flag alone makes the sequence count as one from the data file; the loader sets it on what
  // it reads. The refusal must also leave the sequence in the table.
  s->fromData = true;
  EXPECT_EQ(ErrorOf("sequence_destroy", {R(s->index)}),
            "sequence_destroy() - can't delete a sequence created in the IDE");
  EXPECT_TRUE(g_SequenceManager.Exists(s));
}

TEST_F(SequenceBuiltins, AKeyframeAsADsMap) {
  auto* t = new CSequenceSequenceTrack();
  auto* k = new CSequenceTrackKey();
  k->channel = 0;
  k->sequenceIndex = 3;
  auto* map = new Keyframe<CSequenceTrackKey>::ChannelMap(1);
  map->Insert(0, k);
  // A stretched keyframe at frame 5 with length 10. The track belongs to no sequence: the
  // built-ins below find it by its track id alone.
  t->keyframeStore->AddKeyframe(5, 10, true, false, map);
  EXPECT_EQ(Num(CallBuiltinNamed("sequence_track_get_numkeyframes", {R(t->trackId)})), 1.0);
  // With one keyframe the only valid index is 0, so -1 and 1 test both sides of the range. Both
  // give -1 instead of a map.
  EXPECT_EQ(Num(CallBuiltinNamed("sequence_track_get_keyframe", {R(t->trackId), R(-1)})), -1.0);
  EXPECT_EQ(Num(CallBuiltinNamed("sequence_track_get_keyframe", {R(t->trackId), R(1)})), -1.0);
  const int32_t m = int32_t(Num(CallBuiltinNamed("sequence_track_get_keyframe", {R(t->trackId), R(0)})));
  ASSERT_GE(m, 0);
  CDS_Map* ds = DsMap_Get(m);
  ASSERT_NE(ds, nullptr);
  // The exact size fixes the whole set of entries, so adding one to the map means changing this
  // number too.
  EXPECT_EQ(ds->Size(), 5);
  RValue key;
  RValue_Init(&key);
  RValue_SetString(&key, "sequence_index");
  const DsMapEntry* e = ds->Find(&key);
  RValue_Clear(&key);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->value.val, 3.0);
  // The built-in makes a new ds map for the caller, who has to destroy it.
  DsMap_Destroy(m);
}

TEST_F(SequenceBuiltins, ObjectsOfASequenceAreListedOnceEvenThroughItself) {
  CSequence* a = g_SequenceManager.AddSequence();
  CSequence* b = g_SequenceManager.AddSequence();
  // Adds a track with a single keyframe that holds one key per object, each on its own channel,
  // numbered from 0 in the order given.
  auto instanceTrack = [](CSequence* s, std::vector<int32_t> objects) {
    auto* t = new CSequenceInstanceTrack();
    auto* map = new Keyframe<CInstanceTrackKey>::ChannelMap(1);
    for (size_t i = 0; i < objects.size(); ++i) {
      auto* k = new CInstanceTrackKey();
      k->channel = int32_t(i);
      k->objectIndex = objects[i];
      map->Insert(k->channel, k);
    }
    t->keyframeStore->AddKeyframe(0, 1, false, false, map);
    s->AddTrack(t);
  };
  // Adds a track to s that plays target. The link is the target's table index, not a pointer, so
  // both sequences must be in the table already.
  auto nest = [](CSequence* s, CSequence* target) {
    auto* t = new CSequenceSequenceTrack();
    auto* k = new CSequenceTrackKey();
    k->channel = 0;
    k->sequenceIndex = target->index;
    auto* map = new Keyframe<CSequenceTrackKey>::ChannelMap(1);
    map->Insert(0, k);
    t->keyframeStore->AddKeyframe(0, 1, false, false, map);
    s->AddTrack(t);
  };
  // Tracks are walked newest first. From a: its link to itself is skipped, then b gives 4 and 2,
  // b's link back to a is skipped, and last come a's own 4, already listed, and -1, which names no
  // object. That leaves {4, 2}, and the two loops must not recurse for ever.
  instanceTrack(a, {4, -1});
  nest(a, b);
  nest(b, a);
  nest(a, a);
  instanceTrack(b, {2});
  instanceTrack(b, {4});
  RValue list = CallBuiltinNamed("sequence_get_objects", {Obj(a)});
  ASSERT_EQ(list.Kind(), uint32_t(VALUE_ARRAY));
  std::vector<double> got;
  for (int32_t i = 0; i < list.pArray->m_length; ++i) got.push_back(list.pArray->m_items[i].val);
  EXPECT_EQ(got, (std::vector<double>{4, 2}));  // newest track first: b reached before a's own 4
  RValue_Clear(&list);
}

TEST_F(SequenceBuiltins, ScriptPropertiesCheckAndConvert) {
  CSequence* s = g_SequenceManager.AddSequence();
  s->length = 60;
  CSequenceBaseTrack* tracks[3] = {new CSequenceGroupTrack(), new CSequenceGroupTrack(), new CSequenceGroupTrack()};
  RValue list;
  RValue_Init(&list);
  Sequence_MakeObjectArray(&list, reinterpret_cast<QBObjectBase* const*>(tracks), 3);
  // Each track is put in front of the ones before it, so the last element of the array becomes the
  // head of the list.
  Set(s, "tracks", list);
  RValue back = Get(s, "tracks");
  ASSERT_EQ(back.Kind(), uint32_t(VALUE_ARRAY));
  ASSERT_EQ(back.pArray->m_length, 3);
  EXPECT_EQ(back.pArray->m_items[0].pObj, tracks[2]);  // a sequence's tracks read back reversed
  EXPECT_EQ(back.pArray->m_items[2].pObj, tracks[0]);
  RValue_Clear(&back);
  // The array still holds tracks[0] itself, and a track can't be its own child, so two of the
  // three remain. The array is used for both assignments and is cleared only after this one.
  Set(tracks[0], "tracks", list);  // a track's own sub-tracks keep the order (itself left out)
  back = Get(tracks[0], "tracks");
  ASSERT_EQ(back.pArray->m_length, 2);
  EXPECT_EQ(back.pArray->m_items[0].pObj, tracks[1]);
  RValue_Clear(&back);
  RValue_Clear(&list);

  {
    // The inner block ends the capture before the rest of the test. A loop mode of 3 is reported
    // and not stored, so the old 0 stays; 2 is still accepted.
    CaptureConsole capture(&g_ReleaseConsole);
    Set(s, "loopmode", R(3));
    EXPECT_EQ(capture.text, "Trying to set loopmode property of sequence to out-of-bounds value 3.000000\n");
  }
  EXPECT_EQ(s->loopMode, 0);
  Set(s, "loopmode", R(2));
  EXPECT_EQ(s->loopMode, 2);

  CSequenceInstance* inst = g_SequenceManager.AddInstance();
  // Has to come before the head is moved: the position is held between 0 and the length of the
  // sequence the instance plays, so 1000 becomes 60 and -5 becomes 0.
  inst->sequenceIndex = s->index;
  Set(inst, "headPosition", R(1000));
  EXPECT_EQ(inst->headPosition, 60.0f);
  Set(inst, "headPosition", R(-5));
  EXPECT_EQ(inst->headPosition, 0.0f);
  EXPECT_EQ(inst->previousHeadPosition, 0.0f);

  auto* key = new CColorTrackKey();
  key->value = 0xFF0000FFu;  // alpha 255, red 255
  // The array runs alpha, red, green, blue, each scaled to 0 to 1, although red is the lowest byte
  // of the packed value. Index 1 is therefore red.
  EXPECT_EQ(Reals(Get(key, "colour")), (std::vector<double>{1, 1, 0, 0}));
  RValue red = Get(key, "colour", 1);
  EXPECT_EQ(red.val, 1.0);

  auto* node = new TrackEvalNode();
  // The node stores red first and alpha last, but the whole property reads back alpha first, as
  // {0.5, 0.25, 1, 1}. Reading one element follows the storage order instead, so index 0 gives the
  // red 0.25 and not the alpha 0.5.
  node->colorMultiply[0] = 0.25f;  // red
  node->colorMultiply[3] = 0.5f;   // alpha
  EXPECT_EQ(Reals(Get(node, "colormultiply")), (std::vector<double>{0.5, 0.25, 1, 1}));
  EXPECT_EQ(Get(node, "colormultiply", 0).val, 0.25);
  // The position has no field of its own here: it is written into the translation part of the
  // node's matrix.
  Set(node, "posx", R(10));
  EXPECT_EQ(node->matrix[12], 10.0f);
}

TEST_F(SequenceBuiltins, KeyframeChannelsKeysAndNodeReferences) {
  auto* track = new CSequenceGraphicTrack();
  auto* map = new Keyframe<CGraphicTrackKey>::ChannelMap(1);
  // Inserted out of order on purpose, and three keys go into a map made with 1, so that number is
  // no limit on the keys.
  for (int32_t channel : {3, 0, 1}) {
    auto* k = new CGraphicTrackKey();
    k->channel = channel;
    k->spriteIndex = 10 + channel;
    map->Insert(channel, k);
  }
  track->keyframeStore->AddKeyframe(4, 2, true, false, map);
  RValue frames = Get(track, "keyframes");
  ASSERT_EQ(frames.Kind(), uint32_t(VALUE_ARRAY));
  ASSERT_EQ(frames.pArray->m_length, 1);
  QBObjectBase* kf = frames.pArray->m_items[0].pObj;
  // The keyframe stays usable after its array is cleared, because the track's store still holds
  // it.
  RValue_Clear(&frames);
  EXPECT_EQ(Get(kf, "frame").val, 4.0);
  EXPECT_EQ(Get(kf, "stretch").val, 1.0);
  RValue channels = Get(kf, "channels");
  ASSERT_EQ(channels.pArray->m_length, 3);
  std::vector<double> sprites;
  for (int32_t i = 0; i < 3; ++i) sprites.push_back(Get(channels.pArray->m_items[i].pObj, "spriteIndex").val);
  RValue_Clear(&channels);
  EXPECT_EQ(sprites, (std::vector<double>{10, 11, 13}));  // sorted by channel

  auto* node = new TrackEvalNode();
  EXPECT_EQ(Get(node, "instanceID").val, -4.0);  // no instance track
  // What primaryRef means depends on the type of the node's track. On a graphic track 12 is a
  // sprite index, and instanceID must go on answering -4 and not hand out the same number.
  node->track = track;
  node->primaryRef = 12;
  EXPECT_EQ(Get(node, "spriteIndex").val, 12.0);
  EXPECT_EQ(Get(node, "instanceID").val, -4.0);
}

}  // namespace
