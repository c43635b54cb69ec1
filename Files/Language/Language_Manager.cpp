// The language table and the LANG chunk reader.
#include "Files/Language/Language_Manager.h"

#include "Platform/GameData.h"
#include "Platform/ByteRead.h"
#include "Platform/MemoryManager.h"

// Loads the localised texts into one global table that owns its arrays but not the strings they
// point to. Language_Load empties the old table, checks the size of the whole chunk, then moves
// one cursor through the keys and each language in turn. If any text fails to resolve, it calls
// Language_Free, so callers do not see a half-filled table.
LanguageTable g_LanguageTable;

void Language_Free() {
  LanguageTable& t = g_LanguageTable;
  for (int32_t i = 0; i < t.LanguageCount; ++i) MEM_FREE(t.Languages[i].Texts);
  MEM_FREE(t.Languages);
  MEM_FREE(t.EntryKeys);
  t = LanguageTable{};
}

namespace {

bool TextAt(const uint8_t* word, const char** out) { return GameData_Text(Bytes_U32(word), out); }

}  // namespace

bool Language_Load(uint8_t* chunk, uint32_t length, uint8_t*) {
  Language_Free();
  if (length < 12) return GameData_Fail("the LANG chunk is too short for its counts");
  const int32_t languages = Bytes_I32(chunk + 4);
  const int32_t entries = Bytes_I32(chunk + 8);
  // Returning here also keeps the unsigned size sum below to positive counts.
  if (languages < 1 || entries < 1) return true;
  // 12 + 4N for the keys, then N + 2 words per language.
  const uint64_t needed = 12 + 4 * uint64_t(entries) + 4 * (uint64_t(entries) + 2) * uint64_t(languages);
  // For 2 languages of 3 entries the sum is 12 + 12 + 4 * 5 * 2 = 64 bytes.
  if (needed > length)
    return GameData_Fail("the LANG chunk's %d languages of %d entries do not fit the chunk", languages, entries);

  LanguageTable& t = g_LanguageTable;
  t.EntryKeys = static_cast<const char**>(MEM_ALLOC_CLEAR(sizeof(char*) * size_t(entries)));
  t.Languages = static_cast<LanguageRecord*>(MEM_ALLOC_CLEAR(sizeof(LanguageRecord) * size_t(languages)));
  t.EntryCount = entries;
  // The counts go in before any text is read, because Language_Free loops over LanguageCount when
  // a later step fails.
  t.LanguageCount = languages;
  const uint8_t* at = chunk + 12;
  for (int32_t j = 0; j < entries; ++j, at += 4) {
    if (!TextAt(at, &t.EntryKeys[j])) {
      Language_Free();
      return GameData_Fail("the key of language entry %d lies outside the file", j);
    }
  }
  for (int32_t i = 0; i < languages; ++i) {
    LanguageRecord& l = t.Languages[i];
    l.Texts = static_cast<const char**>(MEM_ALLOC_CLEAR(sizeof(char*) * size_t(entries)));
    bool ok = TextAt(at, &l.Name) && TextAt(at + 4, &l.Region);
    at += 8;
    for (int32_t j = 0; ok && j < entries; ++j, at += 4) ok = TextAt(at, &l.Texts[j]);
    if (!ok) {
      Language_Free();
      return GameData_Fail("a text of language %d lies outside the file", i);
    }
  }
  t.CurrentLanguage = 0;
  return true;
}
