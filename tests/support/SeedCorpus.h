// The seed corpus of a fuzz target is written from code: each test that owns
// one compares fuzz/corpus/<target>/ with the inputs it builds, and rewrites
// the folder when TESSARO_UPDATE_CORPUS is set.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

// Each input must stay under maxBytes, so that the corpus stays small.
inline void CheckSeedCorpus(const char* target, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& inputs,
                            size_t maxBytes = 8192) {
  const char* env = std::getenv("TESSARO_SOURCE_DIR");
  const std::filesystem::path src = env ? std::filesystem::path(env) : std::filesystem::path(TESSARO_SOURCE_DIR);
  const std::filesystem::path dir = src / "fuzz/corpus" / target;
  const bool update = std::getenv("TESSARO_UPDATE_CORPUS") != nullptr;
  if (update) std::filesystem::create_directories(dir);
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus folder at " << dir;
  for (const auto& [name, bytes] : inputs) {
    SCOPED_TRACE(std::string(target) + "/" + name);
    EXPECT_LT(bytes.size(), maxBytes);
    const auto path = dir / name;
    if (update) {
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(saved, bytes) << "rewrite the corpus with TESSARO_UPDATE_CORPUS=1";
  }
}
