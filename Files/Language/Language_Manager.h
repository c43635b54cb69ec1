// The game's table of localised texts (the LANG chunk): the entry keys and,
// for each language, its name, region and one text per entry. The texts stay
// in the loaded data file; the table holds pointers to them. Loaded and kept:
// no built-in reads it.
#pragma once

#include <cstdint>

struct LanguageRecord {
  const char* Name;    // null when the chunk gives no text
  const char* Region;
  const char** Texts;  // EntryCount texts, in entry order
};

struct LanguageTable {
  int32_t LanguageCount = 0;
  int32_t EntryCount = 0;
  const char** EntryKeys = nullptr;
  LanguageRecord* Languages = nullptr;
  int32_t CurrentLanguage = -1;  // 0 once a table with a language and an entry was read
};
extern LanguageTable g_LanguageTable;

// Reads the LANG chunk into the table (replacing the previous one). A count
// below 1 leaves an empty table. False, with the failure reported through
// GameData_Fail, when the chunk does not hold what it counts or a text lies
// outside the file; the table is then empty.
bool Language_Load(uint8_t* chunk, uint32_t length, uint8_t* data);
// Empties the table (a new pass over the data file, or shutdown).
void Language_Free();
