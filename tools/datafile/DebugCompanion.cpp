/*
 * Builds the companion in a single buffer that starts at the container tag, so the buffer size at
 * any moment is the absolute offset to store. Lengths and offset lists are first written as zeros
 * and set once the data behind them is in place.
 */
#include "tools/datafile/DebugCompanion.h"

#include <cstring>

namespace datafile {

namespace {

// Copies the value in the host's byte order, as SetU32 does.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t b[4];
  std::memcpy(b, &v, 4);
  out.insert(out.end(), b, b + 4);
}
void SetU32(std::vector<uint8_t>& out, size_t at, uint32_t v) { std::memcpy(out.data() + at, &v, 4); }
void Pad(std::vector<uint8_t>& out) {
  while (out.size() % 4) out.push_back(0);
}

// Starts a chunk: its tag and a length patched by EndChunk.
size_t BeginChunk(std::vector<uint8_t>& out, const char* tag) {
  out.insert(out.end(), tag, tag + 4);
  PutU32(out, 0);
  return out.size();
}
void EndChunk(std::vector<uint8_t>& out, size_t data) {
  // Padding comes before the length is taken, so the length includes it.
  Pad(out);
  SetU32(out, data - 4, uint32_t(out.size() - data));
}

// With data at 100, the names "ab" and "c" start at 112 and 115; the end at 117 is padded to 120,
// giving a length of 20.
void NameList(std::vector<uint8_t>& out, const char* tag, const std::vector<std::string>& names) {
  const size_t data = BeginChunk(out, tag);
  PutU32(out, uint32_t(names.size()));
  const size_t list = out.size();
  for (size_t i = 0; i < names.size(); ++i) PutU32(out, 0);
  for (size_t i = 0; i < names.size(); ++i) {
    SetU32(out, list + 4 * i, uint32_t(out.size()));
    out.insert(out.end(), names[i].begin(), names[i].end());
    out.push_back(0);
  }
  EndChunk(out, data);
}

}  // namespace

std::vector<uint8_t> WriteDebugCompanion(const DebugCompanionDef& def) {
  std::vector<uint8_t> out;
  out.reserve(64);
  for (char c : {'F', 'O', 'R', 'M'}) out.push_back(static_cast<uint8_t>(c));
  PutU32(out, 0);
  const size_t dbgi = BeginChunk(out, "DBGI");
  PutU32(out, uint32_t(def.slots.size()));
  for (int32_t s : def.slots) PutU32(out, uint32_t(s));
  PutU32(out, uint32_t(def.records.size()));
  const size_t offsets = out.size();
  for (size_t i = 0; i < def.records.size(); ++i) PutU32(out, 0);
  for (size_t i = 0; i < def.records.size(); ++i) {
    const DebugRecordDef& r = def.records[i];
    SetU32(out, offsets + 4 * i, uint32_t(out.size()));
    // Counts words, not rows: three rows give 6.
    PutU32(out, uint32_t(r.rows.size() * 2));
    for (const auto& [offset, position] : r.rows) {
      PutU32(out, uint32_t(offset));
      PutU32(out, uint32_t(position));
    }
    // The source length is in bytes and leaves out the padding that follows.
    PutU32(out, uint32_t(r.source.size()));
    out.insert(out.end(), r.source.begin(), r.source.end());
    Pad(out);
  }
  EndChunk(out, dbgi);
  if (!def.scripts.empty()) NameList(out, "SCPT", def.scripts);
  if (!def.instances.empty()) NameList(out, "INST", def.instances);
  // Has to come last, when the total size is known.
  SetU32(out, 4, uint32_t(out.size() - 8));
  return out;
}

}  // namespace datafile
