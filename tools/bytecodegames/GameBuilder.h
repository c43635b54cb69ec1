// The builder of the bytecode-only games: code entries assembled from
// readable instruction lists, with built-in calls, variables and texts
// resolved by name, the older encoding on request; scripts, objects and the
// room; and the pieces of programs the games are written with.
#pragma once

#include <cctype>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tools/bytecodegames/Games.h"
#include "tools/datafile/Assembler.h"
#include "tools/datafile/DataFileWriter.h"
#include "tools/datafile/ObjectChunk.h"
#include "tools/datafile/RoomChunk.h"
#include "tools/datafile/ScriptChunk.h"

namespace bytecodegames {

// Built-in calls are written "call $name argc" and strings "push.s "text"";
// both are resolved when the game is built.
constexpr uint32_t kFirstPlaceholder = 0x7A000000u;
// Variables are written "target:%name"; the loader links each use by name.
constexpr uint32_t kFirstVariable = 0x06000000u;

// Operand words after an instruction word.
size_t OperandWords(uint32_t word);
// Rewrites the words to the older instruction encoding (bytecode versions up to 14).
void ToOldEncoding(std::vector<uint32_t>& words);

struct ScriptDef {
  std::string name;
  int code;
};

class GameBuilder {
 public:
  GameBuilder(std::string name, bool oldFormat, uint32_t optionFlags = 0) : m_oldFormat(oldFormat) {
    m_game.name = std::move(name);
    datafile::HeaderInfo h;
    h.bytecodeVersion = oldFormat ? 14 : 17;
    h.projectName = std::string("BytecodeGames");
    h.displayName = m_game.name;
    h.optionFlags = optionFlags;
    h.roomOrder = {0};
    h.lastInstanceId = 100100;
    m_writer.Header(h);
  }

  // A code entry; `locals` and `args` go in its record (new format only).
  int Code(const std::string& name, const std::string& source, uint16_t locals = 4, uint16_t args = 0) {
    datafile::CodeEntry e;
    e.name = name;
    e.words = datafile::Assemble(Resolve(source));
    e.localsWord = uint32_t(locals) | (uint32_t(args) << 16);
    const int index = int(m_writer.Code().Entries().size());
    // The uses of every built-in and variable name, linked by the loader.
    for (size_t i = 0; i < e.words.size(); i += 1 + OperandWords(e.words[i])) {
      const uint32_t w = e.words[i];
      if (i + 1 >= e.words.size() || !(w & 0x40000000u)) continue;
      const uint32_t operand = e.words[i + 1];
      const uint32_t opcode = (w >> 24) & 0x1F, type = (w >> 16) & 0xF;
      if (opcode == 0x19 && operand >= kFirstPlaceholder && operand < kFirstPlaceholder + m_calls.size())
        m_sites[operand - kFirstPlaceholder].push_back({index, int(i)});
      const uint32_t id = operand & 0x07FFFFFFu;
      if ((opcode == 0x00 || opcode == 0x05) && type == 5 && id >= kFirstVariable &&
          id < kFirstVariable + m_variables.size())
        m_variableSites[id - kFirstVariable].push_back({index, int(i)});
    }
    if (m_oldFormat) ToOldEncoding(e.words);
    m_writer.Code().Add(e);
    return index;
  }

  // A script named `name` whose code entry is "tsl_Script_<name>"; gives its id.
  int32_t Script(const std::string& name, const std::string& source, uint16_t args, uint16_t locals = 4) {
    const int code = Code("tsl_Script_" + name, source, locals, args);
    m_scripts.push_back({name, code});
    return 100000 + int32_t(m_scripts.size()) - 1;
  }

  // A script record that names code entry `code` as it is (files that must not load).
  void ScriptRecord(const std::string& name, int code) { m_scripts.push_back({name, code}); }

  datafile::ObjectDef& Object(const std::string& name) {
    m_objects.emplace_back();
    m_objects.back().name = name;
    return m_objects.back();
  }
  datafile::RoomDef& Room() { return m_room; }
  void Expect(const std::vector<std::string>& lines) { m_game.lines = lines; }

  Game Build() {
    // The scripts come before the function chunk, which links calls of them by name.
    if (!m_scripts.empty()) {
      auto& scripts = m_writer.AddChunk(std::make_unique<datafile::ScriptChunkWriter>());
      for (const ScriptDef& s : m_scripts) scripts.Add(s.name, uint32_t(s.code));
    }
    for (size_t i = 0; i < m_calls.size(); ++i) m_writer.Functions().Add(m_calls[i], m_sites[i]);
    // Variables: built-in ones by name; the game's own numbered in one sequence,
    // "g_..." global, the rest instance variables.
    int32_t own = 0;
    auto& variables = m_writer.Variables();
    for (size_t i = 0; i < m_variables.size(); ++i) {
      const std::string& name = m_variables[i];
      if (name == "x" || name == "y") variables.Add(name, -1, -6, m_variableSites[i]);
      else variables.Add(name, name.rfind("g_", 0) == 0 ? -5 : -1, own++, m_variableSites[i]);
    }
    variables.SetCounts(uint32_t(own), uint32_t(own), 4);
    auto& objects = m_writer.AddChunk(std::make_unique<datafile::ObjectChunkWriter>());
    for (const auto& o : m_objects) objects.Add(o);
    m_room.name = "room_main";
    auto& rooms = m_writer.AddChunk(std::make_unique<datafile::RoomChunkWriter>());
    rooms.Add(m_room);
    m_game.bytes = m_writer.Build();
    return std::move(m_game);
  }

  bool OldFormat() const { return m_oldFormat; }

 private:
  // Replaces "$name" call targets by placeholders and "push.s "text"" by
  // the text's string index.
  std::string Resolve(const std::string& source) {
    std::string out;
    for (size_t i = 0; i < source.size();) {
      if (source[i] == '$') {
        size_t end = i + 1;
        while (end < source.size() && (std::isalnum(static_cast<unsigned char>(source[end])) || source[end] == '_' ||
                                       source[end] == '@'))
          ++end;
        out += std::to_string(CallPlaceholder(source.substr(i + 1, end - i - 1)));
        i = end;
      } else if (source[i] == '%') {
        size_t end = i + 1;
        while (end < source.size() && (std::isalnum(static_cast<unsigned char>(source[end])) || source[end] == '_'))
          ++end;
        out += std::to_string(VariablePlaceholder(source.substr(i + 1, end - i - 1)));
        i = end;
      } else if (source[i] == '"') {
        const size_t end = source.find('"', i + 1);
        if (end == std::string::npos) throw std::runtime_error("unterminated text in " + source);
        out += std::to_string(m_writer.AddString(source.substr(i + 1, end - i - 1)));
        i = end + 1;
      } else {
        out += source[i++];
      }
    }
    return out;
  }

  uint32_t CallPlaceholder(const std::string& name) {
    for (size_t i = 0; i < m_calls.size(); ++i)
      if (m_calls[i] == name) return kFirstPlaceholder + uint32_t(i);
    m_calls.push_back(name);
    m_sites.emplace_back();
    return kFirstPlaceholder + uint32_t(m_calls.size() - 1);
  }

  uint32_t VariablePlaceholder(const std::string& name) {
    for (size_t i = 0; i < m_variables.size(); ++i)
      if (m_variables[i] == name) return kFirstVariable + uint32_t(i);
    m_variables.push_back(name);
    m_variableSites.emplace_back();
    return kFirstVariable + uint32_t(m_variables.size() - 1);
  }

  Game m_game;
  std::vector<std::string> m_variables;
  std::vector<std::vector<datafile::Site>> m_variableSites;
  bool m_oldFormat;
  datafile::DataFileWriter m_writer;
  std::vector<std::string> m_calls;
  std::vector<std::vector<datafile::Site>> m_sites;
  std::vector<ScriptDef> m_scripts;
  std::vector<datafile::ObjectDef> m_objects;
  datafile::RoomDef m_room;
};

// ---------------------------------------------------------------------------
// Pieces of programs

std::string Discard(const GameBuilder& g);
// show_debug_message(marker + string(<value>)): `value` leaves one value on the stack.
std::string Print(const GameBuilder& g, const std::string& value);
std::string Int(int v);
std::string Text(const std::string& t);
std::string End(const GameBuilder& g);
void OneInstanceRoom(GameBuilder& g, int object, int x = 32, int id = 100001);
void AddCreate(datafile::ObjectDef& o, int code);

}  // namespace bytecodegames
