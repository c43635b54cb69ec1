// The profiler on a scripted clock: the idle profiler, the call-path tree and
// its overhead accounting, the frame samples, the debugger block and the dump.
#include "Files/Debug/Profiler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Files/Buffer/IBuffer.h"
#include "Platform/Timing.h"

namespace {

int64_t s_clock = 1000;
int64_t s_tick = 0;  // added after every reading (the profiler's own cost)
int64_t Clock() {
  const int64_t now = s_clock;
  s_clock += s_tick;
  return now;
}

class Profiler : public ::testing::Test {
 protected:
  void SetUp() override {
    s_clock = 1000;
    s_tick = 0;
    Timing_SetBackend(Clock, nullptr);
  }
  void TearDown() override {
    CProfiler::Free();
    Timing_SetBackend(nullptr, nullptr);
  }
  static void Section(int32_t kind, int32_t id, int64_t inside) {
    CProfiler::Enter(kind, id);
    s_clock += inside;
    CProfiler::Exit();
  }
};

int32_t ReadS32(IBuffer& b) {
  RValue v;
  b.Read(BUFFER_S32, &v);
  return RValue_ToInt32(&v);
}
float ReadF32(IBuffer& b) {
  RValue v;
  b.Read(BUFFER_F32, &v);
  return float(v.val);
}

TEST_F(Profiler, WithoutDebuggerOrDumpNothingIsMeasured) {
  CProfiler::Init(nullptr, 0);
  CProfiler::BeginFrame();
  EXPECT_FALSE(g_ProfilerActive);
  CProfiler::EndFrame();
  EXPECT_EQ(CProfiler::NodeCount(), 1);
  EXPECT_EQ(CProfiler::SampleCount(), 0);
}

TEST_F(Profiler, SameSectionUnderTwoParentsGivesTwoNodesAndTheOverheadIsTakenOff) {
  CProfiler::Init(nullptr, 0);
  CProfiler::SetEnabled(true);
  CProfiler::BeginFrame();
  ASSERT_TRUE(g_ProfilerActive);
  s_tick = 1;  // every clock reading costs a microsecond
  for (int script : {5, 6}) {
    CProfiler::Enter(PROFILE_CODE, script);
    s_clock += 100;
    Section(PROFILE_BUILTIN, 7, 40);
    CProfiler::Exit();
  }
  Section(PROFILE_CODE, 5, 10);  // found again under the root
  s_tick = 0;
  EXPECT_EQ(CProfiler::StackDepth(), 0);
  CProfiler::EndFrame();
  ASSERT_EQ(CProfiler::NodeCount(), 5);
  // root -> code 5 -> built-in 7, code 6 -> built-in 7; siblings in creation order.
  const ProfilerNode* root = CProfiler::Node(0);
  EXPECT_EQ(root->firstChild, 1);
  const ProfilerNode* code5 = CProfiler::Node(1);
  EXPECT_EQ(code5->nextSibling, 3);
  EXPECT_EQ(code5->firstChild, 2);
  EXPECT_EQ(code5->calls, 2u);
  EXPECT_EQ(CProfiler::Node(3)->firstChild, 4);
  EXPECT_EQ(CProfiler::Node(2)->calls, 1u);
  EXPECT_EQ(CProfiler::Node(4)->calls, 1u);
  EXPECT_EQ(CProfiler::Node(2)->key, CProfiler::Node(4)->key);
  // Each reading costs 1 us. A section holds its own time plus the tick after
  // its start reading and that of its Exit; the outer one (100 us of its own)
  // also holds the inner section's 41 but not the inner Enter's bookkeeping.
  EXPECT_EQ(CProfiler::Node(2)->totalTime, 41u);
  EXPECT_EQ(CProfiler::Node(4)->totalTime, 41u);
  EXPECT_EQ(CProfiler::Node(3)->totalTime, 100u + 41u + 2u);
}

TEST_F(Profiler, SamplesHoldOneRecordPerFrame) {
  CProfiler::Init(nullptr, 0);
  CProfiler::SetEnabled(true);
  CProfiler::BeginFrame();
  CProfiler::EndFrame();
  // A tree of only the root: frame time, step time, N = 1 and no node records.
  ASSERT_EQ(CProfiler::SampleCount(), 3);
  EXPECT_EQ(CProfiler::Samples()[2], 1);

  CProfiler::BeginFrame();
  CProfiler::BeginStep();
  Section(PROFILE_ENGINE, PROF_HandleStep, 25);
  s_clock += 5;
  CProfiler::EndStep();
  s_clock += 20;
  CProfiler::EndFrame();
  ASSERT_EQ(CProfiler::SampleCount(), 3 + 3 + 3 * 3);
  const int32_t* s = CProfiler::Samples() + 3;
  EXPECT_EQ(s[0], 50);  // frame
  EXPECT_EQ(s[1], 30);  // step
  EXPECT_EQ(s[2], 3);
  EXPECT_EQ(s[3], 0);                                    // root key
  EXPECT_EQ(uint32_t(s[5]), 0xFFFF0001u);                // no sibling, first child 1
  EXPECT_EQ(s[6], PROF_DoAStep + PROFILE_ENGINE * 100000);  // the wire key
  EXPECT_EQ(s[7], 30);
  EXPECT_EQ(s[9], PROF_HandleStep + 600000);
  EXPECT_EQ(s[10], 25);
  EXPECT_EQ(uint32_t(s[11]), 0xFFFFFFFFu);
  EXPECT_EQ(CProfiler::Node(1)->frameTime, 0u);  // reset for the next frame
}

TEST_F(Profiler, DebuggerBlockMidFrameIsOneZeroAndResetsNothing) {
  CProfiler::Init(nullptr, 0);
  CProfiler::SetEnabled(true);
  Buffer_Standard before(64, BUFFER_GROW, 1);
  CProfiler::WriteToBuffer(&before);  // no frame yet
  EXPECT_EQ(before.m_UsedSize, 4);

  CProfiler::BeginFrame();
  Section(PROFILE_ENGINE, PROF_DrawRoom, 10);
  CProfiler::EndFrame();
  CProfiler::BeginFrame();
  Buffer_Standard mid(64, BUFFER_GROW, 1);
  CProfiler::WriteToBuffer(&mid);
  EXPECT_EQ(mid.m_UsedSize, 4);
  mid.Seek(BUFFER_SEEK_START, 0);
  EXPECT_EQ(ReadS32(mid), 0);
  Section(PROFILE_ENGINE, PROF_DrawRoom, 10);
  s_clock += 1990;
  CProfiler::EndFrame();
  EXPECT_EQ(CProfiler::NodeCount(), 2);

  Buffer_Standard block(64, BUFFER_GROW, 1);
  CProfiler::WriteToBuffer(&block);
  block.Seek(BUFFER_SEEK_START, 0);
  EXPECT_EQ(ReadS32(block), 2);                // frames
  EXPECT_FLOAT_EQ(ReadF32(block), 2.01f);      // total frame ms
  EXPECT_FLOAT_EQ(ReadF32(block), 0.0f);       // step ms
  EXPECT_FLOAT_EQ(ReadF32(block), 0.01f);      // wall ms between the frame starts
  ASSERT_EQ(ReadS32(block), 2);                // nodes
  EXPECT_EQ(ReadS32(block), 0);                // root: key, calls, time, child, sibling
  EXPECT_EQ(ReadS32(block), 0);
  EXPECT_EQ(ReadS32(block), 0);
  EXPECT_EQ(ReadS32(block), 1);
  EXPECT_EQ(ReadS32(block), -1);
  EXPECT_EQ(ReadS32(block), 600012);
  EXPECT_EQ(ReadS32(block), 2);
  EXPECT_EQ(ReadS32(block), 20);
  EXPECT_EQ(ReadS32(block), -1);
  EXPECT_EQ(ReadS32(block), -1);
  EXPECT_EQ(ReadS32(block), 1);  // samples follow: two frames of 3 + 2 x 3 words
  EXPECT_EQ(block.m_UsedSize, 4 * (5 + 10 + 1 + 18));
  EXPECT_EQ(CProfiler::SampleCount(), 0);
  EXPECT_EQ(CProfiler::NodeCount(), 1);  // reset after the block
}

TEST_F(Profiler, PausingStopsMeasuringAtTheNextFrameAndKeepsTheTree) {
  CProfiler::Init(nullptr, 0);
  CProfiler::SetEnabled(true);
  CProfiler::BeginFrame();
  Section(PROFILE_ENGINE, PROF_SoundTick, 5);
  CProfiler::SetPaused(true);
  EXPECT_FALSE(g_ProfilerActive);
  CProfiler::EndFrame();
  CProfiler::BeginFrame();
  EXPECT_FALSE(g_ProfilerActive);
  EXPECT_EQ(CProfiler::NodeCount(), 2);
  CProfiler::SetPaused(false);
  CProfiler::BeginFrame();
  EXPECT_TRUE(g_ProfilerActive);
}

TEST_F(Profiler, DumpSumsASectionReachedAlongTwoPaths) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "tessaro_profile_dump.txt";
  std::filesystem::remove(file);
  CProfiler::Init(file.c_str(), 5);
  EXPECT_STREQ(CProfiler::DumpFileName(), file.c_str());
  CProfiler::BeginFrame();  // dumping switches profiling on from the first frame
  ASSERT_TRUE(g_ProfilerActive);
  for (int script : {1, 2}) {
    CProfiler::Enter(PROFILE_CODE, 900000 + script);
    Section(PROFILE_ENGINE, PROF_SoundTick, 1000);
    Section(PROFILE_BUILTIN, 0x0FFFFFF, 10);
    CProfiler::Exit();
  }
  s_clock += 2000;
  CProfiler::EndFrame();
  EXPECT_FALSE(std::filesystem::exists(file));  // the first check only starts the interval
  CProfiler::BeginFrame();
  s_clock += 5000001;
  CProfiler::EndFrame();
  ASSERT_TRUE(std::filesystem::exists(file));

  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  const std::string dump = text.str();
  EXPECT_NE(dump.find("Frame Count:                   2\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("\n\nCALL"), std::string::npos) << dump;
  size_t lines = 0;
  for (size_t at = dump.find("[SoundTick]"); at != std::string::npos; at = dump.find("[SoundTick]", at + 1)) ++lines;
  EXPECT_EQ(lines, 1u);
  char expected[128];
  std::snprintf(expected, sizeof expected, "%-50s %-12.3f %-12.3f %.3f", "[SoundTick]", 1.0, 1.0, 1.0);
  EXPECT_NE(dump.find(expected), std::string::npos) << dump;
  // Unknown code entries and built-ins print "<?>"; the largest total comes first.
  EXPECT_LT(dump.find("[SoundTick]"), dump.find("<?>"));
  std::filesystem::remove(file);
}

}  // namespace
