// Writes the bytecode-only games into a folder: <name>.win with
// <name>.expected (the lines the game prints) and, for a game that ends on an
// error, <name>.error (the error's text); fault_<name>.win, the games the tests
// under faults run; and broken_<name>.win, the files that must not load, with
// broken_<name>.message (a line the refusal prints) for those that name one.
#include <cstdio>
#include <exception>
#include <fstream>
#include <set>
#include <string>

#include "tools/bytecodegames/Games.h"
#include "tools/datafile/DataFileWriter.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/";
  try {
    std::set<std::string> names;
    for (const bytecodegames::Game& game : bytecodegames::AllGames()) {
      if (!names.insert(game.name).second) {
        std::fprintf(stderr, "two games are named %s\n", game.name.c_str());
        return 1;
      }
      if (!datafile::WriteFile(folder + game.name + ".win", game.bytes)) {
        std::fprintf(stderr, "cannot write %s.win in %s\n", game.name.c_str(), folder.c_str());
        return 1;
      }
      std::ofstream expected(folder + game.name + ".expected", std::ios::binary);
      for (const std::string& line : game.lines) expected << line << '\n';
      if (!expected) return 1;
      if (!game.error.empty()) {
        std::ofstream error(folder + game.name + ".error", std::ios::binary);
        error << game.error << '\n';
        if (!error) return 1;
      }
    }
    for (const bytecodegames::Game& game : bytecodegames::FaultGames()) {
      if (!datafile::WriteFile(folder + "fault_" + game.name + ".win", game.bytes)) return 1;
    }
    for (const bytecodegames::BrokenFile& file : bytecodegames::BrokenFiles()) {
      if (!datafile::WriteFile(folder + "broken_" + file.name + ".win", file.bytes)) return 1;
      if (file.message.empty()) continue;
      std::ofstream message(folder + "broken_" + file.name + ".message", std::ios::binary);
      message << file.message << '\n';
      if (!message) return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
