/*
 * Builds a small set of named byte buffers that exercise the options, language, tag and
 * achievement cache formats. Two are complete data files assembled from chunk writers, one for
 * each options layout; the third is a bare record stream without any chunk container. Chunks are
 * filled through the reference returned when they are added, and this has to be finished before
 * the file is built.
 */
#include "tools/datafile/PlatformSamples.h"

#include "tools/datafile/DataFileWriter.h"
#include "tools/datafile/LanguageChunk.h"
#include "tools/datafile/OptionsChunk.h"
#include "tools/datafile/TagsChunk.h"

namespace datafile {

std::vector<uint8_t> AchievementCacheBytes(const std::vector<AchievementCacheRecord>& records) {
  std::vector<uint8_t> out;
  auto u32 = [&out](uint32_t v) {
    // Emits the lowest byte first whatever the host's byte order: 42 becomes 2A 00 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  for (const AchievementCacheRecord& r : records) {
    u32(r.kind);
    out.insert(out.end(), r.text.begin(), r.text.end());
    // The zero byte ends the text, as no length is stored. The record {1, "ach_first", 42} takes 4
    // + 9 + 1 + 4 = 18 bytes.
    out.push_back(0);
    u32(r.value);
  }
  return out;
}

namespace {

void AddLanguages(DataFileWriter& w) {
  auto& lang = w.AddChunk(std::make_unique<LanguageChunkWriter>());
  lang.keys = {"hello", "bye"};
  lang.languages.push_back({"English", "GB", {"Hello", "Bye"}});
  // Covers absent texts: no region, and no translation for the second key.
  lang.languages.push_back({"Deutsch", std::nullopt, {"Hallo", std::nullopt}});
}

void AddTags(DataFileWriter& w, uint32_t version) {
  auto& tags = w.AddChunk(std::make_unique<TagsChunkWriter>());
  tags.version = version;
  tags.tags = {"enemy", "ui"};
  // The last asset uses a tag that is not in the tag list above.
  tags.assets = {{1, 1, {"enemy"}}, {2, 1, {"ui", "enemy"}}, {0, 0, {"boss"}}};
}

}  // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> PlatformSampleFiles() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  {
    DataFileWriter w;
    auto& options = w.AddChunk(std::make_unique<OptionsChunkWriter>());
    // The four bits combine to 0x200214.
    options.flags = 1u << 2 | 1u << 4 | 1u << 9 | 1u << 21;
    options.AddConstant("@@SleepMargin", "4");
    options.AddConstant("@@DrawColour", "0xFF00FF");
    options.AddConstant("VersionMajor", "3");
    options.AddConstant("START", std::nullopt);
    AddLanguages(w);
    AddTags(w, 1);
    out.emplace_back("options_languages_tags", w.Build());
  }
  {
    DataFileWriter w;
    auto& options = w.AddChunk(std::make_unique<OptionsChunkWriter>());
    options.flagWordLayout = false;
    // The first word tells the layouts apart, so it must not be negative when read as signed.
    options.words[0] = 1;
    options.words[4] = 1;
    options.AddConstant("VersionMinor", "12");
    AddTags(w, 2);
    out.emplace_back("dword_options_tags_v2", w.Build());
  }
  out.emplace_back("achievement_cache",
                   AchievementCacheBytes({{1, "ach_first", 42}, {2, "board", 0x3F000000u}, {7, "", 0xDEADBEEFu}}));
  return out;
}

}  // namespace datafile
