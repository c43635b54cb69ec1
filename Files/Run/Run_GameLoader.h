// What start-up and shutdown ask of the data-file loader, which sits above the
// run loop with the entry: the entry fills these in at its set-up
// (Runner_InstallLoader, Files/Runner/GameLoader.h). Left null, no game file is
// read, a pass fails and there is nothing to free.
#pragma once

#include <cstddef>
#include <cstdint>

struct RunGameLoader {
  // Finds and reads the data file; the block is then g_GameData.data.
  void (*readGame)() = nullptr;
  // The first pass over the block ("Get Resolution"); false for a malformed file.
  bool (*prepass)(uint8_t* data, size_t size) = nullptr;
  // "Do The Work"'s loading step, the full pass; false when the game cannot load.
  bool (*load)() = nullptr;
  // Forgets the block and the loader's lists (shutdown).
  void (*free)() = nullptr;
};
extern RunGameLoader g_RunGameLoader;
