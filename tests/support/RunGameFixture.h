// A fixture game for the run-loop tests: a compiled event table whose
// functions record "<label>@<self id>" and run a body the test sets, and a
// data file with objects and rooms built with the data-file writer.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Files/Code/CompiledGame.h"
#include "tools/datafile/ObjectChunk.h"
#include "tools/datafile/RoomChunk.h"

namespace rungame {

constexpr int kSlots = 48;

using Body = std::function<void(CInstance* self, CInstance* other)>;

// What the events recorded, in order.
extern std::vector<std::string> g_Log;

// A code slot: the event table entry `slot` records `label` and runs `body`.
// Gives the slot (its code id in the data file).
int Code(const std::string& label, Body body = nullptr);

// Attaches the event table (every slot unlabelled, the log empty).
void Attach();
void Detach();

// The game: objects and rooms (room order = room indices in order).
struct Game {
  std::vector<datafile::ObjectDef> objects;
  std::vector<datafile::RoomDef> rooms;
  uint32_t major = 1;          // 2 or more: layer mode
  float gameSpeed = 60.0f;
  uint32_t lastInstanceId = 100100;
  std::vector<uint32_t> roomOrder;  // empty: the room indices in order
  uint32_t optionFlags = 0;         // the header's option flags (GameOptionFlags)
};
std::vector<uint8_t> Build(const Game& game);

// The log joined with spaces, optionally only the entries that start with `prefix`.
std::string Joined(const std::string& prefix = "");

}  // namespace rungame
