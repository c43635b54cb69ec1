// Build: turns the game's assets into the data file with the data-file
// writer: header and options, sounds, sprites and fonts on one texture page,
// the objects with their events bound to the compiled event table's
// positions, the room, and a code entry for every event under its compiled
// function's name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/gamedata/Assets.h"

namespace gamedata {

struct BuildOptions {
  std::string oggenc = "oggenc";  // empty: every sound is stored as WAV
  std::string scratchFolder = ".";
};

// The compiled event table's names in order: the room's creation code, then
// every object's events ("tsl_Object_<object>_<event>").
std::vector<std::string> CodeEntryNames(const std::vector<ObjectAsset>& objects, const RoomAsset& room);
// (event type, subtype) of an event name such as "Step_2"; throws for an unknown kind.
std::pair<int, int> EventTypeOf(const std::string& event);

struct BuildResult {
  std::vector<uint8_t> file;
  std::vector<uint8_t> pagePng;  // the texture page, for a look at it
  std::vector<std::string> notes;  // what was stored in another form than asked
};

BuildResult BuildGameData(const GameAssets& assets, const BuildOptions& options);

}  // namespace gamedata
