// Animation curves: sampling and evaluation of the three curve types, the
// script properties of curves, channels and points, the animcurve built-ins,
// and the ACRV chunk through its writer (layout, full load, bad chunks, and
// curves registered before the chunk).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Code/GC.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Function/Function_ResourceRows.h"
#include "Files/TimeLine/AnimCurve.h"
#include "Files/TimeLine/Sequence_Main.h"
#include "Platform/TextUtils.h"
#include "support/CaptureConsole.h"
#include "tests/Files/Function/BuiltinTestUtil.h"
#include "tests/Files/TimeLine/SequenceObjectTest.h"
#include "tests/Files/Runner/DataFile_Support.h"
#include "tools/datafile/AnimCurveChunk.h"
#include "tools/datafile/DataFileWriter.h"

using namespace datafile;
using namespace datafile_test;

namespace {

using Pts = std::vector<std::pair<float, float>>;

// Builds a heap channel straight through its fields, so the limits of the property setter don't
// apply: a test can put any iteration count into it. Points keep the order given. Nothing here
// deletes the channel or its points; the fixtures' teardown frees the collector's objects.
CAnimCurveChannel* Channel(int32_t type, const Pts& pts, int32_t iterations = 16) {
  auto* ch = new CAnimCurveChannel();
  ch->curveType = type;
  ch->iterations = iterations;
  std::vector<CCurvePoint*> points;
  for (auto [x, y] : pts) {
    auto* p = new CCurvePoint();
    p->posx = x;
    p->value = y;
    points.push_back(p);
  }
  ch->SetPoints(points.data(), int32_t(points.size()));
  return ch;
}

class AnimCurves : public ::testing::Test {
 protected:
  void TearDown() override {
    Sequence_Shutdown();
    GC_EndGamePass();
    GC_FreeAllObjects();
  }
};

TEST_F(AnimCurves, LinearChannelInterpolatesAndClamps) {
  // The two points make the line y = 10x, so 0.25 gives 2.5. Positions outside 0 to 1 take the
  // value of the nearer end instead of running on along the line.
  CAnimCurveChannel* ch = Channel(ANIMCURVE_LINEAR, {{0, 0}, {1, 10}});
  EXPECT_FLOAT_EQ(ch->Evaluate(0.25f), 2.5f);
  EXPECT_FLOAT_EQ(ch->Evaluate(-1), 0.0f);
  EXPECT_FLOAT_EQ(ch->Evaluate(2), 10.0f);
  // A moved point is seen by the next evaluation.
  ch->points[1]->value = 20;
  // The value was written straight into the field, so this call is what reports the change. The
  // evaluations above ran with 10: a stale result would be 2.5 again, where the new slope of 20
  // gives 5.
  ch->points[1]->MarkChanged();
  EXPECT_FLOAT_EQ(ch->Evaluate(0.25f), 5.0f);
}

// Fewer than two samples leave nothing to interpolate along: the lookup reads
// only the samples there are.
TEST_F(AnimCurves, ChannelsWithFewerThanTwoSamples) {
  EXPECT_EQ(Channel(ANIMCURVE_LINEAR, {})->Evaluate(0.5f), 0.0f);
  // A single linear point acts as a constant: positions on either side of 0.5 both give its value
  // 7.
  CAnimCurveChannel* one = Channel(ANIMCURVE_LINEAR, {{0.5f, 7}});
  EXPECT_EQ(one->Evaluate(0.0f), 7.0f);
  EXPECT_EQ(one->Evaluate(1.0f), 7.0f);
  EXPECT_EQ(one->sampleCount, 1);

  CaptureConsole console(&g_ReleaseConsole);
  // Unlike the linear channel, a smooth one with a single point builds no samples, evaluates to 0
  // and not to the point's 3, and reports it on the console.
  CAnimCurveChannel* smooth = Channel(ANIMCURVE_CATMULLROM, {{0.5f, 3}});
  EXPECT_EQ(smooth->Evaluate(0.5f), 0.0f);
  EXPECT_EQ(smooth->sampleCount, 0);
  // The comparison is for equality, so the one evaluation must print the message once and nothing
  // else.
  EXPECT_EQ(console.text, kAnimCurveTooFewPoints);
}

TEST_F(AnimCurves, TwoPointCatmullRomStartsAndEndsOnItsPoints) {
  CAnimCurveChannel* ch = Channel(ANIMCURVE_CATMULLROM, {{0, 0}, {1, 1}});
  ch->BuildSamples();
  // The default 16 iterations give at least 16 steps along the one segment plus the end point.
  // Rounding of the steps may add one more, hence a lower bound and not an exact count.
  ASSERT_GE(ch->sampleCount, 17);
  // The ends are compared exactly, not within a tolerance: the first and last samples must be the
  // points themselves.
  EXPECT_EQ(ch->samples[0]->posx, 0.0f);
  EXPECT_EQ(ch->samples[0]->value, 0.0f);
  EXPECT_EQ(ch->samples[ch->sampleCount - 1]->posx, 1.0f);
  EXPECT_EQ(ch->samples[ch->sampleCount - 1]->value, 1.0f);
  // Positions may repeat but must never go back.
  for (int32_t i = 1; i < ch->sampleCount; ++i) EXPECT_GE(ch->samples[i]->posx, ch->samples[i - 1]->posx);
}

// The samples of a smooth channel against a centripetal Catmull-Rom spline
// worked out here with the tangent form of the segment (Hermite basis), on
// values normalised by their range and scaled back.
TEST_F(AnimCurves, SmoothChannelFollowsTheCentripetalSpline) {
  const Pts pts = {{0, 0}, {0.3f, 8}, {0.6f, 2}, {1, 10}};
  // The lowest and highest values of pts are 0 and 10, so the normalised values are 0, 0.8, 0.2
  // and 1. These two must be changed together with pts. Positions are left unscaled.
  const double ymin = 0, range = 10;
  struct P {
    double x, y;
  };
  std::vector<P> n;
  for (auto [x, y] : pts) n.push_back({x, (y - ymin) / range});
  // The square root of the distance between two points, as the squared distance is raised to a
  // quarter. Coinciding points would give 0 and a division by zero in the tangents, so they count
  // as 0.0001, which comes out as a knot step of 0.1.
  auto dist = [](P a, P b) {
    double s = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
    return std::pow(s == 0 ? 0.0001 : s, 0.25);
  };
  // The point at fraction u of the segment p1..p2 (p0 and p3 its neighbours).
  auto spline = [&](P p0, P p1, P p2, P p3, double u) {
    const double d01 = dist(p0, p1), d12 = dist(p1, p2), d23 = dist(p2, p3);
    // The slope at the middle point a1, weighted by the knot distances on both sides and
    // multiplied by d12 so that it fits a fraction running from 0 to 1. With all distances equal
    // to 1 it reduces to the plain Catmull-Rom slope (a2 - a0) / 2.
    auto tangent = [&](double a0, double a1, double a2, double da, double db) {
      return ((a1 - a0) / da - (a2 - a0) / (da + db) + (a2 - a1) / db) * d12;
    };
    const double m1x = tangent(p0.x, p1.x, p2.x, d01, d12), m1y = tangent(p0.y, p1.y, p2.y, d01, d12);
    const double m2x = tangent(p1.x, p2.x, p3.x, d12, d23), m2y = tangent(p1.y, p2.y, p3.y, d12, d23);
    // At u = 0 only h00 is 1 and at u = 1 only h01 is 1, the rest being 0, so the segment runs
    // exactly from p1 to p2.
    const double h00 = 2 * u * u * u - 3 * u * u + 1, h10 = u * u * u - 2 * u * u + u;
    const double h01 = -2 * u * u * u + 3 * u * u, h11 = u * u * u - u * u;
    return P{h00 * p1.x + h10 * m1x + h01 * p2.x + h11 * m2x, h00 * p1.y + h10 * m1y + h01 * p2.y + h11 * m2y};
  };
  CAnimCurveChannel* ch = Channel(ANIMCURVE_SMOOTH, pts, 8);
  ch->BuildSamples();
  // Segments 0-1 (point 0 doubled as its outer neighbour) and 1-2, sampled
  // at knot steps of an eighth of the segment, then the last point.
  const P segments[2][4] = {{n[0], n[0], n[1], n[2]}, {n[0], n[1], n[2], n[3]}};
  // Counts samples across both segments, so that it is the index into the channel's samples
  // throughout and the index of the last point at the end.
  int32_t at = 0;
  for (const auto& seg : segments) {
    // The knots of the segment's two ends. For the first segment the doubled point gives t1 = 0.1,
    // and the distance from (0, 0) to (0.3, 0.8) adds about 0.924, so t2 is about 1.024.
    const double t1 = dist(seg[0], seg[1]), t2 = t1 + dist(seg[1], seg[2]);
    double previous = seg[1].x;
    int32_t inSegment = 0;
    // The step is added up, so rounding decides whether a ninth pass lands on t2. When it does,
    // the point shared by two segments is sampled at the end of one and again at the start of the
    // next.
    for (double t = t1; t <= t2; t += (t2 - t1) / 8, ++inSegment, ++at) {
      // Stops the test before it reads past the channel's samples.
      ASSERT_LT(at, ch->sampleCount);
      P want = spline(seg[0], seg[1], seg[2], seg[3], (t - t1) / (t2 - t1));
      // The spline can overshoot in x. The expected position is held between the previous sample
      // and the segment's end, which keeps positions from running backwards.
      want.x = std::min(std::max(want.x, previous), seg[2].x);
      previous = want.x;
      EXPECT_NEAR(ch->samples[at]->posx, want.x, 1e-5) << at;
      EXPECT_NEAR(ch->samples[at]->value, want.y * range + ymin, 1e-4) << at;
    }
    // Passes at 0/8 to 7/8 of the segment must happen; the one at 8/8 depends on rounding.
    EXPECT_GE(inSegment, 8);
  }
  // Only the last point follows the two segments. The stretch from 0.6 to 1 gets no samples of its
  // own.
  ASSERT_EQ(ch->sampleCount, at + 1);
  EXPECT_EQ(ch->samples[at]->posx, 1.0f);
  EXPECT_EQ(ch->samples[at]->value, 10.0f);
  // The evaluation runs along the samples.
  const CCurvePoint* mid = ch->samples[at - 3];
  // At the position of a sample the result must be that sample's value. The index at - 3 lies well
  // inside the second segment.
  EXPECT_FLOAT_EQ(ch->Evaluate(mid->posx), mid->value);
}

// Knots so large that the step along a segment is below the precision of
// the knot value: each segment still takes at most iterations + 1 samples
// (the sampling once never ended, appending a point per pass).
TEST_F(AnimCurves, SamplingEndsWhateverTheKnots) {
  // In the first case the square root of the distance 1e32 puts the knot near 1e16, where
  // neighbouring doubles are 2 apart. The next segment has length 1, so adding a sixteenth of it
  // leaves the knot where it was, and a loop that waits for the knot to pass the end would not
  // finish.
  const struct {
    const char* what;
    int32_t type;
    Pts points;
  } kCases[] = {
      {"a far second point, then a short step", ANIMCURVE_CATMULLROM, {{0, 0}, {1e32f, 0}, {1e32f, 1}, {2e32f, 0}}},
      {"a far second point, then a repeated one", ANIMCURVE_SMOOTH, {{0, 0}, {1e32f, 0}, {1e32f, 0}, {1, 1}}},
      {"far on the negative side", ANIMCURVE_CATMULLROM, {{0, 0}, {-3e38f, 1}, {-3e38f, 0}, {0, 1}, {1, 0}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    CAnimCurveChannel* ch = Channel(c.type, c.points, 16);
    // That this call returns at all is the first thing tested; the bounds below come after it.
    ch->BuildSamples();
    // Four points make 2 segments and five make 3, so at 16 iterations the bounds are 2 * 17 + 1 =
    // 35 and 3 * 17 + 1 = 52 samples.
    const int32_t segments = int32_t(c.points.size()) - 3 + 1;
    EXPECT_LE(ch->sampleCount, segments * 17 + 1);
    // Even when the steps stall, the channel must still close on its last point.
    EXPECT_EQ(ch->samples[ch->sampleCount - 1]->posx, c.points.back().first);
  }
}

// An iteration count past the limit, however it reached the channel, samples
// a segment at the limit.
TEST_F(AnimCurves, IterationsPastTheLimitSampleAtTheLimit) {
  // The count goes into the field directly, past the setter and the chunk reader that would hold
  // it, so the sampling itself has to apply the limit.
  CAnimCurveChannel* ch = Channel(ANIMCURVE_CATMULLROM, {{0, 0}, {1, 1}}, 0x7FFFFFFF);
  ch->BuildSamples();
  // One segment gives as many steps as the limit plus the last point; a further step on the
  // segment's end may come from rounding, hence the range of two counts.
  EXPECT_GE(ch->sampleCount, kAnimCurveMaxIterations + 1);
  EXPECT_LE(ch->sampleCount, kAnimCurveMaxIterations + 2);
  EXPECT_EQ(ch->samples[ch->sampleCount - 1]->posx, 1.0f);
}

// ---------------------------------------------------------------------------
// Properties and built-ins

class AnimCurveBuiltins : public SequenceObjectTest {
 protected:
  void SetUp() override {
    SequenceObjectTest::SetUp();
    Resource_RegisterAnimCurveRows();
  }
  // A curve of the data file with `channels` channels.
  static CAnimCurve* DataCurve(int32_t channels) {
    // Makes channel i rise from 0 to i + 1 over positions 0 to 1 and calls it "ch" plus i, so a
    // value or a name tells which channel was reached: channel 2 gives 1.5 at 0.5.
    CAnimCurve* c = g_AnimCurveManager.Add();
    std::vector<CAnimCurveChannel*> list;
    for (int32_t i = 0; i < channels; ++i) {
      list.push_back(Channel(ANIMCURVE_LINEAR, {{0, 0}, {1, float(i + 1)}}));
      // The text is duplicated because the std::string it comes from is gone at the end of the
      // statement.
      list.back()->name = String_Duplicate(("ch" + std::to_string(i)).c_str());
    }
    c->SetChannels(list.data(), channels);
    // Marks the curve as coming from the data file, which is what animcurve_destroy refuses to
    // delete.
    c->fromData = true;
    return c;
  }
};

TEST_F(AnimCurveBuiltins, CreateDestroyAndExists) {
  // Takes index 0, so the curve made by the built-in below gets index 1.
  CAnimCurve* data = DataCurve(1);
  RValue made = CallBuiltinNamed("animcurve_create");
  ASSERT_EQ(made.Kind(), uint32_t(VALUE_OBJECT));
  auto* c = static_cast<CAnimCurve*>(made.pObj);
  EXPECT_EQ(c->index, 1);
  EXPECT_STREQ(c->m_class, "AnimationCurve");
  EXPECT_EQ(Num(CallBuiltinNamed("animcurve_exists", {R(1)})), 1.0);
  // A curve can be given by its index or as the object itself.
  EXPECT_EQ(Num(CallBuiltinNamed("animcurve_exists", {Obj(c)})), 1.0);
  EXPECT_EQ(ErrorOf("animcurve_destroy", {R(0)}), "animcurve_destroy() - can't delete a curve created in the IDE");
  EXPECT_EQ(g_AnimCurveManager.GetCurve(0), data);
  EXPECT_EQ(ErrorOf("animcurve_destroy", {Obj(c)}), "(no error)");
  EXPECT_EQ(Num(CallBuiltinNamed("animcurve_exists", {R(1)})), 0.0);
  EXPECT_EQ(ErrorOf("animcurve_destroy", {R(1)}), "animcurve_destroy() - specified curve not valid");
  EXPECT_EQ(ErrorOf("animcurve_get", {R(9)}), "animcurve_get() - specified curve not valid");
  // The freed slot is taken by the next curve.
  RValue again = CallBuiltinNamed("animcurve_create");
  // Indices are reused, so a number kept after its curve was destroyed may later name another
  // curve.
  EXPECT_EQ(static_cast<CAnimCurve*>(again.pObj)->index, 1);
  EXPECT_EQ(CallBuiltinNamed("animcurve_get", {R(0)}).pObj, data);
}

TEST_F(AnimCurveBuiltins, ChannelsByIndexAndName) {
  CAnimCurve* c = DataCurve(3);
  EXPECT_EQ(CallBuiltinNamed("animcurve_get_channel", {R(0), S("ch2")}).pObj, c->channels[2]);
  EXPECT_EQ(CallBuiltinNamed("animcurve_get_channel", {Obj(c), R(1)}).pObj, c->channels[1]);
  EXPECT_EQ(ErrorOf("animcurve_get_channel", {R(0), S("nope")}), "(no error)");
  // A name that isn't found, or a curve index that isn't in use, gives -1. A channel index out of
  // range raises an error instead, as the table below shows.
  EXPECT_EQ(Num(CallBuiltinNamed("animcurve_get_channel", {R(0), S("nope")})), -1.0);
  EXPECT_EQ(Num(CallBuiltinNamed("animcurve_get_channel", {R(5), R(0)})), -1.0);
  const std::pair<std::vector<RValue>, const char*> kErrors[] = {
      {{R(0), R(3)}, "animcurve_get_channel() - specified channel index out of range"},
      {{S("x"), R(0)}, "animcurve_get_channel() - first parameter must be either curve ID or curve object"},
      {{R(0), Obj(c)}, "animcurve_get_channel() - second parameter must be either channel index or channel name"},
      {{Obj(c->channels[0]), R(0)},
       "animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)"},
  };
  for (const auto& [args, text] : kErrors) EXPECT_EQ(ErrorOf("animcurve_get_channel", args), text);

  EXPECT_FLOAT_EQ(float(Num(CallBuiltinNamed("animcurve_channel_evaluate", {Obj(c->channels[2]), R(0.5)}))), 1.5f);
  EXPECT_EQ(ErrorOf("animcurve_channel_evaluate", {Obj(c), R(0.5)}),
            "animcurvechannel_evaluate() - first parameter is not valid animation curve channel");
}

TEST_F(AnimCurveBuiltins, CurveAndChannelProperties) {
  CAnimCurve* c = DataCurve(3);
  // Without an index the property yields an array of all the channels; with one it yields that
  // single channel.
  RValue all = Get(c, "channels");
  ASSERT_EQ(all.Kind(), uint32_t(VALUE_ARRAY));
  EXPECT_EQ(all.pArray->m_length, 3);
  EXPECT_EQ(Get(c, "channels", 1).pObj, c->channels[1]);
  {
    // Only the text of the last report is kept for reading, so each expectation must directly
    // follow the access it checks.
    ErrorSuppressScope quiet;
    Get(c, "channels", 3);
    EXPECT_STREQ(Error_LastReportText(), "Trying to access entry 3 in an array with 3 elements");
    Get(c, "name", 0);
    EXPECT_STREQ(Error_LastReportText(), "trying to index a property which is not an array");
    // Elements of the channels property can be read one by one but not written one by one.
    Set(c, "channels", Obj(c->channels[0]), 0);
    EXPECT_STREQ(Error_LastReportText(), "Can't currently set an individual element of the channels property");
  }

  // A channel made by a built-in, with points made by a built-in.
  RValue ch = CallBuiltinNamed("animcurve_channel_new");
  // p0 is left as made and stands at position 0 with value 0, which is why the channel gives 2
  // halfway to the point (1, 4).
  RValue p0 = CallBuiltinNamed("animcurve_point_new"), p1 = CallBuiltinNamed("animcurve_point_new");
  Set(p1.pObj, "posx", R(1));
  Set(p1.pObj, "value", R(4));
  EXPECT_EQ(Num(Get(p1.pObj, "value")), 4.0);
  RValue points;
  RValue_Init(&points);
  RefDynamicArrayOfRValue* a = Array_MakeIn(&points, nullptr);
  Array_Resize(a, 2);
  a->m_items[0] = p0;
  a->m_items[1] = p1;
  Set(ch.pObj, "points", points);
  auto* channel = static_cast<CAnimCurveChannel*>(ch.pObj);
  EXPECT_EQ(channel->pointCount, 2);
  EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 2.0f);
  // The iteration count is held at the limit.
  Set(ch.pObj, "iterations", R(2147483647));
  // The setter lowers the value when it is stored, so reading it back gives the limit and not the
  // number that was set.
  EXPECT_EQ(Num(Get(ch.pObj, "iterations")), double(kAnimCurveMaxIterations));
  Set(ch.pObj, "iterations", R(5));
  EXPECT_EQ(Num(Get(ch.pObj, "iterations")), 5.0);
  // A new type means new samples.
  Set(ch.pObj, "type", R(2));
  // Setting the type only drops the samples; they are built again by the next evaluation, which is
  // called below for that effect alone.
  EXPECT_EQ(channel->sampleCount, 0);
  EXPECT_EQ(Num(Get(ch.pObj, "type")), 2.0);
  channel->Evaluate(0.5f);
  EXPECT_GT(channel->sampleCount, 2);
  {
    ErrorSuppressScope quiet;
    // a is still the array held by points, so the next Set passes one valid point and one number.
    a->m_items[1] = R(3);
    Set(ch.pObj, "points", points);
    EXPECT_STREQ(Error_LastReportText(), "Entry 1 in array passed to points property is not a point");
    // A rejected array leaves the channel with the points it had.
    EXPECT_EQ(channel->pointCount, 2);
  }
  RValue_Clear(&points);

  // The stamp must grow when a property is set, so it is read before the change.
  const int32_t before = c->changeStamp;
  Set(c, "name", S("renamed"));
  EXPECT_STREQ(c->name, "renamed");
  EXPECT_GT(c->changeStamp, before);
  EXPECT_EQ(Text(Get(c, "name")), "renamed");
}

// ---------------------------------------------------------------------------
// The ACRV chunk

void AddCurves(DataFileWriter& w) {
  w.Header(HeaderInfo{});
  auto& curves = w.AddChunk(std::make_unique<AnimCurveChunkWriter>());
  curves.Add({std::string("ac_a"), {{std::string("x"), 0, 16, {{0, 0, 0}, {1, 10, 0}}}}});
  curves.Add({std::string("ac_b"),
              {{std::string("first"), 2, 4, {{0, 1, 7}, {0.5f, 3, 8}, {1, 2, 9}}}, {std::nullopt, 1, 0, {}}}});
  curves.Add({std::nullopt, {}});
}

class AnimCurveChunk : public GameDataTest {
 protected:
  void TearDown() override {
    GameDataTest::TearDown();
    Sequence_Shutdown();
    GC_EndGamePass();
    GC_FreeAllObjects();
  }
};

TEST_F(AnimCurveChunk, Layout) {
  DataFileWriter w;
  AddCurves(w);
  const auto b = w.Build();
  const size_t acrv = ChunkData(b, "ACRV");
  ASSERT_NE(acrv, 0u);
  EXPECT_EQ(ReadU32(b, acrv), 1u);
  ASSERT_EQ(ReadU32(b, acrv + 4), 3u);
  const uint32_t a = ReadU32(b, acrv + 8);
  // Two words and three curve offsets of 4 bytes each come first, so the first record starts at 8
  // + 12 = 20.
  EXPECT_EQ(a, acrv + 20);
  // The record's first word is an offset from the start of the file, not of the chunk, to the
  // characters of the name.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[ReadU32(b, a)])), "ac_a");
  EXPECT_EQ(ReadU32(b, a + 8), 1u);
  EXPECT_EQ(ReadU32(b, a + 12 + 12), 2u);  // the channel's point count
  // The first record takes 12 bytes for the curve, 16 for its channel and 24 for two points of 12
  // bytes, so the second starts 52 bytes on.
  EXPECT_EQ(ReadU32(b, acrv + 12), a + 12 + 16 + 24);
}

TEST_F(AnimCurveChunk, FullLoadGivesBackWhatWasWritten) {
  DataFileWriter w;
  AddCurves(w);
  ASSERT_TRUE(Load(w.Build())) << release.text;
  ASSERT_EQ(g_AnimCurveManager.UsedCount(), 3);
  EXPECT_EQ(g_AnimCurveManager.DataCount(), 3);
  CAnimCurve* b = g_AnimCurveManager.GetCurve(1);
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(b->name, "ac_b");
  EXPECT_TRUE(b->fromData);
  EXPECT_EQ(b->index, 1);
  ASSERT_EQ(b->channelCount, 2);
  const CAnimCurveChannel* first = b->channels[0];
  EXPECT_STREQ(first->name, "first");
  EXPECT_EQ(first->curveType, 2);
  EXPECT_EQ(first->iterations, 4);
  ASSERT_EQ(first->pointCount, 3);
  EXPECT_EQ(first->points[1]->posx, 0.5f);
  EXPECT_EQ(first->points[1]->value, 3.0f);
  // The third number of a point is carried through the load unchanged, although it plays no part
  // in the values checked here.
  EXPECT_EQ(first->points[2]->extra, 9);
  // Missing names load as null, not as empty strings.
  EXPECT_EQ(b->channels[1]->name, nullptr);
  EXPECT_EQ(b->channels[1]->pointCount, 0);
  EXPECT_EQ(g_AnimCurveManager.GetCurve(2)->name, nullptr);
  EXPECT_FLOAT_EQ(g_AnimCurveManager.GetCurve(0)->channels[0]->Evaluate(0.25f), 2.5f);

  int32_t type = -1;
  EXPECT_EQ(Resource_FindAssetByName("ac_b", &type), 1);
  EXPECT_EQ(type, ASSET_ANIMCURVE);
  EXPECT_STREQ(Resource_GetAssetName(0, ASSET_ANIMCURVE), "ac_a");
  // An index past the curves gives null and an unknown name gives -1, neither of them failing.
  EXPECT_EQ(Resource_GetAssetName(5, ASSET_ANIMCURVE), nullptr);
  EXPECT_EQ(AnimCurve_Find("ac_c"), -1);

  // A second pass replaces the curves of the first.
  ASSERT_TRUE(GameData_ProcessChunks(file.data(), file.size()));
  // Still 3 and not 6: the second pass must not add its curves to those already there.
  EXPECT_EQ(g_AnimCurveManager.UsedCount(), 3);
}

// Curves registered before the chunk (those of sequences read with sprites)
// move behind the chunk's curves, so that a key's curve index names the
// curve of the chunk's entry it was stored with.
TEST_F(AnimCurveChunk, CurvesRegisteredEarlierMoveBehindTheChunk) {
  // These two take indices 0 and 1 for now. The chunk's three curves then claim 0 to 2, and these
  // move to 3 and 4 in the same order.
  CAnimCurve* owned1 = g_AnimCurveManager.Add();
  CAnimCurve* owned2 = g_AnimCurveManager.Add();
  DataFileWriter w;
  AddCurves(w);
  ASSERT_TRUE(Load(w.Build())) << release.text;
  EXPECT_STREQ(g_AnimCurveManager.GetCurve(0)->name, "ac_a");
  EXPECT_STREQ(g_AnimCurveManager.GetCurve(1)->name, "ac_b");
  EXPECT_EQ(g_AnimCurveManager.GetCurve(3), owned1);
  EXPECT_EQ(g_AnimCurveManager.GetCurve(4), owned2);
  // The index stored in the curve must follow its slot in the table, as the track's lookup of
  // owned curves goes by it.
  EXPECT_EQ(owned1->index, 3);
  EXPECT_EQ(owned2->index, 4);
  EXPECT_EQ(g_AnimCurveManager.UsedCount(), 5);

  auto* track = static_cast<CSequenceRealTrack*>(Sequence_CreateTrack(TRACK_REAL));
  track->AddOwnedCurve(owned1);
  EXPECT_EQ(track->FindOwnedCurve(3), owned1);
  auto* key = new CRealTrackKey();
  key->channel = 0;
  // Index 0 belonged to owned1 before the load and must now mean ac_a; had the curves not moved,
  // the key would reach the wrong one.
  key->curveIndex = 0;
  auto* map = new Keyframe<CRealTrackKey>::ChannelMap(1);
  map->Insert(0, key);
  track->keyframeStore->AddKeyframe(0, 10, false, false, map);
  track->interpolation = 1;
  float v = 0;
  // The head is at 5 of 10 frames, so the curve is taken at 0.5.
  ASSERT_TRUE(track->EvaluateAt(0, 5, 10, &v));
  EXPECT_FLOAT_EQ(v, 5.0f);  // ac_a, 0 to 10 over the keyframe
}

TEST_F(AnimCurveChunk, IterationCountsPastTheLimitAreHeldAtIt) {
  DataFileWriter w;
  w.Header(HeaderInfo{});
  auto& curves = w.AddChunk(std::make_unique<AnimCurveChunkWriter>());
  // One count far above the limit, one exactly at it and one negative. Only the first is changed
  // by the load, as there is no lower bound.
  curves.Add({std::string("ac_many"),
              {{std::string("a"), 2, 0x7FFFFFFF, {{0, 0, 0}, {1, 1, 0}}},
               {std::string("b"), 2, kAnimCurveMaxIterations, {{0, 0, 0}, {1, 1, 0}}},
               {std::string("c"), 2, -5, {{0, 0, 0}, {1, 1, 0}}}}});
  ASSERT_TRUE(Load(w.Build())) << release.text;
  const CAnimCurve* c = g_AnimCurveManager.GetCurve(0);
  ASSERT_EQ(c->channelCount, 3);
  EXPECT_EQ(c->channels[0]->iterations, kAnimCurveMaxIterations);
  EXPECT_EQ(c->channels[1]->iterations, kAnimCurveMaxIterations);
  EXPECT_EQ(c->channels[2]->iterations, -5);  // sampled once per segment
  EXPECT_FLOAT_EQ(c->channels[0]->Evaluate(1.0f), 1.0f);
}

TEST_F(AnimCurveChunk, BadCountsAndOffsetsFailTheLoad) {
  DataFileWriter w;
  AddCurves(w);
  // Built once and kept intact; every case damages its own copy, so the failures can't mix.
  const auto good = w.Build();
  const size_t acrv = ChunkData(good, "ACRV");
  const uint32_t first = ReadU32(good, acrv + 8);
  // The chunk's length is stored in the word just before its data.
  const uint32_t chunkEnd = uint32_t(acrv + ReadU32(good, acrv - 4));
  // Each case overwrites one 32-bit word. The curve count 0x40000000 times 4 bytes per offset is
  // 2^32, which is 0 in 32 bits, so a check on a wrapped product would let it pass. The record at
  // chunkEnd - 4 starts inside the chunk but has room for only 4 of its 12 leading bytes.
  const struct {
    const char* what;
    size_t at;
    uint32_t value;
  } kCases[] = {
      {"curve count past the chunk", acrv + 4, 0x40000000u},
      {"curve offset of 0", acrv + 8, 0},
      {"curve record past the chunk", acrv + 12, chunkEnd - 4},
      {"curve record before the chunk", acrv + 8, 8},
      {"channel count past the chunk", first + 8, 0x01000000u},
      {"point count past the chunk", first + 12 + 12, 0x10000000u},
      {"channel name outside the file", first + 12, 0xFFFFFF00u},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    auto bytes = good;
    WriteU32(bytes, c.at, c.value);
    EXPECT_FALSE(Load(bytes));
    EXPECT_NE(release.text.find("Error loading game data"), std::string::npos) << release.text;
    // Clears the message so that the next case can't pass on this one's text, and the shutdown
    // drops whatever curves a failed load left.
    release.text.clear();
    Sequence_Shutdown();
  }
}

// The struct built-ins reach a property through its getter and setter, as
// the interpreter's member access does, and name the properties.
TEST_F(AnimCurveBuiltins, StructBuiltinsGoThroughTheProperties) {
  // Curves made by scripts come with files of the newer code format, whose
  // names the registry gives by their ids.
  const bool newFormat = g_NewCodeFormat;
  g_NewCodeFormat = true;
  RValue ch = CallBuiltinNamed("animcurve_channel_new");
  RValue p0 = CallBuiltinNamed("animcurve_point_new"), p1 = CallBuiltinNamed("animcurve_point_new");
  CallBuiltinNamed("variable_struct_set", {p0, S("value"), R(5)});
  CallBuiltinNamed("variable_struct_set", {p1, S("posx"), R(1)});
  CallBuiltinNamed("variable_struct_set", {p1, S("value"), R(5)});
  // Reads the field itself to show that the struct built-in went through the setter and didn't
  // just store a value under the name.
  EXPECT_EQ(static_cast<CCurvePoint*>(p0.pObj)->value, 5.0f);
  EXPECT_EQ(Num(CallBuiltinNamed("variable_struct_get", {p1, S("posx")})), 1.0);
  EXPECT_EQ(Num(CallBuiltinNamed("variable_struct_get", {p0, S("value")})), 5.0);
  RValue points;
  RValue_Init(&points);
  RefDynamicArrayOfRValue* a = Array_MakeIn(&points, nullptr);
  Array_Resize(a, 2);
  a->m_items[0] = p0;
  a->m_items[1] = p1;
  CallBuiltinNamed("variable_struct_set", {ch, S("points"), points});
  CallBuiltinNamed("variable_struct_set", {ch, S("name"), S("rise")});
  // Both points have the value 5, so the channel is flat and gives 5 at any position.
  EXPECT_FLOAT_EQ(float(Num(CallBuiltinNamed("animcurve_channel_evaluate", {ch, R(0.5)}))), 5.0f);
  RValue name = CallBuiltinNamed("variable_struct_get", {ch, S("name")});
  EXPECT_STREQ(RValue_GetString(&name), "rise");
  RValue_Clear(&name);
  // The property objects stay in place.
  EXPECT_TRUE(Property_IsPropertyValue(p0.pObj->FindValue("value")));
  RValue names = CallBuiltinNamed("variable_struct_get_names", {p0});
  ASSERT_EQ(names.Kind(), uint32_t(VALUE_ARRAY));
  std::vector<std::string> got;
  for (int32_t i = 0; i < names.pArray->m_length; ++i) got.push_back(RValue_GetString(&names.pArray->m_items[i]));
  // The order of the names isn't part of what is tested, so they are sorted before comparing. The
  // list must hold exactly these two, which leaves out the point's extra field.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"posx", "value"}));
  RValue_Clear(&names);
  a->m_items[0] = R(0);
  a->m_items[1] = R(0);
  RValue_Clear(&points);
  g_NewCodeFormat = newFormat;
}

}  // namespace
