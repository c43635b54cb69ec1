// The sequence object model: track lists and the track map, sub-types from
// names, change stamps, tags and links, colours, the evaluation stack; the
// keyframe stores (insertion, lookups, the keyframes a moving head crossed
// under the three loop modes); real, colour and sprite-frames tracks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Files/Code/GC.h"
#include "Files/TimeLine/Sequence_Main.h"
#include "Platform/TextUtils.h"
#include "support/CaptureConsole.h"

namespace {

// Tests make objects with plain new and mostly never delete them. The tear-down shuts the sequence
// tables down and then lets the collector free whatever is left.
class SequenceModel : public ::testing::Test {
 protected:
  void TearDown() override {
    Sequence_Shutdown();
    GC_EndGamePass();
    GC_FreeAllObjects();
  }

  // A keyframe map of one key on channel 0.
  template <class K>
  static typename Keyframe<K>::ChannelMap* One(K* key, int32_t channel = 0) {
    auto* map = new typename Keyframe<K>::ChannelMap(1);
    // The channel number is held twice, in the key and as its place in the map, and the two have
    // to agree.
    key->channel = channel;
    map->Insert(channel, key);
    return map;
  }
  // A curve index of -1 makes the key constant at v. With any other index the curve gives the
  // value and v has no effect.
  static CRealTrackKey* Real(float v, int32_t curveIndex = -1) {
    auto* k = new CRealTrackKey();
    k->value = v;
    k->curveIndex = curveIndex;
    return k;
  }
  // A linear curve channel through the points.
  static CAnimCurve* LinearCurve(std::vector<std::pair<float, float>> pts) {
    // Comes from the curve manager and not from new, because a key names its curve by index and
    // only a managed curve has one.
    CAnimCurve* c = g_AnimCurveManager.Add();
    // No interpolation type is set, so the tests rely on a new channel being linear.
    auto* ch = new CAnimCurveChannel();
    std::vector<CCurvePoint*> points;
    for (auto [x, y] : pts) {
      auto* p = new CCurvePoint();
      p->posx = x;
      p->value = y;
      points.push_back(p);
    }
    // The vector only carries the pointers for this call and is gone afterwards; the points live
    // on in the channel, where a test can reach and change them.
    ch->SetPoints(points.data(), int32_t(points.size()));
    c->SetChannels(&ch, 1);
    return c;
  }
  static float At(CSequenceParameterTrack* t, float x, float length = 20.0f, int32_t channel = 0) {
    // The odd start value keeps a failed lookup from passing as a real result, as 0 could.
    float v = -999.0f;
    EXPECT_TRUE(t->EvaluateAt(channel, x, length, &v)) << "at " << x;
    return v;
  }
  // Shows the points that the last evaluation built for a channel. A track builds them when it is
  // evaluated, so call At or EvaluateAt first.
  static std::vector<std::pair<float, float>> Points(const CSequenceParameterTrack* t, int32_t channel = 0) {
    std::vector<std::pair<float, float>> out;
    for (int32_t i = 0; i < t->ChannelPointCount(channel); ++i)
      out.emplace_back(t->channelPoints[channel][i]->posx, t->channelPoints[channel][i]->value);
    return out;
  }
};

using Pts = std::vector<std::pair<float, float>>;

TEST_F(SequenceModel, TracksAreVisitedNewestFirstAndAllAreInTheTrackMap) {
  CSequence* s = new CSequence();
  CSequenceBaseTrack* t1 = Sequence_CreateTrack(TRACK_REAL);
  CSequenceBaseTrack* t2 = Sequence_CreateTrack(TRACK_GROUP);
  CSequenceBaseTrack* t3 = Sequence_CreateTrack(TRACK_INSTANCE);
  // Never added to the sequence, yet found by id below: creating a track enters it in the track
  // map, not AddTrack.
  CSequenceBaseTrack* loose = Sequence_CreateTrack(TRACK_AUDIO);
  s->AddTrack(t1);
  s->AddTrack(t2);
  s->AddTrack(t3);
  std::vector<CSequenceBaseTrack*> seen;
  for (CSequenceBaseTrack* t = s->trackListHead; t; t = t->nextInList) seen.push_back(t);
  EXPECT_EQ(seen, (std::vector<CSequenceBaseTrack*>{t3, t2, t1}));
  EXPECT_EQ(s->trackListTail, t1);
  EXPECT_EQ(t1->prevInList, t2);
  for (CSequenceBaseTrack* t : {t1, t2, t3, loose}) EXPECT_EQ(g_SequenceManager.FindTrackById(t->trackId), t);
  EXPECT_NE(t1->trackId, t2->trackId);
  // A type without a track class gives null, which callers have to check.
  EXPECT_EQ(Sequence_CreateTrack(12), nullptr);
  EXPECT_EQ(t3->m_kind, OBJECT_KIND_SEQUENCE_TRACK);
  EXPECT_STREQ(t3->m_class, "SequenceTrack");
  EXPECT_STREQ(s->m_class, "Sequence");
  // The id is saved first because the track can't be read after the delete. Deleting must take the
  // entry out of the map, or the lookup would return a dangling pointer.
  const int32_t id = loose->trackId;
  delete loose;
  EXPECT_EQ(g_SequenceManager.FindTrackById(id), nullptr);
}

TEST_F(SequenceModel, SubTypeComesFromTheNameIgnoringCase) {
  const std::pair<const char*, int32_t> kCases[] = {
      {"POSITION", 14}, {"Image_Blend", 20}, {"gain", 5}, {"image_index", 18}, {"positions", 0}, {"", 0}, {nullptr, 0}};
  CSequenceBaseTrack* t = Sequence_CreateTrack(TRACK_REAL);
  for (auto [name, subType] : kCases) {
    // The track owns its name, so the old text is freed before the copy replaces it.
    Sequence_FreeText(t->name);
    t->name = String_Duplicate(name);
    // No case expects 99, so a result of 0 is proved to be written and not left over. "positions"
    // gives 0 because the whole name has to match, not just its start.
    t->subType = 99;
    t->SubTypeFromName();
    EXPECT_EQ(t->subType, subType) << (name ? name : "(null)");
  }
}

TEST_F(SequenceModel, ChangesReachTheStoreThroughItsKeyframes) {
  auto* store = new CKeyFrameStore<CBoolTrackKey>();
  EXPECT_FALSE(store->IsChangedSince(store->changeStamp));
  auto* key = new CBoolTrackKey();
  ASSERT_TRUE(store->AddKeyframe(0.0f, 1.0f, false, false, One(key)));
  // Read after adding, since the insertion may itself have moved the store's stamp.
  const int32_t stamp = store->changeStamp;
  EXPECT_FALSE(store->IsChangedSince(stamp));
  key->MarkChanged();
  // The change was made to the key alone. The store reports it against the older stamp and ends up
  // with the key's stamp as its own, so asking again with the new stamp answers no.
  EXPECT_TRUE(store->IsChangedSince(stamp));
  EXPECT_EQ(store->changeStamp, key->changeStamp);
  EXPECT_FALSE(store->IsChangedSince(store->changeStamp));
}

TEST_F(SequenceModel, ColourChannelsAndTheEvaluationStack) {
  // Packed as alpha, blue, green, red from the top byte down, while the channels are numbered
  // alpha 0, red 1, green 2, blue 3. A channel past 3 gives 0.
  const uint32_t colour = 128u << 24 | 255u << 16 | 64u << 8 | 0u;
  EXPECT_FLOAT_EQ(Color_GetChannel(colour, 0), 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(Color_GetChannel(colour, 1), 0.0f);
  EXPECT_FLOAT_EQ(Color_GetChannel(colour, 2), 64.0f / 255.0f);
  EXPECT_FLOAT_EQ(Color_GetChannel(colour, 3), 1.0f);
  EXPECT_FLOAT_EQ(Color_GetChannel(colour, 4), 0.0f);

  QBObjectBase* a = new CSequence();
  QBObjectBase* b = new TrackEvalNode();
  // Popping an empty stack must do nothing; a count that went to -1 would spoil the pushes that
  // follow.
  SequenceEvalStack_Pop();
  EXPECT_EQ(SequenceEvalStack_Count(), 0);
  SequenceEvalStack_Push(a);
  SequenceEvalStack_Push(b);
  // The copy is independent of the stack and still holds both objects after the pop, so it differs
  // from the path taken next.
  SequencePath ab = SequenceEvalStack_CopyPath();
  SequenceEvalStack_Pop();
  SequencePath onlyA = SequenceEvalStack_CopyPath();
  EXPECT_NE(SequencePath_Hash(ab), SequencePath_Hash(onlyA));
  // An empty path hashes to 0.
  EXPECT_EQ(SequencePath_Hash(SequencePath{}), 0u);
  EXPECT_FALSE(SequencePath_Equal(ab, onlyA));
  EXPECT_TRUE(SequencePath_Equal(SequenceEvalStack_CopyPath(), SequenceEvalStack_CopyPath()));
  SequenceEvalStack_Pop();
  // One pop more than there are objects left, to test the empty case again after use.
  SequenceEvalStack_Pop();
  EXPECT_EQ(SequenceEvalStack_Count(), 0);
}

TEST_F(SequenceModel, TagsAndLinks) {
  CSequenceBaseTrack* t = Sequence_CreateTrack(TRACK_BOOL);
  t->SetEnabled(false);
  // Disabling twice must leave one tag, not two; otherwise enabling the track once might not undo
  // it.
  t->SetEnabled(false);
  EXPECT_EQ(t->tags->Count(), 1);
  EXPECT_FALSE(t->IsEnabled());
  t->SetEnabled(true);
  EXPECT_TRUE(t->IsEnabled());
  t->SetVisible(false);
  EXPECT_FALSE(t->IsVisible());
  EXPECT_TRUE(t->IsEnabled());

  auto* owner = static_cast<CSequenceBoolTrack*>(Sequence_CreateTrack(TRACK_BOOL));
  owner->keyframeStore->AddKeyframe(0, 1, false, false, One(new CBoolTrackKey()));
  owner->keyframeStore->AddKeyframe(4, 1, false, false, One(new CBoolTrackKey()));
  auto* link = new TagLink();
  // The link names its track by id. From here on t answers with the owner's store and its two
  // keyframes, although none were added to t.
  link->linkedTrackId = owner->trackId;
  t->AddTag(link);
  EXPECT_EQ(t->GetLinkedTrack(), owner);
  EXPECT_EQ(t->GetLinkedKeyframeStore(), owner->keyframeStore);
  EXPECT_EQ(t->GetKeyframeCount(), 2);

  // Links that come back round end the walk instead of running on.
  auto* back = new TagLink();
  back->linkedTrackId = t->trackId;
  owner->AddTag(back);
  EXPECT_NE(t->LastLinkedTrack(), nullptr);
  // No value is checked: with the two tracks linked to each other, the point is that the call
  // returns.
  t->GetKeyframeCount();
}

// ---------------------------------------------------------------------------
// Keyframe stores

class KeyframeRanges : public SequenceModel {
 protected:
  // Keyframes here have no channel maps, because these tests look only at the frames. A test that
  // needs an empty store simply makes another one.
  void SetUp() override { store = new CKeyFrameStore<CMomentEventKey>(); }
  void Add(float key, float length = 0.0f, bool stretch = false) {
    ASSERT_TRUE(store->AddKeyframe(key, length, stretch, false, nullptr));
  }
  // The frames of the keyframes collected, in the order a caller walks them.
  std::vector<float> Collect(int32_t mode, float length, float from, float to, float direction, bool inclusiveEnd,
                             float inverseStep = 1.0f) {
    // The result comes as up to two ranges of keyframe indices, both ends included. A first of -1
    // marks a range that is not used.
    int32_t first[2], last[2];
    std::vector<float> out;
    if (!store->CollectKeyframesInRange(mode, inverseStep, length, from, to, direction, first, last, inclusiveEnd))
      return out;
    for (int r = 0; r < 2; ++r) {
      if (first[r] == -1) continue;
      // When the head moves backwards a range runs from the higher index down to the lower, so the
      // direction of the walk comes from the ends.
      const int step = first[r] <= last[r] ? 1 : -1;
      for (int32_t i = first[r];; i += step) {
        out.push_back(store->keyframes[i]->key);
        if (i == last[r]) break;
      }
      out.push_back(-1);  // range separator
    }
    return out;
  }
  CKeyFrameStore<CMomentEventKey>* store = nullptr;
};

TEST_F(KeyframeRanges, AddingSortsAndRefusesADuplicateFrame) {
  Add(5);
  Add(1);
  Add(3);
  // The refused keyframe had length 2. The stored one still has 0 below, so a duplicate neither
  // replaces nor changes what is there.
  EXPECT_FALSE(store->AddKeyframe(3, 2, false, false, nullptr));
  ASSERT_EQ(store->count, 3);
  EXPECT_EQ(store->keyframes[0]->key, 1);
  EXPECT_EQ(store->keyframes[1]->key, 3);
  EXPECT_EQ(store->keyframes[2]->key, 5);
  EXPECT_EQ(store->keyframes[1]->length, 0);
}

TEST_F(KeyframeRanges, CrossedKeyframesUnderEachLoopMode) {
  Add(10);
  Add(11);
  Add(12);
  using V = std::vector<float>;
  // The starting frame is included and the end is not, in both directions. A move from 10 to 12
  // gives 10 and 11, and the next one, from 12, gives 12, so no keyframe is passed twice or missed
  // between two moves.
  EXPECT_EQ(Collect(0, 20, 10, 12, 1, false), (V{10, 11, -1}));
  EXPECT_EQ(Collect(0, 20, 12, 14, 1, false), (V{12, -1}));
  EXPECT_EQ(Collect(0, 20, 12, 10, -1, false), (V{12, 11, -1}));
  // Arriving exactly at the end of a sequence played once.
  EXPECT_EQ(Collect(0, 12, 11, 12, 1, true), (V{11, 12, -1}));
  // The same move without the inclusive end leaves out the keyframe on the last frame, and no
  // later move would start there to pick it up.
  EXPECT_EQ(Collect(0, 12, 11, 12, 1, false), (V{11, -1}));
  // A looping head that wrapped from 11 to 1: two ranges.
  store = new CKeyFrameStore<CMomentEventKey>();
  Add(0);
  Add(1);
  Add(11);
  // First 11 up to the end of the sequence, then from the start up to 1. The keyframe at 1 is the
  // end of the move and waits for the next.
  EXPECT_EQ(Collect(1, 12, 11, 1, 1, false), (V{11, -1, 0, -1}));
  // Ping-pong with the head advancing 0.5 frames a frame (inverse step 2).
  EXPECT_EQ(Collect(2, 12, 0.5f, 0.9f, 1, false, 2.0f), (V{0, -1}));  // 0.4: it turned at the start
  // The head moved by exactly one step, so it did not turn. The keyframe at 0 lies behind it and
  // the one at 1 is the excluded end.
  EXPECT_EQ(Collect(2, 12, 0.5f, 1.0f, 1, false, 2.0f), V{});        // 0.5: a plain move
  // An unknown loop mode collects nothing.
  EXPECT_EQ(Collect(7, 12, 0, 5, 1, false), V{});
}

TEST_F(KeyframeRanges, FindingTheKeyframeThatHoldsAHead) {
  // These cover 0 to 4 and 4 to 10, end not included, so frame 4 belongs to the second one.
  Add(0, 4);
  Add(4, 6);
  EXPECT_EQ(store->FindKeyframeIndex(3.9f, 10), 0);
  EXPECT_EQ(store->FindKeyframeIndex(4, 10), 1);
  EXPECT_EQ(store->FindKeyframeIndex(10, 10), 1);  // ends exactly on the length
  // With a longer sequence frame 10 is just past the keyframe, so the special case for the very
  // end does not apply.
  EXPECT_EQ(store->FindKeyframeIndex(10, 12), -1);
  EXPECT_EQ(store->FindKeyframeIndex(-1, 10), -1);
  Add(20, 1, true);
  EXPECT_EQ(store->FindKeyframeIndex(5000, 30), 2);  // a stretched last keyframe holds on
  // Lies in the gap between 10 and 20. The keyframe before it is not stretched and so does not
  // reach this far.
  EXPECT_EQ(store->FindKeyframeIndex(15, 30), -1);
  EXPECT_EQ(CKeyFrameStore<CMomentEventKey>().FindKeyframeIndex(0, 0), -1);
}

TEST_F(KeyframeRanges, CrossedKeyframesOfATrackFollowTheSequenceSpeed) {
  CSequence* s = new CSequence();
  s->length = 20;
  auto* track = static_cast<CSequenceGraphicTrack*>(Sequence_CreateTrack(TRACK_GRAPHIC));
  track->keyframeStore->AddKeyframe(5, 0, false, false, One(new CGraphicTrackKey()));
  int32_t first[2], last[2];
  // A negative speed turns the direction round: moving from 6 to 4 is forwards in time.
  EXPECT_TRUE(Sequence_CollectCrossedKeyframes(4, 6, -1, -1, track, s, first, last));
  // This is an index into the store, not a frame: 0 stands for the keyframe at frame 5.
  EXPECT_EQ(first[0], 0);
  EXPECT_FALSE(Sequence_CollectCrossedKeyframes(4, 6, 1, 1, nullptr, s, first, last));
}

// ---------------------------------------------------------------------------
// Parameter and sprite-frames tracks

TEST_F(SequenceModel, RealTrackPointsFromConstantKeyframes) {
  auto* t = static_cast<CSequenceRealTrack*>(Sequence_CreateTrack(TRACK_REAL));
  t->interpolation = 1;
  t->keyframeStore->AddKeyframe(10, 5, false, false, One(Real(3)));
  EXPECT_EQ(At(t, 0), 3.0f);
  // A constant keyframe gives a point at each end, 10 and 10 + 5. Outside them the nearest value
  // holds, so frames 0 and 20 both give 3.
  EXPECT_EQ(Points(t), (Pts{{10, 3}, {15, 3}}));
  EXPECT_EQ(At(t, 20), 3.0f);

  auto* two = static_cast<CSequenceRealTrack*>(Sequence_CreateTrack(TRACK_REAL));
  two->interpolation = 1;
  two->keyframeStore->AddKeyframe(0, 1, false, false, One(Real(0)));
  two->keyframeStore->AddKeyframe(10, 1, false, false, One(Real(10)));
  EXPECT_EQ(At(two, 5), 5.0f);
  // Keyframes of length 1 add a single point each, and the track interpolates between them:
  // halfway from 0 to 10 is 5. With interpolation 0 the earlier value holds instead.
  EXPECT_EQ(Points(two), (Pts{{0, 0}, {10, 10}}));
  two->interpolation = 0;
  EXPECT_EQ(At(two, 5), 0.0f);

  auto* stretched = static_cast<CSequenceRealTrack*>(Sequence_CreateTrack(TRACK_REAL));
  stretched->interpolation = 1;
  stretched->keyframeStore->AddKeyframe(0, 1, true, false, One(Real(0)));
  stretched->keyframeStore->AddKeyframe(10, 1, true, false, One(Real(10)));
  EXPECT_EQ(At(stretched, 5, 20), 0.0f);
  EXPECT_EQ(At(stretched, 10, 20), 10.0f);
  // A stretched keyframe keeps its value up to the next one, which puts two points at frame 10.
  // The later of them counts there, so the value jumps from 0 to 10 without a slope. The last
  // point lies beyond the sequence length of 20.
  EXPECT_EQ(Points(stretched), (Pts{{0, 0}, {10, 0}, {10, 10}, {21, 10}}));

  // Disabled, or without keyframes: no value.
  float v = 0;
  stretched->SetEnabled(false);
  EXPECT_FALSE(stretched->EvaluateAt(0, 5, 20, &v));
  EXPECT_FALSE(static_cast<CSequenceRealTrack*>(Sequence_CreateTrack(TRACK_REAL))->EvaluateAt(0, 5, 20, &v));
}

TEST_F(SequenceModel, RealTrackFollowsItsCurveAndItsChanges) {
  // The curve's 0 to 1 is spread over the keyframe's 10 frames, so frame 5 reads the curve at 0.5
  // and gives 5. The key's own value of 0 is not used.
  CAnimCurve* curve = LinearCurve({{0, 0}, {1, 10}});
  auto* t = static_cast<CSequenceRealTrack*>(Sequence_CreateTrack(TRACK_REAL));
  t->interpolation = 1;
  CRealTrackKey* key = Real(0, curve->index);
  t->keyframeStore->AddKeyframe(0, 10, false, false, One(key));
  float v = 0;
  EXPECT_TRUE(t->EvaluateAtLinked(0, 5, 20, &v));
  EXPECT_FLOAT_EQ(v, 5.0f);

  // A point of the curve moves: the next lookup rebuilds the track's points.
  CCurvePoint* end = curve->channels[0]->points[1];
  end->value = 20;
  // Setting a field moves no stamp by itself. This call is what tells the track that its points
  // are out of date, so it has to follow every such edit.
  end->MarkChanged();
  EXPECT_FLOAT_EQ(At(t, 5), 10.0f);
  // So does a key that becomes constant.
  key->curveIndex = -1;
  key->value = 7;
  key->MarkChanged();
  EXPECT_FLOAT_EQ(At(t, 5), 7.0f);

  // A key naming no curve adds nothing and says so.
  CaptureConsole console(&g_ReleaseConsole);
  auto* missing = static_cast<CSequenceRealTrack*>(Sequence_CreateTrack(TRACK_REAL));
  // No curve has index 40. The track ends up without points, so the lookup returns false, and the
  // message must appear exactly once.
  missing->keyframeStore->AddKeyframe(0, 10, false, false, One(Real(0, 40)));
  EXPECT_FALSE(missing->EvaluateAt(0, 5, 20, &v));
  EXPECT_EQ(console.text, "Could not find anim curve.\n");
}

TEST_F(SequenceModel, ColourTrackChannelsAndPacking) {
  auto* t = static_cast<CSequenceColorTrack*>(Sequence_CreateTrack(TRACK_COLOR));
  auto* key = new CColorTrackKey();
  const uint32_t colour = 128u << 24 | 255u << 16;  // alpha 128, blue 255
  key->value = colour;
  t->keyframeStore->AddKeyframe(0, 4, false, false, One(key));
  // Channels are numbered alpha, red, green, blue, the reverse of the order of the three colour
  // bytes in the packed value.
  float a = 0, r = 0, g = 0, b = 0;
  ASSERT_TRUE(t->LookupChannel(0, 1, 10, &a));
  ASSERT_TRUE(t->LookupChannel(1, 1, 10, &r));
  ASSERT_TRUE(t->LookupChannel(2, 1, 10, &g));
  ASSERT_TRUE(t->LookupChannel(3, 1, 10, &b));
  EXPECT_FLOAT_EQ(a, 128.0f / 255.0f);
  EXPECT_EQ(r, 0.0f);
  EXPECT_EQ(g, 0.0f);
  EXPECT_FLOAT_EQ(b, 1.0f);
  EXPECT_EQ(Points(t, 0), (Pts{{0, 128.0f / 255.0f}, {3, 128.0f / 255.0f}}));  // length - 1 for colours
  uint32_t packed = 0;
  ASSERT_TRUE(t->EvaluateColour(1, 10, &packed));
  // Taking the colour apart into floats and packing it again must give the same bits: 128 / 255
  // has to come back as 128.
  EXPECT_EQ(packed, colour);
}

TEST_F(SequenceModel, SpriteFramesTrackImageIndex) {
  auto* t = static_cast<CSequenceSpriteFramesTrack*>(Sequence_CreateTrack(TRACK_SPRITEFRAMES));
  auto frame = [](int32_t image) {
    auto* k = new CSpriteFramesTrackKey();
    k->imageIndex = image;
    return One(k);
  };
  t->keyframeStore->AddKeyframe(0, 0, true, false, frame(0));
  t->keyframeStore->AddKeyframe(10, 0, true, false, frame(5));
  // Between stretched keyframes the image is interpolated: 4 of 10 frames from image 0 to image 5
  // gives 2.
  EXPECT_FLOAT_EQ(t->GetFrameAt(4), 2.0f);
  // After the last keyframe there is nothing to move towards, so the image advances by one per
  // frame: 5 plus 0.5.
  EXPECT_FLOAT_EQ(t->GetFrameAt(10.5f), 5.5f);
  auto* plain = static_cast<CSequenceSpriteFramesTrack*>(Sequence_CreateTrack(TRACK_SPRITEFRAMES));
  plain->keyframeStore->AddKeyframe(0, 0, false, false, frame(0));
  plain->keyframeStore->AddKeyframe(10, 0, false, false, frame(5));
  // Without stretch these keyframes have length 0 and hold no frame at all, so the track answers
  // -1 for no image.
  EXPECT_EQ(plain->GetFrameAt(4), -1.0f);
}

TEST_F(SequenceModel, EvaluationNodeParameterFlags) {
  TrackEvalNode* n = new TrackEvalNode();
  // Three bits are set and exactly three of the six parameters asked for below answer yes. The
  // others, among them 18 and 25 right next to set ones, must not be affected.
  n->setFlags = 0x04 | 0x20 | 0x01;
  EXPECT_TRUE(n->IsParameterSet(17));
  EXPECT_FALSE(n->IsParameterSet(18));
  EXPECT_TRUE(n->IsParameterSet(23));
  EXPECT_TRUE(n->IsParameterSet(24));
  EXPECT_FALSE(n->IsParameterSet(25));
  EXPECT_FALSE(n->IsParameterSet(14));
}

// The objects survive a collection while something holds them, and the
// tables let go of what the collector frees.
TEST_F(SequenceModel, ObjectsSurviveACollectionThroughTheirHolders) {
  GCObjectContainer* container = new GCObjectContainer();
  // Has to be set before the sequence is added, since GCObjectContainer_Add is not told which
  // container to use.
  g_ObjectContainer = container;
  CSequence* s = new CSequence();
  GCObjectContainer_Add(s);
  auto* t = static_cast<CSequenceRealTrack*>(Sequence_CreateTrack(TRACK_REAL));
  s->AddTrack(t);
  CAnimCurve* curve = LinearCurve({{0, 0}, {1, 4}});
  // Completes the chain under test: the container holds the sequence, which holds the track, its
  // store and the key. The key names the curve only by index, so the collector must follow that
  // index too.
  t->keyframeStore->AddKeyframe(0, 4, false, false, One(Real(0, curve->index)));
  t->interpolation = 1;
  EXPECT_FLOAT_EQ(At(t, 2), 2.0f);
  const int32_t id = t->trackId;
  // Puts the container among the remembered objects of the generation about to be collected, so
  // that what it holds is found as still in use.
  GCGeneration_AddRemembered(3, container);
  GC_Collect(3, 0, false);
  // The collection may still be running on its thread. Waiting for it and then doing the deferred
  // work makes sure that anything to be freed is gone before the checks.
  GC_WaitForThread();
  GC_ProcessDeferred();
  ASSERT_EQ(g_SequenceManager.FindTrackById(id), t);
  // The value still follows the curve: 3 of 4 frames on a climb to 4 gives 3.
  EXPECT_FLOAT_EQ(At(t, 3), 3.0f);
  EXPECT_EQ(g_AnimCurveManager.GetCurve(curve->index), curve);
  // Cleared first because the next call frees the container as well, and the global would be left
  // pointing at it. Afterwards both tables must have dropped their entries.
  g_ObjectContainer = nullptr;
  GC_FreeAllObjects();
  EXPECT_EQ(g_SequenceManager.FindTrackById(id), nullptr);
  EXPECT_EQ(g_AnimCurveManager.UsedCount(), 0);
}

}  // namespace
