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

// Data files that must not load: each ends the program with exit code 1, and
// all but those named "late_..." before the window is made.
struct BrokenFile {
  std::string name;
  std::vector<uint8_t> bytes;
};
std::vector<BrokenFile> BrokenFiles();

// The marker before every line a game prints, so that its lines can be told
// from the engine's own messages on the same console.
inline constexpr const char* kLineMarker = "@@ ";

}  // namespace bytecodegames
