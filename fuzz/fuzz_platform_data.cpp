// Fuzzes the readers of the game options, languages and asset tags chunks and
// of the achievement cache. An input that starts with "FORM" is a data file:
// the OPTN, LANG and TAGS readers each run over their chunk (the whole file
// when it has none), then the tables are walked and the tags queried. Any
// other input is the bytes of an achievement cache file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Files/Function/Qubo_Achievements.h"
#include "Files/Language/Language_Manager.h"
#include "Files/Option/Option_Main.h"
#include "Platform/GameData.h"
#include "Files/Tags/TagManager.h"
#include "Platform/MemoryManager.h"
#include "fuzz/FuzzSupport.h"

namespace {

size_t WalkText(const char* text) { return text ? std::strlen(text) : 0; }

void ReadDataFile(std::vector<uint8_t>& file, size_t size) {
  g_GameData = GameDataState{};
  g_GameData.data = file.data();
  g_GameData.size = size;
  volatile size_t sum = 0;

  fuzz::ChunkSpan span = fuzz::FindChunkOrWhole(file, size, "OPTN");
  if (Option_Load(file.data() + span.at, span.length, file.data())) {
    for (int32_t i = 0; i < g_GameOptions.ConstantCount; ++i)
      sum = sum + WalkText(g_GameOptions.ConstantNames[i]) + WalkText(g_GameOptions.ConstantValues[i]);
  }
  g_GameData.failed = false;

  span = fuzz::FindChunkOrWhole(file, size, "LANG");
  if (Language_Load(file.data() + span.at, span.length, file.data())) {
    const LanguageTable& t = g_LanguageTable;
    for (int32_t j = 0; j < t.EntryCount; ++j) sum = sum + WalkText(t.EntryKeys[j]);
    for (int32_t i = 0; i < t.LanguageCount; ++i) {
      sum = sum + WalkText(t.Languages[i].Name) + WalkText(t.Languages[i].Region);
      for (int32_t j = 0; j < t.EntryCount; ++j) sum = sum + WalkText(t.Languages[i].Texts[j]);
    }
  }
  g_GameData.failed = false;

  span = fuzz::FindChunkOrWhole(file, size, "TAGS");
  Tag_Load(file.data() + span.at, span.length, file.data());
  const char* query[] = {"enemy", "ui", ""};
  int32_t n = 0;
  MEM_FREE(Tag_GetAssetIds(query, -1, 3, &n));
  for (int32_t index = 0; index < 4; ++index) {
    const char* tags[] = {"enemy", "ui"};
    Tag_AssetHasTags(index, 1, tags, 2, index % 2 == 0);
    if (const TagList* list = Tag_GetTagsOfAsset(index, 1))
      for (int32_t i = 0; i < list->Count; ++i) sum = sum + WalkText(list->Tags[i]);
    const char* added[] = {"new", "enemy"};
    Tag_AddTags(index, 1, added, 2);
    const char* removed[] = {"ui"};
    Tag_RemoveTags(index, 1, removed, 1);
  }
  (void)sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceConsoles();
  if (size >= 4 && std::memcmp(data, "FORM", 4) == 0) {
    std::vector<uint8_t> file(data, data + size);
    ReadDataFile(file, size);
    Tag_Reset();
    Language_Free();
    Option_SetDefaults();
    g_GameData = GameDataState{};
  } else {
    Achievement_FreeAll();
    Achievement_ReadCache(data, size);
    volatile size_t sum = 0;
    for (const AchievementRequest* r = Achievement_List().head; r; r = r->next) sum = sum + std::strlen(r->text) + r->kind;
    (void)sum;
    Achievement_FreeAll();
  }
  return 0;
}
