// The seed corpora of the loader fuzz targets are written from the writer:
// each folder must hold exactly the bytes the seed builders give (set
// TESSARO_UPDATE_CORPUS=1 to rewrite them).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/SeedCorpus.h"
#include "tools/datafile/FuzzSeeds.h"

using namespace datafile;

TEST(FuzzSeeds, RoomAndObjectCorpora) {
  CheckSeedCorpus("fuzz_room", RoomSeeds());
  CheckSeedCorpus("fuzz_objt", ObjectSeeds());
}

TEST(FuzzSeeds, PathAndTimelineCorpus) { CheckSeedCorpus("fuzz_path_timeline", PathTimelineSeeds()); }

TEST(FuzzSeeds, AnimCurveCorpus) { CheckSeedCorpus("fuzz_acrv", AnimCurveSeeds()); }

TEST(FuzzSeeds, SequenceCorpus) { CheckSeedCorpus("fuzz_seqn", SequenceSeeds()); }

TEST(FuzzSeeds, StartupAndGameFileCorpora) {
  CheckSeedCorpus("fuzz_startup", StartupSeeds());
  CheckSeedCorpus("fuzz_game_file", StartupSeeds());
}

TEST(FuzzSeeds, AudioGroupCorpus) { CheckSeedCorpus("fuzz_audio_group", AudioGroupSeeds()); }

// The framing of the chunk targets: the first eight bytes give the chunk.
TEST(FuzzSeeds, FrameChunkPointsAtTheChunk) {
  std::vector<uint8_t> file = EveryChunkGame(17, 2);
  FrameChunk(file, "TMLN");
  uint32_t at = 0, length = 0;
  std::memcpy(&at, &file[0], 4);
  std::memcpy(&length, &file[4], 4);
  ASSERT_GE(at, 16u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[at - 8]), 4), "TMLN");
  uint32_t stored = 0;
  std::memcpy(&stored, &file[at - 4], 4);
  EXPECT_EQ(stored, length);
  std::vector<uint8_t> none = EveryChunkGame(17, 2);
  const std::vector<uint8_t> before = none;
  FrameChunk(none, "ZZZZ");
  EXPECT_EQ(none, before);
}
