// The SEQN chunk through its writer: a full sequence read back field by
// field, empty and missing records, track type names, link tags, event
// scripts, the 4-byte alignment of keyframe blocks, and bad chunks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/GC.h"
#include "Platform/GameData.h"
#include "Files/TimeLine/AnimCurve.h"
#include "Files/TimeLine/Sequence_Main.h"
#include "Files/TimeLine/Sequence_SpriteRecord.h"
#include "tests/Files/Runner/DataFile_Support.h"
#include "tools/datafile/DataFileWriter.h"
#include "tools/datafile/SequenceChunk.h"

using namespace datafile;
using namespace datafile_test;

namespace {

// Writes sequence records into a data file in memory and loads it the way the runner does, so
// writer and reader are checked against each other. After each test the sequences are shut down
// before the collector frees all objects that are left.
class SequenceChunk : public GameDataTest {
 protected:
  void TearDown() override {
    GameDataTest::TearDown();
    Sequence_Shutdown();
    GC_EndGamePass();
    GC_FreeAllObjects();
  }
  // Builds a whole file: header, the fixture scripts that event names can bind to, then the
  // sequence chunk. An empty optional writes a missing record. The chunk reference stays good
  // because the writer owns the chunk until Build. On false the reason is in release.text.
  bool LoadSequences(const std::vector<std::optional<SequenceRecord>>& seqs) {
    DataFileWriter w;
    w.Header(HeaderInfo{});
    AddFixtureScripts(w);
    auto& chunk = w.AddChunk(std::make_unique<SequenceChunkWriter>());
    for (const auto& s : seqs) chunk.Add(s);
    return Load(w.Build());
  }
};

// The channels are taken by value and moved in, so callers can pass a braced list of keys.
SequenceKeyframeRecord Frame(float key, float length, std::vector<SequenceKeyRecord> channels, bool stretch = false) {
  SequenceKeyframeRecord k;
  k.key = key;
  k.length = length;
  k.stretch = stretch;
  k.channels = std::move(channels);
  return k;
}

// A key that holds just a number. The type of the track it ends up in decides whether that is a
// sprite, a sound or an object.
SequenceKeyRecord Index(int32_t channel, int32_t index) {
  SequenceKeyRecord k;
  k.channel = channel;
  k.index = index;
  return k;
}

// The type name is passed as written to the file, with its two-character prefix. Subtype, flags,
// tags and keyframes keep their defaults until the caller sets them.
SequenceTrackRecord Track(const char* typeName, const char* name) {
  SequenceTrackRecord t;
  t.typeName = typeName;
  t.name = name;
  return t;
}

// One record with a bit of everything. Records are copied when they are put into a parent, so each
// one has to be complete before it is added; a change made afterwards would not reach the file.
SequenceRecord Full() {
  SequenceRecord s;
  s.name = "seq_intro";
  s.loopMode = 2;
  s.playbackSpeed = 60.0f;
  s.playbackSpeedType = 1;
  s.length = 120.0f;
  s.xOrigin = 12;
  s.yOrigin = -7;
  s.volume = 0.5f;
  SequenceKeyRecord msg;
  msg.channel = 0;
  // The last text is missing rather than empty, to check that the reader keeps the difference.
  msg.messages = {std::string("a"), std::string("b"), std::nullopt};
  // The length of 5 is written so that the test can see the reader replace it with 0.
  s.messages = {Frame(10, 5, {msg})};

  SequenceTrackRecord graphic = Track("TQGraphicTrack", "body");
  // The second keyframe uses channels 0 and 2 with nothing on 1, so looking a key up by channel
  // and by position give different answers.
  graphic.keyframes = {Frame(0, 10, {Index(0, 3)}), Frame(10, 0, {Index(0, 4), Index(2, 5)}, true)};
  SequenceTrackRecord position = Track("TQRealTrack", "position");
  position.subType = 14;
  position.onceOnly = true;
  position.interpolation = 1;
  SequenceKeyRecord x;
  x.channel = 0;
  x.value = 2.5f;
  SequenceKeyRecord curved;
  curved.channel = 1;
  // A curve stored inside the key. The third number of the channel is its iteration count, here
  // 16, and the third number of a point is read back as its extra value.
  curved.curve = EmbeddedCurveRecord{{{std::string("y"), 0, 16, {{0, 0, 0}, {1, 8, 3}}}}};
  position.keyframes = {Frame(0, 20, {x, curved})};
  // Two owned entries, of which only the first is a curve. Type names are compared from the third
  // character, so "AnimCurve" is compared as "imCurve", matches nothing and has no data behind it.
  position.owned = {{std::string("TQAnimCurve"), EmbeddedCurveRecord{{{std::string("o"), 1, 4, {{0, 1, 0}}}}}},
                    {std::string("AnimCurve"), std::nullopt}};
  // With these tags the track reads back as not visible.
  position.tags = {{1, -1}, {7, 0}};
  graphic.subTracks = {position};
  // The prefix differs from the other tracks on purpose, since the reader passes over those two
  // characters.
  SequenceTrackRecord words = Track("ZZStringTrack", "words");
  SequenceKeyRecord text;
  text.channel = 0;
  text.text = "hello";
  words.keyframes = {Frame(3, 1, {text})};
  SequenceTrackRecord flags = Track("TQBoolTrack", "flags");
  SequenceKeyRecord on;
  on.channel = 0;
  on.flag = true;
  flags.keyframes = {Frame(1, 1, {on})};
  SequenceTrackRecord sound = Track("TQAudioTrack", "sound");
  SequenceKeyRecord a = Index(0, 9);
  a.emitterIndex = 2;
  a.playbackMode = 1;
  sound.keyframes = {Frame(4, 10, {a})};
  s.tracks = {graphic, words, flags, sound, Track("TQGroupTrack", "group")};

  s.eventScripts = {{3, std::string("tsl_Script_scr_a")}, {-1, std::string("tsl_Script_scr_b")},
                    {4, std::string("")},                 {5, std::string("no_such")}};
  SequenceKeyRecord moment;
  // Like the message, the moment is written with a length, 9, that must read back as 0. Its text
  // is the name of the function to call.
  moment.channel = 0;
  moment.text = "tsl_Script_scr_b";
  s.moments = {Frame(30, 9, {moment})};
  return s;
}

TEST_F(SequenceChunk, AFullSequenceReadsBackWhatWasWritten) {
  // The text of the release console is added to the failure, since the loader reports there why it
  // refused a file.
  ASSERT_TRUE(LoadSequences({Full()})) << release.text;
  CSequence* s = g_SequenceManager.GetSequence(0);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->name, "seq_intro");
  EXPECT_TRUE(s->fromData);
  EXPECT_EQ(s->loopMode, 2);
  EXPECT_EQ(s->playbackSpeed, 60.0f);
  EXPECT_EQ(s->playbackSpeedType, 1);
  EXPECT_EQ(s->length, 120.0f);
  EXPECT_EQ(s->xOrigin, 12.0f);
  EXPECT_EQ(s->yOrigin, -7.0f);
  EXPECT_EQ(s->volume, 0.5f);
  EXPECT_EQ(Sequence_Find("seq_intro"), 0);
  EXPECT_STREQ(Sequence_GetName(0), "seq_intro");

  // Messages: three texts, the null one kept as null; the length forced to 0.
  ASSERT_EQ(s->messageEventKeyframes->count, 1);
  auto* mk = s->messageEventKeyframes->keyframes[0];
  EXPECT_EQ(mk->key, 10.0f);
  EXPECT_EQ(mk->length, 0.0f);
  // A message keyframe has its texts together in the key of one channel, so the first channel's
  // key is all there is to look at.
  CMessageEventKey* m = mk->GetFirstChannelKey();
  ASSERT_EQ(m->messageCount, 3);
  EXPECT_STREQ(m->messages[1], "b");
  EXPECT_EQ(m->messages[2], nullptr);
  ASSERT_EQ(s->momentKeyframes->count, 1);
  EXPECT_EQ(s->momentKeyframes->keyframes[0]->length, 0.0f);
  EXPECT_STREQ(s->momentKeyframes->keyframes[0]->GetFirstChannelKey()->eventFunctionName, "tsl_Script_scr_b");

  // Tracks newest first.
  std::vector<std::string> names;
  for (CSequenceBaseTrack* t = s->trackListHead; t; t = t->nextInList) names.push_back(t->name);
  EXPECT_EQ(names, (std::vector<std::string>{"group", "sound", "flags", "words", "body"}));
  // The track written first ends up at the tail. The type check before the cast is what makes the
  // static_cast valid.
  CSequenceBaseTrack* body = s->trackListTail;
  ASSERT_EQ(body->type, TRACK_GRAPHIC);
  auto* gstore = static_cast<CSequenceGraphicTrack*>(body)->keyframeStore;
  ASSERT_EQ(gstore->count, 2);
  EXPECT_TRUE(gstore->keyframes[1]->stretch);
  // The argument is the channel number, not a position: this keyframe has two keys, on channels 0
  // and 2.
  EXPECT_EQ(gstore->keyframes[1]->ChannelKey(2)->spriteIndex, 5);
  EXPECT_EQ(gstore->keyframes[0]->GetFirstChannelKey()->spriteIndex, 3);

  CSequenceBaseTrack* pos = body->subTrackListHead;
  ASSERT_NE(pos, nullptr);
  ASSERT_EQ(pos->type, TRACK_REAL);
  EXPECT_EQ(pos->parentTrack, body);
  EXPECT_EQ(pos->subType, 14);
  EXPECT_TRUE(pos->onceOnly);
  EXPECT_FALSE(pos->IsVisible());
  EXPECT_EQ(static_cast<CSequenceRealTrack*>(pos)->interpolation, 1);
  ASSERT_EQ(pos->ownedCurveCount, 1);  // "AnimCurve" names nothing to read
  // A curve owned by a track is entered in the curve manager and can be found by index. The curve
  // inside a key further down is not: it keeps index -1 and is reached only through its key.
  EXPECT_GE(pos->ownedCurves[0]->index, 0);
  EXPECT_EQ(g_AnimCurveManager.GetCurve(pos->ownedCurves[0]->index), pos->ownedCurves[0]);
  auto* rk = static_cast<CSequenceRealTrack*>(pos)->keyframeStore->keyframes[0];
  EXPECT_EQ(rk->ChannelKey(0)->value, 2.5f);
  CRealTrackKey* ck = rk->ChannelKey(1);
  ASSERT_TRUE(ck->hasEmbeddedCurve);
  ASSERT_NE(ck->embeddedCurve, nullptr);
  EXPECT_EQ(ck->embeddedCurve->index, -1);  // not registered
  EXPECT_EQ(ck->embeddedCurve->channels[0]->points[1]->extra, 3);

  // From here on the tracks are found by their place in the list, so these casts depend on the
  // order checked above: group, sound, flags, words, body.
  CSequenceBaseTrack* sound = s->trackListHead->nextInList;
  CAudioTrackKey* ak = static_cast<CSequenceAudioTrack*>(sound)->keyframeStore->keyframes[0]->GetFirstChannelKey();
  EXPECT_EQ(ak->soundIndex, 9);
  EXPECT_EQ(ak->emitterIndex, 2);
  EXPECT_EQ(ak->playbackMode, 1);
  CSequenceBaseTrack* flags = sound->nextInList;
  EXPECT_TRUE(static_cast<CSequenceBoolTrack*>(flags)->keyframeStore->keyframes[0]->GetFirstChannelKey()->value);
  CSequenceBaseTrack* words = flags->nextInList;
  EXPECT_STREQ(static_cast<CSequenceStringTrack*>(words)->keyframeStore->keyframes[0]->GetFirstChannelKey()->value,
               "hello");

  // Event scripts: index 3 binds; -1 and an unknown name are counted only; an empty name is neither.
  EXPECT_EQ(s->eventScriptCount, 3);
  // Three of the four entries are counted, and one has a script to run. The map stores the
  // script's number under the event index, not its name.
  EXPECT_EQ(s->eventScripts->Count(), 1);
  ASSERT_NE(s->eventScripts->Find(3), nullptr);
  EXPECT_EQ(*s->eventScripts->Find(3), 100000);
}

// A curve channel of a sequence with an iteration count past the limit (one
// of 0x7FFFFFFF once sampled until memory ran out) is held at the limit, in
// a key's embedded curve and in a track's owned curve alike.
TEST_F(SequenceChunk, CurveIterationsPastTheLimitAreHeldAtIt) {
  SequenceRecord s;
  s.name = "seq_curves";
  s.length = 60.0f;
  SequenceTrackRecord position = Track("TQRealTrack", "position");
  position.interpolation = 1;
  SequenceKeyRecord curved;
  curved.channel = 0;
  // The largest signed number stands as the iteration count. The key's curve and the owned curve
  // below are both given it because each must be limited.
  curved.curve = EmbeddedCurveRecord{{{std::string("y"), 2, 0x7FFFFFFF, {{0, 0, 0}, {1, 8, 0}}}}};
  position.keyframes = {Frame(0, 20, {curved})};
  position.owned = {
      {std::string("TQAnimCurve"), EmbeddedCurveRecord{{{std::string("o"), 1, 0x7FFFFFFF, {{0, 1, 0}, {1, 2, 0}}}}}}};
  s.tracks = {position};
  ASSERT_TRUE(LoadSequences({s})) << release.text;
  auto* track = static_cast<CSequenceRealTrack*>(g_SequenceManager.GetSequence(0)->trackListHead);
  ASSERT_NE(track, nullptr);
  ASSERT_EQ(track->ownedCurveCount, 1);
  EXPECT_EQ(track->ownedCurves[0]->channels[0]->iterations, kAnimCurveMaxIterations);
  CRealTrackKey* key = track->keyframeStore->keyframes[0]->ChannelKey(0);
  ASSERT_NE(key->embeddedCurve, nullptr);
  EXPECT_EQ(key->embeddedCurve->channels[0]->iterations, kAnimCurveMaxIterations);
  // Playback samples the key's curve into the track.
  float v = 0;
  // Frame 10 is halfway through a keyframe of 20 frames, and the curve climbs from 0 to 8, so
  // about 4 is expected. The tolerance leaves room for the curve being sampled. Reaching this line
  // at all shows that the sampling ends.
  ASSERT_TRUE(track->EvaluateAt(0, 10, 60, &v));
  EXPECT_NEAR(v, 4.0f, 0.5f);
}

TEST_F(SequenceChunk, EmptyAndMissingRecords) {
  ASSERT_TRUE(LoadSequences({})) << release.text;
  EXPECT_EQ(g_SequenceManager.SequenceTableLength(), 0);
  // The missing record still takes up index 1, as a blank sequence without name or tracks, so that
  // the one after it keeps index 2. The outer two share a name, and the lookup by name gives the
  // first.
  ASSERT_TRUE(LoadSequences({Full(), std::nullopt, Full()})) << release.text;
  CSequence* gap = g_SequenceManager.GetSequence(1);
  ASSERT_NE(gap, nullptr);
  EXPECT_EQ(gap->index, 1);
  EXPECT_EQ(gap->trackListHead, nullptr);
  EXPECT_EQ(gap->name, nullptr);
  EXPECT_EQ(g_SequenceManager.GetSequence(2)->index, 2);
  EXPECT_EQ(Sequence_Find("seq_intro"), 0);
}

TEST_F(SequenceChunk, TrackTypeNamesMatchFromTheThirdCharacterCaseSensitively) {
  SequenceRecord s;
  s.tracks = {Track("xxRealTrack", "r")};
  ASSERT_TRUE(LoadSequences({s})) << release.text;
  EXPECT_EQ(g_SequenceManager.GetSequence(0)->trackListHead->type, TRACK_REAL);
  // A lower-case letter after the prefix is enough to make the name unknown, and one unknown track
  // type fails the whole load.
  s.tracks = {Track("xxrealTrack", "r")};
  EXPECT_FALSE(LoadSequences({s}));
  EXPECT_NE(release.text.find("Corrupt data: unknown sequence track type \"xxrealTrack\""), std::string::npos)
      << release.text;
}

TEST_F(SequenceChunk, LinkTagsFillTheLinkedStore) {
  SequenceRecord s;
  SequenceTrackRecord target = Track("TQInstanceTrack", "target");
  SequenceTrackRecord linked = Track("TQInstanceTrack", "linked");
  linked.keyframes = {Frame(0, 5, {Index(0, 4)})};
  // Track ids run from the counter: the target is made first.
  const int32_t firstId = g_SequenceTrackIdCounter;
  // The counter is read before loading, so the first track read gets exactly this id. That is why
  // the target has to come before the linked track in the record.
  linked.tags = {{0, firstId}};
  s.tracks = {target, linked};
  ASSERT_TRUE(LoadSequences({s})) << release.text;
  CSequence* seq = g_SequenceManager.GetSequence(0);
  // Newest first again: the linked track was read last and is the head.
  auto* linkedTrack = static_cast<CSequenceInstanceTrack*>(seq->trackListHead);
  auto* targetTrack = static_cast<CSequenceInstanceTrack*>(seq->trackListTail);
  ASSERT_EQ(targetTrack->trackId, firstId);
  // The keyframes written for the linked track go into the target's store and its own stays empty.
  // Its count is still 1, because the count follows the link.
  EXPECT_EQ(linkedTrack->keyframeStore->count, 0);
  ASSERT_EQ(targetTrack->keyframeStore->count, 1);
  EXPECT_EQ(targetTrack->keyframeStore->keyframes[0]->GetFirstChannelKey()->objectIndex, 4);
  EXPECT_EQ(linkedTrack->GetKeyframeCount(), 1);
}

TEST_F(SequenceChunk, BadChunksFailWithAMessage) {
  DataFileWriter w;
  w.Header(HeaderInfo{});
  auto& chunk = w.AddChunk(std::make_unique<SequenceChunkWriter>());
  chunk.Add(Full());
  const std::vector<uint8_t> good = w.Build();
  const size_t at = ChunkData(good, "SEQN");
  // The chunk holds the count at 4 and the first record's offset at 8. That offset counts from the
  // start of the file. Within the record the name offset comes first, and the message count
  // follows eight 4-byte fields, at 32.
  const uint32_t record = ReadU32(good, at + 8);
  struct Case {
    const char* what;
    size_t where;
    uint32_t value;
    const char* message;
  } cases[] = {
      {"sequence count", at + 4, 0x40000000u, "sequence offsets do not fit"},
      {"record past the chunk", at + 8, uint32_t(good.size() - 8), "sequence data ends inside"},
      {"message count", record + 32, 0x7FFFFFFFu, "message keyframes do not fit"},
      {"name offset", record, 0xFFFFFFF0u, "bad text offset"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case damages a fresh copy, so a failure comes from that one value.
    std::vector<uint8_t> bad = good;
    WriteU32(bad, c.where, c.value);
    // Without this, the message of an earlier case could satisfy the search below.
    release.text.clear();
    EXPECT_FALSE(Load(bad));
    EXPECT_NE(release.text.find(c.message), std::string::npos) << release.text;
    // A load that fails halfway may have made sequences already, and they must not be there for
    // the next case.
    Sequence_Shutdown();
  }
}

// A record whose keyframe block would start at an offset that is not a
// multiple of 4 is read from the next multiple (the sprite path, which reads
// a record anywhere in the file).
TEST_F(SequenceChunk, KeyframeBlocksStartOnAFourByteBoundary) {
  std::vector<uint8_t> file(256, 0);
  // The 15 bytes include the terminating zero. The name sits at offset 4 and the record refers to
  // it by that offset.
  std::memcpy(&file[4], "xxGraphicTrack", 15);
  size_t at = 22;  // 2 past a multiple of 4
  auto put = [&](uint32_t v) {
    WriteU32(file, at, v);
    at += 4;
  };
  // Copies the bits of the float, so the file holds its 4-byte form and not a converted integer.
  auto putF = [&](float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    put(v);
  };
  // Name, loop mode, speed, speed type, length, origin x and y, and volume, in the order the
  // reader takes them. A name offset of 0 means no name. The origin is stored as whole numbers and
  // returned as floats.
  put(0);
  put(1);
  putF(30);
  put(0);
  putF(10);
  put(3);
  put(4);
  putF(1);
  put(0);  // messages
  put(1);  // tracks
  put(4);  // type name
  // The rest of the track's header, all zero: no tags, no owned curves and no sub-tracks, so the
  // keyframes come next.
  for (int i = 0; i < 7; ++i) put(0);
  // Eighteen words written from 22 end at 94, and the next multiple of 4 is 96. A reader that did
  // not skip the two bytes would take a wrong keyframe count.
  at += 2;  // the block is aligned
  // One keyframe at frame 0 with length 4, both flags clear, and one key on channel 0.
  put(1);
  putF(0);
  putF(4);
  put(0);
  put(0);
  put(1);
  put(0);
  put(7);  // sprite index
  put(0);  // event scripts
  put(0);  // moments
  // The global only borrows the local vector, so it has to be reset before the test returns;
  // otherwise the tear-down would work with a pointer to freed memory.
  g_GameData.data = file.data();
  g_GameData.size = file.size();
  CSequence* s = Sequence_ReadRecord(22);
  ASSERT_NE(s, nullptr) << release.text;
  float x, y;
  Sequence_GetOrigin(s, &x, &y);
  EXPECT_EQ(x, 3.0f);
  EXPECT_EQ(y, 4.0f);
  auto* store = static_cast<CSequenceGraphicTrack*>(s->trackListHead)->keyframeStore;
  ASSERT_EQ(store->count, 1);
  EXPECT_EQ(store->keyframes[0]->GetFirstChannelKey()->spriteIndex, 7);
  EXPECT_EQ(Sequence_Find(nullptr), -1);
  EXPECT_FALSE(g_SequenceManager.Exists(s));  // a sprite's sequence is not in the table
  // The sequence was never entered in the table, so the caller frees it, through this function.
  Sequence_FreeEmbedded(s);
  g_GameData = GameDataState{};
}

}  // namespace
