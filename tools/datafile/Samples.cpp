#include "tools/datafile/Samples.h"

#include "tools/datafile/DataFileWriter.h"

namespace datafile {

namespace {

std::vector<uint8_t> WithCode(uint8_t version, bool objectLibrary) {
  DataFileWriter w;
  HeaderInfo h;
  h.bytecodeVersion = version;
  h.major = version >= 14 ? 2 : 1;
  h.optionFlags = objectLibrary ? (1u << 15) : 0;
  h.displayName = "Sample";
  h.roomOrder = {0, 1};
  w.Header(h);
  const uint32_t call = (version >= 15 ? 0xD9u : 0xDFu) << 24 | 2u << 16;
  const uint32_t push = 0xC0u << 24 | 5u << 16;
  w.Code().Add("tsl_Object_a_Step_0", {0x13000000u, push, 0xA0000000u, call, 0, push, 0xA0000000u});
  w.Code().Add("tsl_Script_scr_a", {call, 0, 0x41020000u, 7});
  w.Functions().Add("draw_text", {{0, 3}, {1, 0}});
  if (version >= 15) w.Functions().AddLocals("tsl_Script_scr_a", {"i", "j"});
  auto& vars = w.Variables();
  vars.SetCounts(1, 0, 2);
  vars.Add("money", -1, 0, {{0, 1}, {0, 5}});
  vars.Add("stage", -5, 1);
  vars.Add("score", -1, -6);
  w.Globals({1});
  w.GameEnd({0});
  return w.Build();
}

}  // namespace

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
