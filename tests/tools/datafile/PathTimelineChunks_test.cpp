// The PATH and TMLN writers: their bytes, and a full load of the written file
// that gives back every path and timeline as written.
#include <gtest/gtest.h>

#include <cstring>

#include "Files/Object/Event.h"
#include "Files/Path/Path_Main.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "tests/Files/Runner/DataFile_Support.h"
#include "tools/datafile/PathChunk.h"
#include "tools/datafile/TimelineChunk.h"

using namespace datafile;
using namespace datafile_test;

namespace {

float F32(const std::vector<uint8_t>& b, size_t at) {
  const uint32_t bits = ReadU32(b, at);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// The text a text reference points at; the writer keeps it as the body of a
// string record, so the word before it is its length.
std::string Text(const std::vector<uint8_t>& b, uint32_t offset) {
  const std::string text(reinterpret_cast<const char*>(&b[offset]));
  EXPECT_EQ(ReadU32(b, offset - 4), text.size());
  return text;
}

void AddSample(DataFileWriter& w) {
  w.Header(HeaderInfo{});
  auto& paths = w.AddChunk(std::make_unique<PathChunkWriter>());
  paths.Add({"pth_a", 1, 0, 3, {{1.5f, -2.0f, 100.0f}, {40.0f, 8.0f, 25.0f}, {80.0f, 80.0f, 60.0f}}});
  paths.AddEmpty();
  paths.Add({"pth_b", 0, 1, 4, {}});
  auto& timelines = w.AddChunk(std::make_unique<TimelineChunkWriter>());
  timelines.AddEmpty();
  timelines.Add({"tl_a", {{-2, 0}, {0, -1}, {30, 1}}});
}

}  // namespace

TEST(PathTimelineWriters, Layout) {
  DataFileWriter w;
  AddSample(w);
  const auto b = w.Build();

  const size_t path = ChunkData(b, "PATH");
  ASSERT_NE(path, 0u);
  ASSERT_EQ(ReadU32(b, path), 3u);
  EXPECT_EQ(ReadU32(b, path + 8), 0u);  // the empty slot
  const uint32_t a = ReadU32(b, path + 4);
  EXPECT_EQ(a, path + 16);
  EXPECT_EQ(Text(b, ReadU32(b, a)), "pth_a");
  EXPECT_EQ(ReadU32(b, a + 4), 1u);
  EXPECT_EQ(ReadU32(b, a + 8), 0u);
  EXPECT_EQ(ReadU32(b, a + 12), 3u);
  EXPECT_EQ(ReadU32(b, a + 16), 3u);
  EXPECT_EQ(F32(b, a + 20), 1.5f);
  EXPECT_EQ(F32(b, a + 24), -2.0f);
  EXPECT_EQ(F32(b, a + 40), 25.0f);
  EXPECT_EQ(F32(b, a + 52), 60.0f);
  EXPECT_EQ(ReadU32(b, path + 12), a + 20 + 36);  // records follow each other
  EXPECT_EQ(ReadU32(b, path - 4), 16u + 56u + 20u);  // chunk length

  const size_t tmln = ChunkData(b, "TMLN");
  ASSERT_NE(tmln, 0u);
  ASSERT_EQ(ReadU32(b, tmln), 2u);
  EXPECT_EQ(ReadU32(b, tmln + 4), 0u);
  const uint32_t t = ReadU32(b, tmln + 8);
  EXPECT_EQ(Text(b, ReadU32(b, t)), "tl_a");
  ASSERT_EQ(ReadU32(b, t + 4), 3u);
  EXPECT_EQ(static_cast<int32_t>(ReadU32(b, t + 8)), -2);
  EXPECT_EQ(ReadU32(b, t + 20), 0u);  // no code: no event record
  EXPECT_EQ(ReadU32(b, t + 24), 30u);
  const uint32_t event = ReadU32(b, t + 12);
  EXPECT_EQ(static_cast<int32_t>(ReadU32(b, event)), -2);  // subtype: the moment's time
  EXPECT_EQ(ReadU32(b, event + 4), 1u);                     // one action
  EXPECT_EQ(ReadU32(b, ReadU32(b, event + 8) + 32), 0u);    // its code id
  EXPECT_EQ(ReadU32(b, ReadU32(b, ReadU32(b, t + 28) + 8) + 32), 1u);
}

class PathTimelineRoundTrip : public GameDataTest {};

TEST_F(PathTimelineRoundTrip, FullLoadGivesBackWhatWasWritten) {
  DataFileWriter w;
  AddSample(w);
  ASSERT_TRUE(Load(w.Build())) << release.text;

  ASSERT_EQ(Path_Count(), 3);
  EXPECT_FALSE(Path_Exists(1));
  const CPath* a = Path_Data(Path_Find("pth_a"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetKind(), 1);
  EXPECT_FALSE(a->GetClosed());
  EXPECT_EQ(a->GetPrecision(), 3);
  ASSERT_EQ(a->GetNumber(), 3);
  EXPECT_EQ(a->GetPoint(0)->x, 1.5f);
  EXPECT_EQ(a->GetPoint(0)->y, -2.0f);
  EXPECT_EQ(a->GetPoint(1)->speed, 25.0f);
  EXPECT_EQ(a->GetPoint(2)->y, 80.0f);
  EXPECT_GT(a->GetLength(), 0.0f);
  const CPath* p = Path_Data(2);
  EXPECT_STREQ(Path_Name(2), "pth_b");
  EXPECT_TRUE(p->GetClosed());
  EXPECT_EQ(p->GetNumber(), 0);

  ASSERT_EQ(TimeLine_Count(), 2);
  EXPECT_FALSE(TimeLine_Exists(0));
  EXPECT_EQ(TimeLine_Find("tl_a"), 1);
  const CTimeLine* t = TimeLine_Data(1);
  ASSERT_EQ(t->GetCount(), 3);
  EXPECT_EQ(t->GetTime(0), -2);
  EXPECT_EQ(t->GetTime(2), 30);
  EXPECT_EQ(TimeLine_EntryEvent(t->GetEvent(0))->m_codeId, 0);
  EXPECT_EQ(t->GetEvent(1), 0u);
  EXPECT_EQ(TimeLine_EntryEvent(t->GetEvent(2))->m_codeId, 1);

  // A second full pass empties and refills both tables; the shutdown frees them.
  Path_Add();
  TimeLine_Add();
  ASSERT_TRUE(GameData_ProcessChunks(file.data(), file.size()));
  EXPECT_EQ(Path_Count(), 3);
  EXPECT_EQ(TimeLine_Count(), 2);
  GameData_Free();
  EXPECT_EQ(Path_Count(), 0);
  EXPECT_EQ(TimeLine_Count(), 0);
}

TEST_F(PathTimelineRoundTrip, MalformedChunkFailsTheLoad) {
  DataFileWriter w;
  AddSample(w);
  auto bytes = w.Build();
  const size_t tmln = ChunkData(bytes, "TMLN");
  WriteU32(bytes, ReadU32(bytes, tmln + 8) + 4, 0x10000000u);  // moment count past the file
  EXPECT_FALSE(Load(bytes));
  EXPECT_NE(release.text.find("timeline 1"), std::string::npos) << release.text;
}
