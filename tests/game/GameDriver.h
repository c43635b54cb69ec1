// Drives the compiled game headless, in-process, for the game's tests and
// benchmarks: a small data file with the game's twelve objects (their events
// named by the game's own event table), Room1 with its layers "Instances" and
// "Stickers" and a camera on view 0, started through the real start-up
// sequence and run frame by frame with a seeded generator.
//
// Built-ins the tests watch are registered ahead of the engine's families, so
// the game's references resolve to them: the audio calls can be answered from
// a table the test controls; the drawing calls are recorded and passed on to
// the engine's own row of the same name when there is one. The full-screen
// request is recorded and answered back, not made: the game in-process keeps
// its 640 x 360 window, whose pixels are the room's (the acceptance tests in
// tests/acceptance see the real full screen).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tools/datafile/RoomChunk.h"

namespace gametest {

struct Call {
  std::string name;
  std::vector<double> reals;       // NaN for a text argument
  std::vector<std::string> texts;  // "" for a number
  // The draw state when the call was made.
  uint32_t colour = 0;  // low 24 bits
  int32_t font = -1, halign = 0, alpha = 255;
};

extern std::vector<Call> g_Calls;
extern bool g_RecordCalls;       // off: the watched calls are passed on unrecorded (the benchmarks)
extern std::set<int> g_Playing;  // sounds the fake audio_is_playing answers true for
extern bool g_Fullscreen;        // the state last asked of window_set_fullscreen
// Texts that draw_text and draw_text_ext record but do not draw (a frame
// without one text, to compare with the frame that has it).
extern std::set<std::string> g_Hidden;

// The calls of one built-in, in order.
std::vector<Call> CallsOf(const std::string& name);

// What goes into the room besides the controller.
struct RoomSetup {
  std::vector<datafile::RoomInstanceDef> instances;  // on layer "Instances"
  bool withController = true;                        // obj_line at (0, 0), id 100001
  bool viewCamera = true;                            // view 0 visible (with a camera), else no views
  // When not -1: objects 2 to 10 get a destroy event running this code index.
  int32_t destroyEventCode = -1;
  bool stickersLayer = true;                         // the layer "Stickers"
};

datafile::RoomInstanceDef InstanceAt(int32_t object, int32_t x, int32_t y, int32_t id);
std::vector<uint8_t> BuildGameData(const RoomSetup& setup);

// The watched built-ins (the audio ones faked when asked).
void RegisterWatchedBuiltins(bool fakeAudio);
// Attaches the game's own descriptor.
void AttachGame();
// Starts the game in the data file (seed 12345, no frame pacing); true when it runs.
bool StartGame(const std::string& path, bool fakeAudio);
int RunFrames(int n);
// Game end and shutdown, as the entry runs them after the main loop.
void FinishGame();

}  // namespace gametest
