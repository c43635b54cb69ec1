/*
 * Turns small instruction listings into the bytes of a one-room game, kept together with the lines
 * that game is expected to print. A listing first has its names and quoted texts replaced by
 * numbers; it is then assembled and scanned for those numbers, and their uses are remembered by
 * entry index and word position. The uses collect in the builder until the final build writes them
 * out as chunks, so code, objects and instances must be added before it, and it is meant to run
 * once. The free functions near the end return listing fragments that callers join into larger
 * listings.
 */
#include "tools/bytecodegames/GameBuilder.h"

#include <cctype>
#include <memory>
#include <stdexcept>
#include <utility>

#include "tools/datafile/Assembler.h"
#include "tools/datafile/ScriptChunk.h"

namespace bytecodegames {

namespace {

// Built-in calls are written "call $name argc" and strings "push.s "text"";
// both are resolved when the game is built.
constexpr uint32_t kFirstPlaceholder = 0x7A000000u;
// Variables are written "target:%name"; the loader links each use by name.
constexpr uint32_t kFirstVariable = 0x06000000u;

bool IsBuiltinVariable(const std::string& name) {
  static const char* const kNames[] = {"x", "y", "id", "object_index", "room", "argument", "argument_count",
                                       "async_load"};
  for (const char* n : kNames)
    if (name == n) return true;
  // Covers argument0 to argument15; "argument16" falls through and becomes an ordinary instance
  // variable.
  for (int i = 0; i < 16; ++i)
    if (name == "argument" + std::to_string(i)) return true;
  return false;
}

// The older instruction encoding (bytecode versions up to 14): the opcodes the
// loader maps to the current ones.
uint32_t OldOpcode(uint32_t word) {
  const uint32_t opcode = (word >> 24) & 0x1F;
  if (opcode == 0x00 || opcode == 0x1F) return opcode;
  if (opcode >= 0x05 && opcode <= 0x14) return opcode - 4;
  // Kinds 1 to 6 give 0x11 to 0x16, the gap between 0x14 - 4 = 0x10 below and 0x16 + 1 = 0x17
  // above.
  if (opcode == 0x15) return 0x10 + ((word >> 8) & 0xFF);  // the comparison kind picks the opcode
  if (opcode >= 0x16 && opcode <= 0x1D) return opcode + 1;
  throw std::runtime_error("opcode " + std::to_string(opcode) + " has no older form");
}

// Operand words after an instruction word.
size_t OperandWords(uint32_t word) {
  // Bit 30 marks an instruction that has an operand; the type in bits 16 to 19 then gives its
  // length.
  if (!(word & 0x40000000u)) return 0;
  const uint32_t type = (word >> 16) & 0xF;
  if (type == 0 || type == 3) return 2;
  if (type <= 6) return 1;
  return 0;  // the types without operand bytes (the extended instructions' e)
}

void ToOldEncoding(std::vector<uint32_t>& words) {
  for (size_t i = 0; i < words.size();) {
    const uint32_t w = words[i];
    // Only bits 24 to 28 change, so the operand flag, the type and the comparison kind survive.
    // Stepping over operands keeps constants from being rewritten as opcodes.
    words[i] = (w & 0xE0FFFFFFu) | (OldOpcode(w) << 24);
    i += 1 + OperandWords(w);
  }
}

// Whether the "%name" that starts at `at` of `source` is under a local target.
bool UnderLocalTarget(const std::string& source, size_t at) {
  size_t start = at;
  while (start > 0 && !std::isspace(static_cast<unsigned char>(source[start - 1]))) --start;
  // For "pop.v.v local:%l0" this is "local:"; for "self:%x" it is "self:", which settles the
  // answer as not local.
  const std::string prefix = source.substr(start, at - start);
  if (prefix == "local:" || prefix == "localid:") return true;
  if (!prefix.empty()) return false;
  // "pushloc %name": the word before the blank.
  size_t end = start;
  while (end > 0 && std::isspace(static_cast<unsigned char>(source[end - 1]))) --end;
  size_t word = end;
  while (word > 0 && !std::isspace(static_cast<unsigned char>(source[word - 1]))) --word;
  // With nothing before the name the word is empty, which does not match, so the name counts as
  // not local.
  return source.compare(word, end - word, "pushloc") == 0;
}

}  // namespace

GameBuilder::GameBuilder(std::string name, bool oldFormat, uint32_t optionFlags) : m_oldFormat(oldFormat) {
  m_game.name = std::move(name);
  datafile::HeaderInfo h;
  h.bytecodeVersion = oldFormat ? 14 : 17;
  h.projectName = std::string("BytecodeGames");
  // Reads the member because `name` has already been moved from.
  h.displayName = m_game.name;
  h.optionFlags = optionFlags;
  h.roomOrder = {0};
  // Instances made at run time are numbered after this: ManyInstances counts on its fourth one (i
  // = 3) being 100104. Ids placed in the room should stay at or below it.
  h.lastInstanceId = 100100;
  m_writer.Header(h);
}

int GameBuilder::Code(const std::string& name, const std::string& source, uint16_t locals, uint16_t args) {
  datafile::CodeEntry e;
  e.name = name;
  // Local numbering restarts for each entry; Resolve refills this list, so the count below is
  // right only after it has run.
  m_codeLocals.clear();
  e.words = datafile::Assemble(Resolve(source));
  if (locals == kNamedLocals) locals = uint16_t(m_codeLocals.size());
  // Locals in the low half, arguments in the high half: 1 local and 2 arguments give 0x00020001.
  e.localsWord = uint32_t(locals) | (uint32_t(args) << 16);
  const int index = int(m_writer.Code().Entries().size());
  // The uses of every built-in and variable name, linked by the loader.
  for (size_t i = 0; i < e.words.size(); i += 1 + OperandWords(e.words[i])) {
    const uint32_t w = e.words[i];
    if (i + 1 >= e.words.size() || !(w & 0x40000000u)) continue;
    const uint32_t operand = e.words[i + 1];
    const uint32_t opcode = (w >> 24) & 0x1F, type = (w >> 16) & 0xF;
    // A call written with a script id, such as 100000, lies outside the placeholder range and gets
    // no site. The site is the position of the instruction word, not of its operand.
    if (opcode == 0x19 && operand >= kFirstPlaceholder && operand < kFirstPlaceholder + m_calls.size())
      m_sites[operand - kFirstPlaceholder].push_back({index, int(i)});
    // Compares the low 27 bits only, so anything in the operand's top five bits does not hide the
    // placeholder.
    const uint32_t id = operand & 0x07FFFFFFu;
    if (opcode <= 0x05 && opcode != 0x04 && type == 5 && id >= kFirstVariable &&
        id < kFirstVariable + m_variables.size())
      m_variableSites[id - kFirstVariable].push_back({index, int(i)});
  }
  // Must follow the scan, which tests for the newer opcodes: a call, 0x19, becomes 0x1A here.
  // Words are rewritten in place, so the recorded positions stay valid.
  if (m_oldFormat) ToOldEncoding(e.words);
  m_writer.Code().Add(e);
  return index;
}

int32_t GameBuilder::Script(const std::string& name, const std::string& source, uint16_t args, uint16_t locals) {
  const int code = Code("tsl_Script_" + name, source, locals, args);
  m_scripts.push_back({name, code});
  // The id follows the record's place in the list, the first being 100000. ScriptRecord takes
  // places in the same list and so shifts later ids.
  return 100000 + int32_t(m_scripts.size()) - 1;
}

// Objects are numbered from 0 in the order they are added, and rooms refer to them by that number.
// The reference points into a vector, so finish with it before adding another object.
datafile::ObjectDef& GameBuilder::Object(const std::string& name) {
  m_objects.emplace_back();
  m_objects.back().name = name;
  return m_objects.back();
}

Game GameBuilder::Build() {
  // The scripts come before the function chunk, which links calls of them by name.
  if (!m_scripts.empty()) {
    auto& scripts = m_writer.AddChunk(std::make_unique<datafile::ScriptChunkWriter>());
    for (const auto& s : m_scripts) scripts.Add(s.first, uint32_t(s.second));
  }
  // m_calls and m_sites run in parallel: one name, one list of its uses.
  for (size_t i = 0; i < m_calls.size(); ++i) m_writer.Functions().Add(m_calls[i], m_sites[i]);
  // Variables: built-in ones by name; locals by their place in their code
  // entries; the game's own in one sequence, "g_..." global, the rest
  // instance variables.
  int32_t own = 0, locals = 0;
  auto& variables = m_writer.Variables();
  for (size_t i = 0; i < m_variables.size(); ++i) {
    const Variable& v = m_variables[i];
    // Tested before the built-in names, so a local called "x" stays a local.
    if (v.local) {
      variables.Add(v.name, -7, v.position, m_variableSites[i]);
      // Keeps the highest place plus one over all entries, not a sum of their locals.
      if (v.position + 1 > locals) locals = v.position + 1;
    } else if (IsBuiltinVariable(v.name)) variables.Add(v.name, -1, -6, m_variableSites[i]);
    else variables.Add(v.name, v.name.rfind("g_", 0) == 0 ? -5 : -1, own++, m_variableSites[i]);
  }
  variables.SetCounts(uint32_t(own), uint32_t(own), uint32_t(locals > 4 ? locals : 4));
  auto& objects = m_writer.AddChunk(std::make_unique<datafile::ObjectChunkWriter>());
  for (const auto& o : m_objects) objects.Add(o);
  m_room.name = "room_main";
  auto& rooms = m_writer.AddChunk(std::make_unique<datafile::RoomChunkWriter>());
  rooms.Add(m_room);
  m_game.bytes = m_writer.Build();
  // Moves the game out of the builder, which leaves nothing usable for a second build.
  return std::move(m_game);
}

// Replaces "$name" call targets by placeholders, "%name" variables by theirs
// and "push.s "text"" by the text's string index.
std::string GameBuilder::Resolve(const std::string& source) {
  std::string out;
  // Call names may contain '@', so "$@@throw@@" is taken whole; variable names stop at it.
  auto nameEnd = [&source](size_t from, bool call) {
    size_t end = from;
    while (end < source.size() && (std::isalnum(static_cast<unsigned char>(source[end])) || source[end] == '_' ||
                                   (call && source[end] == '@')))
      ++end;
    return end;
  };
  for (size_t i = 0; i < source.size();) {
    if (source[i] == '$') {
      const size_t end = nameEnd(i + 1, true);
      // The first name called becomes 2046820352 (0x7A000000), so "call $hb_add 2" assembles as
      // "call 2046820352 2".
      out += std::to_string(CallPlaceholder(source.substr(i + 1, end - i - 1)));
      i = end;
    } else if (source[i] == '%') {
      const size_t end = nameEnd(i + 1, false);
      // A prefix such as "local:" has already been copied to the output and stays there for the
      // assembler.
      out += std::to_string(VariablePlaceholder(source.substr(i + 1, end - i - 1), UnderLocalTarget(source, i)));
      i = end;
    } else if (source[i] == '"') {
      // The text runs to the next quote, with no escapes. It is consumed whole, so '$' and '%'
      // inside it are left alone.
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

// A repeated name gets its earlier number back. Names are only appended, so numbers handed out to
// earlier entries remain valid.
uint32_t GameBuilder::CallPlaceholder(const std::string& name) {
  for (size_t i = 0; i < m_calls.size(); ++i)
    if (m_calls[i] == name) return kFirstPlaceholder + uint32_t(i);
  m_calls.push_back(name);
  m_sites.emplace_back();
  return kFirstPlaceholder + uint32_t(m_calls.size() - 1);
}

uint32_t GameBuilder::VariablePlaceholder(const std::string& name, bool local) {
  // Variables that are not local keep -1, so the same name in different entries shares one record.
  int32_t position = -1;
  if (local) {
    size_t p = 0;
    while (p < m_codeLocals.size() && m_codeLocals[p] != name) ++p;
    // Naming l0, l1, l0 gives places 0, 1, 0. If another entry names l1 first, that l1 has place 0
    // and needs a record of its own.
    if (p == m_codeLocals.size()) m_codeLocals.push_back(name);
    position = int32_t(p);
  }
  // (Locals of the same name and place in different entries share a record.)
  for (size_t i = 0; i < m_variables.size(); ++i)
    if (m_variables[i].name == name && m_variables[i].local == local && m_variables[i].position == position)
      return kFirstVariable + uint32_t(i);
  m_variables.push_back({name, local, position});
  m_variableSites.emplace_back();
  return kFirstVariable + uint32_t(m_variables.size() - 1);
}

// ---------------------------------------------------------------------------
// Pieces of programs

std::string Discard(const GameBuilder& g) {
  // The older encoding has no plain pop; the value goes to a variable nobody reads.
  return g.OldFormat() ? " pop.v.v self:%discard\n" : " popz.v\n";
}

// The marker goes on the stack before `value` runs, so `value` must leave what lies below it
// untouched. The call's own result is dropped at the end.
std::string Print(const GameBuilder& g, const std::string& value) {
  return std::string(" push.s \"") + kLineMarker + "\"\n conv.s.v\n" + value + " call $string 1\n add.v.v\n" +
         " call $show_debug_message 1\n" + Discard(g);
}

std::string Int(int v) { return " push.i " + std::to_string(v) + "\n conv.i.v\n"; }
// `t` must not contain a quote, since Resolve would end the text there.
std::string Text(const std::string& t) { return " push.s \"" + t + "\"\n conv.s.v\n"; }
std::string End(const GameBuilder& g) { return " call $game_end 0\n" + Discard(g); }

// The test comes first, so a limit of 0 skips the body. The body must leave the stack as it found
// it, and nested loops need different locals as well as different tags.
std::string Loop(const std::string& i, int limit, const std::string& body, const std::string& tag) {
  return " pushi.e 0\n pop.v.i local:%" + i + "\n" + tag + "_top:\n push.v local:%" + i + "\n pushi.e " +
         std::to_string(limit) + "\n set.v.i 1\n bf " + tag + "_done\n" + body + " push.v local:%" + i +
         "\n pushi.e 1\n add.v.i\n pop.v.v local:%" + i + "\n b " + tag + "_top\n" + tag + "_done:\n";
}

Game EndsOnError(const std::string& name, const std::string& setup, const std::string& failing,
                 const std::string& error) {
  GameBuilder g(name, false);
  // If `failing` does not stop the game, "not reached" is printed, which the expected lines below
  // do not contain.
  const int create = g.Code("tsl_Object_obj_main_Create_0",
                            setup + Print(g, Text("before")) + failing + Print(g, Text("not reached")) + End(g));
  AddCreate(g.Object("obj_main"), create);
  g.Object("obj_empty");
  OneInstanceRoom(g, 0);
  g.Expect({"before"});
  g.ExpectError(error);
  return g.Build();
}

void OneInstanceRoom(GameBuilder& g, int object, int x, int id) {
  datafile::RoomInstanceDef d;
  d.objectIndex = object;
  d.id = id;
  d.x = x;
  d.y = 16;
  g.Room().instances.push_back(d);
}

// The leading zeros select the create event; the games' step events use 3, 0 instead.
void AddCreate(datafile::ObjectDef& o, int code) { o.events.push_back({0, 0, code}); }

// Arguments are pushed last first, so the catch address is the hook's first argument and -1 its
// second. A body that completes removes the hook and jumps past the catch code. On an error,
// control arrives at `label` with the caught value on the stack, and it is stored before printing.
// `label` must be unique within the entry, and the bare popz limits this to the newer format.
std::string TryCatch(const GameBuilder& g, const std::string& body, const std::string& label) {
  return " push.i -1\n conv.i.v\n push.i @" + label + "\n conv.i.v\n call $@@try_hook@@ 2\n popz.v\n" + body +
         " call $@@try_unhook@@ 0\n popz.v\n b after_" + label + "\n" + label + ":\n pop.v.v local:%caught\n" +
         Print(g, Text("caught") + " push.v local:%caught\n call $string 1\n add.v.v\n") +
         " call $@@finish_catch@@ 0\n popz.v\n after_" + label + ":\n";
}

Registration::Registration(std::vector<Game> (*games)()) { Registered().push_back(games); }

std::vector<std::vector<Game> (*)()>& Registered() {
  // Created on first call, so Registration objects in other source files can add to it whatever
  // order their static initialization runs in.
  static std::vector<std::vector<Game> (*)()> functions;
  return functions;
}

}  // namespace bytecodegames
