// Writing a bytecode-only game: code entries assembled from instruction lists
// (tools/datafile/Assembler.h), scripts, objects and one room, linked the way
// a compiler's data file is: every built-in call through the function chunk
// and every variable through the variable chunk, so that the loader gives each
// variable its id (index + 100000, a built-in variable its table index).
//
// In the programs:
//   $name            a built-in or script called by name ("call $name argc")
//   "text"           a string constant ("push.s "text"")
//   target:%name     a variable linked by name. A name under the local targets
//                    (local, localid) is a local; "g_..." is a global; x, y,
//                    id, object_index, room, argument, argument0..15,
//                    argument_count and async_load are built-in variables; any other name is
//                    an instance variable. "pushloc %name", "pushglb %name"
//                    and "pushbltn %name" link the same way.
//
// A file of games registers them with a Registration at namespace scope:
//   const bytecodegames::Registration kMine(&MyGames);
// and the set (AllGames) holds every registered game.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/bytecodegames/Games.h"
#include "tools/datafile/DataFileWriter.h"
#include "tools/datafile/ObjectChunk.h"
#include "tools/datafile/RoomChunk.h"

namespace bytecodegames {

class GameBuilder {
 public:
  // `optionFlags` go in the header (kScriptObjectLibrary for try/catch).
  GameBuilder(std::string name, bool oldFormat, uint32_t optionFlags = 0);

  // The local count of a code record as a compiler writes it: the locals its code names.
  static constexpr uint16_t kNamedLocals = 0xFFFF;
  // A code entry; `locals` and `args` go in its record (new format only).
  // Its locals are numbered as a compiler numbers them, in the order the code
  // first names them (the first one is id 100000 in every entry).
  int Code(const std::string& name, const std::string& source, uint16_t locals = kNamedLocals, uint16_t args = 0);
  // A script named `name` whose code entry is "tsl_Script_<name>"; gives its id.
  int32_t Script(const std::string& name, const std::string& source, uint16_t args, uint16_t locals = kNamedLocals);

  // A script record that names code entry `code` as it is (files that must not load).
  void ScriptRecord(const std::string& name, int code) { m_scripts.emplace_back(name, code); }

  datafile::ObjectDef& Object(const std::string& name);
  datafile::RoomDef& Room() { return m_room; }
  void Expect(const std::vector<std::string>& lines) { m_game.lines = lines; }
  // The game ends on this unhandled error (exit code 1) after its lines.
  void ExpectError(const std::string& text) { m_game.error = text; }

  Game Build();
  bool OldFormat() const { return m_oldFormat; }

 private:
  struct Variable {
    std::string name;
    bool local;
    int32_t position;  // a local's place among the locals of its code entry
  };
  std::string Resolve(const std::string& source);
  uint32_t CallPlaceholder(const std::string& name);
  uint32_t VariablePlaceholder(const std::string& name, bool local);

  Game m_game;
  bool m_oldFormat;
  datafile::DataFileWriter m_writer;
  std::vector<Variable> m_variables;
  std::vector<std::string> m_codeLocals;  // the locals the code entry being assembled names
  std::vector<std::vector<datafile::Site>> m_variableSites;
  std::vector<std::string> m_calls;
  std::vector<std::vector<datafile::Site>> m_sites;
  std::vector<std::pair<std::string, int>> m_scripts;
  std::vector<datafile::ObjectDef> m_objects;
  datafile::RoomDef m_room;
};

// The header option that turns the script object library on (try/catch).
inline constexpr uint32_t kScriptObjectLibrary = 1u << 15;

// Pieces of programs.
// Drops the value on top.
std::string Discard(const GameBuilder& g);
// show_debug_message(marker + string(<value>)): `value` leaves one value on the stack.
std::string Print(const GameBuilder& g, const std::string& value);
// A constant as a real value (push.i, conv.i.v) and a text as a string value.
std::string Int(int v);
std::string Text(const std::string& t);
// game_end().
std::string End(const GameBuilder& g);
// The room gets an instance of `object` at (x, 16) with this id.
void OneInstanceRoom(GameBuilder& g, int object, int x = 32, int id = 100001);
// The object's create event runs code entry `code`.
void AddCreate(datafile::ObjectDef& o, int code);
// for (i = 0; i < limit; i += 1) body, on the local `i`; `tag` keeps labels apart.
std::string Loop(const std::string& i, int limit, const std::string& body, const std::string& tag);
// A game whose obj_main runs `setup`, prints "before" and then runs
// `failing`, which stops it with `error`; obj_empty (object 1) has no instance.
Game EndsOnError(const std::string& name, const std::string& setup, const std::string& failing,
                 const std::string& error);

// try { body } catch (e) { print("caught" + string(e)) }, in the shape of the
// script object library's hooks; `label` names the catch code.
std::string TryCatch(const GameBuilder& g, const std::string& body, const std::string& label);

// Registers a function that gives games of the set.
struct Registration {
  explicit Registration(std::vector<Game> (*games)());
};
std::vector<std::vector<Game> (*)()>& Registered();

}  // namespace bytecodegames
