// The high-score table and its file "hiscore.dat": "HISC", the file's total
// length, then ten records {u32 name length, the name's bytes padded with
// 0xF0 to a multiple of 4, i32 score}, little-endian.
#include <cstdio>
#include <cstring>
#include <string>

#include "Files/IO/FileAccess.h"
#include "Files/Option/HighScore.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr const char* kFileName = "hiscore.dat";

struct Entry {
  std::string name;
  bool hasName = false;
  int32_t score = 0;
};

struct Table {
  Entry entries[HIGHSCORE_COUNT];
  bool changed = false;
  std::string defaultName = "<nobody>";
  HighScoreDisplay display;
};

Table& TheTable() {
  static Table* table = new Table();  // lives to the end: shutdown saves it
  return *table;
}

uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutU32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(char((v >> (8 * i)) & 0xFF));
}

}  // namespace

void HighScore_Init() { HighScore_Clear(); }

void HighScore_Clear() {
  Table& t = TheTable();
  for (Entry& e : t.entries) {
    e.name = t.defaultName;
    e.hasName = true;
    e.score = 0;
  }
}

void HighScore_Add(const char* name, int32_t score) {
  Table& t = TheTable();
  int32_t at = 0;
  while (at < HIGHSCORE_COUNT && t.entries[at].score >= score) ++at;
  if (at == HIGHSCORE_COUNT) return;
  for (int32_t i = HIGHSCORE_COUNT - 1; i > at; --i) t.entries[i] = t.entries[i - 1];
  t.entries[at].name = name ? name : "";
  t.entries[at].hasName = name != nullptr;
  t.entries[at].score = score;
  t.changed = true;
}

const char* HighScore_GetName(int32_t position) {
  if (position < 1 || position > HIGHSCORE_COUNT) return nullptr;
  const Entry& e = TheTable().entries[position - 1];
  return e.hasName ? e.name.c_str() : nullptr;
}

int32_t HighScore_GetScore(int32_t position) {
  if (position < 1 || position > HIGHSCORE_COUNT) return 0;
  return TheTable().entries[position - 1].score;
}

bool HighScore_Changed() { return TheTable().changed; }

void HighScore_ReadBytes(const uint8_t* bytes, size_t size) {
  Table& t = TheTable();
  if (!bytes || size < 8 || std::memcmp(bytes, "HISC", 4) != 0 || ReadU32(bytes + 4) > size) return;
  size_t pos = 8;
  for (Entry& e : t.entries) {
    e.name.clear();
    e.hasName = false;
    // A record cut off by the file's end ends the reading: what is whole stays.
    if (size - pos < 4) break;
    const uint32_t length = ReadU32(bytes + pos);
    if (length > HIGHSCORE_MAX_NAME) break;
    const size_t padded = (size_t(length) + 3) & ~size_t(3);
    if (size - pos - 4 < padded + 4) break;
    pos += 4;
    if (length > 0) {
      e.name.assign(reinterpret_cast<const char*>(bytes + pos), length);
      e.hasName = true;
    }
    pos += padded;
    e.score = int32_t(ReadU32(bytes + pos));
    pos += 4;
  }
  t.changed = false;
}

void HighScore_ReadFile(const char* path) {
  size_t size = 0;
  char* bytes = File_ReadWholeUtf8(path, &size);
  if (!bytes) return;
  HighScore_ReadBytes(reinterpret_cast<const uint8_t*>(bytes), size);
  MEM_FREE(bytes);
}

void HighScore_WriteFile(const char* path) {
  Table& t = TheTable();
  std::string out = "HISC";
  PutU32(&out, 0);
  for (const Entry& e : t.entries) {
    const uint32_t length = e.hasName ? uint32_t(e.name.size()) : 0;
    PutU32(&out, length);
    if (length > 0) {
      out += e.name;
      out.append((4 - length % 4) % 4, char(0xF0));
      PutU32(&out, uint32_t(e.score));
    } else {
      PutU32(&out, 0);  // an entry without a name is written with score 0
    }
  }
  const uint32_t total = uint32_t(out.size());
  for (int i = 0; i < 4; ++i) out[4 + i] = char((total >> (8 * i)) & 0xFF);
  // A table that could not be written stays changed: the next save tries again.
  if (File_WriteWholeUtf8(path, out.data(), out.size())) t.changed = false;
}

void HighScore_Load() {
  if (File_SaveFolder().empty()) return;  // no save area (tools and tests)
  char path[1024];
  if (File_SavePath(path, sizeof path, kFileName) != 0 || !path[0]) return;
  HighScore_ReadFile(path);
}

void HighScore_Save() {
  if (!TheTable().changed || File_SaveFolder().empty()) return;
  char path[1024];
  if (File_SavePath(path, sizeof path, kFileName) != 0 || !path[0]) return;
  HighScore_WriteFile(path);
}

void HighScore_SetDefaultName(const char* name) { TheTable().defaultName = name ? name : ""; }

HighScoreDisplay& HighScore_Display() { return TheTable().display; }

void HighScore_Free() {
  Table& t = TheTable();
  t = Table();
}
