// Small games whose code is bytecode only, written with the data-file writer
// and the assembler: each prints lines through show_debug_message and ends
// itself with game_end. They are run by the real program, whose printed lines
// must equal the expected ones exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bytecodegames {

struct Game {
  std::string name;                 // the file is <name>.win
  std::vector<uint8_t> bytes;       // the data file
  std::vector<std::string> lines;   // what the game prints, in order
  // Empty: the game ends itself (exit code 0). Otherwise the text of the
  // unhandled error that ends it (exit code 1) after its lines.
  std::string error;
};

// Every game of the set.
std::vector<Game> AllGames();
// The games that save and load themselves (tools/bytecodegames/SaveGames.cpp).
std::vector<Game> SaveLoadGames();
// The games that reach engine property objects through the struct built-ins
// (tools/bytecodegames/PropertyGames.cpp).
std::vector<Game> EnginePropertyGames();

// Games the tests of the program under faults run (signals, limits, no
// display): one that shows a message box and then ends, one that runs on
// (saying so at its first step), one whose step never returns, one that saves
// the game and ends. Written as fault_<name>.win.
std::vector<Game> FaultGames();

// Data files that must not load: each ends the program with exit code 1, and
// all but those named "late_..." before the window is made.
struct BrokenFile {
  std::string name;
  std::vector<uint8_t> bytes;
  std::string message;  // a line the refusal prints, when not empty
};
std::vector<BrokenFile> BrokenFiles();
// Files that name an object or a code entry they do not hold, and an empty
// container (tools/bytecodegames/BrokenReferences.cpp).
std::vector<BrokenFile> BrokenReferenceFiles();

// The marker before every line a game prints, so that its lines can be told
// from the engine's own messages on the same console.
inline constexpr const char* kLineMarker = "@@ ";

}  // namespace bytecodegames
