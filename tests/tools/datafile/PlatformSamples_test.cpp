// The seed corpus of the platform data readers' fuzz target is written from
// the samples; set TESSARO_UPDATE_CORPUS=1 to rewrite it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tools/datafile/DataFileWriter.h"
#include "tools/datafile/PlatformSamples.h"

using namespace datafile;

TEST(PlatformSamples, SeedCorpusMatchesTheSamples) {
  const char* env = std::getenv("TESSARO_SOURCE_DIR");
  const std::filesystem::path src =
      env ? std::filesystem::path(env) : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path();
  const std::filesystem::path dir = src / "fuzz/corpus/fuzz_platform_data";
  const bool update = std::getenv("TESSARO_UPDATE_CORPUS") != nullptr;
  if (!update && !std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus folder at " << dir;
  for (const auto& [name, bytes] : PlatformSampleFiles()) {
    SCOPED_TRACE(name);
    EXPECT_LT(bytes.size(), 4096u);
    const auto path = dir / name;
    if (update) {
      std::filesystem::create_directories(dir);
      ASSERT_TRUE(WriteFile(path.string(), bytes));
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(saved, bytes);
  }
}
