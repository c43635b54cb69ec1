// Timelines: moment lookups and edits, the table (a deleted slot stays empty),
// the TMLN chunk and the per-step advance that runs the moments passed over.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Files/Code/Error.h"
#include "Files/Object/Event.h"
#include "Files/Room/Room.h"
#include "Files/Script/Script.h"
#include "Platform/GameData.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Files/TimeLine/TimeLine_Step.h"
#include "tools/datafile/DataFileWriter.h"
#include "tools/datafile/TimelineChunk.h"
#include "support/ChunkFileHolder.h"
#include "support/CompiledGameFixture.h"

using namespace datafile;

namespace {

// Lists the times in stored order, so one comparison checks both the sorting and the count.
std::vector<int32_t> Times(const CTimeLine& t) {
  std::vector<int32_t> out;
  for (int i = 0; i < t.GetCount(); ++i) out.push_back(t.GetTime(i));
  return out;
}

// What the moments' code saw: (timeline, moment time) in order, and what else
// the code does. Every moment of Make calls script 0, whose compiled body
// records the timeline event it runs under.
struct Ran {
  int32_t timeline, time;
  // Lets gtest compare whole vectors of runs.
  bool operator==(const Ran& o) const { return timeline == o.timeline && time == o.time; }
};
std::vector<Ran> s_ran;
// Extra work for a moment's code, called after the run is recorded, so a moment that deletes or
// moves something still appears in s_ran. Empty means no extra work.
std::function<void(int32_t timeline, int32_t time)> s_code;
// A made-up address that is passed through and compared, never dereferenced here.
CInstance* const kSelf = reinterpret_cast<CInstance*>(0x1000);

// The body behind script 0. It takes the timeline and the time from the event globals, so each
// recorded run also shows that the step set the context up for that moment.
void RecordMoment(StackTraceFrame&, CInstance* self, CInstance* other, RValue*, int32_t, RValue**) {
  EXPECT_EQ(self, kSelf);
  EXPECT_EQ(other, kSelf);
  EXPECT_EQ(g_CurrentEventType, EVENT_TYPE_TIMELINE);
  s_ran.push_back({g_CurrentObjectIndex, g_CurrentEventNumber});
  if (s_code) s_code(g_CurrentObjectIndex, g_CurrentEventNumber);
}

// The members are public because the spoil lambdas further down reach them through a TimeLineTest
// reference, which protected access from a derived test class would not allow.
class TimeLineTest : public ::testing::Test, public ChunkFileHolder {
 public:
  void SetUp() override {
    fixture::ResetEngine();
    fixture::Attach();
    // Script 0 has to be loaded and prepared before a moment runs, since every moment of Make
    // refers to it.
    ASSERT_TRUE(fixture::LoadScripts({{true, "tsl_Script_foo", uint32_t(fixture::kScriptFoo)}}));
    ASSERT_TRUE(Script_Prepare());
    fixture::g_Bodies[fixture::kScriptFoo] = RecordMoment;
    TimeLine_Init();
    g_GameData = GameDataState{};
    // A room number left here would hold back the moments of all steps.
    g_NewRoom = -1;
    s_ran.clear();
    s_code = nullptr;
  }
  void TearDown() override {
    TimeLine_Free();
    g_GameData = GameDataState{};
    g_NewRoom = -1;
    // The hooks capture locals of the test body by reference, and those are gone by now.
    s_code = nullptr;
    fixture::ResetEngine();
  }

  // A run-time timeline whose moments at the given times call script 0.
  int32_t Make(std::initializer_list<int32_t> times) {
    // The times may come in any order, as AddScriptMoment sorts them in. A repeated time would be
    // ignored.
    const int32_t index = TimeLine_Add();
    for (int32_t t : times) TimeLine_Data(index)->AddScriptMoment(t, 0);
    return index;
  }

  // The moment times each step runs, steps counted from 1.
  std::vector<std::vector<int32_t>> Steps(TimeLineFollower& f, int count) {
    std::vector<std::vector<int32_t>> out;
    for (int i = 0; i < count; ++i) {
      // Cleared before each step and not after the last, so s_ran still holds the runs of the
      // final step when Steps returns.
      s_ran.clear();
      TimeLine_Step(kSelf, f);
      std::vector<int32_t> times;
      for (const Ran& r : s_ran) times.push_back(r.time);
      out.push_back(times);
    }
    return out;
  }

  bool LoadFile(const std::vector<uint8_t>& bytes) {
    Install(bytes);
    return LoadChunk("TMLN", TimeLine_Load);
  }
  size_t ChunkStart() const { return ChunkBody("TMLN"); }
};

// Three slots that cover the forms a slot can take: a named timeline whose last moment has no
// code, an empty slot, and a timeline without a name or moments.
std::vector<uint8_t> WrittenFile() {
  DataFileWriter w;
  auto& t = w.AddChunk(std::make_unique<TimelineChunkWriter>());
  t.Add({"tl_intro", {{0, 3}, {5, 4}, {10, -1}}});
  t.AddEmpty();
  t.Add({std::nullopt, {}});
  return w.Build();
}

using Runs = std::vector<std::vector<int32_t>>;

}  // namespace

TEST_F(TimeLineTest, MomentLookups) {
  CTimeLine& t = *TimeLine_Data(Make({10, 0, 5}));  // inserted in time order
  EXPECT_EQ(Times(t), (std::vector<int32_t>{0, 5, 10}));
  // FindMoment wants an exact time. FirstMomentFrom gives the first index whose time is at least
  // x, or the count if there is none; LastMomentUpTo gives the last index whose time is at most x,
  // or -1. For 2.5 among 0, 5, 10 that is 1 and 0: first above last means that no moment sits at
  // x.
  const struct {
    double x;
    int find, first, last;
  } kCases[] = {{-1, -1, 0, -1}, {0, 0, 0, 0}, {2.5, -1, 1, 0}, {5, 1, 1, 1}, {10, 2, 2, 2}, {11, -1, 3, 2}};
  for (const auto& c : kCases) {
    EXPECT_EQ(t.FindMoment(c.x), c.find) << c.x;
    EXPECT_EQ(t.FirstMomentFrom(c.x), c.first) << c.x;
    EXPECT_EQ(t.LastMomentUpTo(c.x), c.last) << c.x;
  }
  CTimeLine empty;
  // Without moments the bounds are 0 and -1, again an empty range, so a loop from first to last
  // needs no special case.
  EXPECT_EQ(empty.FirstMomentFrom(0), 0);
  EXPECT_EQ(empty.LastMomentUpTo(100), -1);
  EXPECT_EQ(empty.GetEvent(0), 0u);
  // An index out of range gives 0. For a time that is also a valid value, so callers have to check
  // against GetCount.
  EXPECT_EQ(t.GetTime(3), 0);
  EXPECT_EQ(t.GetEvent(-1), 0u);
}

TEST_F(TimeLineTest, MomentEdits) {
  CTimeLine& t = *TimeLine_Data(Make({0, 10}));
  t.AddScriptMoment(5, 3);
  // Adding never replaces and setting never creates. The built-in timeline_moment_add_script, by
  // contrast, replaces the code of a moment that is already there.
  t.AddScriptMoment(10, 9);  // a moment exists there: unchanged
  EXPECT_EQ(Times(t), (std::vector<int32_t>{0, 5, 10}));
  EXPECT_EQ(TimeLine_EntryScript(t.GetEvent(1)), 3);
  EXPECT_EQ(TimeLine_EntryScript(t.GetEvent(2)), 0);
  // Script index 0 still has to count as a script and not be taken for an entry of 0, which means
  // no code.
  EXPECT_TRUE(TimeLine_EntryIsScript(t.GetEvent(2)));

  t.SetMomentScript(10, 9);
  t.SetMomentScript(11, 1);  // no moment there: nothing
  EXPECT_EQ(TimeLine_EntryScript(t.GetEvent(2)), 9);
  EXPECT_EQ(t.GetCount(), 3);

  // Removing 5 moves the moment at 10 from index 2 to index 1, and its script 9 has to move with
  // it.
  t.ClearMoment(5);
  t.ClearMoment(6);
  EXPECT_EQ(Times(t), (std::vector<int32_t>{0, 10}));
  EXPECT_EQ(TimeLine_EntryScript(t.GetEvent(1)), 9);
  t.Clear();
  EXPECT_EQ(t.GetCount(), 0);
}

TEST_F(TimeLineTest, TableKeepsIndicesWhenATimelineIsDeleted) {
  // Timeline i gets a single moment at time i, so the time identifies it after the deletion.
  for (int i = 0; i < 3; ++i) Make({i});
  EXPECT_EQ(TimeLine_Add(), 3);
  EXPECT_STREQ(TimeLine_Name(3), "__newtimeline3");
  EXPECT_EQ(TimeLine_Find("__newtimeline1"), 1);

  EXPECT_TRUE(TimeLine_Delete(1));
  EXPECT_FALSE(TimeLine_Delete(1));
  EXPECT_FALSE(TimeLine_Exists(1));
  EXPECT_EQ(TimeLine_Data(1), nullptr);
  EXPECT_STREQ(TimeLine_Name(1), "<undefined>");
  EXPECT_EQ(TimeLine_Find("__newtimeline1"), -1);
  // Every other timeline keeps its index and its name.
  EXPECT_EQ(TimeLine_Count(), 4);
  EXPECT_EQ(TimeLine_Data(2)->GetTime(0), 2);
  EXPECT_STREQ(TimeLine_Name(2), "__newtimeline2");
  // The new index comes from the table's size of 4, not from the free slot 1. An instance that
  // still holds index 1 therefore does not end up on an unrelated timeline.
  EXPECT_EQ(TimeLine_Add(), 4);

  // Indices 0 to 4 are in use by now, which makes 5 the first one past the end.
  for (int bad : {-1, 5, -100}) {
    EXPECT_FALSE(TimeLine_Exists(bad));
    EXPECT_STREQ(TimeLine_Name(bad), "<undefined>");
    EXPECT_FALSE(TimeLine_Delete(bad));
  }
  EXPECT_TRUE(TimeLine_Prepare());
  TimeLine_Free();
  TimeLine_Free();  // the second call finds nothing
  EXPECT_EQ(TimeLine_Count(), 0);
}

TEST_F(TimeLineTest, LoadsTheTimelineChunk) {
  // Loading replaces the table: this timeline is gone afterwards, and the count is the file's 3
  // and not 4.
  TimeLine_Add();
  ASSERT_TRUE(LoadFile(WrittenFile()));
  EXPECT_EQ(TimeLine_Count(), 3);
  EXPECT_FALSE(TimeLine_Exists(1));
  EXPECT_STREQ(TimeLine_Name(0), "tl_intro");
  EXPECT_EQ(TimeLine_Find("tl_intro"), 0);
  const CTimeLine* t = TimeLine_Data(0);
  ASSERT_EQ(Times(*t), (std::vector<int32_t>{0, 5, 10}));
  // A moment from the file holds an event record with a code id, where one added at run time holds
  // a script index.
  ASSERT_NE(TimeLine_EntryEvent(t->GetEvent(0)), nullptr);
  EXPECT_EQ(TimeLine_EntryEvent(t->GetEvent(0))->m_codeId, 3);
  EXPECT_EQ(TimeLine_EntryEvent(t->GetEvent(1))->m_codeId, 4);
  EXPECT_EQ(t->GetEvent(2), 0u);  // no event record: no code, skipped when run
  // The nameless timeline exists and is found by no name.
  ASSERT_TRUE(TimeLine_Exists(2));
  EXPECT_EQ(TimeLine_Data(2)->GetCount(), 0);
  EXPECT_STREQ(TimeLine_Name(2), "");
  EXPECT_EQ(TimeLine_Find(""), -1);
  EXPECT_EQ(TimeLine_Add(), 3);

  // A moment without code runs nothing.
  TimeLineFollower f;
  f.index = 0;
  f.running = true;
  f.position = 10;
  TimeLine_Step(kSelf, f);
  EXPECT_TRUE(s_ran.empty());
  EXPECT_EQ(f.position, 11.0f);
}

TEST_F(TimeLineTest, RefusesCountsAndOffsetsOutsideTheFile) {
  struct Case {
    const char* what;
    void (*spoil)(TimeLineTest& t, size_t chunk);
  };
  // The cases rely on the chunk's layout. The word before the body is its size, the body starts
  // with the slot count, and record offsets follow, counted from the start of the file. A record
  // has its name offset at 0, its moment count at 4 and the first moment's event offset at 12. The
  // first case asks for one slot too many: a body of 40 bytes has 10 words, and 10 slots plus the
  // count need 11.
  const Case kCases[] = {
      {"slot count past the chunk", [](TimeLineTest& t, size_t c) { t.Put(c, t.Get(c - 4) / 4); }},
      {"record offset past the file", [](TimeLineTest& t, size_t c) { t.Put(c + 4, uint32_t(t.file.size())); }},
      {"name offset past the file", [](TimeLineTest& t, size_t c) { t.Put(t.Get(c + 4), 0xFFFFFFF0u); }},
      {"moment count past the file", [](TimeLineTest& t, size_t c) { t.Put(t.Get(c + 4) + 4, 100000); }},
      {"moment count that overflows", [](TimeLineTest& t, size_t c) { t.Put(t.Get(c + 4) + 4, 0xFFFFFFFFu); }},
      {"event record past the file",
       [](TimeLineTest& t, size_t c) { t.Put(t.Get(c + 4) + 12, uint32_t(t.file.size()) - 8); }},
      {"action record past the file",
       [](TimeLineTest& t, size_t c) { t.Put(t.Get(t.Get(c + 4) + 12) + 8, uint32_t(t.file.size()) - 20); }},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.what);
    // Each case damages a fresh file, so one fault at a time is tested.
    file = WrittenFile();
    k.spoil(*this, ChunkStart());
    // LoadFile takes its bytes by reference, so it gets a copy and not the holder's own file
    // member.
    const std::vector<uint8_t> spoilt = file;
    // The failed flag is reset, so that finding it set below is the work of this load.
    g_GameData = GameDataState{};
    EXPECT_FALSE(LoadFile(spoilt));
    EXPECT_TRUE(g_GameData.failed);
    // Drops whatever was loaded before the refusal, so the next case starts with an empty table.
    TimeLine_Free();
  }
}

TEST_F(TimeLineTest, ForwardStepsAndLooping) {
  TimeLineFollower f;
  f.index = Make({0, 5, 10});
  f.running = true;
  // A forward step runs the moments from the position up to, but not including, the position plus
  // the speed. At speed 1 the moment at 5 is due when the position is 5, in the sixth step.
  EXPECT_EQ(Steps(f, 12), (Runs{{0}, {}, {}, {}, {}, {5}, {}, {}, {}, {}, {10}, {}}));
  EXPECT_EQ(f.position, 12.0f);  // without looping the position moves on past the end
  EXPECT_TRUE(f.running);

  f.position = 0;
  f.looping = true;
  const Runs looped = Steps(f, 12);
  // Position 10 equals the last moment and does not wrap yet; otherwise the moment at 10 would be
  // skipped in every loop.
  EXPECT_EQ(looped[10], (std::vector<int32_t>{10}));
  EXPECT_EQ(looped[11], (std::vector<int32_t>{0}));  // 11 > 10 wrapped to 0
  EXPECT_EQ(f.position, 1.0f);
}

TEST_F(TimeLineTest, FractionalAndLargeSpeeds) {
  TimeLineFollower f;
  f.index = Make({0, 5, 10});
  f.running = true;
  f.position = 3;
  f.speed = 4;
  EXPECT_EQ(Steps(f, 1), (Runs{{5}}));
  EXPECT_EQ(f.position, 7.0f);

  f.position = 0;
  f.speed = 2.5f;
  // The steps cover 0 to 2.5, 2.5 to 5 and 5 to 7.5. The end is left out, so 5 waits for the third
  // step and runs once.
  EXPECT_EQ(Steps(f, 3), (Runs{{0}, {}, {5}}));
  EXPECT_EQ(f.position, 7.5f);

  f.position = 0;
  f.speed = 100;
  EXPECT_EQ(Steps(f, 1), (Runs{{0, 5, 10}}));
}

TEST_F(TimeLineTest, BackwardSteps) {
  TimeLineFollower f;
  f.index = Make({0, 5, 10});
  f.running = true;
  f.position = 12;
  f.speed = -5;
  // Backwards the starting position counts and the end does not, and later moments run first. 12
  // to 7 passes 10, 7 to 2 passes 5, and 2 to -3 passes 0.
  EXPECT_EQ(Steps(f, 3), (Runs{{10}, {5}, {0}}));
  EXPECT_EQ(f.position, -3.0f);

  f.position = 12;
  f.looping = true;
  EXPECT_EQ(Steps(f, 3), (Runs{{10}, {5}, {0}}));
  EXPECT_EQ(f.position, 10.0f);  // -3 wraps to the last moment

  f.position = 12;
  // A single step from 12 to -8 passes all three moments, in falling order.
  f.speed = -20;
  EXPECT_EQ(Steps(f, 1), (Runs{{10, 5, 0}}));
}

TEST_F(TimeLineTest, MomentCodeThatMovesThePosition) {
  TimeLineFollower f;
  f.index = Make({0, 5, 10});
  f.running = true;
  // The hook stands for a script that sets the position while its own step is still running. The
  // step has to notice the change and keep 8 instead of writing 1.
  s_code = [&f](int32_t, int32_t time) {
    if (time == 0) f.position = 8;
  };
  EXPECT_EQ(Steps(f, 1), (Runs{{0}}));
  EXPECT_EQ(f.position, 8.0f);  // the speed is not added afterwards
  EXPECT_EQ(Steps(f, 3), (Runs{{}, {}, {10}}));  // from 8 on: 8, 9, then 10 <= 10 < 11
}

TEST_F(TimeLineTest, SpeedZeroCatchesMomentsSkippedByAScript) {
  TimeLineFollower f;
  f.index = Make({0, 5, 10});
  f.running = true;
  f.position = 2;
  f.speed = 0;
  // At speed 0 the step compares the position with the one of the step before and runs what lies
  // between. From 0 to 2 that is the moment at 0.
  EXPECT_EQ(Steps(f, 1), (Runs{{0}}));  // the previous position starts at 0
  EXPECT_EQ(f.previous, 2.0f);
  EXPECT_EQ(Steps(f, 1), (Runs{{}}));
  f.position = 8;  // a script moves it
  // The jump from 2 to 8 passes 5. The next step finds the previous position at 8 too and runs
  // nothing.
  EXPECT_EQ(Steps(f, 2), (Runs{{5}, {}}));
  EXPECT_EQ(f.position, 8.0f);
}

TEST_F(TimeLineTest, RangeIsFixedBeforeTheFirstMomentRuns) {
  TimeLineFollower f;
  const int32_t a = Make({0, 1, 2});
  const int32_t b = Make({0, 1, 2});
  f.index = a;
  f.running = true;
  f.speed = 3;
  s_code = [&f, b](int32_t, int32_t time) {
    if (time == 0) {
      f.index = b;  // another timeline from now on
      // The index already names b here, so b loses its moment at 2 while a keeps all three. That
      // a's moment at 2 still runs shows that the step stays with the timeline it started on.
      TimeLine_Data(f.index)->ClearMoment(2);
    }
  };
  Steps(f, 1);
  EXPECT_EQ(s_ran, (std::vector<Ran>{{a, 0}, {a, 1}, {a, 2}}));
  EXPECT_EQ(f.index, b);

  // A timeline deleted by one of its moments runs no further moment.
  const int32_t c = Make({0, 1, 2});
  f.index = c;
  f.position = 0;
  // Deleting is the exception to the fixed range: the moments at 1 and 2 are dropped, yet the
  // speed is still added, 0 + 3 = 3.
  s_code = [c](int32_t, int32_t time) {
    if (time == 0) TimeLine_Delete(c);
  };
  Steps(f, 1);
  EXPECT_EQ(s_ran, (std::vector<Ran>{{c, 0}}));
  EXPECT_EQ(f.position, 3.0f);
}

TEST_F(TimeLineTest, StepsThatDoNothing) {
  const int32_t full = Make({0});
  const int32_t empty = Make({});
  const struct {
    const char* what;
    int32_t index;
    bool running;
  } kCases[] = {{"not running", full, false},
                {"no timeline", -1, true},
                {"missing timeline", 99, true},
                {"empty timeline", empty, true}};
  for (const auto& c : kCases) {
    TimeLineFollower f;
    f.index = c.index;
    f.running = c.running;
    // With looping on, an empty timeline would also need a last moment to wrap at, so it has to be
    // left alone before that check.
    f.looping = true;
    EXPECT_EQ(Steps(f, 2), (Runs{{}, {}})) << c.what;
    EXPECT_EQ(f.position, 0.0f) << c.what;
    EXPECT_EQ(f.previous, 0.0f) << c.what;
  }
  // While a room change is pending the moments are held back, but the position
  // still moves on.
  g_NewRoom = 2;
  TimeLineFollower f;
  f.index = full;
  f.running = true;
  EXPECT_EQ(Steps(f, 1), (Runs{{}}));
  // The moment at 0 is lost and not postponed, as the next step starts from 1.
  EXPECT_EQ(f.position, 1.0f);
}
