// Data files that name what they do not hold: a room instance of an object
// the file does not have, a script and an event whose code entries lie past
// the code list, and a container of no chunks. Each is refused at load with
// a line naming the chunk and the index.
#include "tools/bytecodegames/GameBuilder.h"

namespace bytecodegames {

namespace {

// One object whose create event ends the game, one instance of it.
void Runnable(GameBuilder& g) {
  const int create = g.Code("tsl_Object_obj_main_Create_0", End(g));
  AddCreate(g.Object("obj_main"), create);
  OneInstanceRoom(g, 0);
}

}  // namespace

std::vector<BrokenFile> BrokenReferenceFiles() {
  std::vector<BrokenFile> files;
  {
    GameBuilder g("missing_object", false);
    Runnable(g);
    OneInstanceRoom(g, 5, 48, 100002);
    files.push_back({"late_missing_object", g.Build().bytes,
                     "Error loading game data: ROOM: room 0 (room_main), instance record 1 (id 100002) names object 5, "
                     "which the file does not have"});
  }
  {
    GameBuilder g("script_past_code", false);
    Runnable(g);
    g.ScriptRecord("hb_lost", 7);
    files.push_back({"late_script_past_code", g.Build().bytes,
                     "Error loading game data: SCPT: script 0 (hb_lost) names code entry 7, but the code list holds 1"});
  }
  {
    GameBuilder g("event_past_code", false);
    Runnable(g);
    // A step event whose code entry does not exist: its game_end would never come.
    g.Object("obj_stepper").events.push_back({3, 0, 4});
    files.push_back({"late_event_past_code", g.Build().bytes,
                     "Error loading game data: OBJT: object 1, event 3:0 names code entry 4, but the code list holds 1"});
  }
  // "FORM" and a length of 0.
  files.push_back({"empty_container", {'F', 'O', 'R', 'M', 0, 0, 0, 0},
                   "Error loading game data: the container (FORM) is empty: it holds no chunks"});
  return files;
}

}  // namespace bytecodegames
