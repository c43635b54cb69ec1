#include "tools/bytecodegames/Games.h"

#include <cctype>
#include <memory>
#include <stdexcept>
#include <utility>

#include "tools/datafile/Assembler.h"
#include "tools/datafile/DataFileWriter.h"
#include "tools/datafile/ObjectChunk.h"
#include "tools/datafile/RoomChunk.h"
#include "tools/datafile/ScriptChunk.h"

namespace bytecodegames {

namespace {

// Built-in calls are written "call $name argc" and strings "push.s "text"";
// both are resolved when the game is built.
constexpr uint32_t kFirstPlaceholder = 0x7A000000u;
// Variables are written "target:%name"; the loader links each use by name.
constexpr uint32_t kFirstVariable = 0x06000000u;

// The older instruction encoding (bytecode versions up to 14): the opcodes the
// loader maps to the current ones.
uint32_t OldOpcode(uint32_t word) {
  const uint32_t opcode = (word >> 24) & 0x1F;
  if (opcode == 0x00 || opcode == 0x1F) return opcode;
  if (opcode >= 0x05 && opcode <= 0x14) return opcode - 4;
  if (opcode == 0x15) return 0x10 + ((word >> 8) & 0xFF);  // the comparison kind picks the opcode
  if (opcode >= 0x16 && opcode <= 0x1D) return opcode + 1;
  throw std::runtime_error("opcode " + std::to_string(opcode) + " has no older form");
}

// Operand words after an instruction word.
size_t OperandWords(uint32_t word) {
  if (!(word & 0x40000000u)) return 0;
  const uint32_t type = (word >> 16) & 0xF;
  if (type == 0 || type == 3) return 2;
  if (type <= 6) return 1;
  throw std::runtime_error("operand type " + std::to_string(type) + " has no older form");
}

void ToOldEncoding(std::vector<uint32_t>& words) {
  for (size_t i = 0; i < words.size();) {
    const uint32_t w = words[i];
    words[i] = (w & 0xE0FFFFFFu) | (OldOpcode(w) << 24);
    i += 1 + OperandWords(w);
  }
}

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

std::string Discard(const GameBuilder& g) {
  // The older encoding has no plain pop; the value goes to a variable nobody reads.
  return g.OldFormat() ? " pop.v.v self:%discard\n" : " popz.v\n";
}

// show_debug_message(marker + string(<value>)): `value` leaves one value on the stack.
std::string Print(const GameBuilder& g, const std::string& value) {
  return std::string(" push.s \"") + kLineMarker + "\"\n conv.s.v\n" + value + " call $string 1\n add.v.v\n" +
         " call $show_debug_message 1\n" + Discard(g);
}

std::string Int(int v) { return " push.i " + std::to_string(v) + "\n conv.i.v\n"; }
std::string Text(const std::string& t) { return " push.s \"" + t + "\"\n conv.s.v\n"; }
std::string End(const GameBuilder& g) { return " call $game_end 0\n" + Discard(g); }

void OneInstanceRoom(GameBuilder& g, int object, int x = 32, int id = 100001) {
  datafile::RoomInstanceDef d;
  d.objectIndex = object;
  d.id = id;
  d.x = x;
  d.y = 16;
  g.Room().instances.push_back(d);
}

void AddCreate(datafile::ObjectDef& o, int code) { o.events.push_back({0, 0, code}); }

// ---------------------------------------------------------------------------
// The games

// Loops and branches over variables of every scope: global, instance (own and
// built-in), local, and an instance variable read through another instance.
Game Loops() {
  GameBuilder g("loops", false);
  // global.total = 0; count = 0; for (i = 0; i < 5; i++) { total += i * i; count += 2 }
  // print(total, count, x, y + 1, "done")
  const int create = g.Code("tsl_Object_obj_main_Create_0",
                            Int(0) + " pop.v.v global:%g_total\n" + Int(0) + " pop.v.v self:%count\n" + Int(0) +
                                " pop.v.v local:0\n"
                                "loop:\n push.v local:0\n" +
                                Int(5) +
                                " set.v.v 1\n bf done\n"
                                " push.v global:%g_total\n push.v local:0\n push.v local:0\n mul.v.v\n add.v.v\n"
                                " pop.v.v global:%g_total\n"
                                " push.v self:%count\n" +
                                Int(2) + " add.v.v\n pop.v.v self:%count\n push.v local:0\n" + Int(1) +
                                " add.v.v\n pop.v.v local:0\n b loop\n"
                                "done:\n" +
                                Print(g, " push.v global:%g_total\n") + Print(g, " push.v self:%count\n") +
                                Print(g, " push.v self:%x\n") + Print(g, " push.v self:%y\n" + Int(1) + " add.v.v\n") +
                                // A do-until loop counting down from 3, printing as it goes.
                                Int(3) + " pop.v.v local:1\n" + "down:\n" + Print(g, " push.v local:1\n") +
                                " push.v local:1\n" + Int(1) + " sub.v.v\n pop.v.v local:1\n push.v local:1\n" +
                                Int(0) + " set.v.v 3\n bf down\n" + Print(g, Text("done")) + End(g));
  AddCreate(g.Object("obj_main"), create);
  OneInstanceRoom(g, 0, 48);
  g.Expect({"30", "10", "48", "17", "3", "2", "1", "done"});
  return g.Build();
}

// Scripts called from an event and from scripts: arguments, return values,
// recursion, and a script that changes its caller's instance.
Game Scripts() {
  GameBuilder g("scripts", false);
  // hb_add(a, b) = a + b
  const int32_t add = g.Script("hb_add", " push.v arg:0\n push.v arg:1\n add.v.v\n ret.v\n", 2);
  // hb_fib(n) = n < 2 ? n : hb_fib(n - 1) + hb_fib(n - 2)
  g.Script("hb_fib",
           " push.v arg:0\n" + Int(2) +
               " set.v.v 1\n bf recurse\n push.v arg:0\n ret.v\n"
               "recurse:\n push.v arg:0\n" +
               Int(1) + " sub.v.v\n call $hb_fib 1\n push.v arg:0\n" + Int(2) +
               " sub.v.v\n call $hb_fib 1\n add.v.v\n ret.v\n",
           1);
  // hb_twice(n) = hb_add(n, n), through the script's id
  const int32_t twice = g.Script("hb_twice", " push.v arg:0\n push.v arg:0\n call " + std::to_string(add) +
                                                 " 2\n ret.v\n", 1);
  // hb_bump(): hits += 1 on the calling instance; no return value
  g.Script("hb_bump", " push.v self:%hits\n" + Int(1) + " add.v.v\n pop.v.v self:%hits\n", 0);
  // hb_join(a, b, c) = a + "-" + b + "-" + c on texts
  g.Script("hb_join",
           " push.v arg:0\n" + Text("-") + " add.v.v\n push.v arg:1\n add.v.v\n" + Text("-") +
               " add.v.v\n push.v arg:2\n add.v.v\n ret.v\n",
           3);
  const int create = g.Code(
      "tsl_Object_obj_main_Create_0",
      Int(0) + " pop.v.v self:%hits\n" + Print(g, Int(3) + Int(2) + " call $hb_add 2\n") +
          Print(g, Int(15) + " call $hb_fib 1\n") + Print(g, Int(21) + " call " + std::to_string(twice) + " 1\n") +
          " call $hb_bump 0\n" + Discard(g) + " call $hb_bump 0\n" + Discard(g) +
          Print(g, " push.v self:%hits\n") +
          // Arguments are pushed last first: hb_join("a", "b", "c").
          Print(g, Text("c") + Text("b") + Text("a") + " call $hb_join 3\n") +
          // The arguments are the caller's values: a local passed in is unchanged.
          Int(7) + " pop.v.v local:0\n push.v local:0\n" + Int(1) + " call $hb_add 2\n" + Discard(g) +
          Print(g, " push.v local:0\n") + End(g));
  AddCreate(g.Object("obj_main"), create);
  OneInstanceRoom(g, 0);
  g.Expect({"5", "610", "42", "2", "a-b-c", "7"});
  return g.Build();
}

// with (obj_counter) over three instances, reading their variables, the
// caller's through other, and changing each; then a with over one instance id.
Game With() {
  GameBuilder g("with", false);
  // obj_counter: v = x / 10
  const int counterCreate =
      g.Code("tsl_Object_obj_counter_Create_0", " push.v self:%x\n" + Int(10) + " div.v.v\n pop.v.v self:%v\n");
  // obj_main: base = 100; with (obj_counter) { global.seen += v + other.base; v = v * 2; global.sum += v }
  // print(global.seen, global.sum)
  const int mainCreate = g.Code(
      "tsl_Object_obj_main_Create_0",
      Int(100) + " pop.v.v self:%base\n" + Int(0) + " pop.v.v global:%g_sum\n" + Int(0) +
          " pop.v.v global:%g_seen\n" +
          " push.i 1\n pushenv end\n"
          "body:\n" +
          " push.v global:%g_seen\n push.v self:%v\n push.v other:%base\n add.v.v\n add.v.v\n"
          " pop.v.v global:%g_seen\n push.v self:%v\n" + Int(2) +
          " mul.v.v\n pop.v.v self:%v\n push.v global:%g_sum\n push.v self:%v\n add.v.v\n"
          " pop.v.v global:%g_sum\n"
          "end:\n popenv body\n" +
          Print(g, " push.v global:%g_seen\n") + Print(g, " push.v global:%g_sum\n") +
          // with (100002) { print(v) }: one instance by its id
          " push.i 100002\n pushenv end2\nbody2:\n" + Print(g, " push.v self:%v\n") + "end2:\n popenv body2\n" +
          End(g));
  AddCreate(g.Object("obj_main"), mainCreate);
  AddCreate(g.Object("obj_counter"), counterCreate);
  OneInstanceRoom(g, 1, 10, 100001);
  OneInstanceRoom(g, 1, 20, 100002);
  OneInstanceRoom(g, 1, 30, 100003);
  OneInstanceRoom(g, 0, 0, 100004);
  g.Expect({"306", "12", "4"});
  return g.Build();
}

// try/catch around script calls: a value thrown two scripts deep, an engine
// error inside a script, and a try whose body completes.
Game TryCatch() {
  constexpr uint32_t kScriptObjectLibrary = 1u << 15;
  GameBuilder g("trycatch", false, kScriptObjectLibrary);
  // hb_throw(n): throw n * 2
  g.Script("hb_throw", " push.v arg:0\n" + Int(2) + " mul.v.v\n call $@@throw@@ 1\n popz.v\n", 1);
  // hb_deeper(n): hb_throw(n + 1); return -1
  g.Script("hb_deeper", " push.v arg:0\n" + Int(1) + " add.v.v\n call $hb_throw 1\n popz.v\n" + Int(-1) + " ret.v\n",
           1);
  // hb_divide(): an engine error (an integer division by zero)
  g.Script("hb_divide", " push.i 1\n push.i 0\n div.i.i\n conv.i.v\n ret.v\n", 0);
  auto tryCall = [&g](const std::string& body, const std::string& label) {
    return " push.i -1\n conv.i.v\n push.i @" + label + "\n conv.i.v\n call $@@try_hook@@ 2\n popz.v\n" + body +
           " call $@@try_unhook@@ 0\n popz.v\n b after_" + label + "\n" + label + ":\n pop.v.v local:0\n" +
           Print(g, Text("caught") + " push.v local:0\n call $string 1\n add.v.v\n") +
           " call $@@finish_catch@@ 0\n popz.v\n after_" + label + ":\n";
  };
  const int create = g.Code("tsl_Object_obj_main_Create_0",
                            tryCall(Int(20) + " call $hb_deeper 1\n popz.v\n" + Print(g, Text("not reached")), "c1") +
                                tryCall(" call $hb_divide 0\n popz.v\n" + Print(g, Text("not reached")), "c2") +
                                tryCall(Print(g, Text("body ran")), "c3") + Print(g, Text("after")) + End(g));
  AddCreate(g.Object("obj_main"), create);
  OneInstanceRoom(g, 0);
  g.Expect({"caught42", "caught", "body ran", "after"});
  return g.Build();
}

// The older code format (bytecode version 14): a loop, a recursive script
// with an argument and a return value, and instance variables.
Game OldFormat() {
  GameBuilder g("oldformat", true);
  // hb_sum(n) = n <= 0 ? 0 : n + hb_sum(n - 1)
  g.Script("hb_sum",
           " push.v arg:0\n" + Int(0) + " set.v.v 2\n bf more\n" + Int(0) +
               " ret.v\n"
               "more:\n push.v arg:0\n push.v arg:0\n" +
               Int(1) + " sub.v.v\n call $hb_sum 1\n add.v.v\n ret.v\n",
           1);
  // n = 1; repeat 4 { n = n * 3 } print(n, hb_sum(10), hb_sum(n))
  const int create = g.Code("tsl_Object_obj_main_Create_0",
                            Int(1) + " pop.v.v self:%n\n" + Int(4) + " pop.v.v self:%count\n" +
                                "loop:\n push.v self:%count\n" + Int(0) +
                                " set.v.v 6\n bf done\n push.v self:%n\n" + Int(3) +
                                " mul.v.v\n pop.v.v self:%n\n push.v self:%count\n" + Int(1) +
                                " sub.v.v\n pop.v.v self:%count\n b loop\n"
                                "done:\n" +
                                Print(g, " push.v self:%n\n") + Print(g, Int(10) + " call $hb_sum 1\n") +
                                Print(g, " push.v self:%n\n call $hb_sum 1\n") + End(g));
  AddCreate(g.Object("obj_main"), create);
  OneInstanceRoom(g, 0);
  g.Expect({"81", "55", "3321"});
  return g.Build();
}

// A game whose create event shows a message box, then ends the game.
Game Modal() {
  GameBuilder g("modal", false);
  const int create = g.Code("tsl_Object_obj_main_Create_0", Print(g, Text("box")) + Text("A modal message") +
                                                                " call $show_message 1\n popz.v\n" +
                                                                Print(g, Text("closed")) + End(g));
  AddCreate(g.Object("obj_main"), create);
  OneInstanceRoom(g, 0);
  g.Expect({"box", "closed"});
  return g.Build();
}

// A game whose step never returns once it has said so.
Game Stuck() {
  GameBuilder g("stuck", false);
  const int create = g.Code("tsl_Object_obj_main_Create_0", Print(g, Text("started")));
  const int step = g.Code("tsl_Object_obj_main_Step_0", Print(g, Text("stepping")) + "forever:\n b forever\n");
  datafile::ObjectDef& o = g.Object("obj_main");
  AddCreate(o, create);
  o.events.push_back({3, 0, step});
  OneInstanceRoom(g, 0);
  g.Expect({"started", "stepping"});
  return g.Build();
}

// A game that saves itself and ends.
Game Save() {
  GameBuilder g("save", false);
  const int create = g.Code("tsl_Object_obj_main_Create_0", Text("game.sav") + " call $game_save 1\n popz.v\n" +
                                                                Print(g, Text("saved")) + End(g));
  AddCreate(g.Object("obj_main"), create);
  OneInstanceRoom(g, 0);
  g.Expect({"saved"});
  return g.Build();
}

}  // namespace

std::vector<Game> FaultGames() {
  std::vector<Game> games;
  games.push_back(Modal());
  games.push_back(Stuck());
  games.push_back(Save());
  return games;
}

std::vector<Game> AllGames() {
  std::vector<Game> games;
  games.push_back(Loops());
  games.push_back(Scripts());
  games.push_back(With());
  games.push_back(TryCatch());
  games.push_back(OldFormat());
  return games;
}

std::vector<BrokenFile> BrokenFiles() {
  std::vector<BrokenFile> files;
  const std::vector<uint8_t> good = Scripts().bytes;
  files.push_back({"empty", {}});
  files.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2))});
  files.push_back({"header_only", std::vector<uint8_t>(good.begin(), good.begin() + 8)});
  files.push_back({"not_a_form", std::vector<uint8_t>(64, 0x41)});
  // A container whose first chunk claims more bytes than the file holds.
  std::vector<uint8_t> overlong = good;
  overlong[12] = overlong[13] = overlong[14] = 0xFF;
  files.push_back({"chunk_past_end", overlong});
  // An unknown chunk tag, found by the full pass (after the window exists).
  datafile::DataFileWriter w;
  w.Header(datafile::HeaderInfo{});
  w.AddRawChunk("ZZZZ", {1, 2, 3, 4});
  files.push_back({"late_unknown_chunk", w.Build()});
  return files;
}

}  // namespace bytecodegames
