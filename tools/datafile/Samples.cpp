/*
 * Builds small but complete data files in memory and returns them as pairs of a name and its
 * bytes. SampleFiles varies the header, the bytecode version and the chunks present, with WithCode
 * filling the code, function and variable tables. ScriptChunkSamples goes through ScriptSeed,
 * which builds a file, finds its script chunk and writes where it lies over the first eight bytes.
 * The malformed seeds are patched into the finished bytes after that, so the writer itself only
 * ever handles consistent records.
 */
#include "tools/datafile/Samples.h"

#include <cstring>
#include <memory>

#include "tools/datafile/DataFileWriter.h"
#include "tools/datafile/ScriptChunk.h"

namespace datafile {

namespace {

// The version decides three things here: the major number, the encoding of the call instruction
// and whether local names are added. Two code entries are added first, because the function and
// variable tables refer to them by index.
std::vector<uint8_t> WithCode(uint8_t version, bool objectLibrary) {
  DataFileWriter w;
  HeaderInfo h;
  h.bytecodeVersion = version;
  h.major = version >= 14 ? 2 : 1;
  h.optionFlags = objectLibrary ? (1u << 15) : 0;
  h.displayName = "Sample";
  h.roomOrder = {0, 1};
  w.Header(h);
  // Version 17 gives 0xD9020000 and version 14 gives 0xDF020000; the code below puts a second
  // word, 0, after each call.
  const uint32_t call = (version >= 15 ? 0xD9u : 0xDFu) << 24 | 2u << 16;
  const uint32_t push = 0xC0u << 24 | 5u << 16;
  w.Code().Add("tsl_Object_a_Step_0", {0x13000000u, push, 0xA0000000u, call, 0, push, 0xA0000000u});
  w.Code().Add("tsl_Script_scr_a", {call, 0, 0x41020000u, 7});
  // Each pair is a code entry and a word index in it: {0, 3} is the call in the first entry, {1,
  // 0} the one that opens the second. Changing the code words above means changing these pairs.
  w.Functions().Add("draw_text", {{0, 3}, {1, 0}});
  if (version >= 15) w.Functions().AddLocals("tsl_Script_scr_a", {"i", "j"});
  auto& vars = w.Variables();
  vars.SetCounts(1, 0, 2);
  // Words 1 and 5 of the first entry are its two pushes, so both refer to this variable.
  vars.Add("money", -1, 0, {{0, 1}, {0, 5}});
  vars.Add("stage", -5, 1);
  vars.Add("score", -1, -6);
  w.Globals({1});
  w.GameEnd({0});
  return w.Build();
}

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// A file with the scripts' chunk; its first eight bytes become the chunk's
// offset and size, and *entries gets the offset of the chunk's entry table.
std::vector<uint8_t> ScriptSeed(const ScriptChunkWriter& scripts, size_t* table = nullptr) {
  DataFileWriter w;
  w.Header(HeaderInfo{});
  w.AddChunk(std::make_unique<ScriptChunkWriter>(scripts));
  std::vector<uint8_t> b = w.Build();
  // The walk starts behind the eight-byte file header and steps over one tag, length and body at a
  // time; the bound keeps the eight bytes read here inside the buffer.
  for (size_t at = 8; at + 8 <= b.size();) {
    uint32_t length = 0;
    std::memcpy(&length, &b[at + 4], 4);
    if (std::memcmp(&b[at], "SCPT", 4) == 0) {
      PutU32(b, 0, static_cast<uint32_t>(at + 8));
      PutU32(b, 4, length);
      // The chunk body opens with the count word, so the offset table starts four bytes into it.
      if (table) *table = at + 8 + 4;
      break;
    }
    at += 8 + length;
  }
  return b;
}

}  // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> ScriptChunkSamples() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  ScriptChunkWriter two;
  two.Add("scr_move", 0);
  // The top bit is not part of the index, so this entry refers to code 1.
  two.Add("scr_score", 0x80000000u | 1);
  size_t table = 0;
  out.emplace_back("two_scripts", ScriptSeed(two, &table));
  {
    ScriptChunkWriter gaps;
    gaps.Add("scr_first", 3);
    gaps.AddEmpty();
    gaps.scripts.push_back(ScriptEntry{std::nullopt, 2});  // a script without a name
    out.emplace_back("empty_slot_and_nameless", ScriptSeed(gaps));
  }
  out.emplace_back("no_scripts", ScriptSeed(ScriptChunkWriter{}));
  {
    // The second entry's name points far past the end of the file.
    std::vector<uint8_t> b = ScriptSeed(two, &table);
    // Table slots hold offsets from the start of the file, so the second slot's value indexes the
    // buffer directly; the name is the entry's first word.
    uint32_t entry = 0;
    std::memcpy(&entry, &b[table + 4], 4);
    PutU32(b, entry, 0xFFFFFF00u);
    out.emplace_back("name_outside", b);
  }
  {
    // More scripts than the chunk has room for.
    std::vector<uint8_t> b = ScriptSeed(two, &table);
    // The word before the table is the count. At four bytes for each offset this count needs 2^32
    // bytes, which is 0 in 32-bit arithmetic.
    PutU32(b, table - 4, 0x40000000u);
    out.emplace_back("count_too_large", b);
  }
  return out;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleFiles() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  out.emplace_back("code_v17", WithCode(17, false));
  out.emplace_back("code_v17_objects", WithCode(17, true));
  out.emplace_back("code_v14", WithCode(14, false));
  {
    DataFileWriter w;
    HeaderInfo h;
    h.tag = "GEN7";
    h.bytecodeVersion = 7;
    h.roomOrder = {2};
    w.Header(h);
    w.AddRawChunk("DAFL", {});
    out.emplace_back("header_gen7", w.Build());
  }
  {
    DataFileWriter w;
    HeaderInfo h;
    h.bytecodeVersion = 12;
    w.Header(h);
    w.AddRawChunk("TPAG", {0, 0, 0, 0});
    w.AddRawChunk("NINE", {1, 0, 0, 0});
    w.AddRawChunk("ZZZZ", {1});
    out.emplace_back("unknown_chunk", w.Build());
  }
  return out;
}

}  // namespace datafile
