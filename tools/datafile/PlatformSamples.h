// Sample inputs of the platform data readers, built with the writer: the seed
// corpus of the fuzz target of the options, languages, asset tags and
// achievement cache readers.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace datafile {

// (file name, bytes) of every sample.
std::vector<std::pair<std::string, std::vector<uint8_t>>> PlatformSampleFiles();

// The bytes of an achievement cache holding these records {kind, text, value}.
struct AchievementCacheRecord {
  uint32_t kind;
  std::string text;
  uint32_t value;
};
std::vector<uint8_t> AchievementCacheBytes(const std::vector<AchievementCacheRecord>& records);

}  // namespace datafile
